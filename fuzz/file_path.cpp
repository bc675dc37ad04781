// fuzz-deps: kivo_platform
//
// Path texts from outside: the confinement check and join, full path names
// into small buffers, and wildcard patterns against names. The first byte
// picks the buffer size; the rest is "pattern\nname" (or one path).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/filefind.h"
#include "platform/filepath.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t bufferSize = 1 + data[0] % 300;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string whole = text.substr(0, text.find('\0'));
  const size_t split = whole.find('\n');
  const std::string first = whole.substr(0, split);
  const std::string second = split == std::string::npos ? "" : whole.substr(split + 1);

  std::vector<char> out(bufferSize);
  FILEPATH_isconfined(whole.c_str());
  if (FILEPATH_joinconfined(first.c_str(), second.c_str(), out.data(), out.size()) &&
      std::strlen(out.data()) >= out.size())
    __builtin_trap();
  if (whole.empty() || whole[0] == '/') {
    // Absolute paths only: no dependence on the working folder.
    FILE_fullpathname(whole.c_str(), out.data(), out.size());
    if (std::strlen(out.data()) >= out.size()) __builtin_trap();
  }
  FILE_wildcardmatch(first.c_str(), second.c_str());
  std::vector<char> copy(whole.begin(), whole.end());
  copy.push_back(0);
  FILEPATH_normalize(copy.data());
  if (std::strchr(copy.data(), '\\')) __builtin_trap();
  return 0;
}
