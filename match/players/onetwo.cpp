/*
 * Runs a one-two as a small state machine over the single ONETWO_record, so one can be in progress
 * at a time. Priming opens the record, the kick start fills in the two players, and ONETWO_tick
 * then moves it from state to state while renewing the passer's run. A pass that fails to start
 * must be followed by ONETWO_cancelArmed, or the armed record blocks later priming. Every way out
 * goes through Idle, which clears both players.
 */
#include "match/players/onetwo.h"

#include <cmath>
#include <initializer_list>

#include "anim/body.h"
#include "match/core/ballkick.h"
#include "match/core/ballstate.h"
#include "match/core/cpusupport.h"
#include "match/core/eventbus.h"
#include "match/core/geometry.h"
#include "match/core/hashstate.h"
#include "match/core/matchstate.h"
#include "match/core/matchteam.h"
#include "match/core/positioning.h"
#include "match/core/simrand.h"
#include "match/core/tactics.h"
#include "match/players/passaction.h"
#include "match/players/ballcontact.h"
#include "match/players/firstrequest.h"
#include "platform/math.h"
#include "platform/settings.h"

OneTwoRecord ONETWO_record;

namespace {

OneTwoStats g_stats;

constexpr int kOptionWallPass = 32;  // OPTION_VALUE_WALLPASS in the option values
constexpr float kWallReach = 480.0f;
constexpr float kMeetBall = 96.0f;
constexpr float kPasserAtBall = 48.0f;
constexpr float kYard = 48.0f;
constexpr float kLobApex = 192.0f;
constexpr float kTwoPi = 6.28318530718f;

float Now() { return static_cast<float>(AI_clock.matchTick); }
const float* Pos(const MatchPlayer* p) { return p->body->GetPosition(); }

// Clearing the passer is what stops the tick and ONETWO_isRunning. The run target and start tick
// keep their old values until the next one-two overwrites them.
void Idle() {
  OneTwoRecord& r = ONETWO_record;
  r.passer = r.partner = nullptr;
  r.state = ONETWO_IDLE;
}

}  // namespace

OneTwoStats& ONETWO_stats() { return g_stats; }

void ONETWO_reset() {
  ONETWO_record = OneTwoRecord{};
  g_stats = OneTwoStats{};
}

void ONETWO_registerEvents() { EVENT_subscribe(ONETWO_EVENT, ONETWO_EVENT_BYTES, ONETWO_onEvent); }

// The handler just raises a flag; the tick reads it in the returning state, so the record does not
// change state in the middle of event delivery.
void ONETWO_onEvent(int id, const void*) {
  if (id == ONETWO_EVENT) ONETWO_record.eventSeen = 1;
}

void ONETWO_prime(int kind) {
  OneTwoRecord& r = ONETWO_record;
  // A one-two already armed or running is left untouched by a second prime.
  if (r.state != ONETWO_IDLE) return;
  r.state = ONETWO_ARMED;
  r.kind = kind;
  r.passer = r.partner = nullptr;
  r.eventSeen = 0;
  ++g_stats.primed;
}

void ONETWO_considerPass(MatchPlayer* p, MatchPlayer* r) {
  if (!p || !r || r == p || r->team != p->team || !p->body || !r->body) return;
  // Written as negated comparisons so that a depth of exactly 0, or a value that is not a number,
  // also refuses the pass.
  if (!(CPU_attackDepth(p, Pos(p)[2]) > 0.0f) || !(MATH_distanceXZ(Pos(p), Pos(r)) < kWallReach)) return;
  const OptionValues* v = TACTICS_records.currentOptionValues;
  const int chance = v ? v->values[kOptionWallPass] : 0;
  // The draw is made even when no option values are set; the chance is then 0 and no draw can fall
  // below it.
  if (static_cast<int>(SIMRAND_range(0, 99)) < chance) ONETWO_prime(1);
}

MatchPlayer* ONETWO_arm(MatchPlayer* passer, MatchPlayer* partner) {
  OneTwoRecord& r = ONETWO_record;
  // In the other states the arguments are ignored and the stored partner is returned.
  if (r.state == ONETWO_ARMED) {
    r.passer = passer;
    r.partner = partner;
    if (partner) ++g_stats.armed;
  }
  if (!r.partner) {
    Idle();
    return nullptr;
  }
  return r.partner;
}

void ONETWO_cancelArmed() {
  if (ONETWO_record.state == ONETWO_ARMED && !ONETWO_record.passer) Idle();
}

void ONETWO_computeRunTarget() {
  OneTwoRecord& r = ONETWO_record;
  const MatchPlayer* p = r.passer;
  const float goal[3] = {0.0f, 0.0f, PASS_attackedGoalLine(p->team)};
  const float a = MATH_atan2rev(goal[0] - Pos(p)[0], goal[2] - Pos(p)[2]);
  const float v = p->body->speed;
  const float m = p->body->topSpeed;
  const bool ground = r.kind == 1;
  const float lo = SettingsStore::Instance()->GetFloat(ground ? "KIVOJAPAN/WALLPASS_MIN_ONETWO_RUN_DIST"
                                            : "KIVOJAPAN/LOBWALLPASS_MIN_ONETWO_RUN_DIST");
  const float hi = SettingsStore::Instance()->GetFloat(ground ? "KIVOJAPAN/WALLPASS_MAX_ONETWO_RUN_DIST"
                                            : "KIVOJAPAN/LOBWALLPASS_MAX_ONETWO_RUN_DIST");
  // The heading is in turns, hence the factor of two pi. With the goal straight ahead at +z,
  // settings of 5 and 10 yards and half of top speed, z moves by 240 + 240 = 480; toward a goal at
  // -z the cosine is -1 and both terms change sign.
  const float c = std::cos(a * kTwoPi);
  // A body that cannot run adds no speed term.
  const float speedTerm = m > 0.0f ? v * c * (hi * kYard / m) : 0.0f;
  r.runTarget[0] = Pos(p)[0];
  r.runTarget[1] = Pos(p)[1];
  r.runTarget[2] = Pos(p)[2] + c * (lo * kYard) + speedTerm;
}

void ONETWO_sendRun() {
  OneTwoRecord& r = ONETWO_record;
  if (!r.passer || !r.passer->body) return;
  ONETWO_computeRunTarget();
  // The armed state gives the run as an order; later ticks just move the body's target. The tick
  // therefore calls this before it changes the state.
  if (r.state == ONETWO_ARMED)
    PLAYER_orderRunTo(r.passer, r.runTarget);
  else
    r.passer->body->SetTargetPosition(r.runTarget, 1);
}

void ONETWO_tick() {
  OneTwoRecord& r = ONETWO_record;
  if (!r.passer || AI_state.gameState != GAMESTATE_INPLAY) return;
  const float now = Now();
  switch (r.state) {
    case ONETWO_ARMED:
      ONETWO_sendRun();
      r.returned = 0;
      r.state = ONETWO_WAITING;
      r.startTick = now;
      break;
    case ONETWO_WAITING: {
      MatchPlayer* w = BALL_state.intendedReceiver;
      if (w && !r.returned) {
        // Until the return is ordered, a pass now meant for the other side ends the one-two.
        if (w->team != r.passer->team) {
          Idle();
          break;
        }
        if (w != r.passer && w != BALL_state.owner && w->body &&
            MATH_distanceXZ(Pos(w), BALL_state.position) < kMeetBall) {
          // Whoever is really about to receive becomes the wall, even if the pass was armed with
          // another partner.
          r.partner = w;
          const float speed = r.passer->body->speed;
          // The return is timed to the passer's run: 480 to go at speed 4 gives 120 ticks. A
          // standing passer gets 100, and 150 is the ceiling.
          float ticks = speed > 0.0f ? MATH_distanceXZ(Pos(r.passer), r.runTarget) / speed : 100.0f;
          if (ticks > 150.0f) ticks = 150.0f;
          if (r.kind == 1) {
            PLAYER_startFirstTimePassQuick(w, r.runTarget, static_cast<int32_t>(ticks), nullptr);
          } else {
            const int t = BALL_solveKickSpeed(BALL_state.position, r.runTarget, kLobApex);
            PLAYER_startKick(w, r.runTarget, static_cast<float>(t), 0.0f, nullptr, 0, 0);
          }
          r.returned = 1;
          // Only a body hit after the return was ordered ends its phase; one
          // that deflected the pass to the wall does not.
          r.eventSeen = 0;
          ++g_stats.returned;
        }
      }
      // The time limit is tested first, so it wins when the return would begin on the same tick.
      if (now - r.startTick > r.timeLimit) {
        Idle();
      } else if (r.returned && (BALL_state.owner || BALL_state.lastKicker == r.partner)) {
        // The return is under way once the wall has the ball or has played
        // it: a first-time kick takes and releases the ball within the
        // tick, so no owner is left to see.
        r.state = ONETWO_RETURNING;
        // The clock restarts, so the doubled limit counts from the start of the return.
        r.startTick = now;
      }
      break;
    }
    case ONETWO_RETURNING:
      if ((BALL_state.owner && BALL_state.owner != r.partner) ||
          MATH_distanceXZ(Pos(r.passer), BALL_state.position) < kPasserAtBall || r.eventSeen ||
          now - r.startTick > 2.0f * r.timeLimit) {
        if (r.eventSeen) ++g_stats.endedByEvent;
        // Completion is judged whatever ended the phase, and before Idle clears the passer it
        // needs.
        if (BALL_state.owner == r.passer || MATH_distanceXZ(Pos(r.passer), BALL_state.position) < kPasserAtBall)
          ++g_stats.completed;
        Idle();
      }
      break;
    default:
      Idle();
      break;
  }
  // After Idle the passer is null and this call returns at once.
  ONETWO_sendRun();
}

bool ONETWO_isRunning(const MatchPlayer* player) {
  return player && ONETWO_record.state != ONETWO_IDLE && ONETWO_record.passer == player;
}

void ONETWO_hashState(StateHasher& h) {
  const OneTwoRecord& r = ONETWO_record;
  h.Player(r.passer);
  h.Player(r.partner);
  for (int32_t v : {r.kind, r.state, static_cast<int32_t>(r.returned), static_cast<int32_t>(r.eventSeen)}) h.Int(v);
  for (float f : {r.runTarget[0], r.runTarget[1], r.runTarget[2], r.startTick, r.timeLimit}) h.Float(f);
}
