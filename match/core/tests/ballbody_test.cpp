// The ball against the players' bodies: which part a ball meets and how it
// leaves, the gates of the tick's test and of a tackle's own call, saves and
// blocked shots, and the capsule test's promises over many random paths.
#include "match/core/ballbody.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>

#include "anim/matchbank.h"
#include "anim/runupplay.h"
#include "anim/startup.h"
#include "anim/tests/built_kit.h"
#include "match/core/ballkick.h"
#include "match/core/bodycontact.h"
#include "match/core/matchstats.h"
#include "match/core/stats.h"
#include "match/core/tests/ball_testutil.h"
#include "match/players/pendingtouch.h"
#include "match/players/tests/seam_fixture.h"

namespace {

using balltest::BallStage;
using balltest::g_posted;
using balltest::Ids;
using balltest::Player;

constexpr int kNow = 100;

// Both sides' first three players on their teams, far from the ball. The
// ball is in play at tick 100. The animation system runs on the built kit
// (skeleton and bank), as in a match: the ball meets the figure's pose.
class BallBodyTest : public BallStage {
 protected:
  static void SetUpTestSuite() {
    kit_ = new animtest::BuiltKit;
    if (kit_->ready) Animation::Init(kit_->blocks[0], kit_->blocks[1], kit_->blocks[2], kit_->Structure().c_str(), nullptr);
  }
  static void TearDownTestSuite() {
    balltest::DropBodies();
    Animation::SequenceBank::Clear();
    if (kit_->ready) Animation::Shutdown();
    delete kit_;
    kit_ = nullptr;
  }
  void SetUp() override {
    if (!kit_->ready) GTEST_SKIP() << "no built archive (KIVO_BINARY_DIR, the data target)";
    BallStage::SetUp();
    balltest::WireTeams();
    for (int id : {74, 124, 125, 126}) EVENT_subscribe(id, 64, balltest::Record);
    AI_state.gameState = GAMESTATE_INPLAY;
    AI_clock.matchTick = kNow;
    AI_clock.periodType = 0;
    BALL_state.kickSerial = 7;
    STATS_block.teams[0] = STATS_block.teams[1] = TeamMatchStats{};
  }
  void TearDown() override {
    for (MatchTeam& t : AI_teams) t = MatchTeam{};
    BallStage::TearDown();
  }
  // The ball's centre at `centre` after a tick's step of `v` (no ring).
  static void Fire(const float* centre, const float* v) {
    BallState& b = BALL_state;
    for (int k = 0; k < 3; ++k) {
      b.position[k] = centre[k] - (k == 1 ? BALL_RADIUS : 0.0f);
      b.previousPosition[k] = b.position[k] - v[k];
      b.velocity[k] = v[k];
    }
    b.horizontalSpeed = std::sqrt(v[0] * v[0] + v[2] * v[2]);
    b.curl = 0;
  }
  static inline animtest::BuiltKit* kit_ = nullptr;
  // The test player: side 1's second, standing at the origin facing +z.
  static MatchPlayer* Target() {
    MatchPlayer* p = Player(1, 1);
    Stand(p, 0, 0);
    p->body->SetHeading(0);
    return p;
  }
  // The unit vector from the part's axis to the ball's centre.
  static void AxisNormal(MatchPlayer* p, int part, float* n) {
    const BodyMatrix* pose = Animation::BodyPose(p->body);
    const float* a = pose[BODY_CAPSULES[part].boneA].m + 12;
    const float* b = pose[BODY_CAPSULES[part].boneB].m + 12;
    float ab[3], ac[3];
    for (int k = 0; k < 3; ++k) ab[k] = b[k] - a[k], ac[k] = BALL_state.position[k] + (k == 1 ? BALL_RADIUS : 0) - a[k];
    const float t = (ac[0] * ab[0] + ac[1] * ab[1] + ac[2] * ab[2]) / (ab[0] * ab[0] + ab[1] * ab[1] + ab[2] * ab[2]);
    for (int k = 0; k < 3; ++k) n[k] = ac[k] - t * ab[k];
    const float l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    for (int k = 0; k < 3; ++k) n[k] /= l;
  }
  static int LastEvent() {
    for (auto it = g_posted.rbegin(); it != g_posted.rend(); ++it)
      if (it->id == 74 || it->id >= 124) return it->id;
    return -1;
  }
};

TEST_F(BallBodyTest, BallsFiredAtTheBodyMeetTheirPart) {
  struct Row {
    const char* name;
    bool keeper;
    float centre[3], v[3];
    int part;
    float restitution;
    int event;
  } rows[] = {
      {"head", false, {0, 92, 8}, {0, 0, -12}, 0, 0.3f, 74},
      {"chest", false, {0, 70, 12}, {0, 0, -12}, 1, 0.075f, 74},
      {"left shin", false, {-8, 16, 10}, {0, 0, -12}, 9, 0.2f, 74},
      {"lower back", false, {0, 50, -12}, {0, 0, 12}, 2, 0.075f, 74},
      {"goalkeeper's chest", true, {0, 70, 12}, {0, 0, -12}, 1, 0.075f, 124},
  };
  for (const Row& r : rows) {
    SetUp();
    MatchPlayer* p = Target();
    if (r.keeper) p->positionIndex = 0;
    Fire(r.centre, r.v);
    g_posted.clear();
    ASSERT_TRUE(BALL_collidePlayers()) << r.name;
    EXPECT_EQ(p->lastBodyPartHit, r.part) << r.name;
    EXPECT_EQ(BODY_CAPSULES[r.part].restitution, r.restitution) << r.name;
    EXPECT_EQ(LastEvent(), r.event) << r.name;
    // Off a still surface: the speed along the normal (from the struck axis
    // to the ball's centre, where the hit left it) turns round, slowed by
    // the part's restitution.
    float n[3];
    AxisNormal(p, r.part, n);
    const float in = r.v[0] * n[0] + r.v[1] * n[1] + r.v[2] * n[2];
    const float* out = BALL_state.velocity;
    EXPECT_LT(in, 0.0f) << r.name;
    EXPECT_NEAR(out[0] * n[0] + out[1] * n[1] + out[2] * n[2], -r.restitution * in, 1e-4f) << r.name;
    EXPECT_EQ(p->bodyHitTick, kNow) << r.name;
    EXPECT_EQ(BALL_state.lastKicker, p) << r.name;
    EXPECT_EQ(BALL_state.owner, nullptr) << r.name;
    EXPECT_EQ(BALL_state.previousOwner, p) << r.name;
    EXPECT_EQ(BALL_getContactType(), r.keeper ? 0 : 0x80) << r.name;
    TearDown();
  }
}

TEST_F(BallBodyTest, GatesOfTheTickTestAndOfATacklesCall) {
  enum Owner { kNone, kKeeperOwns, kHeOwns, kRivalOwns };
  struct Row {
    const char* name;
    float lift;    // the body stands this high (a jump)
    float centreY;  // the ball's centre, 12 in front of his chest height
    Owner owner;
    int gameState, countdown, task;
    bool sameSerial, blocked, passes, suspended, runWhileSuspended;
    bool tick, tackle;  // BALL_collidePlayers, BALL_collideWithPlayer
  } rows[] = {
      {"loose ball at the chest", 0, 70, kNone, 9, 0, 0, false, false, false, false, false, true, true},
      {"above 144: only a tackle's call", 80, 160, kNone, 9, 0, 0, false, false, false, false, false, false, true},
      {"above 192: neither", 130, 210, kNone, 9, 0, 0, false, false, false, false, false, false, false},
      {"a goalkeeper owns it", 0, 70, kKeeperOwns, 9, 0, 0, false, false, false, false, false, false, true},
      {"his own ball in play", 0, 70, kHeOwns, 9, 5, 31, false, false, false, false, false, false, true},
      {"his own ball at the whistle", 0, 70, kHeOwns, 8, 0, 0, false, false, false, false, false, true, true},
      {"a rival owns it, no contact", 0, 70, kRivalOwns, 9, 0, 0, false, false, false, false, false, false, true},
      {"a rival owns it, body contact", 0, 70, kRivalOwns, 9, 5, 0, false, false, false, false, false, true, true},
      {"a rival owns it, jostling", 0, 70, kRivalOwns, 9, 0, 31, false, false, false, false, false, true, true},
      {"his touch on this kick serial", 0, 70, kNone, 9, 0, 0, true, false, false, false, false, false, true},
      {"blocked up to this tick", 0, 70, kNone, 9, 0, 0, false, true, false, false, false, false, true},
      {"the ball passes through him", 0, 70, kNone, 9, 0, 0, false, false, true, false, false, false, false},
      {"tests suspended", 0, 70, kNone, 9, 0, 0, false, false, false, true, false, false, true},
      {"match runs suspended", 0, 70, kNone, 9, 0, 0, false, false, false, false, true, false, true},
  };
  for (const Row& r : rows) {
    for (bool tackle : {false, true}) {
      SetUp();
      MatchPlayer* p = Target();
      const float* at = p->body->GetPosition();
      const float lifted[3] = {at[0], r.lift, at[2]};
      p->body->SetPosition(lifted);
      AI_state.gameState = r.gameState;
      p->contactCountdown = r.countdown;
      p->task = r.task;
      if (r.owner == kKeeperOwns) BALL_state.owner = Player(0, 0);
      if (r.owner == kHeOwns) BALL_state.owner = p;
      if (r.owner == kRivalOwns) BALL_state.owner = Player(0, 1);
      if (r.sameSerial) p->touchSerial = BALL_state.kickSerial;
      p->ballBlockTick = r.blocked ? kNow : kNow - 1;
      p->ballPassesThrough = r.passes;
      if (r.suspended) BALL_suspendBodyTests(3);
      if (r.runWhileSuspended) AI_state.flags |= MATCHF_RUN_WHILE_SUSPENDED;
      const float centre[3] = {0, r.centreY, 12}, v[3] = {0, 0, -12};
      Fire(centre, v);
      const bool got = tackle ? BALL_collideWithPlayer(p, true) : BALL_collidePlayers();
      EXPECT_EQ(got, tackle ? r.tackle : r.tick) << r.name << (tackle ? " (tackle)" : " (tick)");
      AI_state.flags = 0;
      TearDown();
    }
  }
}

// A ball set on its restart spot is left there by the bodies walking to
// their places; once played, or anywhere else, or in play, it meets them.
TEST_F(BallBodyTest, ABallRestingOnItsRestartSpotMeetsNoBody) {
  struct Row {
    const char* name;
    int gameState;
    float spotZ;    // the restart spot (the ball rests at z 8)
    float speed;    // the ball's speed along -z
    bool hit;
  } rows[] = {
      {"penalty, on the spot", GAMESTATE_PENALTY, 8, 0, false},
      {"free kick, on the spot", GAMESTATE_FREEKICK, 8, 0, false},
      {"kick-off, on the spot", GAMESTATE_KICKOFF, 8, 0, false},
      {"free kick, struck", GAMESTATE_FREEKICK, 8, 12, true},
      {"penalty, off the spot", GAMESTATE_PENALTY, 40, 0, true},
      {"in play on the old spot", GAMESTATE_INPLAY, 8, 0, true},
  };
  for (const Row& r : rows) {
    SetUp();
    Target();
    AI_state.gameState = r.gameState;
    const float centre[3] = {0, BALL_RADIUS, 8}, v[3] = {0, 0, -r.speed};
    Fire(centre, v);
    BALL_state.restartSpot[0] = 0;
    BALL_state.restartSpot[2] = r.spotZ;
    EXPECT_EQ(BALL_collidePlayers(), r.hit) << r.name;
    TearDown();
  }
}

TEST_F(BallBodyTest, OneTestAPlayerATick) {
  MatchPlayer* p = Target();
  const float centre[3] = {0, 70, 12}, v[3] = {0, 0, -12};
  Fire(centre, v);
  ASSERT_TRUE(BALL_collideWithPlayer(p, true));
  // Later callers in the tick learn the result without a second test.
  Fire(centre, v);
  const BallState before = BALL_state;
  EXPECT_TRUE(BALL_collideWithPlayer(p, true));
  EXPECT_EQ(std::memcmp(&before.position, &BALL_state.position, sizeof before.position), 0);
  // A miss is a miss for the rest of the tick, even with the ball now in him.
  ++AI_clock.matchTick;
  const float far[3] = {0, 70, 100};
  Fire(far, v);
  EXPECT_FALSE(BALL_collideWithPlayer(p, true));  // out of reach: not tested
  EXPECT_LT(p->bodyTestTick, AI_clock.matchTick);
  const float wide[3] = {30, 70, 12};
  Fire(wide, v);
  EXPECT_FALSE(BALL_collideWithPlayer(p, true));  // tested, no part met
  EXPECT_EQ(p->bodyTestTick, AI_clock.matchTick);
  Fire(centre, v);
  EXPECT_FALSE(BALL_collideWithPlayer(p, true));
}

TEST_F(BallBodyTest, AnUpwardDeflectionKeepsThePreContactRise) {
  // Rising into the chest, still: the deflection alone leaves along the
  // surface at 0.8 of the approach (the grip) and off it at 0.075 (the
  // chest's restitution), about the chest's normal where the hit left the
  // ball; the figure's chest leans a little, so that is not quite upright.
  // When that leaves above 10 up, the rise before the touch is kept, at most
  // 15; the rest of the deflection stays.
  struct Row {
    float rise, up;  // up: the rise it leaves with; 0, the deflection's own
  } rows[] = {{20, 15}, {13, 13}, {8, 0}};
  for (const Row& r : rows) {
    SetUp();
    MatchPlayer* p = Target();
    // High enough that the steepest path meets the chest before the belly.
    const float centre[3] = {0, 74, 12}, v[3] = {0, r.rise, -10};
    Fire(centre, v);
    ASSERT_TRUE(BALL_collidePlayers()) << r.rise;
    ASSERT_EQ(p->lastBodyPartHit, 1) << r.rise;
    float n[3], off[3];
    AxisNormal(p, 1, n);
    const float in = v[0] * n[0] + v[1] * n[1] + v[2] * n[2];
    for (int k = 0; k < 3; ++k) off[k] = -0.075f * in * n[k] + 0.8f * (v[k] - in * n[k]);
    EXPECT_EQ(off[1] > 10.0f, r.up != 0.0f) << r.rise;
    EXPECT_NEAR(BALL_state.velocity[0], off[0], 1e-3f) << r.rise;
    EXPECT_NEAR(BALL_state.velocity[1], r.up != 0.0f ? r.up : off[1], 1e-3f) << r.rise;
    EXPECT_NEAR(BALL_state.velocity[2], off[2], 1e-3f) << r.rise;
    TearDown();
  }
}

// A shot along +z at side 1's goal (z = 2760), on the ground, 8 right of
// the middle.
void Shoot(float fromZ, float speed, MatchPlayer* kicker) {
  const float at[3] = {8, 0, fromZ};
  std::memcpy(BALL_state.position, at, sizeof at);
  BALL_launch(0, 0, speed, 0, 0, 480, -2.0f);
  BALL_setLastKicker(kicker, 0);
}

// Ticks the live ball until a body stops it (at most 80 ticks).
bool PlayUntilHit() {
  for (int i = 0; i < 80; ++i) {
    ++AI_clock.matchTick;
    BALL_update(1);
    if (BALL_collidePlayers()) return true;
  }
  return false;
}

// A shot on the ground straight at a defender who faces it: at any shooting
// pace and wherever in a tick's step the ball reaches him, his legs stop it.
// A tick's step is longer than a leg is thick, so the body must be met along
// the ball's path, not only where the tick leaves the ball.
TEST_F(BallBodyTest, AGroundShotAtADefenderIsMetWhateverItsPace) {
  for (float speed : {24.0f, 32.0f, 40.0f, 46.0f}) {
    for (int phase = 0; phase < 4; ++phase) {
      SetUp();
      MatchPlayer* p = Player(1, 1);
      Stand(p, 0, 1200);
      p->body->SetHeading(-0.5f);
      Shoot(600 + speed * phase / 4, speed, Player(0, 1));
      g_posted.clear();
      ASSERT_TRUE(PlayUntilHit()) << speed << " phase " << phase;
      EXPECT_EQ(LastEvent(), 74) << speed << " phase " << phase;
      // Met in front of him, and the ball's pace toward goal mostly gone.
      EXPECT_LT(BALL_state.position[2], 1200.0f) << speed << " phase " << phase;
      EXPECT_LT(BALL_state.velocity[2], 0.7f * speed) << speed << " phase " << phase;
      TearDown();
    }
  }
}

// A goal-bound ball he stops is a save when the other side played it. A
// shot already counted is not counted again, and it is a save only when it
// was counted on target; a ball no shot sent (a deflection, a header) is a
// shot on target and the save.
TEST_F(BallBodyTest, GoalkeeperSavesCountOnlyAgainstTheOtherSide) {
  enum Counted { NONE, ON, OFF };
  struct Row {
    const char* name;
    bool ownKicker;
    int periodType;
    Counted counted;  // the shot's own count at its strike
    int shots, onGoal, saves;
  } rows[] = {
      {"a ball of the other side no shot sent", false, 0, NONE, 1, 1, 1},
      {"a shot counted on target", false, 0, ON, 1, 1, 1},
      {"a shot counted wide", false, 0, OFF, 1, 0, 0},
      {"in a shoot-out", false, 4, NONE, 0, 0, 0},
      {"his own side's ball", true, 0, NONE, 0, 0, 0},
  };
  for (const Row& r : rows) {
    SetUp();
    // He faces the shot, his left leg in its path.
    MatchPlayer* keeper = Player(1, 0);
    Stand(keeper, 0, 2720);
    keeper->body->SetHeading(-0.5f);
    MatchPlayer* shooter = r.ownKicker ? Player(1, 2) : Player(0, 1);
    PlayerMatchStats shooterRow{}, keeperRow{};
    shooter->statsRow = &shooterRow;
    keeper->statsRow = &keeperRow;
    AI_clock.periodType = r.periodType;
    Shoot(2400, 22, shooter);
    CONTACT_lastShot = ShotNote{-1, nullptr};
    if (r.counted != NONE) {
      STATS_recordShot(0, shooter->playerId, r.counted == ON);
      CONTACT_noteShot(shooter);
    }
    ASSERT_TRUE(AI_isHistoryEntryValidA()) << r.name << ": the shot must be goal-bound";
    g_posted.clear();
    ASSERT_TRUE(PlayUntilHit()) << r.name;
    EXPECT_EQ(LastEvent(), 124) << r.name;
    EXPECT_EQ(STATS_block.teams[0].shotAttempts, r.shots) << r.name;
    EXPECT_EQ(STATS_block.teams[0].shotsOnGoal, r.onGoal) << r.name;
    EXPECT_EQ(STATS_block.teams[1].saves, r.saves) << r.name;
    // The rows agree with the teams: the keeper's save, and the attempt
    // counted here (a counted shot's went to the shooter's set-up row).
    EXPECT_EQ(shooterRow.shotAttempts, r.counted == NONE ? r.shots : 0) << r.name;
    EXPECT_EQ(keeperRow.saves, r.saves) << r.name;
    shooter->statsRow = keeper->statsRow = nullptr;
    TearDown();
  }
}

TEST_F(BallBodyTest, APlayerLyingDownBlocksAShot) {
  std::string error;
  ASSERT_TRUE(seamtest::LoadBank("seq LYING kind=17 duration=100\n", &error)) << error;
  const Animation::Bank::Sequence* lying = Animation::SequenceBank::FindByName("LYING");
  struct Row {
    const char* name;
    bool lies, ownKicker;
    int event;
  } rows[] = {
      {"standing", false, false, 74},
      {"lying in the shot's path", true, false, 125},
      {"lying, his own side's ball", true, true, 126},
  };
  for (const Row& r : rows) {
    SetUp();  // the pool emptied
    MatchPlayer* p = Player(1, 1);
    Stand(p, 0, 2440);  // short of the goal area, which the shot is to enter
    if (r.lies) {
      p->task = 6;
      p->body->SetController(Animation::ClipNode(lying, 1.0f), 0.0f, 0.0f);
    }
    Shoot(2200, 28, r.ownKicker ? Player(1, 2) : Player(0, 1));
    g_posted.clear();
    ASSERT_TRUE(PlayUntilHit()) << r.name;
    EXPECT_EQ(LastEvent(), r.event) << r.name;
    p->body->SetController(nullptr, 0.0f, 0.0f);
    TearDown();
  }
  Animation::SequenceBank::Clear();
}

// The reach is measured from the waist's height (bone 3) unless a run-up
// blend plays, which stands for an upright runner. A dive or a slide played
// by a sequence node brings the waist down and reaches farther.
TEST_F(BallBodyTest, TheReachFollowsTheWaistUnlessARunUpBlendPlays) {
  std::string error;
  ASSERT_TRUE(seamtest::LoadBank("seq LYING kind=17 duration=100\n", &error)) << error;
  const Animation::Bank::Sequence* lying = Animation::SequenceBank::FindByName("LYING");
  struct Row {
    const char* name;
    int type;  // 0: no controller
    bool tested;
  } rows[] = {
      {"no controller", 0, true},
      {"a sequence node (a dive)", Animation::ANIMCTRL_SEQUENCENODE, true},
      {"a run-up", Animation::ANIMCTRL_BLEND, false},
  };
  for (const Row& r : rows) {
    SetUp();  // the pool emptied
    MatchPlayer* p = Target();
    const float* at = p->body->GetPosition();
    const float sunk[3] = {at[0], -36.0f, at[2]};  // the waist 36 up: a reach of about 125
    p->body->SetPosition(sunk);
    if (r.type == Animation::ANIMCTRL_BLEND) {
      const float far[3] = {0.0f, 0.0f, -400.0f};
      Animation::AnimationController* c = Animation::RunUpTo(p->body, far, 0.5f, 5.0f);
      ASSERT_NE(c, nullptr);
      p->body->SetController(c, 0.0f, 0.0f);
    } else if (r.type) {
      ASSERT_NE(Animation::PlayClip(p->body, lying, 0.0f, 0.0f), nullptr);
      ASSERT_EQ(p->body->GetCurrent()->GetType(), r.type);
    }
    const float centre[3] = {0, 20, 100}, v[3] = {0, 0, -12};
    Fire(centre, v);
    EXPECT_FALSE(BALL_collideWithPlayer(p, true)) << r.name;  // nothing of him out there
    EXPECT_EQ(p->bodyTestTick == kNow, r.tested) << r.name;
    p->body->SetController(nullptr, 0.0f, 0.0f);
    TearDown();
  }
  Animation::SequenceBank::Clear();
}

TEST_F(BallBodyTest, ReachOfTheCapsuleTest) {
  MatchPlayer* p = Target();
  struct Row {
    float height, reach;
  } rows[] = {{72, 48}, {90, 48}, {70, 48}, {36, 124.707657f}, {0, 144}, {-36, 124.707657f}, {-100, 48}};
  for (const Row& r : rows) EXPECT_NEAR(BALL_getBodyReach(p, r.height), r.reach, 1e-3f) << r.height;
  p->positionIndex = 0;
  EXPECT_EQ(BALL_getBodyReach(p, 72), 144.0f);
}

// Over many random paths past a posed body (with and without the previous
// frame's pose): a miss leaves the ball as it was to the last bit; a hit puts
// its centre on the struck capsule's surface (R from the axis, R + 0.5 for
// an overlap) unless the grass lifted it.
TEST_F(BallBodyTest, RandomPathsMissCleanlyOrLandOnTheSurface) {
  MatchPlayer* p = Target();
  std::mt19937 rng(20051);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  int hits = 0, misses = 0;
  for (int n = 0; n < 10000; ++n) {
    PlayerBody* body = p->body;
    body->SetHeading(0.5f * unit(rng));
    const float at[3] = {10 * unit(rng), 0, 10 * unit(rng)};
    body->SetPosition(at);
    body->speed = 6 + 5 * unit(rng);
    body->facingRequest = body->GetHeading();
    Animation::BodyPose(body);
    body->EndFrame();  // this pose becomes the previous one ...
    if (n % 2) body->EndFrame();  // ... or, every other path, none
    body->SetHeading(body->GetHeading() + (0.05f * unit(rng)));
    const float moved[3] = {at[0] + 4 * unit(rng), 0, at[2] + 4 * unit(rng)};
    body->SetPosition(moved);
    const float centre[3] = {40 * unit(rng), 50 + 50 * unit(rng), 40 * unit(rng)};
    const float v[3] = {20 * unit(rng), 10 * unit(rng), 20 * unit(rng)};
    Fire(centre, v);
    BALL_state.curl = 0.1f * unit(rng);
    BallState before;
    std::memcpy(&before, &BALL_state, sizeof before);
    float normal[3], motion[3];
    int part = -1;
    if (!BALL_testBodyParts(p, normal, motion, &part)) {
      ++misses;
      EXPECT_EQ(part, BODY_PART_NONE);
      ASSERT_EQ(std::memcmp(&before, &BALL_state, sizeof before), 0) << "path " << n;
      continue;
    }
    ++hits;
    ASSERT_GE(part, 0);
    ASSERT_LT(part, BODY_CAPSULE_COUNT);
    EXPECT_NEAR(std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]), 1.0f, 1e-3f);
    const float* c = BALL_state.position;
    if (c[1] == 0.0f) continue;  // lifted to the grass
    const BodyMatrix* pose = Animation::BodyPose(body);
    const float* a = pose[BODY_CAPSULES[part].boneA].m + 12;
    const float* b = pose[BODY_CAPSULES[part].boneB].m + 12;
    float ab[3], ac[3];
    for (int k = 0; k < 3; ++k) ab[k] = b[k] - a[k], ac[k] = c[k] + (k == 1 ? BALL_RADIUS : 0.0f) - a[k];
    const float l2 = ab[0] * ab[0] + ab[1] * ab[1] + ab[2] * ab[2];
    const float t = (ac[0] * ab[0] + ac[1] * ab[1] + ac[2] * ab[2]) / l2;
    float off = 0;
    for (int k = 0; k < 3; ++k) off += (ac[k] - t * ab[k]) * (ac[k] - t * ab[k]);
    const float R = BODY_CAPSULES[part].radius + BALL_RADIUS;
    EXPECT_GE(std::sqrt(off), R - 0.01f) << "path " << n << " part " << part;
    EXPECT_LE(std::sqrt(off), R + 0.51f) << "path " << n << " part " << part;
  }
  // Both outcomes are well represented.
  EXPECT_GT(hits, 1000);
  EXPECT_GT(misses, 1000);
}

// Hand-made poses for the two degenerate capsules.
TEST_F(BallBodyTest, DegenerateCapsulesGiveASurface) {
  BodyMatrix pose[BODY_BONES] = {};
  auto put = [&](int bone, float x, float y, float z) {
    pose[bone].m[12] = x, pose[bone].m[13] = y, pose[bone].m[14] = z;
  };
  const float r = 4.0f, R = r + BALL_RADIUS;
  struct Row {
    const char* name;
    float b[3];        // bone b (bone a at (0, 50, 0))
    float centre[3];   // the ball's centre, at rest one tick
    float v[3];
    float normal[3];
  } rows[] = {
      // Bones that coincide are a sphere about bone a.
      {"a sphere", {0, 50, 0}, {3, 54, 0}, {0, 0, 0}, {0.6f, 0.8f, 0}},
      // A centre on the axis leaves against its motion, up when still.
      {"on the axis, moving", {0, 70, 0}, {0, 60, 0}, {0, 0, -5}, {0, 0, 1}},
      {"on the axis, still", {0, 70, 0}, {0, 60, 0}, {0, 0, 0}, {0, 1, 0}},
  };
  for (const Row& row : rows) {
    put(1, 0, 50, 0);
    put(2, row.b[0], row.b[1], row.b[2]);
    BallState& ball = BALL_state;
    for (int k = 0; k < 3; ++k) {
      ball.position[k] = ball.previousPosition[k] = row.centre[k] - (k == 1 ? BALL_RADIUS : 0.0f);
      ball.velocity[k] = row.v[k];
    }
    float contact[3], normal[3], motion[3] = {0, 0, 0};
    ASSERT_TRUE(BALL_testBodyCapsule(pose, nullptr, 1, 2, r, contact, normal, motion)) << row.name;
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(normal[k], row.normal[k], 1e-5f) << row.name << " " << k;
      const float wantCentre = (k == 1 ? 60.0f : 0.0f) + (R + 0.5f) * row.normal[k];
      if (row.b[1] != 50) {
        EXPECT_NEAR(contact[k] + (k == 1 ? BALL_RADIUS : 0.0f), wantCentre, 1e-4f) << row.name;
      }
    }
    if (row.b[1] == 50) {
      const float d = std::hypot(contact[0], contact[1] + BALL_RADIUS - 50, contact[2]);
      EXPECT_NEAR(d, R + 0.5f, 1e-4f) << row.name;
    }
  }
}

}  // namespace
