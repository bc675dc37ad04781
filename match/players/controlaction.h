// Control action lists: eight button entries per controller that turn a
// press into an action of the steered player.
//
// Entry i reads channel 6 + i; its action code is fixed when the list is
// built (5, 3, 2, 1, 4, 6, 7, 8). What a code does depends on the
// controller's action context (-1 no actions; 0 on the ball, 2 without it,
// 3 loose ball, 4 restart taker, 5 own throw-in, 6 their throw-in, 7
// set-play taker, 8 penalty taker, 9 other dead ball, 11 goalkeeper holding
// the ball, 12 set-play receiver, 13 corner taker), chosen again every tick.
// A press binds either a one-shot action, run at once, or a hold handler run
// every tick until it says it is done. A reset sets every skip flag, so a
// button held across a context change or a switch waits for a new press.
//
// Twenty fixed lists, main thread, no allocation.
#pragma once

#include <cstdint>

struct MatchPlayer;
struct HumanController;
struct ControlActionEntry;

using ControlActionFn = void (*)(MatchPlayer* player, int argument);
using ControlUpdateFn = bool (*)(ControlActionEntry* entry, int value);

constexpr int CONTROL_ENTRIES_MAX = 20;
constexpr int CONTROL_ENTRIES = 8;

enum ControlContext : int {
  CONTEXT_NONE = -1,
  CONTEXT_ON_BALL = 0,
  CONTEXT_OFF_BALL = 2,
  CONTEXT_LOOSE_BALL = 3,
  CONTEXT_RESTART_TAKER = 4,
  CONTEXT_OWN_THROW_IN = 5,
  CONTEXT_THEIR_THROW_IN = 6,
  CONTEXT_SETPLAY_TAKER = 7,
  CONTEXT_PENALTY_TAKER = 8,
  CONTEXT_DEAD_BALL = 9,
  CONTEXT_KEEPER_HOLDING = 11,
  CONTEXT_SETPLAY_RECEIVER = 12,
  CONTEXT_CORNER_TAKER = 13,
};

struct ControlActionEntry {
  int32_t code;
  uint8_t skip;
  ControlUpdateFn update;  // null: idle
  MatchPlayer* player;
  int32_t elapsed;
  int32_t previous;
  ControlActionFn actionA, actionB, actionC;
  int32_t value;
  int32_t state[3];  // the hold handler's own
};

struct ControlActionList {
  int32_t count;
  ControlActionEntry entries[CONTROL_ENTRIES_MAX];
};

ControlActionList* CONTROL_getActionList(int controller);
// Empties the twenty lists (with the controllers' initialisation).
void CONTROL_clearAll();
void CONTROL_initActionList(HumanController* c);
void CONTROL_resetActionList(ControlActionList* list);
void CONTROL_updateContext(MatchPlayer* player);
// The context the rules choose for the controlled player (no side effects
// beyond the goalkeeper lending and the aimed teammate).
int CONTROL_chooseContext(MatchPlayer* player);
void CONTROL_runActionList(int context, MatchPlayer* player);
void CONTROL_startAction(int context, ControlActionEntry* entry, MatchPlayer* player);
void CONTROL_bindAction(ControlActionEntry* entry, MatchPlayer* player, ControlUpdateFn update,
                        ControlActionFn a, ControlActionFn b, ControlActionFn c, int value);
bool CONTROL_runOnce(ControlActionEntry* entry, int value);
// The teammate the stick aims at, kept per side for the call for a run.
MatchPlayer* CONTROL_getAimedTeammate(int side);
// A tool's view of the presses: called with every entry a press has just
// bound (before its handler first runs). Null removes it; it changes nothing.
using ControlBindObserver = void (*)(const ControlActionEntry* entry);
void CONTROL_setBindObserver(ControlBindObserver observer);

// The small actions bound here.
void ACTION_switchPlayer(MatchPlayer* player, int argument);
void ACTION_tackle(MatchPlayer* player, int argument);
void ACTION_switchToLandingPlayer(MatchPlayer* player, int argument);
void ACTION_sniperMode(MatchPlayer* player, int argument);
void ACTION_requestShortThrow(MatchPlayer* player, int argument);
void ACTION_requestLongThrow(MatchPlayer* player, int argument);
void ACTION_takeRestart(MatchPlayer* player, int argument);
void ACTION_takeRestartQuick(MatchPlayer* player, int argument);
void ACTION_setPlayKick(MatchPlayer* player, int argument);
void ACTION_setPlayKickAlternate(MatchPlayer* player, int argument);
void ACTION_setPlayKickOrStart(MatchPlayer* player, int argument);
void ACTION_orderWall(MatchPlayer* player, int argument);
void ACTION_cornerKick(MatchPlayer* player, int argument);
// The pass button with channel 13 held: the smart pass played as a one-two
// (the passer runs on for the wall's return).
void ACTION_oneTwoPass(MatchPlayer* player, int argument);

// The teammate nearest the current kick's target when the ball is high
// (height measure above 96); else null.
MatchPlayer* PLAYER_findLandingPlayer(MatchPlayer* player);

// The stoppage hold counter the in-match director reads; nothing raises it.
void SKIP_resetHold();
int SKIP_getHold();
void SKIP_decrementHold();
