// Helpers shared by the table tests: a temporary folder and a copy of the
// Harbour-written samples.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tables/table.h"

namespace orv::tables::testing {

class TempDir {
 public:
  TempDir() {
    char pattern[] = "/tmp/orvelle-tables-XXXXXX";
    path_ = ::mkdtemp(pattern);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  std::string Read(const std::string& name) const {
    std::ifstream in(File(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(File(name), std::ios::binary) << bytes;
  }
  bool Exists(const std::string& name) const { return std::filesystem::exists(File(name)); }

 private:
  std::string path_;
};

inline std::string SamplesDir() { return std::string(ORV_TEST_DATA_DIR) + "/xbase"; }

// Copies one sample table (`base`.dbf with its cdx and fpt where present)
// into `dir`, files writable, and returns the DBF path.
inline std::string CopySample(const TempDir& dir, const std::string& sample, const std::string& base = "faxlog") {
  for (const char* ext : {".dbf", ".cdx", ".fpt"}) {
    const std::string from = SamplesDir() + "/" + sample + "/" + base + ext;
    if (!std::filesystem::exists(from)) continue;
    const std::string to = dir.File(base + ext);
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::permissions(to, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  }
  return dir.File(base + ".dbf");
}

// Collects the engine's repair notes during a test.
class LogCapture {
 public:
  LogCapture() {
    SetTableLog([this](const std::string& text) { lines.push_back(text); });
  }
  ~LogCapture() { SetTableLog(nullptr); }
  std::vector<std::string> lines;
};

// Every tag must hold exactly the rows its FOR condition admits, in the
// order of the character key its expression gives (record number breaking
// ties), reversed when descending: computed here by a full scan.
inline void ExpectTagsAgreeWithScan(Table& t) {
  for (size_t i = 0; i < t.Tags().size(); ++i) {
    const TagInfo tag = t.Tags()[i];
    const Expression key = t.Compile(tag.keyExpression);
    std::vector<KeyEntry> expected;
    for (uint32_t rec = 1; rec <= t.RecCount(); ++rec) {
      t.Go(rec);
      if (!tag.forExpression.empty() && !t.Evaluate(t.Compile(tag.forExpression)).logical) continue;
      std::string k = t.Evaluate(key).text;
      k.resize(static_cast<size_t>(tag.keyLength), ' ');
      expected.push_back({k, rec});
    }
    std::sort(expected.begin(), expected.end());
    if (tag.descending) std::reverse(expected.begin(), expected.end());
    std::vector<uint32_t> want, got;
    for (const auto& k : expected) want.push_back(k.rec);
    for (const auto& k : t.TagKeys(static_cast<int>(i + 1))) got.push_back(k.rec);
    EXPECT_EQ(got, want) << "tag " << tag.name;
  }
}

}  // namespace orv::tables::testing
