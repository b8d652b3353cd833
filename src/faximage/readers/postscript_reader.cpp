/*
 * Renders a PostScript document with Ghostscript into one grey map file per page, inside a private
 * temporary folder, then hands the pages one at a time to the page-list reader. That reader turns
 * each page into a fax-width black and white page. RunInterpreter starts the program without a
 * shell and polls for its exit until a deadline; when time runs out it kills the program's process
 * group. TPostScriptSource owns the scratch folder: Open creates it and runs the interpreter, and
 * LoadPage reads and deletes each page's file. Close removes the folder with whatever is left; it
 * also runs in the destructor and at the start of Open.
 */
#include "faximage/readers/postscript_reader.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "faximage/readers/grey_page.h"
#include "faximage/readers/page_list_reader.h"

extern char** environ;

namespace orv {

namespace fs = std::filesystem;

std::vector<std::string> GhostscriptArguments(const std::string& document, const std::string& outputPattern,
                                              const std::string& device, bool fine) {
  // The first number of -r is the horizontal dpi. The alpha-bits options give anti-aliased grey
  // edges, which GreyToMono's text threshold and picture test work from.
  return {"gs",
          "-q",
          "-dSAFER",
          "-dBATCH",
          "-dNOPAUSE",
          "-sDEVICE=" + device,
          fine ? "-r204x196" : "-r204x98",
          "-dTextAlphaBits=4",
          "-dGraphicsAlphaBits=4",
          "-sOutputFile=" + outputPattern,
          "-f",
          document};
}

namespace {

// The environment without GS_OPTIONS, which would add options of its own.
std::vector<char*> ChildEnvironment() {
  std::vector<char*> env;
  // 11 is the length of "GS_OPTIONS=". The vector holds environ's own string pointers, not copies.
  for (char** e = environ; e && *e; ++e)
    if (std::strncmp(*e, "GS_OPTIONS=", 11) != 0) env.push_back(*e);
  env.push_back(nullptr);
  return env;
}

}  // namespace

int RunInterpreter(const std::vector<std::string>& arguments, int timeLimitSeconds) {
  if (arguments.empty()) return ecBadArgument;
  std::vector<char*> argv;
  // posix_spawnp takes non-const char pointers. The strings stay owned by arguments, which
  // outlives the call.
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> env = ChildEnvironment();

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // With all three standard streams on /dev/null, the interpreter can neither wait for input nor
  // write into the caller's output.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // Its own process group, so a kill reaches anything it started.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  // Process group 0 makes the child's group id equal to its pid, which is what the kill(-pid) at
  // the deadline relies on.
  posix_spawnattr_setpgroup(&attributes, 0);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  // posix_spawnp returns an error number rather than setting errno. ENOENT means the program was
  // not found on the PATH.
  if (spawned != 0) return spawned == ENOENT ? ecInterpreterNotFound : -spawned;

  // std::max keeps a zero or negative limit from ending the wait at once; such a limit becomes one
  // second.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(std::max(1, timeLimitSeconds));
  int status = 0;
  for (;;) {
    // Polls every 2 ms without blocking. An EINTR failure just goes round the loop again.
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) return ecInterpreterFailed;
    if (std::chrono::steady_clock::now() >= deadline) {
      ::kill(-pid, SIGKILL);
      ::kill(pid, SIGKILL);
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      return ecInterpreterTimeout;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // 127 is the exit status by which a failed exec inside the child shows up, so it counts as not
  // found.
  if (WIFEXITED(status) && WEXITSTATUS(status) == 127) return ecInterpreterNotFound;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : ecInterpreterFailed;
}

namespace {

class TPostScriptSource : public TPageSource {
 public:
  TPostScriptSource(int pageWidth, bool fine, int timeLimit)
      : pageWidth_(pageWidth), fine_(fine), timeLimit_(timeLimit) {}
  ~TPostScriptSource() override { Close(); }

  int Open(const std::string& fileName, int& pageCount) override {
    Close();
    // Checked before any scratch folder is made, so a missing file leaves nothing behind.
    if (!fs::is_regular_file(fileName)) return -ENOENT;
    // mkdtemp replaces the trailing XXXXXX in place and creates the folder with owner-only
    // permissions.
    std::string pattern = (fs::temp_directory_path() / "orvfax-ps-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return -errno;
    folder_ = pattern;
    // An absolute path begins with '/', so a document name starting with '-' cannot be read as an
    // option.
    const std::string document = fs::absolute(fileName).string();
    int rc = RunInterpreter(GhostscriptArguments(document, folder_ + "/page-%05d.pgm", "pgmraw", fine_),
                            timeLimit_);
    // On failure the folder and any partial output stay until Close or the destructor removes
    // them.
    if (rc < 0) return rc;
    std::error_code ec;
    // An iteration error leaves the list empty or partial. An empty list is reported as
    // ecInterpreterFailed below.
    for (const fs::directory_entry& e : fs::directory_iterator(folder_, ec)) pages_.push_back(e.path().string());
    // The name sort is page order only because of the zero padding: page-00002 sorts before
    // page-00010.
    std::sort(pages_.begin(), pages_.end());
    if (pages_.empty()) return ecInterpreterFailed;
    pageCount = static_cast<int>(pages_.size());
    return 0;
  }

  int LoadPage(int index, TMonoPage& page) override {
    if (index < 0 || size_t(index) >= pages_.size()) return ecBadArgument;
    std::vector<uint8_t> bytes;
    if (int rc = ReadWholeFile(pages_[size_t(index)], bytes); rc < 0) return rc;
    std::error_code ec;
    // Each file is deleted as soon as it has been read, so the disk holds only the pages not yet
    // loaded.
    fs::remove(pages_[size_t(index)], ec);
    TGreyPage grey;
    if (int rc = ParsePgm(bytes, grey); rc < 0) return rc;
    // Frees the file's bytes before the conversion, so the raw map and the converted pages are not
    // in memory together.
    bytes = {};
    // FitGreyPage scales a page wider than pageWidth down, with rowScale 1 because Ghostscript
    // already rendered at the fax resolution. CentreGreyPage pads the page to pageWidth, and
    // GreyToMono chooses threshold or dither per block.
    page = GreyToMono(CentreGreyPage(FitGreyPage(grey, pageWidth_), pageWidth_));
    return 0;
  }

  void Close() override {
    if (folder_.empty()) return;
    std::error_code ec;
    fs::remove_all(folder_, ec);
    folder_.clear();
    pages_.clear();
  }

  // After the centring step every page is pageWidth wide.
  bool FaxWidthPages() const override { return true; }

 private:
  int pageWidth_;
  bool fine_;
  int timeLimit_;
  std::string folder_;
  std::vector<std::string> pages_;
};

}  // namespace

std::unique_ptr<TInputReader> MakePostScriptReader(int pageWidth, bool fine, int timeLimitSeconds) {
  return MakePageListReader(std::make_unique<TPostScriptSource>(pageWidth, fine, timeLimitSeconds));
}

}  // namespace orv
