// Formations: where each player of a team stands as a function of where the
// play is.
//
// The formation files are members of "formdata.big", which the match preload
// holds in memory; they are used in place. "formindex.kpr" lists them
// (little-endian):
//
//   offset 0    4 bytes   not read
//          4    int32     entry count n (at most 120)
//          8+64i          entry i: member name (24 bytes, zero-terminated),
//                         formation name without its kind letter (12),
//                         kind code (int8 at 36: 0 D, 1 N, 2 A, 3 special),
//                         variant (int32 at 40); the rest is not read
//
// A FormationRecord (1318 bytes) holds the formation's name, the full name
// of the formation for one player fewer, its index position (written at
// load), its outfield row count (1 to 10), the position code (0 to 31) of
// each outfield row, and one 128-byte PositionRow per outfield row. Row
// positions are signed bytes in steps of 32 units, for a team attacking +z:
// the kick-off pairs (bytes 0-1 kicking off, 2-3 not), the library set-play
// pairs (4-5 taking it, 6-7 not), six pairs kept for others, then two 5 x 5
// lattices of (x, z) pairs, attack at byte 20 and defence at byte 70; node
// (i, j) at 10 i + 2 j is the target when the reference point stands at
// z = -L/2 + i L/4, x = -W/2 + j W/4.
//
// The loader checks everything it uses: a bad index loads empty, a bad entry
// is skipped, each with one alert line. Each team side has a position table
// of 11 rows by formation slot (slot 0 the goalkeeper, built in code), copied
// from a record and rotated when the team attacks -z. The name lists come
// from the database table "teamformationnames". Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/math.h"

constexpr int FORMATION_MAXENTRIES = 120;
constexpr int FORMATION_ENTRYBYTES = 64;
constexpr int FORMATION_INDEXHEADER = 8;
constexpr int FORMATION_MEMBERNAME = 24;
constexpr int FORMATION_NAMEBYTES = 12;  // 11 characters and the terminator
constexpr int FORMATION_MAXOUTFIELD = 10;
constexpr int FORMATION_SLOTS = 11;
constexpr int FORMATION_MAXNAMES = 60;
constexpr int FORMATION_MAXBASES = 20;
constexpr int FORMATION_MAXCODE = 31;
constexpr int FORMATION_KIND_SPECIAL = 3;
constexpr const char* FORMATION_INDEXMEMBER = "formindex.kpr";

// Byte offsets inside a PositionRow.
constexpr int ROW_KICKOFF_OWN = 0;
constexpr int ROW_KICKOFF_OTHER = 2;
constexpr int ROW_SETPLAY_OWN = 4;
constexpr int ROW_SETPLAY_OTHER = 6;
constexpr int ROW_LEADING_PAIRS = 10;
constexpr int ROW_ATTACK = 20;
constexpr int ROW_DEFENCE = 70;
constexpr int ROW_POSITION_BYTES = 120;

struct PositionRow {
  int8_t b[128];
};

// Every field a byte or a byte array, so the struct lies over the file's
// bytes exactly (no padding, no byte order).
struct FormationRecord {
  char name[FORMATION_NAMEBYTES];
  char fewerName[FORMATION_NAMEBYTES];
  uint8_t indexPosition;
  uint8_t unread[2];
  int8_t outfieldCount;
  uint8_t codes[FORMATION_MAXOUTFIELD];
  PositionRow rows[FORMATION_MAXOUTFIELD];
};
static_assert(sizeof(FormationRecord) == 1318 && alignof(FormationRecord) == 1);

// ---- the index ---------------------------------------------------------------
// The 120-pointer record table (tag "AI::FormationIndex"), once at start-up.
void FORMATION_allocIndex();
void FORMATION_freeIndex();
// From the preload's completion: reads the index out of the preloaded
// "formdata.big" block.
void FORMATION_loadIndex();
// The same over an archive image held by the caller (written in place: each
// record's index position). Returns the number of entries the table holds.
int FORMATION_loadIndexFrom(uint8_t* image, size_t size);
int FORMATION_getIndexCount();
// Entry n's record; null out of range and for a skipped entry.
const FormationRecord* FORMATION_getIndexEntry(int n);
// The first entry in file order with this variant, kind, outfield count and
// formation name (exact); null when none.
const FormationRecord* FORMATION_findIndexEntry(const char* name, int kind, int variant, int outfield);
// A full name: "4_2_0N" is the six-outfield special; a last letter A, N or D
// (either case) gives kind 2, 1 or 0 with 10 outfield; "m" or "M" and a digit
// d gives the special with 10 - d outfield; anything else is kind 1, 10.
const FormationRecord* FORMATION_findByName(const char* fullName);
// Follows the one-fewer link 11 - players times (the record itself for 11 or
// more); a link that names nothing ends the walk at the last record found.
const FormationRecord* FORMATION_getPositionEntry(const FormationRecord* record, int players);

// ---- team position tables ------------------------------------------------------
// The side's table from the record of that index (slot 0 the goalkeeper row,
// one fixed point 160 units out from the -z goal line), its rotated flag
// cleared. A null record leaves the table and the flag as they were.
void FORMATION_setTeamFormation(int side, int index);
// Rotates each side's table whose rotated flag differs from its attacking
// direction (1: attacks -z) and sets the flag to it.
void FORMATION_syncSides(int attackDir0, int attackDir1);
// The same for the teams' current directions: the period start calls it
// when the teams change ends, the formation changes after setting a table.
void FORMATION_syncTeamSides();
const PositionRow& FORMATION_getTeamRow(int side, int slot);
bool FORMATION_isRotated(int side);
// Node (i, j) becomes (4 - i, 4 - j) with both coordinates negated; every
// leading pair is negated; bytes 120-127 are kept.
void FORMATION_rotateRow(PositionRow* row);
// The interpolated target of a row's lattice (0 attack, 1 defence) for a
// reference point on a pitch of width w and length l, in whole units.
void FORMATION_interpolateRow(const PositionRow& row, int lattice, float w, float l, const MathVec3& ref,
                              float* x, float* z);
// The same on the side's table row `slot` and the match pitch.
void FORMATION_lookupSlotTarget(int side, int slot, int lattice, const MathVec3& ref, float* x, float* z);
// Rows 0 to count-1 of the side into targets[row].x and .z (y untouched).
void FORMATION_lookupTeamTargets(int lattice, int side, const MathVec3& ref, MathVec3* targets, int count);
// A row pair (x, z) at a byte offset, in units.
void FORMATION_rowPair(const PositionRow& row, int offset, float* x, float* z);

// ---- names -------------------------------------------------------------------
struct FormationNameRow {
  int32_t formationId;
  const char* name;
};
// Builds the name and base lists from rows in any order: stable by
// formationId ascending; names longer than 11 characters and rows beyond 60
// are left out, bases beyond 20 too (one alert line each).
void FORMATION_setNames(const FormationNameRow* rows, int count);
// Reads "teamformationnames" of the main database into the lists.
void FORMATION_loadNames();
// Clears both teams' targets, then loads the names.
void FORMATION_reset();
void FORMATION_reloadNames();
int FORMATION_getNameCount();
const char* FORMATION_getName(int n);  // clamped n; "" without names
int FORMATION_getBaseCount();
const FormationRecord* FORMATION_getByNameIndex(int n);
const char* FORMATION_getBaseName(int n);  // null from the base count on
// The position of name n's base in the base list; -1 when it is not listed.
int FORMATION_getBaseIndex(int n);
// Front-end kind order: "N" 0, "A" 1, "D" 2, anything else 0.
int32_t FORMATION_getKind(int32_t n);
// The name index of base `base` in kind `kind` (front-end order), else its
// "N" form, else the bare name; the name count when none is listed.
int FORMATION_getIndexForKind(int base, int kind);
const FormationRecord* FORMATION_getForKind(int base, int kind);

// ---- players and teams ------------------------------------------------------------
struct MatchPlayer;
struct MatchTeam;
// The player's lattice target (x and z into out[0] and out[2], whole units)
// from his row of his team's table.
void FORMATION_lookupPlayerTarget(const MatchPlayer* player, int lattice, const MathVec3& ref, float* out);
// Both teams' targets, rows 0 to each team's player count - 1, side 0 from
// refs[0] and side 1 from refs[1].
void FORMATION_lookupBothTeams(int lattice0, int lattice1, const MathVec3* refs);
// A player's home position for a situation type (a game state), with the
// team-positioning reference points updated for it first; y is 0. Kick-off
// (0) and library set play (2): his row's pair for his team taking or not
// taking the restart (the set-play x mirrored by the restart spot's
// quadrant); 6 (shoot-out kick): his side's target as it stands; 4
// (penalty): the target; any other type: his lattice target, attack when
// his side controls the ball. All but 6 are kept onside. A player without a
// team gets the origin.
void FORMATION_getPlayerTarget(int type, const MatchPlayer* player, float* out);
// The kick-off takers: the two players whose own-kick-off pair lies nearest
// the centre (ties to the earlier player in the team's list); null when the
// team has none (second null with one player).
void FORMATION_findCentrePlayers(const MatchTeam* team, MatchPlayer** first, MatchPlayer** second);

// ---- targets -------------------------------------------------------------------
// Every player's target by side and formation slot; team positioning
// (match/core/positioning.h) keeps them, the formation names reset clears
// them.
struct TeamTargets {
  MathVec3 slot[FORMATION_SLOTS];
};
extern TeamTargets TEAM_targets[2];
