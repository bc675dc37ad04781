/*
 * Takes the players who do not strike the ball through a set play, as a small step machine for
 * each of two tasks. A start call sets the task, fills the player's scratch from his role and runs
 * the first update at once. Step 0 waits until the players are placed and step 1 for
 * SETPLAY_timeRoles, which the taker calls as his kick animation starts. A positioning player then
 * plays his role animation and waits for release, while a runner waits for the kick serial, picks
 * a target and goes. Both end in TASK_POSITIONING.
 */
#include "match/rules/setplayrunner.h"

#include <cstring>

#include "anim/body.h"
#include "anim/matchbank.h"
#include "match/core/ballstate.h"
#include "match/core/field.h"
#include "match/core/geometry.h"
#include "match/core/matchstate.h"
#include "match/core/matchteam.h"
#include "match/core/simrand.h"
#include "match/players/challenge.h"
#include "match/players/playertask.h"
#include "match/players/supportrun.h"
#include "match/rules/setplaylib.h"
#include "match/rules/setplaybox.h"
#include "match/rules/setplayrole.h"
#include "match/rules/setplaytaker.h"

namespace {

using Animation::Bank::Sequence;

// Ball flag bits that mean the play has moved on (out, goal, a touch).
constexpr uint32_t kPlayMovedOn = 0xFFF000u;
constexpr float kRoleBlend = 10.0f;
constexpr float kLookRate = 0.25f;
constexpr float kWalk = 1.5f, kRun = 3.0f;
constexpr float kFarFromTarget = 480.0f, kFarInGoalArea = 160.0f, kMidfieldFar = 1200.0f;

RunnerCounts g_counts;

// The timer restarts with the step, so waits such as startDelay are measured from the moment the
// step was entered.
void NextStep(MatchPlayer* p, int step) {
  p->taskStep = step;
  p->taskTimer = 0;
}

const Sequence* RoleAnimation(const RunnerScratch* s) {
  return s->animation >= 0 ? Animation::SequenceBank::Get(s->animation) : nullptr;
}

// Takes the blend off the duration, so a duration of 100 with a blend of 10 counts as 90. Without
// a sequence the length is 0.
int RoleLength(const Sequence* s) {
  return s ? static_cast<int>(static_cast<float>(s->GetDuration()) - s->GetBlend()) : 0;
}

// The play has gone on: kicked again since the set-play kick, or the ball's
// state says it is out, in or touched.
bool KickedOn(const RunnerScratch* s) {
  // A serial of -1 means the set-play kick has not happened yet, so ball flags alone cannot
  // release a role early. Afterwards a recorded 7 against a current 8 means somebody has kicked
  // again.
  return s->head.kickSerial >= 0 &&
         (BALL_state.kickSerial != s->head.kickSerial || (BALL_state.flags & kPlayMovedOn) != 0);
}

void LookAtBall(MatchPlayer* p) { p->body->SetLookAtTarget(BALL_state.position, 0, kLookRate, kLookRate); }

void OnRoleAnimationEnd(void* context) { SETPLAY_positioningAnimationEnd(static_cast<MatchPlayer*>(context)); }

// The role's place, heading and animation, and the body put on the spot.
void TakeRole(MatchPlayer* p, RunnerScratch* s, uint32_t releaseSpread) {
  // The defaults go in before the role is looked up, because a player may have no role or a role
  // without an animation. The kick serial stays at -1 until SETPLAY_setKickTick writes the real
  // one.
  s->head.kickSerial = -1;
  s->animation = -1;
  s->counterpart = -1;
  s->startDelay = 0;
  s->rate = 1.0f;
  s->runSpeed = 0.0f;
  s->contact = s->margin = 0;
  s->mirrored = 0;
  if (const SetPlayRole* role = SETPLAY_getRole(p)) {
    if (role->entry && role->entry->sequence) s->animation = role->entry->sequence->Index();
    std::memcpy(s->rolePosition, role->position, sizeof s->rolePosition);
    s->rolePosition[1] = 0.0f;
    s->roleHeading = role->heading;
    s->mirrored = role->mirror ? 1 : 0;
    SETPLAY_startRoleAnimation(p, const_cast<SetPlayRole*>(role));
  } else {
    // With no role he keeps his present place and heading, so the later steps still have usable
    // values.
    std::memcpy(s->rolePosition, p->body->GetPosition(), sizeof s->rolePosition);
    s->roleHeading = p->body->GetHeading();
  }
  std::memcpy(s->runTarget, s->rolePosition, sizeof s->runTarget);
  // The remainder runs from 0 to releaseSpread - 1; a spread of 5 holds a positioning player back
  // by 0 to 4 updates, so that a group does not break up in the same tick.
  s->release = static_cast<int32_t>(SIMRAND_next() % releaseSpread);
}

// Back to open play: the idle stance, standing where he is, task 3.
void ToOpenPlay(MatchPlayer* p) {
  // The end callback is dropped first, so that the role animation cannot call back for a role he
  // has already left.
  p->body->SetEndCallback(nullptr, nullptr);
  p->body->RestartIfSequenceNode();
  p->body->SetTargetPosition(p->body->GetPosition(), 1);
  PLAYER_setTask(p, TASK_POSITIONING, 0, 0, 0);
}

}  // namespace

RunnerCounts& SETPLAY_runnerCounts() { return g_counts; }
void SETPLAY_resetRunners() { g_counts = RunnerCounts{}; }

// Codes below 0 also count as keeper, and there is no upper check: 8 is still a defender, 9 a
// midfielder, and 26 or more a forward.
int SETPLAY_positionCategory(int positionCode) {
  if (positionCode <= 0) return SETPLAY_CATEGORY_KEEPER;
  if (positionCode <= 8) return SETPLAY_CATEGORY_DEFENDER;
  if (positionCode <= 25) return SETPLAY_CATEGORY_MIDFIELDER;
  return SETPLAY_CATEGORY_FORWARD;
}

// The view is valid only while the player is in one of the two tasks here, as the same scratch
// bytes serve other tasks too.
RunnerScratch* SETPLAY_runnerScratch(MatchPlayer* player) {
  return reinterpret_cast<RunnerScratch*>(player->taskScratch);
}

// A role started after the delay ends draw % 3 + margin ticks past the contact. With contact 30,
// margin 60 and draw 4, a length of 80 waits 1 + 90 - 80 = 11 ticks at rate 1. A length of 100
// gives -9, so it starts at once at rate 100 / 90, about 1.11.
RoleTiming SETPLAY_roleTiming(int length, int contact, int margin, uint32_t draw) {
  const int delay = static_cast<int>(draw % 3u) + contact + margin - length;
  if (delay >= 0) return {delay, 1.0f};
  const int window = contact + margin;
  // A window of nothing cannot be met; the animation plays at its own pace.
  return {0, window > 0 ? static_cast<float>(length) / static_cast<float>(window) : 1.0f};
}

// A keeper, or a defender of the restarting team, falls through to the defaults: his own position
// and speed 0. The result depends on the input alone, and the chosen pointer must lead to three
// floats.
RunChoice SETPLAY_runChoice(const RunChoiceInput& in) {
  RunChoice out{};
  const float* target = in.body;
  float speed = 0.0f;
  switch (in.category) {
    case SETPLAY_CATEGORY_DEFENDER:
      if (in.restarting) break;
      target = in.kickTarget;
      speed = !in.inPenaltyArea && in.distance >= (in.inGoalArea ? kFarInGoalArea : kFarFromTarget) ? kRun : kWalk;
      break;
    case SETPLAY_CATEGORY_MIDFIELDER:
      if (in.restarting) {
        target = in.ownSpot;
        speed = in.distance < kMidfieldFar ? kWalk : kRun;
      } else {
        // For a midfielder of the other team the penalty area is tested first. Outside it, 480 or
        // more from the kick target sends him to the opponents' spot, and anything nearer to his
        // own.
        target = in.inPenaltyArea                                       ? in.kickTarget
                 : in.distance >= kFarFromTarget && !in.inGoalArea ? in.otherSpot
                                                                     : in.ownSpot;
        speed = kWalk;
      }
      break;
    case SETPLAY_CATEGORY_FORWARD:
      target = in.restarting ? in.kickTarget : in.otherSpot;
      speed = in.restarting && in.inGoalArea ? kWalk : kRun;
      break;
    default:
      break;
  }
  std::memcpy(out.target, target, sizeof out.target);
  out.speed = speed;
  return out;
}

void SETPLAY_startPositioning(MatchPlayer* player) {
  PLAYER_setTask(player, TASK_SETPLAY_POSITIONING, 0, 0, 0);
  ++g_counts.positioning;
  RunnerScratch* s = SETPLAY_runnerScratch(player);
  TakeRole(player, s, 5u);
  // This has to follow TakeRole, which sets the counterpart to -1.
  s->counterpart = CONTACT_playerIndex(SETPLAY_findCounterpart(player));
  SETPLAY_updatePositioning(player);
}

void SETPLAY_startRunner(MatchPlayer* player) {
  PLAYER_setTask(player, TASK_SETPLAY_ROLE, 0, 0, 0);
  ++g_counts.runners;
  RunnerScratch* s = SETPLAY_runnerScratch(player);
  TakeRole(player, s, 3u);
  SETPLAY_faceBall(player);
  // The waiting stance was to start anywhere in its cycle, so that runners
  // side by side do not move in step. The draw stays (the match's draws
  // keep their order), but the body reads its phase back from its current
  // node at its next update, so the phase written here staggers nothing.
  player->body->phase = static_cast<float>(SIMRAND_next() & 0xFFFFu) / 65535.0f;
  SETPLAY_updateRunner(player);
}

// Players not in step 1 are passed over, so a role still waiting for placement gets no timing. One
// random draw is used per positioning player in team and list order, so changing the loop order
// changes the match's later draws.
void SETPLAY_timeRoles(int contact, int margin) {
  for (MatchTeam& t : AI_teams)
    for (int i = 0; i < t.playerCount && i < TEAM_PLAYERS; ++i) {
      MatchPlayer* p = t.players[i];
      if (!p || p->taskStep != 1) continue;
      RunnerScratch* s = SETPLAY_runnerScratch(p);
      if (p->task == TASK_SETPLAY_POSITIONING) {
        const RoleTiming timing = SETPLAY_roleTiming(RoleLength(RoleAnimation(s)), contact, margin, SIMRAND_next());
        s->startDelay = timing.delay;
        s->rate = timing.rate;
        NextStep(p, 2);
      } else if (p->task == TASK_SETPLAY_ROLE) {
        // A runner needs no delay of his own; step 2 holds him until the kick serial arrives.
        s->contact = contact;
        s->margin = margin;
        NextStep(p, 2);
      }
    }
}

void SETPLAY_updatePositioning(MatchPlayer* player) {
  RunnerScratch* s = SETPLAY_runnerScratch(player);
  PlayerBody* b = player->body;
  LookAtBall(player);
  switch (player->taskStep) {
    case 0:
      b->facingRequest = s->roleHeading;
      if (!SETPLAY_playersPlaced()) break;
      NextStep(player, 1);
      [[fallthrough]];
    case 1:
      b->facingRequest = s->roleHeading;
      // A kick nobody timed (a taker without kick scheduling) still frees
      // him: he goes straight to waiting for the play to move on.
      if (s->head.kickSerial >= 0) NextStep(player, 3);
      break;
    case 2:
      if (player->taskTimer < s->startDelay) break;
      SETPLAY_playMove(player, RoleAnimation(s), s->rate, s->mirrored != 0, s->roleHeading, kRoleBlend,
                       OnRoleAnimationEnd);
      NextStep(player, 3);
      break;
    default:
      break;
  }
  // The step is read again after the switch, so a player who has just reached step 3 can be
  // released in the same update.
  if (player->taskStep != 3 || player->task != TASK_SETPLAY_POSITIONING) return;
  const MatchPlayer* other = CONTACT_playerAt(s->counterpart);
  // Paired roles break up together: once the counterpart has left the task, this player may go
  // too, even if the ball has not been kicked on.
  const bool counterpartLeft = other && other->task != TASK_SETPLAY_POSITIONING;
  if (!KickedOn(s) && !counterpartLeft) return;
  // With release at 2, two updates count down and the third lets him go.
  if (s->release > 0) {
    --s->release;
    return;
  }
  SETPLAY_releasePositioning(player);
}

// The animation can end before the play moves on, and that alone returns him to open play. The
// task check ignores a callback that arrives after he has been given something else.
void SETPLAY_positioningAnimationEnd(MatchPlayer* player) {
  if (player->task != TASK_SETPLAY_POSITIONING) return;
  player->body->SetTargetPosition(player->body->GetPosition(), 1);
  PLAYER_setTask(player, TASK_POSITIONING, 0, 0, 0);
}

void SETPLAY_releasePositioning(MatchPlayer* player) { ToOpenPlay(player); }

// Call this after the kick, since both the distance and one of the possible targets come from the
// ball's recorded kick target.
void SETPLAY_chooseRunTarget(MatchPlayer* player) {
  RunnerScratch* s = SETPLAY_runnerScratch(player);
  const float* at = player->body->GetPosition();
  const MathVec3 point{at[0], 0.0f, at[2]};
  // The direction is reduced to 0 or 1 so that it and 1 - dir both index the two penalty spots.
  const int dir = player->team->attackDir ? 1 : 0;
  const MathVec3& own = FIELD_pitch.penaltySpots[dir];
  const MathVec3& other = FIELD_pitch.penaltySpots[1 - dir];
  const float ownSpot[3] = {own.x, 0.0f, own.z}, otherSpot[3] = {other.x, 0.0f, other.z};
  RunChoiceInput in{};
  in.category = SETPLAY_positionCategory(player->positionIndex);
  in.restarting = player->team->side == AI_state.restartTeam;
  in.inPenaltyArea = FIELD_isInPenaltyAreaAtEnd(0, point) || FIELD_isInPenaltyAreaAtEnd(1, point);
  in.inGoalArea = FIELD_isInGoalAreaAtEnd(0, point) || FIELD_isInGoalAreaAtEnd(1, point);
  in.distance = MATH_distanceXZ(at, BALL_state.targetPosition);
  in.kickTarget = BALL_state.targetPosition;
  in.body = at;
  in.ownSpot = ownSpot;
  in.otherSpot = otherSpot;
  const RunChoice run = SETPLAY_runChoice(in);
  std::memcpy(s->runTarget, run.target, sizeof s->runTarget);
  s->runTarget[1] = 0.0f;
  s->runSpeed = run.speed;
}

void SETPLAY_updateRunner(MatchPlayer* player) {
  RunnerScratch* s = SETPLAY_runnerScratch(player);
  PlayerBody* b = player->body;
  LookAtBall(player);
  SETPLAY_faceBall(player);
  switch (player->taskStep) {
    case 0:
      if (!SETPLAY_playersPlaced()) break;
      NextStep(player, 1);
      [[fallthrough]];
    case 1:
      // A kick nobody timed still sends him on his run.
      if (s->head.kickSerial < 0) break;
      NextStep(player, 2);
      [[fallthrough]];
    case 2:
      // Tested again because SETPLAY_timeRoles moves him here before the ball is struck.
      if (s->head.kickSerial < 0) break;
      SETPLAY_chooseRunTarget(player);
      b->SetTargetPosition(s->runTarget, 1);
      PLAYER_setBodySpeed(b, s->runSpeed);
      // Roles that stay where they are get speed 0 and are not counted as runs.
      g_counts.runs += s->runSpeed > 0.0f ? 1 : 0;
      NextStep(player, 3);
      break;
    case 3:
      // The release itself waits for the next update, when step 4 runs.
      if (KickedOn(s)) NextStep(player, 4);
      break;
    case 4:
      SETPLAY_releaseRunner(player);
      break;
    default:
      break;
  }
}

void SETPLAY_releaseRunner(MatchPlayer* player) { ToOpenPlay(player); }
