// A scripted human in a whole stand-in match plays each of his passing
// kicks from the pad: the ball leaves at the kick's contact frame for the
// target the action solved, a receiver the kick names meets the ball, and
// the same seed gives the same state.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "anim/body.h"
#include "anim/matchbank.h"
#include "match/core/aicmd.h"
#include "match/core/aiframe.h"
#include "match/core/ballstate.h"
#include "match/core/field.h"
#include "match/core/hashstate.h"
#include "match/core/matchstate.h"
#include "match/core/matchstats.h"
#include "match/core/matchteam.h"
#include "match/core/tests/team_setup.h"
#include "match/players/ballcontact.h"
#include "match/players/controller.h"
#include "match/players/firstrequest.h"
#include "match/players/passmath.h"
#include "match/players/pendingtouch.h"
#include "match/players/receive.h"
#include "match/players/tests/pad_input.h"
#include "match/players/tests/pass_fixture.h"
#include "match/players/traptask.h"
#include "match/rules/practice.h"
#include "match/rules/referee.h"
#include "platform/byteorder.h"
#include "platform/settings.h"
#include "presentation/standin_stoppageanswer.h"

namespace {

constexpr float kHalfLength = 2760.0f;  // the stand-in match's pitch is 5520 long
// The contact frames of the stand-in bank's KICK_PASS and KICK_SHOT.
constexpr int kPassContact = 12, kKickContact = 16;

// Pad channels: the move stick (0 up, 1 right), the buttons.
constexpr int kThroughButton = 6, kShotButton = 7, kPassButton = 8, kLobButton = 9;

constexpr int kPressTick = 15;  // after the ball is his

// The first kick the human's player starts and the strike it comes to.
struct Strike {
  int tick = -1, ticks = 0;
  float target[3] = {};
  MatchPlayer* receiver = nullptr;
};
// The human's kick once it has left his foot: the kick's note (annotation)
// carries its target, arrival and receiver.
void NoteStrike(MatchPlayer* me, int32_t serialBefore, Strike* out) {
  const KickAnnotation& a = CONTACT_kickAnnotation;
  if (out->tick >= 0 || BALL_state.lastKicker != me || BALL_state.kickSerial == serialBefore ||
      a.serial != BALL_state.kickSerial)
    return;
  out->tick = AI_clock.matchTick;  // read after the tick, as the kick's start is
  out->ticks = a.arrivalTick - out->tick;
  for (int i = 0; i < 3; ++i) out->target[i] = a.target[i];
  out->receiver = a.receiver;
}

// Where the human gets the ball (z in his attack frame, from the middle),
// a teammate placed for him, the stick and the button he holds.
struct Script {
  const char* name;
  float x, z;
  float mateX, mateZ;
  int stickX, stickY;
  int button, holdTicks;
  bool modifier;
  int contactFrame;
  bool names;  // the kick names a receiver
};

struct Played {
  MatchPlayer* mate = nullptr;
  int pressed = 0;   // the tick the button went down
  int started = -1;  // the tick his kick began
  float solved[3] = {};
  Strike strike;
  float landed[3] = {};  // the ball when the flight time is up
  int stateAtLanding = -1;
  bool met = false;      // the named receiver took the ball or stood at it
  MatchPlayer* caught = nullptr;  // who took the ball in its flight, before it came down
  // The statistics the pass added, read on the last tick the named receiver
  // had the ball: his team's attempts and completions, the passer's, the
  // receiver's balls received.
  int teamAttempts = -1, teamCompleted = -1, passerAttempts = -1, received = -1;
  uint64_t hash = 0;
};

struct PassCounts {
  int teamAttempts, teamCompleted, passerAttempts, received;
};
PassCounts CountPasses(const MatchPlayer* passer, const MatchPlayer* receiver) {
  const TeamMatchStats& t = STATS_block.teams[passer->team->side];
  return {t.passAttempts, t.passesCompleted, passer->statsRow ? passer->statsRow->passAttempts : -1,
          receiver && receiver->statsRow ? receiver->statsRow->ballsReceived : -1};
}

void Pad(int stickX, int stickY, int button, bool held, bool modifier) {
  padinput::Write(stickX, stickY, button, held, modifier);
}

void Tick() { AI_tick(0x10000, 60 * 0x10000 / 50); }

Played PlayScript(const Script& s, int32_t seed) {
  Played out;
  teamsetup::ClearMatch();
  teamsetup::FillMatchSetup();
  passtest::LoadShippedTuning();
  SettingsStore::Instance()->SetInt("HALF_SECONDS", 600);  // the period outlasts the script
  // The named receiver meets a pass with his trap.
  teamsetup::StartWholeMatch(seed, true);
  AI_startHalf();
  // Controller 0 takes the home side; the match plays on until the ball is
  // in play, the human tapping pass once the teams are set to kick off when
  // his side has it (a human kick-off taker has no action context: he kicks
  // off on his 30-second timeout).
  uint8_t setup[16] = {};
  AICMD_write(AICMD_CONTROLLERSETUP, setup, sizeof setup);
  for (int t = 0; t < 2400 && AI_state.gameState != GAMESTATE_INPLAY; ++t)
    Pad(0, 0, kPassButton, t >= 240 && t % 10 == 9, false), Tick();
  EXPECT_EQ(AI_state.gameState, GAMESTATE_INPLAY);
  // Past the kick-off's own kick, its reception and first-time windows.
  for (int t = 0; t < 120; ++t) Pad(0, 0, 0, false, false), Tick();
  // A kick-off tap that nobody collected went out of play: the script starts
  // in open play all the same, past the restart and its own kick.
  if (AI_state.gameState != GAMESTATE_INPLAY) {
    for (int t = 0; t < 3000 && AI_state.gameState != GAMESTATE_INPLAY; ++t)
      Pad(0, 0, kPassButton, t % 10 == 9, false), Tick();
    for (int t = 0; t < 120; ++t) Pad(0, 0, 0, false, false), Tick();
  }
  EXPECT_EQ(AI_state.gameState, GAMESTATE_INPLAY);

  // The human's player gets the ball at the script's spot, his teammate ahead.
  HumanController* c = CONTROLLER_get(0);
  MatchPlayer* me = c->player;
  EXPECT_NE(me, nullptr);
  if (!me) return out;
  const float dir = me->team->attackDir ? -1.0f : 1.0f;  // +z for a side attacking +z
  EXPECT_EQ(FIELD_pitch.halfLength, kHalfLength);
  teamsetup::Place(me, s.x * dir, dir * s.z);
  MatchPlayer* mate = nullptr;
  for (int i = 1; i < me->team->playerCount && !mate; ++i)
    if (me->team->players[i] != me) mate = me->team->players[i];
  teamsetup::Place(mate, s.mateX * dir, dir * s.mateZ);
  // Everyone else starts along the far touchline, out of the play.
  for (int side = 0; side < 2; ++side)
    for (int i = 0; i < AI_teams[side].playerCount; ++i) {
      MatchPlayer* p = AI_teams[side].players[i];
      if (p != me && p != mate)
        teamsetup::Place(p, dir * 1650.0f, dir * (-1200.0f + 110.0f * (i + 11 * side)));
    }
  // The ball is set down at his feet: written into the state alone, it would
  // go on along the flight it had, and his dribble would run after it.
  const float feet[3] = {me->body->GetPosition()[0], 0.0f, me->body->GetPosition()[2]};
  BALL_place(feet, false);
  // He collects it as the trap hands a ball over: the ball his, the
  // reception's dribble on.
  // The ball comes to him from nowhere: a pass of the kick-off's course that
  // still names him, and the touch he reserved for it, are not this ball's (a
  // named receiver keeps his reserved touch through a stand, and that touch
  // would hold his kick back until its tick).
  BALL_setIntendedReceiver(nullptr);
  TRAP_chooseStandAnimation(me, 0);
  BALL_takePossession(me, false);
  const ReceiveRequest run{Animation::SequenceBank::FindByName("RECEIVE_RUN"), me->body->speed, 0.0f, 1.0f};
  RECEIVE_start(nullptr, me, &run, nullptr);
  const int32_t serialBefore = BALL_state.kickSerial;
  const PassCounts countsBefore = CountPasses(me, mate);

  out.mate = mate;
  out.pressed = AI_clock.matchTick + kPressTick + 1;
  for (int t = 0; t < 300; ++t) {
    Pad(s.stickX, s.stickY * static_cast<int>(dir), s.button, t >= kPressTick && t < kPressTick + s.holdTicks,
        s.modifier);
    Tick();
    // His dribble's touches before the kick are kicks of his too: the
    // strike is the kick's, once it has started.
    if (out.started >= 0) NoteStrike(me, serialBefore, &out.strike);
    const Animation::Bank::Sequence* seq = me->body->GetCurrentSequence();
    if (out.started < 0 && seq && seq->GetKindCode() == 1) {
      out.started = AI_clock.matchTick;
      for (int i = 0; i < 3; ++i) out.solved[i] = FIRSTREQUEST_stats().lastTarget[i];
    }
    const Strike& k = out.strike;
    if (k.tick >= 0 && AI_clock.matchTick < k.tick + k.ticks && !out.caught && BALL_state.owner &&
        BALL_state.owner != me)
      out.caught = BALL_state.owner;
    if (k.tick >= 0 && AI_clock.matchTick == k.tick + k.ticks) {
      for (int i = 0; i < 3; ++i) out.landed[i] = BALL_state.position[i];
      out.stateAtLanding = AI_state.gameState;
      if (k.receiver && PASS_planar(BALL_state.position, k.receiver->body->GetPosition()) < 48.0f)
        out.met = true;
    }
    if (k.receiver && k.tick >= 0 && BALL_state.owner == k.receiver) {
      out.met = true;
      const PassCounts now = CountPasses(me, k.receiver);
      out.teamAttempts = now.teamAttempts - countsBefore.teamAttempts;
      out.teamCompleted = now.teamCompleted - countsBefore.teamCompleted;
      out.passerAttempts = now.passerAttempts - countsBefore.passerAttempts;
      out.received = now.received - countsBefore.received;
    }
  }
  out.hash = AI_hashState();
  AI_exit();
  DIRECTOR_setPlaying(false);
  return out;
}

class ScriptedPassTest : public ::testing::Test {
 protected:
  void TearDown() override {
    Animation::SequenceBank::Clear();
    SettingsStore::Instance()->Shutdown();
  }
};

TEST_F(ScriptedPassTest, HumanKicksLeaveAtTheContactFrameForTheSolvedTargetAndRepeat) {
  const float hl = kHalfLength;
  const Script scripts[] = {
      {"pass", 0, -300, 0, 500, 0, 100, kPassButton, 1, false, kPassContact, true},
      {"lob through", 0, -300, 0, 500, 0, 100, kThroughButton, 1, true, kKickContact, true},
      {"lob", 0, 200, 100, 1500, 0, 100, kLobButton, 8, false, kKickContact, false},
      {"cross", -1400, hl - 600, 0, hl - 450, 100, 0, kLobButton, 8, false, kKickContact, false},
      {"clearance", 0, -hl + 600, 0, -hl + 1500, 0, 100, kShotButton, 1, false, kKickContact, false},
  };
  for (const Script& s : scripts) {
    SCOPED_TRACE(s.name);
    const Played first = PlayScript(s, 31);
    const Strike& k = first.strike;
    // His press (or release) started the kick, and the strike came on its
    // contact frame (the start tick plays the first frame).
    ASSERT_GE(first.started, first.pressed);
    ASSERT_GE(k.tick, 0);
    EXPECT_EQ(k.tick - first.started, s.contactFrame - 1);
    // The ball went for the target the action solved and came down there;
    // a cross the draw leaves beyond the goal line goes out before it lands
    // and play restarts.
    EXPECT_EQ(PASS_planar(k.target, first.solved), 0.0f);
    // A teammate who stands near a lob may take it before it comes down;
    // only he may.
    if (first.caught)
      EXPECT_EQ(first.caught, first.mate);
    else if (std::fabs(k.target[2]) <= hl)
      EXPECT_LT(PASS_planar(first.landed, k.target), 24.0f);
    else
      EXPECT_NE(first.stateAtLanding, GAMESTATE_INPLAY);
    // A pass names the teammate he aimed at, and that teammate gets the ball.
    EXPECT_EQ(k.receiver, s.names ? first.mate : nullptr);
    EXPECT_TRUE(!k.receiver || first.met) << "target " << k.target[0] << " " << k.target[2] << " landed "
                                          << first.landed[0] << " " << first.landed[2] << " mate task "
                                          << (first.mate ? first.mate->task : -1);
    // A pass and its reception count once each, however many steps (the
    // trap's hand-over, the reception's start) take the ball for him. (The
    // lobbed through ball is a kick to a point, which counts as no pass.)
    if (s.button == kPassButton && first.met) {
      EXPECT_EQ(first.teamAttempts, 1);
      EXPECT_EQ(first.teamCompleted, 1);
      EXPECT_EQ(first.passerAttempts, 1);
      EXPECT_EQ(first.received, 1);
    }
    TearDown();
    EXPECT_EQ(PlayScript(s, 31).hash, first.hash);
  }
}

}  // namespace
