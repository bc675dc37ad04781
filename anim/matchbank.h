// The match's view of the main sequence bank (anim/animbank.h,
// "animlist.bin"): the match holds the bank's entries
// (Animation::Bank::Sequence) and asks them what the bank has no field for
// through the adapters declared with the entry and defined here, which read
// the main bank's auxiliary block: the match's kind, group and category
// words, the event fields without room in their format, and each
// sequence's turn and travel direction, read only when its clips carry no
// root tracks (a bank read without the animation data, which then moves
// evenly at its speed): the tracks give the turn and every travel
// otherwise.
//
// A node is a plain sequence (node kind 1), a variant (3, a member of a
// group of directional variants), a special member (4) or a group (7) whose
// members are other nodes. Groups are the bank's sequence sets: a group of
// variants a value blend set (entry kind 3), any other group a sequence set
// (7); every other node is a clip sequence (kind 1) of one clip as long as
// the sequence. The locomotion sets (speed and direction blend sets, kinds
// 5 and 6) answer as groups without members, as long as their longest
// cycle.
//
// Where each of the match's fields lives in the bank:
//   name, flags                 the entry's common record
//   node kind                   the entry kind: a clip that is a member of a
//                               value blend set is a variant, one that is a
//                               member of a sequence set and carries flag
//                               0x100 a special member, any other clip plain
//   category, kind, group       the entry's bank group: one for each
//                               category, kind and group of the sources,
//                               whose words the auxiliary group table gives
//   duration                    the clip's length; a group's, its longest
//                               member's
//   speed, start phase          the own follow-up record (a sequence
//                               request for the entry itself): the
//                               request's speed and phase
//   blend                       the own follow-up record's blend frames
//                               (first parameter)
//   next                        the default follow-up record: a node
//                               request for the target entry
//   links                       link i: label i, a follow-up record whose
//                               target is the linked entry
//   alternatives                the entry heads an alternatives chain of
//                               itself and its alternatives in order; an
//                               alternative shared by several heads is a
//                               link labelled 0xA000 + its place instead
//   members                     the set's member table
//   events                      type, time as frame; the other fields in
//                               their type's format (FindSequenceEventSlot)
//                               or, where the format has no room, in the
//                               auxiliary event record
// The auxiliary block, little-endian:
//   0   "KSQA", 4 u16 version (4), 6 u16 view count V (the entry count),
//   8   u32 auxiliary event record count X, 12 u16 group count G (the
//       bank's), 14 two zero bytes
//   16  G group records of 8 bytes, by bank group: 0 u8 category, 1 zero
//         byte, 2 u16 kind, 4 u16 group, 6 two zero bytes
//   16 + 8 G: V view records of 12 bytes, one a bank entry in the bank's
//         order: 0 f32 turn, 4 f32 travel direction (both for a sequence
//         without root tracks), 8 u32 first auxiliary event record
//   then X auxiliary event records of 24 bytes, one an event in view
//         order: 0 s16 frame offset, 2 u16 distance, 4 u16 height, 6 u16
//         end time, 8 u16 bone, 10 u16 zero, 12 f32 angle, 16 f32 below,
//         20 f32 above (a field its format holds is 0 here)
#pragma once

#include <cstddef>
#include <cstdint>

#include "anim/animbank.h"

namespace Animation {

constexpr char SEQBANK_AUX_MAGIC[5] = "KSQA";
constexpr int SEQBANK_AUX_VERSION = 4;
constexpr size_t SEQBANK_AUX_HEADERBYTES = 16;
constexpr size_t SEQBANK_AUX_GROUPBYTES = 8;
constexpr size_t SEQBANK_AUX_VIEWBYTES = 12;
constexpr size_t SEQBANK_AUX_EVENTBYTES = 24;
constexpr uint16_t SEQBANK_ALTERNATIVE_LABEL = 0xA000;
constexpr int SEQBANK_NAMEBYTES = 48;
constexpr int SEQBANK_MAXSEQUENCES = 2048;
constexpr int SEQBANK_MAXEVENTS = 8192;
constexpr int SEQBANK_MAXREFERENCES = 8192;
constexpr uint16_t SEQBANK_NONE = 0xFFFF;
// The main bank's member in the match archive.
constexpr const char* SEQBANK_PATH = "data\\cmn\\be\\dress0.big|animlist.bin";

// The event fields a format holds: field, offset in the file record and in
// the memory record (both from the record's start), encoding.
enum SequenceEventField : uint8_t {
  SEQFIELD_OFFSET,
  SEQFIELD_DISTANCE,
  SEQFIELD_HEIGHT,
  SEQFIELD_END,
  SEQFIELD_BONE,
  SEQFIELD_ANGLE,
  SEQFIELD_BELOW,
  SEQFIELD_ABOVE,
  SEQFIELD_COUNT
};
enum SequenceEventEncoding : uint8_t {
  SEQENC_U16,
  SEQENC_S16,
  SEQENC_U32,
  SEQENC_F32,
  SEQENC_WHOLE_F32,  // an integer field as a float
};
struct SequenceEventSlot {
  uint8_t format, field, fileAt, memoryAt, encoding;
};
// The slot of a field in a format, or null: a field without a slot in its
// event's format goes to the auxiliary event record.
const SequenceEventSlot* FindSequenceEventSlot(int format, int field);

// Node kinds.
enum SequenceNodeKind : uint8_t {
  SEQNODE_PLAIN = 1,
  SEQNODE_VARIANT = 3,
  SEQNODE_SPECIAL = 4,  // a group member chosen only on request (flag 0x100)
  SEQNODE_GROUP = 7,
};
constexpr uint32_t SEQFLAG_SPECIAL = 0x100;

// Bank-entry kinds the nodes answer to (a group of variants is a value
// blend set in the bank, but answers as a sequence set).
constexpr int SEQENTRY_CLIP = 1;
constexpr int SEQENTRY_VARIANTS = 3;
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

// A bank or own travel: how far (the bank travel: how fast) and which way
// the sequence carries the body, and the running phase it starts at.
struct SequenceEntry {
  float travelDistance;
  float travelDirection;  // turns
  float startPhase;       // turns
};

class SequenceBank {
 public:
  // Reads a bank image ("animlist.bin") into the main bank (anim/animbank.h,
  // which checks the image) and builds the view from it and its auxiliary
  // block, whose counts, indices and values are checked too. On failure the
  // view and the main bank keep what they held, false is returned and one
  // line describing the fault is written to error (capacity bytes, may be
  // null). Nothing points into the image afterwards. The bank records the
  // evaluator context (anim/startup.h).
  static bool Load(const uint8_t* image, size_t size, char* error, size_t capacity,
                   const void* evaluatorContext = nullptr);
  // Loads the bank file (SEQBANK_PATH at the animation system's start) and
  // reads it as Load does; the file's block is freed again.
  static bool LoadFile(const char* path, char* error, size_t capacity, const void* evaluatorContext = nullptr);
  // Empties the view and releases the main bank.
  static void Clear();
  static int Count();
  static const Bank::Sequence* Get(int index);
  // The entry at index (taken modulo 65536) when it is a clip sequence; false
  // and null otherwise.
  static bool GetSequenceAt(uint32_t index, const Bank::Sequence** out);

  // The entry of that name (case-sensitive) or null; index out gets its
  // index (-1 when absent), may be null.
  static const Bank::Sequence* FindByName(const char* name, int* index = nullptr);
  // out = FindByName(name) (the main bank's entry; bank names the bank
  // asked, which the match holds one of); true when found.
  static bool FindByNameChecked(const Bank::SequenceBank* bank, const Bank::Sequence** out, const char* name);
  // Starts a search over the nodes of a node kind (1 the plain sequences),
  // kind and group (group 0xFFFF: any group): it walks the bank's runs of
  // the bank groups whose words answer, in the bank's order. A
  // sequence matches when its flags share a bit with a positive mask, when
  // it carries no flags for a mask of 0, and always for a negative mask;
  // with exact every bit of the mask must be set as well (a mask of -1
  // clears exact). Gives the first match or null; FindNext the next.
  static const Bank::Sequence* FindFirst(int nodeKind, int kind, int group, int32_t mask, bool exact);
  static const Bank::Sequence* FindNext();
  // The travel direction the auxiliary block gives the entry (turns from
  // its facing): the way a sequence without root tracks moves (0 for an
  // entry of another bank).
  static float EvenDirection(const Bank::Sequence* s);
  // The first frame blend set (entry kind 4) in bank order that holds the
  // clip sequence, or null: the set a move planned on one member plays on.
  static const Bank::FrameBlendSet* FrameSetOf(const Bank::Sequence* member);
};

// The main bank's entry at index (a bank entry index, taken modulo 65536),
// or null: requests and GetSequenceAt name bank entries.
const Bank::Sequence* SequenceAtBankEntry(uint32_t index);
// The main bank the match reads, or null.
const Bank::SequenceBank* SequenceMainBank();

}  // namespace Animation
