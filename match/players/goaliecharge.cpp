/*
 * Runs a goalkeeper's charge off his line, one tick per call of GOALIE_taskCharge. Each tick goes
 * down a list of choices: give up when play has stopped or a save is planned, then strip, tackle
 * or clear a near ball, then run to collect it, and only then move to a position against the
 * threat. A choice that takes the tick returns at once, so the order of the steps is their
 * priority. ComingTouch reads the receiver's next touch for the range test and StripStage, and
 * GOALIE_tryClearanceKick fits a kicking animation to the predicted ball.
 */
#include "match/players/goaliecharge.h"

#include <cmath>
#include <cstring>

#include "anim/angle.h"
#include "anim/body.h"
#include "anim/matchbank.h"
#include "match/core/aiaccess.h"
#include "match/core/aiframe.h"
#include "match/core/ballpredict.h"
#include "match/core/ballstate.h"
#include "match/core/field.h"
#include "match/core/matchstate.h"
#include "match/core/matchteam.h"
#include "match/players/ballcontact.h"
#include "match/players/difficulty.h"
#include "match/players/goaliecollect.h"
#include "match/players/goaliedistribute.h"
#include "match/players/goaliegeom.h"
#include "match/players/goalieposition.h"
#include "match/players/goaliesave.h"
#include "match/players/goaliestate.h"
#include "match/players/playerquery.h"
#include "match/players/playertask.h"
#include "match/players/receivequery.h"
#include "match/players/supportrun.h"
#include "match/players/tackle.h"
#include "match/players/tacklestart.h"
#include "platform/math.h"
#include "platform/settings.h"

namespace {

constexpr int kCollectRunTask = 15;
constexpr float kFullSpeed = 9.0f;
constexpr uint32_t kFlagQuickTouch = 0x800;
constexpr uint32_t kFlagEarlyTouch = 4;

float Setting(const char* key) { return static_cast<float>(Settings_GetInt(key)); }
// Settings given in feet become world units at 16 to the foot: a setting of 6 gives 96.
float Feet(const char* key) { return 16.0f * Setting(key); }

// |a - b| folded into [0, 0.5].
float Fold(float a, float b) { return std::fabs(Animation::WrapTurn(a - b)); }

// Squared and including height, so the limits compared with it are squares too.
float Dist2(const float* a, const float* b) {
  const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return dx * dx + dy * dy + dz * dz;
}

bool InStripBox(const MatchPlayer* keeper, const float* p) {
  return GOALIE_isInChargeBox(keeper->team->attackDir, p, Feet("CHARGE_STRIP_BOX_WIDTH"),
                              Feet("CHARGE_STRIP_BOX_LENGTH"));
}

// The middle of the goal the keeper defends, on the ground.
void GoalCentre(const MatchPlayer* keeper, float* out) {
  out[0] = out[1] = 0.0f;
  out[2] = keeper->team->attackDir ? FIELD_pitch.halfLength : -FIELD_pitch.halfLength;
}

struct Touch {
  float o = 0.0f;  // distance allowance
  int32_t k = 0;   // touch kind
  bool c = false;  // a touch is coming
  float t = 0.0f;  // the touch heading off the line to the goalkeeper
};

Touch ComingTouch(const MatchPlayer* keeper, MatchPlayer* R) {
  Touch touch;
  if (!R) return touch;
  float hT = 0.0f;
  int32_t value = 0;
  touch.c = CONTACT_getCommittedTouch(R, &touch.k, &hT, &value);
  if (!touch.c) hT = 0.0f;
  // The bank's sequence node: its clock.
  const Animation::AnimationController* node = R->body->GetCurrent();
  if (node && node->GetType() == Animation::ANIMCTRL_SEQUENCENODE) {
    const Animation::Bank::Sequence* S = PLAYER_getPlayingSequence(R);
    const int tau = static_cast<int>(node->GetTime());
    // The clock must stand at exactly this tick, so the allowance holds for a moment and not for
    // the rest of the sequence.
    if (S && tau == 12 && (std::strcmp(S->name, "FAKESHOT_FWD") == 0 || (S->flags & kFlagQuickTouch))) {
      touch.o = 240.0f, touch.k = 4, touch.c = true;
    } else if (S && tau == 4 && (S->flags & kFlagEarlyTouch)) {
      touch.o = 80.0f, touch.k = 4, touch.c = true;
    }
    // Applies even where no allowance was given: 0 becomes -64, which makes the ball count as 64
    // units farther away, and 240 becomes 176.
    if (DIFFICULTY_isGoalQuotaReached()) touch.o -= 64.0f;
  }
  // Without a committed touch the heading behind this is just 0. That does no harm for a touch
  // found by the clock, as kind 4 passes the charge's range test whatever its angle.
  touch.t = Animation::WrapTurn(hT - MATH_headingTo(R->body->GetPosition(), keeper->body->GetPosition()));
  return touch;
}

// Step 6: true when the tick is taken.
bool StripStage(MatchPlayer* keeper, MatchPlayer* R, const Touch& touch) {
  const BallState& ball = BALL_getState();
  if (R && R->team != keeper->team && ball.position[1] < 48.0f) {
    const float h = Fold(R->body->GetHeading(), keeper->body->GetHeading());
    // Rushing 0 would divide by zero: the ratio takes at least 1.
    const float rushing = std::fmax(static_cast<float>(PLAYER_getAttribute(keeper, 14, false)), 1.0f);
    // The allowed angle grows with the opponent's attribute and shrinks with the keeper's, up to a
    // quarter turn. With a setting of 60 and equal attributes it is 0.167 turns; at twice the
    // keeper's value it would be 0.333 and is cut to 0.25.
    const float a = std::fmin(
        Setting("CHARGE_STRIP_ANGLE") * (static_cast<float>(PLAYER_getAttribute(R, 5, false)) / rushing) / 360.0f,
        0.25f);
    const float dR = Dist2(ball.position, R->body->GetPosition()) + touch.o;
    const float dK = Dist2(ball.position, keeper->body->GetPosition());
    if ((h > a || dK < dR) && dR < 9216.0f) {
      if (InStripBox(keeper, ball.position)) {
        // In the box a tackle that does not start leaves the tick open. The clearance below is
        // then ruled out by the box as well, so the charge carries on.
        if (PLAYER_startTackle(keeper, 4)) return true;
      } else {
        const float b =
            Fold(MATH_headingTo(R->body->GetPosition(), keeper->body->GetPosition()), R->body->GetHeading());
        // Dividing by 720 gives half the angle in turns: a setting of 90 allows 0.125, or 45
        // degrees to either side of the line from the opponent to the keeper.
        if (b < Setting("CHARGE_TACKLE_ANGLE") / 720.0f) {
          PLAYER_startTackle(keeper, 1);
          return true;
        }
      }
    }
  }
  return !ball.owner && !InStripBox(keeper, ball.position) && ball.position[1] < 160.0f &&
         GOALIE_tryClearanceKick(keeper);
}

int Stance(const MatchPlayer* keeper, const MatchPlayer* P, const float* target) {
  if (!P || BALL_getState().owner != P || GOALIE_isNearerOwnGoal(keeper, P)) return 0;
  const float* K = keeper->body->GetPosition();
  const float D = Dist2(K, target);
  // The limits are 320 and 160 units squared: 200 units from the target gives 40000 and so level
  // 1.
  if (D >= 102400.0f) return 0;
  if (D >= 25600.0f) return 1;
  float goal[3];
  GoalCentre(keeper, goal);
  const bool toward = Animation::WrapTurn(MATH_headingTo(K, target) - keeper->body->GetHeading()) < 0.125f;
  // Adding half a turn makes this the direction straight out from goal. If the goal lies at 0.5, a
  // keeper heading of 0.05 passes and 0.07 does not.
  const bool out = Fold(MATH_headingTo(K, goal) + 0.5f, keeper->body->GetHeading()) < 0.0625f;
  return toward && out && GOALIE_isOnShotLine(keeper, P) ? 2 : 1;
}

GoalieChargeStats g_chargeStats;

}  // namespace

GoalieChargeStats& GOALIE_chargeStats() { return g_chargeStats; }

bool GOALIE_tryClearanceKick(MatchPlayer* keeper) {
  ++g_chargeStats.clearanceSearches;
  PlayerBody* body = keeper->body;
  // About 296. A candidate that can pass the final gate scores below 96 + 10 * 16 = 256, so this
  // starting limit shuts none of them out.
  const float q = MATH_sqrt(18432.0f) + 160.0f;
  const Animation::Bank::Sequence* best = nullptr;
  bool bestMirror = false;
  float delta[3] = {0, 0, 0};
  int frame = 0;
  const bool plusAttack = keeper->team && keeper->team->attackDir == 0;
  // FindNext carries on from the last FindFirst, so nothing inside this loop may begin another
  // bank search.
  for (const Animation::Bank::Sequence* S = Animation::SequenceBank::FindFirst(
           Animation::SEQNODE_PLAIN, GOALIE_CLEARANCE_KIND, GOALIE_CLEARANCE_GROUP, -1, false);
       S; S = Animation::SequenceBank::FindNext()) {
    const Animation::SequenceEvent* E = S->FindEventType27();
    if (!E) continue;
    float P[3];
    // The ball is predicted for the tick at which this sequence makes contact, so a slow and a
    // quick kick are compared with different ball positions.
    BALL_predictPosition(E->time, true, P);
    for (int m = 0; m < 2; ++m) {
      const float alpha = m ? -E->angle : E->angle;
      const float a = std::fabs(Animation::WrapTurn(body->GetHeading() + alpha));
      // Keeps contacts within 110 degrees of the attacking direction: below 0.3056 turns from
      // heading 0 for one side, above 0.1944 for the other, whose direction is 0.5.
      if (plusAttack ? !(a < 0.30555555f) : !(a > 0.19444445f)) continue;
      float C[3];
      Animation::PointAtDistance(body->GetPosition(), E->distance, body->GetHeading() + alpha, C);
      C[1] = static_cast<float>(E->height);
      const float d[3] = {P[0] - C[0], P[1] - C[1], P[2] - C[2]};
      // A miss in height costs ten times one on the ground, as the slide below makes up only x and
      // z: 30 along with 4 up scores 70 and loses to 60 on the level.
      const float score = MATH_sqrt(d[0] * d[0] + d[2] * d[2]) + 10.0f * std::fabs(d[1]);
      if (score < q) {
        best = S, bestMirror = m == 1, frame = E->time;
        std::memcpy(delta, d, sizeof delta);
      }
    }
  }
  // Only the winner of the search meets this gate; no runner-up is tried in its place.
  if (!best || std::fabs(delta[1]) >= 16.0f || MATH_sqrt(delta[0] * delta[0] + delta[2] * delta[2]) >= 96.0f)
    return false;
  BALL_takePossession(keeper, false);
  if (BALL_state.owner == keeper) BALL_markHeldByOwner(keeper);
  if (!GOALIE_playNode(keeper, best->name, 8.0f, GOALIE_onActionEnd, bestMirror)) return false;
  // The remaining ground miss goes to the body with the contact frame, so that the foot and the
  // ball come together there.
  body->SetMoveParameters(delta[0], delta[2], frame, 0);
  GOALIE_record(keeper).distributionKind = GOALIE_KIND_CLEARANCE;
  ++g_chargeStats.clearanceKicks;
  // The heading travels as an integer in 1024ths of a turn: 0.25 becomes 256.
  PLAYER_setTask(keeper, TASK_KEEPER_DISTRIBUTE, 0, static_cast<intptr_t>(body->GetHeading() * 1024.0f), 0);
  return true;
}

void GOALIE_taskCharge(MatchPlayer* keeper) {
  GoalkeeperState& r = GOALIE_record(keeper);
  PlayerBody* body = keeper->body;
  const BallState& ball = BALL_getState();
  GOALIE_noteMoveCode(keeper, 8);
  r.referenceHeading = PLAYER_getHeadingToBall(keeper);
  body->headTracking = false;
  const int state = AI_state.gameState;
  if (state != GAMESTATE_INPLAY && state != GAMESTATE_CLOCKSTOP) {
    PLAYER_setTask(keeper, TASK_KEEPER_POSITIONING, 0, 0, 0);
    return;
  }
  if (r.savePlanned) {
    PLAYER_setTask(keeper, TASK_KEEPER_POSITIONING, 1, 0, 0);
    return;
  }
  MatchPlayer* R = ball.intendedReceiver;
  const Touch touch = ComingTouch(keeper, R);
  // A coming touch shortens the distance, so the keeper reacts before the ball is truly in range.
  const float d = MATH_distanceXZ(keeper->body->GetPosition(), ball.position) - touch.o;
  // The attribute widens the range in percent: at 50 a range of 160 units becomes 240.
  const float range = Feet("CHARGE_STRIP_RANGE") * (1.0f + static_cast<float>(PLAYER_getAttribute(keeper, 14, false)) / 100.0f);
  if ((d < range || (touch.c && d < 160.0f && (std::fabs(touch.t) < 0.125f || touch.k == 4))) &&
      StripStage(keeper, R, touch))
    return;
  // A collection is not decided while the body is in a transition; the keeper keeps running until
  // it is over.
  if (!body->transitionInProgress) {
    GOALIE_decideCollection(keeper, 0);
    if (r.collectPlanned) {
      r.getUpTimer = 0;
      GOALIE_alignSlowSequence(keeper);
      PLAYER_setTask(keeper, kCollectRunTask, 1, 0, 0);
      return;
    }
  }
  GoalieThreat T;
  GOALIE_getThreat(keeper, &T);
  float s = kFullSpeed;
  if (T.player) {
    if (MATH_distanceXZ(body->GetPosition(), T.point) > Feet("CHARGE_FULLSPEED_RANGE")) {
      // Halfway between the threat's speed and full speed: against a man running at 5 the keeper
      // goes at 7. Within the full-speed range he keeps 9.
      const float v = AI_getPlayerSpeed(T.player);
      s = std::fmax((kFullSpeed - v) * 0.5f + v, 3.0f);
    }
    if (T.player->team == keeper->team) {
      PLAYER_setTask(keeper, TASK_KEEPER_POSITIONING, 1, 0, 0);
      return;
    }
  }
  float target[3];
  int code = GOALIE_choosePosition(T, keeper, target);
  keeper->stanceLevel = static_cast<uint8_t>(Stance(keeper, T.player, target));
  // Code 6 is latched in taskParam1, and taskParam2 counts the ticks since the chooser last gave
  // it. With a commit time of 30 the code is held for 29 ticks after it was last chosen, which
  // stops the keeper from breaking off as soon as the choice changes.
  if (code == 6) keeper->taskParam1 = 6;
  if (keeper->taskParam1 == 6) {
    ++keeper->taskParam2;
    if (code == 6) {
      keeper->taskParam2 = 0;
    } else if (keeper->taskParam2 < Settings_GetInt("CHARGE_COMMIT_TIME")) {
      code = 6;
      GOALIE_anticipate(target, T, keeper, AI_tuning.targetAnticipation);
    }
  } else {
    keeper->taskParam2 = 0;
  }
  if (const MatchPlayer* owner = ball.owner) {
    if (Fold(owner->body->GetHeading(), body->GetHeading()) < 0.25f) {
      float goal[3];
      GoalCentre(keeper, goal);
      // A copy, because PointAtDistance writes its result into the target it starts from.
      const float from[3] = {target[0], target[1], target[2]};
      // The factor 3.2 is a fifth of 16, so the target moves back toward goal by a fifth of the
      // strip range: 32 units for a setting of 10.
      Animation::PointAtDistance(from, 3.2f * Setting("CHARGE_STRIP_RANGE"), MATH_headingTo(ball.position, goal),
                                 target);
    }
  }
  target[1] = 0.0f;
  PLAYER_moveTo(keeper, target);
  // A higher attribute lets him run closer before stopping: at fractions of 0, 0.5 and 1 the
  // radius is 128, 112 and 96.
  const float m = 128.0f - 32.0f * PLAYER_getAttributeFraction(keeper, 2);
  if (PLAYER_getDistanceToTarget(keeper) < m) {
    PLAYER_setTargetSpeed(keeper, 0.0f);
    body->headTracking = false;
  } else {
    // With the target more than 135 degrees off his course he brakes first, and takes up speed
    // again once he has slowed to 0.75 or turned far enough.
    const bool turning =
        Fold(MATH_headingTo(body->GetPosition(), target), body->GetTargetHeading()) > 0.375f &&
        body->speed > 0.75f;
    PLAYER_setTargetSpeed(keeper, turning ? 0.0f : s);
  }
  body->SetFacingRequest(PLAYER_getHeadingToBall(keeper));
  // Left to the end so that this tick's target, speed and facing are set before positioning takes
  // over.
  if (code != 5 && code != 6) PLAYER_setTask(keeper, TASK_KEEPER_POSITIONING, 1, 0, 0);
}
