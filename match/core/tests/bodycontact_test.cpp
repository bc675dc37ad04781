// The bodies against each other: the foul tests on posed pairs, and the body
// separation of the team's collision step.
#include <gtest/gtest.h>

#include <cmath>

#include "match/core/bodycontact.h"
#include "match/core/tests/ball_testutil.h"

namespace {

using balltest::BallStage;
using balltest::Player;

constexpr int kNow = 100;

class BodyContactTest : public BallStage {
 protected:
  void SetUp() override {
    BallStage::SetUp();
    balltest::WireTeams();
    AI_clock.matchTick = kNow;
    for (int side = 0; side < 2; ++side)
      for (int i = 0; i < 3; ++i) Player(side, i)->bodySeparation = 1;
  }
  void TearDown() override {
    for (MatchTeam& t : AI_teams) t = MatchTeam{};
    BallStage::TearDown();
  }
  static void Pose(MatchPlayer* p, float x, float z, float heading, float speed = 0) {
    PlayerBody* b = p->body;
    b->SetHeading(b->facingRequest = heading);
    b->speed = speed;
    const float at[3] = {x, 0, z};
    b->SetPosition(at);
    // A frame of its own: the animated body evaluates its pose once a frame.
    b->EndFrame();
  }
  static float Apart(const float* a, const float* b) { return std::hypot(a[0] - b[0], a[2] - b[2]); }
};

TEST_F(BodyContactTest, FoulTestsOnPosedPairs) {
  // The attacker stands at the origin facing +z. Side by side (the victim
  // facing +z too) his right leg meets the victim's left; toe to toe (the
  // victim facing -z) his right foot meets the victim's left foot.
  struct Row {
    const char* name;
    float x, z, heading;
    bool leg;
    int part;  // the victim's part the leg test reports
    bool limb;
  } rows[] = {
      {"side by side, thighs 10 apart", 26, 0, 0, true, 8, true},
      {"side by side, 10.5 apart", 26.5f, 0, 0, false, -1, false},
      {"toe to toe, feet 8 apart", 0, 28, -0.5f, true, 14, true},
      {"toe to toe, 8.2 apart", 0, 28.2f, -0.5f, false, -1, false},
      {"far apart", 300, 0, 0, false, -1, false},
  };
  // On the built figure's rest pose (the stage's bodies play nothing).
  balltest::BuiltFigure figure;
  if (figure.skip) GTEST_SKIP() << figure.why;
  ASSERT_TRUE(figure.ready) << figure.why;
  SetUp();
  MatchPlayer* attacker = Player(0, 1);
  MatchPlayer* victim = Player(1, 1);
  for (const Row& r : rows) {
    Pose(attacker, 0, 0, 0);
    Pose(victim, r.x, r.z, r.heading);
    int part = -1;
    EXPECT_EQ(BODY_testLegContact(attacker, victim, &part), r.leg) << r.name;
    EXPECT_EQ(part, r.part) << r.name;
    EXPECT_EQ(BODY_testLimbContact(attacker, victim), r.limb) << r.name;
  }
}

TEST_F(BodyContactTest, OverlappingPlayersSeparateOnceATick) {
  // Two players 26 apart (an overlap of 10), running, side by side.
  struct Row {
    const char* name;
    bool otherSeparates;
    float pFromQ, qFromP;  // each one's new distance from the other's old spot
  } rows[] = {
      {"both separate: half the overlap each", true, 31, 31},
      {"only he separates: the whole overlap", false, 36, 0},
  };
  for (const Row& r : rows) {
    SetUp();
    MatchPlayer* p = Player(0, 1);
    MatchPlayer* q = Player(0, 2);
    Pose(p, 0, 0, 0, 6);
    Pose(q, 26, 0, 0, 6);
    q->bodySeparation = r.otherSeparates;
    const float pOld[3] = {0, 0, 0}, qOld[3] = {26, 0, 0};
    // The team step runs him, then the other, who finds the pair handled.
    TEAM_updateCollisions(0);
    EXPECT_NEAR(Apart(p->body->GetPosition(), qOld), r.pFromQ, 1e-3f) << r.name;
    if (r.otherSeparates) {
      EXPECT_NEAR(Apart(q->body->GetPosition(), pOld), r.qFromP, 1e-3f) << r.name;
    } else {
      EXPECT_EQ(Apart(q->body->GetPosition(), qOld), 0.0f) << r.name;
      EXPECT_EQ(q->neighbourDistance, 0.0f) << r.name;
    }
    EXPECT_EQ(p->separationTick, kNow) << r.name;
    EXPECT_NEAR(p->neighbourDistance, 26.0f, 1e-4f) << r.name;
    TearDown();
  }
}

TEST_F(BodyContactTest, LoneSeparatorSearchesEveryFifthTick) {
  MatchPlayer* p = Player(0, 1);
  Pose(p, 0, 0, 0);
  PLAYER_separateBodies(p);
  EXPECT_EQ(p->separationTick, kNow);
  EXPECT_GT(p->neighbourDistance, 144.0f);  // nobody near
  for (int tick = kNow + 1; tick <= kNow + 5; ++tick) {
    AI_clock.matchTick = tick;
    PLAYER_separateBodies(p);
    EXPECT_EQ(p->separationTick, tick < kNow + 5 ? kNow : kNow + 5) << tick;
  }
}

TEST_F(BodyContactTest, PivotWithTheOtherOnThePivotTurnsHalfATurn) {
  // He runs along +z; the other stands exactly 11 behind him, on the pivot.
  MatchPlayer* x = Player(0, 1);
  MatchPlayer* y = Player(0, 2);
  Pose(x, 0, 0, 0, 6);
  Pose(y, 0, -11, 0);
  y->bodySeparation = 0;
  float out[3];
  PLAYER_pivotAwayFrom(x, y, 1, 36, out);
  ASSERT_TRUE(std::isfinite(out[0]) && std::isfinite(out[2]));
  EXPECT_NEAR(out[0], 0.0f, 1e-4f);
  EXPECT_NEAR(out[2], -22.0f, 1e-4f);
}

}  // namespace
