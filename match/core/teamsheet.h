// Team sheets: keeping one line-up in three places consistent: the game
// database's squad tables (who plays where), the match set-up record (16
// slots per team with a playing position) and the eleven MatchPlayer records
// on the pitch.
//
// Position codes are the formation data's 0-31 (0 goalkeeper, 1-8 defence,
// 9-25 midfield, 26-31 attack); in the set-up and the database 32 is the
// bench and 33 "not in the squad / off the pitch". A set-up slot's position
// is its playing position when set, else its listed one
// (MatchSetupPlayer::GetEffectivePosition); a slot is on the pitch below 32.
// Two marks of the set-up slot matter here: the queued-substitution mark
// (matchFlag) and the unavailable mark (sentOff: a player sent off may not be
// picked again).
//
// The substitution queue: three substitutions per team, requests queued by
// the front end's substitution screen or the CPU (TEAM_swapRosterSlots) and
// carried out at the next stoppage (TEAM_applyPendingSubstitutions). A
// request taken back gives its substitution back; a performed one does not.
// A team without substitutions left, or a full queue, refuses a request.
//
// "During a match" below means while the match phase holds the players'
// bodies (between TEAM_initPlayers and TEAM_exitPlayers, with players in
// the team); outside it (front end, match set-up) only the set-up record
// changes. Main thread only; nothing here allocates.
//
// The database half of the team sheets (line-up for a match, jersey
// numbers, captain, set-piece takers) is match/core/teamsheet_db.h.
#pragma once

#include <cstdint>

struct FormationRecord;
struct StateHasher;
class MatchSetupPlayer;

constexpr int SUBSTITUTIONS_PER_TEAM = 3;
constexpr int SUBSTITUTION_QUEUE = 20;
constexpr int TEAM_MIN_PLAYERS = 7;  // fewer and the team has forfeited

struct SubstitutionRequest {
  uint8_t used;
  int32_t team;
  int32_t playerOff;
  int32_t playerOn;
};

struct SubstitutionState {
  int32_t left[2];
  SubstitutionRequest queue[SUBSTITUTION_QUEUE];
  uint8_t pending;  // a request is queued and not yet applied
};
extern SubstitutionState TEAM_substitutions;

// ---- position costs ---------------------------------------------------------
// The cost of playing a player whose position is b at position a: 0 for the
// same code, else D[depth difference] + 4 F[flank difference] + 1 with
// D = (1, 10, 30, 60, 100, 150, 250) and F = (0, 1, 2, 2, 1). Codes outside
// 0..31 read as the nearest valid one.
int TEAM_positionCost(int a, int b);
// The coarse cost by depth alone: 0, 100 or 200 apart.
int TEAM_altPositionCost(int a, int b);

// ---- the substitution queue ---------------------------------------------------
// Three left per team, the queue and the pending flag cleared (match start).
void TEAM_resetSubstitutions();
int TEAM_getSubstitutionsLeft(int team);
bool TEAM_isSubstitutionPending();
// Two players on the pitch swap places (set-up playing positions, position
// codes and formation slots) and use no substitution. One on and one off the
// pitch: the one on the pitch is queued to go off for the other; both are
// marked queued. False when nothing was done or queued: the same player
// twice, neither on the pitch, no substitution left, or a full queue.
bool TEAM_swapRosterSlots(int team, int32_t playerA, int32_t playerB);
// Takes the team's request for the player going off out of the queue and
// gives the substitution back; nothing when there is none.
void TEAM_cancelSubstitution(int team, int32_t playerOff);
// Carries out every queued request in queue order whose player going off is
// still on the pitch (a CPU team re-forms after each), drops the others
// (their substitution is spent; the player who was to come on may be picked
// again), and clears the pending flag.
void TEAM_applyPendingSubstitutions();
// The player coming on takes over the record (body, line-up place, position
// and formation slot) of the player going off: event 123 with the record,
// the record's player and statistics row, his reset, the set-up positions
// (on: the record's code, off: the bench), the substitution record, the
// designated players checked, then event 6 {team, off, on, 0}. Nothing when
// the player going off is not on the pitch.
void TEAM_performSubstitution(int team, int32_t playerOff, int32_t playerOn);
// A player leaves the pitch for good (sending-off, practice surplus): an id
// not among the players in play changes nothing. Otherwise his queued
// request is cancelled, the later players move up a place, his record goes
// last, his set-up slot leaves the squad (33), and the team re-forms with the
// formation's variant for the new count. False when fewer than 7 remain (the
// player is taken out all the same; the team has forfeited and keeps its
// places).
bool TEAM_removePlayer(int team, int32_t playerId);

// ---- formations on the line-up ---------------------------------------------
// The set-up's formation (by name index) applied to the line-up.
void FORMATION_applyTeamFormation(int team);
// Assigns the team's outfield set-up slots (1-31, not sent off) to the
// formation's outfield rows at least total position cost; during a match the
// formation's variant for the team's player count is used and the players'
// position codes and formation slots follow, the goalkeeper keeping code 0
// and slot 0; the slots' listed positions take the codes. Then the side's
// position table is built from the formation. False (nothing changed) for a
// null formation, a number of slots other than the formation's row count,
// or an assignment that fails.
bool TEAM_applyFormationToLineup(int team, const FormationRecord* formation);

// ---- set-up slot queries ------------------------------------------------------
// The player id of the last set-up slot (in slot order) that is not queued,
// not unavailable, on the bench when benchOnly is set and not on it
// otherwise, and no natural goalkeeper; -1 when none. The position code does
// not change the choice.
int TEAMSHEET_findAvailableSlot(int team, int position, int benchOnly);
int TEAMSHEET_findBenchPlayer(int team, int position);
// Each of the ten designated-player entries (set-piece takers and their
// deputies) whose player is off the pitch or unavailable takes the available
// player (position 30, not from the bench), looked up once per call.
void TEAMSHEET_findFirstFitPlayer(int team);

// Whether the match phase holds the team's players (see above).
bool TEAM_isMatchRunning(int team);

// The queue and counters, word by word.
void TEAM_hashSubstitutions(StateHasher& h);
