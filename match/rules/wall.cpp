/*
 * Runs each player of the defensive wall as a small state machine, from taking his place to
 * rejoining free play. An order reaches the wall through the stick or the due touch of the ball,
 * is written into the scratch of the wall's players with a start tick, and is picked up by each
 * player's own update. The update starts the animation and then waits; the animation's end
 * callback, not the update, clears the order and returns him to the ready step. The average side
 * step is shared by all walls and must be measured before a side step ends.
 */
#include "match/rules/wall.h"

#include <cmath>
#include <cstring>

#include "anim/angle.h"
#include "anim/body.h"
#include "anim/matchbank.h"
#include "match/core/ballstate.h"
#include "match/core/geometry.h"
#include "match/core/matchstate.h"
#include "match/core/matchteam.h"
#include "match/core/simrand.h"
#include "match/core/teamquery.h"
#include "match/players/controller.h"
#include "match/players/pendingtouch.h"
#include "match/players/playertask.h"
#include "match/rules/practice.h"
#include "match/rules/referee.h"
#include "match/rules/setplaydeliver.h"
#include "match/rules/setplaylib.h"
#include "match/rules/setplayrole.h"

namespace {

using Animation::Bank::Sequence;

constexpr const char* kSideSteps[] = {"SP_WALL_LEFT", "SP_WALL_LEFT_B", "SP_WALL_LEFT_1", "SP_WALL_LEFT_2",
                                      "SP_WALL_LEFT_3"};
constexpr int kSideStepCount = 5;
constexpr const char* kJump = "SP_WALL_JUMP";
constexpr const char* kCharge = "SP_WALL_5_CHARGE";
constexpr int kDirectFreeKick = 1;
constexpr int kIndirectFreeKick = 2;
constexpr int kReleaseDelay = 10;
constexpr float kBlend = 6.0f;
constexpr float kCentreReach = 960.0f;
constexpr float kStickPush = 0.5f;
constexpr float kJumpTicks = 24.0f;
constexpr float kTicksPerUnit = 0.025f;

// A distance of 0 doubles as the mark for not yet measured.
float g_stepDistance = 0.0f, g_stepDirection = 0.0f;
WallCounts g_counts;

// The remainder gives 0 to 5 ticks for a jump, 0 to 9 for a charge and 0 to 24 for a side step, so
// the players do not move as one.
int Delay(int order) {
  const uint32_t spread = order == WALL_JUMP ? 6u : order == WALL_CHARGE ? 10u : 25u;
  return static_cast<int>(SIMRAND_next() % spread);
}

const Sequence* Bank(int index) { return index >= 0 ? Animation::SequenceBank::Get(index) : nullptr; }

bool IsSideStep(const Sequence* s) {
  if (!s) return false;
  for (const char* name : kSideSteps)
    if (std::strcmp(s->name, name) == 0) return true;
  return false;
}

// Sums the motion of the side-step clips, each taken only up to where its closing blend begins,
// and multiplies by 0.2 for the average of five: a total of 200 gives 40 a step.
void MeasureSideStep() {
  float distance = 0.0f, direction = 0.0f;
  for (const char* name : kSideSteps) {
    const Sequence* s = Animation::SequenceBank::FindByName(name);
    if (!s) continue;
    float d = 0.0f, a = 0.0f;
    Animation::Bank::Sequence::MotionBetween(s, 0.0f, static_cast<float>(s->GetDuration()) - s->GetBlend(), &a, &d);
    distance += d;
    direction += a;
  }
  g_stepDistance = distance * 0.2f;
  g_stepDirection = direction * 0.2f;
}

// The timer restarts with the step, since step 0 tests it to tell its first ticks apart.
void NextStep(MatchPlayer* p, int step) {
  p->taskStep = step;
  p->taskTimer = 0;
}

void OnAnimationEnd(void* context) { SETPLAY_wallAnimationEnd(static_cast<MatchPlayer*>(context)); }

// Plays a wall animation from its start (or a later time); a role
// animation loops and has no end, an order's ends in the wall's chooser.
bool Play(MatchPlayer* p, const Sequence* s, float start, bool mirrored, bool ends) {
  return Animation::PlayClip(p->body, s, p->body->GetHeading(), kBlend, 1.0f, start, mirrored,
                             ends ? OnAnimationEnd : nullptr, p) != nullptr;
}

// A wall player of the team, one at a time.
template <typename Visit>
void ForEachWallPlayer(const MatchTeam* t, Visit visit) {
  // Players without a body are passed over, so visitors may use the body unchecked.
  for (int i = 0; i < t->playerCount && i < TEAM_PLAYERS; ++i) {
    MatchPlayer* m = t->players[i];
    if (m && m->body && m->task == TASK_SETPLAY_WALL) visit(m);
  }
}

bool WallHasController(const MatchTeam* t) {
  bool any = false;
  ForEachWallPlayer(t, [&](MatchPlayer* m) { any = any || m->controller != nullptr; });
  return any;
}

// Without a current play the answer is -1, which matches neither kind of free kick.
int PlayType() {
  const SetPlay* play = SETPLAY_getCurrentPlay();
  return play ? play->type : -1;
}

// Back to the idle stance, leaving nothing to call the wall's chooser.
void Release(MatchPlayer* p) {
  p->body->SetEndCallback(nullptr, nullptr);
  p->body->RestartIfSequenceNode();
}

}  // namespace

// The scratch memory belongs to whichever task is running, so its fields mean this only while the
// player has the wall task.
WallScratch* SETPLAY_wallScratch(MatchPlayer* player) {
  return reinterpret_cast<WallScratch*>(player->taskScratch);
}

// Zeroing the distance makes the next player to join a wall measure the clips again.
void SETPLAY_resetWall() {
  g_stepDistance = g_stepDirection = 0.0f;
  g_counts = WallCounts{};
}

WallCounts& SETPLAY_wallCounts() { return g_counts; }

void SETPLAY_getAverageSideStep(float* distance, float* direction) {
  *distance = g_stepDistance;
  *direction = g_stepDirection;
}

void SETPLAY_startWall(MatchPlayer* player) {
  // The first of his team to stand starts a new wall.
  bool formed = false;
  // This search must come before the task is set, or the player would find himself and no wall
  // would be counted.
  ForEachWallPlayer(player->team, [&](MatchPlayer*) { formed = true; });
  g_counts.formed += formed ? 0 : 1;
  PLAYER_setTask(player, TASK_SETPLAY_WALL, 0, 0, 0);
  WallScratch* s = SETPLAY_wallScratch(player);
  s->order = WALL_NONE;
  s->releaseTick = -1;
  s->roleAnimation = -1;
  if (const SetPlayRole* role = SETPLAY_getRole(player)) {
    if (role->entry && role->entry->sequence) s->roleAnimation = role->entry->sequence->Index();
    // The role's place is copied because later side steps are reckoned from it, not from where the
    // body has drifted.
    std::memcpy(s->rolePosition, role->position, sizeof s->rolePosition);
    s->rolePosition[1] = 0.0f;
    s->roleHeading = role->heading;
    // The role's y is 0 already; the start only puts the body there.
    SETPLAY_startRoleAnimation(player, const_cast<SetPlayRole*>(role));
  }
  if (g_stepDistance == 0.0f) MeasureSideStep();
  SETPLAY_updateWall(player);
}

// Two or more humans, or a direct free kick, are enough; a lone human at another kick gets a wall
// player only while an opponent is waiting as receiver.
bool SETPLAY_wantsHumanWall(int team) {
  const MatchTeam& t = AI_teams[team & 1];
  if (t.humanControllers <= 0) return false;
  if (t.humanControllers > 1 || PlayType() == kDirectFreeKick) return true;
  const MatchTeam& other = AI_teams[1 - (team & 1)];
  for (int i = 0; i < other.playerCount && i < TEAM_PLAYERS; ++i)
    if (other.players[i] && SETPLAY_isReceiverWaiting(other.players[i])) return true;
  return false;
}

bool SETPLAY_isWallCentre(const MatchPlayer* player) {
  float most[3], middle[3], least[3];
  SETPLAY_getWallLine(most, middle, least);
  const MatchPlayer* nearest = nullptr;
  // Starting from the reach means that a player 960 or more from the middle never counts, and with
  // nobody nearer there is no centre. On a tie the lower slot wins.
  float best = kCentreReach;
  ForEachWallPlayer(player->team, [&](MatchPlayer* m) {
    const float d = MATH_distanceXZ(m->body->GetPosition(), middle);
    if (d < best) best = d, nearest = m;
  });
  return nearest == player;
}

void SETPLAY_orderWall(MatchPlayer* player, int order) {
  if (!player || !player->team) return;
  // One unfinished order anywhere in the wall blocks a new one, so the players never hold a
  // mixture of orders.
  bool pending = false;
  ForEachWallPlayer(player->team,
                    [&](MatchPlayer* m) { pending = pending || SETPLAY_wallScratch(m)->order != 0; });
  if (pending) return;
  const int32_t now = AI_clock.matchTick;
  g_counts.jumps += order == WALL_JUMP ? 1 : 0;
  ForEachWallPlayer(player->team, [&](MatchPlayer* m) {
    WallScratch* s = SETPLAY_wallScratch(m);
    s->order = order;
    s->orderTick = m == player ? now : now + Delay(order);
  });
}

bool SETPLAY_startWallOrder(MatchPlayer* player) {
  WallScratch* s = SETPLAY_wallScratch(player);
  switch (s->order) {
    case WALL_JUMP:
      return Play(player, Animation::SequenceBank::FindByName(kJump), 0.0f, (SIMRAND_next() & 1u) != 0, true);
    case WALL_STEP_ONE_WAY:
    case WALL_STEP_OTHER_WAY: {
      const int way = s->order == WALL_STEP_ONE_WAY ? -1 : 1;
      // The count is signed: at -5 a further step one way is refused, while a step the other way
      // brings it to -4.
      if (s->sideSteps == way * WALL_MAX_STEPS) return false;
      const Sequence* step = Animation::SequenceBank::FindByName(kSideSteps[SIMRAND_next() % kSideStepCount]);
      if (!Play(player, step, 0.0f, way > 0, true)) return false;
      // Counted only once the clip has started, because the end callback turns this count into a
      // position.
      s->sideSteps += way;
      return true;
    }
    case WALL_CHARGE: {
      const Sequence* charge = Animation::SequenceBank::FindByName(kCharge);
      const Sequence* role = Bank(s->roleAnimation);
      // The number of alternatives of the stand is used as the index into the charge's: a stand
      // with 2 takes index 2, so the charge needs at least 3.
      const int n = role ? role->AlternativeCount() : 0;
      if (!charge || n >= charge->AlternativeCount()) return false;
      return Play(player, charge->Alternative(n), 0.0f, false, true);
    }
    default:
      return false;
  }
}

void SETPLAY_wallInput(MatchPlayer* player) {
  WallScratch* s = SETPLAY_wallScratch(player);
  if (s->order != WALL_NONE) return;
  if (HumanController* c = player->controller) {
    if (CONTROLLER_getStickMagnitude(c) <= kStickPush) return;
    float stick = 0.0f;
    // With no stick heading the player's own is used, the difference becomes 0 and no order
    // follows.
    if (!CONTROLLER_getStickHeading(c, &stick)) stick = player->body->GetHeading();
    const float d = Animation::WrapTurn(stick - player->body->GetHeading());
    const float size = std::fabs(d);
    // Only a push to the side counts, between an eighth and three eighths of a turn from his
    // facing; pushes ahead or back are ignored.
    if (size > 0.125f && size < 0.375f)
      SETPLAY_orderWall(player, d > 0.0f ? WALL_STEP_ONE_WAY : WALL_STEP_OTHER_WAY);
    return;
  }
  const MatchTeam* t = player->team;
  // A team with humans jumps by itself only at an indirect free kick where no wall player is under
  // human control.
  if (t->humanControllers > 0 && !(PlayType() == kIndirectFreeKick && !WallHasController(t))) return;
  int32_t tick = 0;
  float at[3];
  if (!CONTACT_getPendingTouch(nullptr, &tick, at)) return;
  const float e = MATH_distanceXZ(player->body->GetPosition(), at);
  // At 400 units the distance counts as 10 ticks, so a touch due in 13 ticks gives 23 and orders
  // the jump, while one due in 14 gives 24 and does not yet.
  if (e * kTicksPerUnit + static_cast<float>(tick - AI_clock.matchTick) < kJumpTicks)
    SETPLAY_orderWall(player, WALL_JUMP);
}

void SETPLAY_updateWall(MatchPlayer* player) {
  WallScratch* s = SETPLAY_wallScratch(player);
  MatchTeam* t = player->team;
  // Checked on each update, but once a wall player has a controller the test fails, so the wall is
  // handed over once and not again and again.
  if (!WallHasController(t) && SETPLAY_wantsHumanWall(t->side) && SETPLAY_isWallCentre(player))
    CONTROLLER_assignToPlayer(SETPLAY_setPieceController(t->side) + 1, player);
  if (AI_state.gameState != GAMESTATE_FREEKICK && player->taskStep < 3) {
    // The tick is fixed the first time the free kick is seen to be over; setting it on each update
    // would push the release ahead for good.
    if (s->releaseTick < 0) s->releaseTick = AI_clock.matchTick + kReleaseDelay;
    if (AI_clock.matchTick >= s->releaseTick) NextStep(player, 3);
  }
  switch (player->taskStep) {
    case 0:
      if (player->taskTimer == 1) {
        const Sequence* role = Bank(s->roleAnimation);
        // A random start time and mirroring keep the wall's standing players out of step with each
        // other.
        const float start = role ? static_cast<float>(SIMRAND_next() % role->GetDuration()) : 0.0f;
        const bool mirrored = (SIMRAND_next() & 1u) != 0;
        player->body->SetHeading(s->roleHeading);
        Play(player, role, start, mirrored, false);
      }
      if (player->taskTimer < 1 || !SETPLAY_playersPlaced()) break;
      NextStep(player, 1);
      [[fallthrough]];
    case 1:
      SETPLAY_wallInput(player);
      // The order may have been given by another player's input; each waits here for his own start
      // tick. Step 2 has no case below, so he then rests until the animation's end callback.
      if (s->order != WALL_NONE && AI_clock.matchTick >= s->orderTick) {
        if (SETPLAY_startWallOrder(player))
          NextStep(player, 2);
        else
          s->order = WALL_NONE;
      }
      break;
    case 3: {
      // An order still playing finishes first; its end hands the body back.
      if (player->body->HasEndCallback(OnAnimationEnd, player)) break;
      NextStep(player, 4);
      [[fallthrough]];
    }
    case 4:
      // His target becomes the spot where he stands, so he starts free play without an old target
      // to run to.
      player->body->SetTargetPosition(player->body->GetPosition(), 1);
      PLAYER_setTask(player, TASK_POSITIONING, 0, 0, 0);
      break;
    default:
      break;
  }
}

void SETPLAY_wallAnimationEnd(MatchPlayer* player) {
  // An animation can outlast the task or the free kick; then the wall's state is left alone and
  // only the body is released.
  if (player->task != TASK_SETPLAY_WALL || AI_state.gameState != GAMESTATE_FREEKICK) {
    Release(player);
    return;
  }
  WallScratch* s = SETPLAY_wallScratch(player);
  PlayerBody* b = player->body;
  if ((s->order == WALL_STEP_ONE_WAY || s->order == WALL_STEP_OTHER_WAY) &&
      IsSideStep(b->GetCurrentSequence())) {
    float at[3];
    // The place is worked out afresh from the role's spot, so errors of single clips do not add
    // up: with a count of -2 and an average of 40 he stands 80 back along the step's line.
    Animation::PointAtDistance(s->rolePosition, static_cast<float>(s->sideSteps) * g_stepDistance,
                               Animation::WrapTurn(b->GetHeading() - g_stepDirection), at);
    at[1] = 0.0f;
    b->SetPosition(at);
    b->SetTargetPosition(at, 1);
  }
  // Clearing the order before returning to step 1 keeps the same order from starting again on the
  // next update.
  s->order = WALL_NONE;
  NextStep(player, 1);
  Play(player, Bank(s->roleAnimation), static_cast<float>(SIMRAND_next() & 1u), false, false);
}

void SETPLAY_leaveWall(MatchPlayer* player) { Release(player); }

bool SETPLAY_getWallEnds(float* first, float* second) {
  if (!(AI_state.flags & MATCHF_SETPLAY_ACTIVE)) return false;
  float most[3], middle[3], least[3];
  SETPLAY_getWallLine(most, middle, least);
  // Measured over nobody, the ends stay at the touch lines the wrong way
  // round.
  if (most[0] < least[0]) return false;
  // Ends with equal x pass the test above, so a wall without width along x still gives a result.
  for (int i = 0; i < 3; ++i) first[i] = most[i], second[i] = least[i];
  return true;
}
