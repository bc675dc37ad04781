#include "match/core/matchteam.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <new>

#include "anim/body.h"
#include "match/core/simrand.h"
#include "match/core/field.h"
#include "match/core/hashstate.h"
#include "match/core/matchstate.h"
#include "match/core/matchstats.h"
#include "match/core/formation.h"
#include "match/players/playerreset.h"
#include "match/players/playertask.h"
#include "match/players/receive.h"
#include "match/rules/officials.h"
#include "match/rules/practice.h"
#include "match/rules/referee.h"
#include "platform/exit.h"
#include "platform/memory.h"
#include "platform/print.h"
#include "platform/settings.h"
#include "shell/matchsetup.h"

MatchTeam AI_teams[2];
MatchPlayer AI_players[MATCH_PLAYERS];

namespace {

PlayerBody* MakeBody() {
  void* block = MEM_allocaligned("", sizeof(PlayerBody), 16, 0, 0);
  if (!block) {
    // A missing body would be dereferenced by every task: stop in order.
    fatalerror("TEAM_initPlayers - Out of memory allocating: PlayerBody, size: %i\n",
               static_cast<int>(sizeof(PlayerBody)));
    return nullptr;
  }
  PlayerBody* body = Animation::ConstructMatchBody(block);
  // The players' idle draws are the match's.
  Animation::SetBodyRandom(body, SIMRAND_next);
  return body;
}

// Rows handed to the players by TEAM_initPlayers until TEAM_startMatch finds
// each player's set-up slot.
PlayerMatchStats* RowOf(int team, int n) { return &STATS_block.teams[team].players[n]; }

}  // namespace

bool TEAM_initPlayers() {
  // A second entry without the exit between would lose the first bodies.
  TEAM_exitPlayers();
  std::memset(AI_players, 0, sizeof AI_players);
  for (int n = 0; n < TEAM_PLAYERS; ++n) {
    for (int team = 0; team < 2; ++team) {
      MatchPlayer* p = &AI_players[team * TEAM_PLAYERS + n];
      AI_teams[team].players[n] = p;
      p->body = MakeBody();
      p->statsRow = RowOf(team, n);
      p->dueTick = -1;
    }
    // Only reached without a body when the fatal hook returns (tests).
    if (!AI_players[n].body || !AI_players[TEAM_PLAYERS + n].body) return false;
  }
  return true;
}

void TEAM_exitPlayers() {
  for (MatchPlayer& p : AI_players) {
    if (!p.body) continue;
    p.body->~PlayerBody();
    MEM_free(p.body);
    p.body = nullptr;
  }
}

void TEAM_getKickOffSpot(int team, float* out) {
  // The middle of the team's own half; a team attacking -z (flag 1) owns +z.
  const float quarter = FIELD_pitch.length * 0.25f;
  out[0] = 0.0f;
  out[1] = 0.0f;
  out[2] = AI_teams[team].attackDir == 1 ? quarter : -quarter;
}

MatchSetupPlayer* PLAYER_getSetupEntry(const MatchPlayer* player) {
  if (!player || !player->team) return nullptr;
  return MatchSetup::Instance()->teams[player->team->side].FindPlayerSlot(player->playerId);
}

void TEAM_startMatch(int team, int count) {
  MatchTeam& t = AI_teams[team];
  MatchSetupTeam& setup = MatchSetup::Instance()->teams[team];
  t.side = team;
  t.playerCount = count;
  t.matchStartWord = 0;
  t.injuryCount = 0;
  t.opponent = &AI_teams[1 - team];
  t.formationId = setup.formationId;
  t.goalkeeper = nullptr;
  // Without TEAM_initPlayers (a match started outside the match phase) there
  // are no records to fill: the team plays with none.
  if (!t.players[0] || !t.players[0]->body) {
    t.playerCount = 0;
    return;
  }
  float spot[3];
  TEAM_getKickOffSpot(team, spot);
  int filled = 0;
  for (int slot = 0; slot < MATCHSETUP_SLOTS && filled < t.playerCount && filled < TEAM_PLAYERS; ++slot) {
    MatchSetupPlayer& entry = setup.players[slot];
    const int position = entry.GetEffectivePosition();
    if (position >= MATCHSETUP_BENCH) continue;
    MatchPlayer* p = t.players[filled];
    p->lineupIndex = filled;
    p->playerId = entry.playerId;
    p->team = &t;
    p->positionIndex = POSITION_UNASSIGNED;
    p->statsRow = &STATS_block.teams[team].players[slot];
    // No Voronoi site until the first build of this match: the numbers of
    // the last match would be read as his.
    p->siteHome = p->siteAway = p->siteHomeKeeper = p->siteAwayKeeper = 255;
    p->siteCombinedWork = p->siteCombined = p->siteCopy = 255;
    PLAYER_reset(p, spot, 8, 0);
    PLAYER_setTask(p, 3, 0, 0, 0);
    p->statsRow->flags |= STATSF_ON_PITCH;
    p->statsRow->playerId = entry.playerId;
    if (position == 0) t.goalkeeper = p;
    ++filled;
  }
  TEAM_applyLineupPositions(team);
}

void TEAM_applyLineupPositions(int team) {
  MatchTeam& t = AI_teams[team];
  struct Pair {
    int32_t slot, code;
  };
  const FormationRecord* f = TEAM_findLineupFormation(team);
  t.players[0]->positionIndex = 0;
  t.players[0]->formationSlot = 0;
  if (!f) {
    // Nothing to take a shape from: one slot each, in line-up order.
    for (int i = 1; i < TEAM_PLAYERS; ++i) t.players[i]->formationSlot = i;
    return;
  }
  const int c = std::min<int>(f->outfieldCount, TEAM_PLAYERS - 1);
  Pair pairs[FORMATION_MAXOUTFIELD];
  for (int i = 0; i < c; ++i) pairs[i] = {i + 1, f->codes[i]};
  // Stable, so that equal codes keep slot order and every machine agrees.
  std::stable_sort(pairs, pairs + c, [](const Pair& a, const Pair& b) { return a.code < b.code; });
  int next = 0;
  for (int line = 1; line <= 31 && next < c; ++line) {
    for (int i = 1; i <= c; ++i) {
      MatchPlayer* p = t.players[i];
      const MatchSetupPlayer* entry = PLAYER_getSetupEntry(p);
      if (!entry || entry->GetEffectivePosition() != line) continue;
      p->positionIndex = p->basePosition = pairs[next].code;
      p->roleWord = 0;
      p->formationSlot = pairs[next].slot;
      ++next;
      break;
    }
  }
  // The team's table takes the formation's shape, turned to its direction.
  FORMATION_setTeamFormation(team, f->indexPosition);
  FORMATION_syncTeamSides();
}

const FormationRecord* TEAM_findLineupFormation(int team) {
  const MatchTeam& t = AI_teams[team];
  const FormationRecord* f = FORMATION_getByNameIndex(t.formationId);
  if (!f) {
    // An id the name list does not hold plays the list's first formation.
    f = FORMATION_getByNameIndex(0);
    PRINT_alert("TEAM_applyLineupPositions - no formation %d for team %d: %s\n", static_cast<int>(t.formationId),
                team, f ? f->name : "none loaded");
  }
  return FORMATION_getPositionEntry(f, t.playerCount);
}

void TEAM_startPeriod(int team, int32_t direction, int32_t) {
  MatchTeam& t = AI_teams[team];
  t.attackDir = direction;
  t.focusPlayer = t.stickyNearest = t.presser = t.nearestAvailable = t.players[0];
  t.deepestPlayer = t.advancedPlayer = t.deflector = nullptr;
  t.offsideLine = t.goalDistance = 0.0f;
  t.offsidePosition = 0;
  t.lineState = t.hasPossession = t.advantageFlag = 0;
  float spot[3];
  TEAM_getKickOffSpot(team, spot);
  const bool early = AI_clock.currentPeriod <= 1;
  for (int i = 0; i < t.playerCount && i < TEAM_PLAYERS; ++i)
    PLAYER_reset(t.players[i], early ? spot : nullptr, early ? 8 : 0, 0);
}

void TEAM_updateDifficultyRow(int team) {
  MatchTeam& t = AI_teams[team];
  const bool mine = t.humanControllers > 0;
  const bool theirs = AI_teams[1 - team].humanControllers > 0;
  const int level = Settings_GetInt("OPTIONS/DIFFICULTY_LEVEL");
  // A human side faces an easier CPU row as the level rises.
  constexpr int32_t kHumanRow[4] = {3, 3, 2, 1};
  if (level >= 0 && level <= 3) {
    if (mine == theirs)
      t.difficultyRow = 2;
    else if (mine)
      t.difficultyRow = kHumanRow[level];
    else
      t.difficultyRow = level;
  }
  for (MatchPlayer* p : t.players)
    if (p && p->body) PLAYER_refreshFromSetup(p);
}

void AI_releaseCharacterAnimations() {
  for (MatchPlayer& p : AI_players)
    if (p.body) Animation::ReleaseNodeTree(p.body, p.body->GetCurrent());
  for (int n = 0; n < 3; ++n)  // the referee and the two linesmen
    if (PlayerBody* body = RULES_officialBody(n)) Animation::ReleaseNodeTree(body, body->GetCurrent());
}

void TEAM_hashState(StateHasher& h) {
  // Every field of the records by their tables (match/core/hashstate.cpp);
  // the body, which the table skips, by its motion.
  for (const MatchPlayer& p : AI_players) {
    HASH_record(h, &p, HASH_playerTable());
    if (const PlayerBody* b = p.body) {
      for (float f : {b->GetPosition()[0], b->GetPosition()[1], b->GetPosition()[2], b->GetHeading(),
                      b->speed, b->GetTargetHeading(), b->requestedSpeed, b->topSpeed, b->acceleration,
                      b->targetPosition[0], b->targetPosition[2]})
        h.Float(f);
      h.Int(b->hasMoveTarget);
    }
  }
  for (const MatchTeam& t : AI_teams) HASH_record(h, &t, HASH_teamTable());
}
