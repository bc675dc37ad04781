// The tool end to end: the built-in types as a table, a failing file's
// status and line, and the shipped animation structure file.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "os/testing/runtool.h"

namespace {

namespace fs = std::filesystem;

// Runs the ddlcheck program and compares its whole output and exit code with what is expected. One
// test takes it through a file without declarations, a file with an unknown type and the shipped
// animation structures, writing its own inputs to a scratch folder that it removes at the end.
std::string RunTool(const std::string& args, int* rc) { return ostest::RunProgram("tools/ddlcheck/ddlcheck", args, rc); }

TEST(DdlcheckTool, PrintsTheBuiltInsAndReportsFailures) {
  ASSERT_NE(std::getenv("KIVO_BINARY_DIR"), nullptr);
  // The process id keeps test runs at the same time out of each other's folder.
  const fs::path dir = fs::temp_directory_path() / ("ddlcheck_test_" + std::to_string(getpid()));
  fs::create_directories(dir);
  // The unnamed stream closes at the end of the statement, so the file is complete before the tool
  // opens it.
  std::ofstream(dir / "empty.txt") << "// nothing of its own\n";
  int rc = 0;
  // ExternalVariable's size of 20 is its five members of 4 bytes each. An f64 takes 8 bytes but is
  // aligned to 4.
  EXPECT_EQ(RunTool((dir / "empty.txt").string(), &rc),
            "String kind 2 size 4 align 4 plain 0 handlers 0\n"
            "AssetName kind 3 size 4 align 4 plain 0 handlers 0\n"
            "ptr kind 1 size 4 align 4 plain 0 handlers 0\n"
            "pad kind 4 size 1 align 1 plain 1 handlers 0\n"
            "i8 kind 5 size 1 align 1 plain 1 handlers 0\n"
            "i16 kind 6 size 2 align 2 plain 1 handlers 0\n"
            "i32 kind 7 size 4 align 4 plain 1 handlers 0\n"
            "i64 kind 8 size 8 align 8 plain 1 handlers 0\n"
            "i128 kind 9 size 16 align 16 plain 1 handlers 0\n"
            "f32 kind 10 size 4 align 4 plain 1 handlers 0\n"
            "f64 kind 11 size 8 align 4 plain 1 handlers 0\n"
            "ExternalVariable kind 0 size 20 align 4 plain 0 handlers 1\n"
            "  String mType[1]\n"
            "  String mName[1]\n"
            "  AssetName mAssetName[1]\n"
            "  i32 mData[1]\n"
            "  i32 mVariable[1]\n");
  EXPECT_EQ(rc, 0);

  std::ofstream(dir / "bad.txt") << "Good { i32 n; f32 v[n]; }\n\nBad {\n  Nowhere x;\n}\n";
  // Good passes with its counted member; the failure is the unknown type Nowhere, on the fourth
  // line once the blank one is counted.
  EXPECT_EQ(RunTool((dir / "bad.txt").string(), &rc), "ddlcheck: " + (dir / "bad.txt").string() + ":4: status -251\n");
  EXPECT_EQ(rc, 1);

  const std::string shipped = std::string(std::getenv("KIVO_SOURCE_DIR")) + "/tools/data_be/dress0/anmstruc.txt";
  EXPECT_EQ(RunTool("--quiet " + shipped, &rc), "");
  EXPECT_EQ(rc, 0);
  fs::remove_all(dir);
}

}  // namespace
