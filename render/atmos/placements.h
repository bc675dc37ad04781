// Crowd small-flag placements: the stadium's "sle%d.loc" text read into a
// list, and the list dealt out to the small-flag records (15 home, 5 away).
//
// The text holds one placement a line (lines end with a line feed; empty
// lines are skipped), read as "%f %f %f %d %f %f %f": position x, y, z (in
// metres; stored x 100), team code (0 neutral, 1 home, 2 away) and red,
// green, blue (0..1). A line of exactly three values is a neutral white
// flag; a line of seven is taken with its own team and colour; any other
// line is skipped and does not count. At most 20 placements are read: the
// lines after the twentieth are not looked at. Each placement keeps its
// lightness, (largest + smallest channel) / 2, at least 0.15.
//
// The reader is bounded by the size it is given (the text needs no
// terminating zero) and reads numbers in the "C" locale.
#pragma once

#include <cstddef>
#include <cstdint>

struct RMSmallFlagVars;

constexpr int RMFLAG_MAXPLACEMENTS = 20;
constexpr int RMFLAG_HOMESLOTS = 15, RMFLAG_AWAYSLOTS = 5;

struct RMFlagPlacement {
  float position[3];  // x 100
  int32_t team;       // 0 neutral, 1 home, 2 away; others have no side
  float lightness;
};

struct RMFlagPlacementList {
  int count = 0;
  RMFlagPlacement entries[RMFLAG_MAXPLACEMENTS];
};

// Appends the text's placements to the list (up to 20 in all). Returns
// false for a text without any line (nothing but line feeds, or no bytes),
// which is to leave the records as they are.
bool RMFLAG_parsePlacements(const char* text, size_t size, RMFlagPlacementList* list);

// Clears every record's flag kind (home, away and the spare records after
// the away five), then deals the list out in file order: team 1 home, team
// 2 away, a neutral flag away while the home side has at least as many,
// else home; a side already full drops the placement, and so does a team
// code with no side. A dealt record gets kind 1, the position (w 1), no
// rotation, its five spare floats 1.0 and the lightness. counts[0] and
// counts[1] receive the home and away counts.
void RMFLAG_fillRecords(const RMFlagPlacementList& list, RMSmallFlagVars* flags, int counts[2]);
