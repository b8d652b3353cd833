/*
 * Finds the program folder once, caches it under a mutex and creates it on the first lookup;
 * ResetProgramFolder empties the cache so the next call searches again. FindDataFile and
 * ResolveCaseInsensitive build on it to locate shipped files and folders whose letter case varies.
 */
#include "core/program_folder.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <strings.h>

namespace fs = std::filesystem;

namespace orv {
namespace {

std::mutex folderMutex;
std::string cachedFolder;  // guarded by folderMutex

std::string WithSlash(std::string path) {
  if (path.empty() || path.back() != '/') path += '/';
  return path;
}

std::string ExecutableFolder() {
  std::error_code ec;
  // Reads the /proc/self/exe link; any failure gives "", which skips the portable check below.
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : WithSlash(exe.parent_path().string());
}

std::string FindProgramFolder() {
  if (const char* home = std::getenv("ORVELLE_HOME"); home && *home) return WithSlash(home);
  std::string exeFolder = ExecutableFolder();
  // W_OK is tested, so a read-only ORV.INI beside the executable does not make that folder the
  // program folder.
  if (!exeFolder.empty() && ::access((exeFolder + "ORV.INI").c_str(), W_OK) == 0) return exeFolder;
  std::string base;
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) {
    base = xdg;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    base = std::string(home) + "/.local/share";
  } else {
    // With neither variable set, the folder goes under the system temporary folder.
    base = fs::temp_directory_path().string();
  }
  return WithSlash(base) + "orvelle/";
}

}  // namespace

std::string ProgramFolder() {
  std::lock_guard lock(folderMutex);
  // An empty cache means the folder is not yet found; a failure to create the folder is ignored
  // and the name is cached anyway.
  if (cachedFolder.empty()) {
    cachedFolder = FindProgramFolder();
    std::error_code ec;
    fs::create_directories(cachedFolder, ec);
  }
  return cachedFolder;
}

std::string IniFileName() { return ProgramFolder() + "ORV.INI"; }

void ResetProgramFolder() {
  std::lock_guard lock(folderMutex);
  cachedFolder.clear();
}

std::string FindDataFile(const std::string& relativeName) {
  const std::string candidates[] = {
      ProgramFolder() + relativeName,
      WithSlash(ORV_INSTALL_DATA_DIR) + relativeName,
      ExecutableFolder() + "../share/orvelle/" + relativeName,
      WithSlash(ORV_BUILD_DATA_DIR) + relativeName,
      WithSlash(ORV_SOURCE_DATA_DIR) + relativeName,
  };
  std::error_code ec;
  for (const std::string& c : candidates)
    if (fs::exists(c, ec)) return c;
  return {};
}

std::string ResolveCaseInsensitive(const std::string& folder, const std::string& name) {
  std::string dir = WithSlash(folder);
  std::error_code ec;
  if (fs::exists(dir + name, ec)) return dir + name;
  // The folder is listed only when the exact name is missing; a failed listing leaves the loop
  // empty and the exact name is returned.
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    std::string entryName = entry.path().filename().string();
    if (strcasecmp(entryName.c_str(), name.c_str()) == 0) return dir + entryName;
  }
  return dir + name;
}

}  // namespace orv
