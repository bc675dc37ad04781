// The sequence bank: the animation sequences the match plays, found by name
// or by kind and group. Until the animation system's own data arrives the
// bank is synthetic: "seqbank.bin" in the match archive, compiled by
// tools/seqbank from the text tables under tools/data_anim/. Its sequences
// carry no key frames, only what the match reads: node kind and members,
// flags, category, duration, the travel of their bank and own entries, even
// motion and turn, follow-up, alternatives, links and the events (contact
// 27, strike or receive 28, phase 21, ball in the hands 53 and 54, ...).
//
// A node is a plain sequence (node kind 1), a variant (3, a member of a
// group of directional variants), a special member (4) or a group (7) whose
// members are other nodes; no group contains itself, however deeply.
//
// "seqbank.bin", all numbers little-endian (docs/seqbank.md has the worked
// example):
//   0   "KSQB"
//   4   u16 version (3)
//   6   u16 sequence count N
//   8   u32 event count E (all sequences)
//   12  u32 reference count R (all member, alternative and link lists)
//   16  N sequence records of 104 bytes:
//         0  name, 48 bytes, NUL-terminated within them
//         48 u8 node kind (1, 3, 4 or 7), 49 u8 category
//         50 u16 kind, 52 u16 group, 54 u16 duration (ticks, at least 1)
//         56 u32 flags
//         60 f32 speed (units a tick), 64 f32 turn (turns over the duration)
//         68 f32 blend (ticks)
//         72 f32 bank travel distance, 76 f32 bank travel direction (turns),
//         80 f32 bank start phase (turns)
//         84 f32 own travel distance, 88 f32 own travel direction (turns)
//         92 u16 follow-up sequence index (0xFFFF: none)
//         94 u16 first event index, 96 u16 first reference index
//         98 u8 event count, 99 u8 member count, 100 u8 alternative count,
//         101 u8 link count, 102 u8 loop-back (0 or 1), 103 u8 zero
//   16 + 104 N: E event records of 28 bytes:
//         0 u16 type, 2 u16 time (ticks), 4 i16 frame offset, 6 u16 distance,
//         8 u16 height, 10 u16 end time, 12 f32 angle (turns; the phase
//         event's value), 16 u16 bone, 18 u16 zero, 20 f32 below, 24 f32
//         above (turns, not negative: the phase event's window reaches from
//         angle - below to angle + above; 0 on other events)
//   16 + 104 N + 28 E: R u16 sequence indices. A sequence's references start
//         at its first reference index: its members, then its alternatives,
//         then its links.
// A sequence's events are the event records first .. first + count - 1, in
// time order.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Animation {

constexpr char SEQBANK_MAGIC[5] = "KSQB";
constexpr int SEQBANK_VERSION = 3;
constexpr int SEQBANK_NAMEBYTES = 48;
constexpr size_t SEQBANK_HEADERBYTES = 16;
constexpr size_t SEQBANK_SEQUENCEBYTES = 104;
constexpr size_t SEQBANK_EVENTBYTES = 28;
constexpr size_t SEQBANK_REFERENCEBYTES = 2;
constexpr int SEQBANK_MAXSEQUENCES = 2048;
constexpr int SEQBANK_MAXEVENTS = 8192;
constexpr int SEQBANK_MAXREFERENCES = 8192;
constexpr uint16_t SEQBANK_NONE = 0xFFFF;
// The bank's member in the match archive.
constexpr const char* SEQBANK_PATH = "data\\cmn\\be\\dress0.big|seqbank.bin";

// Node kinds.
enum SequenceNodeKind : uint8_t {
  SEQNODE_PLAIN = 1,
  SEQNODE_VARIANT = 3,
  SEQNODE_SPECIAL = 4,  // a group member chosen only on request (flag 0x100)
  SEQNODE_GROUP = 7,
};
constexpr uint32_t SEQFLAG_SPECIAL = 0x100;

// Bank-entry kinds the synthetic nodes answer to.
constexpr int SEQENTRY_CLIP = 1;
constexpr int SEQENTRY_SET = 7;

// Event types the match reads.
enum SequenceEventType : uint16_t {
  SEQEVENT_PAIRSYNC = 14,
  SEQEVENT_PHASE = 21,    // angle: the member's direction in its group
  SEQEVENT_CONTACT = 27,  // time: ticks to contact; angle, distance, height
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
  // The phase window's extents either side of the angle (turns).
  float below = 0.0f;
  float above = 0.0f;
};

// A bank or own entry: how far and which way the sequence carries the body,
// and the running phase it starts at.
struct SequenceEntry {
  float travelDistance;
  float travelDirection;  // turns
  float startPhase;       // turns
};

struct Sequence {
  char name[SEQBANK_NAMEBYTES];
  uint8_t nodeKind;
  uint8_t category;
  uint16_t kind;
  uint16_t group;
  uint32_t flags;
  uint16_t duration;
  float speed;
  float turn;
  float blend;
  SequenceEntry bank;
  SequenceEntry own;  // start phase unused (0)
  const Sequence* next;  // follow-up, or null
  bool loopBack;
  uint8_t eventCount;
  uint8_t memberCount;
  uint8_t alternativeCount;
  uint8_t linkCount;
  const SequenceEvent* events;
  const Sequence* const* members;
  const Sequence* const* alternatives;
  const Sequence* const* links;
  int index;  // the entry's index in the bank

  // The first event of the type, or null.
  const SequenceEvent* FindEvent(uint16_t type) const;
  // The contact event (type 27), or null.
  const SequenceEvent* FindEventType27() const { return FindEvent(SEQEVENT_CONTACT); }
  // The phase value (event 21's angle) through out; false without one.
  bool GetPhaseEvent(float* out) const;
  // Whether the phase window of event 21 (angle - below .. angle + above,
  // compared as a wrapped turn) holds the turn; false without the event.
  // A window whose extents add up to a whole turn holds every turn.
  bool PhaseWindowHolds(float turn) const;
  bool IsLoopBack() const { return loopBack; }
  // The bank-entry kind: groups are sequence sets (7), every other node a
  // clip sequence (1).
  int GetKind() const { return nodeKind == SEQNODE_GROUP ? SEQENTRY_SET : SEQENTRY_CLIP; }
  const Sequence* GetNext() const { return next; }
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
  // Over a group's members (one level): the highest and lowest contact
  // height and the lowest and highest phase value; starting from 0, the
  // largest float, 0.5 and -0.5.
  void GetMemberExtremes(float* maxHeight, float* minHeight, float* minDirection, float* maxDirection) const;
};

// The member of a variant group the bank plays for a request: without one
// (heading null) the first member; otherwise the member whose phase value is
// nearest the heading among those whose contact takes a ball at that height
// (from 1.6 below to 8.0 above its contact height). Null when none fits or
// the group has no members.
const Sequence* FindSequenceAlternative(const Sequence* group, const float* heading, float height);

class SequenceBank {
 public:
  // Reads a bank image; every count, offset, index and name is checked
  // against the image first and member cycles are refused. On failure the
  // bank keeps what it held, false is returned and one line describing the
  // fault is written to error (capacity bytes, may be null). The records are
  // copied: the image may be freed afterwards.
  static bool Load(const uint8_t* image, size_t size, char* error, size_t capacity);
  // Loads the bank file (SEQBANK_PATH at AI init) and reads it as Load
  // does; the file's block is freed again.
  static bool LoadFile(const char* path, char* error, size_t capacity);
  // Empties the bank.
  static void Clear();
  static int Count();
  static const Sequence* Get(int index);
  // The entry at index (taken modulo 65536) when it is a clip sequence; false
  // and null otherwise.
  static bool GetSequenceAt(uint32_t index, const Sequence** out);

  // The entry of that name (case-sensitive) or null; index out gets its
  // index (-1 when absent), may be null.
  static const Sequence* FindByName(const char* name, int* index = nullptr);
  // Starts a search by kind and group (group 0xFFFF: any group). With exact
  // the entry's flags must equal mask; otherwise every bit of mask must be
  // set in them. Gives the first match or null; FindNext the next.
  static const Sequence* FindFirst(int kind, int group, uint32_t mask, bool exact);
  // Starts a search over the plain sequences (node kind 1) of a kind in any
  // group whose flags share at least one bit with mask, or, for a mask of
  // 0, carry no flags at all. FindNext continues it.
  static const Sequence* FindFirstPlain(int kind, uint32_t mask);
  static const Sequence* FindNext();
};

}  // namespace Animation
