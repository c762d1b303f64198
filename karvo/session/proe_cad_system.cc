#include <cstdlib>
#include <string>
#include <unistd.h>

#include "common/cad_vocabulary.h"
#include "common/doc_nr.h"
#include "common/path_separator.h"
#include "common/text.h"
#include "karvo/model/model_paths.h"
#include "karvo/session/cad_system.h"
#include "karvo/session/start_command.h"
#include "platform/system/environment.h"
#include "platform/system/message_box.h"
#include "platform/toolkit/launch_contract.h"

namespace karvo {

namespace {

constexpr const char* kErrorCaption = "Pro/Engineer Error";
constexpr const char* kMessageExecutableNotSet = "PRO_COMM_MSG_EXE not set";
constexpr const char* kNoStartFile = "Unable to launch Pro/ENGINEER\n\nNo cadStartFile.";
constexpr const char* kInvalidStartFile =
    "Unable to launch Pro/ENGINEER\n\nThe cadStartFile "
    "variable does not refer to a valid executable.";
constexpr const char* kLaunchFailed = "Unable to launch Pro/ENGINEER\ncadStartFile = ";
// How often the key attributes are tried when the session keeps getting lost.
constexpr int kAttributeAttempts = 5;

void showError(const std::string& text) { ktsys::showMessageBox(kErrorCaption, text.c_str()); }

bool fileExists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// Puts the kit's message executable into the environment when it lies where the start
// file says the installation is.
bool deriveMessageExecutable(const std::string& startFile) {
  const std::optional<std::string> candidate = messageExecutableCandidate(startFile);
  if (!candidate || !fileExists(*candidate)) return false;
  return ktsys::setEnvironmentVariable(toolkit::kMessageExecutableVariable, *candidate);
}

}  // namespace

ProECADSystem::ProECADSystem(toolkit::Toolkit& kit, SessionPlaces places)
    : kit_(kit), places_(std::move(places)), ModelServices(std::make_unique<ProEModelServices>(kit)) {}

template <class Operation, class Result>
Result ProECADSystem::guarded(Operation&& operation, Result failed) {
  try {
    return operation();
  } catch (const SessionLost&) {
    return failed;  // noticed again, and recovered, by the next start
  }
}

void ProECADSystem::initializeModelServices() {
  if (!ModelServices->initialized()) ModelServices->Initialize(places_.loadpoint);
}

bool ProECADSystem::Start(const char* startFile) {
  LastStartFile = startFile ? startFile : "";
  if (!std::getenv(toolkit::kMessageExecutableVariable)) deriveMessageExecutable(LastStartFile);
  if (!std::getenv(toolkit::kMessageExecutableVariable)) {
    showError(kMessageExecutableNotSet);
    return false;
  }
  if (SessionStarted) {
    if (kit_.ProSessionStatusGet() == toolkit::kOk) return true;
    kit_.ProSessionEnd();  // cleans up the kit's side of the session that is gone
    SessionStarted = false;
  }
  if (!startFile) {
    showError(kNoStartFile);
    return false;
  }
  // A quote cannot stand in a command line that is split at quotes: such a path would
  // hand the program other arguments than the options.
  if (!fileExists(LastStartFile) || LastStartFile.find('"') != std::string::npos) {
    showError(kInvalidStartFile);
    return false;
  }
  toolkit::ProStartOptions options;
  options.workingDirectory = places_.workingDirectory;
  // The CAD process reads the recipe's place from its environment when it starts.
  ModelServices->PublishRecipe(places_.loadpoint);
  if (kit_.ProSessionStart(startCommand(LastStartFile), options) != toolkit::kOk) {
    showError(kLaunchFailed + LastStartFile);
    return false;
  }
  SessionStarted = true;
  ++sessionNumber_;
  // A session lost while its settings are read is found gone by the next start; the
  // loss must not escape into the client's call, which would end the server.
  guarded([this] { return (initializeModelServices(), true); }, false);
  return true;
}

void ProECADSystem::Stop() { kit_.ProSessionEnd(); }

std::optional<common::CadMember> ProECADSystem::OpenByFileName(const std::string& path) {
  const std::optional<PathParts> parts = splitPath(path);
  if (!parts) return std::nullopt;
  const std::u16string directory = common::toUtf16(parts->directory);
  toolkit::Status status = kit_.ProDirectoryChange(directory);
  if (status == toolkit::kCommError) {
    Stop();
    Start(LastStartFile.c_str());
    status = kit_.ProDirectoryChange(directory);
  }
  if (status != toolkit::kOk) return std::nullopt;
  return guarded([&] { return ModelServices->OpenInCurrentDirectory(parts->directory, parts->fileName); },
                 std::optional<common::CadMember>());
}

void ProECADSystem::CollectChildren(common::CadMember& parent, std::vector<common::CadMember>& children) {
  try {
    ModelServices->GetModelChildren(parent, children);
  } catch (...) {
    // What was found until then is still handed on.
  }
}

void ProECADSystem::ReadAllParameters(const std::string& path, std::vector<common::CadAttribute>& attributes) {
  guarded([&] { return (ModelServices->ReadAllParameters(path, attributes), true); }, false);
}

void ProECADSystem::ReadAllParameters(const common::CadMember& member, std::vector<common::CadAttribute>& attributes) {
  guarded([&] { return (ModelServices->ReadAllParameters(toolkit::ProMdl{static_cast<std::uint32_t>(member.Handle)},
                                                         attributes),
                        true); },
          false);
}

common::CadMember ProECADSystem::MemberFromPathOnly(const std::string& path) {
  common::CadMember member;
  const auto cut = path.rfind(common::kPathSeparator);
  const std::string base = cut == std::string::npos ? path : path.substr(cut + 1);
  const std::pair<const char*, std::string> keys[] = {
      {"SP:PART_NR", base}, {"SP:PART_NAME", base}, {"SP:DOC_NR", common::docNrFromFileName(path)}, {"SP:DOC_NAME", base}};
  for (const auto& [name, value] : keys) {
    common::CadAttribute attribute;
    attribute.Name = name;
    attribute.Value = value;
    member.Attributes.push_back(std::move(attribute));
  }
  return member;
}

bool ProECADSystem::RetrieveInstance(common::CadMember& member) {
  return guarded([&] { return ModelServices->RetrieveInstance(member); }, false);
}

void ProECADSystem::EraseInstance(common::CadMember& member) {
  guarded([&] { return (ModelServices->EraseInstance(member), true); }, false);
}

bool ProECADSystem::EraseModel(const common::CadMember& member) {
  return guarded([&] { return ModelServices->EraseModel(member); }, false);
}

bool ProECADSystem::DesignateModelParameters(const common::CadMember& member, const std::string& name) {
  return guarded([&] { return ModelServices->DesignateModelParameters(member, name); }, false);
}

bool ProECADSystem::SaveModel(const common::CadMember& member) {
  return guarded([&] { return ModelServices->SaveModel(member); }, false);
}

bool ProECADSystem::CreateModelParameter(const common::CadMember& member, const std::string& name) {
  return guarded([&] { return ModelServices->CreateModelParameter(member, name); }, false);
}

bool ProECADSystem::SetModelParameterValue(const common::CadMember& member, const std::string& name,
                                           const std::string& value) {
  return guarded([&] { return ModelServices->SetModelParameterValue(member, name, value); }, false);
}

void ProECADSystem::AddInstanceKeyAttributes(common::CadMember& member) { ModelServices->AddInstanceKeyAttributes(member); }

void ProECADSystem::GetRequiredAttributesWithRetry(common::CadMember& member, const std::string& path,
                                                   const std::vector<common::CadAttribute>& requests) {
  if (!ModelServices) return;
  for (int attempt = 0; attempt < kAttributeAttempts; ++attempt) {
    const std::size_t before = member.Attributes.size();
    try {
      ModelServices->GetModelAttributes(member, requests, true);
      return;
    } catch (...) {
      // A failed attempt leaves no half set of results behind for the next one.
      member.Attributes.resize(before);
      Stop();
      Start(LastStartFile.c_str());
      // The model must be back in session; the results still go to the caller's member.
      if (!OpenByFileName(path)) return;
    }
  }
}

}  // namespace karvo
