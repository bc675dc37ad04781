// The writer of "savecat.bin" (the layout is in match/players/savecat.h),
// the parser of its text source and the save sequences the sequence bank
// takes from the same source.
//
// Source lines ('#' starts a comment, blank lines are skipped):
//   leadin NAME ticks=T heading=H distance=D mask=M
//   save NAME kind=catch|parry|miss frame=F contact=H,D landing=H,D height=Y
//        mask=M getup=T pose=POSE duration=D [mirror=NAME]
//   entry SLOT SAVE LEADIN|- contact=H,D landing=H,D height=Y mask=M
//        kind=K outcome=O getup=T pose=POSE
// A save is compiled with no lead-in and then with every lead-in whose mask
// shares a bit with its own (in the lead-ins' order), into the slot lead-in
// ticks + contact frame; its contact and landing become the sum of the
// lead-in's move and its own, and the mask the common bits; a pairing past
// slot 75 is left out (the last slots stay empty), a save alone past it is
// an error. A save with a
// mirror is followed by the mirror: headings negated, mask bits 2 and 4 and
// the poses "ON_LEFTSIDE" and "ON_RIGHTSIDE" swapped. Outcome codes: 2 for a
// catch, 0 for a parry, 13 for a miss. Entry lines (what --dump prints) are
// taken as they stand. Entries are kept in slot order, stable.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/animbank/animbank_writer.h"

namespace savecat {

struct LeadIn {
  std::string name;
  int ticks = 0, mask = 0;
  float heading = 0.0f, distance = 0.0f;
};

struct Save {
  std::string name, mirror, pose;
  int kind = 0, frame = 0, mask = 0, getUp = 0, duration = 1;
  float contactHeading = 0.0f, contactDistance = 0.0f, landingHeading = 0.0f, landingDistance = 0.0f, height = 0.0f;
};

struct Entry {
  int slot = 0;
  std::string save, leadIn;  // leadIn empty: none
  float contactHeading = 0.0f, contactDistance = 0.0f, landingHeading = 0.0f, landingDistance = 0.0f, height = 0.0f;
  int mask = 0, kind = 0, outcome = 0, getUp = 0, pose = 0;
};

struct Source {
  std::vector<LeadIn> leadIns;
  std::vector<Save> saves;
  std::vector<Entry> entries;  // literal entry lines
};

// Appends one source text; false with "where: what" in error.
bool Parse(const std::string& text, const std::string& where, Source* source, std::string* error);
// The catalogue entries, slot-ordered; false when a slot passes 79.
bool Compile(const Source& source, std::vector<Entry>* entries, std::string* error);
// The file image; false when a count or name does not fit.
bool Write(const std::vector<Entry>& entries, std::vector<uint8_t>* image, std::string* error);
// Entry lines that Parse, Compile and Write turn back into the same image.
std::string Print(const std::vector<Entry>& entries);
// The catalogue SAVECAT_load holds, back as entries (savecat_dump.cpp: the
// match library must be linked).
std::vector<Entry> FromLoaded();
// The sequences of the saves (and mirrors) and lead-ins: kind 5, the
// duration, a ball event at the contact frame (25 catch, 51 parry, 0 miss;
// a parry's angle is the reach's heading five 32nds of a turn wider, at most
// a quarter turn, its speed 16 units a tick and its lift a quarter) and the
// contact event 27 (heading, distance, height);
// lead-ins kind 7 lasting their ticks.
std::vector<animbank::Entry> Sequences(const Source& source);

}  // namespace savecat
