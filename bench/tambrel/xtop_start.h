// The floor of a pass that replays trails: the CAD stand-in started on a trail that
// only ends the session, and waited for, as a program starts and reaps it. Started
// directly, without polling: the least one replay can cost.
#pragma once

#include <filesystem>
#include <string>

namespace bench {

class XtopStart {
 public:
  // Replays in dir (created if missing), which holds the trail and the records, with
  // program: xtop.exe itself or a start script that runs it.
  XtopStart(std::filesystem::path dir, std::string program);

  // Microseconds of one start to the end of the process.
  double micros();

 private:
  std::filesystem::path dir_;
  std::string program_;
};

}  // namespace bench
