/*
 * Prices the distance between position codes, runs the substitution queue and fits a line-up to a
 * formation. A request made through TEAM_swapRosterSlots is paid for at once and waits in
 * TEAM_substitutions until TEAM_applyPendingSubstitutions hands the outgoing player's record to
 * the incoming one. Set-up slots and pitch records are matched by player id and have to change
 * together, because the queries here read sometimes one and sometimes the other. Removing a player
 * closes the gap in the team's array and, with enough players left, reruns the position
 * assignment. Designated takers are checked again after positions change, never before.
 */
#include "match/core/teamsheet.h"

#include <cstdlib>
#include <cstring>

#include "match/core/assignment.h"
#include "match/core/eventbus.h"
#include "match/core/formation.h"
#include "match/core/hashstate.h"
#include "match/core/matchteam.h"
#include "match/core/stats.h"
#include "match/core/teamtactics.h"
#include "match/players/playerenergy.h"
#include "match/players/playerreset.h"
#include "shell/matchsetup.h"

// Static storage starts at zero, so both counts read 0 and a request for a change is refused until
// TEAM_resetSubstitutions has run.
SubstitutionState TEAM_substitutions;

namespace {

constexpr int kEventSubstitution = 6;
constexpr int kEventSubstitutionRecord = 123;
constexpr int kAssignmentSteps = 5000;

// By position code 0..31.
constexpr int8_t kDepth[32] = {0, 0, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 3,
                               3, 3, 3, 3, 2, 4, 4, 4, 4, 4, 5, 5, 5, 6, 6, 6};
constexpr int8_t kFlank[32] = {2, 2, 4, 3, 3, 2, 1, 1, 0, 3, 3, 2, 1, 1, 4, 3,
                               3, 2, 1, 1, 0, 3, 3, 2, 1, 1, 3, 2, 1, 3, 2, 1};
constexpr int16_t kDepthCost[7] = {1, 10, 30, 60, 100, 150, 250};
// Indexed by flank difference, and not rising throughout: the full difference of 4 costs less than
// 2 or 3. Code 2 to code 8 costs 1 + 4 + 1 = 6, while code 2 to code 5 costs 1 + 8 + 1 = 10.
constexpr int8_t kFlankCost[5] = {0, 1, 2, 2, 1};
constexpr int16_t kCoarseDepth[7] = {0, 0, 100, 100, 100, 200, 200};

// Keeps the table lookups in range. Bench (32) and off the pitch (33) both come out as 31, so a
// caller that does not want them priced as an attacker must leave them out itself.
int Code(int c) { return c < 0 ? 0 : c > FORMATION_MAXCODE ? FORMATION_MAXCODE : c; }

bool ValidTeam(int team) { return team == 0 || team == 1; }

MatchSetupTeam& Setup(int team) { return MatchSetup::Instance()->teams[team]; }

MatchSetupPlayer* SetupSlot(int team, int32_t id) { return Setup(team).FindPlayerSlotOrNull(id); }

// The player among the team's players in play, or null.
MatchPlayer* InPlay(int team, int32_t id) {
  MatchTeam& t = AI_teams[team];
  // A removed player's record stays at the end of the array, so it is the count, not a null entry,
  // that hides him here.
  for (int i = 0; i < t.playerCount && i < TEAM_PLAYERS; ++i)
    if (t.players[i] && t.players[i]->playerId == id) return t.players[i];
  return nullptr;
}

bool Unavailable(const MatchSetupPlayer& p) { return p.sentOff != 0; }

void SetQueuedMark(int team, int32_t id, uint8_t mark) {
  if (MatchSetupPlayer* p = SetupSlot(team, id)) p->matchFlag = mark;
}

// Event 6's payload.
struct SubstitutionEvent {
  int32_t team, playerOff, playerOn, unused;
};
// The event is posted as raw bytes with its size, so the four words must stay free of padding.
static_assert(sizeof(SubstitutionEvent) == 16);

}  // namespace

int TEAM_positionCost(int a, int b) {
  a = Code(a);
  b = Code(b);
  if (a == b) return 0;
  // Different codes can share depth and flank, as 3 and 4 do. The final 1 is added for them too,
  // giving 1 + 0 + 1 = 2, so an exact match at 0 still wins.
  return kDepthCost[std::abs(kDepth[a] - kDepth[b])] + 4 * kFlankCost[std::abs(kFlank[a] - kFlank[b])] + 1;
}

int TEAM_altPositionCost(int a, int b) {
  a = Code(a);
  b = Code(b);
  if (a == b) return 0;
  // The seven depths fall into three bands, 0-1, 2-4 and 5-6. Codes 9 and 25 (depths 2 and 4)
  // therefore cost 0, while codes 8 and 9 (depths 1 and 2) cost 100.
  return std::abs(kCoarseDepth[kDepth[a]] - kCoarseDepth[kDepth[b]]);
}

bool TEAM_isMatchRunning(int team) {
  if (!ValidTeam(team)) return false;
  const MatchTeam& t = AI_teams[team];
  return t.playerCount > 0 && t.players[0] != nullptr && t.players[0]->body != nullptr;
}

// ---- the substitution queue ----------------------------------------------------

void TEAM_resetSubstitutions() {
  std::memset(&TEAM_substitutions, 0, sizeof TEAM_substitutions);
  TEAM_substitutions.left[0] = TEAM_substitutions.left[1] = SUBSTITUTIONS_PER_TEAM;
}

int TEAM_getSubstitutionsLeft(int team) { return ValidTeam(team) ? TEAM_substitutions.left[team] : 0; }

bool TEAM_isSubstitutionPending() { return TEAM_substitutions.pending != 0; }

bool TEAM_swapRosterSlots(int team, int32_t a, int32_t b) {
  if (!ValidTeam(team) || a == b) return false;
  MatchPlayer* pa = InPlay(team, a);
  MatchPlayer* pb = InPlay(team, b);
  if (pa == pb) return false;  // neither on the pitch
  if (pa && pb) {
    MatchSetupPlayer* sa = SetupSlot(team, a);
    MatchSetupPlayer* sb = SetupSlot(team, b);
    // The slots take the codes the two records hold now, so this has to come before the records
    // exchange them below.
    if (sa) sa->currentPosition = pb->positionIndex;
    if (sb) sb->currentPosition = pa->positionIndex;
    const int32_t position = pa->positionIndex, slot = pa->formationSlot;
    pa->positionIndex = pb->positionIndex;
    pa->formationSlot = pb->formationSlot;
    pb->positionIndex = position;
    pb->formationSlot = slot;
    return true;
  }
  SubstitutionState& s = TEAM_substitutions;
  // The count must not go below zero, and a new request must not overwrite a
  // queued one: either would let a team make more than three changes.
  if (s.left[team] <= 0) return false;
  SubstitutionRequest* entry = nullptr;
  for (SubstitutionRequest& r : s.queue)
    if (!r.used) {
      entry = &r;
      break;
    }
  if (!entry) return false;
  entry->used = 1;
  entry->team = team;
  // The two ids may come in either order. With a on the bench and b on the pitch, pa is null, so b
  // goes off and a comes on.
  entry->playerOff = pa ? a : b;
  entry->playerOn = pa ? b : a;
  // Charged when queued, not when performed. With one substitution left, a second request is
  // refused even while the first is still waiting.
  --s.left[team];
  s.pending = 1;
  SetQueuedMark(team, a, 1);
  SetQueuedMark(team, b, 1);
  return true;
}

void TEAM_cancelSubstitution(int team, int32_t playerOff) {
  if (!ValidTeam(team)) return;
  for (SubstitutionRequest& r : TEAM_substitutions.queue) {
    if (!r.used || r.team != team || r.playerOff != playerOff) continue;
    // The ids are read from the entry, so both marks are cleared before it is wiped. The walk
    // stops at the first match, so one call gives back one substitution.
    SetQueuedMark(team, r.playerOff, 0);
    SetQueuedMark(team, r.playerOn, 0);
    r = SubstitutionRequest{};
    ++TEAM_substitutions.left[team];
    return;
  }
}

void TEAM_applyPendingSubstitutions() {
  SubstitutionState& s = TEAM_substitutions;
  if (!s.pending) return;
  for (SubstitutionRequest& r : s.queue) {
    if (!r.used) continue;
    const int team = r.team;
    // The player may have left the pitch since the request was queued, for instance through an
    // earlier entry of this same walk, so he is looked up again.
    if (ValidTeam(team) && InPlay(team, r.playerOff)) {
      TEAM_performSubstitution(team, r.playerOff, r.playerOn);
      if (AI_teams[team].humanControllers == 0) TEAM_reapplyFormation(team);
    } else if (ValidTeam(team) && !InPlay(team, r.playerOn)) {
      // The player who was to come on stays free for a later change.
      SetQueuedMark(team, r.playerOn, 0);
    }
    r = SubstitutionRequest{};
  }
  s.pending = 0;
}

void TEAM_performSubstitution(int team, int32_t playerOff, int32_t playerOn) {
  if (!ValidTeam(team)) return;
  MatchPlayer* p = InPlay(team, playerOff);
  if (!p) return;
  EventPlayerRecord record{};
  record.player = p;
  // Posted while the record still carries the id of the player going off; the next step overwrites
  // it.
  EVENT_post(kEventSubstitutionRecord, &record, sizeof record);

  p->playerId = playerOn;
  if (PlayerMatchStats* row = STATS_findRow(team, playerOn)) {
    p->statsRow = row;
    row->playerId = playerOn;
  }
  PLAYER_refreshFromSetup(p);
  PLAYER_reset(p, nullptr, 8, 1);
  PLAYER_initStamina(p);

  if (MatchSetupPlayer* on = SetupSlot(team, playerOn)) {
    on->matchFlag = 0;
    on->currentPosition = p->positionIndex;
  }
  // He must be on the bench before the designated takers are checked below, or he would still pass
  // as a player on the pitch. His queued mark is left alone, and while it is set
  // TEAMSHEET_findAvailableSlot passes over him.
  if (MatchSetupPlayer* off = SetupSlot(team, playerOff)) off->currentPosition = MATCHSETUP_BENCH;
  STATS_recordSubstitution(team, playerOn, playerOff);
  TEAMSHEET_findFirstFitPlayer(team);

  const SubstitutionEvent event{team, playerOff, playerOn, 0};
  EVENT_post(kEventSubstitution, &event, sizeof event);
}

bool TEAM_removePlayer(int team, int32_t playerId) {
  if (!ValidTeam(team)) return false;
  MatchTeam& t = AI_teams[team];
  int index = -1;
  for (int i = 0; i < t.playerCount && i < TEAM_PLAYERS; ++i)
    if (t.players[i] && t.players[i]->playerId == playerId) {
      index = i;
      break;
    }
  // An id not in play must not shorten the list: that would drop the last
  // player in play instead.
  if (index < 0) return t.playerCount >= TEAM_MIN_PLAYERS;

  TEAM_cancelSubstitution(team, playerId);
  MatchPlayer* removed = t.players[index];
  // Runs to the end of the array rather than to the player count, so players removed earlier move
  // up as well and keep their records. Each lineupIndex must follow its new place.
  for (int i = index; i < TEAM_PLAYERS - 1; ++i) {
    t.players[i] = t.players[i + 1];
    if (t.players[i]) t.players[i]->lineupIndex = i;
  }
  t.players[TEAM_PLAYERS - 1] = removed;
  removed->lineupIndex = TEAM_PLAYERS - 1;
  --t.playerCount;
  if (t.goalkeeper == removed) t.goalkeeper = nullptr;
  // Both positions: a player who came on carries a playing position, which
  // would otherwise keep him in the line-up's walks.
  if (MatchSetupPlayer* slot = SetupSlot(team, playerId)) slot->position = slot->currentPosition = MATCHSETUP_UNSET;
  if (t.playerCount < TEAM_MIN_PLAYERS) return false;

  FORMATION_applyTeamFormation(team);
  TEAMSHEET_findFirstFitPlayer(team);
  return true;
}

// ---- formations on the line-up -----------------------------------------------

void FORMATION_applyTeamFormation(int team) {
  if (!ValidTeam(team)) return;
  TEAM_applyFormationToLineup(team, FORMATION_getByNameIndex(Setup(team).formationId));
}

bool TEAM_applyFormationToLineup(int team, const FormationRecord* formation) {
  if (!ValidTeam(team) || !formation) return false;
  const bool match = TEAM_isMatchRunning(team);
  MatchTeam& t = AI_teams[team];
  // The variant is chosen by the current count, so TEAM_removePlayer lowers the count before it
  // asks for the formation.
  if (match) formation = FORMATION_getPositionEntry(formation, t.playerCount);
  if (!formation) return false;
  const int rows = formation->outfieldCount;
  if (rows < 1 || rows > FORMATION_MAXOUTFIELD) return false;

  // The rows of the cost matrix are exactly the slots the result walk hands
  // codes to, so that result i always belongs to slot i.
  MatchSetupTeam& setup = Setup(team);
  int slots[MATCHSETUP_SLOTS];
  int n = 0;
  for (int s = 0; s < MATCHSETUP_SLOTS; ++s) {
    const MatchSetupPlayer& p = setup.players[s];
    const int position = p.GetEffectivePosition();
    if (position < 1 || position > FORMATION_MAXCODE || Unavailable(p)) continue;
    slots[n++] = s;
  }
  // The solver works on a square matrix, one slot per formation row.
  if (n != rows) return false;

  int32_t costs[FORMATION_MAXOUTFIELD * FORMATION_MAXOUTFIELD];
  for (int i = 0; i < n; ++i) {
    const MatchSetupPlayer& p = setup.players[slots[i]];
    // Without a playing position the natural one is priced, not the listed one. The listed one is
    // overwritten below, so pricing it would make the result depend on the last formation applied.
    const int played = p.currentPosition == MATCHSETUP_UNSET ? p.preferredPosition : p.currentPosition;
    for (int j = 0; j < rows; ++j) costs[i * rows + j] = TEAM_positionCost(formation->codes[j], played);
  }
  int32_t result[FORMATION_MAXOUTFIELD];
  // The last step that can fail. Nothing has been written up to here, so a refusal leaves line-up
  // and records as they were.
  if (!MATH_solveAssignment(costs, rows, result, kAssignmentSteps)) return false;

  if (match && t.players[0]) {
    t.players[0]->positionIndex = 0;
    t.players[0]->formationSlot = 0;
  }
  for (int i = 0; i < n; ++i) {
    MatchSetupPlayer& p = setup.players[slots[i]];
    const int32_t code = formation->codes[result[i]];
    if (match) {
      for (int k = 1; k <= rows && k < t.playerCount; ++k) {
        MatchPlayer* m = t.players[k];
        if (!m || m->playerId != p.playerId) continue;
        m->positionIndex = m->basePosition = code;
        m->roleWord = 0;
        // Formation slot 0 is the goalkeeper's, so outfield row 0 becomes slot 1.
        m->formationSlot = result[i] + 1;
        break;
      }
    }
    p.position = code;
  }
  FORMATION_setTeamFormation(team, formation->indexPosition);
  FORMATION_syncTeamSides();
  return true;
}

// ---- set-up slot queries ---------------------------------------------------------

int TEAMSHEET_findAvailableSlot(int team, int, int benchOnly) {
  if (!ValidTeam(team)) return -1;
  int found = -1;
  for (const MatchSetupPlayer& p : Setup(team).players) {
    if (p.matchFlag || Unavailable(p)) continue;
    const bool bench = p.GetEffectivePosition() == MATCHSETUP_BENCH;
    if (bench != (benchOnly != 0)) continue;
    if (p.preferredPosition == 0) continue;
    found = p.playerId;
  }
  return found;
}

int TEAMSHEET_findBenchPlayer(int team, int position) { return TEAMSHEET_findAvailableSlot(team, position, 1); }

void TEAMSHEET_findFirstFitPlayer(int team) {
  if (!ValidTeam(team)) return;
  MatchSetupTeam& setup = Setup(team);
  bool asked = false;
  int32_t replacement = -1;
  for (int entry = 0; entry < 10; ++entry) {
    const MatchSetupPlayer* p = setup.FindPlayerSlotOrNull(setup.GetSetPieceTaker(entry));
    if (p && !Unavailable(*p) && p->GetEffectivePosition() < MATCHSETUP_BENCH) continue;
    if (!asked) {
      // Looked up only when an entry needs it, and shared by all such entries of the call. If
      // nobody is available, -1 is stored.
      replacement = TEAMSHEET_findAvailableSlot(team, 30, 0);
      asked = true;
    }
    setup.SetSetPieceTaker(entry, replacement);
  }
}

void TEAM_hashSubstitutions(StateHasher& h) {
  const SubstitutionState& s = TEAM_substitutions;
  // Hashed field by field because the structs hold padding after their one-byte flags, which is
  // not part of the state. The order of the calls is part of the result.
  h.Int(s.left[0]);
  h.Int(s.left[1]);
  h.Word(s.pending);
  for (const SubstitutionRequest& r : s.queue) {
    h.Word(r.used);
    h.Int(r.team);
    h.Int(r.playerOff);
    h.Int(r.playerOn);
  }
}
