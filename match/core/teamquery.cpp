/*
 * Picks players out of a team's list and keeps the flags and lines that depend on where they
 * stand. The single-player searches up to the set-up slot lookup go through one walk, Nearest,
 * which is handed a test for who is left out and a value to compare; the later functions loop over
 * the list themselves. Shared state is AI_teams, BALL_state and AI_state, read in place and partly
 * written. A team with attackDir 1 has its own goal at positive z, and the signs used below rest
 * on that. TEAM_updateOffsideLines must run before TEAM_getOffsideLine and
 * TEAM_checkOffsidePosition, which read the stored results.
 */
#include "match/core/teamquery.h"

#include "anim/body.h"
#include "match/core/ballstate.h"
#include "match/core/cpusupport.h"
#include "match/core/field.h"
#include "match/core/matchstate.h"
#include "match/core/matchteam.h"
#include "match/players/playertask.h"
#include "platform/math.h"
#include "platform/settings.h"
#include "shell/matchsetup.h"

namespace {

constexpr int kStoppageTask = 26;
constexpr int kPresserNear = 96;
// In turns, to either side of the wanted heading: 60 degrees left or right, a cone of 120 degrees
// in all.
constexpr float kPresserCone = 1.0f / 6.0f;

float Planar(const float* a, const float* point) {
  const float dx = point[0] - a[0], dz = point[2] - a[2];
  return MATH_sqrt(dx * dx + dz * dz);
}

float PlannedDistance(const MatchPlayer* p, const float* point) {
  const PlayerBody* b = p->body;
  return Planar(b->hasMoveTarget ? b->targetPosition : b->GetPosition(), point);
}

// One walk of the family: skip says who is left out, measure what is
// compared; a strictly smaller value wins.
template <typename Skip, typename Measure>
MatchPlayer* Nearest(int team, float start, Skip skip, Measure measure, float* best) {
  // The start value is also a limit: a player measuring start or more is never found, and with
  // nobody found *best receives start itself. The yes/no searches use this by passing 1 and
  // measuring 0 for everyone: the first player not skipped wins (0 < 1), and later ones fail
  // because 0 < 0 is false.
  const MatchTeam& t = AI_teams[team];
  MatchPlayer* found = nullptr;
  float d = start;
  for (int i = 0; i < t.playerCount && i < TEAM_PLAYERS; ++i) {
    MatchPlayer* p = t.players[i];
    // Skip runs before measure and reads through p, so each of the first playerCount entries must
    // be a real player.
    if (skip(p)) continue;
    const float m = measure(p);
    if (m < d) {
      d = m;
      found = p;
    }
  }
  if (best) *best = d;
  return found;
}

auto PlanarTo(const float* point) {
  // Only the pointer is captured, so the point must stay valid and unchanged until the walk ends.
  return [point](const MatchPlayer* p) { return Planar(p->body->GetPosition(), point); };
}
auto Unavailable(int key) {
  return [key](const MatchPlayer* p) { return p->excluded || p->positionIndex == key || p->injured; };
}
auto UnavailableCpu(int key) {
  return [key](const MatchPlayer* p) {
    return p->excluded || p->positionIndex == key || p->injured || p->controller;
  };
}
auto ExcludedOrKey(int key) {
  return [key](const MatchPlayer* p) { return p->excluded || p->positionIndex == key; };
}
auto AlongZ(float z) {
  return [z](const MatchPlayer* p) {
    const float d = z - p->body->GetPosition()[2];
    return d < 0 ? -d : d;
  };
}

// Brings a difference of headings into -0.5 (included) to 0.5 (excluded), the shorter way round:
// 0.9 becomes -0.1, and 0.5 becomes -0.5.
float WrapTurns(float a) {
  while (a >= 0.5f) a -= 1.0f;
  while (a < -0.5f) a += 1.0f;
  return a;
}

// The restart kicker may not touch the ball again until somebody else has:
// while play runs from the restart he took, the taker is barred.
bool IsBarredRestartKicker(const MatchPlayer* p) {
  return p == AI_state.restartTaker && AI_state.gameState == GAMESTATE_INPLAY;
}

}  // namespace

MatchPlayer* TEAM_findNearestCpuOutfield(const float* point, int team, int key) {
  auto cpu = UnavailableCpu(key);
  return Nearest(
      team, 1e15f, [cpu](const MatchPlayer* p) { return cpu(p) || p->positionIndex == 0; }, PlanarTo(point), nullptr);
}

MatchPlayer* TEAM_findNearestPlayerEx(const float* point, int team, int key, int key2, int outfieldOnly) {
  return Nearest(
      team, 1e17f,
      [key, key2, outfieldOnly](const MatchPlayer* p) {
        // key2 lifts only the bar on human-controlled players. The one at key2 is still skipped
        // when he is excluded, injured, at key, or a goalkeeper with outfieldOnly set.
        return p->excluded || p->positionIndex == key || p->injured ||
               (p->controller && p->positionIndex != key2) || (outfieldOnly && p->positionIndex == 0);
      },
      PlanarTo(point), nullptr);
}

MatchPlayer* TEAM_findNearestPlayerAnyKey(const float* point, int team, int key2, int outfieldOnly) {
  return TEAM_findNearestPlayerEx(point, team, 255, key2, outfieldOnly);
}

MatchPlayer* TEAM_findNearestCpuPlayer(const float* point, int team, int key) {
  return Nearest(team, 1e18f, UnavailableCpu(key), PlanarTo(point), nullptr);
}

MatchPlayer* TEAM_findNearestPlayerOrFallback(const float* point, int team, int key) {
  if (MatchPlayer* p = TEAM_findNearestCpuOutfield(point, team, key)) return p;
  // Reached only when no outfield player qualified, so in practice it can add just the goalkeeper;
  // with key 0 he is skipped as well and the result is null.
  return TEAM_findNearestCpuPlayer(point, team, key);
}

MatchPlayer* TEAM_findNearestPlayerToBall(int team, int key) {
  return Nearest(team, 1e15f, Unavailable(key), PlanarTo(BALL_state.position), nullptr);
}

MatchPlayer* TEAM_findNearestPlayer(const float* point, int team, int key, float* distance) {
  return Nearest(team, 1e15f, Unavailable(key), PlanarTo(point), distance);
}

MatchPlayer* TEAM_findNearestIncludingInjured(const float* point, int team, int key, float* distance) {
  return Nearest(team, 1e15f, ExcludedOrKey(key), PlanarTo(point), distance);
}

MatchPlayer* TEAM_findNearestPlayerIndexed(const float* point, int team, int key, float* distance) {
  return Nearest(
      team, 1e17f, Unavailable(key), [point](const MatchPlayer* p) { return PlannedDistance(p, point); }, distance);
}

MatchPlayer* TEAM_findNearestByPlannedPosition(const float* point, int team, int key, float* distance) {
  return Nearest(
      team, 1e17f, [key](const MatchPlayer* p) { return p->injured || p->positionIndex == key; },
      [point](const MatchPlayer* p) { return PlannedDistance(p, point); }, distance);
}

MatchPlayer* TEAM_findNearestAvailable(const float* point, int team, int key) {
  auto unavailable = Unavailable(key);
  return Nearest(
      team, 1e14f,
      [unavailable](const MatchPlayer* p) {
        // The cheap flag tests come first, so the task flags are looked up only for players who
        // passed them.
        return unavailable(p) || IsBarredRestartKicker(p) || (PLAYER_taskFlags(p) & TASKF_NOT_NEAREST);
      },
      PlanarTo(point), nullptr);
}

MatchPlayer* TEAM_findNearestSquared(const float* point, int team, int key) {
  // The limit is a squared distance here, about 3.2 million units. Leaving out the root does not
  // change the order of the distances.
  return Nearest(
      team, 1e13f, ExcludedOrKey(key),
      [point](const MatchPlayer* p) {
        const float dx = point[0] - p->body->GetPosition()[0], dz = point[2] - p->body->GetPosition()[2];
        return dx * dx + dz * dz;
      },
      nullptr);
}

MatchPlayer* TEAM_findNearestAlongZ(float z, int team, int key) {
  return Nearest(team, 1e15f, ExcludedOrKey(key), AlongZ(z), nullptr);
}

MatchPlayer* TEAM_findSecondLastDefender(float z, int team, int key) {
  MatchPlayer* last = TEAM_findNearestAlongZ(z, team, key);
  if (!last) return nullptr;
  const uint8_t was = last->excluded;
  // The search skips excluded players, so marking the first one makes the same search return the
  // next. With z 50 and players at 48, 40 and 30, the first call finds 48 and the second 40. The
  // flag is shared match state and must be put back before anything else reads it.
  last->excluded = 1;
  MatchPlayer* second = TEAM_findNearestAlongZ(z, team, key);
  last->excluded = was;
  return second;
}

MatchPlayer* TEAM_findPresser(int team, int key) {
  const float* ball = BALL_state.position;
  // The heading from the team's own goal centre to the ball.
  const float ownGoalZ = FIELD_pitch.goalLines[AI_teams[team].attackDir];
  // The goal centre has x 0, so the ball's x is already the sideways difference.
  const float attack = MATH_atan2rev(ball[0], ball[2] - ownGoalZ);
  auto unavailable = Unavailable(key);
  return Nearest(
      team, 1e16f,
      [unavailable, ball, attack](const MatchPlayer* p) {
        if (unavailable(p)) return true;
        if (Planar(p->body->GetPosition(), ball) <= kPresserNear) return false;
        // Without the wrap, headings on either side of the half-turn seam would look far apart:
        // 0.45 against -0.45 gives 0.9, which wraps to -0.1 and lies inside the cone.
        const float off = WrapTurns(p->body->GetHeading() - attack);
        return off > kPresserCone || off < -kPresserCone;
      },
      PlanarTo(ball), nullptr);
}

MatchPlayer* TEAM_findControlledPlayer(int team) {
  return Nearest(team, 1.0f, [](const MatchPlayer* p) { return !p->controller; },
                 [](const MatchPlayer*) { return 0.0f; }, nullptr);
}

MatchPlayer* TEAM_getGoalkeeper(int team) {
  return Nearest(team, 1.0f, [](const MatchPlayer* p) { return p->positionIndex != 0; },
                 [](const MatchPlayer*) { return 0.0f; }, nullptr);
}

MatchPlayer* TEAM_findPlayerBySetupSlot(int team, int slot) {
  const MatchSetupTeam& setup = MatchSetup::Instance()->teams[team];
  return Nearest(team, 1.0f, [&setup, slot](const MatchPlayer* p) { return setup.FindPlayerIndex(p->playerId) != slot; },
                 [](const MatchPlayer*) { return 0.0f; }, nullptr);
}

MatchPlayer* TEAM_getAvailablePlayerForSlot(int team, int slot) {
  MatchSetupTeam& setup = MatchSetup::Instance()->teams[team];
  // A slot out of range leaves entry null. No player can then match, and the walk ends with the
  // last uninjured player.
  const MatchSetupPlayer* entry = slot >= 0 && slot < MATCHSETUP_SLOTS ? setup.GetPlayerSlot(slot) : nullptr;
  const MatchTeam& t = AI_teams[team];
  MatchPlayer* last = nullptr;
  for (int i = 0; i < t.playerCount && i < TEAM_PLAYERS; ++i) {
    MatchPlayer* p = t.players[i];
    if (p->injured) continue;
    if (entry && p->playerId == entry->playerId) return p;
    last = p;
  }
  return last;
}

MatchPlayer* TEAM_getSetPieceTaker(int team, int entry) {
  const MatchTeam& t = AI_teams[team & 1];
  if (t.playerCount <= 0) return nullptr;
  // An id of 0 or less names nobody, so the walk below then serves only to find the fallback.
  const int id = MatchSetup::Instance()->teams[team & 1].GetSetPieceTaker(entry);
  MatchPlayer* first = nullptr;
  for (int i = 0; i < t.playerCount && i < TEAM_PLAYERS; ++i) {
    MatchPlayer* p = t.players[i];
    if (!p) continue;
    if (id > 0 && p->playerId == id && !p->injured) return p;
    if (!first && p->positionIndex != 0) first = p;
  }
  // players[0] is reached only when the walk met no outfield player, for example when the
  // goalkeeper is the only one left.
  return first ? first : t.players[0];
}

MatchPlayer* TEAM_chooseCornerTaker(int team, int side) {
  MatchPlayer* taker = TEAM_getSetPieceTaker(team, side & 1);
  // With no taker found, the restart taker set earlier stays as it was.
  if (taker) AI_state.restartTaker = taker;
  return taker;
}

float TEAM_getAttackRating(const MatchPlayer* player) {
  // No site (-1) or no diagram (0) rates 0: he stays a candidate, with no room
  // to his credit.
  const float area = VORONOI_getPlayerCellArea(player);
  return area > 0.0f ? area : 0.0f;
}

void TEAM_setTaskForAll(int team, int task, int skipTask, int skipPosition) {
  const MatchTeam& t = AI_teams[team];
  for (int i = 0; i < t.playerCount && i < TEAM_PLAYERS; ++i) {
    MatchPlayer* p = t.players[i];
    // Either match spares the player; he need not match both.
    if (p->task == skipTask || p->positionIndex == skipPosition) continue;
    PLAYER_setTask(p, task, 0, 0, 0);
  }
}

void TEAM_startStoppageTask(int team, int key) {
  const MatchTeam& t = AI_teams[team];
  for (int i = 0; i < t.playerCount && i < TEAM_PLAYERS; ++i) {
    MatchPlayer* p = t.players[i];
    // Players already in 26 to 28 are left alone, so a repeated call does not throw one in 27 or
    // 28 back to 26.
    if (p->task >= 26 && p->task <= 28) continue;
    if (p->positionIndex == key) continue;
    // Key 0 has already spared every goalkeeper, so this matters for other keys: with 255 a
    // goalkeeper joins in only from task 13.
    if (p->positionIndex == 0 && p->task != 13) continue;
    PLAYER_setTask(p, kStoppageTask, 0, 0, 0);
  }
}

bool TEAM_hasPlayerWithSetPlayFlag(int team) {
  const MatchTeam& t = AI_teams[team];
  // In practice a team without human controllers answers false even while its players carry the
  // flag.
  if (AI_state.practiceMode != 0 && t.humanControllers == 0) return false;
  for (int i = 0; i < t.playerCount && i < TEAM_PLAYERS; ++i)
    if (t.players[i]->setPlayFlag) return true;
  return false;
}

void TEAM_setSetPlayFlags(int team, int flag) {
  const MatchTeam& t = AI_teams[team];
  // The flag is stored as a byte, so only its low eight bits count: 256 would clear it.
  for (int i = 0; i < t.playerCount && i < TEAM_PLAYERS; ++i) t.players[i]->setPlayFlag = static_cast<uint8_t>(flag);
}

bool TEAM_isInHomeHalf(float z) {
  // The halfway line itself, z 0, goes with the negative half, so it is home only while team 0 has
  // attackDir 0.
  return z > 0 ? AI_teams[0].attackDir != 0 : AI_teams[0].attackDir != 1;
}

// A nonzero flag selects team 0 and zero selects team 1. The value is the one stored by the last
// TEAM_updateOffsideLines, not worked out afresh.
int TEAM_getOffsideLine(int flag, float* out) {
  *out = AI_teams[flag ? 0 : 1].offsideLine;
  return 1;
}

float TEAM_computeOffsideLine(int team) {
  const MatchTeam& t = AI_teams[team];
  const float s = t.attackDir == 1 ? 1.0f : -1.0f;  // toward the team's own goal
  // Both start at the halfway line, so players beyond it never count, and with fewer than two in
  // their own half the line stays at 0.
  float first = 0, second = 0;
  for (int i = 0; i < t.playerCount && i < TEAM_PLAYERS; ++i) {
    // Multiplying by s makes depth positive toward the own goal for both directions. With
    // attackDir 0, players at z -50, -40 and -10 give 50, 40 and 10; second ends as 40, and the
    // return turns it back into -40. A ball at -45 is deeper and would give -45 instead.
    const float v = s * t.players[i]->body->GetPosition()[2];
    if (v > first) {
      // The old deepest value must move down before it is overwritten, or the second deepest would
      // be lost when players come in rising order.
      second = first;
      first = v;
    } else if (v > second) {
      second = v;
    }
  }
  const float ballZ = BALL_state.position[2];
  if (s * ballZ > second) return ballZ;
  return second * s;
}

void TEAM_updateOffsideLines() {
  for (int side = 0; side < 2; ++side) {
    MatchTeam& t = AI_teams[side];
    // Key 255 lets the goalkeeper count as the deepest player. The result is null when everyone is
    // excluded.
    t.deepestPlayer = TEAM_findNearestAlongZ(FIELD_pitch.goalLines[t.attackDir], side, 255);
    t.offsideLine = TEAM_computeOffsideLine(side);
  }
}

void TEAM_clearAdvantage(int team) {
  MatchTeam& t = AI_teams[team];
  // Without the advantage flag, the offside-position flag is left untouched too.
  if (!t.advantageFlag) return;
  t.advantageFlag = 0;
  t.offsidePosition = 0;
}

// Only ever raises the flag; each early return leaves an earlier value standing.
void TEAM_checkOffsidePosition(int team) {
  MatchTeam& t = AI_teams[team];
  const MatchTeam& o = AI_teams[1 - team];
  const MatchPlayer* adv = t.advancedPlayer;
  if (!adv || !o.deepestPlayer) return;
  const int state = AI_state.gameState;
  if (state != GAMESTATE_INPLAY && state != GAMESTATE_FREEKICK && state != GAMESTATE_GOALKEEPER) return;
  SettingsStore* s = SettingsStore::Instance();
  // The two settings have opposite senses. OFFSIDES_OFF, when present, decides alone and nonzero
  // switches offside off; otherwise OPTIONS/OFFSIDE decides and zero, also the result when it is
  // missing, switches it off.
  const bool off = s->Exists("OFFSIDES_OFF") ? s->GetInt("OFFSIDES_OFF", 0) != 0 : s->GetInt("OPTIONS/OFFSIDE", 0) == 0;
  if (off) return;
  const MatchPlayer* owner = BALL_state.owner;
  if (owner == adv) return;
  // A ball without an owner passes this test, so the position is still judged while the ball is
  // loose.
  if (owner && owner->team != &t) return;
  // f > 0 lies toward the goal the team attacks.
  const float f = t.attackDir == 1 ? -1.0f : 1.0f;
  const float z = adv->body->GetPosition()[2];
  if (f * z <= 0) return;
  if (f * z <= f * o.deepestPlayer->body->GetPosition()[2]) return;
  t.offsidePosition = 1;
}

void TEAM_updatePossessionFlags(MatchPlayer* player, int took) {
  MatchTeam& t = *player->team;
  const bool outfield = player->positionIndex != 0;
  if (took) {
    t.opponent->hasPossession = 0;
    // With no previous owner the flag follows the taker, so a goalkeeper's take clears it. After a
    // previous owner, an outfield take sets it and a goalkeeper's take leaves his team's flag as
    // it was.
    if (!BALL_state.previousOwner)
      t.hasPossession = outfield;
    else if (outfield)
      t.hasPossession = 1;
    return;
  }
  if (BALL_state.holder) {
    AI_teams[0].hasPossession = AI_teams[1].hasPossession = 0;
    return;
  }
  constexpr int kSettledKeeper = 50;
  // On a release with no holder, only a goalkeeper more than 50 into his task gains possession for
  // his team: 50 is not enough, 51 is. An outfield player's release changes nothing here.
  if (!outfield && player->taskTimer > kSettledKeeper) t.hasPossession = 1;
}
