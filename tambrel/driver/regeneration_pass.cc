#include "tambrel/driver/regeneration_pass.h"

#include <memory>
#include <string_view>

#include "common/cad_member.h"
#include "tambrel/designator/designator.h"
#include "tambrel/driver/input_lists.h"
#include "tambrel/driver/interruption.h"
#include "tambrel/driver/latest_iteration.h"
#include "tambrel/driver/log.h"
#include "tambrel/driver/proe_output.h"
#include "tambrel/driver/run_report.h"
#include "tambrel/driver/text_file.h"
#include "tambrel/driver/util.h"

namespace tambrel {

namespace {

using client::CADAdapterClient;
using client::ClientError;

constexpr std::string_view kModule = "Tambrel";
constexpr std::string_view kFamilyGeneric = "generic";
constexpr int kDrawingType = 3;

// The messages of one pass, tagged with its function name.
class PassLog {
 public:
  explicit PassLog(std::string_view function) : function_(function) {}

  // The designate log, then the console.
  void report(std::string_view text, int level) const { logToBoth(DesignateLog, kModule, function_, text, level); }
  // The designate log, a blank line on the console, then the console.
  void announce(std::string_view text) const { announceToBoth(DesignateLog, kModule, function_, text, Info); }
  void to(int target, std::string_view text, int level) const { logMessage(target, kModule, function_, text, level); }
  std::string_view function() const { return function_; }

 private:
  std::string_view function_;
};

// A model that failed on an error the pass does not expect. REQUIRES: called from the
// handler of that error. The line stays as it always was; what the adapter client said
// follows it, so that a refused save, a lost session or a hang each reads as what it was.
void reportUnprocessed(const PassLog& log, const std::string& path) {
  log.report(path + " could not be processed due to an unknown error.", Error);
  try {
    throw;
  } catch (const ClientError& error) {
    log.report("Reason: " + error.Message(), Error);
  } catch (...) {
    // Nothing more is known.
  }
}

std::string positionOf(std::size_t index, std::size_t count) {
  return " (" + std::to_string(index + 1) + " of " + std::to_string(count) + ")";
}

// The line stays as it always was; what the adapter client said follows it.
void logStartFailure(const PassLog& log, const std::string& reason) {
  const std::string_view text = "Pro/Engineer could not be started.  Please check your initialization settings.";
  logToBoth(ExecuteLog, kModule, log.function(), text, FatalError);
  if (!reason.empty()) logToBoth(ExecuteLog, kModule, log.function(), "Reason: " + reason, FatalError);
}

// Hands the ini file to the adapter as the start file and starts the CAD system. The
// answer of the start itself is not looked at: a failure throws.
bool startSession(CADAdapterClient& client, const std::string& iniPath, const PassLog& log) {
  try {
    client.SetLoadPoint("");
    client.SetStartFile(kProECadSystemId, iniPath);
    client.InitCADSystem(kProECadSystemId);
    return true;
  } catch (const ClientError& error) {
    logStartFailure(log, error.Message());
    return false;
  } catch (...) {
    logStartFailure(log, {});
    return false;
  }
}

// Ends the session. A failure is reported and does not end the run: the models are
// already saved, and the next start of the adapter begins a new session.
void exitSession(CADAdapterClient& client, const PassLog& log) {
  try {
    client.Exit();
  } catch (const ClientError& error) {
    log.report("Pro/Engineer did not exit as expected: " + error.Message(), Warning);
  } catch (...) {
    log.report("Pro/Engineer did not exit as expected.", Warning);
  }
}

// Copies the session's output files, which the CAD system writes in its working
// directory: the directory of the last model handled.
void collectSessionOutput(const std::string& lastPath, const PassLog& log) {
  std::string directory;
  if (!Util::getDirectoryPart(lastPath, directory)) directory.clear();
  collectProEOutput(log.function(), directory, "Logging Pro/E output files for designate step");
}

// Looked at before each model and after the last: a run asked to stop ends its CAD
// session and leaves the models not yet reached as they are.
bool endedForStopRequest(CADAdapterClient& client, const PassLog& log) {
  if (!stopRequested()) return false;
  exitSession(client, log);
  return true;
}

void eraseAndClose(CADAdapterClient& client, const common::CadMember& member) {
  client.Erase(member);
  client.Close(&member);
}

// Notes a model that is not a family-table generic, or reports the generic.
void sortByFamily(const common::CadMember& member, const std::string& path, std::vector<std::string>& nonGenericFiles,
                  const PassLog& log) {
  if (member.FamilyType != kFamilyGeneric) {
    log.to(DesignateLog, "Model is individual: " + path, Info);
    nonGenericFiles.push_back(path);
  } else {
    log.report("Family table generic found: " + path, Info);
  }
}

}  // namespace

bool performParamActions(CADAdapterClient* client, const std::string& parametersFile,
                         const std::string& newParametersFile, const std::string& iniPath,
                         const std::vector<std::string>& files, std::vector<std::string>& passedFiles,
                         std::vector<std::string>& failedFiles, std::vector<std::string>& nonGenericFiles,
                         const std::string& designateDrawings, bool designate, bool add) {
  const PassLog log("performParamActions");
  std::vector<std::string> newNames, newValues, designateNames;
  if (add) getParamsAndValuesToAdd(newParametersFile, newNames, newValues);
  if (designate) getParamsForDesignation(parametersFile, designateNames);

  if (!startSession(*client, iniPath, log)) return false;
  passedFiles.clear();
  nonGenericFiles.clear();
  failedFiles.clear();

  std::string actions;
  if (add) actions += "adding parameters";
  if (add && designate) actions += " and ";
  if (designate) actions += "designation";

  const std::size_t count = files.size();
  std::string lastPath;
  for (std::size_t i = 0; i < count; ++i) {
    if (endedForStopRequest(*client, log)) return false;
    std::string path = files[i];
    lastPath = path;
    runreport::Model reported(1, path);
    log.announce("Processing file " + path + positionOf(i, count) + " for " + actions);
    if (!isReadable(path)) {
      log.report(path + " is invalid or does not exist.", Error);
      continue;
    }
    // A model goes on the failed list once, also when erasing it after a failure throws.
    bool listedAsFailed = false;
    auto fail = [&] {
      if (!listedAsFailed) failedFiles.push_back(path);
      listedAsFailed = true;
    };
    try {
      std::unique_ptr<common::CadMember> member = client->Open(path);
      if (!member) {
        log.report(path + " could not be opened.", Error);
        fail();
        continue;
      }
      log.report(path + " was successfully opened.", Info);
      if (member->Type == kDrawingType && designateDrawings == "false") {
        log.report(path + " is a drawing and will not be processed", Warning);
        fail();
        eraseAndClose(*client, *member);
        continue;
      }
      std::vector<common::CadMember> children;
      client->GetChildren(member.get(), children);
      if (member->NotRegenerable != 0) {
        log.report(path + " could not be regenerated.", Error);
        fail();
        eraseAndClose(*client, *member);
        continue;
      }
      sortByFamily(*member, path, nonGenericFiles, log);
      if (!Designator::doPerformParamActions(client, member.get(), designateNames, newNames, newValues, path.c_str(),
                                             add)) {
        log.report(path + " had errors while adding or designating parameters.", Error);
        fail();
        eraseAndClose(*client, *member);
        continue;
      }
      client->Save(member.get());
      eraseAndClose(*client, *member);
    } catch (...) {
      reportUnprocessed(log, path);
      fail();
      continue;
    }
    std::string latest;
    if (Util::getLatestIteratedFileName(path, latest)) {
      path = latest;
      lastPath = path;
      log.report("Saving file as " + path, Info);
      passedFiles.push_back(path);
      reported.passed(path);
    } else {
      log.report("File did not save properly: " + path, Error);
      fail();
    }
  }
  if (endedForStopRequest(*client, log)) return false;
  log.announce("Successfully designated " + std::to_string(passedFiles.size()) + " of " + std::to_string(count) +
               " files.");
  exitSession(*client, log);
  collectSessionOutput(lastPath, log);
  return !passedFiles.empty();
}

bool regenFiles(CADAdapterClient* client, const std::string& iniPath, const std::vector<std::string>& files,
                std::vector<std::string>& passedFiles, std::vector<std::string>& failedFiles,
                std::vector<std::string>& nonGenericFiles) {
  const PassLog log("regenFiles");
  if (!startSession(*client, iniPath, log)) return false;
  passedFiles.clear();
  failedFiles.clear();

  const std::size_t count = files.size();
  std::string lastPath;
  for (std::size_t i = 0; i < count; ++i) {
    if (endedForStopRequest(*client, log)) return false;
    const std::string& path = files[i];
    lastPath = path;
    runreport::Model reported(1, path);
    log.announce("Processing file " + path + positionOf(i, count) + " for regeneration.");
    log.report("Trying to regenerate " + path, Info);
    if (!isReadable(path)) {
      log.report(path + " is invalid or does not exist.", Error);
      continue;
    }
    bool regenerated = false;
    try {
      std::unique_ptr<common::CadMember> member = client->Open(path);
      if (!member) {
        log.report(path + " could not be opened.", Error);
      } else {
        std::vector<common::CadMember> children;
        client->GetChildren(member.get(), children);
        if (member->NotRegenerable != 0) {
          log.report(path + " could not be regenerated.", Error);
          eraseAndClose(*client, *member);
        } else {
          sortByFamily(*member, path, nonGenericFiles, log);
          eraseAndClose(*client, *member);
          regenerated = true;
        }
      }
    } catch (...) {
      reportUnprocessed(log, path);
      regenerated = false;
    }
    if (regenerated) {
      log.report("Successfully regenerated: " + path, Info);
      passedFiles.push_back(path);
      reported.passed();
    } else {
      log.report("Failed regeneration: " + path, Error);
      failedFiles.push_back(path);
    }
  }
  if (endedForStopRequest(*client, log)) return false;
  log.announce("Successfully regenerated " + std::to_string(passedFiles.size()) + " of " + std::to_string(count) +
               " files.");
  exitSession(*client, log);
  collectSessionOutput(lastPath, log);
  return !passedFiles.empty();
}

}  // namespace tambrel
