/*
 * Decides per operation whether an injected fault applies and carries it out, searching the
 * configured faults first and a model's own faults only when none matches. apply logs each fault
 * before acting: a crash or hang does not come back, a refusal returns true so the caller refuses,
 * and a delay sleeps then returns false.
 */
#include "peers/xtop/fault_injector.h"

#include <cstdlib>
#include <string>
#include <thread>

#include "platform/toolkit/process_crash.h"

namespace xtop {
namespace {

constexpr int kHangReturnedExitCode = 3;

// First fault in list order whose operation equals the name or is "*", so a "*" listed before a
// specific entry wins over it.
const Fault* match(const std::vector<Fault>& faults, std::string_view operation) {
  for (const auto& f : faults)
    if (f.operation == operation || f.operation == "*") return &f;
  return nullptr;
}

}  // namespace

FaultInjector::FaultInjector(std::vector<Fault> configured, OutputLog& log, std::function<void()> hang)
    : configured_(std::move(configured)), log_(log), hang_(std::move(hang)) {}

bool FaultInjector::refuses(std::string_view operation, const Model* model) {
  const Fault* fault = match(configured_, operation);
  // A configured "*" therefore hides every model fault.
  if (fault == nullptr && model != nullptr) fault = match(model->faults, operation);
  return fault != nullptr && apply(*fault, operation);
}

bool FaultInjector::refusesFor(std::string_view operation, const Model& model) {
  const Fault* fault = match(model.faults, operation);
  return fault != nullptr && apply(*fault, operation);
}

bool FaultInjector::apply(const Fault& fault, std::string_view operation) {
  std::string op(operation);
  switch (fault.action) {
    case FaultAction::kCrash:
      crash(operation);
    // Reached only through its own label: crash is [[noreturn]], so kCrash never falls into it.
    case FaultAction::kHang:
      log_.error("injected fault: " + op + " stops answering");
      hang_();
      std::_Exit(kHangReturnedExitCode);  // hang_ must not return; end anyway rather than go on
    case FaultAction::kRefuse:
      log_.error("injected fault: " + op + " refused");
      return true;
    case FaultAction::kDelay:
      log_.error("injected fault: " + op + " delayed by " + std::to_string(fault.delay.count()) + " ms");
      std::this_thread::sleep_for(fault.delay);
      return false;
  }
  return false;
}

void FaultInjector::crash(std::string_view operation) {
  log_.error("injected fault: " + std::string(operation) + " crashes the process");
  toolkit::crashThisProcess();
}

}  // namespace xtop
