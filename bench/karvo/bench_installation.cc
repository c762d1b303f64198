/*
 * Builds a throwaway directory tree under the system temp directory and removes all of it,
 * ignoring errors, when the object is destroyed. It holds a start script that execs the xtop.exe
 * test binary, an empty pro_comm_msg.exe under proe, a loadpoint with a logs directory, and an
 * adapter.ini naming the script. Models are small text files: a header line, a type line,
 * parameter lines, component lines and "end". Each set writes its parts before the assembly that
 * lists them. Every file name in a set takes the same suffix, so versioned sets exist on disk only
 * as ".1" files.
 */
#include "bench/karvo/bench_installation.h"

#include <stdlib.h>

#include <fstream>
#include <stdexcept>
#include <string>

#include "platform/automation/tests/sandbox.h"

namespace bench {
namespace {

namespace fs = std::filesystem;

void writeFile(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << text;
  // The flush is checked, so a failed write throws rather than leaving a short model behind.
  if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
}

// Parameters P01... cycling through the four value types.
std::string parameterLines(int count) {
  std::string lines;
  for (int i = 1; i <= count; ++i) {
    // Numbers below 10 get a leading zero: P01 to P09, then P10.
    const std::string name = std::string("param P") + (i < 10 ? "0" : "") + std::to_string(i);
    // The remainder picks the type: P01 is real, P02 integer, P03 yesno, P04 text, then the cycle
    // repeats.
    switch (i % 4) {
      case 0: lines += name + " text = value " + std::to_string(i) + "\n"; break;
      case 1: lines += name + " real = 1.5\n"; break;
      case 2: lines += name + " integer = 42\n"; break;
      default: lines += name + " yesno = yes\n"; break;
    }
  }
  return lines;
}

std::string modelText(const char* type, const std::string& body) {
  return std::string("xtop-model 1\ntype ") + type + "\n" + body + "end\n";
}

// Model names of a set: a prefix of its own, since the session holds one model per name.
std::string partName(const std::string& prefix, int set, int component) {
  // For example, partName("s", 3, 7) gives "s3_p7".
  return prefix + std::to_string(set) + "_p" + std::to_string(component);
}

// An assembly at assemblyFile and its parts beside it, every file name followed by suffix.
void writeSet(const fs::path& assemblyFile, const std::string& prefix, int set, int components,
              const std::string& parameterText, const std::string& suffix) {
  std::string body = parameterText;
  for (int c = 0; c < components; ++c) {
    const std::string part = partName(prefix, set, c) + ".prt";
    writeFile(assemblyFile.parent_path() / (part + suffix), modelText("PRT", parameterText));
    body += "component " + part + "\n";
  }
  // With suffix ".1" the assembly becomes s0_asm.asm.1. Its component lines still name the parts
  // without the suffix.
  writeFile(assemblyFile.string() + suffix, modelText("ASM", body));
}

}  // namespace

BenchInstallation::BenchInstallation(int sets, int versionedSets, int components, int parameters) {
  std::string pattern = (fs::temp_directory_path() / "kt_karvo_bench_XXXXXX").string();
  // mkdtemp fills in the XXXXXX within the string itself, so pattern then holds the directory it
  // created.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  dir_ = pattern;
  // Where karvo derives the kit's message executable from: beside the start file's bin.
  const fs::path start = dir_ / "proe/bin/start.sh";
  writeFile(start, "#!/bin/sh\nexec \"" + fs::absolute(automation::testing::binary("xtop.exe")).string() +
                       "\" \"$@\"\n");
  // owner_all lets the owner run the script.
  fs::permissions(start, fs::perms::owner_all);
  writeFile(dir_ / "proe/i486_nt/obj/pro_comm_msg.exe", "");
  fs::create_directories(loadpoint() / "logs");
  writeFile(settingsFile(), "[Initialization]\ninit.file=" + start.string() +
                                "\n[Watchdog]\ninit.timeout=60\noperation.timeout=60\n");
  const std::string parameterText = parameterLines(parameters);
  for (int set = 0; set < sets; ++set) writeSet(assembly(set), "s", set, components, parameterText, "");
  for (int set = 0; set < versionedSets; ++set)
    writeSet(versionedAssembly(set), "v", set, components, parameterText, ".1");
}

BenchInstallation::~BenchInstallation() {
  std::error_code ignored;
  // The error_code overload keeps the destructor from throwing when removal fails.
  fs::remove_all(dir_, ignored);
}

fs::path BenchInstallation::assembly(int set) const {
  return dir_ / "models" / ("set" + std::to_string(set)) / ("s" + std::to_string(set) + "_asm.asm");
}

fs::path BenchInstallation::versionedAssembly(int set) const {
  return dir_ / "models" / ("vset" + std::to_string(set)) / ("v" + std::to_string(set) + "_asm.asm");
}

}  // namespace bench
