/*
 * Returns paths inside a per-process folder under the system temp directory, creating the folder
 * on demand.
 */
#include "fax_test_util.h"

#include <filesystem>
#include <unistd.h>

namespace orv::test {

std::string TempPath(const std::string& name) {
  const auto dir = std::filesystem::temp_directory_path() / ("orv-faximage-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  return (dir / name).string();
}

}  // namespace orv::test
