// The leading pass: candidates, their evaluation and scoring, the spoiled
// pass and the through-pass target.
#include <cmath>
#include <vector>

#include "anim/angle.h"
#include "match/players/firstrequest.h"
#include "match/core/matchstate.h"
#include "match/players/intercept.h"
#include "match/players/leadpass.h"
#include "match/players/controller.h"
#include "match/players/passactions.h"
#include "match/players/passreceiver.h"
#include "match/players/playertask.h"
#include "match/players/receive.h"
#include "match/players/receivescratch.h"
#include "match/players/ballcontact.h"
#include "match/players/tests/pass_fixture.h"
#include "platform/alloccount.h"

namespace {

using passtest::PassTest;

std::vector<LeadCandidate> Collect(const MatchPlayer* passer, const MatchPlayer* receiver, bool spoiled) {
  std::vector<LeadCandidate> c(PASS_LEAD_MAX_CANDIDATES);
  c.resize(PASS_collectLeadCandidates(passer, receiver, spoiled, c.data(), PASS_LEAD_MAX_CANDIDATES));
  return c;
}

float HeadingTo(const float* from, const float* to) {
  return std::atan2(to[0] - from[0], to[2] - from[2]) / 6.2831853f;
}

void Passing(int team, int slot, int value) {
  MatchSetup::Instance()->teams[team].players[slot].attributes[12] = static_cast<uint8_t>(value);
}

TEST_F(PassTest, PassTypesAndTheLeftOutDirections) {
  MatchPlayer* passer = P(0, 5);
  Stand(passer, 0, 0);
  Ball(0, 0);
  struct Case {
    int slot;
    float x, z;
    int type;
  } cases[] = {
      {6, 0, -800, 1},    // more than 120 degrees back
      {0, 0, 800, 1},     // to the goalkeeper, even forward
      {6, 800, 200, 2},   // square
      {6, 100, 900, 3},   // forward
  };
  for (const Case& c : cases) {
    MatchPlayer* r = P(0, c.slot);
    Stand(r, c.x, c.z);
    const std::vector<LeadCandidate> all = Collect(passer, r, false);
    ASSERT_GT(all.size(), 1u);
    const float h = HeadingTo(BALL_state.position, r->body->GetPosition());
    const float skip = c.type == 1 ? 75.0f / 360.0f : 0.125f;
    for (size_t i = 0; i < all.size(); ++i) {
      EXPECT_EQ(all[i].type, c.type) << c.x << "," << c.z;
      if (i == 0) continue;  // where he stands or runs to
      const float d = std::hypot(all[i].point[0] - c.x, all[i].point[2] - c.z);
      if (d < 1.0f) continue;
      EXPECT_GE(std::fabs(Animation::WrapTurn(HeadingTo(r->body->GetPosition(), all[i].point) - h)),
                skip - 1e-4f);
    }
    Stand(r, -1500, -2500);
  }
}

TEST_F(PassTest, RingCountsBySpoilingAndPassing) {
  MatchPlayer* passer = P(0, 5);
  MatchPlayer* r = P(0, 6);
  Stand(passer, 0, 0);
  Ball(0, 0);
  Stand(r, 0, 700);  // forward, standing: directions within 1/8 of +z are left out
  // Spoiled: two rings of 4 and 7, unscaled (3 + 6 kept) after the first.
  EXPECT_EQ(Collect(passer, r, true).size(), 1u + 3u + 6u);
  // 100 scales by 1.2: 4, 8, 12 (3 + 7 + 9 kept); bad data grows no ring past it.
  Passing(0, passer->lineupIndex, 100);
  EXPECT_EQ(Collect(passer, r, false).size(), 1u + 3u + 7u + 9u);
  Passing(0, passer->lineupIndex, 255);
  EXPECT_EQ(Collect(passer, r, false).size(), 1u + 3u + 7u + 9u);
}

TEST_F(PassTest, LongPassAddsPointsOnTheLine) {
  MatchPlayer* passer = P(0, 5);
  MatchPlayer* r = P(0, 6);
  Stand(passer, 0, -1000);
  Ball(0, -1000);
  Stand(r, 0, -1000 + 720);
  const size_t at720 = Collect(passer, r, false).size();
  Stand(r, 0, -1000 + 1201);  // 481 over: points at 240 and 480
  const std::vector<LeadCandidate> longer = Collect(passer, r, false);
  ASSERT_EQ(longer.size(), at720 + 2);
  EXPECT_FLOAT_EQ(longer[longer.size() - 2].point[2], -1000.0f + 1201.0f - 240.0f);
  EXPECT_FLOAT_EQ(longer.back().point[2], -1000.0f + 1201.0f - 480.0f);
}

// A ground pass never asks him to walk ahead and wait: a candidate beyond
// him on the pass line that he could walk to before the ball is invalid,
// one he must run for is not.
TEST_F(PassTest, WalkableCandidateBeyondHimIsNotValid) {
  MatchPlayer* passer = P(0, 5);
  MatchPlayer* r = P(0, 6);
  Stand(passer, 0, 0);
  Ball(0, 0);
  Stand(r, 0, 900);
  uint8_t corridor[TEAM_PLAYERS] = {};
  float opponents[TEAM_PLAYERS][3] = {};
  LeadCandidate c{};
  c.type = 3;
  c.point[2] = 980;
  PASS_evaluateLeadCandidate(passer, r, BALL_state.position, &c, false, false, corridor, opponents);
  EXPECT_FALSE(c.valid);
  // The same spot for a through pass is judged by his run alone.
  c.type = 4;
  PASS_evaluateLeadCandidate(passer, r, BALL_state.position, &c, true, false, corridor, opponents);
  EXPECT_TRUE(c.valid);
  EXPECT_GT(c.progress, 0.0f);
  // The chosen ground target is never such a point.
  float target[3];
  int32_t ticks = 0;
  bool spoiled = true;
  PASS_computeLeadingPass(passer, r, target, &ticks, false, &spoiled);
  EXPECT_FALSE(target[2] > 900.0f + 1.0f && std::fabs(target[0]) < 1.0f);
  EXPECT_GE(ticks, 1);
}

TEST_F(PassTest, CandidateScoresByType) {
  LeadCandidate c{};
  c.progress = 0.5f, c.safety = 0.4f, c.open = 0.8f, c.lane = 0.9f;
  struct Case {
    int type;
    bool spoiled, cpu;
    float score;
  } cases[] = {
      {1, false, false, 0.9f + 0.05f + 0.08f},
      {1, true, true, 1.0f - 0.5f + 0.15f + 0.08f},  // aims the lane at 0.4
      {1, true, false, 1.0f - 0.6f + 0.15f + 0.08f},  // a human's at 0.3
      {3, false, false, 0.15f + 0.63f + 0.16f},
      {4, false, false, 0.18f + 0.36f + 0.24f},
      {5, true, false, 0.35f - 0.16f},
      {6, false, false, 0.18f + 0.36f + 0.24f},
      {6, true, false, 0.0f},
      {9, false, false, 0.0f},
  };
  for (const Case& k : cases)
    EXPECT_NEAR(PASS_scoreLeadCandidate(c, k.type, k.spoiled, k.cpu), k.score, 1e-5f) << k.type << k.spoiled;
  EXPECT_FLOAT_EQ(PASS_rampScore(10, 0, 10, 10), 0.0f);
  EXPECT_FLOAT_EQ(PASS_rampScore(0, 20, 10, 10), 1.0f);
  EXPECT_FLOAT_EQ(PASS_rampScore(0, 0, 10, 10), 0.5f);
}

TEST_F(PassTest, HumanSpoiledPass) {
  MatchPlayer* passer = P(0, 5);
  MatchPlayer* r = P(0, 6);
  Stand(passer, 0, -500, 0.0f, 0.5f);  // facing away from the receiver
  Stand(r, 0, 300);
  BALL_state.owner = passer;
  // Passing 60, not above "ATTRIBUTE_GOOD" (60): 20 in 100 by (tick + player id).
  const int id = passer->playerId;
  int spoiled = 0;
  for (int t = 0; t < 100; ++t) {
    AI_clock.matchTick = t;
    spoiled += PASS_isHumanPassSpoiled(passer, r);
  }
  EXPECT_EQ(spoiled, 20);
  AI_clock.matchTick = (100 - id % 100) % 100;  // (tick + id) mod 100 = 0
  EXPECT_TRUE(PASS_isHumanPassSpoiled(passer, r));
  Stand(r, 0, -100);  // under 480: never
  EXPECT_FALSE(PASS_isHumanPassSpoiled(passer, r));
  Stand(r, 0, 300);
  Passing(0, passer->lineupIndex, 90);  // excellent: never
  EXPECT_FALSE(PASS_isHumanPassSpoiled(passer, r));
  // A first-time pass after two one-touch passes of the side: always.
  BALL_state.owner = nullptr;
  PASS_recordPassHistory(P(0, 4), 1);
  PASS_recordPassHistory(P(0, 3), 1);
  EXPECT_EQ(PASS_countRecentOneTouchPasses(0, 300), 2);
  EXPECT_EQ(PASS_countRecentOneTouchPasses(1, 300), 0);
  EXPECT_TRUE(PASS_isHumanPassSpoiled(passer, r));
  // The count stops at the first entry of the other side.
  PASS_recordPassHistory(P(1, 4), 1);
  EXPECT_EQ(PASS_countRecentOneTouchPasses(0, 300), 0);
  AI_clock.matchTick += 301;
  EXPECT_EQ(PASS_countRecentOneTouchPasses(1, 300), 0);  // too old
}

// The receptions write the history the spoiled pass reads: two team-mates
// playing their passes on first time make the next first-time pass a bad
// one even for an excellent passer; a pass controlled in between, a ball
// that was no pass or came from the other side writes nothing that counts.
TEST_F(PassTest, ReceptionsWriteThePassHistoryThatSpoilsAFirstTimePass) {
  MatchPlayer* passer = P(0, 5);
  MatchPlayer* r = P(0, 6);
  Stand(passer, 0, -500, 0.0f, 0.5f);
  Stand(r, 0, 300);
  Passing(0, passer->lineupIndex, 90);  // excellent: only a one-touch run spoils it
  AI_clock.matchTick = 1000;
  // A ball in flight from `from` (a pass: kind 2) met by `to`; his contact
  // plays it on first time or is a touch that controls it.
  auto meet = [](MatchPlayer* from, MatchPlayer* to, int kind, bool firstTime) {
    BALL_state.owner = nullptr;
    BALL_setLastKicker(from, kind);
    ++BALL_state.kickSerial;
    RECEIVE_enterTask(to);
    if (!firstTime) ++RECEIVE_scratch(to)->touchCount;
    RECEIVE_recordPass(to);
    RECEIVE_recordPass(to);  // his next contact: the pass is in already
    PLAYER_setTask(to, TASK_POSITIONING, 0, 0, 0);
    AI_clock.matchTick += 40;
  };
  struct Case {
    const char* what;
    bool controlledLast;  // the second reception controls the ball
    int lastKind;         // the second ball's kick kind
    int lastSide;         // the second passer's side
    int oneTouchRun;
  } cases[] = {
      {"two passes played on first time", false, 2, 0, 2},
      {"the second controlled", true, 2, 0, 0},
      {"the second ball no pass", false, 1, 0, 1},
      {"the second ball the other side's", false, 2, 1, 1},
  };
  for (const Case& c : cases) {
    PASS_resetHistory();
    meet(P(0, 3), P(0, 4), 2, true);
    MatchPlayer* from = c.lastSide == 0 ? P(0, 4) : P(1, 4);
    meet(from, P(0, 3), c.lastKind, !c.controlledLast);
    EXPECT_EQ(PASS_history.count, c.lastKind == 2 && c.lastSide == 0 ? 2 : 1) << c.what;
    EXPECT_EQ(PASS_countRecentOneTouchPasses(0, 300), c.oneTouchRun) << c.what;
    BALL_state.owner = nullptr;  // the next pass first time
    EXPECT_EQ(PASS_isHumanPassSpoiled(passer, r), c.oneTouchRun > 1) << c.what;
  }
  // 300 ticks on the run is over.
  PASS_resetHistory();
  meet(P(0, 3), P(0, 4), 2, true);
  meet(P(0, 4), P(0, 3), 2, true);
  AI_clock.matchTick += 300;
  BALL_state.owner = nullptr;
  EXPECT_FALSE(PASS_isHumanPassSpoiled(passer, r));
}

TEST_F(PassTest, ThroughPassLeadsTheRunnerForward) {
  MatchPlayer* passer = P(0, 5);
  MatchPlayer* r = P(0, 9);
  Stand(passer, 0, -600);
  Ball(0, -600);
  BALL_state.owner = passer;
  Stand(r, 300, 400, 6.0f, 0.0f);  // running toward the goal he attacks
  float target[3];
  int32_t ticks = 0;
  bool spoiled = true;
  ASSERT_TRUE(PASS_computeThroughPassTarget(passer, r, target, &ticks, &spoiled));
  EXPECT_GT(target[2], 400.0f);  // ahead of him
  EXPECT_GT(ticks, 0);
  // Reach and flight agree: he can be there when the ball is.
  float d = std::hypot(target[0] - 300.0f, target[2] - 400.0f);
  EXPECT_LE(PLAYER_ticksToCover(6.0f, d, 9.0f), static_cast<float>(ticks) + 10.0f);
}

}  // namespace

namespace {

// A human owner's smart pass names the teammate along his aim and plays the
// ball to the leading-pass point: the request his reception stores.
TEST_F(PassTest, HumanSmartPassPlaysTheChosenReceiver) {
  std::string error;
  const std::string bank = std::string(playertest::kBank) + "seq KICK_PASS kind=1 group=0 duration=24\nevent 28 12\n";
  ASSERT_TRUE(seamtest::LoadBank(bank.c_str(), &error)) << error;
  MatchPlayer* passer = P(0, 5);
  Stand(passer, 0, -400);
  Ball(0, -400);
  BALL_state.owner = BALL_state.intendedReceiver = passer;
  Stand(P(0, 9), 200, 600);     // along the aim (+z)
  Stand(P(0, 10), -900, -300);  // off it
  HumanController* c = CONTROLLER_get(1);
  c->player = passer;
  passer->controller = c;
  FIRSTREQUEST_resetStats();
  ACTION_smartPass(passer, 0);
  const FirstRequestStats& k = FIRSTREQUEST_stats();
  ASSERT_EQ(k.storedPasses, 1);
  EXPECT_EQ(k.lastPlayer, passer);
  EXPECT_EQ(k.lastReceiver, P(0, 9));
  float target[3];
  int32_t ticks = 0;
  bool spoiled;
  PASS_computeLeadingPass(passer, P(0, 9), target, &ticks, false, &spoiled);
  EXPECT_FLOAT_EQ(k.lastTarget[2], target[2]);
  EXPECT_EQ(k.lastTicks, ticks);
}

// Everything a pass press or an intercept query runs inside a tick works on
// fixed records: nothing is allocated.
TEST_F(PassTest, TargetingAllocatesNothing) {
  MatchPlayer* passer = P(0, 5);
  Stand(passer, 0, -400);
  Stand(P(0, 9), 200, 600, 5.0f, 0.0f);
  Stand(P(1, 3), 100, 200);
  Launch(0, 0, -400, 0.5f, 4.0f, 12.0f);
  BALL_state.owner = BALL_state.intendedReceiver = passer;
  const AllocCounts before = ALLOC_counts();
  const PassScoreWeights w = PASS_readScoreWeights("SMARTPASS_");
  EXPECT_EQ(PASS_chooseSmartPassReceiver(0, 5, 0.0f, w), 9);
  EXPECT_GE(PASS_chooseThroughPassReceiver(0, 5, 0.0f, PASS_readScoreWeights("THROUGHPASS_")), -1);
  float target[3];
  int32_t ticks;
  bool spoiled;
  PASS_computeLeadingPass(passer, P(0, 9), target, &ticks, false, &spoiled);
  PASS_computeThroughPassTarget(passer, P(0, 9), target, &ticks, &spoiled);
  for (MatchPlayer& p : AI_players) {
    float at[3], tick, reach;
    PASS_findPlayerIntercept(&p, 9.0f, 80.0f, at, &tick, &reach, false);
  }
  PASS_startSniperMode(passer);
  PASS_tickSniperMode(passer);
  PASS_updateSniperMode();
  EXPECT_EQ(ALLOC_counts(), before);
}

}  // namespace
