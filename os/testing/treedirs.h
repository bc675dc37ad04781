// The build tree a test program belongs to and the source tree that build
// was configured from, for tests that read the data set or the text sources.
// CTest names both in the environment (KIVO_BINARY_DIR, KIVO_SOURCE_DIR);
// a test program started by hand, from a debugger or from another folder
// finds them from its own location: the nearest folder above it holding a
// CMakeCache.txt is the build tree, and that cache names the source tree.
// An empty path when neither way finds one: the test then skips and says
// why (WhyNoTree).
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace ostest {

inline std::filesystem::path BinaryDir() {
  namespace fs = std::filesystem;
  if (const char* dir = std::getenv("KIVO_BINARY_DIR"); dir && *dir) return dir;
  std::error_code ec;
  fs::path at = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  for (at = at.parent_path(); !at.empty(); at = at.parent_path()) {
    if (fs::is_regular_file(at / "CMakeCache.txt", ec)) return at;
    if (at == at.root_path()) break;
  }
  return {};
}

inline std::filesystem::path SourceDir() {
  if (const char* dir = std::getenv("KIVO_SOURCE_DIR"); dir && *dir) return dir;
  const std::filesystem::path binary = BinaryDir();
  if (binary.empty()) return {};
  std::ifstream cache(binary / "CMakeCache.txt");
  const std::string key = "CMAKE_HOME_DIRECTORY:INTERNAL=";
  for (std::string line; std::getline(cache, line);)
    if (line.compare(0, key.size(), key) == 0) return line.substr(key.size());
  return {};
}

// The two as C strings (null when not found), for code written against the
// environment variables.
inline const char* BinaryDirText() {
  static const std::string dir = BinaryDir().string();
  return dir.empty() ? nullptr : dir.c_str();
}
inline const char* SourceDirText() {
  static const std::string dir = SourceDir().string();
  return dir.empty() ? nullptr : dir.c_str();
}

// The reason a test that needs the tree (and the file under it, when given)
// cannot run, for its skip message.
inline std::string WhyNoTree(const std::filesystem::path& tree, const char* which,
                             const std::filesystem::path& file = {}) {
  if (tree.empty())
    return std::string("no ") + which + " tree: KIVO_" + (which[0] == 's' ? "SOURCE" : "BINARY") +
           "_DIR is unset and no CMakeCache.txt lies above the test program";
  if (!file.empty() && !std::filesystem::exists(tree / file))
    return (tree / file).string() + " is missing" + (which[0] == 'b' ? " (build the data target)" : "");
  return "what the test reads under " + (tree / file).string() + " does not load";
}

}  // namespace ostest
