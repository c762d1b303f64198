// The settings of the document-management integration, the files below the loadpoint,
// and the life of the model services object.
#include "common/path_separator.h"
#include "common/profile_reader.h"
#include "karvo/model/ascii_text.h"
#include "karvo/model/model_services.h"
#include "platform/profile/profile_file.h"
#include "platform/system/environment.h"
#include "platform/system/file.h"

namespace karvo {
namespace {

constexpr const char* kSettingsFile = "qxcad.ini";
constexpr const char* kSettingsSection = "DMS Integration";
constexpr const char* kRecipeVariable = "PVIEW_DEFAULT_RECIPE";

std::string below(const std::string& directory, std::initializer_list<std::string_view> names) {
  std::string path = directory;
  for (std::string_view name : names) {
    path += common::kPathSeparator;
    path += name;
  }
  return path;
}

// The loadpoint without one trailing separator, as the paths below it are formed from.
std::string withoutTrailingSeparator(std::string loadpoint) {
  if (!loadpoint.empty() && loadpoint.back() == common::kPathSeparator) loadpoint.pop_back();
  return loadpoint;
}

}  // namespace

ProEModelServices::ProEModelServices(toolkit::Toolkit& kit) : kit_(kit) {}

ProEModelServices::~ProEModelServices() = default;

void ProEModelServices::Initialize(const std::string& loadpoint) {
  std::string copy = withoutTrailingSeparator(loadpoint);

  std::u16string workspaceName;
  const bool workspace = kit_.ProCurrentWorkspaceGet(workspaceName) == toolkit::kOk;

  initialized_ = false;
  unverifiedInstanceLog_.reset();
  loadpoint_ = loadpoint;
  loadpointCopy_ = std::move(copy);
  workspace_ = workspace;
  PublishRecipe(loadpoint_);

  const std::string settings = below(loadpointCopy_, {kSettingsFile});
  auto setting = [&](const char* key, const char* defaultValue) {
    return ktprofile::readProfileString(kSettingsSection, key, defaultValue, settings, common::kDmsSettingBufferSize);
  };
  appendExtensions_ = !equalsIgnoringCase(setting("append.extensions", "true"), "false");
  designatedParameters_ = true;

  verifyInstances_ = equalsIgnoringCase(setting("VerifyInstances", "False"), "true");
  if (verifyInstances_) {
    // Below the loadpoint as passed: a trailing separator doubles, which paths allow.
    const std::string log = below(loadpoint_, {"logs", "unverified_instance.log"});
    ktsys::File file = ktsys::File::createOrEmpty(log, kInstanceLogPermissions);
    unverifiedInstanceLog_.reset(file.isOpen() ? file.intoStream("w") : nullptr);  // none when it cannot be created
  }

  // "create" is a known value too; only "off" changes anything.
  if (equalsIgnoringCase(setting("GetDesignatedParameters", "Log"), "off")) designatedParameters_ = false;
  initialized_ = true;
}

void ProEModelServices::PublishRecipe(const std::string& loadpoint) {
  ktsys::setEnvironmentVariable(kRecipeVariable, below(withoutTrailingSeparator(loadpoint), {"recipe", "default.rcp"}));
}

void ProEModelServices::AddSearchPath(const std::string& path) { searchPaths_.push_back(path); }

std::string ProEModelServices::instanceLogPath() const {
  if (!initialized_) return {};
  return below(loadpointCopy_, {"logs", "proelog.txt"});
}

}  // namespace karvo
