// Services of the match rules, referee and set plays that the match calls:
// the rules' lifecycle and tick, the referee and linesmen, set plays,
// penalties and injuries, and the player tasks the rules own.
//
// Stand-in until the rules are built:
// - RULES_reset halts the period clock and stops play (state 8); RULES_tick
//   runs the rules' clock (match/rules/clock.h) each tick, then the
//   stand-in's play flow below, the referee states 7 (period whistle) and
//   11 (shoot-out kick watch), and the referee's tick; RULES_reset and
//   RULES_registerEvents subscribe the clock's event 45 (time up), event 137 (the period is over) and, in a
//   shoot-out, event 50 (the watch ended: a miss). A period start positions
//   for 25 ticks, then the ball is in play (the clock's kick-off wait and
//   dead-ball bits are cleared whenever play starts; an award sets the
//   dead-ball bit and sends the officials to their restart places);
// - a shoot-out period: a second after the spot is ready the kicker
//   (match/rules/shootout.h) stands at it, a second later he shoots at a
//   drawn point across the goal mouth a little wider than the posts; a
//   ball over the goal line between the posts and under the bar is a goal;
// - a goal in a sudden-death period ends the period with the result;
// - restarts: kick-off from the centre, throw-in at the point where the
//   ball left, goal kick and corner at their pitch spots (RULES_restartSpot,
//   from the pitch record), kept in the ball state's restart spot; the
//   restart set-up runs the team positioning for the restart (forced);
//   with restart play on, a period starts with a kick-off set-up at once,
//   and a kick-off is taken 250 ticks after it was awarded (other restarts
//   50) by the first centre player to the second; a throw-in by the
//   positioning's thrower;
//   no fouls are given;
// - SEQUENCE_findContactEvent reads a sequence's event 28;
// - tasks 0 to 3 (RULES_runMoveTask): a CPU player runs to his positioning
//   target (his kick-off spot until the positioning writes targets), a
//   human-controlled one toward his stick point; the other rules tasks hold
//   the body.
// Every other operation is counted (here and in the stand-in log,
// match/core/standin_calls.h) and does nothing.
#pragma once

#include <cstdint>

struct MatchPlayer;
struct PlayerSeat;
class PlayerBody;
namespace Animation {
struct Sequence;
}

// ---- lifecycle -------------------------------------------------------------
void RULES_reset();
void RULES_registerEvents();
void RULES_tick();
void RULES_checkAdvantage(MatchPlayer* player);
void RULES_setupPracticeKick(int flag);
void RULES_setupPracticeSetPiece(int flag);
void REFEREE_setState(int state);

// ---- set plays -------------------------------------------------------------
bool SETPLAY_isInProgress();  // some player is in a task 41 to 47
// A corner is under way (its taker in task 47 with the active mark); the
// stand-in: never.
bool SETPLAY_isCornerInProgress();
void SETPLAY_requestTakerKick(MatchPlayer* taker);
void SETPLAY_chooseReceiver(MatchPlayer* player, int index);
bool SETPLAY_isReceiverWaiting(MatchPlayer* player);
void SETPLAY_orderWall(MatchPlayer* player, int order);
void SETPLAY_leaveTask(MatchPlayer* player);
void CORNER_requestKick(MatchPlayer* taker, float heading);
// The frame of the sequence's event 28; false when it has none.
bool SEQUENCE_findContactEvent(const Animation::Sequence* sequence, int32_t* frame);

// ---- penalties and injuries -------------------------------------------------
// 0 to 4 from the stick of the player's controller: 2 without a controller
// or with the stick pushed less than half way, else by its x: full left 0,
// left 1, right 3, full right 4.
int PENALTY_readStickSide(MatchPlayer* player);

// ---- restarts and tasks ----------------------------------------------------
// Where a restart of a game-state kind is taken (0 kick-off, 1 throw-in,
// 2 corner, 3 goal kick) given the point where the ball left the pitch;
// false for other kinds.
bool RULES_restartSpot(int kind, const float* outPoint, float* spot);
// One tick of rules tasks 0 to 3 for a seat.
void RULES_runMoveTask(PlayerSeat* seat);
// Whether a task is the rules' and holds the body (4 to 12, 25, 26, 40-47).
bool RULES_isHoldTask(int task);

// ---- records the statistics read ------------------------------------------
// The rules' flag word; RULESF_SHOOTOUT: the match went to a shoot-out.
constexpr uint32_t RULESF_SHOOTOUT = 0x20;
extern uint32_t RULES_flags;
// The last foul: fouler and fouled player (null when none), where it was.
struct RulesFoulRecord {
  float position[3];
  MatchPlayer* fouler;
  MatchPlayer* fouled;
};
extern RulesFoulRecord RULES_foul;

// ---- stand-in controls -----------------------------------------------------
struct RulesStandin {
  int calls = 0;  // operations without a behaviour of their own
  const char* last = nullptr;
  int resets = 0;
  int ticks = 0;  // RULES_tick calls since the period started
  int refereeState = 0;
  // The restart play waits for: its state (0 kick-off, 1 throw-in, 2 corner,
  // 3 goal kick), the team taking it and the spot.
  bool restartPending = false;
  int restartState = 0;
  int restartTeam = 0;
  float restartSpot[3] = {0, 0, 0};
  int restarts[4] = {0, 0, 0, 0};  // restarts taken, by state
  // A goal kick or free kick whose taker steps up in task 40 waits for his
  // kick instead of the restart wait; how many did.
  int32_t restartKickSerial = 0;  // the ball's kick serial at the award
  int takerKicks[2] = {0, 0};  // goal kicks, free kicks
};
RulesStandin& RULES_standin();
// On: the stand-in takes kick-offs and restarts and sends the ball out of
// play (headless matches); off (the default, kept by the frame's tests):
// play starts with the ball left where it lies.
void RULES_setRestartPlay(bool on);
void RULES_standinReset();
