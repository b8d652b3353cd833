// A file in the temporary folder for fuzz targets whose reader takes a path:
// each input is written to it, and it is removed when the process ends, so
// fuzzing leaves nothing behind.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

class TFuzzScratchFile {
 public:
  explicit TFuzzScratchFile(const std::string& name)
      : path_((std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()))).string()) {}
  ~TFuzzScratchFile() { std::remove(path_.c_str()); }
  TFuzzScratchFile(const TFuzzScratchFile&) = delete;
  TFuzzScratchFile& operator=(const TFuzzScratchFile&) = delete;

  // Replaces the file's content with the input; false when it cannot be written.
  bool Write(const uint8_t* data, size_t size) const {
    std::FILE* f = std::fopen(path_.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
  }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};
