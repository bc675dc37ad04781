/*
 * Turns the button presses of a human-controlled player into football actions.
 * CONTROL_updateContext works out his situation from the match state and stores it on his
 * controller. CONTROL_runActionList then walks that controller's entries, and a fresh press goes
 * through CONTROL_startAction, which binds an update function and up to three actions to the
 * entry. A bound update is called on each run until it returns true or the list is reset. The
 * lists are kept per controller index, the aimed teammates per side. A cleared list has no
 * entries, so CONTROL_initActionList must fill it before presses have an effect.
 */
#include "match/players/controlaction.h"

#include <cmath>
#include <cstring>

#include "anim/body.h"
#include "match/core/ballstate.h"
#include "match/core/field.h"
#include "match/core/matchstate.h"
#include "match/core/matchteam.h"
#include "match/players/playerquery.h"
#include "match/core/teamquery.h"
#include "match/players/controller.h"
#include "match/players/goaliedistribute.h"
#include "match/players/handover.h"
#include "match/players/onetwo.h"
#include "match/players/sniper.h"
#include "match/players/goaliestate.h"
#include "match/players/lookat.h"
#include "match/players/pendingtouch.h"
#include "match/players/playerquery.h"
#include "match/players/ballcontact.h"
#include "match/players/powerup.h"
#include "match/players/shotaction.h"
#include "match/players/goaliestate.h"
#include "match/players/passaction.h"
#include "match/players/passactions.h"
#include "match/players/supportrun.h"
#include "match/players/tackle.h"
#include "match/players/tacklestart.h"
#include "match/rules/freekickshot.h"
#include "match/rules/kickoff.h"
#include "match/rules/penalty.h"
#include "match/rules/setplayboxstrike.h"
#include "match/rules/setplaydeliver.h"
#include "match/rules/setplaytaker.h"
#include "match/rules/wall.h"
#include "match/rules/practice.h"
#include "match/rules/referee.h"
#include "match/rules/setplaystate.h"

namespace {

ControlActionList g_lists[CONTROLLER_COUNT];
// By side: the teammate the stick last pointed at. Only TakeAimedTeammate refreshes it, so it
// keeps its old value while other contexts apply.
MatchPlayer* g_aimed[2];
int g_skipHold;
ControlBindObserver g_bindObserver;

// Entry i answers button value i, so the order here is the button mapping: value 0 drives code 5,
// value 3 drives code 1. The register functions test the code, not the position.
constexpr int32_t kCodes[CONTROL_ENTRIES] = {5, 3, 2, 1, 4, 6, 7, 8};

bool InPlay() { return AI_state.gameState == GAMESTATE_INPLAY; }
bool IsKeeper(const MatchPlayer* p) { return p->positionIndex == 0; }
bool InTask(const MatchPlayer* p, int a, int b = -1, int c = -1) {
  return p->task == a || p->task == b || p->task == c;
}
const float* Pos(const MatchPlayer* p) { return p->body->GetPosition(); }
// A player without a team counts as side 0 and so shares that side's slot in g_aimed.
int Side(const MatchPlayer* p) { return p->team ? p->team->side : 0; }
// The player's z in his team's attack frame: larger is further forward.
float ForwardZ(const MatchPlayer* p, float z) { return p->team && p->team->attackDir ? -z : z; }
// The halfway line itself counts as his own half. With attackDir set the sign flips: z = -300
// becomes 300, which is the opponents' half.
bool InOpponentsHalf(const MatchPlayer* p) { return ForwardZ(p, Pos(p)[2]) > 0.0f; }
// A ball with an owner is not high, whatever its height. The limit is lower than the 76 in
// ChooseRules and the 96 in PLAYER_findLandingPlayer, so a loose ball at 70 is high here but
// changes neither of those.
bool IsHigh() { return BALL_getHeightMeasure() > 64.0f && !BALL_getOwner(); }

// The action fires on the run that sees the press, because CONTROL_runActionList calls a newly
// bound update at once. CONTROL_runOnce then reports itself finished and the entry is free again.
void OneShot(ControlActionEntry* e, MatchPlayer* p, ControlActionFn a) {
  CONTROL_bindAction(e, p, CONTROL_runOnce, a, nullptr, nullptr, 0);
}
// h gets the button value on each run and decides when the hold ends; a, b and c are only stored
// for it on the entry.
void Hold(ControlActionEntry* e, MatchPlayer* p, ControlUpdateFn h, ControlActionFn a,
          ControlActionFn b = nullptr, ControlActionFn c = nullptr) {
  CONTROL_bindAction(e, p, h, a, b, c, 0);
}

void RegisterOnBall(ControlActionEntry* e, MatchPlayer* p) {
  switch (e->code) {
    case 3:
      if (InOpponentsHalf(p))
        Hold(e, p, POWERUP_holdShot, ACTION_shoot, ACTION_startShot, ACTION_chargeShot);
      else
        OneShot(e, p, ACTION_clearance);
      break;
    case 2:
      // Channel 10 is tested first, so with both modifiers held the power pass wins over the
      // one-two. The tactics chord blocks only the one-two, and the press falls back to the plain
      // pass.
      if (PLAYER_isInputChannel10Held(p))
        Hold(e, p, POWERUP_holdStandard, ACTION_powerPass);
      else if (CONTROLLER_readChannel(p->controller, 13) != 0 && !PLAYER_isTacticsChordHeld(p))
        OneShot(e, p, ACTION_oneTwoPass);
      else
        OneShot(e, p, ACTION_smartPass);
      break;
    case 1:
      // The cross zone is tested before the modifier, so channel 10 makes no difference there. The
      // last two branches share an action and differ only in the hold function.
      if (PASS_isInCrossZone(p->team, Pos(p)))
        Hold(e, p, POWERUP_holdCross, ACTION_cross, ACTION_crossAlternate);
      else if (PLAYER_isInputChannel10Held(p))
        Hold(e, p, POWERUP_holdStandard, ACTION_powerLob);
      else if (IsHigh())
        Hold(e, p, POWERUP_holdStandard, ACTION_lobOrClearance);
      else
        Hold(e, p, POWERUP_holdSlow, ACTION_lobOrClearance);
      break;
    case 5:
      // Tested first, so a high ball gives the ordinary pass even with channel 10 held.
      if (IsHigh())
        OneShot(e, p, ACTION_smartPass);
      else if (PLAYER_isInputChannel10Held(p))
        OneShot(e, p, ACTION_lobThroughPass);
      else
        OneShot(e, p, ACTION_throughPass);
      break;
    case 4:
      OneShot(e, p, ACTION_callForRun);
      break;
    case 7:
      OneShot(e, p, ACTION_sniperMode);
      break;
    default:
      break;
  }
}

void RegisterOffBall(ControlActionEntry* e, MatchPlayer* p) {
  // The context is passed in by the caller and may have been chosen before he entered task 27 or
  // 28, so the task is checked again at the press.
  if (InTask(p, 27, 28)) return RegisterOnBall(e, p);
  // Under a high ball the press binds nothing. It is still recorded as the previous value, so the
  // button must be released before it can start a tackle.
  if (e->code == 1 && !IsHigh()) OneShot(e, p, ACTION_tackle);
  if (e->code == 2) OneShot(e, p, ACTION_switchPlayer);
}

void RegisterLooseBall(ControlActionEntry* e, MatchPlayer* p) {
  switch (e->code) {
    case 1:
      return Hold(e, p, POWERUP_holdFirstTime, ACTION_firstTimeLob);
    case 2:
      return OneShot(e, p, ACTION_switchPlayer);
    case 3: {
      MatchPlayer* ref = p;
      // Without the ball, the half is judged by where the landing teammate stands: a player in his
      // own half still gets the first-time shot if that teammate is in the opponents' half.
      if (BALL_getOwner() != p)
        if (MatchPlayer* landing = PLAYER_findLandingPlayer(p)) ref = landing;
      if (InOpponentsHalf(ref)) return Hold(e, p, POWERUP_holdFirstTime, ACTION_firstTimeShot);
      return OneShot(e, p, ACTION_switchToLandingPlayer);
    }
    case 4:
      return OneShot(e, p, ACTION_callForRun);
    default:
      return;
  }
}

void RegisterSetPlayTaker(ControlActionEntry* e, MatchPlayer* p) {
  // A press before timer 20 is lost, not stored: pressed at 15 and still held at 20, the button
  // has a non-zero previous value and must be released and pressed again.
  if (p->task != 40 || p->taskStep != 1 || p->taskTimer < 20) return;
  if (e->code == 1) Hold(e, p, POWERUP_holdStandard, ACTION_setPlayKick);
  if (e->code == 2) Hold(e, p, POWERUP_holdStandard, ACTION_setPlayKickAlternate);
  if (e->code == 3) Hold(e, p, POWERUP_holdStandard, ACTION_setPlayKickOrStart);
}

// A high ball comes down nearer a teammate of his than to him.
bool LandsNearerMate(MatchPlayer* p) {
  const MatchPlayer* landing = PLAYER_findLandingPlayer(p);
  // PLAYER_findLandingPlayer gives null up to a height of 96, so between 76 and 96 even the focus
  // player gets the on-ball actions.
  return landing && landing != p;
}

// An action receives no button code, so each of these three fixes its receiver index itself.
void ChooseReceiver0(MatchPlayer* p, int) { SETPLAY_chooseReceiver(p, 0); }
void ChooseReceiver1(MatchPlayer* p, int) { SETPLAY_chooseReceiver(p, 1); }
void ChooseReceiver2(MatchPlayer* p, int) { SETPLAY_chooseReceiver(p, 2); }

// The goalkeeper borrows this controller while his team defends with the
// ball in play and channel 6 is held.
void LendGoalkeeper(MatchPlayer* p) {
  HumanController* c = p->controller;
  MatchTeam* team = p->team;
  if (!team || !team->goalkeeper) return;
  MatchPlayer* keeper = team->goalkeeper;
  MatchPlayer* owner = BALL_getOwner();
  if (CONTROLLER_readChannel(c, 6) != 0) {
    // Takes the goalkeeper only if no controller directs him yet. Winning the ball back while
    // channel 6 is held does not end the loan; here only letting go of the channel does.
    if ((!owner || owner->team != team) && !GOALIE_getDirectingController(keeper))
      GOALIE_setDirectingController(keeper, c);
  } else if (GOALIE_getDirectingController(keeper) == c) {
    // Reached only for the controller that holds the loan, so another human on the team with
    // channel 6 released does not end it.
    GOALIE_setDirectingController(keeper, nullptr);
  }
}

void TakeAimedTeammate(MatchPlayer* p, const float* origin) {
  HumanController* c = p->controller;
  float heading = 0.0f;
  bool have = false;
  if (CONTROLLER_isAnalogChannel(c, 0))
    have = CONTROLLER_getHeading(c, &heading);
  else if (CONTROLLER_getStickMagnitude(c) != 0.0f) {
    heading = CONTROLLER_getAimHeading(c);
    have = true;
  }
  // With no usable stick direction, the way he faces decides the teammate.
  if (!have) heading = p->body->GetHeading();
  g_aimed[Side(p)] = PLAYER_findStickTeammate(p, origin, heading, 0, 0, 0);
}

int LastKickerRule(MatchPlayer* p) {
  // For 20 ticks after his own kick he normally gets no actions, so a button pressed again just
  // after a pass does not become a tackle or a player switch.
  if (BALL_state.lastKicker != p || BALL_state.ticksSinceLaunch > 20) return CONTEXT_OFF_BALL;
  const float z = ForwardZ(p, Pos(p)[2]);
  // The area in front of the opponents' goal, where the kicker keeps his off-ball actions. As an
  // example, with length 5400 and halfLength 2700, z must pass both 900 and 1836, so the second
  // limit decides.
  const bool inBox =
      z > FIELD_pitch.length / 6.0f && std::fabs(Pos(p)[0]) < 1056.0f && z > FIELD_pitch.halfLength - 864.0f;
  return inBox ? CONTEXT_OFF_BALL : CONTEXT_NONE;
}

// The first rule that matches wins, so the order is part of the behaviour. Moving a rule changes
// which situation applies when several hold at once.
int ChooseRules(MatchPlayer* p) {
  MatchPlayer* owner = BALL_getOwner();
  const int state = AI_state.gameState;
  if (AI_clock.periodType == PERIODTYPE_SHOOTOUT) {
    // The ball on the spot is the taker's until he strikes it.
    const MatchPlayer* holder = owner ? owner : PENALTY_getSpotHolder();
    if (!holder) return CONTEXT_NONE;
    // A goalkeeper holding the ball in the shootout blocks input, unless he is in task 11 or 12
    // himself.
    if (IsKeeper(holder) && !InTask(holder, 11, 12)) return CONTEXT_NONE;
  }
  // Done ahead of the receiver and task rules below, so their early returns cannot keep the
  // goalkeeper's loan from being started or ended.
  if (state == GAMESTATE_INPLAY) LendGoalkeeper(p);
  if (SETPLAY_isReceiverWaiting(p)) return CONTEXT_SETPLAY_RECEIVER;
  if (p->task == 47) return CONTEXT_CORNER_TAKER;
  if (p->task == TASK_KICKOFF_TAKER && SETPLAY_isPending()) return CONTEXT_RESTART_TAKER;  // his kick input
  if (state == 12 || InTask(p, 8, 9)) return CONTEXT_NONE;
  if ((state == 4 || state == 6) && IsKeeper(p) && Side(p) != AI_state.restartTeam) return CONTEXT_NONE;
  if (state == 13 || state == 10) return CONTEXT_NONE;
  if (AI_state.flags & MATCHF_SUSPENDED) return CONTEXT_NONE;
  const bool pending = SETPLAY_isPending();
  // Tasks 11 and 12 end here either way: once nothing is pending, the player has no actions, not
  // even the off-ball ones.
  if (InTask(p, 11, 12)) return pending ? CONTEXT_PENALTY_TAKER : CONTEXT_NONE;
  if (state != GAMESTATE_INPLAY) {
    if (pending && owner && owner->team == p->team && AI_state.restartTaker == p)
      return p->task == 40 ? CONTEXT_SETPLAY_TAKER : CONTEXT_RESTART_TAKER;
    if (state == 1) {
      MatchPlayer* taker = THROWIN_getTaker();
      // With no taker yet, both teams get the opponents' throw-in context, which offers only the
      // player switch.
      return taker && taker->team == p->team ? CONTEXT_OWN_THROW_IN : CONTEXT_THEIR_THROW_IN;
    }
    return CONTEXT_DEAD_BALL;
  }
  // The receiver gets the on-ball actions before the ball reaches him, so he can prepare his next
  // pass or shot. Opponents may tackle; his teammates go through the kicker rule.
  if (MatchPlayer* receiver = BALL_getIntendedReceiver()) {
    if (receiver == p) {
      TakeAimedTeammate(p, BALL_getState().position);
      return CONTEXT_ON_BALL;
    }
    if (receiver->team != p->team) return CONTEXT_OFF_BALL;
    return LastKickerRule(p);
  }
  MatchPlayer* previous = BALL_state.previousOwner;
  MatchPlayer* kicker = BALL_state.lastKicker;
  if (previous && previous->team != p->team && !IsKeeper(previous) && BALL_state.ticksSinceLaunch < 30 &&
      kicker) {
    const float dx = std::fabs(Pos(kicker)[0] - Pos(p)[0]), dz = std::fabs(Pos(kicker)[2] - Pos(p)[2]);
    // Cheap distance without a square root, never below the true one. With dx 300 and dz 100 it
    // gives 400 - 50 = 350, which is inside the limit; with dz 200 it gives 500 - 100 = 400, which
    // is outside.
    const float approx = dx + dz - std::fmin(dx, dz) * 0.5f;
    if (approx < 384.0f) return CONTEXT_OFF_BALL;
  }
  // The restart taker is the player the match keeps from the restart until
  // the ball is next touched (the take of possession clears him in play).
  const bool focus = (p->team && p->team->focusPlayer == p) || AI_state.restartTaker == p;
  // A high ball gives the on-ball actions (headers and volleys), except to
  // the focus player while it comes down nearer a teammate: he keeps the
  // loose ball's actions, whose shot and first-time presses hand the pad to
  // that teammate (the landing player).
  if (BALL_getHeightMeasure() >= 76.0f && !(focus && LandsNearerMate(p))) return CONTEXT_ON_BALL;
  if (focus) {
    // Aims from the ball's target position, as he will play it there; the intended receiver's aim
    // starts from the ball's present position.
    TakeAimedTeammate(p, BALL_state.targetPosition);
    return CONTEXT_LOOSE_BALL;
  }
  return LastKickerRule(p);
}

}  // namespace

ControlActionList* CONTROL_getActionList(int controller) {
  return controller >= 0 && controller < CONTROLLER_COUNT ? &g_lists[controller] : nullptr;
}

void CONTROL_clearAll() {
  // Sets each list's count to 0, so no press does anything until CONTROL_initActionList. The bind
  // observer is kept.
  std::memset(g_lists, 0, sizeof g_lists);
  g_aimed[0] = g_aimed[1] = nullptr;
  g_skipHold = 0;
}

void CONTROL_initActionList(HumanController* c) {
  if (!c) return;
  POWERUP_resetAll();
  ControlActionList& list = g_lists[c->index];
  list.count = 0;
  for (int32_t code : kCodes) {
    ControlActionEntry& e = list.entries[list.count++];
    e = ControlActionEntry{};
    e.code = code;
  }
}

void CONTROL_resetActionList(ControlActionList* list) {
  if (!list) return;
  for (int i = 0; i < list->count; ++i) {
    // The next run passes over the entry once and leaves its previous value alone. A button held
    // across the reset therefore stays spent until released, while one first pressed in the
    // skipped run starts its action a run later if still held. A hold in progress is dropped
    // without calling its actions here.
    list->entries[i].skip = 1;
    list->entries[i].update = nullptr;
  }
}

// Not a pure query: in play it can lend or return the goalkeeper, and it may rewrite the aimed
// teammate.
int CONTROL_chooseContext(MatchPlayer* p) {
  int context = ChooseRules(p);
  // Applied after the rules and over any result, so a goalkeeper with the ball in his hands keeps
  // his throw and punt even where the rules gave no context.
  if (InPlay() && IsKeeper(p) && BALL_getOwner() == p && GOALIE_hasBallInHands(p))
    context = CONTEXT_KEEPER_HOLDING;
  if (context == CONTEXT_OFF_BALL && InTask(p, 27, 28)) context = CONTEXT_ON_BALL;
  return context;
}

void CONTROL_updateContext(MatchPlayer* player) {
  if (!player || !player->controller) return;
  HumanController* c = player->controller;
  const int next = CONTROL_chooseContext(player);
  const int old = c->actionContext;
  if (next == old) return;
  // A change to or from no context needs no reset here, because CONTROL_runActionList resets the
  // list on each run without a context. Between two real contexts this stops a hold begun in the
  // old one from finishing in the new one.
  if (next != CONTEXT_NONE && old != CONTEXT_NONE) CONTROL_resetActionList(CONTROL_getActionList(c->index));
  c->actionContext = next;
}

void CONTROL_runActionList(int context, MatchPlayer* player) {
  if (!player || !player->controller) return;
  HumanController* c = player->controller;
  ControlActionList* list = CONTROL_getActionList(c->index);
  if (context == CONTEXT_NONE) return CONTROL_resetActionList(list);
  const int16_t* values = CONTROLLER_getButtonValues(c);
  // Counts at least one tick, so elapsed still advances when the clock reports none for this step.
  const int delta = AI_clock.ticksThisStep > 0 ? AI_clock.ticksThisStep : 1;
  for (int i = 0; i < list->count && i < 8; ++i) {
    ControlActionEntry& e = list->entries[i];
    // Read as unsigned, so a negative value counts as pressed: -1 becomes 65535.
    const int v = static_cast<uint16_t>(values[i]);
    if (e.skip) {
      e.skip = 0;
      continue;
    }
    if (!e.update) {
      // Only a change from zero starts an action; a button kept down after its action ended does
      // not repeat it.
      if (v > 0 && e.previous == 0) CONTROL_startAction(context, &e, player);
      if (!e.update) {
        e.previous = v;
        continue;
      }
    }
    // Also runs in the pass that bound the entry, so the first call sees elapsed 0. When it ends
    // the hold, the value stored below keeps the button spent until release.
    if (e.update(&e, v)) e.update = nullptr;
    e.elapsed += delta;
    e.previous = v;
  }
}

void CONTROL_startAction(int context, ControlActionEntry* e, MatchPlayer* p) {
  switch (context) {
    case CONTEXT_ON_BALL:
      return RegisterOnBall(e, p);
    case CONTEXT_OFF_BALL:
      return RegisterOffBall(e, p);
    case CONTEXT_LOOSE_BALL:
      return RegisterLooseBall(e, p);
    case CONTEXT_RESTART_TAKER:
      if (e->code == 1 || e->code == 2) OneShot(e, p, ACTION_takeRestartQuick);
      if (e->code == 3) OneShot(e, p, ACTION_takeRestart);
      return;
    case CONTEXT_OWN_THROW_IN:
      if (e->code == 2) OneShot(e, p, ACTION_switchPlayer);
      if (e->code == 1) OneShot(e, p, ACTION_requestShortThrow);
      if (e->code == 5) OneShot(e, p, ACTION_requestLongThrow);
      return;
    case CONTEXT_THEIR_THROW_IN:
      if (e->code == 2) OneShot(e, p, ACTION_switchPlayer);
      return;
    case CONTEXT_SETPLAY_TAKER:
      return RegisterSetPlayTaker(e, p);
    case CONTEXT_PENALTY_TAKER:
      if (e->code == 3) Hold(e, p, POWERUP_holdPenalty, ACTION_penaltyKick);
      return;
    case CONTEXT_DEAD_BALL:
      if (e->code == 2) OneShot(e, p, ACTION_switchPlayer);
      // Offered to any player in this context, but ACTION_orderWall acts only for one in task 44.
      if (e->code == 5 || e->code == 3 || e->code == 1) OneShot(e, p, ACTION_orderWall);
      return;
    case CONTEXT_KEEPER_HOLDING:
      if (e->code == 2) OneShot(e, p, GOALIE_actionThrow);
      if (e->code == 5) OneShot(e, p, GOALIE_actionPunt);
      if (e->code == 3 || e->code == 1) OneShot(e, p, GOALIE_actionDropControl);
      return;
    case CONTEXT_SETPLAY_RECEIVER:
      if (e->code == 5) OneShot(e, p, ChooseReceiver2);
      if (e->code == 3) OneShot(e, p, ChooseReceiver0);
      if (e->code == 1) OneShot(e, p, ChooseReceiver1);
      return;
    case CONTEXT_CORNER_TAKER:
      if (e->code == 3 || e->code == 1 || e->code == 2) OneShot(e, p, ACTION_cornerKick);
      return;
    default:
      return;
  }
}

void CONTROL_bindAction(ControlActionEntry* e, MatchPlayer* p, ControlUpdateFn update, ControlActionFn a,
                        ControlActionFn b, ControlActionFn c, int value) {
  // The player is fixed at the press: a longer hold acts for him even if the controller has moved
  // to someone else, unless the list is reset.
  e->player = p;
  e->update = update;
  e->actionA = a;
  e->actionB = b;
  e->actionC = c;
  e->value = value;
  e->elapsed = 0;
  // Called last, so the observer sees the complete binding.
  if (g_bindObserver) g_bindObserver(e);
}

void CONTROL_setBindObserver(ControlBindObserver observer) { g_bindObserver = observer; }

bool CONTROL_runOnce(ControlActionEntry* e, int) {
  if (e->actionA) e->actionA(e->player, 0);
  return true;
}

// Gives the last stored aim, which may date from an earlier context; null for a side other than 0
// or 1.
MatchPlayer* CONTROL_getAimedTeammate(int side) { return side == 0 || side == 1 ? g_aimed[side] : nullptr; }

// ---- small actions -------------------------------------------------------------

void ACTION_switchPlayer(MatchPlayer* p, int) {
  if (BALL_getOwner() == p) return;
  // With play stopped, the receiver asked for at a throw-in keeps his controller.
  if (!InPlay() && THROWIN_getRequestedReceiver() == p) return;
  CONTROLLER_switchFromPlayer(p, 1);
}

void ACTION_tackle(MatchPlayer* p, int) {
  if (!GOALIE_noneInControl(p)) return;
  if (InTask(p, 36, 37, 33) || p->contactCountdown > 0) return;
  // No tackle from outside the pitch; standing exactly on a line is still allowed.
  if (std::fabs(Pos(p)[0]) > FIELD_pitch.halfWidth || std::fabs(Pos(p)[2]) > FIELD_pitch.halfLength) return;
  // Task 31 blocks a tackle through timer 15; from 16 on it can be broken off into one.
  if (p->task == 31 && p->taskTimer <= 15) return;
  PLAYER_startTackle(p, 1);
}

void ACTION_switchToLandingPlayer(MatchPlayer* p, int) {
  if (BALL_getOwner() == p) return;
  MatchPlayer* landing = PLAYER_findLandingPlayer(p);
  // A teammate another human already controls is left alone, and the press then does nothing.
  if (landing && landing != p && !landing->controller) CONTROLLER_switchPlayer(p, landing, 0, 0, -1);
}

void ACTION_sniperMode(MatchPlayer* p, int) {
  if (!InPlay() || PLAYER_isTacticsChordHeld(p)) return;
  // A press cycles the offered runners; once a run is steered it ends the window.
  if (PASS_isSniperMode())
    PASS_cycleSniperCandidate();
  else
    PASS_startSniperMode(p);
}

namespace {
void RequestThrow(MatchPlayer* p, int kind) {
  MatchPlayer* taker = THROWIN_getTaker();
  if (AI_state.gameState != 1 || !taker || !SETPLAY_isPending() || !p->team) return;
  for (int place = 0; place < 3; ++place)
    if (THROWIN_getCandidate(p->team->side, place) == p) {
      THROWIN_request(p, kind);
      // Closes the request: a later press stops at the pending check above, so the first accepted
      // request stands.
      SETPLAY_setPending(false);
      return;
    }
}
float HeadingOrBody(MatchPlayer* p) {
  float heading;
  if (!CONTROLLER_getHeading(p->controller, &heading)) heading = p->body->GetHeading();
  return heading;
}
}  // namespace

void ACTION_requestShortThrow(MatchPlayer* p, int) { RequestThrow(p, 0); }
void ACTION_requestLongThrow(MatchPlayer* p, int) { RequestThrow(p, 1); }

void ACTION_takeRestart(MatchPlayer* p, int) {
  if (p->task == TASK_KICKOFF_TAKER) SETPLAY_setPending(false);
  if (p->task == 41) SETPLAY_requestTakerKick(p);
}

void ACTION_takeRestartQuick(MatchPlayer* p, int) {
  // At a throw-in the ball's owner releases the restart here, since ACTION_takeRestart clears the
  // pending flag only for the kick-off taker.
  if (AI_state.gameState == 1 && AI_state.focusValid && BALL_getOwner() == p) SETPLAY_setPending(false);
  ACTION_takeRestart(p, 0);
}

void ACTION_setPlayKick(MatchPlayer* p, int) {
  // The task is checked again because this runs when the hold ends, and he may have left task 40
  // since the press.
  if (p->task == 40) SETPLAY_aimTakerKick(p, POWERUP_getLevel(Side(p)));
}
void ACTION_setPlayKickAlternate(MatchPlayer* p, int) {
  if (p->task == 40) SETPLAY_aimTakerPass(p, POWERUP_getLevel(Side(p)));
}
void ACTION_setPlayKickOrStart(MatchPlayer* p, int) {
  if (p->task == 41) SETPLAY_requestTakerKick(p);
  ACTION_setPlayKick(p, 0);
}
void ACTION_orderWall(MatchPlayer* p, int) {
  if (p->task == 44) SETPLAY_orderWall(p, 1);
}
void ACTION_cornerKick(MatchPlayer* p, int) { CORNER_requestKick(p, HeadingOrBody(p)); }

void ACTION_oneTwoPass(MatchPlayer* p, int) {
  // The record armed now takes the pass's passer and receiver when the pass
  // starts; a pass refused (too early, no receiver) leaves it idle again.
  ONETWO_prime(1);
  ACTION_smartPass(p, 0);
  ONETWO_cancelArmed();
}

MatchPlayer* PLAYER_findLandingPlayer(MatchPlayer* p) {
  if (!p || !p->team || BALL_getHeightMeasure() <= 96.0f) return nullptr;
  // The nearest player can be p himself, so callers compare the result with p before switching to
  // him.
  return TEAM_findNearestPlayer(BALL_state.targetPosition, p->team->side, 255, nullptr);
}

void SKIP_resetHold() { g_skipHold = 0; }
int SKIP_getHold() { return g_skipHold; }
void SKIP_decrementHold() {
  if (g_skipHold > 0) --g_skipHold;
}
