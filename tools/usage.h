// The tools' answer to "--help" or "-h" in the first argument: the usage on
// standard output and exit code 0. A wrong command line still prints the
// usage, on standard error, with the tool's own error code.
#pragma once

#include <cstdio>
#include <cstring>

namespace kvtool {

inline bool IsHelpWord(const char* word) { return std::strcmp(word, "--help") == 0 || std::strcmp(word, "-h") == 0; }

inline bool AsksForHelp(int argc, char** argv) { return argc > 1 && IsHelpWord(argv[1]); }

// True when the command line asked for help and the usage went to stdout.
inline bool AnswerHelp(int argc, char** argv, const char* usage) {
  if (!AsksForHelp(argc, argv)) return false;
  std::fputs(usage, stdout);
  return true;
}

}  // namespace kvtool
