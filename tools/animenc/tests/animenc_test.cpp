// The tool end to end: a channel text encodes into a block whose dump shows
// the keys, events and mask; --error reports the bounds; faults are named.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "os/testing/runtool.h"

namespace {

namespace fs = std::filesystem;

// Drives the animenc program from outside and checks its exit code and printed text. A single test
// writes a clip text into a scratch folder named after the process id, encodes it, then hands the
// resulting block to --dump and the text to --error. The steps share that one output block and run
// in a fixed order: the truncation comes last because no dump of the block can be expected to work
// after it.
std::string RunTool(const std::string& args, int* rc) {
  return ostest::RunProgram("tools/animenc/animenc", args, rc);
}

// Last frame 2 means three frames, 0 to 2, so each float line carries three values after its
// channel number and the rotation line three groups of four.
constexpr const char kClip[] =
    "# a three-frame loop\n"
    "clip wave 2 loop\n"
    "float 130 0 0.5 1\n"
    "float 131 2 2 2\n"
    "rotation 4  0 0 0 1  0 0 0.0998 0.995  0 0 0.1987 0.98\n"
    "root 0 0 0.99\n"
    "root 0.5 1 0\n"
    "root 1 2 0.01\n"
    "eventtype 5 12 4 0\n"
    "event 1 0 9 0\n"
    "mask 0 4 1\n"
    "mask 7 12 1\n";

TEST(AnimEnc, EncodesDumpsAndMeasures) {
  const fs::path dir = fs::temp_directory_path() / ("animenc_test_" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "wave.txt") << kClip;
  const std::string in = (dir / "wave.txt").string(), out = (dir / "wave.ebo").string();
  int rc = 0;
  EXPECT_EQ(RunTool(in + " " + out, &rc), "");
  EXPECT_EQ(rc, 0);

  const std::string dump = RunTool("--dump " + out, &rc);
  EXPECT_EQ(rc, 0) << dump;
  EXPECT_NE(dump.find("clip wave last frame 2 loop keys 3"), std::string::npos) << dump;
  EXPECT_NE(dump.find("key 2 frame 2"), std::string::npos);
  EXPECT_NE(dump.find("  float 131 2\n"), std::string::npos);  // the constant channel
  EXPECT_NE(dump.find("event time 1 id 12 value 5 9 0"), std::string::npos);
  EXPECT_NE(dump.find("mask 7 12 1 0"), std::string::npos);
  EXPECT_NE(dump.find("root 2 "), std::string::npos) << dump;

  const std::string error = RunTool("--error " + in, &rc);
  EXPECT_EQ(rc, 0);
  float floatMax = 1, floatMean = 1, rotMax = 1, rotMean = 1;
  // The byte count is matched by %*u but not stored, so four conversions are the full count. The
  // assertion stops the test here, as the bounds below mean nothing on unread values.
  ASSERT_EQ(
      std::sscanf(error.c_str(),
                  "clip wave keys 3 bytes %*u\n  float largest %g mean %g\n  rotation largest %g mean %g",
                  &floatMax, &floatMean, &rotMax, &rotMean),
      4)
      << error;
  EXPECT_LT(floatMax, 1e-3f);
  EXPECT_LE(floatMean, floatMax);
  EXPECT_LT(rotMax, 4e-3f);

  // Faults are named with their line; a damaged block does not dump.
  std::ofstream(dir / "bad.txt") << "clip a 1\nfloat 0 1\n";
  // "clip a 1" has frames 0 and 1, while "float 0 1" gives channel 0 just one value.
  EXPECT_NE(RunTool((dir / "bad.txt").string() + " " + out, &rc)
                .find("a: a float curve without one value per frame"),
            std::string::npos);
  EXPECT_EQ(rc, 1);
  std::ofstream(dir / "bad2.txt") << "clip a 1\nwobble\n";
  EXPECT_NE(RunTool("--error " + (dir / "bad2.txt").string(), &rc).find("line 2: unknown item wobble"),
            std::string::npos);
  EXPECT_EQ(rc, 1);
  fs::resize_file(out, 120);
  RunTool("--dump " + out, &rc);
  EXPECT_EQ(rc, 1);
  fs::remove_all(dir);
}

}  // namespace
