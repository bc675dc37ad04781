// The sequence bank: the animation sequences the match plays, found by name
// or by kind and group. Until the animation system's own data arrives the
// bank is synthetic: "seqbank.bin" in the match archive, compiled by
// tools/seqbank from the text tables under tools/data_anim/. Its sequences
// carry no motion data, only what the match reads: flags, duration, speed,
// turn and the events (contact 27, strike or receive 28, ball in the hands
// 53 and 54, ...). Move groups are entries like any other, found by name.
//
// "seqbank.bin", all numbers little-endian:
//   0   "KSQB"
//   4   u16 version (1)
//   6   u16 sequence count N
//   8   u32 event count E (all sequences)
//   12  N sequence records of 56 bytes:
//         0  name, 32 bytes, NUL-terminated within them
//         32 u16 kind, 34 u16 group, 36 u32 flags
//         40 u16 duration (ticks, at least 1), 42 u16 first event index
//         44 f32 speed (units a tick), 48 f32 turn (turns over the duration)
//         52 u8 event count, 53..55 zero
//   12 + 56 N: E event records of 20 bytes:
//         0 u16 type, 2 u16 time (ticks), 4 i16 frame offset, 6 u16 distance,
//         8 u16 height, 10 u16 end time, 12 f32 angle (turns),
//         16 u16 bone, 18 u16 zero
// A sequence's events are the event records first .. first + count - 1, in
// time order.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Animation {

constexpr char SEQBANK_MAGIC[5] = "KSQB";
constexpr int SEQBANK_VERSION = 1;
constexpr int SEQBANK_NAMEBYTES = 32;
constexpr size_t SEQBANK_HEADERBYTES = 12;
constexpr size_t SEQBANK_SEQUENCEBYTES = 56;
constexpr size_t SEQBANK_EVENTBYTES = 20;
constexpr int SEQBANK_MAXSEQUENCES = 1024;
constexpr int SEQBANK_MAXEVENTS = 8192;
// The bank's member in the match archive.
constexpr const char* SEQBANK_PATH = "data\\cmn\\be\\dress0.big|seqbank.bin";

// Event types the match reads.
enum SequenceEventType : uint16_t {
  SEQEVENT_PAIRSYNC = 14,
  SEQEVENT_CONTACT = 27,  // frame offset, angle, distance, height
  SEQEVENT_STRIKE = 28,   // the frame the foot or head meets the ball
  SEQEVENT_HANDS_FROM = 53,
  SEQEVENT_HANDS_UNTIL = 54,  // time .. end time, bone
};

struct SequenceEvent {
  uint16_t type;
  uint16_t time;
  int16_t frameOffset;
  uint16_t distance;
  uint16_t height;
  uint16_t endTime;
  float angle;
  uint16_t bone;
};

struct Sequence {
  char name[SEQBANK_NAMEBYTES];
  uint16_t kind;
  uint16_t group;
  uint32_t flags;
  uint16_t duration;
  float speed;
  float turn;
  uint8_t eventCount;
  const SequenceEvent* events;
  int index;  // the entry's index in the bank

  // The first event of the type, or null.
  const SequenceEvent* FindEvent(uint16_t type) const;
  // The distance and wrapped direction (turns, relative to the start
  // heading) the sequence moves between two times: it runs at its speed
  // while turning evenly through its turn.
  static void MotionBetween(const Sequence* s, float start, float end, float* direction, float* distance);
  // The turn it makes between two times; mirrored sequences turn the other
  // way.
  static float TurnBetween(const Sequence* s, float from, float to, bool mirror);
  // The placing of a paired sequence relative to this one (x, z offset and
  // turn); the synthetic sequences are played from one spot: all 0.
  static void OffsetTo(const Sequence* s, const Sequence* other, float* dx, float* dz, float* turn);
};

class SequenceBank {
 public:
  // Reads a bank image; every count, offset and name is checked against the
  // image first. On failure the bank is left empty and false is returned
  // with a message in error (capacity bytes, may be null). The records are
  // copied: the image may be freed afterwards.
  static bool Load(const uint8_t* image, size_t size, char* error, size_t capacity);
  // Loads the bank file (SEQBANK_PATH at AI init) and reads it as Load
  // does; the file's block is freed again.
  static bool LoadFile(const char* path, char* error, size_t capacity);
  // Empties the bank.
  static void Clear();
  static int Count();
  static const Sequence* Get(int index);

  // The entry of that name (case-sensitive) or null; index out gets its
  // index (-1 when absent), may be null.
  static const Sequence* FindByName(const char* name, int* index = nullptr);
  // Starts a search by kind and group (group 0xFFFF: any group). With exact
  // the entry's flags must equal mask; otherwise every bit of mask must be
  // set in them. Gives the first match or null; FindNext the next.
  static const Sequence* FindFirst(int kind, int group, uint32_t mask, bool exact);
  static const Sequence* FindNext();
};

}  // namespace Animation
