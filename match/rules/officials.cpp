/*
 * Moves and animates the referee and the two linesmen, three bodies driven by state records
 * instead of by the player task table. Init builds the bodies; the start functions then reset the
 * records and place the bodies, so init must come first. In play the referee's tick picks a target
 * from the ball, and at a stoppage REFEREE_moveForRestart sets one from the restart state. The
 * linesmen run the other way round: events write a state into their record, and LINESMAN_tick
 * turns that state into a signal, a station and a facing. Ball, team and restart data are read
 * from the shared match state, which has to be current before these calls.
 */
#include "match/rules/officials.h"

#include "match/rules/referee.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "anim/angle.h"
#include "anim/body.h"
#include "match/core/simrand.h"
#include "anim/matchbank.h"
#include "match/core/ballstate.h"
#include "match/core/eventbus.h"
#include "match/core/field.h"
#include "match/core/geometry.h"
#include "match/core/matchstate.h"
#include "match/core/matchteam.h"
#include "match/core/positioning.h"
#include "match/players/supportrun.h"
#include "match/rules/clock.h"
#include "match/rules/fouls.h"
#include "match/rules/practice.h"
#include "match/rules/referee.h"
#include "match/rules/referee.h"
#include "match/rules/setplayrole.h"
#include "match/rules/shootout.h"
#include "platform/exit.h"
#include "platform/math.h"
#include "platform/memory.h"

// Holds the referee's memory between calls: the last ball and target that REFEREE_choosePosition
// compares against, the added time, and the phase that REFEREE_tick tests.
RefereePositionRecord REFEREE_record = {};
LinesmanRecord LINESMAN_records[2] = {};

namespace {

// Null before REFEREE_init, after REFEREE_exit, or when the allocation failed. The helpers above
// the lifecycle functions use it unchecked, so their callers test it first.
PlayerBody* g_referee = nullptr;

constexpr float kSpeedCap = 7.0f;
constexpr float kAvoidRadius = 192.0f;
constexpr float kNearBall = 480.0f;
constexpr float kFarBall = 720.0f;
constexpr float kCentreOffset = 0.7142857f * 480.0f;
constexpr float kSpotAcross = 384.0f;
constexpr float kSpotAlong = 144.0f;
constexpr float kLinesmanOut = 48.0f;
constexpr float kFarAway = 10000.0f;
constexpr float kHeadTrack[3] = {0.1f, 0.05f, -0.05f};
constexpr int kEventAddedTime = 44;

// The officials' own top speed, below a player body's 9; the caps below
// never raise it.
constexpr float kBodyTopSpeed = 8.0f;

// The body is constructed inside a raw aligned block, so it must be released through FreeBody and
// not with delete. A null result is possible when the fatal hook returns.
PlayerBody* MakeBody(const char* who) {
  void* block = MEM_allocaligned("", sizeof(PlayerBody), 16, 0, 0);
  if (!block) {
    // Every operation of the officials works on the body: stop in order.
    fatalerror("%s - Out of memory allocating: PlayerBody, size: %i\n", who, static_cast<int>(sizeof(PlayerBody)));
    return nullptr;
  }
  PlayerBody* body = Animation::ConstructMatchBody(block);
  Animation::SetBodyRandom(body, SIMRAND_next);
  body->topSpeed = kBodyTopSpeed;
  return body;
}

// Runs the destructor by hand before returning the block, the counterpart of MakeBody. The pointer
// is taken by reference and cleared, so a second call does nothing.
void FreeBody(PlayerBody*& body) {
  if (!body) return;
  body->~PlayerBody();
  MEM_free(body);
  body = nullptr;
}

void CapSpeed(PlayerBody* b, float cap) { b->topSpeed = std::min(kBodyTopSpeed, cap); }

void ResetBodyWords(PlayerBody* b) {
  b->StopMovement();
  b->offsetTime = 0.0f;
  b->lookAt[0] = kHeadTrack[0];
  b->lookAt[1] = kHeadTrack[1];
  b->lookAt[2] = kHeadTrack[2];
}

bool Suspended() { return (AI_state.flags & MATCHF_SUSPENDED) != 0; }

float HeadingTo(const float* from, const float* to) {
  float d, h;
  MATH_distanceAndHeadingXZ(from, to, &d, &h);
  return h;
}

void Copy3(const float* from, float* to) { std::copy(from, from + 3, to); }

// The referee's target; beside the pitch while he is not on it.
void SetRefereeTarget(const float* target) {
  float at[3];
  Copy3(target, at);
  if (!AI_state.refereeEnabled && !Suspended()) REFEREE_getSidePoint(at);
  at[1] = 0.0f;
  g_referee->SetTargetPosition(at, 1);
}

// A point on the line x = z / 2, which crosses the pitch at a slant through the centre. The ball's
// own x is ignored: z 800 with factor 1.25 gives (500, 1000).
void Diagonal(const float* p, float factor, float* out) {
  out[2] = factor * p[2];
  out[0] = 0.5f * out[2];
  out[1] = 0.0f;
}

void KickOffPoint(float* out) {
  out[0] = kCentreOffset;
  out[1] = 0.0f;
  // An attackDir of 1 means attacking toward -z, so this places him in the half the kicking team
  // attacks, about 343 from the centre on each axis.
  out[2] = AI_teams[AI_state.restartTeam & 1].attackDir == 1 ? -kCentreOffset : kCentreOffset;
}

void BesideSpot(const float* spot, float* out) {
  // Both shifts take their sign from the spot's z, so the two ends mirror each other: (0, 1000)
  // gives (384, 1144) and (0, -1000) gives (-384, -1144).
  out[0] = spot[0] + (spot[2] >= 0.0f ? kSpotAcross : -kSpotAcross);
  out[1] = 0.0f;
  out[2] = spot[2] + (spot[2] >= 0.0f ? kSpotAlong : -kSpotAlong);
}

// Keeps a target between the touchlines and no deeper than the front line of either penalty area.
void Clamp(float* t) {
  const float depth = FIELD_pitch.halfLength - FIELD_pitch.penaltyAreaDepth;
  t[0] = std::clamp(t[0], -FIELD_pitch.halfWidth, FIELD_pitch.halfWidth);
  t[2] = std::clamp(t[2], -depth, depth);
  t[1] = 0.0f;
}

void Remember(const float* t, float* out) {
  Copy3(t, REFEREE_record.lastTarget);
  Copy3(t, out);
}

float LinesmanX(int index) {
  const float x = FIELD_pitch.halfWidth + kLinesmanOut;
  return index == 0 ? -x : x;
}

// Linesman 0 watches +z, linesman 1 -z.
float WatchSign(int index) { return index == 0 ? 1.0f : -1.0f; }

// The team defending the half he watches (a team attacking -z defends +z).
const MatchTeam& WatchedTeam(int index) {
  const int flag = index == 0 ? 1 : 0;
  return AI_teams[0].attackDir == flag ? AI_teams[0] : AI_teams[1];
}

// A ball at exactly x = 0 counts as linesman 0's side, so exactly one of the two matches for every
// ball position.
bool SameSide(int index, const float* ball) { return (ball[0] > 0.0f) == (LinesmanX(index) > 0.0f); }

// Clearing animationStarted makes the next LINESMAN_tick start the signal of the new state;
// passing false leaves that mark as it was.
void SetLinesmanState(int index, int32_t state, bool clearFlag = true) {
  LINESMAN_records[index].state = state;
  if (clearFlag) LINESMAN_records[index].animationStarted = 0;
}

void PlayOn(PlayerBody* body, const char* name, float heading) {
  const Animation::Bank::Sequence* s = Animation::SequenceBank::FindByName(name);
  if (!s) return;
  // The signal plays once and holds its last frame.
  if (Animation::AnimationController* c = Animation::ClipNode(s, 1.0f)) body->SetController(c, heading, 8.0f);
}

// Nothing runs on a body that was never made (the fatal hook returned).
bool LinesmenReady() { return LINESMAN_records[0].body && LINESMAN_records[1].body; }

// A missing player or team reads as 0, the same as a real attackDir of 0.
int EndFlagOf(const MatchPlayer* p) { return p && p->team ? p->team->attackDir : 0; }

}  // namespace

// ---- referee lifecycle -----------------------------------------------------

bool REFEREE_init() {
  // Releasing an earlier body first lets init be called again without leaking it.
  FreeBody(g_referee);
  REFEREE_record = RefereePositionRecord{};
  REFEREE_clearRecord();
  g_referee = MakeBody("REFEREE_init");
  return g_referee != nullptr;
}

void REFEREE_exit() { FreeBody(g_referee); }

void REFEREE_startMatch() {
  RULES_resetClock();
  RULES_shootoutKickers = ShootoutKickers{};
  REFEREE_resetRecord();
  // Copies the team taking the restart, so AI_state.restartTeam has to be set before this call.
  RULES_clock.endingTeam = AI_state.restartTeam;
  const float origin[3] = {0.0f, 0.0f, 0.0f};
  if (g_referee) g_referee->SetPosition(origin);
}

void REFEREE_resetRecord() {
  REFEREE_record = RefereePositionRecord{};
  RULES_clock.periodEndPending = 0;
  RULES_clock.whistleStep = 0;
  if (g_referee) ResetBodyWords(g_referee);
}

void REFEREE_startHalf(int periodType) {
  // The resets come first because they wipe the whole record, including the phase written just
  // below. They run even without a body, so the rules state is fresh either way.
  REFEREE_resetRecord();
  REFEREE_resetState();
  RULES_resetFoulState();
  const bool shootout = periodType == PERIODKIND_SHOOTOUT;
  REFEREE_record.matchPhase = shootout ? 2 : 0;
  if (!g_referee) return;
  CapSpeed(g_referee, kSpeedCap);
  float target[3];
  if (shootout) {
    float spot[3];
    RULES_getShootoutSpot(spot);
    BesideSpot(spot, target);
  } else {
    KickOffPoint(target);
  }
  float start[3];
  // Outside the two side-point cases he starts right on his target and has no distance to cover.
  Copy3(target, start);
  // The match's first period walks him on from beside the pitch.
  if ((!shootout && AI_clock.currentPeriod == 0) || !AI_state.refereeEnabled) REFEREE_getSidePoint(start);
  g_referee->SetPosition(start);
  SetRefereeTarget(target);
}

int RULES_getMode() { return REFEREE_record.matchPhase; }

void REFEREE_tick() {
  if (!g_referee || Suspended() || !AI_state.refereeEnabled) return;
  const float* ball = BALL_getState().position;
  // In a shootout, or while play is stopped, the target from the last restart or period start
  // stands and just his facing follows the ball.
  if (REFEREE_record.matchPhase == 0 && AI_state.gameState == GAMESTATE_INPLAY) {
    CapSpeed(g_referee, kSpeedCap);
    float target[3];
    REFEREE_choosePosition(ball, target);
    SetRefereeTarget(target);
  }
  // Jogging with the ball far up the pitch he looks where he runs.
  const float s = g_referee->speed;
  if (s > 2.0f && s < 4.0f && std::fabs(ball[2] - g_referee->GetPosition()[2]) > 1440.0f) return;
  g_referee->SetFacingRequest(HeadingTo(g_referee->GetPosition(), ball));
}

// ---- in-play position ------------------------------------------------------

bool REFEREE_avoidPlayers(const float* referee, float* offset) {
  // Adds up a push away from each player closer than 192. For one player the push carries him to
  // the edge of that radius: at distance 64, k is about 2, the push about 128, and 64 + 128 = 192.
  // The 0.01 prevents a division by zero; exactly on top of a player the push is zero, yet the
  // result is still true.
  offset[0] = offset[1] = offset[2] = 0.0f;
  bool near = false;
  for (const MatchTeam& t : AI_teams)
    for (int i = 0; i < t.playerCount && i < TEAM_PLAYERS; ++i) {
      const MatchPlayer* p = t.players[i];
      if (!p || !p->body) continue;
      const float d = MATH_distanceXZ(referee, p->body->GetPosition());
      if (d >= kAvoidRadius) continue;
      const float k = (kAvoidRadius - d) / (d + 0.01f);
      offset[0] += (referee[0] - p->body->GetPosition()[0]) * k;
      offset[2] += (referee[2] - p->body->GetPosition()[2]) * k;
      near = true;
    }
  return near;
}

// True within 240 of the penalty area's front line, or from the goal area's line outward, at
// either end. The x coordinate plays no part, so points near the touchline count too.
bool REFEREE_isNearBox(const float* point) {
  const float z = std::fabs(point[2]);
  const float line = FIELD_pitch.halfLength - FIELD_pitch.penaltyAreaDepth;
  return std::fabs(z - line) < 240.0f || z >= FIELD_pitch.halfLength - FIELD_pitch.goalAreaDepth;
}

// Picks the first rule that applies: step away from nearby players, hold if the ball has hardly
// moved, then act by distance to the ball (beyond 720, 480 to 720, below 480). Restart calls share
// the same memory as in-play calls, so each influences the next.
void REFEREE_choosePosition(const float* p, float* out) {
  if (!g_referee) {
    Copy3(p, out);
    return;
  }
  RefereePositionRecord& m = REFEREE_record;
  const float* ref = g_referee->GetPosition();
  float diagonal[3];
  Diagonal(p, 1.25f, diagonal);
  float target[3];
  float push[3];
  // This exit leaves lastBall and the distances untouched but replaces lastTarget, so a following
  // call with a still ball returns the avoiding target.
  if (REFEREE_avoidPlayers(ref, push)) {
    target[0] = ref[0] + push[0];
    target[1] = 0.0f;
    target[2] = ref[2] + push[2];
    Clamp(target);
    Remember(target, out);
    return;
  }
  float approx[3];
  MATH_approxDistanceXZ(ref, p, approx);
  m.previousDistance = m.distance;
  m.distance = approx[0];
  const float r = m.distance;
  const float bx = p[0] - m.lastBall[0], bz = p[2] - m.lastBall[2];
  // Compares squared distance, so the limit is about 4.5: a move of (3, 3) gives 18 and holds, (4,
  // 3) gives 25 and goes on. Because lastBall is not updated on a hold, a slow roll adds up until
  // it passes the limit.
  if (m.hasMemory && bx * bx + bz * bz < 20.0f) {
    Copy3(m.lastTarget, out);
    return;
  }
  Copy3(p, m.lastBall);
  const bool hadMemory = m.hasMemory != 0;
  m.hasMemory = 1;
  if (r >= kNearBall) {
    if (r <= kFarBall) {
      // In the middle band he stays put while the slanted line's point is within 480 of the ball,
      // and otherwise heads for that point.
      if (MATH_distanceXZ(diagonal, p) < kNearBall)
        Copy3(ref, target);
      else
        Copy3(diagonal, target);
    } else {
      // Finds the point 720 from the ball on the way back to him, but keeps just its z; x is then
      // taken from the slanted line.
      float toward[3] = {ref[0] - p[0], 0.0f, ref[2] - p[2]};
      MATH_scaleToLengthXZ(toward, kFarBall);
      target[2] = p[2] + toward[2];
      target[0] = 0.5f * target[2];
      PLAYER_setBodySpeed(g_referee, 9.0f);
    }
  } else {
    // Close to the ball and not getting closer: the last target is kept, so he does not turn round
    // at each small change.
    if (hadMemory && r >= m.previousDistance) {
      Copy3(m.lastTarget, out);
      return;
    }
    // Without memory the difference is 0, so a first call takes the quarter-turn branch below only
    // if he is almost standing; otherwise it falls through to the slanted line.
    const float a = hadMemory ? MATH_headingDifference(ref, m.lastTarget, p) : 0.0f;
    float h = g_referee->GetTargetHeading();
    h -= std::floor(h);  // whole turns off: at most 1
    float heading;
    // With the ball less than a fifth of a turn off his path, he aims a quarter turn off his
    // heading, the side chosen by the sign. A difference of exactly 0 while moving keeps the last
    // target.
    if ((a > 0.0f && a < 0.2f) || g_referee->speed < 0.5f)
      heading = h - 0.25f;
    else if (a > -0.2f && a < 0.0f)
      heading = h + 0.25f;
    else {
      Copy3(hadMemory ? m.lastTarget : diagonal, target);
      Clamp(target);
      Remember(target, out);
      return;
    }
    // A point 600 from the ball in the chosen direction, where heading 0 is +z: a target heading
    // of 0.25 less 0.25 gives (x, z + 600).
    target[0] = p[0] + 600.0f * MATH_sinrev(heading);
    target[1] = 0.0f;
    target[2] = p[2] + 600.0f * MATH_cosrev(heading);
    // Falls back to the slanted line short of the ball, away from the crowded area: a ball at z
    // 1000 gives (400, 800).
    if (REFEREE_isNearBox(target)) Diagonal(p, 0.8f, target);
  }
  if (r < kNearBall && REFEREE_isNearBox(target) && REFEREE_isNearBox(p)) Diagonal(p, 0.8f, target);
  Clamp(target);
  Remember(target, out);
}

// ---- restarts --------------------------------------------------------------

void REFEREE_moveForRestart(int kind) {
  if (!g_referee) return;
  // The general cap is set before the cases, which may then ask for a speed of their own. An
  // unlisted kind returns without touching the previous target.
  CapSpeed(g_referee, kSpeedCap);
  const float* spot = AI_state.restartBall;
  const MatchPlayer* taker = AI_state.restartTaker;
  const float hl = FIELD_pitch.halfLength, hw = FIELD_pitch.halfWidth;
  float target[3] = {0.0f, 0.0f, 0.0f};
  switch (kind) {
    case GAMESTATE_KICKOFF:
      KickOffPoint(target);
      break;
    case GAMESTATE_THROWIN:
    case GAMESTATE_SETPLAY:
      PLAYER_setBodySpeed(g_referee, 9.0f);
      REFEREE_choosePosition(spot, target);
      break;
    case GAMESTATE_GOALKEEPER:
      PLAYER_setBodySpeed(g_referee, 9.0f);
      if (!taker) {
        target[0] = -160.0f;
      } else {
        // Sixty per cent of the way to the taker's own goal line, as attackDir 1 defends +z. With
        // a halfLength of 1000 that gives (300, 600).
        target[2] = 0.6f * hl * (EndFlagOf(taker) == 1 ? 1.0f : -1.0f);
        target[0] = 0.5f * target[2];
      }
      break;
    case GAMESTATE_PENALTY:
    case GAMESTATE_SHOOTOUT:
      BesideSpot(spot, target);
      break;
    case GAMESTATE_FREEKICK: {
      PLAYER_setBodySpeed(g_referee, 9.0f);
      // Spots with |x| + |z| up to halfLength count as central and use the team's reference point
      // or a fixed offset toward the middle. Spots beyond that, out toward the corners, take the
      // branches below.
      const float sx = spot[0], sz = spot[2];
      if (SETPLAY_isInProgress()) {
        target[0] = 0.5f * sx;
        target[2] = 0.5f * sz;
      } else if (std::fabs(sx) <= hl - std::fabs(sz)) {
        if (taker && taker->team) {
          target[2] = TEAM_positioning.refPoint[taker->team->side & 1].z;
          target[0] = 0.5f * target[2];
        } else {
          target[0] = sx + (sx < 0.0f ? 576.0f : -576.0f);
          target[2] = sz + (sz < 0.0f ? 288.0f : -288.0f);
        }
      } else if (!taker) {
        target[0] = sx + (sx < 0.0f ? 288.0f : -288.0f);
        target[2] = sz + (sz < 0.0f ? 576.0f : -576.0f);
      } else {
        const float zs = sz >= 0.0f ? 1.0f : -1.0f, xs = sx >= 0.0f ? 1.0f : -1.0f;
        float at[3];
        // Halfway from the spot to the goal line, with x pushed out by three quarters of the gap
        // to the touchline. For halfLength 1000, halfWidth 600 and a spot at (400, 800), z is 900
        // and x is 150 + 450 = 600.
        at[2] = sz + 0.5f * (hl - std::fabs(sz)) * zs;
        at[0] = 0.75f * (hw - std::fabs(sx)) * xs + 0.5f * at[2];
        at[1] = 0.0f;
        // He is put there at once rather than sent, because REFEREE_choosePosition measures from
        // the body's current position.
        g_referee->SetPosition(at);
        REFEREE_choosePosition(spot, target);
      }
      // A free kick close to the taker's own goal: he keeps out of the way.
      if (taker && taker->team) {
        const float ownGoal = taker->team->attackDir == 1 ? hl : -hl;
        if (std::fabs(ownGoal - sz) <= FIELD_pitch.penaltyAreaDepth) {
          target[0] = -160.0f;
          target[2] = 0.0f;
        }
      }
      break;
    }
    case GAMESTATE_WHISTLE:
      // His own position as the target makes him stop where he is.
      Copy3(g_referee->GetPosition(), target);
      break;
    case GAMESTATE_INPLAY:
      REFEREE_choosePosition(BALL_getState().position, target);
      break;
    case 13:
      PLAYER_setBodySpeed(g_referee, 6.0f);
      KickOffPoint(target);
      break;
    case 12:
    case 14:
    case 15:
    case 16:
    case 17:
      PLAYER_setBodySpeed(g_referee, 3.0f);
      REFEREE_getSidePoint(target);
      break;
    default:
      return;
  }
  target[1] = 0.0f;
  SetRefereeTarget(target);
}

void REFEREE_addTime(int32_t ticks) {
  // The total builds up until the record is reset for the next half. The event carries no payload,
  // so a listener has to read the total from the record.
  REFEREE_record.addedTime += ticks;
  EVENT_post(kEventAddedTime);
}

void REFEREE_playSignal(const char* name) {
  if (g_referee) PlayOn(g_referee, name, g_referee->GetHeading());
}

void REFEREE_playSignalAt(const char* name, float heading) {
  if (g_referee) PlayOn(g_referee, name, heading);
}

PlayerBody* REFEREE_getBody() { return g_referee; }

void REFEREE_getSidePoint(float* out) {
  out[0] = FIELD_pitch.halfWidth + 720.0f;
  out[1] = 0.0f;
  out[2] = -80.0f;
}

// ---- linesmen --------------------------------------------------------------

bool LINESMAN_init() {
  bool ok = true;
  for (LinesmanRecord& r : LINESMAN_records) {
    // The old body must go before the record is overwritten, since the record holds the one
    // pointer to it.
    FreeBody(r.body);
    r = LinesmanRecord{};
    r.body = MakeBody("LINESMAN_init");
    ok = ok && r.body;
  }
  return ok;
}

void LINESMAN_exit() {
  for (LinesmanRecord& r : LINESMAN_records) FreeBody(r.body);
}

void LINESMAN_resetRecords() {
  for (LinesmanRecord& r : LINESMAN_records) {
    // The body pointer is carried over the wipe; losing it would leak the body and stop the
    // linesmen's updates.
    PlayerBody* body = r.body;
    r = LinesmanRecord{};
    r.body = body;
    if (body) ResetBodyWords(body);
  }
}

void LINESMAN_startMatch() {
  if (!LinesmenReady()) return;
  // Target and position are the same distant point, so they wait out of the way without walking.
  // Event 8 or LINESMAN_placeForRestart brings them back.
  const float away[3] = {kFarAway, 0.0f, kFarAway};
  for (LinesmanRecord& r : LINESMAN_records) {
    r.body->SetTargetPosition(away, 1);
    r.body->SetPosition(away);
  }
  LINESMAN_resetRecords();
}

void LINESMAN_startHalf() { LINESMAN_startMatch(); }

void LINESMAN_registerEvents() {
  // Pairs of event id and payload size, all sent to one handler.
  const struct {
    int id;
    int size;
  } events[] = {{58, 68}, {60, 68}, {59, 0}, {0, 0}, {2, 68}, {1, 0}, {8, 0}, {54, 0}};
  for (const auto& e : events) EVENT_subscribe(e.id, e.size, LINESMAN_onEvent);
}

// The payload is ignored: decisions come from the ball, owner and restart state at the time of the
// call, so a poster has to update those first.
void LINESMAN_onEvent(int id, const void*) {
  const float* ball = BALL_getState().position;
  switch (id) {
    case 0:
      for (int i = 0; i < 2; ++i) SetLinesmanState(i, LINESMAN_FOLLOW);
      break;
    case 1:
      for (int i = 0; i < 2; ++i)
        if (SameSide(i, ball)) SetLinesmanState(i, LINESMAN_FOUL_FLAG);
      break;
    case 2:
    case 54: {
      // The ball may already have left the passer, so the previous owner stands in when nobody has
      // it.
      const MatchPlayer* owner = BALL_state.owner ? BALL_state.owner : BALL_state.previousOwner;
      // Nobody to judge by: the flags stay as they are.
      if (!owner || !owner->team || !owner->team->opponent) break;
      const MatchTeam* defending = owner->team->opponent;
      if (!defending->deepestPlayer) break;
      const int f = defending->attackDir == 1 ? 1 : 0;
      SetLinesmanState(f, LINESMAN_FOLLOW);
      // The flag belongs to the linesman watching the defending team's end. If that team has
      // attackDir 1 it defends +z, f is 1, and linesman 0 is the one marked.
      SetLinesmanState(1 - f, id == 2 ? LINESMAN_FLAG_UP : LINESMAN_OFFSIDE_MARKED, false);
      break;
    }
    case 8:
      if (!LinesmenReady()) break;
      for (int i = 0; i < 2; ++i) {
        SetLinesmanState(i, LINESMAN_RESTART);
        float at[3];
        // The station depends on AI_state.gameState and restartBall, so both must describe the new
        // restart before event 8 arrives.
        LINESMAN_getRestartStation(i, at);
        LINESMAN_records[i].body->SetPosition(at);
      }
      break;
    case 58:
    case 59:
    case 60: {
      const int32_t shown = id == 58 ? LINESMAN_POINT_THROW : id == 59 ? LINESMAN_POINT_CORNER : LINESMAN_POINT_GOAL_AREA;
      for (int i = 0; i < 2; ++i) SetLinesmanState(i, SameSide(i, ball) ? shown : LINESMAN_FOLLOW);
      break;
    }
    default:
      break;
  }
}

void LINESMAN_placeForRestart() {
  if (!LinesmenReady()) return;
  for (int i = 0; i < 2; ++i) {
    PlayerBody* b = LINESMAN_records[i].body;
    b->RestartMovement(false);
    // LINESMAN_move works out the station as a target, and the body is then set down on it instead
    // of running there. A raised flag sets no new target, hence the test that follows.
    LINESMAN_move(i);
    if (b->hasMoveTarget) b->SetPosition(b->targetPosition);
  }
}

void LINESMAN_getPlayStation(int index, float* out) {
  const MatchTeam& t = WatchedTeam(index);
  out[0] = LinesmanX(index);
  out[1] = 0.0f;
  // Without players or a deepest player there is no usable offside line, so he falls back to the
  // penalty area's front line at his end.
  const bool hasLine = t.playerCount > 0 && t.deepestPlayer;
  out[2] = hasLine ? t.offsideLine
                   : WatchSign(index) * (FIELD_pitch.halfLength - FIELD_pitch.penaltyAreaDepth);
}

void LINESMAN_getRestartStation(int index, float* out) {
  const float* spot = AI_state.restartBall;
  const float hl = FIELD_pitch.halfLength;
  // Starts from the in-play station and lets the cases change just the z, so other game states
  // keep him level with the offside line.
  LINESMAN_getPlayStation(index, out);
  const bool hisEnd = WatchSign(index) * spot[2] > 0.0f;
  switch (AI_state.gameState) {
    case GAMESTATE_FREEKICK:
      // Too close to the kick he shifts 720 toward the other end: a spot at z 1000 and a station
      // at z 1100 become 380.
      if (MATH_distanceXZ(spot, out) < 960.0f) out[2] += spot[2] >= 0.0f ? -720.0f : 720.0f;
      break;
    case GAMESTATE_PENALTY:
      if (hisEnd) out[2] = WatchSign(index) * hl;
      break;
    case GAMESTATE_SETPLAY:
      if (hisEnd) out[2] = WatchSign(index) * (hl - 168.0f);
      break;
    case GAMESTATE_THROWIN:
      if (index == 1) {
        // Stands 192 to the -z side of the throw, or 192 to the other side if that would pass the
        // goal line, and never crosses halfway. With halfLength 2000, z -1900 gives -2092 and then
        // -1708, while z 500 gives 308 and is held at 0.
        float z = spot[2] - 192.0f;
        if (z < -hl) z += 384.0f;
        out[2] = std::min(z, 0.0f);
      } else {
        float z = spot[2] + 192.0f;
        if (z > hl) z -= 384.0f;
        out[2] = std::max(z, 0.0f);
      }
      break;
    default:
      break;
  }
}

// Uses the body unchecked, so callers go through LinesmenReady first.
void LINESMAN_move(int index) {
  LinesmanRecord& r = LINESMAN_records[index];
  PlayerBody* b = r.body;
  const float* ball = BALL_getState().position;
  CapSpeed(b, kSpeedCap);
  // Heading 0.25 is +x, so each linesman looks from his own touchline in across the pitch.
  const float across = index == 1 ? -0.25f : 0.25f;
  float face = HeadingTo(b->GetPosition(), ball);
  float target[3];
  const int32_t gs = AI_state.gameState;
  const bool restartState = gs == 1 || gs == 2 || gs == 4 || gs == 5;
  switch (r.state) {
    case LINESMAN_RESTART:
      if (restartState) {
        LINESMAN_getRestartStation(index, target);
      } else {
        target[0] = LinesmanX(index);
        target[1] = 0.0f;
        target[2] = WatchSign(index) * (FIELD_pitch.halfLength - FIELD_pitch.penaltyAreaDepth);
        PLAYER_setBodySpeed(b, 4.0f);
      }
      face = across;
      break;
    case LINESMAN_POINT_THROW:
    case LINESMAN_POINT_CORNER:
      PLAYER_setBodySpeed(b, 4.0f);
      LINESMAN_getRestartStation(index, target);
      break;
    case LINESMAN_FLAG_UP:
    case LINESMAN_FOUL_FLAG:
      // With the flag up no target or facing is issued.
      return;
    case LINESMAN_POINT_GOAL_AREA:
    case LINESMAN_FOLLOW: {
      if (r.state == LINESMAN_POINT_GOAL_AREA) PLAYER_setBodySpeed(b, 6.5f);
      LINESMAN_getPlayStation(index, target);
      const float dz = target[2] - b->GetPosition()[2];
      const float run = HeadingTo(b->GetPosition(), target);
      // These tests run from weakest to strongest and later ones overwrite earlier ones: 300 off
      // the line asks for 4.0, while 800 asks for 6.5 and turns him to face his run.
      if (std::fabs(dz) > 288.0f) PLAYER_setBodySpeed(b, 4.0f);
      if (std::fabs(dz) > 768.0f) PLAYER_setBodySpeed(b, 6.5f), face = run;
      // At a moderate pace with the ball far along the pitch he looks straight up or down the
      // touchline, not at the ball itself.
      if (b->speed > 0.25f && b->speed < 4.0f && std::fabs(ball[2] - b->GetPosition()[2]) > 960.0f)
        face = ball[2] > b->GetPosition()[2] ? 0.0f : 0.5f;
      const MatchPlayer* owner = BALL_getOwner();
      // When the other team has the ball the offside line matters most, so he sprints from a gap
      // of 384 instead of waiting for 768.
      if (owner && owner->team != &WatchedTeam(index) && std::fabs(dz) > 384.0f)
        PLAYER_setBodySpeed(b, 6.5f), face = run;
      break;
    }
    default:
      CapSpeed(b, 4.0f);
      if (restartState)
        LINESMAN_getRestartStation(index, target);
      else
        LINESMAN_getPlayStation(index, target);
      face = across;
      break;
  }
  b->SetTargetPosition(target, 1);
  b->SetFacingRequest(face);
}

void LINESMAN_tick() {
  if (!LinesmenReady() || Suspended() || !AI_state.linesmenEnabled) return;
  for (int i = 0; i < 2; ++i) {
    LinesmanRecord& r = LINESMAN_records[i];
    const float across = i == 1 ? -0.25f : 0.25f;
    // Each signal starts once. States without one are marked as well, so the switch is skipped
    // until a state change clears the mark.
    if (!r.animationStarted) {
      switch (r.state) {
        case LINESMAN_POINT_THROW: {
          // The side depends on both direction and touchline: attackDir 1 with linesman 0, or 0
          // with linesman 1, gives the left signal, and the other two pairings the right. No
          // previous owner counts as 0.
          const bool left = (EndFlagOf(BALL_state.previousOwner) == 1) == (i == 0);
          PlayOn(r.body, left ? "LN_POINT_LT" : "LN_SWITCH_HAND_POINT_RT", across);
          break;
        }
        case LINESMAN_FLAG_UP:
        case LINESMAN_FOUL_FLAG:
          PlayOn(r.body, "LN_FLAG_UP_FROM_LT", across);
          break;
        case LINESMAN_POINT_GOAL_AREA:
          // Turns him along the touchline toward the end he watches: heading 0 for +z, half a turn
          // for -z.
          PlayOn(r.body, "LN_FLAG_POINT_DOWN", WatchSign(i) > 0.0f ? 0.0f : -0.5f);
          break;
        case LINESMAN_POINT_CORNER:
          PlayOn(r.body, "LN_FLAG_POINT_DOWN", i == 1 ? -0.5f : 0.0f);
          break;
        default:
          break;
      }
      r.animationStarted = 1;
    }
    // This state lasts a single tick: he stands for it, then follows play again from the next one.
    if (r.state == LINESMAN_OFFSIDE_MARKED) {
      SetLinesmanState(i, LINESMAN_FOLLOW, false);
      continue;
    }
    LINESMAN_move(i);
  }
}

// Numbers the officials 0 for the referee and 1 and 2 for linesmen 0 and 1. The result is null for
// other numbers and for a body that does not exist, so callers must check it.
PlayerBody* RULES_officialBody(int n) {
  if (n == 0) return g_referee;
  if (n == 1 || n == 2) return LINESMAN_records[n - 1].body;
  return nullptr;
}
