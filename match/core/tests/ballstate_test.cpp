// Possession, placing and the ball in a goalkeeper's hands.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "anim/matchbody.h"
#include "anim/locomotion.h"
#include "anim/matchbank.h"
#include "anim/startup.h"
#include "match/core/matchstats.h"
#include "match/core/tests/ball_testutil.h"
#include "match/players/pendingtouch.h"
#include "match/players/playerquery.h"
#include "match/players/tests/seam_fixture.h"
#include "match/players/traptask.h"
#include "platform/file.h"
#include "platform/math.h"
#include "platform/memory.h"
#include "shell/matchsetup.h"

namespace {

using balltest::BallStage;
using balltest::g_posted;
using balltest::Ids;
using balltest::Player;

class BallPossessionTest : public BallStage {};

TEST_F(BallPossessionTest, TakeAndReleaseTable) {
  MatchPlayer* a = Player(0, 1);
  MatchPlayer* b = Player(0, 2);
  MatchPlayer* c = Player(1, 1);
  // Nobody and no receiver: team 2; a receiver alone names his side.
  EXPECT_EQ(BALL_getPossessingTeam(), 2);
  BALL_setIntendedReceiver(c);
  EXPECT_EQ(BALL_getPossessingTeam(), 1);
  BALL_setIntendedReceiver(nullptr);

  // A release by a non-owner posts and changes nothing.
  BALL_releasePossession(a, true, true);
  EXPECT_TRUE(g_posted.empty());

  // The first take changes the side: 89 (in play), then 27; bit 5 by atFeet.
  BALL_takePossession(a, true);
  EXPECT_EQ(Ids(), (std::vector<int>{89, 27}));
  uint32_t flags;
  std::memcpy(&flags, g_posted[0].payload + 4, 4);
  EXPECT_EQ(flags, 0x1000u);
  EXPECT_TRUE(BALL_state.flags & BALLF_AT_FEET);
  EXPECT_EQ(BALL_getPossessingTeam(), 0);

  // The owner again: 27 only, and bit 5 follows the argument.
  g_posted.clear();
  BALL_takePossession(a, false);
  EXPECT_EQ(Ids(), (std::vector<int>{27}));
  EXPECT_FALSE(BALL_state.flags & BALLF_AT_FEET);

  // Three owners in turn give the chain; the third changes side.
  BALL_takePossession(b, true);
  g_posted.clear();
  BALL_takePossession(c, true);
  EXPECT_EQ(Ids(), (std::vector<int>{89, 27}));
  EXPECT_EQ(BALL_state.owner, c);
  EXPECT_EQ(BALL_state.previousOwner, b);
  EXPECT_EQ(BALL_state.ownerBeforeThat, a);
  EXPECT_EQ(BALL_getLastPlayer(), c);

  // Release: 52 then 28; the chain moves on.
  g_posted.clear();
  BALL_releasePossession(c, true, true);
  EXPECT_EQ(Ids(), (std::vector<int>{52, 28}));
  EXPECT_EQ(BALL_state.owner, nullptr);
  EXPECT_EQ(BALL_state.previousOwner, c);
  EXPECT_EQ(BALL_state.ownerBeforeThat, b);
  EXPECT_EQ(BALL_getLastPlayer(), c);
}

// The team records follow the ball: a new owner is his team's focus player,
// his side has the ball and the other not, the deflectors and the restart
// taker of a ball in play are gone, and his time on the ball starts at 0.
TEST_F(BallPossessionTest, NewOwnerWritesTeamAndMatchRecords) {
  balltest::WireTeams();
  AI_teams[0].opponent = &AI_teams[1];
  AI_teams[1].opponent = &AI_teams[0];
  AI_state.gameState = 9;
  MatchPlayer* a = Player(0, 1);
  MatchPlayer* c = Player(1, 2);
  BALL_takePossession(a, true);
  EXPECT_EQ(AI_teams[0].hasPossession, 1);
  EXPECT_EQ(AI_teams[0].focusPlayer, a);

  AI_state.ownerTicks = 40;
  AI_state.restartTaker = a;
  AI_teams[0].deflector = AI_teams[1].deflector = a;
  BALL_takePossession(a, true);  // the same owner keeps his time
  EXPECT_EQ(AI_state.ownerTicks, 40);
  BALL_takePossession(c, true);
  EXPECT_EQ(AI_state.ownerTicks, 0);
  EXPECT_EQ(AI_teams[1].hasPossession, 1);
  EXPECT_EQ(AI_teams[0].hasPossession, 0);
  EXPECT_EQ(AI_teams[1].focusPlayer, c);
  EXPECT_EQ(AI_teams[0].deflector, nullptr);
  EXPECT_EQ(AI_teams[1].deflector, nullptr);
  EXPECT_EQ(AI_state.restartTaker, nullptr);

  // A release that clears the markers leaves neither side in possession.
  AI_state.ownerTicks = 12;
  BALL_releasePossession(c, true, false);
  EXPECT_EQ(AI_state.ownerTicks, 0);
  EXPECT_EQ(AI_teams[0].hasPossession + AI_teams[1].hasPossession, 0);
}

// Through each restart: the set-up hands the ball to the taker (no
// reception of the kick that went out), his strike lets it go and takes it
// back (nothing either), and the restart's kick is received once by each
// player who takes it, however often he takes it again.
TEST_F(BallPossessionTest, EveryRestartCountsOneReceptionPerPlayerAndKick) {
  balltest::WireTeams();
  AI_teams[0].opponent = &AI_teams[1];
  AI_teams[1].opponent = &AI_teams[0];
  MatchSetup* setup = MatchSetup::Instance();
  *setup = MatchSetup();
  for (int side = 0; side < 2; ++side)
    for (int i = 0; i < 3; ++i) {
      setup->teams[side].players[i].playerId = 1000 * (side + 1) + i;
      Player(side, i)->playerId = 1000 * (side + 1) + i;
    }
  auto received = [](const MatchPlayer* p) {
    const PlayerMatchStats* row = STATS_findRow(p->team->side, p->playerId);
    return row ? static_cast<int>(row->ballsReceived) : -1;
  };
  auto kick = [](MatchPlayer* p, int kind) {
    BALL_setLastKicker(p, kind);
    ++BALL_state.kickSerial;
    BALL_releasePossession(p, false, true);
  };
  struct Restart {
    const char* name;
    int state;
    int taker;  // side 0's player
  } restarts[] = {{"goal kick", GAMESTATE_GOALKEEPER, 0}, {"throw-in", GAMESTATE_THROWIN, 1},
                  {"free kick", GAMESTATE_FREEKICK, 1}};
  for (const Restart& r : restarts) {
    MatchPlayer* shooter = Player(1, 2);
    MatchPlayer* taker = Player(0, r.taker);
    MatchPlayer* mate = Player(0, 2);
    MatchPlayer* rival = Player(1, 1);
    AI_state.gameState = GAMESTATE_INPLAY;
    BALL_takePossession(shooter, true);
    STATS_reset();
    kick(shooter, 1);  // out of play
    AI_state.gameState = r.state;
    BALL_takePossession(taker, true);
    EXPECT_EQ(received(taker), 0) << r.name << ": the set-up's hand-over";
    AI_state.gameState = GAMESTATE_INPLAY;
    BALL_releasePossession(taker, false, true);
    BALL_takePossession(taker, false);
    EXPECT_EQ(received(taker), 0) << r.name << ": his strike takes back his own ball";
    kick(taker, 2);
    BALL_takePossession(mate, true);
    BALL_takePossession(rival, true);  // won off him, no kick between
    BALL_takePossession(mate, true);   // and back
    EXPECT_EQ(received(mate), 1) << r.name;
    EXPECT_EQ(received(rival), 1) << r.name;
    EXPECT_EQ(received(taker), 0) << r.name;
    EXPECT_EQ(received(shooter), 0) << r.name;
    // The next kick is a new one to receive.
    kick(mate, 2);
    BALL_takePossession(taker, true);
    EXPECT_EQ(received(taker), 1) << r.name;
  }
  *setup = MatchSetup();
  STATS_reset();
}

TEST_F(BallPossessionTest, SideChangeFlagsByThirds) {
  // Side 0 defends -z (third line -920); side 1 defends +z.
  struct Row {
    const char* name;
    float takerZ, ownerZ;
    int gameState;
    uint32_t flags;
  } rows[] = {
      {"taker in his own third", -1000, 0, 9, 0x400 | 0x1000},
      {"old owner in his own third", 0, 1000, 9, 0x800 | 0x1000},
      {"neither, out of play", 0, 0, 1, 0},
      {"both: the taker's flag only", -1000, 1000, 1, 0x400},
  };
  for (const Row& r : rows) {
    BALL_resetForPeriod();
    AI_state.gameState = 9;
    BALL_takePossession(Player(1, 1), false);
    Stand(Player(1, 1), 0, r.ownerZ);
    Stand(Player(0, 1), 0, r.takerZ);
    AI_state.gameState = r.gameState;
    g_posted.clear();
    BALL_takePossession(Player(0, 1), false);
    ASSERT_EQ(g_posted.front().id, 89) << r.name;
    uint32_t flags;
    std::memcpy(&flags, g_posted[0].payload + 4, 4);
    EXPECT_EQ(flags, r.flags) << r.name;
  }
}

TEST_F(BallPossessionTest, PlacingKeepsBitsZeroTwoAndFive) {
  BALL_state.flags = BALLF_OUT_OF_PLAY | BALLF_GOAL | BALLF_GOAL_FOR_KICKER | BALLF_AT_FEET | BALLF_KEEP_TARGET;
  const int serial = BALL_state.kickSerial;
  const float at[3] = {100, 0, -50};
  BALL_place(at, false);
  EXPECT_EQ(BALL_state.flags, BALLF_OUT_OF_PLAY | BALLF_GOAL_FOR_KICKER | BALLF_AT_FEET);
  EXPECT_EQ(BALL_state.kickSerial, serial + 1);
  EXPECT_EQ(BALL_state.prediction.atRest, 1);
  EXPECT_EQ(BALL_state.prediction.count, 0);
  EXPECT_EQ(BALL_state.placedPosition[0], 100);
}

TEST_F(BallPossessionTest, LastKickerNotesNearOpponentAndHistory) {
  struct Row {
    float opponentX;
    uint8_t near;
  } rows[] = {{79, 1}, {80, 0}};
  // The opponents are looked up in their team's list.
  static Animation::MatchBody bodies[3];
  static MatchPlayer opponents[3];
  AI_teams[1].playerCount = 3;
  for (int i = 0; i < 3; ++i) {
    opponents[i] = MatchPlayer{};
    opponents[i].body = bodies[i].get();
    opponents[i].positionIndex = i;
    const float at[3] = {500, 0, 500};
    bodies[i]->SetPosition(at);
    AI_teams[1].players[i] = &opponents[i];
  }
  for (const Row& r : rows) {
    const float at[3] = {r.opponentX, bodies[0]->GetPosition()[1], 0};
    bodies[0]->SetPosition(at);
    BALL_setLastKicker(Player(0, 1), 2);
    EXPECT_EQ(BALL_state.opponentNearLastKick, r.near) << r.opponentX;
    EXPECT_EQ(BALL_state.lastKickerBySide[0], Player(0, 1));
  }
  AI_teams[1].playerCount = 0;
  // Every kick is recorded, two from one spot too; more than five keeps the
  // newest five.
  STATS_block.kickCount = 0;
  for (int i = 0; i < 7; ++i) {
    Stand(Player(0, 1), static_cast<float>(i / 2), 0);
    BALL_setLastKicker(Player(0, 1), i);
  }
  const MatchStatisticsBlock& stats = STATS_block;
  ASSERT_EQ(stats.kickCount, 5);  // x = 1, 1, 2, 2, 3
  EXPECT_EQ(stats.kickList[0].position[0], 1);
  EXPECT_EQ(stats.kickList[0].kind, 2);
  EXPECT_EQ(stats.kickList[4].position[0], 3);
  for (int i = 0; i < 4; ++i) {
    Stand(Player(0, 1), static_cast<float>(10 + i), 0);
    BALL_setLastKicker(Player(0, 1), 9);
  }
  EXPECT_EQ(stats.kickCount, 5);
  EXPECT_EQ(stats.kickList[0].position[0], 3);
}

TEST_F(BallPossessionTest, HeadingFromBallAndMaxOfPair) {
  EXPECT_EQ(BALL_getHeadingFrom(BALL_state.position), 0.0f);
  const float east[3] = {BALL_state.position[0] + 10, 0, BALL_state.position[2]};
  EXPECT_FLOAT_EQ(BALL_getHeadingFrom(east), 0.25f);
  BALL_state.apexHeight = 40, BALL_state.position[1] = 12;
  EXPECT_EQ(AI_getMaxOfPair(), 40);
  // The height measure the control actions and shots read is the same pair
  // (a fixed 0 hid every high ball from them).
  EXPECT_EQ(BALL_getHeightMeasure(), 40);
  BALL_state.apexHeight = 0;
  EXPECT_EQ(AI_getMaxOfPair(), 12);
  EXPECT_EQ(BALL_getHeightMeasure(), 12);
}

// The goalkeeper with the ball in his hands, from a hand event of his
// playing sequence.
class BallHandsTest : public BallStage {
 protected:
  void TearDown() override {
    BallStage::TearDown();
    Animation::SequenceBank::Clear();
  }
  // Loads a bank of the catch Hold plays (the hands hold the ball from its
  // start to tick 30, in bone 11) and the sequences of more.
  static bool LoadHands(const std::string& more, std::string* error) {
    return seamtest::LoadBank(("seq KEEPER_CATCH kind=1 duration=40\n"
                               "event 53 0 end=30 bone=11\n" +
                               more)
                                  .c_str(),
                              error);
  }
  void Hold(bool mirrored, float x, float z) {
    ASSERT_NE(Animation::PlayClip(keeper_->body, Animation::SequenceBank::FindByName("KEEPER_CATCH"), 0, 0, 1.0f, 4.0f,
                                  mirrored),
              nullptr);
    Stand(keeper_, x, z);
    BALL_takePossession(keeper_, false);
    BALL_state.holder = keeper_;
    GOALIE_setBallInHands(keeper_, true);
  }
  MatchPlayer* keeper_ = Player(0, 0);
};

TEST_F(BallHandsTest, KeeperLeavingHisAreaInPlayDropsTheBall) {
  std::string error;
  ASSERT_TRUE(LoadHands("", &error)) << error;
  struct Row {
    const char* name;
    int gameState;
    float z;
    bool keeps;
  } rows[] = {
      {"in his area", 9, -2600, true},
      {"out of his area in play", 9, -1500, false},
      {"out of his area, ball out of play", 1, -1500, true},
  };
  for (const Row& r : rows) {
    SetUp();
    AI_state.gameState = r.gameState;
    Hold(false, 0, r.z);
    const int stands = TRAP_counts().stands;
    ASSERT_TRUE(BALL_attachToHolder()) << r.name;
    EXPECT_EQ(BALL_state.holder == keeper_, r.keeps) << r.name;
    EXPECT_EQ(BALL_state.owner == keeper_, r.keeps) << r.name;
    EXPECT_EQ(TRAP_counts().stands - stands, r.keeps ? 0 : 1) << r.name;
    EXPECT_EQ(GOALIE_getBallInHands(keeper_), r.keeps ? 1 : 0) << r.name;
    EXPECT_NEAR(BALL_state.position[2], r.z, 60) << r.name;
    EXPECT_EQ(BALL_heldThisTick, 1);
    // Held this tick: the flight leaves the ball to the holder.
    BALL_update(1);
    EXPECT_EQ(BALL_carrier, BALL_state.holder);
  }
}

TEST_F(BallHandsTest, MirroredCatchUsesTheLeftHand) {
  std::string error;
  ASSERT_TRUE(LoadHands("", &error)) << error;
  for (bool mirrored : {false, true}) {
    SetUp();
    AI_state.gameState = 1;
    Hold(mirrored, 0, -2600);
    ASSERT_TRUE(BALL_attachToHolder());
    const BodyMatrix& hand =
        Animation::BodyPose(keeper_->body)[mirrored ? BODY_BONE_LEFTHAND : BODY_BONE_RIGHTHAND];
    EXPECT_FLOAT_EQ(BALL_state.position[0], hand.m[12]) << mirrored;
    // The test pose holds its hands at the turf: the ball rests on the
    // ground below them, not in it.
    ASSERT_LT(hand.m[13] - BALL_RADIUS + 1.6f, 0.0f);
    EXPECT_FLOAT_EQ(BALL_state.position[1], 0.0f) << mirrored;
  }
}

// Without a hand event, only the ball-in-hands idle holds the ball: at the
// fixed offset on the right hand.
TEST_F(BallHandsTest, BallInHandsIdleHoldsTheBallWithoutAHandEvent) {
  std::string error;
  ASSERT_TRUE(
      LoadHands("seq KEEPER_WITH_BALL2_01_05 kind=7 group=3 duration=30\n"
                "seq KEEPER_NO_BALL3_01_05 kind=7 group=3 duration=30\n",
                &error))
      << error;
  struct Row {
    const char* name;
    bool holds;
  } rows[] = {{"KEEPER_WITH_BALL2_01_05", true}, {"KEEPER_NO_BALL3_01_05", false}};
  for (const Row& r : rows) {
    const char* name = r.name;
    const bool holds = r.holds;
    SetUp();
    AI_state.gameState = 9;
    Hold(false, 0, -2600);
    ASSERT_NE(Animation::PlayClip(keeper_->body, Animation::SequenceBank::FindByName(name), 0, 0), nullptr);
    const float before[3] = {BALL_state.position[0], BALL_state.position[1], BALL_state.position[2]};
    ASSERT_TRUE(BALL_attachToHolder()) << name;
    EXPECT_EQ(GOALIE_isHoldSequence(keeper_->body->GetCurrentSequence()), holds) << name;
    float hand[3];
    const float offset[3] = {7, -4, 6};
    keeper_->body->GetBonePosition(BODY_BONE_RIGHTHAND, offset, hand);
    const float* want = holds ? hand : before;
    EXPECT_FLOAT_EQ(BALL_state.position[0], want[0]) << name;
    // (The test pose's hand is at the turf: the held ball rests on the ground.)
    EXPECT_FLOAT_EQ(BALL_state.position[1], holds ? std::fmax(hand[1] - BALL_RADIUS + 1.6f, 0.0f) : before[1])
        << name;
    EXPECT_FLOAT_EQ(BALL_state.position[2], want[2]) << name;
  }
  EXPECT_FALSE(GOALIE_isHoldSequence(nullptr));
  Animation::SequenceBank::Clear();
}

// In a match the animation system starts over the built skeleton block as
// AI_init hands it on, and the goalkeeper's ball in the ball-in-hands idle
// sits at the right hand of the figure's rest pose: 18 right, 44 up and 3
// forward of the root (tools/data_be/skeleton/skl.txt), the hold's offset
// (7, -4, 6) beyond it, turned with his heading.
TEST_F(BallHandsTest, CarriedBallSitsAtTheRestPoseHandOfTheBuiltFigure) {
  balltest::BuiltFigure figure;
  if (figure.skip) GTEST_SKIP() << figure.why;
  ASSERT_TRUE(figure.ready) << figure.why;
  std::string error;
  ASSERT_TRUE(LoadHands("seq KEEPER_WITH_BALL2_01_05 kind=7 group=3 duration=30\n", &error)) << error;
  const float hand[3] = {18 + 7, 44 - 4, 3 + 6};
  for (float heading : {0.0f, 0.25f, -0.375f, 0.6f}) {
    SCOPED_TRACE(heading);
    SetUp();
    AI_state.gameState = 9;
    Hold(false, 100, -2600);
    ASSERT_NE(
        Animation::PlayClip(keeper_->body, Animation::SequenceBank::FindByName("KEEPER_WITH_BALL2_01_05"), heading, 0),
        nullptr);
    ASSERT_TRUE(BALL_attachToHolder());
    const float s = MATH_sinrev(heading), co = MATH_cosrev(heading);
    EXPECT_NEAR(BALL_state.position[0], 100 + hand[0] * co + hand[2] * s, 1e-3f);
    EXPECT_NEAR(BALL_state.position[1], hand[1] - BALL_RADIUS + 1.6f, 1e-3f);
    EXPECT_NEAR(BALL_state.position[2], -2600 - hand[0] * s + hand[2] * co, 1e-3f);
  }
}

// The kick's receiver value counts only while the note is the current
// kick's.
TEST_F(BallStage, KickReceiverValueIsTheCurrentKicksNote) {
  struct Row {
    int serialBack, kind, value;
  } rows[] = {{0, 2, 2}, {0, 1, 1}, {1, 2, 0}, {0, 0, 0}};
  for (const Row& r : rows) {
    CONTACT_kickAnnotation.serial = BALL_state.kickSerial - r.serialBack;
    CONTACT_kickAnnotation.kind = r.kind;
    EXPECT_EQ(BALL_getKickReceiverValue(), r.value) << r.serialBack << " " << r.kind;
  }
}

// The ticks left of a body's animation: none without a controller or for
// one that plays on; a sequence node's end otherwise.
TEST_F(BallStage, RemainingAnimationTimeCountsToTheNodesEnd) {
  std::string error;
  ASSERT_TRUE(seamtest::LoadBank("seq CLIP kind=1 duration=40\n", &error)) << error;
  const Animation::Bank::Sequence* clip = Animation::SequenceBank::FindByName("CLIP");
  MatchPlayer* p = Player(0, 1);
  EXPECT_EQ(PLAYER_remainingAnimationTime(p), -1.0f);
  p->body->SetController(Animation::Bank::MakeLocomotion(
                             Animation::SequenceBank::FindByName(Animation::LOCOMOTION_RUN_GROUP), 0, 1, 0),
                         0, 0);
  ASSERT_NE(p->body->GetCurrent(), nullptr);
  EXPECT_EQ(PLAYER_remainingAnimationTime(p), -1.0f);
  ASSERT_NE(Animation::PlayClip(p->body, clip, 0, 0, 2.0f, 10.0f), nullptr);
  EXPECT_FLOAT_EQ(PLAYER_remainingAnimationTime(p), 15.0f);  // (40 - 10) / 2
  p->body->SetController(nullptr, 0, 0);
  Animation::SequenceBank::Clear();
}

}  // namespace
