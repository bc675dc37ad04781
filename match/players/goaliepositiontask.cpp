// Task 13, the goalkeeper's home task: where and how he stands each tick,
// and the hub of his other tasks (holding the ball, the save, the charge,
// the stoppage reaction).
#include <cmath>
#include <cstdint>
#include <string_view>

#include "anim/body.h"
#include "anim/matchbank.h"
#include "match/core/aiframe.h"
#include "match/core/ballstate.h"
#include "match/core/field.h"
#include "match/core/matchstate.h"
#include "match/core/matchstate.h"
#include "match/core/matchteam.h"
#include "match/core/simrand.h"
#include "match/players/controller.h"
#include "match/players/goaliecollect.h"
#include "match/players/goaliegeom.h"
#include "match/players/goalieposition.h"
#include "match/players/goaliesave.h"
#include "match/players/goaliestate.h"
#include "match/players/playerquery.h"
#include "match/players/playerreset.h"
#include "match/players/playertask.h"
#include "match/rules/penalty.h"
#include "match/rules/practice.h"
#include "match/rules/referee.h"
#include "match/rules/setplaytask.h"
#include "match/rules/wall.h"

namespace {

// Requested speed where no position code picks another, so the free-kick and set-play places are
// walked to at this pace. kMaxSpeed and kWallMaxSpeed are the body's top speed instead, set afresh
// on each pass of the task.
constexpr float kWalk = 4.5f;
constexpr float kMaxSpeed = 9.0f;
constexpr float kWallMaxSpeed = 7.5f;
// Serves twice: the distance he stands off his line toward the ball, and the sideways offset from
// the goal's centre at a set play.
constexpr float kOffLine = 96.0f;
constexpr int kTaskHold = 20;
constexpr int kTaskCharge = 21;
constexpr int kTaskStoppage = 26;
constexpr int kWallCrowd = 4;
constexpr uint16_t kPenaltyIdleKind = 15;
constexpr const char* kStand = "G_STAND";

// Speeds of the position codes 0 to 4 (5 and 6 charge).
constexpr float kCodeSpeed[5] = {4.5f, 1.5f, 7.0f, 9.0f, 9.0f};

// The z of the goal he defends: attackDir 1 means his own goal is at the +z end.
float GoalLineZ(const MatchPlayer* keeper) {
  return keeper->team->attackDir == 1 ? FIELD_pitch.halfLength : -FIELD_pitch.halfLength;
}

// Compares the signs of z only. A ball at exactly z = 0 counts as the negative half.
bool InHisHalf(const MatchPlayer* keeper, const float* p) { return (p[2] > 0.0f) == (GoalLineZ(keeper) > 0.0f); }

int WallPlayers(const MatchPlayer* keeper) {
  const MatchTeam* t = keeper->team;
  int n = 0;
  for (int i = 0; i < t->playerCount && i < TEAM_PLAYERS; ++i) n += t->players[i]->task == TASK_SETPLAY_WALL;
  return n;
}

// Makes his own position the target as well as dropping the speed, so no earlier target keeps
// pulling him.
void StandStill(MatchPlayer* keeper) {
  PlayerBody* body = keeper->body;
  body->SetTargetPosition(body->GetPosition(), 0);
  body->requestedSpeed = 0.0f;
}

// The penalty: a taker of his own side leaves him where he stands (in the
// shoot-out, whose kicks all go at one goal, he waits beside the penalty
// area, out of the kick's way); against one he stands on the centre of the
// line the kick is taken at, facing the ball, and picks his side to dive.
void FacePenalty(MatchPlayer* keeper) {
  keeper->readyStance = 1;
  const MatchPlayer* taker = PENALTY_getRecordedTaker();
  PlayerBody* body = keeper->body;
  // The end comes from where the ball is placed, not from his own goal, because shoot-out kicks
  // all go at one goal whichever side he plays for.
  const float lineZ = AI_state.restartBall[2] >= 0.0f ? FIELD_pitch.halfLength : -FIELD_pitch.halfLength;
  if (taker && taker->team == keeper->team) {
    // Moves him once only: the new x lies 96 beyond the area's half width, so the test fails on
    // the next tick.
    if (AI_clock.periodType == PERIODTYPE_SHOOTOUT &&
        std::fabs(body->GetPosition()[0]) < FIELD_pitch.penaltyAreaHalfWidth) {
      const float aside[3] = {FIELD_pitch.penaltyAreaHalfWidth + 96.0f, 0.0f, lineZ * 0.9f};
      body->SetPosition(aside);
    }
    body->SetTargetPosition(body->GetPosition(), 0);
    return;
  }
  const float centre[3] = {0.0f, 0.0f, lineZ};
  body->SetPosition(centre);
  const float h = PLAYER_getHeadingToBall(keeper);
  body->SetHeading(h);
  body->SetFacingRequest(h);
  keeper->stanceLevel = 3;
  GOALIE_setBallInHands(keeper, false);
  GOALIE_setReferenceHeading(keeper, h);
  body->SetTargetPosition(centre, 0);
  GOALIE_noteMoveCode(keeper, 1);
  MatchTeam* team = keeper->team;
  if (team->humanControllers <= 0) {
    // A side from 0 to 4, drawn again on each call, so the last draw before the kick is the one
    // that stands.
    GOALIE_setPenaltySide(keeper, static_cast<int32_t>(SIMRAND_next() % 5u));
    return;
  }
  // A human side faces the kick with its keeper: he takes the side's next
  // set-piece controller, then dives where its stick points.
  if (!keeper->controller) {
    // The controller is read before the side advances to its next one. A keeper who already has a
    // controller skips both steps, so the turn does not move on again for him.
    CONTROLLER_assignToPlayer(SETPLAY_setPieceController(team->side), keeper);
    SETPLAY_nextSetPieceController(team->side);
  }
  if (PLAYER_hasController(keeper)) GOALIE_setPenaltySide(keeper, PENALTY_readStickSide(keeper));
}

// The free kick's wall shadow on his line, [a, b]: where the lines from the
// ball past the wall's ends cross it; x is the part of the goal he covers.
float WallShadowX(const MatchPlayer* keeper) {
  // x stays 0, the goal's centre, when there is no wall, when a line does not cross, or when the
  // shadow misses the goal.
  float e1[3] = {0, 0, 0}, e2[3] = {0, 0, 0};
  const float post = FIELD_pitch.halfGoalWidth;
  float x = 0.0f;
  if (SETPLAY_getWallEnds(e1, e2)) {
    const float* ball = BALL_getState().position;
    const float z = GoalLineZ(keeper);
    const float l0[3] = {-1.0f, 0.0f, z}, l1[3] = {1.0f, 0.0f, z};
    float c1[3], c2[3];
    if (GOALIE_intersectLines(ball, e1, l0, l1, c1) && GOALIE_intersectLines(ball, e2, l0, l1, c2)) {
      const float a = std::fmin(c1[0], c2[0]), b = std::fmax(c1[0], c2[0]);
      if (GOALIE_isBetween(-post, a, b)) {
        // With the far post covered too, there is no open part to favour and he takes the centre.
        // Otherwise he takes the middle of the open part: with post 300 and a shadow from -400 to
        // 100, x = (100 + 300) / 2 = 200.
        x = GOALIE_isBetween(post, a, b) ? 0.0f : (b + post) * 0.5f;
      } else if (GOALIE_isBetween(post, a, b) || (a < post && b > -post)) {
        // A shadow from -100 to 50 leaves a gap on both sides. A ball at negative x gives (50 +
        // 300) / 2 = 175, any other ball (-100 - 300) / 2 = -200.
        x = ball[0] < 0.0f ? (b + post) * 0.5f : (a - post) * 0.5f;
      }
    }
  }
  // Keeps him within a third of the half width from the centre: with post 300, q is 200 and x is
  // held to -100 to 100, so the 200 above becomes 100.
  const float q = post * 2.0f / 3.0f;
  x = std::fmin(x, post - q);
  x = std::fmax(x, q - post);
  // Five or more players in the wall override the shadow and put him in the centre.
  return WallPlayers(keeper) > kWallCrowd ? 0.0f : x;
}

// The point `distance` from his line's point at x toward the ball.
void OffTheLine(const MatchPlayer* keeper, float x, float* out) {
  const float on[3] = {x, 0.0f, GoalLineZ(keeper)};
  MATH_pointToward(on, BALL_getState().position, kOffLine, 0, out);
  out[1] = 0.0f;
}

// Records which way he moves relative to his heading. These codes are separate from the position
// codes 0 to 6 that choose his speed.
void NoteMovement(MatchPlayer* keeper, const float* target) {
  PlayerBody* body = keeper->body;
  if (MATH_distanceXZ(body->GetPosition(), target) <= 32.0f) {
    GOALIE_noteMoveCode(keeper, 1);
    return;
  }
  float a = MATH_headingTo(body->GetPosition(), target) - body->GetHeading();
  // Wraps the turn into 0 to 1 so one set of quarter-turn sectors fits: heading 0.9 and target 0.1
  // give -0.8, then 0.2, which is code 4. Ahead keeps 8, behind is 16, the two sides are 4 and 2.
  a -= std::floor(a);
  int code = 8;
  if (a > 0.125f && a <= 0.375f) code = 4;
  else if (a > 0.375f && a <= 0.625f) code = 16;
  else if (a > 0.625f && a <= 0.875f) code = 2;
  GOALIE_noteMoveCode(keeper, code);
}

}  // namespace

// One tick of the task. The checks run in order of priority and each returns once it has taken the
// tick: ball owned, save under way, penalty, disabled keeper, planned save. Only then is a place
// chosen and walked to.
void GOALIE_taskPosition(MatchPlayer* keeper) {
  PlayerBody* body = keeper->body;
  const BallState& ball = BALL_getState();
  float speed = kWalk;
  if (ball.owner != keeper) GOALIE_setBallInHands(keeper, false);
  body->topSpeed = kMaxSpeed;
  if (keeper->taskStep == 0) {
    keeper->readyStance = 1;
    keeper->taskTimer = 0;
    keeper->taskStep = 1;
  }
  if (ball.owner == keeper) {
    keeper->readyStance = 1;
    PLAYER_setTask(keeper, kTaskHold, 1, 0, 0);
    GOALIE_setDropPending(keeper, 0);
    return;
  }
  // Must come before the penalty branch: FacePenalty would set a keeper who is already diving back
  // on the centre of the line.
  if (GOALIE_continueStartedSave(keeper)) return;
  const int state = AI_state.gameState;
  if (state == GAMESTATE_SHOOTOUT) {
    const Animation::Bank::Sequence* now = body->GetCurrentSequence();
    const Animation::Bank::Sequence* idle = Animation::SequenceBank::FindByName(PLAYER_MOVEGROUP_NAMES[MG_KEEPER_ANTICIPATION]);
    // The swap keeps the body's speed and phase, and the tick goes on into the penalty branch
    // below.
    if (now && now->GetKindCode() == kPenaltyIdleKind && idle)
      body->SetController(PLAYER_makeMoveGroup(idle, 0.0f, body->speed, body->phase),
                          body->GetHeading(), 4.0f);
  }
  if (state == GAMESTATE_PENALTY || state == GAMESTATE_SHOOTOUT) {
    FacePenalty(keeper);
    return;
  }
  // Resets the side to 2, but not in play or while the clock is stopped, so the side picked at a
  // penalty survives once the kick is taken.
  if (state != GAMESTATE_CLOCKSTOP && state != GAMESTATE_INPLAY) GOALIE_setPenaltySide(keeper, 2);
  // One bit for each side: side 0 tests value 1, side 1 tests value 2.
  if (AI_tuning.stupidGoalie & (1 << (keeper->team->side & 1))) {
    StandStill(keeper);
    const Animation::Bank::Sequence* now = body->GetCurrentSequence();
    // Played only when it is not already the current sequence, otherwise it would restart on every
    // tick.
    if (!now || std::string_view(now->name) != kStand) GOALIE_playNode(keeper, kStand, 8.0f, nullptr);
    return;
  }
  // Only starts the save or holds him at its planned spot. Once started, the check above hands him
  // to the lead-in or save task on the next tick.
  if (GOALIE_startPlannedSave(keeper)) return;
  const MatchPlayer* owner = ball.owner;
  // An owner whose touch is still pending has not really got the ball yet, so it still counts as
  // loose for a collection.
  const bool ownerAwaited = owner && GOALIE_hasPendingTouch() && GOALIE_getPendingTouchPlayer() == owner;
  // A kick carrying his set-play serial is left alone until it has bounced, and any ball must be
  // at least eight ticks from its launch. Deciding does not end the tick: he is still positioned
  // below.
  if ((!owner || ownerAwaited) && !body->transitionInProgress &&
      (GOALIE_getSetPlayKickSerial(keeper) != ball.kickSerial || ball.bounceCounter > 0) && ball.ticksSinceLaunch > 7)
    GOALIE_decideCollection(keeper, 1);

  float target[3];
  int code = 0;
  const bool hisHalf = InHisHalf(keeper, ball.position);
  if (state == GAMESTATE_FREEKICK && (AI_state.flags & MATCHF_SETPLAY_ACTIVE) && hisHalf) {
    body->topSpeed = kWallMaxSpeed;
    OffTheLine(keeper, WallShadowX(keeper), target);
  } else if (state == GAMESTATE_SETPLAY && hisHalf) {
    // Stands on the other side of the centre from the ball, 64 units in front of his line: a ball
    // at x = 500 puts him at x = -96.
    target[0] = ball.position[0] > 0.0f ? -kOffLine : kOffLine;
    target[1] = 0.0f;
    target[2] = GoalLineZ(keeper) > 0.0f ? FIELD_pitch.halfLength - 64.0f : -(FIELD_pitch.halfLength - 64.0f);
  } else if (state == GAMESTATE_INPLAY) {
    GoalieThreat threat;
    GOALIE_getThreat(keeper, &threat);
    const float hl = FIELD_pitch.halfLength;
    // A threat point beyond either goal line is brought back to 160 units inside it before the
    // position is judged.
    if (std::fabs(threat.point[2]) > hl) threat.point[2] = threat.point[2] > 0.0f ? hl - 160.0f : -(hl - 160.0f);
    code = GOALIE_choosePosition(threat, keeper, target);
    // These codes must leave here, since kCodeSpeed has entries only for 0 to 4. The code goes
    // along as an argument of the charge task.
    if (code == 5 || code == 6) {
      PLAYER_setTask(keeper, kTaskCharge, 0, code, 0);
      GOALIE_alignSlowSequence(keeper);
      return;
    }
    speed = kCodeSpeed[code];
  } else {
    // Also reached by a free kick or set play outside his half. He gets no new target, and outside
    // the stoppage states below his old target and speed stay as they were.
    body->headTracking = false;
    if (state == GAMESTATE_WHISTLE || state == GAMESTATE_FOULPOSITIONING || state == 11 || state == 13) {
      StandStill(keeper);
      PLAYER_setTask(keeper, kTaskStoppage, 1, 0, 0);
    }
    return;
  }
  target[1] = 0.0f;
  body->requestedSpeed = speed;
  body->SetTargetPosition(target, 0);
  // Code 4 turns him to face where he is running; with any other code he keeps facing the ball
  // while he moves.
  const float face =
      code == 4 ? MATH_headingTo(body->GetPosition(), target) : PLAYER_getHeadingToBall(keeper);
  body->SetFacingRequest(face);
  GOALIE_setReferenceHeading(keeper, face);
  GOALIE_updateStance(keeper);
  NoteMovement(keeper, target);
}
