// Runs one of our programs from a test: the tool under the build folder
// (KIVO_BINARY_DIR) with its arguments, standard error joined to standard
// output, which comes back as one string with the exit code in *rc (-1 when
// the program did not exit normally).
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace ostest {

inline std::string RunProgram(const std::string& relativePath, const std::string& args, int* rc) {
  const char* binaryDir = std::getenv("KIVO_BINARY_DIR");
  const std::string command = std::string(binaryDir ? binaryDir : ".") + "/" + relativePath + " " + args + " 2>&1";
  FILE* p = popen(command.c_str(), "r");
  std::string out;
  if (!p) {
    *rc = -1;
    return out;
  }
  char buffer[256];
  while (size_t n = std::fread(buffer, 1, sizeof buffer, p)) out.append(buffer, n);
  const int status = pclose(p);
  *rc = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

}  // namespace ostest
