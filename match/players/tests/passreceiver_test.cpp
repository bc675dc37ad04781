// Receiver scoring of the smart and through passes, and the sniper window.
#include <cmath>
#include <fstream>
#include <sstream>
#include <vector>

#include "anim/angle.h"
#include "match/core/eventbus.h"
#include "match/players/controller.h"
#include "match/players/passreceiver.h"
#include "match/players/tests/pass_fixture.h"

namespace {

using passtest::PassTest;
using playertest::PlayerTest;

constexpr float kTurn = 1.0f / 360.0f;

// Teammate k of team 0 at `distance` from the passer, `degrees` off +z.
void At(MatchPlayer* p, const MatchPlayer* passer, float distance, float degrees) {
  const float* from = passer->body->GetPosition();
  float to[3];
  Animation::PointAtDistance(from, distance, degrees * kTurn, to);
  PassTest::Stand(p, to[0], to[2]);
}

void Cones(float perfect, float lv0, float lv1, float lv2) {
  SettingsStore* s = SettingsStore::Instance();
  s->SetInt("SMARTPASS_PERFECT_AMING_ANGLE", static_cast<int>(perfect));
  s->SetInt("SMARTPASS_ACCEPTABLE_AMING_ANGLE_LV0", static_cast<int>(lv0));
  s->SetInt("SMARTPASS_ACCEPTABLE_AMING_ANGLE_LV1", static_cast<int>(lv1));
  s->SetInt("SMARTPASS_ACCEPTABLE_AMING_ANGLE_LV2", static_cast<int>(lv2));
}

std::vector<PassReceiverScore> Smart(const MatchPlayer* passer, float aim) {
  std::vector<PassReceiverScore> s(TEAM_PLAYERS);
  PASS_scoreSmartPassReceivers(0, passer->lineupIndex, aim, s.data());
  return s;
}
std::vector<PassReceiverScore> Through(const MatchPlayer* passer, float aim) {
  std::vector<PassReceiverScore> s(TEAM_PLAYERS);
  PASS_scoreThroughPassReceivers(0, passer->lineupIndex, aim, s.data());
  return s;
}

TEST(PassAngles, AngleBetweenIsTheShorterArc) {
  struct Case {
    float a, b, c;
    bool between;
  } cases[] = {
      {0.0f, -0.1f, 0.1f, true},   {0.1f, -0.1f, 0.1f, true},   // ends included
      {0.2f, -0.1f, 0.1f, false},  {0.5f, 0.4f, -0.4f, true},   // across the wrap
      {0.0f, 0.4f, -0.4f, false},
  };
  for (const Case& k : cases) EXPECT_EQ(MATH_isAngleBetween(k.a, k.b, k.c), k.between) << k.a << " " << k.b;
}

TEST_F(PassTest, SmartConeLevelsAndTheTouchline) {
  Cones(5, 10, 20, 30);
  MatchPlayer* passer = P(0, 5);
  MatchPlayer* mate = P(0, 6);
  Stand(passer, 0, 0);
  At(mate, passer, 800, 25);
  // Away from the lines: found at level 2, angle 1 - (25 - 5) / 30.
  const std::vector<PassReceiverScore> s = Smart(passer, 0.0f);
  ASSERT_FALSE(s[6].excluded);
  EXPECT_NEAR(s[6].angle, 1.0f - 20.0f / 30.0f, 1e-4f);
  EXPECT_TRUE(s[5].excluded);  // the passer
  // Beside the touchline only level 0 is tried.
  Stand(passer, FIELD_pitch.halfWidth - 100.0f, 0);
  At(mate, passer, 800, -25);
  EXPECT_TRUE(Smart(passer, 0.0f)[6].excluded);
  At(mate, passer, 800, -8);  // inside level 0
  EXPECT_FALSE(Smart(passer, 0.0f)[6].excluded);
}

TEST_F(PassTest, AimingAtGoalFromTheBoxNarrowsBothCones) {
  Cones(5, 60, 60, 60);
  SettingsStore::Instance()->SetInt("THROUGHPASS_ACCEPTABLE_AMING_ANGLE", 60);
  MatchPlayer* passer = P(0, 9);
  for (const float z : {0.0f, 2000.0f}) {  // outside, then inside the box he attacks
    Stand(passer, 0, z);
    At(P(0, 6), passer, 400, 20);
    At(P(0, 7), passer, 400, -40);
    const bool box = z > 0.0f;
    EXPECT_EQ(PASS_isAimingAtAttackedGoal(passer, 0.0f), true);
    for (const auto& scores : {Smart(passer, 0.0f), Through(passer, 0.0f)}) {
      EXPECT_FALSE(scores[6].excluded) << z;
      EXPECT_EQ(scores[7].excluded, box) << z;
    }
  }
  EXPECT_FALSE(PASS_isAimingAtOwnGoal(passer, 0.0f));
  EXPECT_TRUE(PASS_isAimingAtOwnGoal(passer, 0.5f));
}

TEST_F(PassTest, EqualScoresGoToTheEarlierTeammate) {
  const PassScoreWeights w = PASS_readScoreWeights("SMARTPASS_");
  MatchPlayer* passer = P(0, 5);
  Stand(passer, 0, 0);
  At(P(0, 6), passer, 700, 12);
  At(P(0, 7), passer, 700, -12);
  EXPECT_EQ(PASS_chooseSmartPassReceiver(0, 5, 0.0f, w), P(0, 6)->lineupIndex);
  At(P(0, 6), passer, 700, -12);
  At(P(0, 7), passer, 700, 12);
  EXPECT_EQ(PASS_chooseSmartPassReceiver(0, 5, 0.0f, w), P(0, 6)->lineupIndex);
  // Nobody along the aim: no receiver.
  EXPECT_EQ(PASS_chooseSmartPassReceiver(0, 5, 0.5f, w), -1);
}

TEST_F(PassTest, HiddenBehindANearerTeammateInTheSameDirection) {
  MatchPlayer* passer = P(0, 5);
  Stand(passer, 0, -1000);
  At(P(0, 8), passer, 900, 0);  // list order differs from distance order
  At(P(0, 6), passer, 500, 0);
  At(P(0, 7), passer, 700, 0);
  const std::vector<PassReceiverScore> s = Smart(passer, 0.0f);
  EXPECT_FLOAT_EQ(s[6].distance, 1.0f);  // nearest
  EXPECT_FLOAT_EQ(s[7].distance, 1.0f);  // second: the one just before him is not compared
  EXPECT_FLOAT_EQ(s[8].distance, 0.8f);  // third: hidden behind the nearest
}

TEST_F(PassTest, ThroughCandidateBeyondFarKeptOnlyWithAClearLane) {
  MatchPlayer* passer = P(0, 5);
  MatchPlayer* mate = P(0, 6);
  Stand(passer, 0, -1300);
  Stand(mate, 0, 1300);  // straight ahead: effective distance 2600, between FAR and FAR + 480
  const float block = SettingsStore::Instance()->GetFloat("THROUGHPASS_BLOCK_CRITERION_DIST") * 16.0f;
  struct Case {
    float laneShare;
    bool excluded;
  } cases[] = {{0.85f, true}, {0.95f, false}};
  for (const Case& c : cases) {
    Stand(P(1, 4), c.laneShare * block, 0);
    const std::vector<PassReceiverScore> s = Through(passer, 0.0f);
    EXPECT_NEAR(s[6].lane, c.laneShare, 1e-4f);
    EXPECT_EQ(s[6].excluded, c.excluded) << c.laneShare;
    if (!c.excluded) {
      EXPECT_EQ(s[6].distance, 0.0f);
    }
  }
  // Beyond FAR + 480 he is out whatever the lane.
  Stand(P(1, 4), -1500, 2500);
  Stand(mate, 0, 1300 + 500);
  EXPECT_TRUE(Through(passer, 0.0f)[6].excluded);
}

// ---- sniper window ----------------------------------------------------------------

std::vector<std::vector<int32_t>> g_windowEvents;
void RecordWindow(int id, const void* payload) {
  const int32_t* w = static_cast<const int32_t*>(payload);
  g_windowEvents.push_back({id, w[0], w[1]});
}

class SniperTest : public PlayerTest {
 protected:
  void SetUp() override {
    PlayerTest::SetUp();  // no tuning keys: the window's words take their defaults
    StartMatch();
    PASS_resetSniperState();
    EVENT_clearAll();
    EVENT_subscribe(EVENT_SNIPER_START, 8, RecordWindow);
    EVENT_subscribe(EVENT_SNIPER_END, 8, RecordWindow);
    g_windowEvents.clear();
    AI_clock.matchTick = 1000;
    for (int i = 0; i < TEAM_PLAYERS; ++i) {
      PassTest::Stand(P(0, i), -1000.0f + 150.0f * i, -1500.0f);
      P(0, i)->positionIndex = i == 0 ? 0 : 1;
    }
    passer_ = P(0, 5);
    PassTest::Stand(passer_, 0, 0);
    Ball(0, 0);
    BALL_state.owner = BALL_state.intendedReceiver = passer_;
    controller_ = CONTROLLER_get(2);
    controller_->player = passer_;
    passer_->controller = controller_;
    controller_->input[controller_->activeBlock].field[CONTROLLER_LAYOUT_CHANNEL] = 4;
    // A forward in range, a midfielder in range, a forward too far.
    P(0, 9)->positionIndex = 27;
    PassTest::Stand(P(0, 9), 200, 1000);
    P(0, 7)->positionIndex = 12;
    PassTest::Stand(P(0, 7), 500, 500);
    P(0, 10)->positionIndex = 28;
    PassTest::Stand(P(0, 10), 0, 2500);
  }
  void TearDown() override {
    EVENT_clearAll();
    PASS_resetSniperState();
    PlayerTest::TearDown();
  }
  void Stick(int x, int y) {
    int16_t* in = controller_->input[controller_->activeBlock].field;
    // The stick the controller steers with: channel 2 up the pitch, 3 across.
    in[2] = static_cast<int16_t>(y);
    in[3] = static_cast<int16_t>(x);
  }
  void TickAt(int tick) {
    AI_clock.matchTick = tick;
    PASS_tickSniperMode(passer_);
  }
  MatchPlayer* passer_ = nullptr;
  HumanController* controller_ = nullptr;
};

TEST_F(SniperTest, CandidatesCyclingAndTheWindowEvents) {
  PASS_startSniperMode(passer_);
  ASSERT_TRUE(PASS_isSniperMode());
  EXPECT_EQ(PASS_sniper.candidates[0], P(0, 9));   // forward first
  EXPECT_EQ(PASS_sniper.candidates[1], P(0, 7));   // then midfield
  EXPECT_EQ(PASS_sniper.candidates[2], P(0, 10));  // then anyone, from the list's end
  EXPECT_EQ(PASS_getSniperPasser(), passer_);
  ASSERT_EQ(g_windowEvents.size(), 1u);
  EXPECT_EQ(g_windowEvents[0], (std::vector<int32_t>{EVENT_SNIPER_START, 2, 6}));
  for (const int slot : {1, 2, 0}) {
    PASS_cycleSniperCandidate();
    EXPECT_EQ(PASS_sniper.currentSlot, slot);
  }
  // Only slot 0 filled: a press stays on it.
  PASS_sniper.candidates[1] = PASS_sniper.candidates[2] = nullptr;
  PASS_cycleSniperCandidate();
  EXPECT_EQ(PASS_sniper.currentSlot, 0);
  EXPECT_TRUE(PASS_isSniperMode());
  // Once a run is steered the next press ends the window.
  Stick(0, 127);
  TickAt(1000);
  PASS_cycleSniperCandidate();
  EXPECT_FALSE(PASS_isSniperMode());
  ASSERT_EQ(g_windowEvents.size(), 2u);
  EXPECT_EQ(g_windowEvents[1], (std::vector<int32_t>{EVENT_SNIPER_END, 2, 5}));
  // With the keys set the events carry them.
  SettingsStore::Instance()->SetInt("SNIPER_MODE_START_TIME", 9);
  PASS_startSniperMode(passer_);
  EXPECT_EQ(g_windowEvents.back()[2], 9);
}

TEST_F(SniperTest, SteeringEvery8TicksAndExpiry300AfterTheLast) {
  PASS_startSniperMode(passer_);
  MatchPlayer* runner = P(0, 9);
  runner->task = 2;  // leaves his run for free play once offered
  float target[3], speed;
  TickAt(1000);  // stick centred: offered, not steered
  EXPECT_FALSE(PASS_getSniperTarget(runner, target, &speed));
  Stick(0, 127);
  TickAt(1001);
  ASSERT_TRUE(PASS_getSniperTarget(runner, target, &speed));
  EXPECT_FLOAT_EQ(speed, runner->body->topSpeed);              // full stick
  EXPECT_FLOAT_EQ(target[2], FIELD_pitch.halfLength - 48.0f);  // 2700 ahead, held inside
  EXPECT_FALSE(PASS_getSniperTarget(P(0, 7), target, &speed));
  EXPECT_EQ(runner->task, 3);
  Stick(127, 0);
  TickAt(1008);  // 7 ticks on: no new target
  EXPECT_EQ(PASS_sniper.lastSteerTick, 1001);
  TickAt(1009);
  EXPECT_EQ(PASS_sniper.lastSteerTick, 1009);
  Stick(0, 0);
  TickAt(1009 + 299);
  EXPECT_TRUE(PASS_isSniperMode());
  TickAt(1009 + 300);
  EXPECT_FALSE(PASS_isSniperMode());
}

TEST_F(SniperTest, MarkersOverTheOfferedRunners) {
  PASS_startSniperMode(passer_);
  HUDEVENT_resetAll();
  TickAt(1000);
  std::vector<HudEvent> live = playertest::LiveHudEvents();
  ASSERT_EQ(live.size(), 3u);  // every offered candidate while none is steered
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(live[i].type, HUD_SNIPER_MARKER);
    EXPECT_FLOAT_EQ(live[i].value[0].f, static_cast<float>(i));
    EXPECT_FLOAT_EQ(live[i].value[1].f, i == 0 ? 1.0f : 0.0f);
    EXPECT_FLOAT_EQ(live[i].value[2].f, 2.0f);
  }
  HUDEVENT_resetAll();
  Stick(0, 127);
  TickAt(1001);
  live = playertest::LiveHudEvents();
  ASSERT_EQ(live.size(), 1u);  // steering: the runner alone
  EXPECT_FLOAT_EQ(live[0].value[1].f, 1.0f);
}

// Every key the scoring reads ships in the data set's manifest.
TEST(PassKeys, ReceiverKeysAreInTheManifest) {
  const char* dir = std::getenv("KIVO_SOURCE_DIR");
  std::ifstream in(std::string(dir ? dir : ".") + "/tools/matchkeys/manifest/pass.keys");
  std::stringstream text;
  text << in.rdbuf();
  const std::string listed = "\n" + text.str();
  for (int i = 0; i < PASS_RECEIVER_KEY_COUNT; ++i)
    EXPECT_NE(listed.find(std::string("\n") + PASS_RECEIVER_KEYS[i] + " "), std::string::npos)
        << PASS_RECEIVER_KEYS[i];
}

}  // namespace
