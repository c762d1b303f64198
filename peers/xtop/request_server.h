// Serves the kit's requests on the one connection xtop.exe was started with.
#pragma once

#include "peers/xtop/output_log.h"
#include "peers/xtop/session.h"
#include "platform/toolkit/connection.h"

namespace xtop {

class RequestServer {
 public:
  // `kit` is the connection to the kit; the server does not own it.
  RequestServer(toolkit::Connection& kit, Session& session, OutputLog& log)
      : kit_(kit), session_(session), log_(log) {}

  // Announces itself to the kit, then answers requests one by one until the
  // kit closes the connection, asks to terminate, or sends a malformed frame
  // (which ends the connection). Returns the process exit code.
  int run();

  // Answers nothing more and returns once the kit has closed the connection:
  // how a process that "stops answering" still ends with its client.
  static void waitForHangup(toolkit::Connection& kit);

 private:
  toolkit::Connection& kit_;
  Session& session_;
  OutputLog& log_;
};

}  // namespace xtop
