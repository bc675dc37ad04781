// Idles: what a player does while he stands still. The bank's idle
// sequences (the plain sequences of kind 15) are gathered once into the
// idle table when the animation system starts; a standing body picks one at
// random, weighted by each idle's weight (the second 32-bit word of its
// first event of type 38), among those its idle flags admit, at a random
// rate and side, and keeps picking idles as each one ends until it moves.
//
// A record is admitted when its flags (bit 0 taken out) share a bit with the
// body's idle flags, and, when the sequence marks itself with bit 0, only if
// the body's idle flags have bit 0 set too. A record flagged 0x100 plays
// unmirrored.
//
// Random draws: every draw goes through the body's generator, which is the
// match generator (SIMRAND_next) for bodies in a match, since the idles a
// player plays are match state, and the platform generator for any other
// body (the front end's figures), so that a menu never moves the match
// generator. A choice takes, in order: the rate (draw mod 20), the side
// (draw AND 1), the pick (draw mod the admitted weight, only when that
// weight is above 0) and, for a random start with a record picked, the
// start frame (draw mod the sequence's length). The idle threshold takes one
// draw.
//
// Nothing here allocates: the table is fixed, the nodes come from the
// controller pool.
#pragma once

#include <cstdint>

#include "anim/figure.h"
#include "anim/nodectrl.h"

namespace Animation {

constexpr int IDLE_TABLE_CAPACITY = 32;
// The kind word of the bank's idle sequences.
constexpr int IDLE_KIND = 15;
// The event whose second 32-bit word is an idle's weight.
constexpr uint16_t IDLE_WEIGHT_EVENT = 38;
// An idle flagged so never plays mirrored.
constexpr uint32_t IDLE_FLAG_UNMIRRORED = 0x100;
// What plays when no idle is admitted.
constexpr const char* IDLE_DEFAULT_NAME = "DEFAULT_IDLE";
// Still frames before a body's first idle: 60 plus a draw mod 500.
constexpr int32_t IDLE_THRESHOLD_BASE = 60;
constexpr uint32_t IDLE_THRESHOLD_SPREAD = 500;
// Blend frames of an idle started from the walk, and of one idle into the
// next.
constexpr float IDLE_BLEND_FRAMES = 35.0f;

struct IdleRecord {
  bool marked = false;  // the sequence's flag bit 0
  uint32_t flags = 0;   // the sequence's flags without bit 0
  uint32_t weight = 0;
  const Bank::Sequence* sequence = nullptr;
};

struct IdleTable {
  IdleRecord records[IDLE_TABLE_CAPACITY];
  int count = 0;
};

// A random draw of 16 bits or fewer (SIMRAND_next, CRAND_rand).
using IdleRandom = uint32_t (*)();
// The platform generator (CRAND_rand): the draws of bodies outside a match.
uint32_t PlatformIdleRandom();

// What an idle choice reads of the body: its idle flags and its generator.
struct IdleChoiceBody {
  uint32_t idleFlags = 0;
  IdleRandom random = PlatformIdleRandom;
};

// Rebuilds the idle table from the main bank's idle sequences in bank
// order, and numbers bodies from 1 again (Bank::ResetBodySerials). The
// table keeps the first IDLE_TABLE_CAPACITY; one line names how many more
// were left out. An empty or missing bank leaves the table empty. Returns
// the count kept.
int BuildIdleTable();
// Empties the table (the animation system's shutdown: its records point
// into the bank).
void ClearIdleTable();
const IdleTable& GetIdleTable();

// Frames of standing still before the next idle: 60 + draw mod 500, so 60
// to 559.
int32_t NextIdleThreshold(IdleRandom random);

// The idle to play: a new sequence node (anim/nodectrl.h) with one
// reference, rate 0.85 to 1.04, mirrored by the draw unless the record
// forbids it, from frame 0 or, with randomStart, from a random frame of the
// sequence (0 for a sequence shorter than one frame; the draw is taken all
// the same). Without an admitted record the bank's "DEFAULT_IDLE" plays
// from frame 0. Null when there is neither (the caller keeps what it
// plays), or when the pool is exhausted.
Bank::SequenceNodeController* ChooseIdle(const IdleChoiceBody& body, bool randomStart);

// The chooser (anim/figure.h) that keeps a standing body in idles: as each
// idle ends the next one blends in over 35 frames, from its first frame,
// and the chooser stays the body's chooser; the heading and the curve are
// left as the body gathered them. data is the body's IdleChoiceBody (null:
// no flags and the platform generator). Out gets null when ChooseIdle gives
// nothing.
AnimationController** IdleChooser(AnimationController** out, Bank::AnimatedBody* body,
                                        AnimationController* current, float* heading, float* blendFrames,
                                        int32_t* curve, Bank::Chooser* next, void* data);

}  // namespace Animation
