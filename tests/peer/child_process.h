// A program started by a peer test: its standard output is either collected
// through a pipe (to watch for lines) or written to a file with its standard
// error; it is killed when the object goes away.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv::peer {

class ChildProcess {
 public:
  ChildProcess() = default;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();

  // Starts argv[0] (searched on PATH). With pipeOutput, standard output is
  // read through Output()/WaitForLine() and only standard error goes to
  // logFile; otherwise both go to logFile (empty: discarded). Returns false
  // with an error text.
  bool Start(const std::vector<std::string>& argv, const std::string& logFile, bool pipeOutput,
             std::string& error);

  // The first output line starting with `prefix`, waiting at most `seconds`.
  std::optional<std::string> WaitForLine(std::string_view prefix, double seconds);
  // The exit status, waiting at most `seconds`; nullopt if still running.
  // A process ended by a signal reports 128 + the signal number.
  std::optional<int> Wait(double seconds);
  // SIGTERM, then SIGKILL after a grace period.
  void Stop();

  const std::string& Output() const { return output_; }
  bool Running() const { return pid_ > 0 && !status_; }

 private:
  void ReadOutput(int timeoutMs);
  bool Reap(bool block);

  pid_t pid_ = -1;
  int outFd_ = -1;
  std::string output_;
  std::optional<int> status_;
};

// Runs a program to its end (at most `seconds`); returns its exit status or
// -1, with its output in `output`.
int RunProgram(const std::vector<std::string>& argv, double seconds, std::string& output);

// True when `name` is an executable on PATH.
bool ProgramOnPath(const std::string& name);

}  // namespace orv::peer
