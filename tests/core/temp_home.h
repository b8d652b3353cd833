// A fresh program folder for one test: sets $ORVELLE_HOME to a new temporary
// folder and removes it afterwards.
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
    char pattern[] = "/tmp/orvelle-test-XXXXXX";
    path_ = ::mkdtemp(pattern);
    ::setenv("ORVELLE_HOME", path_.c_str(), 1);
    ResetProgramFolder();
  }
  ~TempHome() {
    std::error_code ec;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(path_, ec);
    ::unsetenv("ORVELLE_HOME");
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
};

}  // namespace orv::testing
