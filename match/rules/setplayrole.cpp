/*
 * Turns a set play into concrete spots on the pitch, matches outfield players to those spots and
 * starts each matched player's task. One module-wide state carries the work: choosing a play fills
 * and sorts the roles by side, assignment pairs players with pointers into those role arrays, and
 * the update walks the pairs to start tasks and measure the wall. The calls must come in that
 * order, because choosing a play empties the pairs along with the roles they point to. The other
 * functions answer questions about that state or release animations when a player leaves a
 * set-play task.
 */
#include "match/rules/setplayrole.h"

#include <cmath>

#include "anim/body.h"
#include "anim/matchbank.h"
#include "match/core/assignment.h"
#include "match/core/field.h"
#include "match/core/matchstate.h"
#include "match/core/matchteam.h"
#include "match/core/simrand.h"
#include "match/core/teamquery.h"
#include "match/players/playerquery.h"
#include "match/players/playertask.h"
#include "match/players/supportrun.h"
#include "match/rules/freekickshot.h"
#include "match/rules/practice.h"
#include "match/rules/referee.h"
#include "match/rules/setplaybox.h"
#include "match/rules/setplaydeliver.h"
#include "match/rules/setplaylayoff.h"
#include "match/rules/setplaylib.h"
#include "match/rules/setplayrole.h"
#include "match/rules/setplayrunner.h"
#include "match/rules/setplaytaker.h"
#include "match/rules/wall.h"

namespace {

constexpr int kTakerRole = 2;
constexpr int kWallRole = 1;
constexpr int kPositioningRole = 0;
// Record types above this never touch the ball: they run once it is kicked.
constexpr int kLastBallRole = 5;
constexpr int kCornerPlay = 0;
constexpr int kDirectFreeKickPlay = 1;
constexpr int kFreeKickTakerSlot = 2;
constexpr int kSecondTakerSlot = 9;
constexpr int kCornerTakerSlot = 0;  // +1 in the quarters where x and z differ in sign
constexpr int kHeadingAttribute = 11;
constexpr int kShootingAttribute = 18;
constexpr int kReceiverPenalty = 2000;
constexpr int kAssignmentSteps = 5000;
// Serves both as the cap on a real cost and as the price of a padding column, so no role costs a
// player more than going without one.
constexpr int32_t kCostBound = 100000;
constexpr uint16_t kFormationEvent = 44;  // a set-play role's own event

// The role pointer leads into PlayState::roles, so a pair holds good only until the roles are
// rebuilt. That is why choosing a play zeroes the pair counts too.
struct Pair {
  MatchPlayer* player;
  SetPlayRole* role;
};

// Roles are indexed by side (0 the restarting team, 1 the other) but pairs by team number, so
// AssignTeam needs both to connect them.
struct PlayState {
  const SetPlay* play = nullptr;
  bool mirrorX = false, mirrorZ = false;
  int roleCount[2] = {0, 0};
  SetPlayRole roles[2][SETPLAY_ROLES] = {};
  int pairCount[2] = {0, 0};
  Pair pairs[2][SETPLAY_ROLES] = {};
  int deliveryVariant = 0;
  float wallMax[3] = {0, 0, 0}, wallMiddle[3] = {0, 0, 0}, wallMin[3] = {0, 0, 0};
  SetPlayCounts counts = {0, 0, 0, {0, 0, 0}};
};
PlayState g_play;

// -1 covers a null player as well as one without a team; test for it before using the result as an
// index.
int TeamOf(const MatchPlayer* p) { return p && p->team ? p->team->side : -1; }

// The record's taker entry: its first, which is also the whole record when
// it has one entry.
bool IsTakerRole(const SetPlayRole& r) {
  // The test compares addresses, not contents: the role keeps a pointer into the record's own
  // entry array.
  return r.record->roleType == kTakerRole && r.entry == &r.record->entries[0];
}
bool IsReceiverRole(const SetPlayRole& r) {
  return r.record->roleType == kTakerRole && r.record->entryCount > 1 && r.entry != &r.record->entries[0];
}

// A role's animation is usable when the bank holds it and it hands over to a
// plain sequence of the bank.
bool Usable(const Animation::Bank::Sequence* s) {
  if (!s) return false;
  const Animation::Bank::Sequence* next = s->GetNext();
  return next && next->Index() >= 0 && next->Index() < Animation::SequenceBank::Count() &&
         next->GetNodeKind() == Animation::SEQNODE_PLAIN;
}

// Headings are in turns, and this brings one into the range from -0.5 up to but not including 0.5.
// For example 0.75 becomes 0.75 - floor(1.25) = -0.25.
float Wrap(float h) { return h - std::floor(h + 0.5f); }

// Appends one role to the entry's side, or nothing when the animation is unusable, the side is not
// 0 or 1, or the side is full. The limit applies before sorting, so with too many entries the
// play's earlier ones get the places whatever their order value.
void BuildRole(const SetPlayRecord& rec, const SetPlayEntry& entry) {
  const Animation::Bank::Sequence* s = entry.sequence;
  if (!Usable(s) || entry.side < 0 || entry.side > 1) return;
  int& count = g_play.roleCount[entry.side];
  if (count >= SETPLAY_ROLES) return;
  float heading = s->BankTravel().travelDirection + rec.headingOffset;
  float pos[3] = {rec.position[0], 0.0f, rec.position[2]};
  if (s->GetNext() != s) {
    // The role's spot is where the animation leaves the player for the
    // sequence that follows it.
    float direction = 0.0f, distance = 0.0f;
    Animation::Bank::Sequence::MotionBetween(s, 0.0f, static_cast<float>(s->GetDuration()), &direction, &distance);
    float a = direction + s->GetNext()->BankTravel().travelDirection + rec.headingOffset;
    // A record played mirrored travels to the other hand, so its angle changes sign before the
    // offset is added. The restart's own mirroring acts on the finished position and therefore
    // comes afterwards.
    if (rec.mirror) a = -a;
    // From turns to radians; heading 0 points along +z, and an angle of 0.25 puts the whole
    // distance on +x.
    const float turn = 6.2831853f * a;
    pos[0] += distance * std::sin(turn);
    pos[2] += distance * std::cos(turn);
  }
  if (g_play.mirrorZ) pos[2] = -pos[2];
  if (g_play.mirrorX) pos[0] = -pos[0], heading = -heading;
  // Flipping z keeps the sine of the heading and negates its cosine: 0.1 becomes 0.4, and -0.1
  // becomes -0.4.
  if (g_play.mirrorZ) heading = heading > 0.0f ? 0.5f - heading : -0.5f - heading;
  // Flipping both axes is a half turn, not a reflection, so the animation is mirrored only when
  // exactly one axis is flipped. The record's own mirror flag then toggles the result once more.
  bool mirror = g_play.mirrorX != g_play.mirrorZ;
  if (rec.mirror) heading = -heading, mirror = !mirror;
  SetPlayRole& r = g_play.roles[entry.side][count++];
  // The slot may still hold a role of an earlier set piece, since choosing a play resets the
  // counts and not the arrays.
  r = SetPlayRole{};
  for (int i = 0; i < 3; ++i) r.position[i] = pos[i];
  r.heading = Wrap(heading);
  r.mirror = mirror;
  r.duration = s->GetDuration();
  const Animation::SequenceEvent* contact = s->FindEventType27();
  r.contactFrame = contact ? contact->time : -1;
  // Entry and record are kept as pointers into the play, so the play's data must outlive the role.
  r.entry = &entry;
  r.record = &rec;
}

// Stable: roles of equal order keep the play's order.
void SortByOrder(SetPlayRole* roles, int n) {
  for (int i = 1; i < n; ++i) {
    const SetPlayRole r = roles[i];
    int j = i;
    for (; j > 0 && roles[j - 1].entry->order > r.entry->order; --j) roles[j] = roles[j - 1];
    roles[j] = r;
  }
}

// Holds when both lookups of the slot, by availability and by set-up, give this same player; an
// empty slot fails at the first test.
bool DesignatedTaker(int team, int slot, const MatchPlayer* player) {
  MatchPlayer* found = TEAM_getAvailablePlayerForSlot(team, slot);
  return found && found == player && found == TEAM_findPlayerBySetupSlot(team, slot);
}

// Pairs one team in two passes: forced roles first, then the remaining players and roles as a
// square least-cost problem. The team number selects players and pairs, the side selects roles.
void AssignTeam(int team, int side) {
  const MatchTeam& t = AI_teams[team];
  g_play.pairCount[team] = 0;
  // The outfield: the line-up less its first entry, the goalkeeper.
  MatchPlayer* players[SETPLAY_ROLES];
  int n = 0;
  for (int i = 1; i < t.playerCount && i < TEAM_PLAYERS && n < SETPLAY_ROLES; ++i)
    if (t.players[i]) players[n++] = t.players[i];
  // With more roles than outfield players the surplus is cut here. The roles are already sorted,
  // so those with the highest order value drop out.
  const int roles = n < g_play.roleCount[side] ? n : g_play.roleCount[side];
  bool playerTaken[SETPLAY_ROLES] = {}, roleTaken[SETPLAY_ROLES] = {};
  Pair* pairs = g_play.pairs[team];
  int pairCount = 0;
  for (int i = 0; i < n; ++i)
    for (int r = 0; r < roles; ++r) {
      if (roleTaken[r] || !SETPLAY_isForcedRole(players[i], &g_play.roles[side][r])) continue;
      playerTaken[i] = roleTaken[r] = true;
      pairs[pairCount++] = Pair{players[i], &g_play.roles[side][r]};
      // One role per player: without this he could also take another forced role, such as a second
      // entry of a corner's taker record.
      break;
    }
  int freePlayers[SETPLAY_ROLES], freeRoles[SETPLAY_ROLES], k = 0, kr = 0;
  for (int i = 0; i < n; ++i)
    if (!playerTaken[i]) freePlayers[k++] = i;
  for (int r = 0; r < roles; ++r)
    if (!roleTaken[r]) freeRoles[kr++] = r;
  // Fewer roles than players: the players left over take no role (their
  // columns cost the bound, so the solver puts them there last).
  int32_t costs[SETPLAY_ROLES * SETPLAY_ROLES];
  // Rows are free players, columns free roles. Each forced pair removed one of both, so kr cannot
  // exceed k, and columns from kr up are padding: with 9 players and 7 roles, columns 7 and 8.
  for (int a = 0; a < k; ++a)
    for (int b = 0; b < k; ++b) {
      int32_t c = kCostBound;
      if (b < kr) c = SETPLAY_roleCost(players[freePlayers[a]], &g_play.roles[side][freeRoles[b]]);
      costs[a * k + b] = c < kCostBound ? c : kCostBound;
    }
  int32_t result[SETPLAY_ROLES];
  // If the solver fails, just the forced pairs remain. A result of kr or more is a padding column
  // and leaves that player without a role.
  if (k > 0 && MATH_solveAssignment(costs, k, result, kAssignmentSteps))
    for (int a = 0; a < k; ++a)
      if (result[a] >= 0 && result[a] < kr)
        pairs[pairCount++] = Pair{players[freePlayers[a]], &g_play.roles[side][freeRoles[result[a]]]};
  // Line-up order.
  for (int i = 1; i < pairCount; ++i) {
    const Pair p = pairs[i];
    int j = i;
    for (; j > 0 && pairs[j - 1].player->lineupIndex > p.player->lineupIndex; --j) pairs[j] = pairs[j - 1];
    pairs[j] = p;
  }
  g_play.pairCount[team] = pairCount;
}

const Pair* FindPair(const MatchPlayer* player) {
  const int team = TeamOf(player);
  if (team < 0) return nullptr;
  for (int i = 0; i < g_play.pairCount[team]; ++i)
    if (g_play.pairs[team][i].player == player) return &g_play.pairs[team][i];
  return nullptr;
}

// Finds the wall players with the lowest and highest x over both teams. The starting values are
// crossed, least at +halfWidth and greatest at -halfWidth, so the first wall player inside the
// pitch replaces both. Without one the ends stay at those values and the middle has x = 0.
void MeasureWall() {
  const float w = FIELD_pitch.halfWidth;
  float least[3] = {w, 0.0f, 0.0f}, greatest[3] = {-w, 0.0f, 0.0f};
  for (int team = 0; team < 2; ++team)
    for (int i = 0; i < g_play.pairCount[team]; ++i) {
      const Pair& p = g_play.pairs[team][i];
      if (p.role->record->roleType != kWallRole || !p.player->body) continue;
      const float* at = p.player->body->GetPosition();
      // The whole position is copied, so the z of each end belongs to the same player as its x.
      if (at[0] < least[0]) least[0] = at[0], least[1] = at[1], least[2] = at[2];
      if (at[0] > greatest[0]) greatest[0] = at[0], greatest[1] = at[1], greatest[2] = at[2];
    }
  for (int i = 0; i < 3; ++i) {
    g_play.wallMax[i] = greatest[i];
    g_play.wallMin[i] = least[i];
    g_play.wallMiddle[i] = i == 1 ? 0.0f : 0.5f * (greatest[i] + least[i]);
  }
  AI_state.flags |= MATCHF_SETPLAY_ACTIVE;
}

}  // namespace

// Resets the counters as well, which otherwise carry on from one set piece to the next.
void SETPLAY_clearRoles() { g_play = PlayState{}; }

// The mirror flags must be set before BuildRole reads them, and sorting has to wait until both
// sides are filled. A null play leaves both sides without roles and becomes the current play. A
// coordinate of exactly 0 counts as the positive half.
void SETPLAY_choosePlay(const SetPlay* play, const float* spot) {
  g_play.mirrorX = spot[0] < 0.0f;
  g_play.mirrorZ = spot[2] < 0.0f;
  g_play.roleCount[0] = g_play.roleCount[1] = 0;
  g_play.pairCount[0] = g_play.pairCount[1] = 0;
  if (play)
    for (int r = 0; r < play->recordCount; ++r)
      for (int e = 0; e < play->records[r].entryCount; ++e) BuildRole(play->records[r], play->records[r].entries[e]);
  SortByOrder(g_play.roles[0], g_play.roleCount[0]);
  SortByOrder(g_play.roles[1], g_play.roleCount[1]);
  g_play.play = play;
}

// Rebuilds the roles of the play that is already current for another spot. The pairs are emptied
// with it, so the players need assigning again.
void SETPLAY_chooseLibraryPlay(const float* spot) { SETPLAY_choosePlay(g_play.play, spot); }

void SETPLAY_assignRoles(int restartTeam) {
  for (int team = 0; team < 2; ++team) AssignTeam(team, team == restartTeam ? 0 : 1);
}

void SETPLAY_update() {
  bool filled = true;
  for (int team = 0; team < 2; ++team) {
    const int outfield = AI_teams[team].playerCount - 1;
    // A team counts as filled when it has one pair per outfield player, capped at SETPLAY_ROLES:
    // 11 players need 10 pairs.
    filled = filled && g_play.pairCount[team] == (outfield < SETPLAY_ROLES ? outfield : SETPLAY_ROLES);
  }
  g_play.counts.filled += filled ? 1 : 0;
  const int restartTeam = AI_state.restartTeam == 1 ? 1 : 0;
  MatchPlayer* taker = nullptr;
  for (int i = 0; i < g_play.pairCount[restartTeam]; ++i)
    if (IsTakerRole(*g_play.pairs[restartTeam][i].role)) taker = g_play.pairs[restartTeam][i].player;
  // Without an assigned taker role AI_state keeps the taker it already names, and he gets the kick
  // in the last branch below.
  if (taker) AI_state.restartTaker = taker;
  for (int team = 0; team < 2; ++team)
    for (int i = 0; i < g_play.pairCount[team]; ++i) {
      const Pair& p = g_play.pairs[team][i];
      if (p.role->record->roleType == kWallRole) {
        SETPLAY_startWall(p.player);
        continue;
      }
      if (p.role->record->roleType == kPositioningRole) {
        SETPLAY_startPositioning(p.player);
        continue;
      }
      if (p.role->record->roleType > kLastBallRole) {
        SETPLAY_startRunner(p.player);
        continue;
      }
      // Types 3 to 5 end up here only because the higher ones were sent off as runners just
      // before, so the order of these tests matters.
      if (p.role->record->roleType > kTakerRole) {
        SETPLAY_startBoxRole(p.player);
        continue;
      }
      if (IsReceiverRole(*p.role) && team == restartTeam) {
        SETPLAY_startLayOffTask(p.player);
        continue;
      }
      // The taker passes through here as well: he is put on his spot first, and his kick task is
      // started after the loop.
      PLAYER_setTask(p.player, TASK_DEADBALL, 0, 0, 0);
      SETPLAY_startRoleAnimation(p.player, p.role);
    }
  // The shot needs the taker role (his kick animation and spot); without
  // one the restart's taker takes the kick alone.
  if (taker && g_play.play && g_play.play->type == kDirectFreeKickPlay)
    SETPLAY_startShotTask(taker);
  else if (taker && g_play.play)
    SETPLAY_startDeliveryTask(taker);
  else if (AI_state.restartTaker)
    SETPLAY_startTakerTask(AI_state.restartTaker);
  g_play.deliveryVariant = static_cast<int>(SIMRAND_next() % 3);
  SETPLAY_setDeliveryVariant(g_play.deliveryVariant);
  // Comes last because it reads the bodies where the starts above have left them.
  MeasureWall();
}

const SetPlay* SETPLAY_getCurrentPlay() { return g_play.play; }

int SETPLAY_getRoleCount(int side) { return side == 0 || side == 1 ? g_play.roleCount[side] : 0; }
const SetPlayRole* SETPLAY_getSideRole(int side, int index) {
  return index >= 0 && index < SETPLAY_getRoleCount(side) ? &g_play.roles[side][index] : nullptr;
}

const SetPlayRole* SETPLAY_getRole(const MatchPlayer* player) {
  const Pair* p = FindPair(player);
  return p ? p->role : nullptr;
}

// Two roles are counterparts when they were built from the same record. If several opponents share
// it, the first in line-up order is returned, as the pairs are sorted that way.
MatchPlayer* SETPLAY_findCounterpart(const MatchPlayer* player) {
  const SetPlayRole* mine = SETPLAY_getRole(player);
  if (!mine) return nullptr;
  const int other = 1 - TeamOf(player);
  for (int i = 0; i < g_play.pairCount[other]; ++i)
    if (g_play.pairs[other][i].role->record == mine->record) return g_play.pairs[other][i].player;
  return nullptr;
}

// Distance less five times the favoured attribute, not below zero. At 300 units from a kind 2
// role, a heading attribute of 20 gives 300 - 100 = 200; at 80 units the same player costs 0.
int SETPLAY_roleCost(const MatchPlayer* player, const SetPlayRole* role) {
  const float* from = player->run.positioningTarget;
  const float dx = from[0] - role->position[0], dy = from[1] - role->position[1], dz = from[2] - role->position[2];
  const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
  const int kind = role->entry->kind;
  const int bonus = kind == 2   ? PLAYER_getAttribute(player, kHeadingAttribute, false)
                    : kind == 3 ? PLAYER_getAttribute(player, kShootingAttribute, false)
                                : 0;
  int cost = static_cast<int>(d - 5.0f * static_cast<float>(bonus));
  if (cost < 0) cost = 0;
  const int team = TeamOf(player);
  if (IsReceiverRole(*role) && team >= 0 &&
      (player == TEAM_getAvailablePlayerForSlot(team, kSecondTakerSlot) ||
       player == TEAM_getAvailablePlayerForSlot(team, kFreeKickTakerSlot)))
    cost += kReceiverPenalty;
  return cost;
}

// At a corner every entry of the taker record is forced for the corner slot's player; at a free
// kick just the record's first entry can be.
bool SETPLAY_isForcedRole(const MatchPlayer* player, const SetPlayRole* role) {
  if (role->record->roleType != kTakerRole || !g_play.play) return false;
  const int team = TeamOf(player);
  if (team < 0) return false;
  if (g_play.play->type == kCornerPlay) {
    // The slot depends on the quarter: x = -30 with z = 50 flips one axis and gives slot 1, while
    // two positive or two negative values give slot 0.
    const int slot = kCornerTakerSlot + (g_play.mirrorX != g_play.mirrorZ ? 1 : 0);
    return player == TEAM_getAvailablePlayerForSlot(team, slot);
  }
  if (g_play.play->type != 1 && g_play.play->type != 2) return false;
  if (!IsTakerRole(*role)) return false;
  // When both lookups agree on the first slot, that slot alone decides; otherwise the second one
  // does.
  if (TEAM_getAvailablePlayerForSlot(team, kFreeKickTakerSlot) ==
      TEAM_findPlayerBySetupSlot(team, kFreeKickTakerSlot))
    return DesignatedTaker(team, kFreeKickTakerSlot, player);
  return DesignatedTaker(team, kSecondTakerSlot, player);
}

bool SETPLAY_isInProgress() {
  for (const MatchTeam& t : AI_teams)
    for (int i = 0; i < t.playerCount && i < TEAM_PLAYERS; ++i)
      if (const MatchPlayer* p = t.players[i]; p && p->task >= 41 && p->task <= 47) return true;
  return false;
}

namespace {

// The role animation a set-play task started on the body ends with the
// player as its callback's context; releasing it stops it, callback and
// all, so it cannot call back into a task he has left.
void ReleaseRoleAnimation(MatchPlayer* player) {
  PlayerBody* body = player ? player->body : nullptr;
  // A move on the bank's node would hold him until its end: it stops.
  if (body && body->StillPlaysThrough()) Animation::ReleaseNodeTree(body, body->GetCurrent());
}

}  // namespace

void SETPLAY_leaveTask(MatchPlayer* player) {
  const int task = player ? player->task : -1;
  if (task != TASK_SETPLAY_POSITIONING && task != TASK_SETPLAY_ROLE && task != TASK_SETPLAY_BOX) return;
  ReleaseRoleAnimation(player);
  // Here the counterpart's animation is left running; just the other two tasks release both.
  if (task == TASK_SETPLAY_ROLE) return;
  MatchPlayer* counterpart = SETPLAY_findCounterpart(player);
  // A counterpart who has gone on to another task is playing something else by now, which must not
  // be stopped.
  if (counterpart && counterpart->task == task) ReleaseRoleAnimation(counterpart);
}

// Changes the role too: its height is set to 0 before the body is placed. The zero speed and a
// target equal to the spot keep earlier movement from carrying him off it.
void SETPLAY_startRoleAnimation(MatchPlayer* player, SetPlayRole* role) {
  role->position[1] = 0.0f;
  PlayerBody* body = player->body;
  if (!body) return;
  body->SetPosition(role->position);
  PLAYER_setBodySpeed(body, 0.0f);
  body->SetTargetPosition(role->position, 1);
  body->SetHeading(role->heading);
  // Set along with the heading, so that no earlier request turns him away again.
  body->facingRequest = role->heading;
}

int SETPLAY_getLongestRoleTime() {
  int longest = 0;
  for (int team = 0; team < 2; ++team)
    for (int i = 0; i < g_play.pairCount[team]; ++i) {
      const Pair& p = g_play.pairs[team][i];
      if (p.player->task != TASK_SETPLAY_POSITIONING && p.player->task != TASK_SETPLAY_BOX) continue;
      const Animation::Bank::Sequence* s = p.role->entry->sequence;
      if (!s) continue;
      // A sequence of 60 with a blend of 8 counts as 52 ticks.
      const int ticks = static_cast<int>(std::lround(static_cast<float>(s->GetDuration()) - s->GetBlend()));
      if (ticks > longest) longest = ticks;
    }
  return longest;
}

bool SETPLAY_findEvent44(const Animation::Bank::Sequence* sequence, const Animation::SequenceEvent** out) {
  const Animation::SequenceEvent* e = sequence ? sequence->FindEvent(kFormationEvent) : nullptr;
  if (out) *out = e;
  return e != nullptr;
}

SetPlayCounts& SETPLAY_counts() { return g_play.counts; }

int SETPLAY_getDeliveryVariant() { return g_play.deliveryVariant; }
void SETPLAY_getWallLine(float* greatestX, float* middle, float* leastX) {
  for (int i = 0; i < 3; ++i) {
    greatestX[i] = g_play.wallMax[i];
    middle[i] = g_play.wallMiddle[i];
    leastX[i] = g_play.wallMin[i];
  }
}
