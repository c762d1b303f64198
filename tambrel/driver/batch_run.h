// The whole life of a tambrel run: the adapter client, tambrel.ini, the logs, the
// settings, the model list, pass 1 and pass 2, the summaries and the exit status.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tambrel/client/cad_adapter_client.h"

namespace tambrel {

// Runs tambrel with its command line (argc words, the program name first). Returns 0
// when the run got through, -1 when it had to stop.
int runTambrel(int argc, const char* const* argv);

// A new client of the generic CAD adapter; null when memory runs out. Throws what the
// client's construction throws when the adapter cannot be reached.
std::unique_ptr<client::CADAdapterClient> getClient();

// The summary of a pass: its passed and failed files, on the pass log, the console and
// the execute log.
void printPassSummary(const std::vector<std::string>& passedFiles, const std::vector<std::string>& failedFiles,
                      int passLog);

void printRegenerationBanner();
void printParameterBanner(bool add, bool designate);
void printVerificationBanner();

}  // namespace tambrel
