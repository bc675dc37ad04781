// Controller state records: how a replay keeps a figure's animation without
// keeping its controllers. Every recorded frame stores, per figure, the
// record its root controller writes (SaveState); playback rebuilds the pose
// from two consecutive records and a factor (PoseFromStateRecords).
//
// A record is a run of 32-bit little-endian words. Its first word is the
// global id of a bank entry (bank number << 16 | index), or one of:
//   -1  a cross-fade: -1, size, the current child's record, then either
//       the previous child's record, the fade's factor (float) and curve,
//       or the closing word -2. The size counts from the -1 word up to the
//       factor (or the closing -2): 8 + the children's bytes.
//   -2  an absent part (the closing word of a cross-fade without a fade).
//   -3  a child that poses nothing (16 bytes: -3 and three zero words): a
//       controller playing an entry without a record of its own, or an
//       empty current slot while the previous one still fades out.
// Records by the entry's kind:
//   kind 1 (clip sequence)        id, mirror (0/1), time, turn          16
//   kind 3 (value blend set)      id, mirror, time, turn, key value     20
//   kind 4 (frame blend set)      id, time, turn, wanted frame (int),
//                                 mirror                                20
//   kind 6 (direction blend set)  id, speed, phase, facing heading,
//                                 travel heading                        20
// Times are sequence frames, turns and headings in turns. A figure's root
// state is its two look-at words (floats) followed by the root's record.
//
// A root state never passes STATE_SLOT_BYTES (the room a replay keeps per
// figure per frame): when the whole record would not fit, the cross-fades
// keep their current branch only (closing word -2), the outermost first,
// until it does; such saves are counted (StateRecordCounts).
//
// Reading is bounded by the record's end: a size word, child or kind that
// does not fit, or an id that names no entry, makes the record pose nothing
// (the rest pose); nothing is read outside [record, record + bytes).
#pragma once

#include <cstdint>

namespace Animation {

class AnimationController;
struct PoseRecord;
struct SlotSet;

namespace Bank {
class PartCache;
}  // namespace Bank

constexpr uint32_t STATE_SLOT_BYTES = 148;
constexpr int32_t STATE_CROSSFADE = -1;
constexpr int32_t STATE_ABSENT = -2;
constexpr int32_t STATE_NOTHING = -3;
constexpr uint32_t STATE_CLIP_BYTES = 16;
constexpr uint32_t STATE_SET_BYTES = 20;  // kinds 3, 4 and 6
constexpr uint32_t STATE_LOOKAT_BYTES = 8;

// AnimationController::SaveState (anim/controller.h) writes a figure's root
// state: the root's look-at words when it is a cross-fade (else two zero
// words), then its record, within the room it is given.

// The -3 record in place of a child that poses nothing.
void WriteNothingState(uint8_t** cursor, uint32_t* bytes);

// How many cross-fades a controller's record keeps whole, from the
// outermost: the writers of cross-fade records read it (SaveState sets it
// while it writes; -1, every one whole, otherwise).
int StateRecordTrimDepth();
// The nesting depth of the cross-fade record being written (the writers
// step it in and out).
int EnterStateCrossFade();
void LeaveStateCrossFade();

// What SaveState has done since the counts were last cleared.
struct StateRecordCounts {
  uint64_t saved = 0;
  uint64_t trimmed = 0;   // saves whose record was cut to fit the slot
  uint32_t largest = 0;   // the largest untrimmed root state, bytes
};
StateRecordCounts& StateRecordStats();

// Little-endian words of the records.
void PutStateWord(uint8_t* at, uint32_t w);
void PutStateFloat(uint8_t* at, float f);

// One record (no look-at words) into the slot set through the part caches
// (four, anim/figure.h); flag bit 0 adds the face and hand layers. Returns
// false when the record poses nothing (malformed, unknown id, -2 or -3).
bool EvaluateStateRecord(SlotSet* pose, const uint8_t* record, uint32_t bytes, Bank::PartCache* caches,
                         uint32_t flags);
// Records A and B (no look-at words) at factor f into the slot set: the
// same playback on both sides interpolates its parameters (a clip looped
// between them wraps, turns go the short way, a wanted frame is
// truncated); different ones blend the two poses by f. B may be null.
bool InterpolateStateRecords(SlotSet* pose, const uint8_t* a, uint32_t aBytes, const uint8_t* b, uint32_t bBytes,
                             float f, Bank::PartCache* caches, uint32_t flags);

// A figure's 26 body matrices (4x4, row order, as the manager's body
// palette at the origin: records are position independent) from root
// states A and B (B may be null) at factor f: the look-at words lerped,
// B's record alone from f >= 1, A's alone without B, the two interpolated
// otherwise; the pose evaluated with the tolerance (bit 0 of flags: every
// part), then the look-at turn of the head. A record that poses nothing
// gives the rest pose. False, matrices untouched, without the manager's
// figure or a free slot set or pose record.
bool PoseFromStateRecords(float* matrices, const uint8_t* a, uint32_t aBytes, const uint8_t* b, uint32_t bBytes,
                          float f, Bank::PartCache* caches, uint32_t flags, float tolerance);
// The same into a pose record (the bones before the matrices).
bool PoseRecordFromStateRecords(PoseRecord* out, const uint8_t* a, uint32_t aBytes, const uint8_t* b,
                                uint32_t bBytes, float f, Bank::PartCache* caches, uint32_t flags, float tolerance);

}  // namespace Animation
