// Faults injected for tests: per operation (from the configuration) or per
// model (from its model file). A fault makes the process crash, stop answering,
// refuse the operation, or carry it out late.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "peers/xtop/model.h"
#include "peers/xtop/output_log.h"

namespace xtop {

class FaultInjector {
 public:
  // `hang` must not return: it stops answering until the process may end.
  FaultInjector(std::vector<Fault> configured, OutputLog& log, std::function<void()> hang);

  // Applies the first fault that matches `operation`: the configured ones,
  // then those of `model` (may be null). A crash or hang does not return; a
  // delay returns after it, and the operation then goes on as usual.
  // Returns true when the operation is to be refused.
  bool refuses(std::string_view operation, const Model* model);

  // Applies only the faults of `model` itself, for a model just read from its
  // file (whose call was checked against the configured faults already).
  bool refusesFor(std::string_view operation, const Model& model);

 private:
  bool apply(const Fault& fault, std::string_view operation);
  [[noreturn]] void crash(std::string_view operation);

  std::vector<Fault> configured_;
  OutputLog& log_;
  std::function<void()> hang_;
};

}  // namespace xtop
