// The tool end to end: a text list and a key give the hand-assembled table
// byte for byte, --dump prints it back, a broken table is refused.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include "vorn/data/tests/three_record_table.h"

namespace {

namespace fs = std::filesystem;

// std::string must not be built from a null pointer, so the test asserts that the variable is set
// before it calls RunTool.
std::string Tool() { return std::string(std::getenv("KIVO_BINARY_DIR")) + "/tools/strtable/strtable"; }

std::string RunTool(const std::string& args, int* rc) {
  // Joins stderr to stdout, so the returned text holds error messages as well as output.
  const std::string command = Tool() + " " + args + " 2>&1";
  FILE* p = popen(command.c_str(), "r");
  std::string out;
  char buffer[256];
  while (size_t n = std::fread(buffer, 1, sizeof buffer, p)) out.append(buffer, n);
  // pclose gives a wait status, not an exit code. A tool killed by a signal yields -1 in rc, which
  // matches neither expected code.
  const int status = pclose(p);
  *rc = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(StrtableTool, WritesTheTableAndDumpsItBack) {
  ASSERT_NE(std::getenv("KIVO_BINARY_DIR"), nullptr);
  // The process id keeps test runs that share the temporary directory apart.
  const fs::path dir = fs::temp_directory_path() / ("strtable_test_" + std::to_string(getpid()));
  fs::create_directories(dir);
  // The first line ends in "\r\n" to exercise the dropping of "\r". The unnamed stream closes at
  // the end of the statement, so the list is on disk before the tool starts.
  std::ofstream(dir / "list.txt", std::ios::binary) << "tab:a\r\ntab:bc\ntab:xyz\n";
  int rc = 0;
  RunTool((dir / "t.bin").string() + " 0x4B455931 " + (dir / "list.txt").string(), &rc);
  ASSERT_EQ(rc, 0);
  const std::string written = Read(dir / "t.bin");
  EXPECT_EQ(written, std::string(vorntest::kThreeRecordTable.begin(), vorntest::kThreeRecordTable.end()));

  EXPECT_EQ(RunTool("--dump " + (dir / "t.bin").string(), &rc),
            "# key 0x4b455931, 3 records, 67 bytes\n29\ttab:a\n41\ttab:bc\n53\ttab:xyz\n");
  EXPECT_EQ(rc, 0);

  // Cuts the 67-byte table to 60 bytes, so it no longer matches its own size.
  std::ofstream(dir / "short.bin", std::ios::binary) << written.substr(0, 60);
  RunTool("--dump " + (dir / "short.bin").string(), &rc);
  EXPECT_EQ(rc, 1);
  // This key needs 33 bits, one more than ParseKey lets through.
  RunTool((dir / "t.bin").string() + " 0x1FFFFFFFF " + (dir / "list.txt").string(), &rc);
  EXPECT_EQ(rc, 1);
  fs::remove_all(dir);
}

}  // namespace
