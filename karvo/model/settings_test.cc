// The settings in "qxcad.ini", the environment, the workspace and the log files.
#include <gmock/gmock.h>

#include <cstdlib>

#include "common/path_separator.h"
#include "karvo/model/model_services_fixture.h"

namespace karvo::testing {
namespace {

namespace fs = std::filesystem;

// Reads the variable PublishRecipe sets in this process's environment. "(unset)" keeps a missing
// variable distinct from an empty one in failure output.
std::string recipe() {
  const char* value = std::getenv("PVIEW_DEFAULT_RECIPE");
  return value ? value : "(unset)";
}

class ModelSettingsTest : public ModelServicesTest {};

// Without qxcad.ini every setting takes Initialize's default: append.extensions "true",
// VerifyInstances "False", and GetDesignatedParameters "Log", which leaves designatedParameters
// true.
TEST_F(ModelSettingsTest, DefaultsWithoutSettingsFile) {
  ASSERT_NO_FATAL_FAILURE(startInModels());
  ProEModelServices services(*kit_);
  EXPECT_FALSE(services.initialized());
  // instanceLogPath answers empty until initialized_ is set.
  EXPECT_EQ(services.instanceLogPath(), "") << "nothing is logged before Initialize";
  services.Initialize(loadpoint().string());
  EXPECT_TRUE(services.initialized());
  EXPECT_TRUE(services.appendExtensions());
  EXPECT_FALSE(services.verifyInstances());
  EXPECT_TRUE(services.designatedParameters());
  // The session started here names no workspace, so ProCurrentWorkspaceGet does not answer kOk.
  EXPECT_FALSE(services.workspace());
  EXPECT_EQ(recipe(), (loadpoint() / "recipe" / "default.rcp").string());
  EXPECT_EQ(services.instanceLogPath(), (loadpoint() / "logs" / "proelog.txt").string());
  // VerifyInstances defaults to false, so Initialize opens no unverified-instance log.
  EXPECT_FALSE(fs::exists(loadpoint() / "logs/unverified_instance.log"));
  EXPECT_EQ(services.resourceFile(), "qxproeresource.ini");
}

// The cases pin the exact comparisons. append.extensions turns off only for "false",
// VerifyInstances turns on only for "true", and designatedParameters turns off only for "off",
// each in any letter case.
TEST_F(ModelSettingsTest, EachKeysValues) {
  struct Case {
    const char* settings;
    bool appendExtensions;
    bool verifyInstances;
    bool designatedParameters;
  };
  // The third case shows the profile reader ignores key case, quotes and trailing spaces. "no",
  // "0" and an empty value count as anything but "false", so appendExtensions stays true.
  const Case cases[] = {
      {"append.extensions = false", false, false, true},
      {"append.extensions = FALSE", false, false, true},
      {"Append.Extensions = 'False'  ", false, false, true},
      {"append.extensions = no", true, false, true},
      {"append.extensions = 0", true, false, true},
      {"append.extensions =", true, false, true},
      {"VerifyInstances = TRUE", true, true, true},
      {"VerifyInstances = true", true, true, true},
      {"VerifyInstances = yes", true, false, true},
      {"VerifyInstances = 1", true, false, true},
      {"GetDesignatedParameters = Off", true, false, false},
      {"GetDesignatedParameters = OFF", true, false, false},
      {"GetDesignatedParameters = create", true, false, true},
      {"GetDesignatedParameters = Log", true, false, true},
      {"GetDesignatedParameters = no", true, false, true},
  };
  ASSERT_NO_FATAL_FAILURE(startInModels());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings);
    // Each case rewrites the file and builds a fresh services object, so no value carries over
    // from the case before.
    writeSettings(std::string("[DMS Integration]\n") + c.settings + "\n");
    ProEModelServices services(*kit_);
    services.Initialize(loadpoint().string());
    EXPECT_EQ(services.appendExtensions(), c.appendExtensions);
    EXPECT_EQ(services.verifyInstances(), c.verifyInstances);
    EXPECT_EQ(services.designatedParameters(), c.designatedParameters);
  }
  // Another section does not count.
  writeSettings("[Other]\nappend.extensions = false\n[DMS Integration]\nVerifyInstances = true\n");
  ProEModelServices services(*kit_);
  services.Initialize(loadpoint().string());
  // The "false" under [Other] is ignored because every read names the "DMS Integration" section.
  EXPECT_TRUE(services.appendExtensions());
  EXPECT_TRUE(services.verifyInstances());
}

// With one trailing separator stripped, qxcad.ini, the recipe and proelog.txt resolve exactly as
// without it. Only the unverified log path keeps the doubled separator.
TEST_F(ModelSettingsTest, TrailingSeparatorOnTheLoadpoint) {
  writeSettings("[DMS Integration]\nappend.extensions = false\nVerifyInstances = true\n");
  ASSERT_NO_FATAL_FAILURE(startInModels());
  ProEModelServices services(*kit_);
  services.Initialize(loadpoint().string() + common::kPathSeparator);
  EXPECT_FALSE(services.appendExtensions()) << "qxcad.ini read below the loadpoint";
  EXPECT_EQ(recipe(), (loadpoint() / "recipe" / "default.rcp").string());
  EXPECT_EQ(services.instanceLogPath(), (loadpoint() / "logs" / "proelog.txt").string());
  // VerifyInstances = true makes Initialize create the log below the loadpoint as passed.
  EXPECT_TRUE(fs::exists(loadpoint() / "logs/unverified_instance.log"));
}

// createOrEmpty empties a log left by an earlier run instead of appending to it.
TEST_F(ModelSettingsTest, UnverifiedInstanceLogIsCreatedEmpty) {
  writeSettings("[DMS Integration]\nVerifyInstances = True\n");
  dir_.write("loadpoint/logs/unverified_instance.log", "from an earlier run\n");
  ASSERT_NO_FATAL_FAILURE(startInModels());
  {
    ProEModelServices services(*kit_);
    services.Initialize(loadpoint().string());
    EXPECT_TRUE(services.verifyInstances());
    EXPECT_TRUE(fs::exists(loadpoint() / "logs/unverified_instance.log"));
    EXPECT_EQ(readFile(loadpoint() / "logs/unverified_instance.log"), "");
  }
  // Destroying the services object at the end of the block writes nothing into the log either.
  EXPECT_EQ(readFile(loadpoint() / "logs/unverified_instance.log"), "") << "nothing written, even at the end";

  // Without a logs directory there is no log, and no failure.
  fs::remove_all(loadpoint() / "logs");
  // With logs removed the file cannot be created, so the log stream is left null. Initialize still
  // completes and creates no directory.
  ProEModelServices services(*kit_);
  services.Initialize(loadpoint().string());
  EXPECT_TRUE(services.verifyInstances());
  EXPECT_TRUE(services.initialized());
  EXPECT_FALSE(fs::exists(loadpoint() / "logs"));
}

// The session is started with a workspace, so ProCurrentWorkspaceGet answers kOk and workspace()
// turns true.
TEST_F(ModelSettingsTest, WorkspaceComesFromTheSession) {
  ASSERT_NO_FATAL_FAILURE(startInModels("workspace main_ws\n"));
  ProEModelServices services(*kit_);
  services.Initialize(loadpoint().string());
  EXPECT_TRUE(services.workspace());
}

}  // namespace
}  // namespace karvo::testing
