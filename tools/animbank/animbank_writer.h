// The compiler of the sequence bank "animlist.bin" from its text sources
// (each field's home in the bank is in anim/seqbank.h), and the dump that
// prints a bank back as source text.
//
// Source lines ('#' starts a comment, blank lines are skipped):
//   seq NAME [node=N] [category=C] [kind=K] [group=G] [flags=F] [duration=D]
//       [speed=S] [turn=T] [blend=B] [direction=A] [phase=P]
//       [next=NAME] [set=frames|speed|direction]
//       [startturn=A] [exit=NAME [exitspeed=S] [exitphase=P] [exitturn=A]]
//   members NAME...        (a group's members, in order)
//   entry NAME [offset=A] [speed=B]                  (a speed set's sequence)
//   entry NAME [cap=C] [x0=S] [y0=P] [x1=S] [y1=P] [x2=S] [y2=P]
//                                                    (a direction set's speed set)
//   alternatives NAME...   (turn alternatives, chosen by start phase)
//   links NAME...
//   link NAME [tick=T] [blend=B] [turn=A]
//                          (one link with its timing: the tick after the
//                          sequence starts on which the link is tried, the
//                          blend frames it starts with and its turn offset;
//                          "links" gives each of its links none of these)
//   branch FRAME NAME [blend=B] [turn=A]
//                          (a branch candidate: consecutive lines of one
//                          frame are one branch point, tried in order; the
//                          candidate is a plain sequence with a phase event;
//                          a sequence has branches or links, not both)
//   event TYPE TIME [offset=O] [angle=A] [distance=N] [height=H] [end=E] [bone=B]
//         [below=L] [above=U] [value=N]
// The list and event lines belong to the sequence above them; names may
// refer to sequences further down. Numbers are decimal or 0x hexadecimal;
// speed, turn, blend, direction, phase, angle, below and above are decimal
// fractions (turns for directions and phases; blend whole frames).
// Defaults: node 1 (plain), duration 1, everything else 0 or none. A
// sequence moves at its speed (units a tick; a negative one backwards)
// along its direction (the way it travels from its facing) while turning
// evenly through its turn: so its clip's root track is made (animclip),
// and so a bank read without clips moves it. startturn is the own sequence request's turn
// offset (speed and phase its other two values). next makes the default
// follow-up a node request, which plays a clip sequence (not a group); exit
// makes it a sequence request for a direction set with the exit values, in
// place of next: the way a move follows on into locomotion. A group lasts
// as long as its longest member (one without members one tick); a group of
// variants holds nothing else.
// A group with set=frames is a frame blend set: its members are plain clip
// sequences, blended by the frames of their contact events (27), and stay
// plain sequences to the match.
// Locomotion: a group with set=speed is a speed blend set (bank kind 5)
// whose entries are clip sequences of one move at rising speeds, each
// entry's speed its sequence's event 39 (value=, whole units a tick) or else
// its speed=; its direction is the event 40 (value=, degrees) of its slowest
// sequence. A group with set=direction is a direction blend set (kind 6)
// whose entries are speed sets; cap is the top speed at that set's turn (a
// negative one: none), x and y the phase-offset curve (speeds 0, 5 and 9 by
// default, offsets 0). The compiler lays the entries out in the order the
// bank's loader sorts them (speed sets by speed, direction sets by turn), so
// a dump reads back the same bytes; a set lasts as long as its longest
// sequence. The speed sets' sequences and the two set kinds come after every
// other entry of the bank (in runs of their own groups), so adding
// locomotion never renumbers the entries the rest of the bank holds; a
// speed set's sequence steps its feet along its direction too (animclip).
// value= gives the 32-bit whole number of a single-value event (types 38, 39
// and 40 carry one: an idle's weight, a cycle's speed, a set's direction) in
// place of its angle.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "anim/matchbank.h"

namespace animbank {

struct Event {
  int type = 0, time = 0, offset = 0, distance = 0, height = 0, end = 0, bone = 0, value = 0;
  float angle = 0.0f, below = 0.0f, above = 0.0f;
};

// An entry of a speed set (offset, speed: A and B of the bank's entry; a
// negative speed asks the sequence's own) or of a direction set (cap and
// the phase-offset curve).
struct SetEntry {
  std::string name;
  float offset = 0.0f, speed = -1.0f;
  float cap = -1.0f;
  float x[3] = {0.0f, 5.0f, 9.0f}, y[3] = {0.0f, 0.0f, 0.0f};
};

// The timing a link's follow-up record carries: its value, first parameter
// and float parameter.
struct LinkTiming {
  int tick = 0, blend = 0;
  float turn = 0.0f;
};

// A branch candidate: the sequence that may continue the move at the
// branch frame, its blend frames and its heading offset (turns).
struct Branch {
  std::string name;
  int frame = 0, blend = 0;
  float turn = 0.0f;
};

struct Entry {
  std::string name;
  std::string where;  // "source:line: " of its seq line (Parse's), which Write's messages lead with
  int node = 1, category = 0, kind = 0, group = 0, duration = 1;
  uint32_t flags = 0;
  float speed = 0.0f, turn = 0.0f, blend = 0.0f;
  float direction = 0.0f, phase = 0.0f;
  std::string next;  // empty: none
  // A sequence request as the default follow-up (in place of next): the
  // direction set it starts and its speed, phase and turn offset.
  std::string exit;  // empty: none
  float exitSpeed = 0.0f, exitPhase = 0.0f, exitTurn = 0.0f;
  float startTurn = 0.0f;  // the own request's turn offset
  std::string set;   // "frames", "speed" or "direction" (above); empty: none
  std::vector<std::string> members, alternatives, links;
  std::vector<LinkTiming> linkTimings;  // one a link
  std::vector<Branch> branches;  // in order; one branch point a run of one frame
  std::vector<SetEntry> setEntries;  // a speed or direction set's
  std::vector<Event> events;
};

// The animation a clip sequence's clip names: the sequence's own name when
// it fits the clip record's 31 characters, else its first 22, "~" and the
// eight hex digits of the name's FNV-1a hash (animclip names the clip the
// same way), so that sequences whose names share a long prefix keep their
// own clips.
std::string ClipName(const std::string& sequence);

// Appends the sequences of one source text; false with "where: what" in
// error on a malformed line (source names the text in messages).
bool Parse(const std::string& text, const std::string& source, std::vector<Entry>* entries, std::string* error);
// The bank image; false when a name is too long, repeats, shares its hash
// with another or names no sequence, next= names a group or exit= no
// direction set, a value does not fit its field, a node
// kind does not fit the groups that hold it, a group lasts another length
// than its longest member, a group's member cannot be laid out before it, or
// the counts exceed the bank. The match's main bank holds at most
// SEQBANK_MAXSEQUENCES entries; a presentation bank, which only the bank
// itself reads, may be given up to 65535 (entry indices are 16 bits).
bool Write(const std::vector<Entry>& entries, std::vector<uint8_t>* image, std::string* error,
           size_t maxSequences = Animation::SEQBANK_MAXSEQUENCES);
// Whether an entry is one of the bank's locomotion: a speed or direction
// set, or a sequence a speed set plays (laid out after the rest).
std::vector<bool> LocomotionEntries(const std::vector<Entry>& entries);
// Compiles every "*.txt" table of a folder in name order (as the data step's
// glob gives them) into a bank image; false with "where: what" in error.
bool CompileFolder(const std::string& folder, std::vector<uint8_t>* image, std::string* error);
// Reads an image with the bank's own reader (the current bank is replaced)
// and prints it as source text that Parse and Write turn back into the same
// bytes; false with the reader's message in error.
bool Dump(const std::vector<uint8_t>& image, std::string* text, std::string* error);

}  // namespace animbank
