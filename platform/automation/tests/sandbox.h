// A private registry and runtime directory for one test, with the servers it registers.
// Ending the sandbox ends every process that opened an endpoint in it and removes it all.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace automation::testing {

class Sandbox {
 public:
  // Sets AUTOMATION_REGISTRY, AUTOMATION_RUNTIME_DIR and AUTOMATION_ACTIVATION_TIMEOUT_MS
  // for this process and the processes it starts.
  explicit Sandbox(int activationTimeoutMs = 5000);
  ~Sandbox();
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  const std::string& dir() const { return dir_; }
  const std::string& registryFile() const { return registry_; }
  const std::string& runtimeDir() const { return runtime_; }

  // Writes CLSID\{clsid}\LocalServer32 = command.
  void registerServer(const std::string& clsid, const std::string& command);
  // Runs cadobjects -RegServer from the build.
  void registerCadObjects(int lingerMs = 5000);
  // Process ids of the servers that have endpoints in the runtime directory.
  std::vector<pid_t> serverPids() const;
  void killServers();

 private:
  std::string dir_, registry_, runtime_;
};

// True while the process exists and has not ended (a zombie has ended).
bool isRunning(pid_t pid);

// Path of an executable of the build (from KT_BIN_DIR).
std::string binary(const std::string& name);

// A started program whose standard output (and, if asked, its standard error) can be read
// line by line; killed and reaped at destruction if still running.
class Child {
 public:
  explicit Child(const std::vector<std::string>& argv, bool withErrors = false);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  pid_t pid() const { return pid_; }
  // Reads one line of output; empty at end of output, or when nothing complete came
  // within timeoutMs (-1: no limit).
  std::string readLine(int timeoutMs = -1);
  // Waits up to timeoutMs for the end of the output (every writer closed it).
  bool outputEndsWithin(int timeoutMs);
  // Waits for the end; returns the exit status, or -signal.
  int wait();
  void kill();

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string buffered_;
};

// Runs a program to its end; returns its exit status.
int run(const std::vector<std::string>& argv);

// Sets (or, with a null value, removes) an environment variable for the life of this
// object, for this process and what it starts.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_, old_;
  bool had_;
};

}  // namespace automation::testing
