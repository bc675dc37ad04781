// matchrun --record and --replay: a fresh match fed a recording's commands
// gives the recorded match's state hash after every tick, and a cut or
// corrupted recording is refused before any match starts.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct ToolRun {
  int rc = -1;
  std::string output;  // standard output and error
};

class RecordReplay : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* binary = std::getenv("KIVO_BINARY_DIR");
    if (!binary) GTEST_SKIP() << "KIVO_BINARY_DIR is not set";
    data_ = binary;
  }
  ToolRun Matchrun(const std::string& args) const {
    const std::string command = data_ + "/tools/matchrun/matchrun --data " + data_ + " " + args + " 2>&1";
    ToolRun r;
    std::FILE* p = popen(command.c_str(), "r");
    if (!p) return r;
    char chunk[4096];
    size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, p)) > 0) r.output.append(chunk, n);
    const int status = pclose(p);
    r.rc = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
  }
  // Per process: other test runs on the machine use the same folder. The
  // files go when the test ends.
  std::string Temp(const std::string& name) {
    temps_.push_back(::testing::TempDir() + "kivo_replay_" + std::to_string(getpid()) + "_" + name);
    return temps_.back();
  }
  void TearDown() override {
    for (const std::string& path : temps_) std::remove(path.c_str());
  }
  static std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static void Spill(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  // The report's first line ("match 0 seed S: ... hash H").
  static std::string MatchLine(const std::string& output) {
    const size_t at = output.find("match 0 seed");
    return at == std::string::npos ? "" : output.substr(at, output.find('\n', at) - at);
  }

  std::string data_;
  std::vector<std::string> temps_;
};

TEST_F(RecordReplay, ReplayGivesTheRecordedHashEveryTick) {
  // A scripted person on a pad (home or away) puts input in every tick; a
  // setting on top of the data set's must come back with the recording. A
  // second process plays the same match at the same time.
  for (const char* pads : {"--pad", "--pad away"}) {
    SCOPED_TRACE(pads);
    const std::string recording = Temp("pad.kvcr"), recorded = Temp("recorded.txt"),
                      replayed = Temp("replayed.txt"), twin = Temp("twin.txt");
    const std::string args = std::string("--seed 4 --half-seconds 5 ") + pads + " OPTIONS/OFFSIDE=0";
    const ToolRun record = Matchrun(args + " --record " + recording + " --hashes " + recorded + " 2>&1 & " +
                                    data_ + "/tools/matchrun/matchrun --data " + data_ + " " + args +
                                    " --hashes " + twin + " >/dev/null; wait $!");
    ASSERT_EQ(record.rc, 0) << record.output;
    const ToolRun replay = Matchrun("--replay " + recording + " --hashes " + replayed);
    ASSERT_EQ(replay.rc, 0) << replay.output;
    const std::string want = Slurp(recorded);
    ASSERT_GT(want.size(), 1000u);
    EXPECT_TRUE(want == Slurp(replayed)) << "the replay's hash stream differs from the recorded match's";
    EXPECT_TRUE(want == Slurp(twin)) << "the second process's hash stream differs";
    EXPECT_EQ(MatchLine(replay.output), MatchLine(record.output));
    // The input mattered: without the pad the same seed plays differently.
    const ToolRun plain = Matchrun("--seed 4 --half-seconds 5 OPTIONS/OFFSIDE=0");
    ASSERT_EQ(plain.rc, 0) << plain.output;
    EXPECT_NE(MatchLine(plain.output), MatchLine(record.output));
  }
}

TEST_F(RecordReplay, CutOrCorruptedRecordingIsRefusedBeforeAnyMatch) {
  const std::string recording = Temp("whole.kvcr");
  ASSERT_EQ(Matchrun("--seed 9 --half-seconds 5 --pad --record " + recording).rc, 0);
  const std::string whole = Slurp(recording);
  ASSERT_GT(whole.size(), 1000u);
  struct Case {
    const char* name;
    std::string bytes;
    const char* reason;
  };
  std::string flipped = whole, magic = whole, version = whole;
  flipped[whole.size() / 2] ^= 0x10;
  magic[0] = 'X';
  version[4] = 9;
  const Case cases[] = {
      {"empty", "", "shorter than a recording's header"},
      {"header cut", whole.substr(0, 30), "shorter than a recording's header"},
      {"records cut in half", whole.substr(0, whole.size() / 2), "cut or extended"},
      {"last byte cut", whole.substr(0, whole.size() - 1), "cut or extended"},
      {"byte appended", whole + '\0', "cut or extended"},
      {"payload byte flipped", flipped, "checksum mismatch"},
      {"foreign magic", magic, "not a command recording"},
      {"unknown version", version, "unknown version"},
  };
  for (const Case& c : cases) {
    const std::string path = Temp("bad.kvcr");
    Spill(path, c.bytes);
    const ToolRun r = Matchrun("--replay " + path);
    EXPECT_EQ(r.rc, 1) << c.name << "\n" << r.output;
    EXPECT_NE(r.output.find("refused: "), std::string::npos) << c.name << "\n" << r.output;
    EXPECT_NE(r.output.find(c.reason), std::string::npos) << c.name << "\n" << r.output;
    EXPECT_EQ(MatchLine(r.output), "") << c.name << ": a match was played";
  }
  const ToolRun missing = Matchrun("--replay " + Temp("missing.kvcr"));
  EXPECT_EQ(missing.rc, 1);
  EXPECT_NE(missing.output.find("cannot open"), std::string::npos) << missing.output;
}

// A replay takes its whole set-up from the recording.
TEST_F(RecordReplay, ReplayRefusesSetUpOptions) {
  for (const char* extra : {"--seed 2", "--pad", "--count 2", "HALF_SECONDS=9", "--golden-write x"}) {
    const ToolRun r = Matchrun(std::string("--replay any.kvcr ") + extra);
    EXPECT_EQ(r.rc, 2) << extra;
    EXPECT_NE(r.output.find("usage:"), std::string::npos) << extra;
  }
}

}  // namespace
