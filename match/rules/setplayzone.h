// Set-play zones and set-piece options: where a free kick counts as a set
// piece, and which library play a corner or free kick takes.
//
// Thirteen zones cover the corner quarter x >= 0, z >= 0 of the pitch in
// front of the goal at +z (mirrored to the other three quarters by |x|, |z|).
// They are built from W and L (half the pitch width and length) at every
// match start; a point lies in a zone when
//   outer x - width <= |x| <= outer x  and  outer z - depth <= |z| <= outer z,
// and the first zone in table order that holds it wins. A zone's id is the
// location under which the library files its free-kick plays; its weight
// is the chance that a free kick there offers the set-piece menu; its option
// group picks the row of the option table.
//
// Option zones: 0 and 7 the two corner kinds (7 where x and z have opposite
// signs), 1-6 free-kick groups (groups 1, 2, 3 read as 6, 5, 4 where x and z
// have opposite signs), 8 no options. A set-piece choice (0-2) reads its
// option number (0-9) from "OPTIONS/PIECE0" to "OPTIONS/PIECE8" (a fixed
// table online), and the option table turns it into a play code.
#pragma once

#include <cstdint>

struct SetPlay;

constexpr int SETPLAY_ZONES = 13;
constexpr int SETPLAY_NOOPTIONS = 8;  // the option group of zones without options

struct SetPlayZone {
  float outerX, outerZ, width, depth;
  int32_t id;
  int32_t optionGroup;
  float weight;
};

// The zone table for a pitch of half width w and half length l.
void SETPLAY_buildZones(float w, float l, SetPlayZone out[SETPLAY_ZONES]);
// The zone of a location id at the pitch now in use (null outside 0-12).
const SetPlayZone* SETPLAY_getZone(int id);

// Match start: clears the play state (no roles, no choices, no set-piece
// flag), rebuilds the zones from the pitch and reads the set-play tuning.
void SETPLAY_initZones();
// No zone at all, as before the first match's start: no point lies in one.
void SETPLAY_clearZones();
// The zone holding the point (x, y, z), or null.
const SetPlayZone* SETPLAY_findZone(const float* point);
bool SETPLAY_isInZone(const float* point);
// The option zone of the point's zone (1-6, or 8); 0 when no zone holds it.
int SETPLAY_getZoneOptionCount(const float* point);
// False when no zone holds the point; else the zone's centre in the point's
// quarter (y 0).
bool SETPLAY_getZoneCentre(const float* point, float* centre);
// The zone's weight, 0 when no zone holds the point.
float SETPLAY_getZoneWeight(const float* point);
// The rectangle enclosing the zones of one option group: practice set
// pieces 1, 2, 3 take groups 1, 2, 3; 4, 5, 6 groups 3, 2, 1 with x
// negated. False (nothing written) for another number.
bool SETPLAY_getPracticeRegion(int setPiece, float* xFrom, float* zFrom, float* xTo, float* zTo);

// The play code of a set-piece choice (0-2) in an option zone (0-7); -1 for
// an option zone outside 0-7. An option number outside 0-9 or a choice
// outside 0-2 counts as 0, with an alert line.
int32_t SETPLAY_getOptionCode(int optionZone, int choice);
// The menu text (language string number) of the choice's play; -1 when its
// code has no text (always for option zone 8).
int SETPLAY_getUserPlayId(int optionZone, int choice);

// What the play choice reads besides the restart's state, spot and team:
// each team's set-piece choice (0-2, from the set-play menu, or drawn for a
// CPU team).
void SETPLAY_setPieceChoice(int team, int choice);
// The library play for the current restart, or null: a corner takes its
// option play at location 0; a free kick in a zone the option play there
// when it is a set piece with options (the rules' free-kick-uses-play flag,
// copied from the foul they awarded), else the zone's direct free kick
// variant 3.
const SetPlay* SETPLAY_selectPlayForRestart();
