// A program for the process tests that runs the same on every platform:
//   kt_test_child exit N              ends with exit code N
//   kt_test_child sleep MS            sleeps MS milliseconds, then ends with 0
//   kt_test_child write FILE NAME     writes its working directory and the variable NAME
//   kt_test_child args FILE ARG...    writes each ARG on a line of its own
//   kt_test_child crash               dies of an invalid memory access
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/resource.h>
#endif

namespace {

// A crash that leaves nothing behind: no core file on POSIX; on Windows no error
// dialog or debugger waiting for a user, the process ends with the exception's code.
void quietCrashes() {
#if defined(_WIN32)
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
  SetUnhandledExceptionFilter([](EXCEPTION_POINTERS*) -> LONG { return EXCEPTION_EXECUTE_HANDLER; });
#else
  const rlimit none{0, 0};
  setrlimit(RLIMIT_CORE, &none);
#endif
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "exit" && argc > 2) return std::atoi(argv[2]);
  if (mode == "sleep" && argc > 2) {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atol(argv[2])));
    return 0;
  }
  if (mode == "write" && argc > 3) {
    std::ofstream out(argv[2], std::ios::binary);
    const char* value = std::getenv(argv[3]);
    out << std::filesystem::current_path().string() << "\n" << (value ? value : "(unset)") << "\n";
    return out ? 0 : 1;
  }
  if (mode == "args" && argc > 2) {
    std::ofstream out(argv[2], std::ios::binary);
    for (int i = 3; i < argc; ++i) out << argv[i] << "\n";
    return out ? 0 : 1;
  }
  if (mode == "crash") {
    quietCrashes();
#if defined(_WIN32)
    // A write through a null pointer the compiler cannot see through.
    volatile int* volatile nowhere = nullptr;
    *nowhere = 1;
#else
    // What an invalid memory access ends in, without the handler a sanitizer installs
    // (which would report the access and exit with a status instead).
    std::signal(SIGSEGV, SIG_DFL);
    std::raise(SIGSEGV);
#endif
  }
  return 2;
}
