// BatchSettings: what tambrel.ini and the command line configure for one run.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace tambrel {

// Texts as read (trailing white space removed), empty until getArgs fills them.
struct BatchSettings {
  std::string filesList;             // the command-line argument, or files.list
  std::string parametersFile;        // parameter names to designate
  std::string executeLog;            // the five log keys: shown in the settings dump only
  std::string designateLog;
  std::string verifyLog;
  std::string executeStepsText;      // execute.steps as written
  std::string designateDrawings;     // "true" or "false"
  std::string batchVerify;           // "true" or "false"
  std::string proeVersion;           // "wildfire" or "2001"
  std::string useExplicitIteration;  // "true" or "false"
  std::string initTimeout;           // positive decimal integer
  std::string operationTimeout;      // positive decimal integer
  std::string replayTimeout;         // positive decimal integer, or empty for the default
  std::string initFile;              // the CAD system's start file
  std::string processName;           // the CAD executable's file name, or empty for xtop.exe
  std::string reportFile;            // the run report, or empty for none
  std::string failedList;            // the list of what did not pass, or empty for none
  std::string resume;                // "true" or "false"
  std::string newParametersFile;     // parameter name/value pairs to add
  std::string stdOutLog;
  std::string stdErrLog;
  std::vector<std::string> executeSteps;  // the valid options of execute.steps, in order

  // Exact, case-sensitive comparisons.
  bool wantsDesignate() const;  // "designate" or "both"
  bool wantsVerify() const;     // "verify" or "both"
  bool wantsAdd() const;        // "add"
  bool wantsNothing() const;    // "nothing"
  bool useExplicitIterationFlag() const;  // useExplicitIteration is "true"
  bool batchVerifyFlag() const;           // batchVerify is "true"
  bool resumeFlag() const;                // resume is "true"
  // How long one replay of pass 2 may take: replayTimeout seconds, the default bound when
  // it is empty. REQUIRES: replayTimeout is empty or valid (verifyArgs).
  std::chrono::milliseconds replayLimit() const;
};

}  // namespace tambrel
