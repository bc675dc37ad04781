// The dribble touch tables: four look-up structures built once from the main
// sequence bank at the animation system's start (Animation::Init) and read
// while a match runs by the dribble controller and the player-action code:
//   - the touch table: the measured dribble touches, one contact record each
//     (the heads of their alternative groups among the plain sequences of
//     kind 1, group 14 with flag bit 0 that have a phase event and an own
//     request speed of at most 8), at most DRIBBLE_TOUCHES;
//   - the named touches (sprint turns, traps), bound by name, with the
//     left-leg twin where a touch has one;
//   - the move table: {key, sequence} of the heads of kind 1, group 14 with
//     any of flag bits 1 to 3, keyed by MoveKey (flags, own request speed,
//     phase event turn) and sorted by key, stably, so that equal keys keep
//     the bank's order and FindMove has one reproducible winner; at most
//     DRIBBLE_MOVES;
//   - the named direction blend sets (null when the bank has none).
// Sequences whose own follow-up request is not a sequence request (speed,
// phase, turn offset) have no values to read and are left out; so is a move
// without a phase event. A bank with more touches or moves than the tables
// hold keeps the first ones and one line says how many were left out.
//
// Measuring and binding a touch are the player-action code's
// (CONTACT_measureAnimation, CONTACT_bindAnimation), and the draw on ties is
// the match's generator: the match hands them in through ContactServices
// before the animation system starts; without them the records keep the
// animation system's own fields and ties go to the first alternative.
//
// Main thread only; nothing here allocates.
#pragma once

#include <cstdint>

#include "anim/contactrecord.h"
#include "anim/seqfwd.h"

namespace Animation {

namespace Bank {
class SequenceBank;
}

constexpr int DRIBBLE_TOUCHES = 64;
constexpr int DRIBBLE_MOVES = 512;
// The match's kind and group words of the dribbling sequences.
constexpr int DRIBBLE_KIND = 1;
constexpr int DRIBBLE_GROUP = 14;

// A contact record followed by what the dribble plays: the heading change
// the touch makes (turns), its speed, the speed of its default follow-up's
// request, and the sequence that plays it.
struct DribbleContact {
  ContactAnimation contact;
  float turn;
  float speed;
  float followUpSpeed;
  const Bank::Sequence* sequence;
};

enum NamedTouch : int {
  TOUCH_JOG_TO_SPRINT,
  TOUCH_SPRINT_TURN_45L,
  TOUCH_SPRINT_TURN_45R,
  TOUCH_FAR_SPRINT_TURN_45L,
  TOUCH_FAR_SPRINT_TURN_45R,
  TOUCH_STRETCHED_TURN_45L,
  TOUCH_STRETCHED_TURN_45R,
  TOUCH_HALF_TURN_GOOD,
  TOUCH_HALF_TURN_BAD,
  TOUCH_FAST_FOOT_TRAP,
  TOUCH_FAST_CLOSE_TRAP,
  TOUCH_SLOW_FOOT_TRAP,
  TOUCH_SLOW_CLOSE_TRAP,
  NAMED_TOUCHES
};

enum NamedDribbleSet : int {
  SET_DRIBBLE_MOVEGROUP,
  SET_DRIBBLE_JOSTLE,
  SET_PRESHOT_ANTICIPATION_L,
  SET_PRESHOT_ANTICIPATION_R,
  SET_PLAYER_WALK,
  NAMED_DRIBBLE_SETS
};

// The bank names of a named touch (twin null without one) and of a named set.
struct NamedTouchNames {
  const char* name;
  const char* twin;
};
const NamedTouchNames& NamedTouchName(int touch);
const char* NamedDribbleSetName(int set);

struct DribbleMove {
  uint32_t key[2];  // the packed key; the second word is 0
  const Bank::Sequence* sequence;
};

struct DribbleTables {
  DribbleContact touches[DRIBBLE_TOUCHES];
  int touchCount;
  DribbleContact named[NAMED_TOUCHES];
  DribbleMove moves[DRIBBLE_MOVES];
  int moveCount;
  const Bank::Sequence* sets[NAMED_DRIBBLE_SETS];
};

// The player-action code's services the tables use (any may be null).
struct ContactServices {
  void (*measure)(const Bank::Sequence* sequence, ContactAnimation* record, const Bank::Sequence* twin);
  void (*bind)(const char* name, ContactAnimation* record, const char* twin);
  uint32_t (*draw)();
};
// Copies the services (null: none).
void SetContactServices(const ContactServices* services);

// The tables as the last build left them (empty before the first).
const DribbleTables& GetDribbleTables();

// Builds every table from the bank (the main bank the match reads; any
// other bank, or null, leaves them empty).
void BuildDribbleTables(const Bank::SequenceBank* bank);
// Fills the record from a dribble touch: false (the record untouched) when
// the sequence has no phase event, its own request is no sequence request
// or asks a speed above 8. Otherwise speed, turn (the phase event's turn),
// follow-up speed and sequence are set, the player-action code measures
// the rest, and the approach direction is 0.
bool MeasureTouch(const Bank::Sequence* sequence, DribbleContact* record);
// Binds a named touch (and its twin, name or null): turn 0, speed the
// measured approach speed; a kind-0 record plays the height set's member
// for height 0 and turn 0, a kind-2 record its sequence with that
// sequence's phase-event turn and follow-up speed; a kind-1 record keeps
// no sequence.
void BindNamedTouch(const char* name, DribbleContact* record, const char* twin);

// The packed key: bits 5 and up the flags AND 0x1FFF, bits 3-4 the speed
// class, bits 0-2 the direction's octant; out[1] = 0.
void MoveKey(uint32_t flags, float speed, float direction, uint32_t out[2]);
// The first move of the key, played at the alternative nearest the phase;
// null when the table has no move of that key.
const Bank::Sequence* FindMove(uint32_t flags, float speed, float direction, float phase,
                               const Bank::SequenceBank* bank);
// Among the moves of the key, one whose flag bit 13 equals the mirror byte
// and that suits the side, else the best match found on the way (see the
// .cpp); its first alternative by phase 0, or null.
const Bank::Sequence* FindMoveSided(uint32_t flags, float speed, float direction, uint8_t mirror, float side,
                                    const Bank::SequenceBank* bank);
// By flag bits 13-16: x > 0 suits bits 14+15 or 13+16, x < 0 bits 14+16 or
// 13+15; otherwise (and when those fail) a sequence with neither bit 15 nor
// 16 suits any side.
bool SuitsSide(const Bank::Sequence* sequence, float x);
// Of the sequence's alternatives (itself included), the one whose own
// request's phase is nearest the phase (half-turn difference); ties within
// 0.001 draw: the n-th tied one replaces the choice when the 16-bit draw
// over 65535 exceeds 1/n. The generator is drawn only on ties. Null for a
// null sequence or one without an alternative to measure.
const Bank::Sequence* PickAlternativeByPhase(const Bank::Sequence* sequence, float phase);

}  // namespace Animation
