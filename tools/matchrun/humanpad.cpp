#include "tools/matchrun/humanpad.h"

#include <cmath>
#include <cstring>

#include "anim/body.h"
#include "match/core/aicmd.h"
#include "match/core/ballstate.h"
#include "match/core/field.h"
#include "match/core/matchstate.h"
#include "match/core/matchstats.h"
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
#include "match/players/playertask.h"
#include "match/players/receivequery.h"
#include "match/players/shotaction.h"
#include "match/players/skill.h"
#include "match/players/sniper.h"
#include "match/players/sniperkick.h"
#include "match/players/supportrun.h"
#include "match/rules/clock.h"
#include "match/rules/fouls.h"
#include "match/rules/wall.h"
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
// Nearer than this to the man on the ball he closes him down.
constexpr float kClosingIn = 400.0f;
// Of a hundred plans with the ball at his feet short of the last third,
// those he plays something other than the carry, the pass and the shot.
constexpr int kOtherPlay = 12;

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
bool OwnHalf(const MatchPlayer* p) { return PASS_attackSign(p->team) * p->body->GetPosition()[2] < 0.0f; }
float GoalZ(const MatchPlayer* p) { return PASS_attackSign(p->team) * FIELD_pitch.halfLength; }

// How far he is from the goal line he attacks.
float ToGoal(const MatchPlayer* p) {
  return FIELD_pitch.halfLength - PASS_attackSign(p->team) * p->body->GetPosition()[2];
}
bool InTheirArea(const MatchPlayer* p) {
  return ToGoal(p) < FIELD_pitch.penaltyAreaDepth &&
         std::fabs(p->body->GetPosition()[0]) < FIELD_pitch.penaltyAreaHalfWidth;
}

bool Playing(const MatchPlayer* q) { return q && q->body && !q->excluded; }

// What he sees ahead of him: the nearest opponent within a sixth of a turn
// either side of the way he means to go (and which side of it he stands).
struct Ahead {
  const MatchPlayer* rival = nullptr;
  float distance = 1.0e9f;
  float side = 0.0f;  // turns from the way to him
};
Ahead LookAhead(const MatchPlayer* p, float heading) {
  Ahead a;
  const MatchTeam* them = p->team ? p->team->opponent : nullptr;
  for (int i = 0; them && i < them->playerCount; ++i) {
    const MatchPlayer* q = them->players[i];
    if (!Playing(q)) continue;
    const float side = Wrap(PASS_headingTo(p->body->GetPosition(), q->body->GetPosition()) - heading);
    const float d = PASS_planar(p->body->GetPosition(), q->body->GetPosition());
    if (std::fabs(side) < 1.0f / 6.0f && d < a.distance) a.rival = q, a.distance = d, a.side = side;
  }
  return a;
}

// The distance from q to the segment a-b (planar).
float FromLane(const float* a, const float* b, const float* q) {
  const float dx = b[0] - a[0], dz = b[2] - a[2];
  const float len2 = dx * dx + dz * dz;
  float t = len2 > 0.0f ? ((q[0] - a[0]) * dx + (q[2] - a[2]) * dz) / len2 : 0.0f;
  t = t < 0.0f ? 0.0f : t > 1.0f ? 1.0f : t;
  const float px = a[0] + t * dx - q[0], pz = a[2] + t * dz - q[2];
  return std::sqrt(px * px + pz * pz);
}

// The teammate a person would pass to: at least `minGain` nearer the goal
// than he is, onside, with no opponent near him or across the ball's way;
// the one farthest forward and freest wins. Null when none is open.
const MatchPlayer* OpenTeammate(const MatchPlayer* p, float minGain) {
  const MatchTeam* us = p->team;
  const MatchTeam* them = us ? us->opponent : nullptr;
  if (!them) return nullptr;
  const float sign = PASS_attackSign(us);
  const float* at = p->body->GetPosition();
  // The offside line: the second-last opponent's depth, or the ball's.
  float last = -1.0e9f, second = -1.0e9f;
  for (int i = 0; i < them->playerCount; ++i) {
    const MatchPlayer* q = them->players[i];
    if (!Playing(q)) continue;
    const float depth = sign * q->body->GetPosition()[2];
    if (depth > last)
      second = last, last = depth;
    else if (depth > second)
      second = depth;
  }
  const float line = std::fmax(second, std::fmax(sign * at[2], 0.0f));
  const MatchPlayer* best = nullptr;
  float bestScore = 0.0f;
  for (int i = 0; i < us->playerCount; ++i) {
    const MatchPlayer* q = us->players[i];
    if (q == p || !Playing(q) || q->positionIndex == 0) continue;
    const float* to = q->body->GetPosition();
    const float gain = sign * (to[2] - at[2]);
    const float d = PASS_planar(at, to);
    if (gain < minGain || d < 250.0f || d > 2600.0f) continue;
    if (sign * to[2] > line + 20.0f) continue;
    float free = 1.0e9f;
    bool blocked = false;
    for (int k = 0; k < them->playerCount && !blocked; ++k) {
      const MatchPlayer* o = them->players[k];
      if (!Playing(o)) continue;
      free = std::fmin(free, PASS_planar(to, o->body->GetPosition()));
      blocked =
          FromLane(at, to, o->body->GetPosition()) < 110.0f + 0.05f * PASS_planar(at, o->body->GetPosition());
    }
    if (blocked || free < 240.0f) continue;
    const float score = gain + 0.5f * std::fmin(free, 600.0f) - 0.15f * d + 2000.0f;
    if (!best || score > bestScore) best = q, bestScore = score;
  }
  return best;
}

}  // namespace

// The way he runs with the ball: up the pitch while far out, at the goal in
// the last third; round the nearest defender in his way outside the area;
// sprinting while the way ahead is clear.
float ScriptedHuman::CarryHeading(const MatchPlayer* p, bool* sprint) const {
  const float* at = p->body->GetPosition();
  const float toGoal = ToGoal(p);
  // Far out he goes up the pitch; in the last third at the goal, or, out
  // wide, on down the wing to cross.
  float aimX = 0.0f;
  if (toGoal > FIELD_pitch.length / 3.0f)
    aimX = at[0] * 0.6f;
  else if (std::fabs(at[0]) > FIELD_pitch.penaltyAreaHalfWidth - 100.0f)
    aimX = at[0];
  const float to[3] = {aimX, 0.0f, GoalZ(p)};
  float heading = PASS_headingTo(at, to);
  const Ahead a = LookAhead(p, heading);
  // Not while the ball comes under control: a sprint's first touch knocks
  // it far ahead.
  // Nor close in, where the next touch sets up the shot. Nor in the area
  // with a defender ahead: at a sprint he runs away from the defenders'
  // jostle (3 to 7 a tick against his 9), where a person takes them on
  // with the ball close.
  *sprint = ownTicks_ > 12 && a.distance > 600.0f && toGoal > 560.0f;
  // In the area he goes at the goal, whoever stands in the way.
  if (a.rival && a.distance < 420.0f && !InTheirArea(p)) {
    // Round him on the side away from him; along a touch line, inside.
    float turn = a.side > 0.0f ? -1.0f : 1.0f;
    const float edge = FIELD_pitch.halfWidth - 350.0f;
    const float nextX = at[0] + std::sin((heading + turn * 0.15f) * 6.2831855f) * 300.0f;
    if (std::fabs(nextX) > edge) turn = -turn;
    heading += turn * (0.2f - std::fabs(a.side)) * (a.distance < 200.0f ? 1.0f : 0.7f);
  }
  return Wrap(heading + dodge_);
}

// A new plan for the ball at his feet.
void ScriptedHuman::Carry(MatchPlayer* p) {
  bool sprint = false;
  const float heading = CarryHeading(p, &sprint);
  const Ahead a = LookAhead(p, heading);
  const float toGoal = ToGoal(p);
  const float across = std::fabs(p->body->GetPosition()[0]);
  // Closed down: a defender in his way, or one at his side or back.
  const MatchPlayer* near = PLAYER_findNearestOpponentByCell(p);
  const bool pressed = a.distance < 230.0f || (Playing(near) && PASS_planar(near->body->GetPosition(),
                                                                            p->body->GetPosition()) < 170.0f);
  // Close in, or the keeper coming out at him: the shot at once, aimed at
  // the goal. In the area he looks again every few ticks.
  const MatchPlayer* keeper = p->team->opponent ? p->team->opponent->goalkeeper : nullptr;
  const bool keeperNear =
      Playing(keeper) && PASS_planar(keeper->body->GetPosition(), p->body->GetPosition()) < 300.0f;
  if (InTheirArea(p) && ((toGoal < 300.0f && across < 500.0f) || keeperNear || (pressed && Below(8) == 0))) {
    // One shot in three with the modifier held: from his feet, the low
    // driven shot.
    plan_.channels = 1u << PAD_SHOT | (Below(3) == 0 ? 1u << PAD_MODIFIER : 0u);
    plan_.ticks = keeperNear ? 2 + Below(3) : 3 + Below(8);
    return;
  }
  // In shooting range outside the area, central: now and then the shot
  // from distance, sooner when a defender closes him down.
  if (!InTheirArea(p) && toGoal < 1500.0f && across < 800.0f && Below(pressed ? 3 : 8) == 0) {
    plan_.channels = 1u << PAD_SHOT;
    plan_.ticks = 6 + Below(10);
    return;
  }
  // Wide near the goal line: a cross now and then.
  if (!InTheirArea(p) && PASS_isInCrossZone(p->team, p->body->GetPosition()) && Below(2) == 0) {
    plan_.channels = 1u << PAD_LOB;
    if (Below(2) == 0) {
      // Pressed again while the first press still winds up: the other cross.
      plan_.ticks = 3 + Below(5);
      plan_.againAfter = 2 + Below(6);
    } else {
      plan_.ticks = 6 + Below(14);
    }
    return;
  }
  // Closed down outside the area: the pass to the open teammate, forward
  // if he can, square or back if he must, the stick on him. With time on
  // the ball, now and then the pass forward through the lines.
  const MatchPlayer* mate = nullptr;
  if (!InTheirArea(p) && pressed && Below(5))
    mate = OpenTeammate(p, -350.0f);
  else if (!InTheirArea(p) && Below(10) == 0)
    mate = OpenTeammate(p, 400.0f);
  if (mate) {
    plan_.channels = 1u << PAD_PASS;
    plan_.ticks = 2;
    plan_.aim = true;
    plan_.aimHeading = PASS_headingTo(p->body->GetPosition(), mate->body->GetPosition());
    return;
  }
  // On he goes, now and then a step to one side.
  if (Below(6) == 0)
    dodge_ = static_cast<float>(Below(2) ? 1 : -1) * 0.08f;
  else
    dodge_ = 0.0f;
  plan_.ticks = InTheirArea(p) ? 2 + Below(3) : 4 + Below(8);
}

// A new plan for the context the pad is in. Hold times cover the power bar
// from a tap to full power; taps are two ticks.
void ScriptedHuman::Choose(int context, MatchPlayer* p) {
  plan_ = Plan{};
  const bool receiving = p->task == 27 || p->task == 28;
  const bool inPlay = AI_state.gameState == GAMESTATE_INPLAY;
  switch (context) {
    case CONTEXT_ON_BALL: {
      const bool ownsBall = BALL_getOwner() == p;
      // What he makes of a ball coming to him he decides once, as it comes:
      // drawn again every few ticks of the reception, some play of the list
      // came up in nearly every one, and most were balls given away (a
      // first-time pass or lob with the stick on the ball he meets goes
      // back where it came from).
      const bool fresh = receiving && !receptionDrawn_;
      if (receiving) receptionDrawn_ = true;
      // Dribbling with the stick most of the time; now and then a skill
      // gesture or a flick as he takes the ball or runs with it.
      int r = Below(100);
      if (fresh && r < 6) {
        plan_.gesture = true;
        plan_.ticks = 10 + Below(10);
        return;
      }
      if (fresh && r < 12) {
        plan_.flick = true;
        plan_.ticks = 2 + Below(3);
        flickHeading_ = static_cast<float>(Below(1000)) / 1000.0f;
        return;
      }
      // In the opponents' half he sells a shot as the ball comes to him or
      // as he runs with it, short of the last third.
      if (fresh && r < 18 && !OwnHalf(p) && (!ownsBall || ToGoal(p) > FIELD_pitch.length / 3.0f)) {
        plan_.channels = 1u << PAD_SHOT | 1u << PAD_TRICK;
        plan_.ticks = 3;
        return;
      }
      if (!ownsBall && !receiving) return;
      // His own touch ahead of him: he runs onto it.
      if (!ownsBall && BALL_state.lastKicker == p) {
        plan_.ticks = 4;
        return;
      }
      // The ball still on its way to him: now and then he plays it first
      // time, to a teammate's feet or into space, or lofted, the stick
      // steering it; otherwise he takes it in his stride.
      if (receiving && !ownsBall) {
        r = Below(100);
        if (!fresh || r >= 35) {
          plan_.ticks = 4;
          return;
        }
        // Within reach of the goal, central: the shot first time, every
        // other one placed (the modifier held on until he strikes it: the
        // ball lifted over the goalkeeper when let go inside its window).
        if (!OwnHalf(p) && ToGoal(p) < 1400.0f && std::fabs(p->body->GetPosition()[0]) < 900.0f) {
          plan_.channels = 1u << PAD_SHOT;
          plan_.ticks = 6 + Below(10);
          if (Below(2)) plan_.channels |= 1u << PAD_MODIFIER, plan_.modifierTail = 30;
          return;
        }
        // In his own half now and then the ball cleared first time.
        if (r >= 12 && r < 16 && OwnHalf(p)) {
          Tap(PAD_SHOT);
          plan_.whenPlayable = true;
          return;
        }
        // Elsewhere first time only to a teammate he sees free, the stick on
        // him: on to his feet, into his run (every other one lofted, the
        // modifier with it) or lofted to him.
        if (r >= 12) {
          plan_.ticks = 4;
          return;
        }
        const MatchPlayer* mate = OpenTeammate(p, -350.0f);
        if (!mate) {
          plan_.ticks = 4;
          return;
        }
        const int k = Below(4);
        if (k < 2) {
          Tap(PAD_PASS);
        } else if (k == 2) {
          Tap(PAD_THROUGH);
          if (Below(2)) plan_.channels |= 1u << PAD_MODIFIER;
        } else {
          plan_.channels = 1u << PAD_LOB, plan_.ticks = 4 + Below(10);
        }
        // A person waits to press until the ball has left the passer's
        // foot: the passes do nothing while it is still inside the window
        // in which nobody may play it.
        plan_.whenPlayable = true;
        plan_.aim = true;
        plan_.aimHeading = PASS_headingTo(p->body->GetPosition(), mate->body->GetPosition());
        return;
      }
      // Sniper mode open: the offered runner goes where the stick sends him
      // (toward goal), and the through pass or the lob plays him in.
      if (PASS_isSniperMode() && PASS_getSniperPasser() == p && r < 80) {
        // Now and then the next offered runner first (sniper pressed again).
        if (r < 20) return Tap(PAD_SNIPER);
        if (r < 40) return Tap(PAD_THROUGH);
        plan_.channels = 1u << PAD_LOB;
        plan_.ticks = 4 + Below(12);
        return;
      }
      // With the ball at his feet he plays: he carries it toward goal and
      // into the area, passes forward to an open teammate when a defender
      // closes him down, and shoots from close in. Now and then, short of
      // the last third, he tries something else (below).
      if (ownsBall && (ToGoal(p) < FIELD_pitch.length / 3.0f || Below(100) >= kOtherPlay)) {
        Carry(p);
        return;
      }
      r = Below(100);
      if (PASS_isInCrossZone(p->team, p->body->GetPosition()) && r < 40) {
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
      // The tackle when the man with the ball is close and in front of
      // him (within 180), at two looks in five (more sparing, he let most men
      // he had closed down walk past him); while he closes in he looks
      // again soon.
      if (owner && owner->team != p->team && owner->body && p->body) {
        const float d = PASS_planar(owner->body->GetPosition(), p->body->GetPosition());
        const float off = std::fabs(
            Wrap(PASS_headingTo(p->body->GetPosition(), owner->body->GetPosition()) - p->body->GetHeading()));
        if (d < 180.0f && off < 0.15f && r < 40) return Tap(PAD_LOB);
        if (d < kClosingIn) {
          // Closing in he steers at the man, sprinting.
          plan_.ticks = 3 + Below(4);
          plan_.channels = 1u << PAD_SPRINT;
          plan_.aim = true;
          plan_.aimHeading = PASS_headingTo(p->body->GetPosition(), owner->body->GetPosition());
          return;
        }
      }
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
      if (r < 9 && (!owner || owner->team != p->team)) {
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
      // He watches the bar and lets go before it fills: a full bar is the
      // kick that misses the goal.
      plan_.channels = 1u << PAD_SHOT;
      plan_.ticks = 12 + Below(6);
      return;
    case CONTEXT_DEAD_BALL:
      // In the wall at their free kick he has it jump once, as the taker
      // runs up (shot, through pass or lob all order it); otherwise he
      // switches now and then while the restart is set up.
      if (p->task == TASK_SETPLAY_WALL) {
        if (pressedThisStop_ || contextTicks_ < 40 + Below(60)) {
          plan_.ticks = 10;
          return;
        }
        pressedThisStop_ = true;
        return Tap(Below(3) == 0 ? PAD_SHOT : Below(2) ? PAD_THROUGH : PAD_LOB);
      }
      if (Below(4) == 0) return Tap(PAD_PASS);
      plan_.ticks = 10 + Below(20);
      return;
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
      // In the box at a set play: once the delivery is in the air he aims
      // his header or volley at the goal with one press of shot (an aim
      // given before the ball is on its way is cleared when his meeting
      // with it is planned).
      if (pressedThisStop_ || BALL_getOwner() || BALL_state.kickSerial == stopKickSerial_ ||
          BALL_state.ticksSinceLaunch < 4) {
        plan_.ticks = 2;
        return;
      }
      pressedThisStop_ = true;
      return Tap(PAD_SHOT);
    default:
      plan_.ticks = 5;
      return;
  }
}

namespace {
// Whether a first-time press of these channels would play the ball now: a
// clearance from his own half has its own wait.
bool Playable(const MatchPlayer* p, uint32_t channels) {
  if (channels & (1u << PAD_SHOT) && OwnHalf(p)) return !PASS_isTooEarlyToClear(p);
  return PASS_isPastFirstTimeWindow(p);
}
}  // namespace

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
    modifierLeft_ = 0;
    if (context == CONTEXT_LOOSE_BALL && (p->task == 27 || p->task == 28)) rest_ = 0;
    pressedThisStop_ = false;
    stopKickSerial_ = BALL_state.kickSerial;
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
  const float* at = p->body->GetPosition();
  float to[3] = {BALL_state.position[0], 0.0f, BALL_state.position[2]};
  if (BALL_getOwner() == p || context == CONTEXT_PENALTY_TAKER || context == CONTEXT_SETPLAY_TAKER ||
      context == CONTEXT_CORNER_TAKER)
    to[0] = 0.0f, to[2] = GoalZ(p);
  // The man on the ball an opponent: he runs to the goal side of him, and
  // once close (where he tackles) straight at him.
  const MatchPlayer* holder = BALL_getOwner();
  bool closing = false;
  if (holder && holder->team != p->team && holder->body && context == CONTEXT_OFF_BALL) {
    to[0] = holder->body->GetPosition()[0];
    to[2] = holder->body->GetPosition()[2];
    closing = PASS_planar(holder->body->GetPosition(), at) < kClosingIn;
    if (!closing) to[2] -= PASS_attackSign(p->team) * 120.0f;
  }
  float heading = PASS_headingTo(at, to) + (closing ? 0.0f : wobble_);
  ownTicks_ = BALL_getOwner() == p ? ownTicks_ + 1 : 0;
  if (p != receptionPlayer_ || !(p->task == 27 || p->task == 28)) receptionDrawn_ = false;
  receptionPlayer_ = p;
  bool sprint = sprinting_;
  const bool carrying = BALL_getOwner() == p && context == CONTEXT_ON_BALL;
  if (carrying) heading = CarryHeading(p, &sprint);
  // The ball on its way to him: he runs to meet it, straight at it (a
  // defender steps in front of a receiver who waits or drifts), and as it
  // arrives turns the stick the way he means to carry it, where his first
  // touch goes (on the ball, the touch went back where it came from).
  const bool meeting = context == CONTEXT_ON_BALL && BALL_getOwner() != p && (p->task == 27 || p->task == 28);
  if (meeting) {
    bool unused = false;
    heading = PASS_planar(at, BALL_state.position) < 250.0f ? CarryHeading(p, &unused)
                                                             : PASS_headingTo(at, BALL_state.position);
  }
  // No sprint while a press is held: the shot or pass meets the ball at his
  // feet, not a long touch ahead.
  if (carrying && plan_.ticks > 0 && plan_.channels) sprint = false;
  // An opponent jostling at his back while the ball is at his feet: every
  // other time he lets go of the stick for a second or two and holds the
  // ball off him (a shield; a centred stick accepts the challenge).
  MatchPlayer* rival = BALL_getOwner() == p ? PLAYER_findNearestOpponentByCell(p) : nullptr;
  const bool backed = rival && rival->task == kJostleTask && JOSTLE_isBehindDribbler(rival, p);
  if (backed && !backed_) shieldLeft_ = Below(2) == 0 ? 40 + Below(60) : 0;
  backed_ = backed;
  if (BALL_getOwner() != p) shieldLeft_ = 0;
  if (shieldLeft_ > 0) --shieldLeft_;
  if ((!standing_ || carrying || meeting) && shieldLeft_ == 0) {
    HUMANPAD_stickFor(heading, &hands.moveX, &hands.moveY);
    if (sprint) hands.Hold(PAD_SPRINT);
  }

  if (modifierLeft_ > 0) {
    --modifierLeft_;
    hands.Hold(PAD_MODIFIER);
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
  if (plan_.ticks > 0 && plan_.whenPlayable && (p->task == 27 || p->task == 28) && !Playable(p, plan_.channels)) {
    if (plan_.aim) HUMANPAD_stickFor(plan_.aimHeading, &hands.moveX, &hands.moveY);
    return hands;
  }
  if (plan_.ticks > 0) {
    hands.channels |= plan_.channels;
    if (plan_.channels & (1u << PAD_SHOT) && (context == CONTEXT_ON_BALL || context == CONTEXT_LOOSE_BALL) &&
        !OwnHalf(p)) {
      // A shot is aimed: the stick at the goal, a little to one side.
      const float goal[3] = {0.0f, 0.0f, GoalZ(p)};
      HUMANPAD_stickFor(PASS_headingTo(at, goal) + shotAim_, &hands.moveX, &hands.moveY);
    }
    if (plan_.aim) HUMANPAD_stickFor(plan_.aimHeading, &hands.moveX, &hands.moveY);
    if (plan_.flick) {
      HUMANPAD_stickFor(flickHeading_, &hands.aimX, &hands.aimY);
    }
    if (plan_.gesture) {
      // Flicks of the stick about his body's heading, let go in between:
      // forward, back, forward, to the side.
      static constexpr float kSweep[] = {0.0f, 0.5f, 0.0f, 0.25f};
      if (planTick_ % 3 < 2) {
        const float sweep = kSweep[(planTick_ / 3) % 4];
        HUMANPAD_stickFor(p->body->GetHeading() + sweep, &hands.moveX, &hands.moveY);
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
    if (--plan_.ticks == 0) {
      rest_ = plan_.againAfter >= 0 || plan_.flick ? 0 : 2 + Below(5);
      modifierLeft_ = plan_.modifierTail;
    }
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
  // His last press a shot, the modifier held with it at some tick since:
  // the shot the set-up or the contact reads as placed.
  bool placed[CONTROLLER_COUNT] = {};
  int32_t kickSerial = 0;
  SkillStats skill{};
  OneTwoStats oneTwo{};
  int32_t tactics[2][3] = {};
  int32_t foulsProcessed = 0;
  bool boxAimed[CONTROLLER_COUNT] = {};  // his strike aim counted in this box role
  int32_t wallJumps[CONTROLLER_COUNT] = {};  // the wall's jumps at his press (-1: no press)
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
  // The penalty taker's one action, at a penalty his side was given in
  // play and at his side's spot kicks in a shoot-out alike (the tally keeps
  // the shoot-out's share apart as well).
  if (a == ACTION_penaltyKick) return HUMAN_PENALTY;
  if (a == ACTION_cornerKick) return HUMAN_CORNER;  // the box player's strike aim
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
  if (action == HUMAN_PENALTY && AI_clock.periodType == PERIODTYPE_SHOOTOUT) ++g_watch.tally->shootoutKicks;
  // Two rows count what the press did, not the press: the strike aim once
  // for each stay in a set play's box role (pressed again it only aims
  // anew), the wall once for each jump it ordered (the press of a player
  // outside the wall, or while the wall still carries out an order, orders
  // nothing). The jump is seen after the tick.
  if (action == HUMAN_CORNER) {
    if (g_watch.boxAimed[n]) return;
    g_watch.boxAimed[n] = true;
  }
  if (action == HUMAN_WALL) {
    g_watch.wallJumps[n] = SETPLAY_wallCounts().jumps;
    return;
  }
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
    g_watch.placed[n] = false;
  }
  if (action == HUMAN_CROSS) g_watch.cross[n] = e;
}

}  // namespace

void HUMANPAD_beginMatch(HumanTally* tally, int humans) {
  Watch fresh;
  fresh.tally = tally;
  fresh.humans = humans;
  for (int n = 0; n < CONTROLLER_COUNT; ++n)
    fresh.switchKind[n] = -1, fresh.lastAction[n] = -1, fresh.wallJumps[n] = -1;
  fresh.kickSerial = BALL_state.kickSerial;
  fresh.skill = SKILL_stats();
  fresh.oneTwo = ONETWO_stats();
  fresh.foulsProcessed = RULES_foulCounts.processed;
  for (int t = 0; t < 2; ++t)
    fresh.tactics[t][0] = TEAM_tactics[t].attackStyle, fresh.tactics[t][1] = TEAM_tactics[t].defendStyle,
    fresh.tactics[t][2] = TEAM_tactics[t].mentality;
  g_watch = fresh;
  CONTROL_setBindObserver(OnBind);
}

void HUMANPAD_endMatch() {
  if (HumanTally* t = g_watch.tally) {
    const HumanController* c = CONTROLLER_get(0);
    const int side = c && c->player ? SideOf(c->player) : -1;
    if (side >= 0) {
      t->shots += STATS_block.teams[side].shotAttempts;
      t->goalsFor += STATS_block.scores[side];
      t->goalsAgainst += STATS_block.scores[1 - side];
    }
  }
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
    if (w.wallJumps[n] >= 0 && SETPLAY_wallCounts().jumps > w.wallJumps[n]) Count(HUMAN_WALL);
    w.wallJumps[n] = -1;
    if (!p) continue;
    if (c->actionContext != CONTEXT_CORNER_TAKER) w.boxAimed[n] = false;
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
    if ((w.lastAction[n] == HUMAN_SHOT || w.lastAction[n] == HUMAN_FIRST_TIME_SHOT) &&
        CONTROLLER_readChannel(c, PAD_MODIFIER))
      w.placed[n] = true;
    // The alternate cross: the handler let its press again fire it.
    if (const ControlActionEntry* e = w.cross[n]; e && !e->update) {
      if (!e->skip && e->actionB == ACTION_crossAlternate && e->elapsed <= 22) {
        Count(HUMAN_CROSS_ALTERNATE);
        // The ball it sends is the alternate cross's, not the plain cross's
        // the first press bound.
        w.lastAction[n] = HUMAN_CROSS_ALTERNATE;
        w.lastActionTick[n] = now;
      }
      w.cross[n] = nullptr;
    }
  }
  // How the first human's side plays: the ball at his feet, the ball his
  // side's in the opponents' area, the fouls his side's players suffered.
  if (const HumanController* c = CONTROLLER_get(0); c && c->player && w.humans > 0) {
    const MatchPlayer* owner = BALL_getOwner();
    if (owner == c->player) ++w.tally->ballTicks;
    if (owner && owner->team == c->player->team && owner->body) {
      const float toGoal =
          FIELD_pitch.halfLength - PASS_attackSign(owner->team) * owner->body->GetPosition()[2];
      if (toGoal < FIELD_pitch.penaltyAreaDepth &&
          std::fabs(owner->body->GetPosition()[0]) < FIELD_pitch.penaltyAreaHalfWidth)
        ++w.tally->boxTicks;
    }
    if (RULES_foulCounts.processed != w.foulsProcessed) {
      const FoulRecord& f = RULES_foul;
      if (f.victim && f.victim->team == c->player->team) {
        ++w.tally->foulsWon;
        w.tally->foulsWonInBox += f.penalty != 0;
      }
    }
  }
  w.foulsProcessed = RULES_foulCounts.processed;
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
      if (w.lastAction[n] >= 0 && now - w.lastActionTick[n] <= 60) {
        ++w.tally->kicked[w.lastAction[n]];
        if (w.placed[n]) Count(HUMAN_PLACED_SHOT);
      }
      w.lastAction[n] = -1;
      w.placed[n] = false;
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
                                                    "placed shot (struck)",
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
                                                    "corner (strike aimed)",
                                                    "wall jump ordered",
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
  std::fprintf(out,
               "  his side: ball at his feet %ld ticks, in the opponents' area %ld ticks; fouls suffered %ld "
               "(in the opponents' area %ld); shot attempts %ld; goals %ld - %ld; penalties taken %ld (in play %ld, in "
               "the shoot-out %ld)\n",
               tally.ballTicks, tally.boxTicks, tally.foulsWon, tally.foulsWonInBox, tally.shots,
               tally.goalsFor, tally.goalsAgainst, tally.counts[HUMAN_PENALTY],
               tally.counts[HUMAN_PENALTY] - tally.shootoutKicks, tally.shootoutKicks);
  return all;
}
