// Task 26: the step machine, the list builders and the two planners. The
// runners, the reaction choice and the arm actions are in stoppagerun.cpp.
#include "match/rules/stoppage.h"

#include <cmath>
#include <cstring>

#include "anim/body.h"
#include "anim/angle.h"
#include "match/core/ballstate.h"
#include "match/core/field.h"
#include "match/core/geometry.h"
#include "match/core/matchstate.h"
#include "match/core/matchteam.h"
#include "match/core/simrand.h"
#include "match/core/teamquery.h"
#include "match/players/goaliestate.h"
#include "match/players/playerquery.h"
#include "match/players/playertask.h"
#include "match/players/supportrun.h"
#include "match/rules/clock.h"
#include "match/rules/officials.h"
#include "match/rules/shootout.h"
#include "match/rules/fouls.h"

// STOPPAGE_list casts a player's scratch bytes to this list, so a list that outgrew them would
// write past their end. The build stops instead.
static_assert(sizeof(StoppageList) <= TASK_SCRATCH_BYTES, "the reaction list lives in the task scratch");

namespace {

constexpr float kCornerInset = 144.0f;
constexpr float kAppealNear = 640.0f;
constexpr float kKeeperMateNear = 160.0f;
constexpr float kGoalFollowNear = 640.0f;
constexpr float kGoalCheerNear = 800.0f;
constexpr float kGoalNearReaction = 1280.0f;

bool IsKeeper(const MatchPlayer* p) { return p->positionIndex == 0; }
int32_t Now() { return AI_clock.matchTick; }
bool EvenDraw() { return SIMRAND_next() % 2 == 0; }
const float* Pos(const MatchPlayer* p) { return p->body->GetPosition(); }

// Gives the pitch origin when the referee has no body, so callers can use the point without a
// check.
void RefereePosition(float* out) {
  const PlayerBody* referee = RULES_officialBody(0);
  for (int i = 0; i < 3; ++i) out[i] = referee ? referee->GetPosition()[i] : 0.0f;
}

// Adds a zeroed action at the end of the list, or returns null when the list is full, so each
// builder checks before it fills in fields. The followed index starts at -1 because 0 would mean
// the first player in AI_players.
StoppageAction* Append(StoppageList* list, int32_t kind, int32_t limit) {
  if (list->count >= STOPPAGE_MAXACTIONS) return nullptr;
  StoppageAction* a = &list->entries[list->count++];
  std::memset(a, 0, sizeof *a);
  a->kind = kind;
  a->limit = limit;
  a->sequence = -1;
  a->followed = -1;
  return a;
}

// A null point leaves the target and the look-at point at the zeros Append wrote.
void SetPoint(StoppageAction* a, const float* point) {
  if (!point) return;
  for (int i = 0; i < 3; ++i) a->target[i] = a->lookAt[i] = point[i];
}

// ---- the first planner, by stoppage -----------------------------------------

// The keeper turns to the teammate nearest the last kicker, unless that
// teammate stands close to him already.
bool KeeperTowardTeammate(StoppageList* list, MatchPlayer* keeper) {
  const MatchPlayer* kicker = BALL_state.lastKicker;
  if (!kicker || !kicker->body) return false;
  const MatchPlayer* mate = TEAM_findNearestPlayer(Pos(kicker), keeper->team->side, 0, nullptr);
  // A teammate 160 units away or nearer needs no turn. Returning before the clear leaves the list
  // as it was for the fallback planner.
  if (!mate || MATH_distanceXZ(Pos(mate), Pos(keeper)) <= kKeeperMateNear) return false;
  STOPPAGE_clearActions(list);
  STOPPAGE_addReaction(list, Pos(mate), REACT_KEEPER_TO_MATE, 0);
  return true;
}

// Plans for a ball that has gone out, trying in turn the last kicker in the goalkeeper state, the
// goalkeeper, and an appeal to the referee. False passes the player on to STOPPAGE_planFallback.
bool PlanBallOut(StoppageList* list, MatchPlayer* p, int s) {
  if (s == GAMESTATE_GOALKEEPER && BALL_state.lastKicker == p) {
    // On an even draw the kicker gets no reaction of his own, and leaving here also keeps him out
    // of the appeal below.
    if (EvenDraw()) return false;
    STOPPAGE_clearActions(list);
    STOPPAGE_addReaction(list, nullptr, REACT_GOALKICK_KICKER, 0);
    return true;
  }
  const float* out = BALL_state.outOfPlayPoint;
  // One draw in four lets a goalkeeper in. The draw is made only for goalkeepers, so swapping the
  // two tests would shift the random numbers that later draws receive.
  if (IsKeeper(p) && SIMRAND_next() % 4 == 0) {
    const MatchPlayer* kicker = BALL_state.lastKicker;
    if (s == GAMESTATE_GOALKEEPER && (BALL_state.lastKickKind & 4) && kicker && kicker->team != p->team) {
      // A ball that crossed more than 96 units outside the half goal width, or more than 64 above
      // the goal height, was too far off for him to react.
      if (std::fabs(out[0]) > FIELD_pitch.halfGoalWidth + 96.0f || out[1] > FIELD_pitch.goalHeight + 64.0f)
        return false;
      return KeeperTowardTeammate(list, p);
    }
    const GoalkeeperState& g = GOALIE_record(p);
    if (s == GAMESTATE_SETPLAY && AI_state.restartTeam != p->team->side && g.contactKind == GOALIE_PARRY &&
        g.actionTick < Now() + 120)
      return KeeperTowardTeammate(list, p);
  }
  // Without an opponent near the last kick nobody appeals. With one, remainders 0 to 6 go on,
  // which is seven draws in ten.
  if (!BALL_state.opponentNearLastKick || SIMRAND_next() % 10 >= 7) return false;
  const bool nearest = TEAM_findNearestPlayer(BALL_state.position, p->team->side, 0, nullptr) == p;
  // The player nearest the ball goes on to appeal without a further draw. Another needs to be
  // within 640 units of the point where it went out and to get an odd draw.
  if (nearest || (MATH_distanceXZ(Pos(p), out) <= kAppealNear && !EvenDraw())) {
    float referee[3];
    RefereePosition(referee);
    STOPPAGE_addSlowDown(list, referee, true, 0);
    return true;
  }
  return false;
}

// Plans only for the previous kicker and the goalkeeper facing him; the others return false and
// get the fallback. Whether the kick went in is read from the scorer record naming the kicker.
bool PlanShootout(StoppageList* list, MatchPlayer* p) {
  const MatchPlayer* kicker = RULES_shootoutKickers.previous;
  if (!kicker) return false;
  const bool decided = (AI_clock.periodFlags & CLOCKF_RESULT) != 0;
  const bool scored = AI_state.scorer == kicker;
  uint32_t mask;
  // The kicker's reaction depends on both the kick and whether the result is decided, which makes
  // four cases. The goalkeeper's depends on the kick alone.
  if (p == kicker)
    mask = scored ? (decided ? REACT_SHOOTOUT_SCORED_DECIDED : REACT_SHOOTOUT_SCORED)
                  : (decided ? REACT_SHOOTOUT_MISS_DECIDED : REACT_SHOOTOUT_MISS);
  else if (IsKeeper(p) && p->team != kicker->team)
    mask = scored ? REACT_KEEPER_BEATEN : REACT_KEEPER_SAVED;
  else
    return false;
  STOPPAGE_clearActions(list);
  STOPPAGE_addReaction(list, nullptr, mask, 0);
  return true;
}

// The offender reacts toward the referee after any wait already queued. For an offside, the other
// team's goalkeeper drops that wait and raises an arm.
bool PlanFoul(StoppageList* list, MatchPlayer* p, bool offside) {
  const MatchPlayer* offender = RULES_foul.offender;
  if (offender && p == offender) {
    float referee[3];
    RefereePosition(referee);
    STOPPAGE_addReaction(list, referee, REACT_OFFENDER, 0);
    return true;
  }
  if (offside && offender && IsKeeper(p) && p->team != offender->team) {
    STOPPAGE_clearActions(list);
    // The target is his own position and the speed is 0, so the entry carries the raised arm
    // without asking him to travel.
    STOPPAGE_addMove(list, Pos(p), 0.0f, true, 0);
    return true;
  }
  return false;
}

// The corner flag at the scorer's end on his side of the pitch (A), or the
// one across (B) when it asks for less of a turn.
void ScorerCorner(const MatchPlayer* p, float* out) {
  const float* at = Pos(p);
  // The inset of 144 units from both edges keeps the target inside the pitch.
  const float x = FIELD_pitch.halfWidth - kCornerInset, z = FIELD_pitch.halfLength - kCornerInset;
  // At x -500 and z 2000, A is the corner at negative x and positive z, and B is the one at
  // positive x at the same end.
  const float a[3] = {at[0] < 0.0f ? -x : x, 0.0f, at[2] < 0.0f ? -z : z};
  const float b[3] = {-a[0], 0.0f, a[2]};
  const float heading = p->body->GetTargetHeading();
  // Both turns are measured from the body's target heading and compared by size, so left and right
  // count alike. Equal turns keep A.
  const float turnA = std::fabs(Animation::WrapTurn(PLAYER_getHeadingTo(p, a) - heading));
  const float turnB = std::fabs(Animation::WrapTurn(PLAYER_getHeadingTo(p, b) - heading));
  std::memcpy(out, turnB < turnA ? b : a, sizeof a);
}

// Plans for the scorer alone; other players return false and are sorted by FallbackGoal. A scorer
// who is also the own-goal player gets an own-goal reaction, picked by whether he stands in the
// penalty area.
bool PlanGoal(StoppageList* list, MatchPlayer* p) {
  if (AI_state.practiceMode != 0 || p != AI_state.scorer) return false;
  if (p == AI_state.ownGoalPlayer) {
    const MathVec3 at = {Pos(p)[0], Pos(p)[1], Pos(p)[2]};
    STOPPAGE_addReaction(list, nullptr, FIELD_isInPenaltyArea(at) ? REACT_OWN_GOAL_IN_AREA : REACT_OWN_GOAL, 0);
    return true;
  }
  float corner[3];
  ScorerCorner(p, corner);
  STOPPAGE_clearActions(list);
  // The run goes first and the cheer is queued behind it, so he cheers once the move has finished.
  // The arm is raised on an odd draw.
  STOPPAGE_addMove(list, corner, 9.0f, !EvenDraw(), 0);
  STOPPAGE_addReaction(list, nullptr, REACT_CHEER, 0);
  return true;
}

// ---- the fallback -----------------------------------------------------------

// Celebrating near the scorer, or farther off; nothing on an even draw.
void NearReaction(StoppageList* list, float d) {
  // Returning here leaves the slow-down that FallbackGoal has already queued as the whole
  // reaction.
  if (EvenDraw()) return;
  // Nearer than 1280 units the cheer replaces the slow-down; farther away the reaction is played
  // after it.
  if (d < kGoalNearReaction) {
    STOPPAGE_clearActions(list);
    STOPPAGE_addReaction(list, nullptr, REACT_CHEER, 0);
  } else {
    STOPPAGE_addReaction(list, nullptr, REACT_GOAL_FAR, 0);
  }
}

// Sorts players by which team gained from the goal. Normally the scorer's teammates celebrate and
// the opponents take the conceded reaction; when the own-goal player belongs to the scorer's team
// the two swap. The slow-down is queued first, so a branch that adds nothing still leaves a plan.
void FallbackGoal(StoppageList* list, MatchPlayer* p, const MatchPlayer* scorer) {
  const float d = MATH_distanceXZ(Pos(p), Pos(scorer));
  const MatchPlayer* ownGoal = AI_state.ownGoalPlayer;
  const bool og = ownGoal && ownGoal->team == scorer->team;
  const bool mate = p->team == scorer->team;
  STOPPAGE_addSlowDown(list, nullptr, false, 0);
  if (og && !mate) {
    NearReaction(list, d);
  } else if (og || !mate) {
    // A goalkeeper takes the conceded reaction at any distance. An outfield player needs an odd
    // draw and must be less than 800 units from the scorer.
    if (!IsKeeper(p) && (EvenDraw() || d >= kGoalCheerNear)) return;
    STOPPAGE_addReaction(list, nullptr, REACT_CONCEDED, 0);
  } else if (d >= kGoalFollowNear &&
             TEAM_findNearestPlayer(Pos(scorer), p->team->side, scorer->positionIndex, nullptr) != p) {
    NearReaction(list, d);
  } else {
    STOPPAGE_clearActions(list);
    STOPPAGE_addFollow(list, scorer);
  }
}

StoppageCounts g_counts;

// Groups effective states for the counters: 13 is a goal, 10 and 11 are fouls, and the remainder,
// shoot-outs included, count as other.
int Cause(int s) {
  if (s == 13) return STOPPAGE_AFTER_GOAL;
  if (s == 10 || s == 11) return STOPPAGE_AFTER_FOUL;
  return STOPPAGE_AFTER_OTHER;
}

// Tallies a plan under its cause. Plan calls this before it adds the closing settle entry, so that
// one is left out, while an opening wait still in the list is counted.
void Count(const StoppageList* list) {
  const int cause = Cause(STOPPAGE_effectiveState());
  ++g_counts.plans[cause][list->outcome];
  for (int i = 0; i < list->count; ++i) {
    const StoppageAction& a = list->entries[i];
    ++g_counts.entries[cause][a.kind];
    // The field holds 0 or 1, so the sum is the number of entries with a raised arm.
    g_counts.appeals[cause] += a.raisedArm;
  }
}

}  // namespace

StoppageCounts& STOPPAGE_counts() { return g_counts; }

// The list has no storage of its own, so its contents mean something only once Plan has filled the
// scratch for this task.
StoppageList* STOPPAGE_list(MatchPlayer* player) { return reinterpret_cast<StoppageList*>(player->taskScratch); }

// Works out which stoppage players react to, which can differ from the current game state. Both
// planners and the counters use this answer, so they agree on the cause.
int STOPPAGE_effectiveState() {
  const int gs = AI_state.gameState;
  int s = gs;
  // During the whistle the pending restart says what the stoppage is for. A pending shoot-out also
  // takes over in other states, except at a period start.
  if (gs == GAMESTATE_WHISTLE || (AI_state.pendingRestart == GAMESTATE_SHOOTOUT && gs != GAMESTATE_PERIODSTART))
    s = AI_state.pendingRestart;
  // With the result flag set, a state other than the shoot-out is replaced. A foul in state 10
  // then yields the match-end record's end state, or the shoot-out if the previous state was the
  // clock stop.
  if (s != GAMESTATE_SHOOTOUT && (AI_clock.periodFlags & CLOCKF_RESULT))
    s = AI_state.previousGameState == GAMESTATE_CLOCKSTOP ? GAMESTATE_SHOOTOUT : AI_matchEnd.endState;
  return s;
}

// ---- builders ---------------------------------------------------------------

void STOPPAGE_clearActions(StoppageList* list) {
  // Planners call this to drop an opening wait or a queued slow-down, so that the entry they add
  // next starts at once.
  std::memset(list->entries, 0, sizeof list->entries);
  list->count = 0;
  list->index = 0;
}

bool STOPPAGE_addWait(StoppageList* list, int32_t limit) { return Append(list, STOPPAGE_SETTLE, limit) != nullptr; }

bool STOPPAGE_addMove(StoppageList* list, const float* point, float speed, bool raisedArm, int32_t limit) {
  StoppageAction* a = Append(list, STOPPAGE_MOVE, limit);
  if (!a) return false;
  SetPoint(a, point);
  a->speed = speed;
  a->raisedArm = raisedArm ? 1 : 0;
  return true;
}

bool STOPPAGE_addReaction(StoppageList* list, const float* point, uint32_t mask, int32_t limit) {
  StoppageAction* a = Append(list, STOPPAGE_REACTION, limit);
  if (!a) return false;
  SetPoint(a, point);
  a->mask = mask;
  return true;
}

bool STOPPAGE_addSlowDown(StoppageList* list, const float* point, bool raisedArm, int32_t limit) {
  StoppageAction* a = Append(list, STOPPAGE_SLOWDOWN, limit);
  if (!a) return false;
  SetPoint(a, point);
  a->raisedArm = raisedArm ? 1 : 0;
  return true;
}

// The player is stored as an index into AI_players, so the pointer must point into that array.
// Null is stored as -1.
bool STOPPAGE_addFollow(StoppageList* list, const MatchPlayer* followed) {
  StoppageAction* a = Append(list, STOPPAGE_FOLLOW, 0);
  if (!a) return false;
  a->followed = followed ? static_cast<int32_t>(followed - AI_players) : -1;
  return true;
}

// ---- planners ---------------------------------------------------------------

bool STOPPAGE_planReaction(StoppageList* list, MatchPlayer* player) {
  // True means the list now holds a reaction for this player; false lets Plan try the fallback.
  // States not named here go straight to the fallback.
  switch (const int s = STOPPAGE_effectiveState()) {
    case GAMESTATE_THROWIN:
    case GAMESTATE_SETPLAY:
    case GAMESTATE_GOALKEEPER:
      return PlanBallOut(list, player, s);
    case GAMESTATE_SHOOTOUT:
    case GAMESTATE_CLOCKSTOP:
      return PlanShootout(list, player);
    case 10:
      return PlanFoul(list, player, false);
    case 11:
      return PlanFoul(list, player, true);
    case 13:
      return PlanGoal(list, player);
    default:
      return false;
  }
}

// Gives a plan to a player the first planner turned down, and returns true on each path.
bool STOPPAGE_planFallback(StoppageList* list, MatchPlayer* player) {
  const int s = STOPPAGE_effectiveState();
  if (s == GAMESTATE_SHOOTOUT) {
    float spot[3] = {0.0f, 0.0f, 0.0f};
    // A goalkeeper heads for the middle of a goal line, at negative z when his team's attackDir is
    // 0. The others keep the zeros, the centre of the pitch.
    if (IsKeeper(player)) spot[2] = player->team->attackDir == 0 ? -FIELD_pitch.halfLength : FIELD_pitch.halfLength;
    STOPPAGE_addMove(list, spot, 9.0f, false, 0);
    return true;
  }
  // A goal with no scorer recorded, or one whose scorer has no body, falls through to the plain
  // slow-down.
  if (s == 13 && AI_state.scorer && AI_state.scorer->body) {
    FallbackGoal(list, player, AI_state.scorer);
    return true;
  }
  // Where half a second of slowing down takes him: off the pitch, the wait
  // goes too and he only slows down.
  float d = 0.0f, ahead[3];
  PLAYER_predictRun(player, 30.0f, player->body->speed, &d, nullptr);
  Animation::PointAtDistance(Pos(player), d, player->body->GetTargetHeading(), ahead);
  if (std::fabs(ahead[0]) > FIELD_pitch.halfWidth || std::fabs(ahead[2]) > FIELD_pitch.halfLength)
    STOPPAGE_clearActions(list);
  STOPPAGE_addSlowDown(list, nullptr, false, 0);
  return true;
}

// ---- the task ---------------------------------------------------------------

namespace {

// Runs one tick of an entry; true means it has finished and the task may move on. Kinds without a
// case of their own are run as a settle.
bool RunEntry(StoppageAction* a, MatchPlayer* p, int32_t ticks) {
  switch (a->kind) {
    case STOPPAGE_MOVE:
      return STOPPAGE_runMove(a, p, ticks);
    case STOPPAGE_REACTION:
      return STOPPAGE_runReaction(a, p, ticks);
    case STOPPAGE_SLOWDOWN:
      return STOPPAGE_runSlowDown(a, p, ticks);
    case STOPPAGE_FOLLOW:
      return STOPPAGE_runFollow(a, p, ticks);
    default:
      return STOPPAGE_runSettle(a, p, ticks);
  }
}

// Runs once when the task starts. It sets the body gliding, queues an opening wait where one
// applies, takes the first planner that accepts, and closes the list with a settle entry. The wait
// must come before the planners, because some of them clear it on purpose.
void Plan(StoppageList* list, MatchPlayer* p) {
  PlayerBody* body = p->body;
  RULES_appealArmDown(p);
  body->outfield = false;
  // Glide on along the run at the speed he has.
  const float v = body->speed > 0.001f ? body->speed : 0.001f;
  float d = 0.0f, ahead[3];
  // Looks 120 ticks ahead, four times as far as the check in STOPPAGE_planFallback.
  PLAYER_predictRun(p, 120.0f, v, &d, nullptr);
  Animation::PointAtDistance(Pos(p), d, body->GetTargetHeading(), ahead);
  body->SetTargetPosition(ahead, 1);
  PLAYER_setBodySpeed(body, v);

  STOPPAGE_clearActions(list);
  list->ticks = 0;
  list->outcome = STOPPAGE_PLAN_NONE;
  // In practice neither planner is asked and the outcome stays at none: he waits 0 to 9 ticks and
  // slows down.
  if (AI_state.practiceMode != 0) {
    STOPPAGE_addWait(list, static_cast<int32_t>(SIMRAND_next() % 10));
    STOPPAGE_addSlowDown(list, nullptr, false, 0);
  } else {
    const int gs = AI_state.gameState;
    if (gs == 10 || gs == 11 || gs == ENDSTATE_LEVEL || gs == ENDSTATE_RESULT) {
      // Draws 10 to 39 ticks and takes off the time since the state's tick. If that was 20 ticks
      // ago, a draw of 25 leaves a wait of 5; if it was 50 ticks ago, nothing is left and no wait
      // is queued.
      const int32_t w = 10 + static_cast<int32_t>(SIMRAND_next() % 30) + (AI_state.stateTick - Now());
      if (w > 0) STOPPAGE_addWait(list, w);
    }
    if (STOPPAGE_planReaction(list, p))
      list->outcome = STOPPAGE_PLAN_FIRST;
    else if (STOPPAGE_planFallback(list, p))
      list->outcome = STOPPAGE_PLAN_FALLBACK;
  }
  Count(list);
  STOPPAGE_addWait(list, 0);
  list->index = 0;
  list->ticks = 0;
}

}  // namespace

// Plans at step 0, works through the list at step 1 and does nothing more at step 2, where he
// stays until his task is changed.
void STOPPAGE_reactionTask(MatchPlayer* player) {
  const int gs = AI_state.gameState;
  // This tests the actual game state, not the effective one. A goalkeeper restart or a shoot-out
  // is therefore reacted to only while another state, such as the whistle, still has it pending.
  if (gs == GAMESTATE_INPLAY || gs == GAMESTATE_GOALKEEPER || gs == GAMESTATE_FREEKICK || gs == GAMESTATE_SHOOTOUT) {
    PLAYER_setTask(player, TASK_POSITIONING, 0, 0, 0);
    return;
  }
  // Cleared on each tick spent here, not only on entry, so no planned save or started action stays
  // set on his record during the reaction.
  if (IsKeeper(player)) {
    GoalkeeperState& g = GOALIE_record(player);
    g.savePlanned = 0;
    g.actionStarted = 0;
  }
  StoppageList* list = STOPPAGE_list(player);
  if (player->taskStep == 0) {
    Plan(list, player);
    player->taskTimer = 0;
    player->taskStep = 1;
  }
  if (player->taskStep != 1) return;
  // A finished entry gives way to the next within the same tick, while an unfinished one ends the
  // tick. The count restarts for each entry, which sees 0 on its first call, then 1, then 2.
  while (list->index < list->count) {
    if (!RunEntry(&list->entries[list->index], player, list->ticks)) {
      ++list->ticks;
      return;
    }
    ++list->index;
    list->ticks = 0;
  }
  player->taskTimer = 0;
  player->taskStep = 2;
}
