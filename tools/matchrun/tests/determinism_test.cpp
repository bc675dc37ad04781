// test-label: determinism
// The match gives the same state hash after every AI tick for the same seed
// and command stream: in two processes running at once, in a fresh process
// and after other matches in the same one, and at -O0 as at -O2. Every run is
// held against the checked-in hash streams of tools/matchrun/golden.txt; a
// difference names the match and its first differing tick. When the match's
// behaviour changes on purpose, regenerate the file (from the source folder):
//   build/tools/matchrun/matchrun --data build --golden-write tools/matchrun/golden.txt
// The -O0 run needs KIVO_O0_BINARY_DIR (the build-o0 folder of `make test`);
// without it that test skips.
#include <gtest/gtest.h>
#include <spawn.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct HashStream {
  std::string name;  // "match 1 seed 2"
  std::vector<std::string> hashes;  // after tick 1, 2, ...
};

std::vector<HashStream> ReadStreams(const std::string& path) {
  std::vector<HashStream> out;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#' || line.rfind("end ", 0) == 0) continue;
    if (line.rfind("match ", 0) == 0) {
      out.push_back({line, {}});
      continue;
    }
    std::istringstream words(line);
    size_t tick = 0;
    std::string hash;
    if (out.empty() || !(words >> tick >> hash) || tick != out.back().hashes.size() + 1) {
      out.push_back({"malformed line \"" + line + "\"", {}});
      break;
    }
    out.back().hashes.push_back(hash);
  }
  return out;
}

// "" when the streams agree, else the first match and tick that differ.
std::string FirstDifference(const HashStream& want, const HashStream& got) {
  const size_t n = std::min(want.hashes.size(), got.hashes.size());
  for (size_t t = 0; t < n; ++t)
    if (want.hashes[t] != got.hashes[t])
      return want.name + ": first differing tick " + std::to_string(t + 1) + " (golden " + want.hashes[t] + ", got " +
             got.hashes[t] + ")";
  if (want.hashes.size() != got.hashes.size())
    return want.name + ": first differing tick " + std::to_string(n + 1) + " (golden has " +
           std::to_string(want.hashes.size()) + " ticks, the run " + std::to_string(got.hashes.size()) + ")";
  return "";
}

// Holds the run's streams against the golden ones of the same names.
void ExpectGolden(const std::vector<HashStream>& golden, const std::string& runPath, const char* what) {
  const std::vector<HashStream> run = ReadStreams(runPath);
  ASSERT_FALSE(run.empty()) << what << ": no hash stream in " << runPath;
  for (const HashStream& got : run) {
    const HashStream* want = nullptr;
    for (const HashStream& g : golden)
      if (g.name == got.name) want = &g;
    ASSERT_NE(want, nullptr) << what << ": the golden file has no \"" << got.name << "\"";
    EXPECT_EQ(FirstDifference(*want, got), "")
        << what << " (regenerate tools/matchrun/golden.txt only for an intended change of the match)";
  }
}

class Determinism : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* source = std::getenv("KIVO_SOURCE_DIR");
    const char* binary = std::getenv("KIVO_BINARY_DIR");
    if (!source || !binary) GTEST_SKIP() << "KIVO_SOURCE_DIR and KIVO_BINARY_DIR are not set";
    data_ = binary;
    golden_ = ReadStreams(std::string(source) + "/tools/matchrun/golden.txt");
    ASSERT_EQ(golden_.size(), 3u) << "tools/matchrun/golden.txt holds three matches";
    for (const HashStream& g : golden_) ASSERT_GT(g.hashes.size(), 100u) << g.name;
  }

  // Starts tool with args (output to /dev/null); the process id.
  pid_t Start(const std::string& tool, std::vector<std::string> args) {
    args.insert(args.begin(), {tool, "--data", data_});
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, tool.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
  }
  static int Wait(pid_t pid) {
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string Tool() const { return data_ + "/tools/matchrun/matchrun"; }
  // A file for one run's hash streams, removed when the test ends: the
  // suite runs many times a day and would leave them all behind.
  std::string Temp(const char* name) {
    temps_.push_back(::testing::TempDir() + std::to_string(getpid()) + "_kivo_determinism_" + name);
    return temps_.back();
  }
  void TearDown() override {
    for (const std::string& path : temps_) unlink(path.c_str());
  }

  std::string data_;
  std::vector<HashStream> golden_;
  std::vector<std::string> temps_;
};

TEST_F(Determinism, TwoProcessesAtOnceGiveTheGoldenStreams) {
  const std::string a = Temp("a.txt"), b = Temp("b.txt");
  const pid_t first = Start(Tool(), {"--golden-write", a});
  const pid_t second = Start(Tool(), {"--golden-write", b});
  ASSERT_EQ(Wait(first), 0);
  ASSERT_EQ(Wait(second), 0);
  ExpectGolden(golden_, a, "first process");
  ExpectGolden(golden_, b, "second process");
}

// The golden file plays seed 3 after two other matches in one process; a
// fresh process plays it alone. Anything a match leaves behind shows here.
TEST_F(Determinism, SeedAloneGivesTheStreamItGivesAfterOtherMatches) {
  const std::string alone = Temp("alone.txt");
  ASSERT_EQ(Wait(Start(Tool(), {"--seed", "3", "--half-seconds", "5", "--hashes", alone})), 0);
  std::vector<HashStream> run = ReadStreams(alone);
  ASSERT_EQ(run.size(), 1u);
  run[0].name = golden_[2].name;  // "match 0 seed 3" alone is the golden "match 2 seed 3"
  EXPECT_EQ(FirstDifference(golden_[2], run[0]), "");
}

TEST_F(Determinism, UnoptimisedBuildGivesTheGoldenStreams) {
  const char* o0 = std::getenv("KIVO_O0_BINARY_DIR");
  if (!o0 || !*o0) GTEST_SKIP() << "KIVO_O0_BINARY_DIR is not set (make o0-match builds it)";
  const std::string tool = std::string(o0) + "/tools/matchrun/matchrun";
  ASSERT_EQ(access(tool.c_str(), X_OK), 0) << tool << " is not built (make o0-match)";
  const std::string out = Temp("o0.txt");
  ASSERT_EQ(Wait(Start(tool, {"--golden-write", out})), 0);
  ExpectGolden(golden_, out, "-O0 build");
}

// Drawing looks at every figure's pose between ticks, at whatever rate the
// screen runs; the match must not see it: looking after every tick, or only
// after every third, leaves the golden streams as they are.
TEST_F(Determinism, LookingAtThePosesLeavesTheGoldenStreams) {
  for (const char* every : {"1", "3"}) {
    const std::string out = Temp((std::string("view") + every + ".txt").c_str());
    ASSERT_EQ(Wait(Start(Tool(), {"--golden-write", out, "--view-poses", every})), 0) << "every " << every;
    ExpectGolden(golden_, out, (std::string("poses looked at every ") + every + " ticks").c_str());
  }
}

}  // namespace

