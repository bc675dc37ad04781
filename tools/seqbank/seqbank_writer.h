// The writer of "seqbank.bin" (the layout is in anim/seqbank.h) and the
// parser of its text sources.
//
// Source lines ('#' starts a comment, blank lines are skipped):
//   seq NAME [kind=K] [group=G] [flags=F] [duration=D] [speed=S] [turn=T]
//   event TYPE TIME [offset=O] [angle=A] [distance=N] [height=H] [end=E] [bone=B]
// An event line belongs to the sequence above it. Numbers are decimal or
// 0x hexadecimal; speed, turn and angle are decimal fractions. Defaults:
// kind, group, flags and the event fields 0, duration 1, speed and turn 0.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace seqbank {

struct Event {
  int type = 0, time = 0, offset = 0, distance = 0, height = 0, end = 0, bone = 0;
  float angle = 0.0f;
};

struct Entry {
  std::string name;
  int kind = 0, group = 0, duration = 1;
  uint32_t flags = 0;
  float speed = 0.0f, turn = 0.0f;
  std::vector<Event> events;
};

// Appends the sequences of one source text; false with "where: what" in
// error on a malformed line (source names the text in messages).
bool Parse(const std::string& text, const std::string& source, std::vector<Entry>* entries, std::string* error);
// The bank image; false when a name is too long, a name repeats, a value
// does not fit its field or the counts exceed the bank.
bool Write(const std::vector<Entry>& entries, std::vector<uint8_t>* image, std::string* error);

}  // namespace seqbank
