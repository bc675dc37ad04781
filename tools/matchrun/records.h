// The replay records of tools/matchrun (--records): after every tick each
// player body's root controller saves its state record into a slot of the
// replay's size (anim/staterecord.h), and the figure is posed again from
// it, with the previous tick's record as the second one at factor 0, and
// half way from the previous tick's record to it. The pose from the record
// must be the live pose looked at where the record poses, at the origin
// (every bone relative to the root, within 1e-4), and no record may pass its
// slot; the poses half way must be numbers. Records cut to fit are
// counted. Nothing is allocated: the slots and the replay's part caches
// are made before the match.
#pragma once

#include <cstdint>
#include <cstdio>

struct RecordsTally {
  long long saved = 0;      // root states saved
  long long compared = 0;   // poses from records compared with the live pose
  long long differing = 0;  // of those, poses further than the tolerance from the live one
  long long between = 0;    // poses half way from the previous tick's record
  long long broken = 0;     // of those, poses with a matrix that is not a number
  long long oversize = 0;   // records that passed their slot
  long long trimmed = 0;    // records cut to fit
  uint32_t largest = 0;     // the largest root state written, bytes
  float worst = 0.0f;       // the largest difference seen
  // The game's replay ring (presentation/standin_replayring.h), looked at
  // after each match: its frames are the last ticks in order, its newest
  // frame poses every figure as he stands, and every frame poses numbers.
  long long ringMatches = 0;
  long long ringWrong = 0;     // matches whose ring did not hold the last ticks in order
  long long ringPosed = 0;     // figures of the newest frames compared with the live pose
  long long ringDiffering = 0; // of those, further than the tolerance
  long long ringShown = 0;     // figures of the newest frames posed as the replay after a goal poses them
  long long ringShownDiffering = 0;  // of those, further than the tolerance from the live posing
  long long ringBetween = 0;   // figures posed half way between two held frames
  long long ringBroken = 0;    // of those, poses with a matrix that is not a number
  uint32_t ringBytes = 0;
};

// Clears the slots at a match's start (the tally runs on over matches).
void RECORDS_beginMatch();
// Gives the replay's pose trees back before the animation system stops.
void RECORDS_endMatch();
// After a tick: saves every player body's root state; with pose, also
// poses it again from the record and compares (the soak only saves, to
// count the records cut to fit).
void RECORDS_tick(bool pose);
// After the match's last tick, before the bodies go: the replay ring's
// frames against the ticks run and the live poses.
void RECORDS_checkRing(int ticks);
const RecordsTally& RECORDS_tally();
// "records: ..." and "replay ring: ..." with the tally; false when a pose
// differed, a record passed its slot or a ring was wrong.
bool RECORDS_print(std::FILE* out);
