// write_idl: prints the interface definitions of a type library, from the same
// declarations the programs are built from. The definitions kept beside the sources, from
// which the Windows build compiles the type libraries, are refreshed with it:
//
//   write_idl karvo > karvo/interfaces/karvo.idl
//   write_idl genericcad > karvo/interfaces/genericcad.idl
#include <cstdio>
#include <cstring>
#include <string>

#include "karvo/interfaces/generic_cad_type_library.h"
#include "karvo/interfaces/karvo_type_library.h"

int main(int argc, char** argv) {
  const automation::TypeLibrary* library = nullptr;
  if (argc == 2 && std::strcmp(argv[1], "karvo") == 0) library = &karvo::karvoTypeLibrary();
  if (argc == 2 && std::strcmp(argv[1], "genericcad") == 0) library = &karvo::genericCadTypeLibrary();
  if (!library) {
    std::fprintf(stderr, "usage: write_idl karvo|genericcad\n");
    return 2;
  }
  const std::string text = automation::describeTypeLibrary(*library);
  return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() ? 0 : 1;
}
