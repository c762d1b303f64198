// Pass 1: every model of the list opened through the adapter client, then either given
// its parameter actions and saved (performParamActions) or only regenerated (regenFiles),
// and sorted into passed and failed. Both note the models that are not family-table
// generics, which pass 2 leaves out, and copy the CAD session's output into its logs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tambrel/client/cad_adapter_client.h"

namespace tambrel {

// The id under which the generic CAD adapter serves the CAD system.
inline constexpr std::int32_t kProECadSystemId = 7;

// Reads the parameter lists that are wanted, starts the CAD session with iniPath as its
// start file and, for each model, opens it, lists its children, hands it to the
// Designator, then saves, erases and closes it. Clears passedFiles (saved models under
// their newest iteration), failedFiles and nonGenericFiles first. designateDrawings
// "false" skips drawings. False when the session cannot be started or no model passed.
// A stop request (stopRequested) is looked at before each model and after the last: the
// session is ended, and the pass returns false at once. REQUIRES: client is not null.
bool performParamActions(client::CADAdapterClient* client, const std::string& parametersFile,
                         const std::string& newParametersFile, const std::string& iniPath,
                         const std::vector<std::string>& files, std::vector<std::string>& passedFiles,
                         std::vector<std::string>& failedFiles, std::vector<std::string>& nonGenericFiles,
                         const std::string& designateDrawings, bool designate, bool add);

// Starts the CAD session and has each model opened and regenerated. Clears passedFiles
// and failedFiles first; nonGenericFiles is only appended to. False when the session
// cannot be started, no model passed, or the run was asked to stop (as
// performParamActions). REQUIRES: client is not null.
bool regenFiles(client::CADAdapterClient* client, const std::string& iniPath, const std::vector<std::string>& files,
                std::vector<std::string>& passedFiles, std::vector<std::string>& failedFiles,
                std::vector<std::string>& nonGenericFiles);

}  // namespace tambrel
