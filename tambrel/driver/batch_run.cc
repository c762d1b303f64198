#include "tambrel/driver/batch_run.h"

#include <new>
#include <optional>
#include <string_view>

#include "platform/automation/activation.h"
#include "tambrel/client/cad_adapter_client_com.h"
#include "tambrel/driver/batch_settings.h"
#include "tambrel/driver/configuration.h"
#include "tambrel/driver/file_list_input.h"
#include "tambrel/driver/input_lists.h"
#include "tambrel/driver/interruption.h"
#include "tambrel/driver/log.h"
#include "tambrel/driver/log_inputs.h"
#include "tambrel/driver/regeneration_pass.h"
#include "tambrel/driver/run_report.h"
#include "tambrel/driver/util.h"
#include "tambrel/driver/verify_pass.h"

namespace tambrel {

namespace {

constexpr std::string_view kModule = "Tambrel";
constexpr std::string_view kFunction = "main";
constexpr std::string_view kHyphenLine = "---------------------------------------------------";

void logMain(int target, std::string_view text, int level) { logMessage(target, kModule, kFunction, text, level); }

// The execute log first, then the console.
void logExecuteAndConsole(std::string_view text, int level) { logToBoth(ExecuteLog, kModule, kFunction, text, level); }

// A blank console line, then the star line, the title and the star line, each to the
// pass log, the execute log and the console.
void printBanner(int passLog, std::string_view title) {
  logBlankLine(Console);
  const int targets[] = {passLog, ExecuteLog, Console};
  for (int target : targets) printStarLine(target);
  for (int target : targets) writeLogLine(target, title);
  for (int target : targets) printStarLine(target);
}

// Pass 2 works on the generics only. Pass 1 names a saved model by its new iteration, so
// the names are compared without it.
std::vector<std::string> genericsOf(const std::vector<std::string>& passedFiles,
                                    const std::vector<std::string>& nonGenericFiles) {
  std::vector<std::string> strippedNonGeneric;
  for (const std::string& file : nonGenericFiles) {
    std::string stripped;
    Util::stripIteration(file, stripped);
    strippedNonGeneric.push_back(std::move(stripped));
  }
  std::vector<std::string> generics;
  for (const std::string& file : passedFiles) {
    std::string stripped;
    Util::stripIteration(file, stripped);
    if (Util::containsString(strippedNonGeneric, stripped)) {
      const std::string reason = file + " will not be processed in this pass because it is not a generic.";
      logMessage(VerifyLog, kModule, kFunction, reason, Warning);
      runreport::skip(2, file, reason);
    } else {
      generics.push_back(file);
    }
  }
  return generics;
}

// What the run report calls the steps of the passes the settings ask for.
runreport::Steps reportSteps(const BatchSettings& settings) {
  runreport::Steps steps;
  if (settings.wantsAdd() && settings.wantsDesignate()) {
    steps.passOne = "add+designate";
  } else if (settings.wantsAdd()) {
    steps.passOne = "add";
  } else if (settings.wantsDesignate()) {
    steps.passOne = "designate";
  } else if (settings.wantsVerify()) {
    steps.passOne = "regenerate";
  }
  steps.verify = settings.wantsVerify();
  return steps;
}

// Ends the run report, and writes the list of failed files, however the run ends.
struct ReportScope {
  ReportScope() = default;
  ReportScope(const ReportScope&) = delete;
  ReportScope& operator=(const ReportScope&) = delete;
  ~ReportScope() { runreport::finish(); }
};

// Holds the apartment for the run and leaves it after the client is gone.
class ComLibrary {
 public:
  ComLibrary() { CoInitialize(nullptr); }
  ~ComLibrary() { CoUninitialize(); }
  ComLibrary(const ComLibrary&) = delete;
  ComLibrary& operator=(const ComLibrary&) = delete;
};

int run(int argc, const char* const* argv, std::unique_ptr<client::CADAdapterClient>& client) {
  try {
    client = getClient();
  } catch (...) {
    logMain(Console, "Caught exception calling getClient.  Generic CAD adapter not started", FatalError);
    return -1;
  }

  std::string iniPath;
  if (!findIniFile(iniPath)) {
    writeLogLine(Console, "Error loading tambrel.ini, please check installation and run from the installation directory.");
    if (!iniPath.empty()) writeLogLine(Console, iniPath + " is not a readable settings file.");
    return -1;
  }
  // Checked before the logs are opened, since opening one empties its file.
  if (const std::optional<LogOverInput> clash = logOverAnInput(iniPath, argc == 2 && argv[1] ? argv[1] : "")) {
    logMessage(Console, {}, {}, "The file specified by " + clash->key + " (" + clash->logFile + ") is " + clash->what +
                                    " (" + clash->input + "); a log file there would destroy it.", Error);
    logMessage(Console, {}, {}, "tambrel.ini incorrectly configured, please check configuration settings.", Error);
    return -1;
  }
  initLogFiles(iniPath);

  BatchSettings settings;
  if (!getArgs(argc, argv, settings, iniPath)) {
    printUsage();
    return -1;
  }
  const bool validSettings = verifyArgs(settings);
  if (!verifyOutputs(settings, iniPath) || !validSettings) {
    logExecuteAndConsole("tambrel.ini incorrectly configured, please check configuration settings.", Error);
    return -1;
  }
  if (!verifyTemplates(settings)) {
    logExecuteAndConsole("Please check installation and run from installation directory.", Error);
    return -1;
  }
  logExecuteAndConsole("Indicated version of Pro/Engineer in tambrel.ini is " + settings.proeVersion, Info);

  // The list passed the readability test, yet it may still not be a file that can be
  // read (a directory, for instance): that ends the run like an unreadable list.
  std::unique_ptr<FlatFileListInput> list;
  try {
    list = std::make_unique<FlatFileListInput>(settings.filesList);
  } catch (const FlatFileListInputException&) {
    logExecuteAndConsole("Unable to read " + settings.filesList + ", it is not a readable list of files.",
                         FatalError);
    return -1;
  }
  if (!client) return -1;

  std::vector<std::string> files;
  std::vector<runreport::Entry> entries;
  getInputFiles(list.get(), files, settings.useExplicitIterationFlag(), &entries);
  // What the passes are to do: the report and the list of failed files follow them; a
  // run that does nothing leaves both as they were.
  std::optional<ReportScope> reportScope;
  std::vector<std::string> toProcess = files;
  if (!settings.wantsNothing()) {
    reportScope.emplace();
    toProcess = runreport::start({settings.reportFile, settings.failedList, settings.resumeFlag()}, entries,
                                 reportSteps(settings));
  }
  if (files.empty()) {
    logExecuteAndConsole("No files listed in " + settings.filesList + ".", FatalError);
    return 0;
  }
  // Resumed with every model done already: nothing is left to do.
  if (toProcess.empty()) return 0;
  files = std::move(toProcess);
  logBlankLine(Console);
  logExecuteAndConsole(std::to_string(files.size()) + " files to be processed.", Info);

  if (settings.wantsNothing()) {
    logExecuteAndConsole("How did you know you could do nothing?...you win a prize!", Info);
    return 0;
  }

  // A run asked to stop while it got ready starts no pass.
  if (stopRequested()) return -1;
  std::vector<std::string> passedFiles, failedFiles, nonGenericFiles;
  bool passed = true;
  if (settings.wantsDesignate() || settings.wantsAdd()) {
    printParameterBanner(settings.wantsAdd(), settings.wantsDesignate());
    passed = performParamActions(client.get(), settings.parametersFile, settings.newParametersFile, iniPath, files,
                                 passedFiles, failedFiles, nonGenericFiles, settings.designateDrawings,
                                 settings.wantsDesignate(), settings.wantsAdd());
  } else if (settings.wantsVerify()) {
    printRegenerationBanner();
    passed = regenFiles(client.get(), iniPath, files, passedFiles, failedFiles, nonGenericFiles);
  }
  if (!passed) return -1;
  printPassSummary(passedFiles, failedFiles, DesignateLog);

  if (!settings.wantsVerify()) return 0;
  if (stopRequested()) return -1;
  printVerificationBanner();
  const std::vector<std::string> generics = genericsOf(passedFiles, nonGenericFiles);
  std::vector<std::string> verifiedFiles, unverifiedFiles;
  WaitLimits limits;
  limits.replayLimit = settings.replayLimit();
  if (!verifyFiles(generics, settings.batchVerifyFlag(), iniPath, settings.proeVersion, limits, verifiedFiles,
                   unverifiedFiles))
    return -1;
  printPassSummary(verifiedFiles, unverifiedFiles, VerifyLog);
  return 0;
}

}  // namespace

std::unique_ptr<client::CADAdapterClient> getClient() {
  try {
    return std::make_unique<client::CADAdapterClientCOM>();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void printPassSummary(const std::vector<std::string>& passedFiles, const std::vector<std::string>& failedFiles,
                      int passLog) {
  auto write = [passLog](std::string_view line) {
    writeLogLine(passLog, line);
    writeLogLine(Console, line);
    writeLogLine(ExecuteLog, line);
  };
  auto writeList = [&write](std::string_view heading, const std::vector<std::string>& files) {
    if (files.empty()) return;
    write(heading);
    write(kHyphenLine);
    for (const std::string& file : files) write("  " + file);
  };
  logBlankLine(Console);
  write(kHyphenLine);
  write("PASS SUMMARY");
  write(kHyphenLine);
  writeList("Passed files", passedFiles);
  writeList("Failed files", failedFiles);
}

void printRegenerationBanner() { printBanner(DesignateLog, "PASS 1: REGENERATING FILES"); }

void printParameterBanner(bool add, bool designate) {
  std::string title = "PASS 1: ";
  if (add) title += "ADDING";
  if (add && designate) title += "/";
  if (designate) title += "DESIGNATING";
  title += " PARAMETERS";
  printBanner(DesignateLog, title);
}

void printVerificationBanner() { printBanner(VerifyLog, "PASS 2: VERIFYING FAMILY TABLE INSTANCES"); }

int runTambrel(int argc, const char* const* argv) {
  ComLibrary com;
  std::unique_ptr<client::CADAdapterClient> client;
  const int status = run(argc, argv, client);
  // Every line is flushed as written; closing only ends the files. The client goes
  // before the apartment does.
  closeLogFiles();
  client.reset();
  return status;
}

}  // namespace tambrel
