// OFA files for the send engine tests, written in a scratch folder.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "faximage/ofa_file.h"

namespace orv::test {

struct TTestPage {
  TTestPage(bool fine, int rows, std::vector<uint8_t> raw = {}) : Fine(fine), Rows(rows), RawData(std::move(raw)) {}
  bool Fine = false;
  int Rows = 20;
  // Raw page data (no line records) when not empty.
  std::vector<uint8_t> RawData;
};

class TScratchFolder {
 public:
  TScratchFolder();
  ~TScratchFolder();
  std::string Path(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// Writes the pages; the coded data of each page (records joined) in `coded`.
void WriteTestOfa(const std::string& path, const std::vector<TTestPage>& pages,
                  std::vector<std::string>* coded = nullptr);

}  // namespace orv::test
