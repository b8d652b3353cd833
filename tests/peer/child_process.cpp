/*
 * Runs a test's helper program as a child process with posix_spawnp and keeps its pid, its exit
 * status and, when piped, its collected standard output. Start picks where output goes;
 * WaitForLine and Wait both pull piped output through ReadOutput while they poll. Reap records the
 * status once, and Stop escalates from SIGTERM to SIGKILL; the destructor calls Stop. RunProgram
 * runs a program to its end through a temporary log file, and ProgramOnPath looks for an
 * executable in PATH.
 */
#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

extern char** environ;

namespace orv::peer {
namespace {

// Monotonic seconds, so deadlines are not moved by wall-clock changes.
double Now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

}  // namespace

ChildProcess::~ChildProcess() {
  Stop();
  if (outFd_ >= 0) close(outFd_);
}

bool ChildProcess::Start(const std::vector<std::string>& argv, const std::string& logFile,
                         bool pipeOutput, std::string& error) {
  int pipeFds[2] = {-1, -1};
  // O_CLOEXEC keeps both pipe ends out of the child except the copy dup2'd onto its standard
  // output, so reads see end of file once the child exits.
  if (pipeOutput && pipe2(pipeFds, O_CLOEXEC) != 0) {
    error = std::string("pipe: ") + std::strerror(errno);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard input from /dev/null, so the child never reads the test's terminal.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  const std::string errorFile = logFile.empty() ? "/dev/null" : logFile;
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorFile.c_str(),
                                   O_WRONLY | O_CREAT | O_APPEND, 0644);
  // File actions run in order: standard error is opened first, so without a pipe standard output
  // becomes a copy of it and both land in the same log.
  if (pipeOutput) posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  else posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // posix_spawnp returns an error number instead of setting errno, hence strerror(rc) below.
  const int rc = posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's write end is closed even when spawning failed; while it stays open, reading never
  // sees end of file.
  if (pipeOutput) {
    close(pipeFds[1]);
    outFd_ = pipeFds[0];
  }
  if (rc != 0) {
    error = argv[0] + ": " + std::strerror(rc);
    pid_ = -1;
    return false;
  }
  return true;
}

void ChildProcess::ReadOutput(int timeoutMs) {
  if (outFd_ < 0) return;
  pollfd p{outFd_, POLLIN, 0};
  // A timeout or poll error leaves the output unchanged; callers loop and retry.
  if (poll(&p, 1, timeoutMs) <= 0) return;
  char buffer[4096];
  const ssize_t got = read(outFd_, buffer, sizeof buffer);
  if (got > 0) output_.append(buffer, static_cast<size_t>(got));
  else if (got == 0) {  // the writer closed its end
    close(outFd_);
    outFd_ = -1;
  }
}

std::optional<std::string> ChildProcess::WaitForLine(std::string_view prefix, double seconds) {
  const double deadline = Now() + seconds;
  // Scanning starts at 0, so lines collected before this call count too; an unfinished last line
  // waits for more data.
  size_t scanned = 0;
  while (true) {
    size_t end;
    while ((end = output_.find('\n', scanned)) != std::string::npos) {
      std::string line = output_.substr(scanned, end - scanned);
      scanned = end + 1;
      if (line.compare(0, prefix.size(), prefix) == 0) return line;
    }
    // With the pipe closed and the child gone, no more output can come.
    if (Now() >= deadline || (outFd_ < 0 && !Running())) return std::nullopt;
    // Without a pipe ReadOutput returns at once, so this sleep keeps the loop from spinning.
    if (outFd_ < 0) usleep(20000);
    ReadOutput(50);
  }
}

bool ChildProcess::Reap(bool block) {
  // A missing child counts as reaped, and a recorded status is never waited for again.
  if (pid_ <= 0 || status_) return true;
  int raw = 0;
  const pid_t done = waitpid(pid_, &raw, block ? 0 : WNOHANG);
  if (done != pid_) return false;
  // A child killed by SIGKILL (9) reports 137.
  status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  return true;
}

std::optional<int> ChildProcess::Wait(double seconds) {
  const double deadline = Now() + seconds;
  while (!Reap(false)) {
    if (Now() >= deadline) return std::nullopt;
    // Draining the pipe while waiting keeps a chatty child from blocking on a full pipe.
    if (outFd_ >= 0) ReadOutput(50);
    else usleep(20000);
  }
  while (outFd_ >= 0) ReadOutput(100);  // what it wrote before it ended
  return status_;
}

void ChildProcess::Stop() {
  if (pid_ <= 0 || Reap(false)) return;
  kill(pid_, SIGTERM);
  // Three seconds' grace after SIGTERM.
  if (!Wait(3)) {
    kill(pid_, SIGKILL);
    Reap(true);
  }
}

int RunProgram(const std::vector<std::string>& argv, double seconds, std::string& output) {
  // The pid in the name keeps test processes running side by side apart.
  const auto log = std::filesystem::temp_directory_path() /
                   ("orv-peer-run-" + std::to_string(getpid()) + ".log");
  ChildProcess child;
  std::string error;
  if (!child.Start(argv, log.string(), false, error)) {
    output = error;
    return -1;
  }
  const std::optional<int> status = child.Wait(seconds);
  // Kills the child if it outlived `seconds`; the log is read only afterwards.
  child.Stop();
  std::ifstream in(log);
  std::stringstream text;
  text << in.rdbuf();
  output = text.str();
  std::filesystem::remove(log);
  // A timeout gives -1, the same as a failed start.
  return status.value_or(-1);
}

bool ProgramOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path != nullptr ? path : "");
  std::string dir;
  while (std::getline(dirs, dir, ':'))
    if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0) return true;
  return false;
}

}  // namespace orv::peer
