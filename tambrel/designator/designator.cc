/*
 * Makes parameter changes on a CAD model through a CADAdapterClient. Each of the three single
 * operations checks its arguments, logs an info line, makes one client call, and turns a
 * ClientError into a logged false. doPerformParamActions lower-cases the file name and opens the
 * model when no member is given. It then runs add, set and designate for each new parameter,
 * designates the remaining names, and combines the set and designate results into its return.
 * ClientErrors raised outside the single operations, chiefly by Open, and exceptions of any other
 * type are caught there and logged as errors.
 */
#include "tambrel/designator/designator.h"

#include <cctype>
#include <memory>
#include <string_view>

#include "tambrel/client/client_error.h"
#include "tambrel/driver/log.h"

namespace tambrel {
namespace {

// The module and method names form the "Designator.<method>..." prefix that the tests read on each
// designate-log line.
constexpr std::string_view kModule = "Designator";
constexpr std::string_view kAddParameter = "addParameter";
constexpr std::string_view kSetParameter = "setParameter";
constexpr std::string_view kDesignateParameter = "designateParameter";
constexpr std::string_view kDoPerformParamActions = "doPerformParamActions";

// Every character through the C library's single-byte tolower.
std::string toLowerCase(std::string_view text) {
  std::string result(text);
  // The unsigned char cast is required because passing a negative char to std::tolower is
  // undefined. For example, "C:\\Models\\Bolt.PRT" becomes "c:\\models\\bolt.prt".
  for (char& c : result) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return result;
}

}  // namespace

bool Designator::addParameter(client::CADAdapterClient* client, const common::CadMember* member,
                              const std::string& name, const std::string& file) {
  // These guards return before any logging, so a rejected call leaves no trace in either the log
  // or the console.
  if (client == nullptr || member == nullptr || file.empty()) return false;
  logToBoth(DesignateLog, kModule, kAddParameter, "Adding " + name + " to file " + file, Info);
  try {
    client->CreateAttribute(member, name);
  } catch (const client::ClientError&) {
    // A refused create is logged as a Warning, while refused set and designate calls are logged as
    // Errors.
    logToBoth(DesignateLog, kModule, kAddParameter, "Unable to add param " + name + " to file " + file, Warning);
    return false;
  }
  return true;
}

bool Designator::setParameter(client::CADAdapterClient* client, const common::CadMember* member,
                              const std::string& name, const std::string& value, const std::string& file) {
  if (client == nullptr || member == nullptr || file.empty()) return false;
  logToBoth(DesignateLog, kModule, kSetParameter, "Setting " + name + " to value " + value + " for file " + file, Info);
  try {
    client->SetAttribute(member, name, value);
  } catch (const client::ClientError&) {
    logToBoth(DesignateLog, kModule, kSetParameter, "Unable to set param " + name + " to " + value + " for file " + file, Error);
    return false;
  }
  return true;
}

bool Designator::designateParameter(client::CADAdapterClient* client, const common::CadMember* member,
                                    const std::string& name, const std::string& file) {
  if (client == nullptr || member == nullptr || file.empty()) return false;
  logToBoth(DesignateLog, kModule, kDesignateParameter, "Designating " + name + " for file " + file, Info);
  try {
    // Unlike create and set, the client takes the member by reference here, so the null check
    // above is what keeps this dereference valid.
    client->DesignateParameter(*member, name);
  } catch (const client::ClientError&) {
    logToBoth(DesignateLog, kModule, kDesignateParameter, "Unable to designate parameter " + name + " for file " + file, Error);
    return false;
  }
  return true;
}

bool Designator::doPerformParamActions(client::CADAdapterClient* client, common::CadMember* member,
                                       const std::vector<std::string>& designateNames,
                                       const std::vector<std::string>& newNames,
                                       const std::vector<std::string>& newValues, const char* file, bool add) {
  // A null member is allowed because it leads to Open below. A null file is not, because the
  // lower-case name is built from it.
  if (client == nullptr || file == nullptr) return false;
  try {
    const std::string lowerCaseFile = toLowerCase(file);
    // Every action is tried; a value or designation refused leaves the model not done,
    // so that it is never saved and reported as if it had them.
    bool done = true;

    // A member opened here is ours; it is released when the actions are done.
    std::unique_ptr<common::CadMember> opened;
    if (member == nullptr) {
      // A ClientError from Open skips every action and reaches the handler below. There it is
      // logged with the file name as received, not lower-cased.
      opened = client->Open(lowerCaseFile);
      member = opened.get();
    }

    if (add) {
      // A length mismatch skips every addition, not only the unmatched ones, and leaves done true;
      // the designations still follow.
      if (newNames.size() != newValues.size()) {
        logToBoth(DesignateLog, kModule, kDoPerformParamActions,
                  "new_parameters.size() different from values.size(), unable to add parameters", Error);
      } else {
        for (std::size_t i = 0; i < newNames.size(); ++i) {
          // A parameter that cannot be added may be there already: only its value and
          // designation tell whether the model got what was asked.
          addParameter(client, member, newNames[i], lowerCaseFile);
          // The call comes before && so that it always runs. Written as done && ..., one refusal
          // would short-circuit every later set or designate.
          done = setParameter(client, member, newNames[i], newValues[i], lowerCaseFile) && done;
          done = designateParameter(client, member, newNames[i], lowerCaseFile) && done;
        }
      }
    }

    // When file is "", lowerCaseFile is empty, so each call returns false without logging and any
    // requested action makes the result false.
    for (const std::string& name : designateNames)
      done = designateParameter(client, member, name, lowerCaseFile) && done;
    // Returning destroys opened, which releases a member opened by this call. A member supplied by
    // the caller is never freed here.
    return done;
  } catch (const client::ClientError& error) {
    logToBoth(DesignateLog, kModule, kDoPerformParamActions, "Error while processing file  " + std::string(file) + ":" + error.Message(),
              Error);
    return false;
  } catch (...) {
    logToBoth(DesignateLog, kModule, kDoPerformParamActions, "Unknown error while performing parameter actions!", Error);
    return false;
  }
}

}  // namespace tambrel
