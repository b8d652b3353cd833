// A fresh program folder for one test: sets $ORVELLE_HOME to a new temporary
// folder and removes it afterwards, putting back the folder that was set
// before (so one inside another never falls back to the user's own folder).
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/program_folder.h"

namespace orv::testing {

class TempHome {
 public:
  TempHome() {
    if (const char* before = std::getenv("ORVELLE_HOME")) previous_ = before;
    char pattern[] = "/tmp/orvelle-test-XXXXXX";
    path_ = ::mkdtemp(pattern);
    ::setenv("ORVELLE_HOME", path_.c_str(), 1);
    ResetProgramFolder();
  }
  ~TempHome() {
    std::error_code ec;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(path_, ec);
    if (previous_.empty())
      ::unsetenv("ORVELLE_HOME");
    else
      ::setenv("ORVELLE_HOME", previous_.c_str(), 1);
    ResetProgramFolder();
  }
  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  void Write(const std::string& name, const std::string& content) const {
    std::ofstream(File(name), std::ios::binary) << content;
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(File(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

 private:
  std::string path_;
  std::string previous_;
};

}  // namespace orv::testing
