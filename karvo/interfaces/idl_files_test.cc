// The interface definitions kept beside the sources, from which the Windows build
// compiles the type libraries, say exactly what the declarations say.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "karvo/interfaces/generic_cad_type_library.h"
#include "karvo/interfaces/karvo_type_library.h"

namespace {

std::string fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(IdlFilesTest, DefinitionsMatchTheDeclarations) {
  const struct {
    const char* library;
    const automation::TypeLibrary& declared;
  } cases[] = {{"karvo", karvo::karvoTypeLibrary()}, {"genericcad", karvo::genericCadTypeLibrary()}};
  for (const auto& c : cases) {
    const std::string file = std::string("karvo/interfaces/") + c.library + ".idl";
    EXPECT_EQ(fileText(std::string(KT_SOURCE_DIR) + "/" + file), automation::describeTypeLibrary(c.declared))
        << file << " is out of date: write_idl " << c.library << " > " << file;
  }
}

}  // namespace
