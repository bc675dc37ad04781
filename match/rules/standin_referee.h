// Services of the match rules, referee and set plays that the match calls:
// the rules' clock, the referee and linesmen, set plays, penalties and
// injuries, and the player tasks the rules own. The rules' record, state
// machine and restarts are match/rules/referee.h and restarts.h.
//
// Stand-in until the rules are built:
// - the restart tasks (RULES_standinTasks, run by the rules' tick): with
//   restart play on, a period starts with the rules' kick-off set-up at
//   once; once the rules' set-up has put the game in a restart state (0 to
//   5), the restart is taken 250 ticks (a kick-off) or 50 ticks (the
//   others) after that by the first centre player to the second (a
//   kick-off), the positioning's thrower (a throw-in), the goalkeeper (a
//   goal kick) or the outfield player nearest the spot, who plays it to
//   his nearest teammate and posts event 46 (a penalty's taker shoots at
//   the goal; a goal kick or free kick whose single taker steps up is
//   his own to kick); when play stops (state 8)
//   everybody goes to free play; without restart play a period start
//   positions for 25 ticks, then the ball is in play;
// - a shoot-out period: a second after the spot is ready the kicker
//   (match/rules/shootout.h) stands at it, a second later he shoots at a
//   drawn point across the goal mouth a little wider than the posts and the
//   referee watches the kick (state 11); a ball over the goal line between
//   the posts and under the bar is a goal;
// - SEQUENCE_findContactEvent reads a sequence's event 28;
// - tasks 0 to 3 (RULES_runMoveTask): a CPU player runs to his positioning
//   target (his kick-off spot until the positioning writes targets), a
//   human-controlled one toward his stick point; the other rules tasks hold
//   the body.
// Every other operation is counted (here and in the stand-in log,
// match/core/standin_calls.h) and does nothing.
#pragma once

#include <cstdint>

#include "match/rules/practice.h"

#include "match/rules/referee.h"

struct MatchPlayer;
struct PlayerSeat;
class PlayerBody;
namespace Animation {
struct Sequence;
}

// ---- lifecycle -------------------------------------------------------------
// The stand-in's share of the rules' tick (the restart and shoot-out kick
// tasks), and its counters cleared at the rules' reset.
void RULES_standinTasks();
void RULES_standinMatchReset();

// ---- set plays -------------------------------------------------------------
bool SETPLAY_isInProgress();  // some player is in a task 41 to 47
void SETPLAY_leaveTask(MatchPlayer* player);
// The frame of the sequence's event 28; false when it has none.
bool SEQUENCE_findContactEvent(const Animation::Sequence* sequence, int32_t* frame);

// ---- restarts and tasks ----------------------------------------------------
// One tick of rules tasks 0 to 3 for a seat.
void RULES_runMoveTask(PlayerSeat* seat);
// Whether a task is the rules' and holds the body (4 to 12, 25, 26, 40-47).
bool RULES_isHoldTask(int task);

// ---- records the statistics read ------------------------------------------
// The rules' flag word; RULESF_SHOOTOUT: the match went to a shoot-out.
constexpr uint32_t RULESF_SHOOTOUT = 0x20;
extern uint32_t RULES_flags;

// ---- stand-in controls -----------------------------------------------------
struct RulesStandin {
  int calls = 0;  // operations without a behaviour of their own
  const char* last = nullptr;
  int resets = 0;
  int ticks = 0;  // RULES_tick calls since the period started
  // The restart play waits for: its state (0 kick-off, 1 throw-in, 2 corner,
  // 3 goal kick), the team taking it and the spot.
  bool restartPending = false;
  int restartState = 0;
  int restartTeam = 0;
  float restartSpot[3] = {0, 0, 0};
  int restarts[6] = {0, 0, 0, 0, 0, 0};  // restarts taken, by state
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
