/*
 * Runs the model services against a live kit session with a loadpoint under the kit fixture's
 * directory. SetUp records the recipe variable and makes loadpoint()/logs. startServices starts
 * the kit in models(), then builds and initializes services_. TearDown destroys services_ before
 * it restores the variable and runs the kit's own teardown. open dereferences services_, so
 * startServices must come first.
 */
#include "karvo/model/model_services_fixture.h"

#include <stdlib.h>

#include <cstdlib>
#include <fstream>

#include "common/text.h"

namespace karvo::testing {
namespace {

// Initialize puts it into the environment; every test gets back what it found.
constexpr const char* kRecipeVariable = "PVIEW_DEFAULT_RECIPE";

}  // namespace

void ModelServicesTest::SetUp() {
  KitTest::SetUp();
  if (const char* recipe = std::getenv(kRecipeVariable)) savedRecipe_ = recipe;
  std::filesystem::create_directories(loadpoint() / "logs");
}

void ModelServicesTest::TearDown() {
  // Released before the kit is torn down, since the services were built on *kit_.
  services_.reset();
  if (savedRecipe_) {
    ::setenv(kRecipeVariable, savedRecipe_->c_str(), 1);
  } else {
    ::unsetenv(kRecipeVariable);
  }
  KitTest::TearDown();
}

void ModelServicesTest::startServices(std::string_view config) {
  // On a fatal failure this returns at once, and services_ stays empty.
  ASSERT_NO_FATAL_FAILURE(startInModels(config));
  services_ = std::make_unique<ProEModelServices>(*kit_);
  services_->Initialize(loadpoint().string());
}

void ModelServicesTest::writeSettings(std::string_view text) const {
  std::ofstream(loadpoint() / "qxcad.ini", std::ios::binary) << text;
}

common::CadMember ModelServicesTest::open(std::string_view fileName) {
  std::optional<common::CadMember> member = services_->OpenInCurrentDirectory(models().string(), std::string(fileName));
  EXPECT_TRUE(member.has_value()) << fileName;
  // A default member lets the test go on after the recorded failure.
  return member ? std::move(*member) : common::CadMember{};
}

std::optional<toolkit::ProMdl> ModelServicesTest::inSession(std::u16string_view name, toolkit::ProMdlType type) {
  toolkit::ProMdl model;
  if (kit_->ProMdlInit(name, type, model) != toolkit::kOk) return std::nullopt;
  return model;
}

common::CadMember ModelServicesTest::memberNamed(std::u16string_view modelName, common::CadMemberType type) {
  common::CadMember member;
  member.ModelName = common::RegisteredName::fromText(modelName);
  member.Type = type;
  return member;
}

}  // namespace karvo::testing
