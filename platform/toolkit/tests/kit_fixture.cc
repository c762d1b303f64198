/*
 * Runs a kit session against this build's xtop.exe inside a fresh temporary directory that is
 * removed with the fixture. SetUp makes work() and models(), points the message executable
 * variable at an empty file, clears XTOP_CONFIG and makes the process toolkit. A test then calls
 * start() or startInModels(). TearDown ends the session and clears both variables.
 */
#include "platform/toolkit/tests/kit_fixture.h"

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

#include "common/text.h"
#include "platform/system/environment.h"
#include "platform/system/path_separator.h"
#include "platform/toolkit/launch_contract.h"

namespace toolkit::testing {

namespace {

// How many random names the constructor tries before it throws.
constexpr int kTempDirAttempts = 100;

}  // namespace

TempDir::TempDir() {
  // A new name each time: create_directory fails for a name that is taken.
  std::random_device seed;
  // Seeded once; each attempt draws a new 64-bit suffix.
  std::mt19937_64 names(seed());
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < kTempDirAttempts; ++attempt) {
    std::filesystem::path candidate = base / ("kt_toolkit_" + std::to_string(names()));
    std::error_code error;
    if (std::filesystem::create_directory(candidate, error)) {
      // Replace leaves only the owner's read, write and execute bits.
      std::filesystem::permissions(candidate, std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::replace, error);
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("no temporary directory could be made in " + base.string());
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, ec);
}

std::filesystem::path TempDir::write(const std::filesystem::path& relative, std::string_view text) const {
  std::filesystem::path file = path_ / relative;
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
  return file;
}

std::string xtopPath() {
  const char* bin = std::getenv("KT_BIN_DIR");
  // Without KT_BIN_DIR this is "./xtop.exe", relative to the current directory.
  return std::string(bin ? bin : ".") + "/xtop.exe";
}

std::string modelText(std::string_view type, std::string_view body) {
  // The body goes in as given, so its lines carry their own newlines; modelText("part") gives
  // "xtop-model 1\ntype part\nend\n".
  return "xtop-model 1\ntype " + std::string(type) + "\n" + std::string(body) + "end\n";
}

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::u16string kitDirectory(const std::filesystem::path& directory) {
  return common::toUtf16(directory.string() + ktsys::kPathSeparator);
}

void KitTest::SetUp() {
  std::filesystem::create_directories(work());
  std::filesystem::create_directories(models());
  // An empty file is enough; the variable only has to name it.
  auto messageExe = dir_.write("cad/i486_nt/obj/pro_comm_msg.exe", "");
  ktsys::setEnvironmentVariable(kMessageExecutableVariable, messageExe.string());
  ktsys::removeEnvironmentVariable("XTOP_CONFIG");
  kit_ = makeProcessToolkit();
}

void KitTest::TearDown() {
  // Runs even when the test never started a session.
  kit_->ProSessionEnd();
  kit_.reset();
  ktsys::removeEnvironmentVariable(kMessageExecutableVariable);
  ktsys::removeEnvironmentVariable("XTOP_CONFIG");
}

Status KitTest::start(std::string_view config) {
  // SetUp removed XTOP_CONFIG, so an empty config leaves none.
  if (!config.empty()) ktsys::setEnvironmentVariable("XTOP_CONFIG", dir_.write("xtop.conf", config).string());
  ProStartOptions options;
  options.workingDirectory = work().string();
  // Quoted so a path with spaces stays one word.
  return kit_->ProSessionStart("\"" + xtopPath() + "\" -g:no_graphics -i:rpc_input", options);
}

void KitTest::startInModels(std::string_view config) {
  // A failed ASSERT here returns only from this helper, not from the test.
  ASSERT_EQ(start(config), kOk);
  ASSERT_EQ(kit_->ProDirectoryChange(common::toUtf16(models().string())), kOk);
}

std::filesystem::path KitTest::writeModel(std::string_view fileName, std::string_view type,
                                          std::string_view body) {
  return dir_.write(std::filesystem::path("models") / fileName, modelText(type, body));
}

ProMdl KitTest::retrieve(std::u16string_view name, ProMdlType type) {
  ProMdl mdl;
  // EXPECT lets the test go on; the name shows in the failure message.
  EXPECT_EQ(kit_->ProMdlRetrieve(name, type, mdl), kOk) << common::toNarrow(name);
  return mdl;
}

ProModelitem KitTest::itemOf(ProMdl mdl) {
  ProModelitem item;
  EXPECT_EQ(kit_->ProMdlToModelitem(mdl, item), kOk);
  return item;
}

}  // namespace toolkit::testing
