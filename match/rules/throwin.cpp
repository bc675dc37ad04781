#include "match/rules/throwin.h"

#include <cmath>
#include <cstring>

#include "anim/angle.h"
#include "anim/body.h"
#include "anim/matchbank.h"
#include "match/core/ballkick.h"
#include "match/core/ballstate.h"
#include "match/core/controlswitch.h"
#include "match/core/eventbus.h"
#include "match/core/field.h"
#include "match/core/geometry.h"
#include "match/core/matchstate.h"
#include "match/core/matchteam.h"
#include "match/core/positioning.h"
#include "match/core/simrand.h"
#include "match/players/playertask.h"
#include "match/rules/kickoff.h"
#include "match/rules/offside.h"
#include "match/rules/restarts.h"
#include "match/rules/setplaystate.h"

int32_t THROWIN_taken = 0;

namespace {

using Animation::Bank::Sequence;
using Animation::WrapTurn;

int32_t g_graceEnd = 0;  // the grace runs while the match tick is below this

constexpr int32_t kContactKind = 0x100;
constexpr float kHoldRate = 5.0f;
constexpr int32_t kSettleTicks = 90;       // step 2's wait for the teams
constexpr int32_t kFarWaitTicks = 251;     // a far receiver is waited for this long
constexpr float kFarReceiver = 1440.0f;
constexpr float kMarkerGap = 240.0f;       // a marker farther than this runs to his man
constexpr float kMarkerOffset = 144.0f;
constexpr float kMarkerRunSpeed = 9.0f;
constexpr float kBeyondLine = 48.0f;
constexpr float kInsideLines = 24.0f;      // a target stays this far inside the lines
constexpr float kBlend = 8.0f;
constexpr int32_t kRetakeGrace = 50;       // ticks after a throw's flight before it is taken again

const Sequence* Find(const char* name) { return Animation::SequenceBank::FindByName(name); }

void NextStep(MatchPlayer* p) {
  ++p->taskStep;
  p->taskTimer = 0;
}

// Leaving the task ends his throw-in: nobody is its taker any more.
void ToPositioning(MatchPlayer* p) {
  SetPlayState& shared = SETPLAY_state();
  if (shared.throwInTaker == p) {
    shared.throwInTaker = nullptr;
    for (MatchPlayer*& c : shared.candidates[p->team->side & 1]) c = nullptr;
  }
  PLAYER_setTask(p, TASK_POSITIONING, 0, 0, 0);
}

int SlotOf(const MatchTeam* t, const MatchPlayer* p) {
  for (int i = 0; p && i < t->playerCount && i < TEAM_PLAYERS; ++i)
    if (t->players[i] == p) return i;
  return -1;
}

MatchPlayer* AtSlot(const MatchTeam* t, int slot) {
  if (!t || slot < 0 || slot >= t->playerCount || slot >= TEAM_PLAYERS) return nullptr;
  MatchPlayer* p = t->players[slot];
  return p && p->body ? p : nullptr;
}

MatchPlayer* Receiver(const MatchPlayer* thrower, int place) {
  const ThrowInScratch* s = reinterpret_cast<const ThrowInScratch*>(thrower->taskScratch);
  return place >= 0 && place < 3 ? AtSlot(thrower->team, s->receivers[place]) : nullptr;
}

MatchPlayer* Marker(const MatchPlayer* thrower, int place) {
  const ThrowInScratch* s = reinterpret_cast<const ThrowInScratch*>(thrower->taskScratch);
  return place >= 0 && place < 3 ? AtSlot(thrower->team->opponent, s->markers[place]) : nullptr;
}

float HeadingTo(const float* from, const float* to) {
  float d = 0.0f, h = 0.0f;
  MATH_distanceAndHeadingXZ(from, to, &d, &h);
  return h;
}

// The z of the goal his team attacks.
float AttackedGoalZ(const MatchPlayer* p) { return FIELD_pitch.endPoints[1 - p->team->attackDir].z; }

bool InOwnHalf(const MatchPlayer* p, float z) { return z * AttackedGoalZ(p) <= 0.0f; }
bool InOwnThird(const MatchPlayer* p, float z) {
  return z * AttackedGoalZ(p) < 0.0f && std::fabs(z) > FIELD_pitch.halfLength / 3.0f;
}

// The three receivers the positioning chose (filled up with the nearest
// teammates when it chose fewer), and the opponents who mark them.
void TakeReceivers(MatchPlayer* p, ThrowInScratch* s) {
  const MatchTeam* t = p->team;
  for (int k = 0; k < 3; ++k) {
    s->receivers[k] = s->markers[k] = -1;
    MatchPlayer* r = TEAM_getThrowInSupport(k);
    if (r && r->team == t && r != p && r->body) s->receivers[k] = static_cast<int8_t>(SlotOf(t, r));
    MatchPlayer* m = TEAM_getThrowInMarker(k);
    if (m && m->team == t->opponent && m->body) s->markers[k] = static_cast<int8_t>(SlotOf(t->opponent, m));
  }
  for (int k = 0; k < 3; ++k) {
    if (s->receivers[k] >= 0) continue;
    int best = -1;
    float bestDistance = 0.0f;
    for (int i = 0; i < t->playerCount && i < TEAM_PLAYERS; ++i) {
      const MatchPlayer* q = t->players[i];
      if (!q || q == p || !q->body || q == t->goalkeeper) continue;
      if (s->receivers[0] == i || s->receivers[1] == i || s->receivers[2] == i) continue;
      const float d = MATH_distanceXZ(q->body->GetPosition(), p->body->GetPosition());
      if (best < 0 || d < bestDistance) best = i, bestDistance = d;
    }
    s->receivers[k] = static_cast<int8_t>(best);
  }
  SetPlayState& shared = SETPLAY_state();
  shared.throwInTaker = p;
  shared.requestedReceiver = nullptr;
  shared.throwKind = -1;
  for (int k = 0; k < 3; ++k) shared.candidates[t->side & 1][k] = Receiver(p, k);
}

// A CPU marker far from his man (or nearer the man than the man is to the
// goal) runs to the point between the man and the thrower's goal line; every
// marker faces his man, or the thrower while the man runs.
void MoveMarkers(MatchPlayer* p) {
  const float ownLine = -AttackedGoalZ(p);
  const float lineZ = ownLine >= 0.0f ? FIELD_pitch.halfLength - kMarkerOffset : -FIELD_pitch.halfLength + kMarkerOffset;
  for (int k = 0; k < 3; ++k) {
    MatchPlayer* m = Marker(p, k);
    MatchPlayer* r = Receiver(p, k);
    if (!m || !r) continue;
    const float* rp = r->body->GetPosition();
    const float goal[3] = {0.0f, 0.0f, ownLine};
    const float gap = MATH_distanceXZ(m->body->GetPosition(), rp);
    if (!m->controller && (gap > kMarkerGap || gap < MATH_distanceXZ(rp, goal))) {
      float spot[3];
      Animation::PointAtDistance(rp, kMarkerOffset, HeadingTo(rp, goal), spot);
      spot[1] = 0.0f;
      spot[2] = ownLine >= 0.0f ? std::fmin(spot[2], lineZ) : std::fmax(spot[2], lineZ);
      if (m->task != TASK_POSITIONING) PLAYER_setTask(m, TASK_POSITIONING, 0, 0, 0);
      m->body->requestedSpeed = kMarkerRunSpeed;
      m->body->SetTargetPosition(spot, 1);
    }
    m->body->SetFacingRequest(
        HeadingTo(m->body->GetPosition(), r->body->speed > 4.5f ? p->body->GetPosition() : rp));
  }
}

bool HumanSide(const MatchPlayer* p) { return p->team->humanControllers > 0 || p->controller; }

void HoldBall(MatchPlayer* p) {
  if (BALL_getOwner() != p) BALL_takePossession(p, true);
}

void PlayHold(MatchPlayer* p, float heading) {
  const Sequence* s = Find("THROW_IN_COMP");
  if (!s) return;
  Animation::PlayClip(p->body, s, heading, 0.0f, kHoldRate);
}

// Plays the throw; the release's frame (event 28), 0 without one.
int32_t PlayThrow(MatchPlayer* p, float heading) {
  const Sequence* s = Find("KI_THROW_IN");
  const int32_t release = KICKOFF_contactFrame(s);
  if (s) Animation::PlayClip(p->body, s, heading, kBlend);
  return release;
}

// The CPU thrower's pick, once: far runs or a short walk toward him, the
// long-throw flag; the restart-exempt player, the grace, event 93.
void CommitReceiver(MatchPlayer* p, ThrowInScratch* s) {
  const float* at = p->body->GetPosition();
  if (!InOwnHalf(p, AI_state.restartBall[2])) s->longThrow = static_cast<int8_t>(SIMRAND_next() & 1);
  MatchPlayer* r = Receiver(p, s->receiver);
  if (r && !r->controller && s->receiver < 2) {
    const float goal[3] = {0.0f, 0.0f, AttackedGoalZ(p)};
    float run[3];
    if ((SIMRAND_next() & 1) && MATH_distanceXZ(r->body->GetPosition(), goal) > 1200.0f) {
      Animation::PointAtDistance(r->body->GetPosition(), 960.0f, HeadingTo(r->body->GetPosition(), goal),
                                 run);
      s->waitTicks = static_cast<int32_t>(SIMRAND_range(35, 54));
    } else {
      const float d = MATH_distanceXZ(r->body->GetPosition(), at);
      Animation::PointAtDistance(r->body->GetPosition(), d > 480.0f ? d / 4.0f : 0.0f,
                                 HeadingTo(r->body->GetPosition(), at), run);
      s->longThrow = 0;
      s->waitTicks = static_cast<int32_t>(SIMRAND_range(10, 29));
    }
    run[1] = 0.0f;
    run[0] = std::fmax(-FIELD_pitch.halfWidth + kInsideLines, std::fmin(FIELD_pitch.halfWidth - kInsideLines, run[0]));
    run[2] = std::fmax(-FIELD_pitch.halfLength + kInsideLines, std::fmin(FIELD_pitch.halfLength - kInsideLines, run[2]));
    if (r->task != TASK_POSITIONING) PLAYER_setTask(r, TASK_POSITIONING, 0, 0, 0);
    r->body->SetTargetPosition(run, 1);
  }
  SETPLAY_state().requestedReceiver = r;
  AI_state.restartTaker = p;
  THROWIN_startGrace();
  EventPlayerRecord record{};
  record.player = p;
  EVENT_post(EVENT_THROWIN_READY, &record, sizeof record);
}

// Where and in how many ticks the throw goes: the receiver's predicted
// place, inside the lines, 240 to 1440 away; a long throw from his own
// third hangs a fifth longer.
void AimThrow(MatchPlayer* p, ThrowInScratch* s) {
  MatchPlayer* r = Receiver(p, s->receiver);
  const float* from = p->body->GetPosition();
  float target[3];
  const int32_t guess =
      THROWIN_getFlightTicks(r ? MATH_distanceXZ(from, r->body->GetPosition()) : THROWIN_MIN_DISTANCE);
  if (r) {
    THROWIN_predictTarget(r, guess, target);
  } else {
    Animation::PointAtDistance(from, THROWIN_MIN_DISTANCE, p->body->GetHeading(), target);
  }
  target[1] = 0.0f;
  target[0] = std::fmax(-FIELD_pitch.halfWidth + kInsideLines, std::fmin(FIELD_pitch.halfWidth - kInsideLines, target[0]));
  target[2] =
      std::fmax(-FIELD_pitch.halfLength + kInsideLines, std::fmin(FIELD_pitch.halfLength - kInsideLines, target[2]));
  THROWIN_limitTarget(from, target, s->target);
  int32_t ticks = THROWIN_getFlightTicks(MATH_distanceXZ(from, s->target));
  if (s->longThrow && InOwnThird(p, from[2])) ticks = ticks * 6 / 5;
  const int32_t most = THROWIN_getFlightTicks(MATH_distanceXZ(from, s->target)) * 5 / 4;
  s->flightTicks = ticks > most ? most : ticks;
}

void Release(MatchPlayer* p, ThrowInScratch* s) {
  MatchPlayer* r = Receiver(p, s->receiver);
  if (BALL_state.holder == p) BALL_state.holder = nullptr;
  if (!s->longThrow && r) {
    const uint32_t draw = SIMRAND_next();
    const float error = THROWIN_sidewaysErrorLimit(r->body->speed) * static_cast<float>(draw & 0xFFFF) / 65536.0f;
    const float across =
        WrapTurn(HeadingTo(p->body->GetPosition(), s->target) + ((draw >> 16) & 1 ? 0.25f : -0.25f));
    float moved[3];
    Animation::PointAtDistance(s->target, error, across, moved);
    // The error moves the target across the throw, out over the touch line
    // when he throws down the line: such a throw flew outside the pitch
    // into a body there, the thrower was sent after it and the throw-in
    // never ended. It stays inside the lines like the aim.
    const float x = FIELD_pitch.halfWidth - kInsideLines, z = FIELD_pitch.halfLength - kInsideLines;
    s->target[0] = std::fmax(-x, std::fmin(x, moved[0]));
    s->target[2] = std::fmax(-z, std::fmin(z, moved[2]));
  }
  if (BALL_getOwner() != p) BALL_takePossession(p, true);
  BALL_kickToTarget(p, s->target, s->flightTicks > 0 ? s->flightTicks : 1, kContactKind);
  p->touchSerial = BALL_state.kickSerial;
  BALL_releasePossessionQuiet(p);
  if (r) BALL_setIntendedReceiver(r);
  RULES_clearOffsideMarks();
  ++THROWIN_taken;
}

}  // namespace

ThrowInScratch* THROWIN_scratch(MatchPlayer* player) {
  static_assert(sizeof(ThrowInScratch) <= TASK_SCRATCH_BYTES);
  return reinterpret_cast<ThrowInScratch*>(player->taskScratch);
}

int THROWIN_kindForDraw(bool ownHalf, uint32_t draw) {
  const uint32_t r = draw % 100;
  if (ownHalf) return r < 50 ? 0 : r < 85 ? 1 : 2;
  return r < 70 ? 0 : r < 95 ? 1 : 2;
}

int32_t THROWIN_getFlightTicks(float distance) {
  // A throw is a soft lob: about 24 units a tick on top of its rise and fall.
  return 12 + static_cast<int32_t>(distance / 24.0f);
}

void THROWIN_limitTarget(const float* from, const float* target, float* out) {
  const float d = MATH_distanceXZ(from, target);
  const float limited = std::fmax(THROWIN_MIN_DISTANCE, std::fmin(THROWIN_MAX_DISTANCE, d));
  // A target on the thrower himself is thrown straight into the pitch.
  const float heading = d > 0.0f ? HeadingTo(from, target) : (from[0] >= 0.0f ? -0.25f : 0.25f);
  Animation::PointAtDistance(from, limited, heading, out);
  out[1] = target[1];
}

void THROWIN_predictTarget(const MatchPlayer* receiver, int32_t ticks, float* out) {
  const PlayerBody* b = receiver->body;
  Animation::PointAtDistance(b->GetPosition(), b->speed * static_cast<float>(ticks), b->GetHeading(), out);
  out[1] = 0.0f;
}

int THROWIN_chooseReceiver(MatchPlayer* p) {
  ThrowInScratch* s = THROWIN_scratch(p);
  if (MatchPlayer* asked = SETPLAY_state().requestedReceiver)
    for (int k = 0; k < 3; ++k)
      if (Receiver(p, k) == asked) return k;
  int order[3] = {0, 1, 2};
  float distance[3];
  int count = 0;
  for (int k = 0; k < 3; ++k) {
    const MatchPlayer* r = Receiver(p, k);
    distance[k] = r ? MATH_distanceXZ(r->body->GetPosition(), p->body->GetPosition()) : 0.0f;
    if (r) order[count++] = k;
  }
  if (count == 0) return -1;
  for (int i = 1; i < count; ++i)
    for (int j = i; j > 0 && distance[order[j]] < distance[order[j - 1]]; --j) std::swap(order[j], order[j - 1]);
  const int want = s->kind < 0 ? 0 : s->kind;
  return order[want < count ? want : count - 1];
}

float THROWIN_sidewaysErrorLimit(float receiverSpeed) { return receiverSpeed / 9.0f * 112.0f; }

void THROWIN_startGrace() { g_graceEnd = AI_clock.matchTick + THROWIN_GRACE_TICKS; }
bool THROWIN_isGraceRunning() { return AI_clock.matchTick < g_graceEnd; }
int32_t THROWIN_graceEnd() { return g_graceEnd; }

void THROWIN_reset() {
  g_graceEnd = 0;
  THROWIN_taken = 0;
}

void THROWIN_task(MatchPlayer* p) {
  const int32_t gs = AI_state.gameState;
  ThrowInScratch* s = THROWIN_scratch(p);
  if ((gs != GAMESTATE_INPLAY && gs != GAMESTATE_THROWIN) || (AI_state.flags & MATCHF_RULES_CLOCK) || !p->body) {
    ToPositioning(p);
    return;
  }
  PlayerBody* b = p->body;
  if (p->taskStep < 6) HoldBall(p);
  const float inward = b->GetPosition()[0] >= 0.0f ? -0.25f : 0.25f;
  if (p->taskStep < 5) {
    float heading = inward;
    if (MatchPlayer* r = Receiver(p, s->receiver)) {
      const float turn = WrapTurn(HeadingTo(b->GetPosition(), r->body->GetPosition()) - inward);
      s->aimOffset = s->aimOffset * 0.95f + turn * 0.05f;
      heading = WrapTurn(inward + s->aimOffset);
    }
    b->SetHeading(b->facingRequest = heading);
  }
  if (p->taskStep >= 1 && p->taskStep <= 4) MoveMarkers(p);
  switch (p->taskStep) {
    case 0: {
      // On the line where the ball went out, facing into the pitch.
      const float side = AI_state.restartBall[0] >= 0.0f ? 1.0f : -1.0f;
      const float at[3] = {side * FIELD_pitch.halfWidth, 0.0f,
                           std::fmax(-FIELD_pitch.halfLength, std::fmin(FIELD_pitch.halfLength, AI_state.restartBall[2]))};
      b->SetPosition(at);
      b->SetSpeed(0.0f);
      b->SetTargetPosition(at, 1);
      BALL_place(at, false);
      BALL_takePossession(p, true);
      TakeReceivers(p, s);
      s->receiver = -1;
      s->kind = THROWIN_kindForDraw(InOwnHalf(p, at[2]), SIMRAND_range(0, 99));
      b->SetHeading(b->facingRequest = side > 0.0f ? -0.25f : 0.25f);
      PlayHold(p, b->GetHeading());
      NextStep(p);
      return;
    }
    case 1:
      // A human side plays the throw from a receiver: its controller moves
      // to the first of them without one, and his request throws.
      if (HumanSide(p)) {
        for (int k = 0; k < 3; ++k)
          if (MatchPlayer* r = Receiver(p, k); r && !r->controller) {
            CONTROLLER_switchToPlayer(r, nullptr);
            break;
          }
      }
      SETPLAY_setPending(HumanSide(p));
      s->deadline = AI_clock.periodSeconds + 10;
      NextStep(p);
      return;
    case 2:
      if (!((!(AI_state.flags & MATCHF_RULES_WIDE) && HumanSide(p)) || p->taskTimer >= kSettleTicks)) return;
      NextStep(p);
      [[fallthrough]];
    case 3:
      if (HumanSide(p)) {
        if (SETPLAY_isPending() && AI_clock.periodSeconds < s->deadline) return;
        SETPLAY_setPending(false);
        s->receiver = static_cast<int8_t>(THROWIN_chooseReceiver(p));
        s->waitTicks = 0;
      } else {
        s->receiver = static_cast<int8_t>(THROWIN_chooseReceiver(p));
        const MatchPlayer* r = Receiver(p, s->receiver);
        if (r && MATH_distanceXZ(r->body->GetPosition(), b->GetPosition()) >= kFarReceiver &&
            p->taskTimer < kFarWaitTicks)
          return;
      }
      CommitReceiver(p, s);
      s->releaseTick = AI_clock.matchTick + s->waitTicks;
      NextStep(p);
      return;
    case 4:
      if (AI_clock.matchTick < s->releaseTick) return;
      NextStep(p);
      [[fallthrough]];
    case 5: {
      AimThrow(p, s);
      if (MatchPlayer* r = Receiver(p, s->receiver)) AI_state.refereeRestart = r;
      s->releaseTick = AI_clock.matchTick + PlayThrow(p, HeadingTo(b->GetPosition(), s->target));
      NextStep(p);
    }
      [[fallthrough]];
    case 6:
      AimThrow(p, s);
      if (AI_clock.matchTick < s->releaseTick) {
        b->SetFacingRequest(HeadingTo(b->GetPosition(), s->target));
        return;
      }
      Release(p, s);
      NextStep(p);
      return;
    default: {
      if (gs == GAMESTATE_INPLAY || (BALL_state.flags & 0x40)) {
        ToPositioning(p);
        return;
      }
      const float* ball = BALL_state.position;
      const bool inside = std::fabs(ball[0]) < FIELD_pitch.halfWidth && std::fabs(ball[2]) < FIELD_pitch.halfLength;
      if (!inside && gs != GAMESTATE_FREEKICK) {
        // A throw that has not come into the pitch by the end of its flight
        // never will (from the corner the sideways error can carry it over
        // the goal line): it is taken again, as waiting for it stopped the
        // match for good.
        if (gs == GAMESTATE_THROWIN && AI_clock.matchTick - s->releaseTick > s->flightTicks + kRetakeGrace) {
          p->taskStep = 0;
          p->taskTimer = 0;
        }
        return;
      }
      EVENT_post(REV_RESTART_TAKEN);
      EventPlayerRecord record{};
      record.player = p;
      ToPositioning(p);
      EVENT_post(EVENT_THROWIN_DONE, &record, sizeof record);
      return;
    }
  }
}
