// The writer of the set-play library ("setplays.bin" and "setplays.big";
// the layout is in match/rules/setplaylib.h) and the parser of its text
// sources, one routine per file.
//
// Source lines ('#' starts a comment, blank lines are skipped):
//   play corner|dfk|ifk variant=V [locations=A,B,C-D]
//   record type=T at=ANCHOR:DX,DZ heading=H [mirror=1] [spare=1]
//   entry side=S kind=K order=O anim=NAME        (belongs to the last record)
//   wall anim=NAME heading=H
// A corner is filed at location 0; a free kick at every zone of its list.
// Positions are in yards from an anchor of the quarter x >= 0, z >= 0 with
// the attacked goal at +z: "goal" the goal's centre (0, L), "spot" the
// restart spot (the corner flag (W, L) for a corner, the zone's centre for a
// free kick), resolved at the pitch size given. x grows toward the touch
// line, z toward the goal line. "wall" makes a wall of 2 to 5 defenders
// (by the spot's distance from the goal) 10 yards from the spot toward the
// goal, one record of role type 1 each. Records marked spare are dropped,
// last first, while their side has more than 10 usable entries.
//
// Refused: a play over the 1600-byte block, a side without exactly 10 usable
// entries (an animation the bank holds whose follow-up is a plain
// sequence), no taker record (role type 2 whose first entry is the
// restarting team's), a location outside 0-12 or a position off the pitch,
// and an animation name the bank lacks.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace setplaypack {

using Bytes = std::vector<uint8_t>;

struct Entry {
  int side = 0, kind = 0, order = 0;
  std::string anim;
};

struct Record {
  int roleType = 0, mirror = 0;
  float heading = 0.0f, x = 0.0f, z = 0.0f;
  std::vector<Entry> entries;
};

struct Play {
  int type = 0, variant = 0, location = 0;
  float referenceX = 0.0f, referenceZ = 0.0f;
  std::vector<Record> records;
};

struct SourceRecord {
  Record record;
  std::string anchor;
  float dx = 0.0f, dz = 0.0f;
  bool spare = false;
  int line = 0;
};

struct Routine {
  std::string where;
  int type = -1, variant = 0;
  std::vector<int> locations;
  std::vector<SourceRecord> records;
  bool wall = false;
  std::string wallAnim;
  float wallHeading = 0.0f;
};

struct Pitch {
  float halfWidth = 1776.0f, halfLength = 2760.0f;
};

// What the bank says of an animation name: 0 unknown, 1 known but not
// usable for a role (no plain follow-up), 2 usable.
using BankCheck = std::function<int(const std::string&)>;

bool ParseRoutine(const std::string& text, const std::string& where, Routine* routine, std::string* error);
// The routine's plays at every location, checked as the header says.
bool Instantiate(const Routine& routine, const Pitch& pitch, const BankCheck& bank, std::vector<Play>* plays,
                 std::string* error);
// One unpacked play file.
Bytes WritePlay(const Play& play);
// The index (plays ordered by type, stable) and the archive of packed
// members; packArchive packs the whole archive image too.
bool WriteLibrary(std::vector<Play> plays, bool packArchive, Bytes* index, Bytes* archive, std::string* error);

}  // namespace setplaypack
