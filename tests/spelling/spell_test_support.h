// Helpers of the spelling tests: a scratch folder per test, files as bytes,
// and a compiled dictionary on disk.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include "spelling/dictionary_compiler.h"

namespace orv::test {

// A folder under the system temp directory, named from the given name and the process id, emptied
// when made and removed with the object.
class TScratchFolder {
 public:
  explicit TScratchFolder(const std::string& name) {
    // The process id keeps test programs running at once apart, and remove_all clears whatever an
    // earlier run with the same name and id left behind.
    path_ = std::filesystem::temp_directory_path() / (name + "-" + std::to_string(getpid()));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TScratchFolder() {
    // With the error_code form, a failed removal is ignored instead of throwing out of the
    // destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  std::string File(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// A file that cannot be opened yields an empty vector.
inline std::vector<uint8_t> ReadBytes(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const std::string& file, const std::vector<uint8_t>& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Compiles the words into a main dictionary, writes it into the folder under `name` and returns
// the file's full path.
inline std::string WriteDictionary(const TScratchFolder& folder, const std::string& name,
                                   const std::vector<std::string>& words) {
  const std::string file = folder.File(name);
  WriteBytes(file, CompileMainDictionary(words, "Test dictionary\r\n").Bytes);
  return file;
}

}  // namespace orv::test
