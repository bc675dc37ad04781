// The command-line frame the archive tools share: "TOOL COMMAND ARGS...",
// help on --help (or on no arguments, as an error), failures reported as
// "TOOL: message" with exit code 1.
#pragma once

#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "tools/usage.h"

namespace kvtool {

using Args = std::vector<std::string>;

struct Command {
  const char* name;
  int (*run)(const Args& args);
};

inline int Fail(const char* tool, const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", tool, message.c_str());
  return 1;
}

inline int Dispatch(int argc, char** argv, const char* tool, const char* help,
                    std::initializer_list<Command> commands) {
  Args args(argv + 1, argv + argc);
  if (args.empty()) {
    std::fputs(help, stderr);
    return 1;
  }
  if (AnswerHelp(argc, argv, help)) return 0;
  const std::string command = args[0];
  args.erase(args.begin());
  for (const Command& c : commands)
    if (command == c.name) return c.run(args);
  return Fail(tool, "unknown command " + command + " (see --help)");
}

// For a tool without commands: help on --help (0), usage on stderr when
// fewer than `minimum` arguments are given (1), otherwise -1: go on.
inline int HelpOrUsage(const Args& args, const char* help, size_t minimum) {
  if (!args.empty() && IsHelpWord(args[0].c_str())) {
    std::fputs(help, stdout);
    return 0;
  }
  if (args.size() < minimum) {
    std::fputs(help, stderr);
    return 1;
  }
  return -1;
}

// The whole file as text; false when it cannot be read.
inline bool ReadText(const std::string& path, std::string* text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream all;
  all << in.rdbuf();
  *text = all.str();
  return true;
}

}  // namespace kvtool
