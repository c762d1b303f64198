// Model services over a real xtop.exe session, with a loadpoint of their own, in the
// kit fixture's temporary directory.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/cad_member.h"
#include "karvo/model/model_services.h"
#include "platform/toolkit/tests/kit_fixture.h"

namespace karvo::testing {

using toolkit::testing::modelText;
using toolkit::testing::readFile;

class ModelServicesTest : public toolkit::testing::KitTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Starts xtop.exe (with `config` as its configuration when given) with models() as
  // its current directory, and makes the services, initialized with loadpoint().
  void startServices(std::string_view config = "");

  // Holds "logs" (made by SetUp) and, when a test writes it, "qxcad.ini".
  std::filesystem::path loadpoint() const { return dir_.path() / "loadpoint"; }
  void writeSettings(std::string_view text) const;

  // The path of a file in models() as the services name it.
  std::string modelPath(std::string_view fileName) const { return (models() / fileName).string(); }
  // Opens a model of models(); fails the test when it cannot.
  common::CadMember open(std::string_view fileName);
  // The kit's handle of a model in session; none when it is not in session.
  std::optional<toolkit::ProMdl> inSession(std::u16string_view name, toolkit::ProMdlType type);

  // A record as the client hands one back: a model name and a type.
  static common::CadMember memberNamed(std::u16string_view modelName, common::CadMemberType type);

  std::unique_ptr<ProEModelServices> services_;

 private:
  std::optional<std::string> savedRecipe_;
};

}  // namespace karvo::testing
