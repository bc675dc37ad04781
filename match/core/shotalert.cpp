/*
 * Reads from a struck ball's prediction where it meets the goal frame or leaves play, lets the
 * save planner pick a contact point and time, and usually kicks the ball again to meet it. The
 * order matters: the flight is predicted, its goal verdict kept in g_struck, the save planned, and
 * only then is the ball relaunched, which replaces the flight the verdict came from.
 */
#include "match/core/shotalert.h"

#include <cmath>

#include "anim/body.h"
#include "anim/matchbank.h"
#include "match/core/ballkick.h"
#include "match/core/ballpredict.h"
#include "match/core/ballstate.h"
#include "match/core/field.h"
#include "match/core/matchstate.h"
#include "match/core/matchteam.h"
#include "match/players/contactgeom.h"
#include "match/players/goaliestate.h"
#include "match/players/saveplan.h"

namespace {

// One tick past the latest event the alert accepts, so an event on tick 90 is still covered.
constexpr int kPredictTicks = 91;
constexpr int kLastTick = 90;
constexpr float kBarMargin = 19.2f;

bool PenaltyState() { return AI_state.gameState == GAMESTATE_PENALTY || AI_state.gameState == GAMESTATE_SHOOTOUT; }

// The goalkeeper the ball flies at: the opponents', unless he stands at the
// other end from the ball.
MatchPlayer* KeeperFor(const MatchPlayer* shooter) {
  if (!shooter->team || !shooter->team->opponent) return nullptr;
  MatchPlayer* g = shooter->team->opponent->goalkeeper;
  const float bz = BALL_state.position[2];
  if (g && g->body &&
      ((bz <= 0.0f && g->body->GetPosition()[2] > 0.0f) || (bz > 0.0f && g->body->GetPosition()[2] < 0.0f)))
    g = shooter->team->goalkeeper;
  return g && g->body ? g : nullptr;
}

// He is busy in a sequence of his own that is not a plain one.
bool InForeignSequence(const MatchPlayer* g) {
  const Animation::AnimationController* c = g->body->GetCurrent();
  const Animation::Bank::Sequence* s = c ? c->GetSequence() : nullptr;
  return c && c->GetType() == Animation::ANIMCTRL_SEQUENCENODE && s && s->GetNodeKind() != Animation::SEQNODE_PLAIN;
}

// The struck flight's goal verdict, read before a re-aim replaces the
// flight; asked only within the kick that wrote it.
struct StruckFlight {
  int32_t serial = -1;
  bool onGoal = false;
} g_struck;

}  // namespace

ShotAlertNote BALL_lastShotAlert;

// The live flags answer while the kick is still the current one. After a re-aim only the
// remembered verdict can, and any other serial gives false.
bool BALL_isStruckFlightOnGoal(int32_t serial) {
  if (BALL_state.kickSerial == serial) return (BALL_state.flags & BALLF_GOAL_FOR_KICKER) != 0;
  return g_struck.serial == serial && g_struck.onGoal;
}

void BALL_alertGoalkeeperOfShot(MatchPlayer* shooter, float curl, int kickKind, float a, float b) {
  if (!shooter) return;
  MatchPlayer* g = KeeperFor(shooter);
  if (!g || (g->team && g->team->hasPossession) || !GOALIE_isInOwnArea(g, g->body->GetPosition())) return;
  if (InForeignSequence(g)) return;
  GOALIE_clearSaveReach();
  float scratch[3];
  // The position is discarded; the call is made for the prediction whose flags and event ticks are
  // read below.
  BALL_predictPosition(kPredictTicks, true, scratch);
  g_struck = {BALL_state.kickSerial, (BALL_state.flags & BALLF_GOAL_FOR_KICKER) != 0};

  int32_t mode = 0, high = 0;
  bool judge = false;
  float p[3];
  int k = 0, eventKind = 1;
  const BallPrediction& pr = BALL_state.prediction;
  // A hit on the frame takes precedence; the out-of-play point counts only when no frame event is
  // found.
  if (BALL_getPredictedAtTick(pr.eventTicks[BALLEV_FRAME], p, &k, nullptr)) {
    if (k > kLastTick) return;
    judge = true;
  } else if (BALL_getPredictedAtTick(pr.eventTicks[BALLEV_OUT_OF_PLAY], p, &k, nullptr)) {
    eventKind = 2;
    float q = 0.0f, e = 0.0f;
    MATH_projectOntoSegmentXZ(BALL_state.position, p, g->body->GetPosition(), &q, &e);
    if (k > kLastTick) return;
    // A ball whose straight path passes close to the goalkeeper is judged even if its exit point
    // is wide or high.
    if (q > 0.0f && q < 1.5f && e < 48.0f) {
      judge = true;
    } else {
      const PitchRecord& f = FIELD_pitch;
      // Otherwise the exit must lie within 64 units outside a post and 19.2 above the bar. An exit
      // 10 above the bar goes on as a high ball without judgement; one 20 above ends the alert.
      if (std::fabs(p[0]) > f.halfWidth - 160.0f || std::fabs(p[0]) > f.halfGoalWidth + 64.0f ||
          std::fabs(p[1]) > f.goalHeight + kBarMargin)
        return;
      if (std::fabs(p[1]) <= f.goalHeight) {
        judge = true;
      } else {
        // Over the bar by less than the margin: he goes for it but it beats him.
        high = 1;
        mode = PenaltyState() ? 2 : 1;
      }
    }
  } else {
    return;
  }
  ShotAlertNote& note = BALL_lastShotAlert;
  ++note.alerts;
  note.serial = BALL_state.kickSerial;
  note.eventKind = eventKind;
  for (int i = 0; i < 3; ++i) note.point[i] = p[i];
  note.ticks = k;
  note.judged = judge ? 1 : 0;
  note.planned = note.reAimed = 0;
  // A passed judgement gives mode 0. A failed one gives 1, or 2 in penalty states.
  if (judge) mode = GOALIE_judgeShot(g, a, b) ? 0 : (PenaltyState() ? 2 : 1);
  note.mode = mode;

  float c[3];
  int32_t t = 0;
  // The planner gets a pointer to this copy and may change it. The re-aim below follows the copy,
  // while note.mode keeps the value from before planning.
  int32_t passMode = mode;
  if (!GOALIE_planSave(g, c, &t, &passMode, 0, high, kickKind, 0, mode, 0)) return;
  note.planned = 1;
  // Pass mode 1 leaves the ball on its struck flight, though the plan still stands.
  if (passMode != 1) {
    note.reAimed = 1;
    if (c[1] < 16.0f && kickKind == BALL_KICK_PASS) {
      BALL_kickToArriveAt(shooter, c, t, curl, BALL_KICK_NO_COLLISIONS);
    } else if (c[1] <= 8.0f && BALL_state.position[1] <= 8.0f) {
      // Ball and contact are both near the ground, so the ball is sent along it: height 0 and no
      // curl.
      c[1] = 0.0f;
      BALL_kickToArriveAt(shooter, c, t, 0.0f, BALL_KICK_NO_COLLISIONS);
    } else {
      BALL_kick(shooter, c, t, curl, BALL_KICK_NO_COLLISIONS, false, true);
    }
  }
  // Read after any re-aim, so that the plan carries the serial of the flight now under way.
  GOALIE_setPlanKickSerial(g, BALL_state.kickSerial);
}
