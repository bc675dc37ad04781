#include "tools/matchrun/humanpad.h"

#include <cmath>
#include <cstring>

#include "anim/body.h"
#include "match/core/aicmd.h"
#include "match/core/ballstate.h"
#include "match/core/field.h"
#include "match/core/matchstate.h"
#include "match/core/matchteam.h"
#include "match/core/teamtactics.h"
#include "match/players/controlaction.h"
#include "match/players/goaliedistribute.h"
#include "match/players/goaliestate.h"
#include "match/players/jostle.h"
#include "match/players/onetwo.h"
#include "match/players/passaction.h"
#include "match/players/passactions.h"
#include "match/players/passmath.h"
#include "match/players/playerquery.h"
#include "match/players/receivequery.h"
#include "match/players/shotaction.h"
#include "match/players/skill.h"
#include "match/players/sniper.h"
#include "match/players/sniperkick.h"
#include "match/players/supportrun.h"
#include "match/rules/clock.h"
#include "platform/byteorder.h"
#include "shell/inputsys.h"

namespace {

// Word 0's button bit (from bit 12) of each channel, as the decoder reads it.
struct ChannelBit {
  int channel, bit;
};
constexpr ChannelBit kChannelBits[] = {{6, 16},  {7, 14},  {8, 13},  {9, 12},  {10, 15}, {11, 17},
                                       {12, 18}, {13, 19}, {14, 22}, {15, 23}, {17, 21}};

uint8_t StickByte(float v, bool up) {
  const float c = v < -1.0f ? -1.0f : v > 1.0f ? 1.0f : v;
  const int b =
      up ? 127 - static_cast<int>(std::lround(c * 127.0f)) : 127 + static_cast<int>(std::lround(c * 127.0f));
  return static_cast<uint8_t>(b < 0 ? 0 : b > 255 ? 255 : b);
}

float Wrap(float h) { return h - std::floor(h + 0.5f); }

constexpr int kJostleTask = 31;

}  // namespace

void HUMANPAD_encodeEntry(const PadHands& hands, ControllerRecord* record, int entry) {
  uint32_t word0 = ENTRY_ACTIVE | (static_cast<uint32_t>(entry) << ENTRY_DEVICESHIFT);
  // A digital pad reports directions past about a third of the way.
  if (hands.moveX > 0.38f) word0 |= ENTRY_RIGHT;
  if (hands.moveX < -0.38f) word0 |= ENTRY_LEFT;
  if (hands.moveY > 0.38f) word0 |= ENTRY_UP;
  if (hands.moveY < -0.38f) word0 |= ENTRY_DOWN;
  for (const ChannelBit& cb : kChannelBits)
    if (hands.Held(cb.channel)) word0 |= 1u << cb.bit;
  record->SetWord0(entry, word0);
  record->SetWord1(entry, hands.analog ? ENTRY_ANALOG : 0u);
  record->SetStick(entry, 0, StickByte(hands.moveX, false));
  record->SetStick(entry, 1, StickByte(hands.moveY, true));
  // A digital pad's second stick comes from its directions (Shift or the
  // direction pad's button), which write 255 for up; an analog stick's
  // vertical axis reads 0 up.
  record->SetStick(entry, 2, StickByte(hands.aimX, false));
  record->SetStick(entry, 3, StickByte(hands.aimY, hands.analog));
}

void HUMANPAD_decode(const PadHands& hands, ControllerInputBlock* block) {
  ControllerRecord record;
  std::memset(&record, 0, sizeof record);
  HUMANPAD_encodeEntry(hands, &record, 0);
  INPUTSYS_decodeEntry(record, 0, block);
}

void HUMANPAD_payload(int controller, const PadHands& hands, uint8_t* payload) {
  const HumanController* c = CONTROLLER_get(controller);
  ControllerInputBlock blocks[2] = {};
  const int active = c ? (c->activeBlock & 1) : 0;
  if (c) blocks[active] = c->input[active];
  HUMANPAD_decode(hands, &blocks[active ^ 1]);
  for (int half = 0; half < 2; ++half)
    for (int f = 0; f < CONTROLLER_CHANNELS; ++f)
      BYTES_putle16(payload + 48 * half + 2 * f, static_cast<uint16_t>(blocks[half].field[f]));
}

void HUMANPAD_stickFor(float heading, float* x, float* y) {
  // The decoder adds a quarter turn to a zero camera heading; the stick's
  // heading is atan2(up, right).
  // Pushed all the way: the larger axis at its end.
  const float raw = Wrap(heading - 0.25f) * 6.2831855f;
  const float c = std::cos(raw), s = std::sin(raw);
  const float full = std::fmax(std::fabs(c), std::fabs(s));
  *x = c / full;
  *y = s / full;
}

// ---- the scripted person ------------------------------------------------------

ScriptedHuman::ScriptedHuman(int controller, int32_t seed)
    : controller_(controller),
      state_(static_cast<uint32_t>(seed) * 2654435761u ^ (0x5A17u + 977u * controller)) {}

int ScriptedHuman::Rand() {
  state_ = state_ * 214013u + 2531011u;
  return static_cast<int>((state_ >> 16) & 0x7FFF);
}

void ScriptedHuman::Tap(int channel, int ticks) {
  plan_.channels = 1u << channel;
  plan_.ticks = ticks;
}

namespace {
bool OwnHalf(const MatchPlayer* p) { return PASS_attackSign(p->team) * p->body->position[2] < 0.0f; }
float GoalZ(const MatchPlayer* p) { return PASS_attackSign(p->team) * FIELD_pitch.halfLength; }
}  // namespace

// A new plan for the context the pad is in. Hold times cover the power bar
// from a tap to full power; taps are two ticks.
void ScriptedHuman::Choose(int context, MatchPlayer* p) {
  plan_ = Plan{};
  const bool receiving = p->task == 27 || p->task == 28;
  const bool inPlay = AI_state.gameState == GAMESTATE_INPLAY;
  switch (context) {
    case CONTEXT_ON_BALL: {
      const bool ownsBall = BALL_getOwner() == p;
      // Dribbling with the stick most of the time; a skill gesture or a
      // flick while he has just taken the ball.
      int r = Below(100);
      if (receiving && r < 14) {
        plan_.gesture = true;
        plan_.ticks = 10 + Below(10);
        return;
      }
      if (receiving && r < 22) {
        plan_.flick = true;
        plan_.ticks = 2 + Below(3);
        flickHeading_ = static_cast<float>(Below(1000)) / 1000.0f;
        return;
      }
      // In the opponents' half he sells a shot as the ball comes to him.
      if (receiving && r < 34 && !OwnHalf(p)) {
        plan_.channels = 1u << PAD_SHOT | 1u << PAD_TRICK;
        plan_.ticks = 3;
        return;
      }
      if (!ownsBall && !receiving) return;
      // The ball still on its way to him: he plays it first time, to a
      // teammate's feet or into space, or lofted, the stick steering it.
      if (receiving && !ownsBall && r < 60) {
        const int k = Below(4);
        if (k < 2) return Tap(PAD_PASS);
        if (k == 2) return Tap(PAD_THROUGH);
        plan_.channels = 1u << PAD_LOB;
        plan_.ticks = 4 + Below(10);
        return;
      }
      // Sniper mode open: the offered runner goes where the stick sends him
      // (toward goal), and the through pass or the lob plays him in.
      if (PASS_isSniperMode() && PASS_getSniperPasser() == p && r < 80) {
        if (r < 40) return Tap(PAD_THROUGH);
        plan_.channels = 1u << PAD_LOB;
        plan_.ticks = 4 + Below(12);
        return;
      }
      // He carries the ball toward goal and into the box, where he shoots;
      // on the way he lays it off to a teammate now and then (the stick
      // points ahead, so the smart pass goes forward).
      const float toGoal = FIELD_pitch.halfLength - PASS_attackSign(p->team) * p->body->position[2];
      const float across = std::fabs(p->body->position[0]);
      const bool inBox = toGoal < 864.0f && across < 1056.0f;
      if (ownsBall && inBox) {
        if (r < 40) {
          plan_.channels = 1u << PAD_SHOT;
          plan_.ticks = 3 + Below(20);
          return;
        }
        if (r < 80) {
          plan_.ticks = 6 + Below(12);
          return;
        }
      } else if (ownsBall && toGoal < FIELD_pitch.length / 3.0f && across < 1600.0f) {
        if (r < 65) {
          plan_.ticks = 6 + Below(12);
          return;
        }
      } else if (ownsBall) {
        if (r < 45) {
          plan_.ticks = 8 + Below(20);  // dribble on
          return;
        }
        if (r < 65) return Tap(PAD_PASS);
      } else if (r < 40) {
        plan_.ticks = 8 + Below(20);
        return;
      }
      r = Below(100);
      if (PASS_isInCrossZone(p->team, p->body->position) && r < 40) {
        plan_.channels = 1u << PAD_LOB;
        if (Below(2)) {
          plan_.ticks = 3 + Below(5);
          plan_.againAfter = 2 + Below(6);
        } else {
          plan_.ticks = 6 + Below(20);
        }
        return;
      }
      if (r < 10) return Tap(PAD_PASS);
      if (r < 18) {
        plan_.channels = 1u << PAD_PASS | 1u << PAD_MODIFIER;
        plan_.ticks = 4 + Below(14);
        return;
      }
      if (r < 25) return Tap(PAD_THROUGH);
      if (r < 31) {
        plan_.channels = 1u << PAD_THROUGH | 1u << PAD_MODIFIER;
        plan_.ticks = 2;
        return;
      }
      if (r < 37) {
        plan_.channels = 1u << PAD_LOB;
        plan_.ticks = 4 + Below(24);
        return;
      }
      if (r < 42) {
        plan_.channels = 1u << PAD_LOB | 1u << PAD_MODIFIER;
        plan_.ticks = 4 + Below(18);
        return;
      }
      if (r < 60) {
        // A clearance from his own half now and then; elsewhere a shot.
        if (OwnHalf(p) && Below(4)) return Tap(PAD_PASS);
        plan_.channels = 1u << PAD_SHOT;
        plan_.ticks = OwnHalf(p) ? 2 : 3 + Below(20);
        return;
      }
      if (r < 68) {
        plan_.channels = 1u << PAD_SHOT | 1u << PAD_TRICK;
        plan_.ticks = 3;
        return;
      }
      if (r < 76) {
        plan_.channels = 1u << PAD_PASS | 1u << PAD_TRICK;
        plan_.ticks = 2;
        return;
      }
      if (r < 84) return Tap(PAD_MODIFIER);
      if (r < 90) return Tap(PAD_SNIPER);
      if (r < 95 && inPlay) {
        plan_.channels = 1u << PAD_SNIPER | 1u << PAD_TRICK;
        plan_.ticks = 12;
        plan_.chord = Below(2) ? 1 : -1;
        return;
      }
      plan_.ticks = 10;
      return;
    }
    case CONTEXT_OFF_BALL: {
      const MatchPlayer* owner = BALL_getOwner();
      const int r = Below(100);
      if (owner && owner->team != p->team && p->body &&
          PASS_planar(owner->body->position, p->body->position) < 240.0f && r < 60)
        return Tap(PAD_LOB);
      // While a sniper run is offered the through pass and the lob play it.
      if (PASS_isSniperMode() && r < 50) {
        if (Below(2)) return Tap(PAD_THROUGH);
        plan_.channels = 1u << PAD_LOB;
        plan_.ticks = 4 + Below(12);
        return;
      }
      // A switch now and then; the goalkeeper sent out rarely and briefly
      // (a person who does it often concedes).
      if (r < 8) return Tap(PAD_PASS);
      if (r < 11 && (!owner || owner->team != p->team)) {
        plan_.channels = 1u << PAD_THROUGH;
        plan_.ticks = 4 + Below(8);
        return;
      }
      if (r < 15 && inPlay) {
        plan_.channels = 1u << PAD_SNIPER | 1u << PAD_TRICK;
        plan_.ticks = 12;
        plan_.chord = Below(2) ? 1 : -1;
        return;
      }
      plan_.ticks = 20 + Below(30);
      return;
    }
    case CONTEXT_LOOSE_BALL: {
      const int r = Below(100);
      if (receiving && r < 70) {
        // His own flick has the ball loose for a moment: a first-time
        // strike, held past its delay and let go before the heel meets it.
        plan_.channels = 1u << (Below(2) ? PAD_SHOT : PAD_LOB);
        plan_.ticks = 9 + Below(3);
        return;
      }
      if (r < 30) {
        plan_.channels = 1u << PAD_SHOT;
        plan_.ticks = 10 + Below(14);
      } else if (r < 55) {
        plan_.channels = 1u << PAD_LOB;
        plan_.ticks = 10 + Below(14);
      } else if (r < 70) {
        Tap(PAD_PASS);
      } else if (r < 80) {
        Tap(PAD_MODIFIER);
      } else {
        plan_.ticks = 6;
      }
      return;
    }
    case CONTEXT_RESTART_TAKER:
      // The players take their places first.
      if (contextTicks_ < 20) {
        plan_.ticks = 20;
        return;
      }
      return Tap(Below(3) == 0 ? PAD_SHOT : Below(2) ? PAD_PASS : PAD_LOB);
    case CONTEXT_OWN_THROW_IN:
      if (contextTicks_ < 10) {
        plan_.ticks = 10;
        return;
      }
      return Tap(Below(3) == 0 ? PAD_PASS : Below(2) ? PAD_LOB : PAD_THROUGH);
    case CONTEXT_THEIR_THROW_IN:
      if (Below(3) == 0) return Tap(PAD_PASS);
      plan_.ticks = 15;
      return;
    case CONTEXT_SETPLAY_TAKER:
      plan_.channels = 1u << (Below(3) == 0 ? PAD_SHOT : Below(2) ? PAD_LOB : PAD_PASS);
      plan_.ticks = 6 + Below(20);
      return;
    case CONTEXT_PENALTY_TAKER:
      plan_.channels = 1u << PAD_SHOT;
      plan_.ticks = 8 + Below(30);
      return;
    case CONTEXT_DEAD_BALL:
      if (Below(2)) return Tap(PAD_PASS);
      return Tap(Below(2) ? PAD_THROUGH : PAD_LOB);
    case CONTEXT_KEEPER_HOLDING:
      if (contextTicks_ < 15) {
        plan_.ticks = 15;
        return;
      }
      return Tap(Below(3) == 0 ? PAD_PASS : Below(2) ? PAD_THROUGH : PAD_SHOT);
    case CONTEXT_SETPLAY_RECEIVER: {
      // The three offered receivers in turn (a set play comes a few times
      // a match: a draw each time could leave one never chosen).
      static constexpr int kReceiverButtons[3] = {PAD_THROUGH, PAD_SHOT, PAD_LOB};
      if (receiverTurn_ < 0) receiverTurn_ = Below(3);
      const int button = kReceiverButtons[receiverTurn_];
      receiverTurn_ = (receiverTurn_ + 1) % 3;
      return Tap(button);
    }
    case CONTEXT_CORNER_TAKER:
      if (contextTicks_ < 10) {
        plan_.ticks = 10;
        return;
      }
      return Tap(PAD_SHOT);
    default:
      plan_.ticks = 5;
      return;
  }
}

PadHands ScriptedHuman::Next() {
  PadHands hands;
  // An analog pad in the first half and extra time's first period, a
  // digital one otherwise: both layouts play every match.
  hands.analog = AI_clock.currentPeriod % 2 == 0;
  const HumanController* c = CONTROLLER_get(controller_);
  MatchPlayer* p = c ? c->player : nullptr;
  if (!p || !p->body) return hands;
  const int context = c->actionContext;
  if (context != lastContext_) {
    lastContext_ = context;
    contextTicks_ = 0;
    // A new situation: what he was doing is over. A loose ball he is
    // receiving asks for an answer at once.
    if (plan_.ticks > 0 || plan_.againAfter >= 0) plan_ = Plan{}, rest_ = 2;
    if (context == CONTEXT_LOOSE_BALL && (p->task == 27 || p->task == 28)) rest_ = 0;
  } else {
    ++contextTicks_;
  }

  // The move stick: the carrier heads for goal with some swerve; anyone else
  // chases the ball. Now and then he stands.
  if (--wobbleLeft_ <= 0) {
    wobbleLeft_ = 10 + Below(30);
    wobble_ = static_cast<float>(Below(400) - 200) / 1000.0f;
    standing_ = Below(10) == 0;
    sprinting_ = Below(2) == 0;
  }
  const float* at = p->body->position;
  float to[3] = {BALL_state.position[0], 0.0f, BALL_state.position[2]};
  if (BALL_getOwner() == p || context == CONTEXT_PENALTY_TAKER || context == CONTEXT_SETPLAY_TAKER ||
      context == CONTEXT_CORNER_TAKER)
    to[0] = 0.0f, to[2] = GoalZ(p);
  float heading = PASS_headingTo(at, to) + wobble_;
  // An opponent jostling at his back while the ball is at his feet: every
  // other time he lets go of the stick for a second or two and holds the
  // ball off him (a shield; a centred stick accepts the challenge).
  MatchPlayer* rival = BALL_getOwner() == p ? PLAYER_findNearestOpponentByCell(p) : nullptr;
  const bool backed = rival && rival->task == kJostleTask && JOSTLE_isBehindOwner(rival, p);
  if (backed && !backed_) shieldLeft_ = Below(2) == 0 ? 40 + Below(60) : 0;
  backed_ = backed;
  if (BALL_getOwner() != p) shieldLeft_ = 0;
  if (shieldLeft_ > 0) --shieldLeft_;
  if (!standing_ && shieldLeft_ == 0) {
    HUMANPAD_stickFor(heading, &hands.moveX, &hands.moveY);
    if (sprinting_) hands.Hold(PAD_SPRINT);
  }

  if (rest_ > 0) {
    --rest_;
    return hands;
  }
  if (plan_.ticks <= 0 && plan_.againAfter < 0) {
    Choose(context, p);
    planTick_ = 0;
    shotAim_ = static_cast<float>(Below(61) - 30) / 1000.0f;
  }
  if (plan_.ticks > 0) {
    hands.channels |= plan_.channels;
    if (plan_.channels & (1u << PAD_SHOT) && (context == CONTEXT_ON_BALL || context == CONTEXT_LOOSE_BALL) &&
        !OwnHalf(p)) {
      // A shot is aimed: the stick at the goal, a little to one side.
      const float goal[3] = {0.0f, 0.0f, GoalZ(p)};
      HUMANPAD_stickFor(PASS_headingTo(at, goal) + shotAim_, &hands.moveX, &hands.moveY);
    }
    if (plan_.flick) {
      HUMANPAD_stickFor(flickHeading_, &hands.aimX, &hands.aimY);
    }
    if (plan_.gesture) {
      // Flicks of the stick about his body's heading, let go in between:
      // forward, back, forward, to the side.
      static constexpr float kSweep[] = {0.0f, 0.5f, 0.0f, 0.25f};
      if (planTick_ % 3 < 2) {
        const float sweep = kSweep[(planTick_ / 3) % 4];
        HUMANPAD_stickFor(p->body->heading + sweep, &hands.moveX, &hands.moveY);
      } else {
        hands.moveX = hands.moveY = 0.0f;
      }
    }
    if (plan_.chord) {
      // Pulses of the stick up or down, let go in between.
      hands.moveX = 0.0f;
      hands.moveY = planTick_ % 6 < 3 ? static_cast<float>(plan_.chord) : 0.0f;
      hands.channels &= ~(1u << PAD_SPRINT);
    }
    ++planTick_;
    if (--plan_.ticks == 0) rest_ = plan_.againAfter >= 0 || plan_.flick ? 0 : 2 + Below(5);
    return hands;
  }
  if (plan_.againAfter > 0) {
    --plan_.againAfter;
    return hands;
  }
  if (plan_.againAfter == 0) {
    // Pressed again: the alternate cross.
    plan_.againAfter = -1;
    plan_.ticks = 2;
    hands.channels |= plan_.channels;
    --plan_.ticks;
  }
  return hands;
}

// ---- the tally ------------------------------------------------------------------

namespace {

struct Watch {
  HumanTally* tally = nullptr;
  int humans = 0;
  MatchPlayer* player[CONTROLLER_COUNT] = {};
  int lastAction[CONTROLLER_COUNT] = {};
  int lastActionTick[CONTROLLER_COUNT] = {};
  int switchKind[CONTROLLER_COUNT] = {};  // the switch a press asked for this tick (-1 none)
  int switchTick[CONTROLLER_COUNT] = {};
  const ControlActionEntry* cross[CONTROLLER_COUNT] = {};
  // A first-time press waiting for its release to ask the reception for
  // the kick (its entry and action), and whether his reception had a kick
  // asked for on the last tick.
  const ControlActionEntry* firstTimeEntry[CONTROLLER_COUNT] = {};
  int firstTime[CONTROLLER_COUNT] = {};
  bool kickAsked[CONTROLLER_COUNT] = {};
  bool lent[CONTROLLER_COUNT] = {};
  int32_t kickSerial = 0;
  SkillStats skill{};
  OneTwoStats oneTwo{};
  int32_t tactics[2][3] = {};
};
Watch g_watch;

void Count(int action) { ++g_watch.tally->counts[action]; }

int SideOf(const MatchPlayer* p) { return p && p->team ? p->team->side : 0; }

int ActionOf(const ControlActionEntry* e, const HumanController* c) {
  const ControlActionFn a = e->actionA;
  // Sniper mode gives the through pass and the lobs of anyone but the
  // offered runner to the sniper kicks.
  const bool sniper = PASS_isSniperMode() && PASS_getSniperCandidate() != e->player;
  if (a == ACTION_smartPass) return HUMAN_SMART_PASS;
  if (a == ACTION_powerPass) return HUMAN_POWER_PASS;
  if (a == ACTION_throughPass) return sniper ? HUMAN_SNIPER_PASS : HUMAN_THROUGH_PASS;
  if (a == ACTION_lobThroughPass) return HUMAN_LOB_THROUGH;
  if (a == ACTION_lobOrClearance) return sniper ? HUMAN_SNIPER_LOB : HUMAN_LOB;
  if (a == ACTION_powerLob) return sniper ? HUMAN_SNIPER_LOB : HUMAN_POWER_LOB;
  if (a == ACTION_cross) return HUMAN_CROSS;
  if (a == ACTION_shoot) return CONTROLLER_readChannel(c, PAD_TRICK) ? -1 : HUMAN_SHOT;
  if (a == ACTION_clearance) return HUMAN_CLEARANCE;
  if (a == ACTION_firstTimeShot) return HUMAN_FIRST_TIME_SHOT;
  if (a == ACTION_firstTimeLob) return HUMAN_FIRST_TIME_LOB;
  if (a == ACTION_oneTwoPass) return HUMAN_ONE_TWO_PASS;
  if (a == ACTION_callForRun) return HUMAN_CALL_FOR_RUN;
  if (a == ACTION_sniperMode) return HUMAN_SNIPER_MODE;
  if (a == ACTION_tackle) return HUMAN_TACKLE;
  if (a == ACTION_takeRestart || a == ACTION_takeRestartQuick) return HUMAN_RESTART;
  if (a == ACTION_requestShortThrow || a == ACTION_requestLongThrow) return HUMAN_THROW_IN;
  if (a == ACTION_setPlayKick || a == ACTION_setPlayKickAlternate || a == ACTION_setPlayKickOrStart)
    return HUMAN_FREE_KICK;
  if (a == ACTION_penaltyKick) return HUMAN_PENALTY;
  if (a == ACTION_cornerKick) return HUMAN_CORNER;
  if (a == ACTION_orderWall) return HUMAN_WALL;
  if (a == GOALIE_actionThrow || a == GOALIE_actionPunt || a == GOALIE_actionDropControl)
    return HUMAN_KEEPER_DISTRIBUTION;
  if (a == ACTION_switchPlayer || a == ACTION_switchToLandingPlayer) return -2;
  return HUMAN_SETPLAY_RECEIVER;
}

void OnBind(const ControlActionEntry* e) {
  const MatchPlayer* p = e->player;
  const HumanController* c = p ? p->controller : nullptr;
  const int n = CONTROLLER_getNumber(c);
  if (n < 0 || n >= g_watch.humans) return;
  const int action = ActionOf(e, c);
  const int now = AI_clock.matchTick;
  if (action == -2) {
    // Which switch this press asks for: the stick picks a teammate at a set
    // play, or while a teammate has the ball; otherwise the scoring does.
    const MatchPlayer* owner = BALL_getOwner();
    const int state = AI_state.gameState;
    const bool stick =
        CONTROLLER_getStickMagnitude(c) > 0.0f &&
        (state == 2 || state == 3 || state == 5 || (owner && owner->team == p->team && owner != p));
    g_watch.switchKind[n] = e->actionA == ACTION_switchToLandingPlayer ? HUMAN_SWITCH_LANDING
                            : stick                                    ? HUMAN_SWITCH_STICK
                                                                       : HUMAN_SWITCH_BUTTON;
    g_watch.switchTick[n] = now;
    return;
  }
  if (action < 0) return;
  Count(action);
  if (action == HUMAN_FIRST_TIME_SHOT || action == HUMAN_FIRST_TIME_LOB) {
    // Its ball is put down to it only once the release asked his reception
    // for the kick (HUMANPAD_afterTick): a release before the delay, or out
    // of a reception, kicks nothing.
    g_watch.firstTimeEntry[n] = e;
    g_watch.firstTime[n] = action;
    return;
  }
  // The ball a press sends: the presses that kick nothing themselves (the
  // modifier's call for a run goes down with every powered action) leave
  // the kick to the press before them.
  if (action != HUMAN_CALL_FOR_RUN && action != HUMAN_SNIPER_MODE && action != HUMAN_WALL &&
      action != HUMAN_SETPLAY_RECEIVER) {
    g_watch.lastAction[n] = action;
    g_watch.lastActionTick[n] = now;
  }
  if (action == HUMAN_CROSS) g_watch.cross[n] = e;
}

}  // namespace

void HUMANPAD_beginMatch(HumanTally* tally, int humans) {
  Watch fresh;
  fresh.tally = tally;
  fresh.humans = humans;
  for (int n = 0; n < CONTROLLER_COUNT; ++n)
    fresh.switchKind[n] = -1, fresh.lastAction[n] = -1;
  fresh.kickSerial = BALL_state.kickSerial;
  fresh.skill = SKILL_stats();
  fresh.oneTwo = ONETWO_stats();
  for (int t = 0; t < 2; ++t)
    fresh.tactics[t][0] = TEAM_tactics[t].attackStyle, fresh.tactics[t][1] = TEAM_tactics[t].defendStyle,
    fresh.tactics[t][2] = TEAM_tactics[t].mentality;
  g_watch = fresh;
  CONTROL_setBindObserver(OnBind);
}

void HUMANPAD_endMatch() {
  CONTROL_setBindObserver(nullptr);
  g_watch.tally = nullptr;
}

void HUMANPAD_afterTick() {
  Watch& w = g_watch;
  if (!w.tally) return;
  const int now = AI_clock.matchTick;
  bool humanReceiving = false;
  bool chordSide[2] = {false, false};
  for (int n = 0; n < w.humans; ++n) {
    HumanController* c = CONTROLLER_get(n);
    MatchPlayer* p = c ? c->player : nullptr;
    MatchPlayer* was = w.player[n];
    if (p && was && p != was) {
      Count(HUMAN_HAND_OVER);
      const ControlActionEntry* held = w.firstTimeEntry[n];
      if (w.switchKind[n] >= 0 && w.switchTick[n] == now)
        Count(w.switchKind[n]);
      else if (held && held->player == p)
        Count(HUMAN_SWITCH_LANDING);  // his first-time hold handed the pad to where the ball lands
      else if (AI_state.gameState == GAMESTATE_INPLAY && p->autoSwitchMark)
        Count(HUMAN_AUTO_SWITCH);
    }
    w.player[n] = p;
    if (!p) continue;
    if (c->lastFlickTick == now) Count(HUMAN_FLICK_TICKS);
    if (CONTROLLER_readChannel(c, PAD_SPRINT) && CONTROLLER_getStickMagnitude(c) > 0.0f)
      Count(HUMAN_SPRINT_TICKS);
    const MatchPlayer* keeper = p->team ? p->team->goalkeeper : nullptr;
    const bool lent = keeper && GOALIE_getDirectingController(keeper) == c;
    if (lent && !w.lent[n]) Count(HUMAN_KEEPER_LENT);
    w.lent[n] = lent;
    if (p->task == 27 || p->task == 28) humanReceiving = true;
    // A first-time press's hold ended on the tick his reception was asked
    // for a kick: its release fired, and the strike is the ball it sends.
    const bool asked = PLAYER_isFirstTimeKick(p);
    if (const ControlActionEntry* e = w.firstTimeEntry[n]; e && !e->update) {
      if (asked && !w.kickAsked[n]) {
        w.lastAction[n] = w.firstTime[n];
        w.lastActionTick[n] = now;
      }
      w.firstTimeEntry[n] = nullptr;
    }
    w.kickAsked[n] = asked;
    if (PLAYER_isTacticsChordHeld(p)) chordSide[SideOf(p)] = true;
    // The alternate cross: the handler let its press again fire it.
    if (const ControlActionEntry* e = w.cross[n]; e && !e->update) {
      if (!e->skip && e->actionB == ACTION_crossAlternate && e->elapsed <= 22) Count(HUMAN_CROSS_ALTERNATE);
      w.cross[n] = nullptr;
    }
  }
  // Tricks, flicks and fake shots of a receiving human.
  const SkillStats& s = SKILL_stats();
  if (humanReceiving) {
    w.tally->counts[HUMAN_FAKE_SHOT] += s.fakeShots - w.skill.fakeShots;
    w.tally->counts[HUMAN_HEEL_FLICK] += s.heelFlickRequests - w.skill.heelFlickRequests;
    const int tricks = (s.tricksStarted - w.skill.tricksStarted) - (s.fakeShots - w.skill.fakeShots) -
                       (s.cpuSkillMoves - w.skill.cpuSkillMoves) - (s.cpuKnockOns - w.skill.cpuKnockOns) -
                       (s.cpuHeelFlicks - w.skill.cpuHeelFlicks);
    if (tricks > 0) w.tally->counts[HUMAN_SKILL_MOVE] += tricks;
  }
  w.skill = s;
  // One-twos a human passer started and the wall's returns to him.
  const OneTwoStats& o = ONETWO_stats();
  const MatchPlayer* passer = ONETWO_record.passer;
  if (passer && passer->team && passer->team->humanControllers > 0) {
    w.tally->counts[HUMAN_ONE_TWO_ARMED] += o.armed - w.oneTwo.armed;
    w.tally->counts[HUMAN_ONE_TWO_RETURNED] += o.returned - w.oneTwo.returned;
  }
  w.oneTwo = o;
  // Tactics the chord changed.
  for (int t = 0; t < 2; ++t) {
    const int32_t now3[3] = {TEAM_tactics[t].attackStyle, TEAM_tactics[t].defendStyle,
                             TEAM_tactics[t].mentality};
    if (chordSide[t] &&
        (now3[0] != w.tactics[t][0] || now3[1] != w.tactics[t][1] || now3[2] != w.tactics[t][2]))
      Count(HUMAN_TACTICS_CHANGE);
    for (int k = 0; k < 3; ++k) w.tactics[t][k] = now3[k];
  }
  // A ball a human's player kicked, put down to his last press.
  if (BALL_state.kickSerial != w.kickSerial) {
    w.kickSerial = BALL_state.kickSerial;
    const MatchPlayer* kicker = BALL_state.lastKicker;
    for (int n = 0; n < w.humans && kicker; ++n) {
      const HumanController* c = CONTROLLER_get(n);
      if (kicker != (c ? c->player : nullptr) && kicker != w.player[n]) continue;
      Count(HUMAN_BALLS_KICKED);
      if (w.lastAction[n] >= 0 && now - w.lastActionTick[n] <= 60) ++w.tally->kicked[w.lastAction[n]];
      w.lastAction[n] = -1;
      break;
    }
  }
}

const char* HUMANPAD_actionName(int action) {
  static const char* const kNames[HUMAN_ACTIONS] = {"smart pass",
                                                    "power pass",
                                                    "through pass",
                                                    "lob through pass",
                                                    "lob",
                                                    "power lob",
                                                    "cross",
                                                    "alternate cross",
                                                    "shot",
                                                    "clearance",
                                                    "first-time shot",
                                                    "first-time lob",
                                                    "one-two pass",
                                                    "call for a run",
                                                    "sniper mode",
                                                    "sniper pass",
                                                    "sniper lob",
                                                    "tackle",
                                                    "switch (button)",
                                                    "switch (stick)",
                                                    "switch (landing player)",
                                                    "auto switch",
                                                    "hand-over",
                                                    "restart taken",
                                                    "throw-in asked",
                                                    "free kick",
                                                    "penalty",
                                                    "corner",
                                                    "wall ordered",
                                                    "goalkeeper distribution",
                                                    "set-play receiver chosen",
                                                    "fake shot",
                                                    "skill move",
                                                    "heel flick",
                                                    "second-stick flick ticks",
                                                    "one-two armed",
                                                    "one-two returned",
                                                    "tactics change (chord)",
                                                    "goalkeeper lent",
                                                    "sprint ticks",
                                                    "balls kicked"};
  return action >= 0 && action < HUMAN_ACTIONS ? kNames[action] : "?";
}

bool HUMANPAD_print(std::FILE* out, const HumanTally& tally) {
  bool all = true;
  for (int a = 0; a < HUMAN_ACTIONS; ++a) {
    if (tally.kicked[a])
      std::fprintf(out, "  %-28s %6ld (balls kicked %ld)\n", HUMANPAD_actionName(a), tally.counts[a],
                   tally.kicked[a]);
    else
      std::fprintf(out, "  %-28s %6ld\n", HUMANPAD_actionName(a), tally.counts[a]);
    all = all && tally.counts[a] > 0;
  }
  return all;
}
