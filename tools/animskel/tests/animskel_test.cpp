// The tool end to end: a skeleton text writes a block whose dump is the
// same skeleton; faults in the text or the block are named with exit code 1.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "os/testing/runtool.h"

namespace {

namespace fs = std::filesystem;

// Runs the animskel program on a small three-bone skeleton and on two faulty inputs. The good text
// is written to a block and dumped again, and the dump must match in full; the faulty ones must
// give exit code 1 and a telling message. All files live in a scratch folder named after the
// process id, removed at the end.
std::string RunTool(const std::string& args, int* rc) {
  return ostest::RunProgram("tools/animskel/animskel", args, rc);
}

// arm_l names arm_r as its mirror before arm_r is declared, so this also covers a forward
// reference.
constexpr const char kArm[] =
    "run 1 rotation translation\n"
    "bone body - 0 10 0\n"
    "run 2 rotation translation:const\n"
    "bone arm_l body -3 2 0 rotation 0 0 0.6 0.8 mirror arm_r\n"
    "bone arm_r body 3 2 0 mirror arm_l\n";

TEST(AnimSkel, WritesDumpsAndNamesFaults) {
  const fs::path dir = fs::temp_directory_path() / ("animskel_test_" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "arm.txt") << "# two arms\n" << kArm;
  const std::string in = (dir / "arm.txt").string(), out = (dir / "arm.ebo").string();
  int rc = 0;
  EXPECT_EQ(RunTool(in + " " + out, &rc), "");
  EXPECT_EQ(rc, 0);
  const std::string dump = RunTool("--dump " + out, &rc);
  EXPECT_EQ(rc, 0) << dump;
  // The comment line is gone, and 0.6 and 0.8 return as their nearest floats printed to nine
  // digits. Bones without a rotation get none in the dump.
  EXPECT_EQ(dump,
            "run 1 rotation translation\n"
            "bone body - 0 10 0\n"
            "run 2 rotation translation:const\n"
            "bone arm_l body -3 2 0 rotation 0 0 0.600000024 0.800000012 mirror arm_r\n"
            "bone arm_r body 3 2 0 mirror arm_l\n");

  std::ofstream(dir / "bad.txt") << "run 1 rotation\nbone a - 0 0 0 mirror b\n";
  EXPECT_NE(RunTool((dir / "bad.txt").string() + " " + out, &rc).find("mirror b of a is no bone"), std::string::npos);
  EXPECT_EQ(rc, 1);
  std::ofstream(dir / "junk.ebo") << "not a block";
  EXPECT_NE(RunTool("--dump " + (dir / "junk.ebo").string(), &rc).find("does not fix up"), std::string::npos);
  EXPECT_EQ(rc, 1);
  fs::remove_all(dir);
}

}  // namespace
