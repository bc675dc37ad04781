// The kick tuning test (task 30) in a temporary working folder: the
// animation test's results file, the key order and an unwritable file.
#include "match/players/kicktest.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "match/players/tests/player_fixture.h"
#include "platform/print.h"

namespace playertest {
namespace {

std::vector<std::string> g_alerts;
void Capture(int channel, const char* text) {
  if (channel == PRINT_ALERT) g_alerts.push_back(text);
}

// A sequence before the first one tested, then a contact at 20 to the
// side, one without contact events, and one whose later contact wins: one
// kind and group, so one run of the bank in this order, after the
// fixture's sequences.
const char kTestBank[] =
    "seq KICK_BEFORE kind=1 group=3 duration=10\nevent 27 5 offset=0 angle=0.0 distance=99 height=0\n"
    "seq CROSS_M_HD_1 kind=1 group=3 duration=12\nevent 27 6 offset=0 angle=0.25 distance=20 height=3\n"
    "seq G_STAND kind=1 group=3 duration=8\n"
    "seq KICK_TWICE kind=1 group=3 duration=14\nevent 27 4 offset=0 angle=0.5 distance=10 height=1\n"
    "event 27 9 offset=0 angle=0.0 distance=30 height=2\n";

class KickTestTask : public PlayerTest {
 protected:
  void SetUp() override {
    PlayerTest::SetUp();
    std::string error;
    ASSERT_TRUE(seamtest::LoadBank((std::string(kBank) + kTestBank).c_str(), &error)) << error;
    StartMatch();
    char pattern[] = "/tmp/kivo_kicktest_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    ASSERT_NE(getcwd(previous_, sizeof previous_), nullptr);
    ASSERT_EQ(chdir(folder_.c_str()), 0);
    g_alerts.clear();
    PRINT_setdevice(5, "capture", Capture);
    PRINT_setdeviceon(5, 1);
    p_ = P(0, 7);
    p_->task = 30;
    p_->taskStep = 0;
  }
  void TearDown() override {
    PRINT_setdeviceon(5, 0);
    ASSERT_EQ(chdir(previous_), 0);
    std::remove((folder_ + "/" + KICKTEST_RESULTS).c_str());
    rmdir((folder_ + "/" + KICKTEST_RESULTS).c_str());
    rmdir(folder_.c_str());
    PlayerTest::TearDown();
  }
  // Ticks of the task with the body's animation advancing.
  void Run(int ticks) {
    for (int t = 0; t < ticks; ++t) {
      PLAYER_runKickTestTask(p_);
      Animation::SplitAdvance(p_->body, 1);
    }
  }
  // Ticks until the test has walked the whole bank (the kit's locomotion
  // included), 2000 at most.
  void RunToEnd() {
    for (int t = 0; t < 2000 && p_->taskParam1 < Animation::SequenceBank::Count(); ++t) Run(1);
    Run(1);
  }
  static std::vector<std::string> Lines() {
    std::ifstream in(KICKTEST_RESULTS);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  std::string folder_;
  char previous_[4096] = {};
  MatchPlayer* p_ = nullptr;
};

TEST_F(KickTestTask, AnimationTestWritesOneLinePerSequenceFromTheFirstTested) {
  SettingsStore::Instance()->SetInt("ANIM_TEST", 1);
  SettingsStore::Instance()->SetInt("MOVE_TEST", 1);  // the animation test wins
  RunToEnd();
  struct Line {
    const char* name;
    float x, z;
  } expected[] = {
      {"CROSS_M_HD_1", 20, 0},
      {"G_STAND", 20, 0},  // no contact events: the point before
      {"KICK_TWICE", 0, 30},  // the last contact wins
  };
  // One line for every entry from the first tested on: the table's three,
  // then the kit's locomotion the compiler lays after them.
  const std::vector<std::string> lines = Lines();
  int first = -1;
  ASSERT_NE(Animation::SequenceBank::FindByName("CROSS_M_HD_1", &first), nullptr);
  ASSERT_EQ(lines.size(), static_cast<size_t>(Animation::SequenceBank::Count() - first));
  for (size_t i = 0; i < 3; ++i) {
    char name[64] = {};
    float x = -1, z = -1;
    ASSERT_EQ(std::sscanf(lines[i].c_str(), "%63[^,], %f, %f", name, &x, &z), 3) << lines[i];
    EXPECT_STREQ(name, expected[i].name);
    EXPECT_NEAR(x, expected[i].x, 1e-5f) << lines[i];
    EXPECT_NEAR(z, expected[i].z, 1e-5f) << lines[i];
    EXPECT_NE(lines[i].find(", "), std::string::npos);  // "%s, %f, %f"
  }
  EXPECT_EQ(p_->taskParam1, Animation::SequenceBank::Count());  // past the end: done
  EXPECT_EQ(BALL_getOwner(), p_);  // the move test would have released it

  // Step 0 again empties the file before it measures anew.
  p_->taskStep = 0;
  Run(1);
  EXPECT_TRUE(Lines().empty());
  EXPECT_TRUE(g_alerts.empty());
}

TEST_F(KickTestTask, MoveTestAloneStandsAndFreesTheBall) {
  SettingsStore::Instance()->SetInt("MOVE_TEST", 1);
  BALL_takePossession(p_, true);
  Run(2);
  EXPECT_EQ(BALL_getOwner(), nullptr);
  EXPECT_STREQ(p_->body->GetCurrentSequence() ? p_->body->GetCurrentSequence()->name : "", "G_STAND");
  EXPECT_LE(p_->body->requestedSpeed, 6.0f);
  std::ifstream none(KICKTEST_RESULTS);
  EXPECT_FALSE(none.good());  // only the animation test touches the file
}

TEST_F(KickTestTask, UnwritableResultsGiveOneAlertAndTheTestGoesOn) {
  ASSERT_EQ(mkdir(KICKTEST_RESULTS, 0700), 0);  // a folder of that name
  SettingsStore::Instance()->SetInt("ANIM_TEST", 1);
  RunToEnd();
  EXPECT_EQ(g_alerts.size(), 1u);
  EXPECT_EQ(p_->taskParam1, Animation::SequenceBank::Count());
}

TEST_F(KickTestTask, ContactEventsAndPlayableSequences) {
  int index = -1;
  const Animation::Bank::Sequence* twice = Animation::SequenceBank::FindByName("KICK_TWICE", &index);
  ASSERT_NE(twice, nullptr);
  const Animation::SequenceEvent* e = nullptr;
  ASSERT_TRUE(SEQUENCE_findBallContactEvent(twice, &e, 0.0f, 1));
  EXPECT_EQ(e->time, 9);
  ASSERT_TRUE(SEQUENCE_findBallContactEvent(twice, &e, 5.0f, 0));  // from tick 5: the later one first
  EXPECT_EQ(e->time, 9);
  e = nullptr;
  EXPECT_FALSE(SEQUENCE_findBallContactEvent(twice, &e, 5.0f, 1));
  EXPECT_EQ(e, nullptr);
  EXPECT_EQ(SEQUENCE_getPlayableByIndex(index), twice);
  EXPECT_EQ(SEQUENCE_getPlayableByIndex(Animation::SequenceBank::Count()), nullptr);
  EXPECT_EQ(SEQUENCE_getPlayableByIndex(-1), nullptr);
}

}  // namespace
}  // namespace playertest
