// The sequence bank: the catalogue of everything a figure can play, read
// from "animlist.bin" (the main bank) or a presentation archive's ".bnk".
//
// A bank holds N entries of nine kinds (0 the bare sequence record, never
// stored; 1 clip sequence, 2 presentation sequence, 3 value blend set, 4
// frame blend set, 5 speed blend set, 6 direction blend set, 7 sequence set,
// 8 camera track), M groups, K follow-up records, one descriptor a entry
// (place, heading and the alternatives chain) and the names in ascending
// order. Up to five banks are registered at once; an entry's global id is
// (bank number << 16) | entry index.
//
// The file, little-endian, every record padded to 4 bytes from its own start
// (the header's padding counts from offset 4):
//   header, 28 bytes: u32 reserved, N, M, K, A (string pool bytes), B
//     (auxiliary block bytes), C (data area bytes the writer computed; the
//     loader sizes its own native records and ignores it)
//   string pool (A), auxiliary block (B, kept as bytes)
//   kind/group table: 9 x M s32, row by row from kind 0: the index of the
//     first entry of that kind and group, -1 for none
//   K follow-up records: f32 parameter, u16 request kind, u16 first
//     parameter, u16 second parameter, u16 value, u16 target, u16 tag; kind
//     1 adds u16 start frame + 2 pad (20 bytes), kind 6 three 32-bit values
//     (28), any other kind nothing (16)
//   N descriptors of 24 bytes: u16 member, u16 next member (0xFFFF ends),
//     u16 group head, f32 x, y, z, heading, 2 pad
//   N entries: u32 kind, the common record (u32 name offset, u32 flags, u16
//     group, u16 link count L, u8 event count E, pad; L u16 labels, L u16
//     follow-up indices, u16 own follow-up index, pad; a follow-up record;
//     E events), then the kind's payload
//   N u32 entry indices in ascending name order.
// An event starts with u16 type (0..54) and s16 frame; the type selects one
// of 18 formats (EventFormatOf), which fixes its size in the file
// (EventFileBytes) and the fields after type and frame.
//
// Loading checks the image against every count, size and offset before it
// builds anything: string offsets and their terminators, follow-up and
// descriptor indices, alternatives chains (no cycles), event types, the
// kind/group table, and the name order
// (strictly ascending, so no name repeats). A malformed image is refused with
// one line naming the fault, and a bank being reloaded keeps what it held.
#pragma once

#include <cstddef>
#include <cstdint>

#include "anim/controller.h"

struct HASHTABLE;

namespace Animation {
struct SequenceEvent;
struct SequenceEntry;
struct SlotSet;
}  // namespace Animation

namespace Animation::Bank {

constexpr int BANK_TABLE_SIZE = 5;
constexpr int ENTRY_KINDS = 9;
constexpr int EVENT_TYPES = 55;
constexpr int EVENT_FORMATS = 18;
constexpr uint16_t NONE = 0xFFFF;
constexpr size_t HEADER_BYTES = 28;
constexpr size_t DESCRIPTOR_BYTES = 24;
// The name hash holds at most this many names; larger banks are found
// through the name order first and hashed as they are looked up.
constexpr int NAME_HASH_CAPACITY = 1024;
// The main bank's member in the match archive.
constexpr const char* MAIN_BANK_PATH = "data\\cmn\\be\\dress0.big|animlist.bin";

enum EntryKind : uint32_t {
  KIND_SEQUENCE = 0,
  KIND_CLIP = 1,
  KIND_PRESENTATION = 2,
  KIND_VALUE_BLEND = 3,
  KIND_FRAME_BLEND = 4,
  KIND_SPEED_BLEND = 5,
  KIND_DIRECTION_BLEND = 6,
  KIND_SET = 7,
  KIND_CAMERA = 8,
};

// The format of an event type; -1 for a type of 55 or above.
int EventFormatOf(int type);
// Bytes an event of the format takes in the file (0 for format 12, which
// reads nothing); 0 for a format out of range.
size_t EventFileBytes(int format);
// Bytes of the memory record of the format (type and frame included).
size_t EventMemoryBytes(int format);
// Bytes a follow-up record of the request kind takes in the file.
size_t FollowUpFileBytes(uint16_t requestKind);
// The data area size a writer records in the header (field C) for the fixed
// object sizes of the kinds; the reader does not use it.
size_t EntryObjectBytes(uint32_t kind);

class SequenceBank;
class Sequence;

// A follow-up record: what to play after or instead of a sequence.
struct FollowUpRecord {
  uint16_t tag = 0;
  uint16_t target = NONE;  // entry index in the same bank
  uint16_t requestKind = 0;  // 1 node request, 6 sequence request, else none
  uint16_t value = 0;
  uint16_t param1 = 0;
  uint16_t param2 = 0;  // the blend curve
  float floatParam = 0.0f;
  uint16_t startFrame = 0;  // request kind 1
  uint32_t requestValues[3] = {0, 0, 0};  // request kind 6: speed, phase, turn offset (float bits)
  const SequenceRequestBase* request = nullptr;
};

// A bounds-checked little-endian cursor over a byte range: a read past the
// end gives 0, moves nothing and marks the stream failed.
struct ByteStream {
  const uint8_t* data = nullptr;
  size_t size = 0;
  size_t pos = 0;
  bool failed = false;
  uint32_t U32();
  float F32();
};

// A direction blend set's request: the set and the speed, phase and turn
// offset to start it with. Create plays the entry (the low 16 bits of the
// id, in the request's bank) on a play-sequence controller from the pool
// (anim/locomotion.h) with those values, count 1; an index that names no
// direction blend set of the bank (or no bank) makes nothing.
class SequenceRequest final : public SequenceRequestBase {
 public:
  // The values a request read from a bank takes in the file.
  static constexpr size_t STREAM_BYTES = 12;
  SequenceRequest(uint32_t id, const SequenceBank* bank, float speed, float phase, float turnOffset)
      : id_(id), bank_(bank), speed_(speed), phase_(phase), turnOffset_(turnOffset) {}
  // From the bank stream: the entry index and bank, then speed, phase and
  // turn offset (three floats, STREAM_BYTES of the stream).
  SequenceRequest(ByteStream& in, uint32_t index, const SequenceBank* bank)
      : id_(index), bank_(bank), speed_(in.F32()), phase_(in.F32()), turnOffset_(in.F32()) {}
  int GetType() const override { return SEQREQUEST_SEQUENCE; }
  AnimationController* Create(AnimationController** out) const override;
  uint32_t Id() const { return id_; }
  const SequenceBank* Bank() const { return bank_; }
  float Speed() const { return speed_; }
  float Phase() const { return phase_; }
  float TurnOffset() const { return turnOffset_; }

 private:
  uint32_t id_;
  const SequenceBank* bank_;
  float speed_, phase_, turnOffset_;
};

struct Descriptor {
  uint16_t member = 0;
  uint16_t next = NONE;
  uint16_t groupHead = 0;
  float position[3] = {0.0f, 0.0f, 0.0f};
  float heading = 0.0f;
};

// An event in its memory format: type, frame, then the format's fields as
// the accessors read them (offsets count from the record's start, so the
// first field after type and frame is at 4).
struct EventRecord {
  uint16_t type = 0;
  int16_t frame = 0;
  uint8_t format = 0;
  uint8_t bytes[56] = {};  // the memory record, type and frame included

  uint32_t U32(size_t at) const;
  uint16_t U16(size_t at) const;
  int16_t S16(size_t at) const;
  float F32(size_t at) const;
  uint8_t U8(size_t at) const { return at < sizeof bytes ? bytes[at] : 0; }
};

// Kind 1 payload records.
struct Clip {
  char animation[32] = {};
  int16_t start = 0, leadIn = 0, length = 0, inPoint = 0, outPoint = 0, overlap = 0, curve = 0;
  float headingOffset = 0.0f, rate = 0.0f;
  uint16_t flags = 0;
  // Resolved at load (anim/clipseq.h): the animation and its root-motion
  // track, the pre-roll turn J and the start heading K.
  const void* handle = nullptr;
  const void* rootTrack = nullptr;
  float preRoll = 0.0f, startHeading = 0.0f;
};
struct Layer {
  char animation[32] = {};
  uint8_t part = 0;
  int16_t origin = 0, start = 0, end = 0;
  float rate = 0.0f;
  const void* handle = nullptr;  // resolved at load
  const void* rootTrack = nullptr;
};
struct Effect {
  uint16_t type = 0;
  uint16_t values[3] = {0, 0, 0};  // type 0: start, end, curve; type 1: two values
  float floats[2] = {0.0f, 0.0f};  // type 0: offset x, z; type 1: one float
};
// Kind 2 payload.
struct PresMove {
  int16_t frame = 0, arrival = 0;
  float distance = 0.0f, direction = 0.0f, height = 0.0f;
  uint32_t spin = 0;
  bool ground = false;
};
class ClipSequence;
class SpeedBlendSet;
class DirectionBlendSet;

// A speed blend set's entry: index, A and B as the file gives them, and
// what the load computes when the index names an earlier clip sequence
// (else they stay 0): the sequence, its speed (its event 39's value, else B
// when not negative, else its natural speed), phase offset (A, 0 when
// negative), length (A + C of its last clip) and rate (speed over natural
// speed; 1 when it hardly moves).
struct SpeedEntry {
  uint16_t index = 0;
  float a = 0.0f, b = 0.0f;
  const ClipSequence* sequence = nullptr;
  float speed = 0.0f, phaseOffset = 0.0f, length = 0.0f, rate = 0.0f;
};
// A direction blend set's entry: index, speed cap and the phase-offset
// curve (speeds x, a negative one taking its default 0, 5 or 9, and phase
// offsets y), with the speed set the index names (an earlier kind-5 entry,
// else null) and the turn it covers (minus the set's direction, in [0, 1)).
struct DirectionEntry {
  uint16_t index = 0;
  float cap = 0.0f;
  float x[3] = {0, 0, 0}, y[3] = {0, 0, 0};
  const SpeedBlendSet* set = nullptr;
  float turn = 0.0f;
};
// A frame blend set's record of a member with a contact event (type 27):
// its frame, the event's two 16-bit values (a, b) and its value v.
struct FrameBlendMember {
  int32_t contactFrame = 0;
  float a = 0.0f, v = 0.0f, b = 0.0f;
  const Sequence* member = nullptr;
};
struct CameraKey {
  uint16_t time = 0, spare = 0, channel = 0, eventFlag = 0;
  float inValue = 0.0f, outValue = 0.0f, inTangent = 0.0f, outTangent = 0.0f;
};

// A bank entry: the common sequence record and its kind's payload, kept as
// data (playing it is the controllers' business).
class Sequence {
 public:
  virtual ~Sequence() = default;
  virtual uint32_t GetKind() const { return KIND_SEQUENCE; }
  // The request of the default follow-up record, or null.
  virtual const SequenceRequestBase* GetFollowUpRequest() const { return followUp.request; }

  const char* name = "";
  uint32_t id = 0;
  uint32_t flags = 0;
  uint16_t group = 0;
  uint16_t linkCount = 0;
  const uint16_t* linkLabels = nullptr;
  const uint16_t* linkFollowUps = nullptr;
  uint16_t ownFollowUp = NONE;
  uint8_t eventCount = 0;
  const EventRecord* const* events = nullptr;
  const SequenceBank* bank = nullptr;
  FollowUpRecord followUp;

  uint16_t Index() const { return static_cast<uint16_t>(id & 0xFFFF); }
  float GetBankHeading() const;
  void GetEndPosition(float* out) const;
  int CountAlternatives() const;
  uint16_t GetAlternativeIndex() const;
  // Member i of the alternatives group when it is a clip sequence, else null.
  const Sequence* GetAlternative(int i) const;
  // The group head when it is a clip sequence, else null.
  const Sequence* GetGroupHead() const;
  // The group head of any kind; null when out of range.
  const Sequence* PeekGroupHead() const;
  bool IsGroupHead() const;
  float HeadingDifference(const Sequence* other) const;
  void OffsetTo(const Sequence* other, float* distance, float* direction) const;
  // Against the group head; 0 when the head is not an entry of this bank.
  float HeadingChangeToGroupHead() const;
  void OffsetToGroupHead(float* distance, float* direction) const;
  int GetNumLinks() const { return linkCount; }
  // Link label i; 0 when i is not below the link count.
  uint16_t GetLink(int i) const;
  // The value of link i's follow-up record; -1 when i is not below the link
  // count or the record is missing.
  float GetLinkedValue(int i) const;
  const FollowUpRecord* GetBankEntry(int i, int offset) const;
  const FollowUpRecord* GetOwnEntry() const;
  const SequenceRequestBase* GetOwnEntryData() const;
  float GetFollowUpStartFrame() const;
  const Sequence* GetFollowUpTarget() const;
  // The first event of the type; false (out untouched) without one.
  bool FindEvent(uint16_t type, const EventRecord** out) const;
  bool FindEventType27(const EventRecord** out) const { return FindEvent(27, out); }
  bool GetPhaseEvent(const EventRecord** out) const { return FindEvent(21, out); }
  bool FindEventType20(const EventRecord** out) const { return FindEvent(20, out); }
  bool FindEventType42(const EventRecord** out) const { return FindEvent(42, out); }

  // The match's queries the bank has no field for: adapters over the main
  // bank's auxiliary block and the clips' root tracks (anim/matchbank.cpp). An entry of any other bank answers as a blank
  // record (no events, members, alternatives or links; duration 1).
  //
  // Node kind (SEQNODE_*), and the match's category, kind and group words.
  int GetNodeKind() const;
  int GetCategory() const;
  int GetKindCode() const;
  int GetGroupCode() const;
  // Length in ticks (a set's, its longest member's).
  int GetDuration() const;
  // Even speed (units a tick), turn (turns over the duration) and the
  // blend frames it starts with. The turn is the root tracks' over the
  // duration (wrapped); without tracks the auxiliary block's.
  float GetSpeed() const;
  float GetTurn() const;
  float GetBlend() const;
  // From the root tracks (without tracks, the even motion of the speed,
  // turn and travel direction): the bank travel is the pace (units a tick)
  // and way from the root's facing the body sets off at, with the start
  // phase; the own travel is where the whole sequence leaves the body
  // (distance, and direction from the start heading).
  SequenceEntry BankTravel() const;
  SequenceEntry OwnTravel() const;
  // The events with every field the match reads, in the bank's order.
  int GetEventCount() const;
  const SequenceEvent* GetEvent(int i) const;
  // The first event of the type, or null.
  const SequenceEvent* FindEvent(uint16_t type) const;
  // The contact event (type 27), or null.
  const SequenceEvent* FindEventType27() const { return FindEvent(27); }
  // The phase value (event 21's angle) through out (may be null); false
  // without one.
  bool GetPhaseEvent(float* out) const;
  // A set's members (its member table; a later one null), none for a clip.
  int GetMemberCount() const;
  const Sequence* GetMember(int i) const;
  // The turn alternatives (the sequence itself not counted).
  int AlternativeCount() const;
  const Sequence* Alternative(int i) const;
  // The linked sequences (alternatives not counted).
  int LinkCount() const;
  const Sequence* LinkTarget(int i) const;
  // Linked sequence i's follow-up record: its value is the tick after this
  // sequence starts on which the link is tried, its first parameter the
  // blend frames and its float parameter the turn offset (turns); null when
  // i is not below the link count.
  const FollowUpRecord* LinkRecord(int i) const;
  // The target of the default follow-up (a node request: a clip or a set),
  // or null.
  const Sequence* GetNext() const;
  // The distance and wrapped direction (turns, relative to the start
  // heading) the sequence moves between two times: a clip sequence's root
  // tracks' (anim/clipseq.h MotionBetween from the start heading); without
  // tracks (a bank read without the animation data) it runs at its speed
  // while turning evenly through its turn.
  static void MotionBetween(const Sequence* s, float start, float end, float* direction, float* distance);
  // The turn it makes between two times (wrapped, from the tracks as
  // above; else even over the duration); mirrored sequences turn the other
  // way.
  static float TurnBetween(const Sequence* s, float from, float to, bool mirror);
  // The placing of a paired sequence relative to this one (x, z offset and
  // turn); the sequences are played from one spot: all 0.
  static void OffsetTo(const Sequence* s, const Sequence* other, float* dx, float* dz, float* turn);
};

class ClipSequence final : public Sequence {
 public:
  uint32_t GetKind() const override { return KIND_CLIP; }
  uint8_t clipCount = 0, layerCount = 0, effectCount = 0;
  const Clip* clips = nullptr;
  const Layer* layers = nullptr;
  const Effect* effects = nullptr;
  // The end of the last clip (start + length), at least 0.
  int GetDuration() const;
};

class PresSequence final : public Sequence {
 public:
  uint32_t GetKind() const override { return KIND_PRESENTATION; }
  uint8_t moveCount = 0, presEventCount = 0;
  uint16_t clipSequence = 0;
  const PresMove* moves = nullptr;
  const EventRecord* presEvents = nullptr;
};

// Kinds 3, 4 and 7: a member table; members a file names past the loaded
// entries are null.
class SequenceSet : public Sequence {
 public:
  explicit SequenceSet(uint32_t kind) : kind_(kind) {}
  uint32_t GetKind() const override { return kind_; }
  uint8_t memberCount = 0;
  const Sequence* const* members = nullptr;

 private:
  uint32_t kind_;
};

class PartCache;

// The blend sets' queries (anim/seqset.cpp). Both kinds blend a lower and
// an upper member by a factor f in [0, 1]:
//   turn      WrapTurn(tL + WrapTurn(tU - tL) x f), the members' own
//             turns between the same times (never scaled);
//   position  each member's root travel from 0 to t as the point (d sin a,
//             d cos a), the two lerped by f (y 0);
//   motion    the distance between the blended positions at t0 and t1 and
//             its direction (atan2, turns, not wrapped) less the blended
//             turn from 0 to tRef;
//   pose      the lower member into the pose, the upper into a slot set of
//             the pose list cross-faded in with weight f (anim/figure.h's
//             EvaluateClipSequence through the part caches).
// Only clip-sequence members take part. A set with no member that can take
// part answers with its first member alone (factor 0), or with nothing: no
// motion, no turn, no pose.

// Kind 3: a set blended by its members' key values (event 42). The load
// computes the first member, the largest and smallest key value and the
// turn range of the members' phase records (event 21, else 20).
class ValueBlendSet final : public SequenceSet {
 public:
  ValueBlendSet() : SequenceSet(KIND_VALUE_BLEND) {}
  // The first member's default follow-up request.
  const SequenceRequestBase* GetFollowUpRequest() const override {
    return firstMember ? firstMember->GetFollowUpRequest() : nullptr;
  }
  // The first member's blend curve (its default follow-up's second
  // parameter); 0 without a first member.
  int32_t GetBlendCurve() const;

  // The members about the key k, clamped to [smallest, largest] first: a
  // member whose value equals k twice with factor 0; else the nearest
  // below (lower) and above (upper), f = (k - lower) / (upper - lower), the
  // first in table order winning ties. Members without a key value (event
  // 42) take no part; without any, the first member twice (or null).
  void Bracket(float k, const ClipSequence** lower, const ClipSequence** upper, float* factor) const;
  // The upper member when the factor is above 0.5, else the lower.
  const ClipSequence* Nearest(float k) const;
  // The first member's duration (anim/clipseq.h SequenceDuration); 0 when it
  // is no clip sequence.
  float FirstMemberDuration() const;
  float TurnBetween(float k, float t0, float t1, bool mirror) const;
  // (x, 0, z) into out.
  void PositionAt(float k, float t, bool mirror, float* out) const;
  void MotionBetween(float k, float t0, float t1, float tRef, bool mirror, float* distance, float* direction) const;
  // The blended pose at t started at the turn; layers adds the face and
  // hands (of both members).
  void Evaluate(float k, float turn, bool mirror, float t, Animation::SlotSet* pose, PartCache* caches,
                bool layers) const;

  const Sequence* firstMember = nullptr;
  float largest = -3.4028235e38f, smallest = 3.4028235e38f;
  float turnLow = 0.5f, turnHigh = -0.5f;
};

// Kind 4: a set blended by its members' contact frames; the load computes
// one record a member and the smallest and largest contact frame. Each
// member's time is scaled by its contact frame over the wanted frame w, so
// that every member makes its contact at w; a contact or wanted frame of 0
// scales by 1.
class FrameBlendSet final : public SequenceSet {
 public:
  FrameBlendSet() : SequenceSet(KIND_FRAME_BLEND) {}
  void GetRange(int* smallest, int* largest) const {
    *smallest = smallestContact;
    *largest = largestContact;
  }
  // Over the records in table order: the last whose frame is at most w is
  // the lower, the one of the smallest frame at least w the upper (the first
  // of equals). False when either is missing. Records of members without a
  // contact event take no part.
  bool Bracket(float w, const FrameBlendMember** lower, const FrameBlendMember** upper) const;
  // (w - lower frame) / (upper frame - lower frame), 0 for frames that do not
  // rise, with the two members (either may be null); 0 and null members
  // when the bracket fails.
  float Factor(float w, const ClipSequence** lower, const ClipSequence** upper) const;
  // The records' values a, v, b lerped at w (the upper record's when the
  // frames are less than 1 apart); false (out untouched) when the bracket
  // fails.
  bool InterpolateValues(float w, float* a, float* v, float* b) const;
  // The upper member when the factor is above 0.5, else the lower; when the
  // bracket fails the member of the record it found on one side, else the
  // first member; null when none is a clip sequence.
  const ClipSequence* Nearest(float w) const;
  // Member 0's own follow-up request's speed, phase and turn offset (a
  // sequence request); 0 without one.
  float GetFirstRequestValue0() const;
  float GetFirstRequestValue1() const;
  float GetFirstRequestValue2() const;
  // The blended queries; a failed bracket answers as Nearest's member alone.
  float TurnBetween(float w, float t0, float t1, bool mirror) const;
  void PositionAt(float w, float t, bool mirror, float* out) const;
  void MotionBetween(float w, float t0, float t1, float tRef, bool mirror, float* distance, float* direction) const;
  void Evaluate(float w, float turn, bool mirror, float t, Animation::SlotSet* pose, PartCache* caches,
                bool layers) const;
  // The member's contact frame (0 without a record).
  int32_t ContactFrameOf(const Sequence* member) const;

  uint16_t smallestContact = 1000, largestContact = 0;
  const FrameBlendMember* records = nullptr;  // memberCount of them
};

// Kind 5: clip sequences of one move at rising speeds, sorted by speed at
// load. The selection fields cache the last query.
class SpeedBlendSet final : public Sequence {
 public:
  uint32_t GetKind() const override { return KIND_SPEED_BLEND; }
  // The bracket of entries about the speed, the upper entry's weight and
  // the blended cycles a frame.
  void SelectSpeed(float speed) const;
  // Frames of one cycle at the speed; 1 with fewer than 2 entries or
  // without a cycle frequency.
  float Duration(float speed) const;
  // The first and last entry's speed; 0 and 1 with fewer than 2 entries.
  float MinSpeed() const;
  float MaxSpeed() const;
  float Direction() const { return direction; }
  // The pose at the phase (cycles) into the slot set, from the selection
  // of the last SelectSpeed: each entry's sequence at frac(phase + its
  // offset) x its length, the upper one weighing the factor, the whole
  // turned by minus the direction and then by the rotation (turns). With
  // fewer than 2 entries the pose is the default body pose turned by the
  // rotation. The part caches (four, anim/figure.h) and the layer flag go to
  // the clip evaluation.
  void Sample(SlotSet* pose, float phase, PartCache* caches, bool layers, float rotation = 0.0f) const;

  mutable float cycleFrequency = 0.0f, factor = 0.0f;
  float direction = 0.0f;  // turns
  mutable int32_t lower = 0, upper = 0;
  uint8_t entryCount = 0;
  SpeedEntry* entries = nullptr;
};

// Kind 6: speed sets by the turn they cover, sorted by turn at load and
// closed by a copy of the first with its turn one higher, with the phase
// that elapses as the speed changes (a table by steps of 0.4).
class DirectionBlendSet final : public Sequence {
 public:
  static constexpr int SPEED_CHANGE_STEPS = 128;
  uint32_t GetKind() const override { return KIND_DIRECTION_BLEND; }
  // The bracket of entries about the turn, the upper entry's weight and the
  // two entries' phase offsets at the stored speed.
  void SelectTurn(float turn) const;
  float MinSpeed(float turn) const;
  float MaxSpeed(float turn) const;
  // Frames of one cycle at the turn and speed (the speed is stored), and
  // its reciprocal.
  float Duration(float turn, float speed) const;
  float CycleRate(float turn, float speed) const;
  // The phase that elapses while the speed changes from one value to the
  // other.
  float SpeedChangePhase(float from, float to) const;
  // The pose at the speed, phase and turn, turned by the rotation (turns):
  // the two entries' speed sets at the speed, each at the phase plus its
  // phase offset, the upper weighing the factor. The speed and the phase are
  // stored.
  void Sample(float rotation, SlotSet* pose, float speed, float phase, float turn, PartCache* caches,
              bool layers) const;
  // The same from a play-sequence controller's 20-byte state record {id,
  // speed, phase, facing heading, travel heading}: the set of the id among
  // the loaded banks, turned by the travel heading at the turn facing minus
  // travel. False (the pose untouched) when the id names no direction set.
  static bool SampleFromState(SlotSet* pose, const uint8_t* state, PartCache* caches, bool layers);

  float values[3] = {0, 0, 0};
  uint8_t entryCount = 0;  // the file's count: the closing copy included
  mutable float phase = 0.0f, speed = 0.0f, lowerOffset = 0.0f, upperOffset = 0.0f, factor = 0.0f;
  mutable int32_t lower = 0, upper = 1;
  int32_t reserved = 0;
  DirectionEntry* entries = nullptr;  // entryCount of them
  float speedStep = 0.4f;
  float speedChange[SPEED_CHANGE_STEPS] = {};
  int speedChangeCount = 0;  // entries of the table filled

 private:
  // The last selection's inputs and results: the movement node asks for the
  // same turn and speed three times an update (least and top speed, then
  // the cycle's length), and a selection made again from its own result
  // comes out the same, so a repeat whose fields nobody has touched since
  // is skipped.
  struct Selection {
    uint32_t turn = 0, speed = 0;  // the inputs' bit patterns
    const DirectionEntry* entries = nullptr;
    uint8_t entryCount = 0;
    int32_t lower = -1, upper = -1;
    float factor = 0.0f, lowerOffset = 0.0f, upperOffset = 0.0f;
    bool valid = false;
  };
  mutable Selection selected_;
  void SelectTurnAfresh(float turn) const;

 public:
};

class CameraTrack final : public Sequence {
 public:
  uint32_t GetKind() const override { return KIND_CAMERA; }
  uint32_t keyCount = 0, secondValue = 0, firstValue = 0;
  const CameraKey* keys = nullptr;
};

class SequenceBank {
 public:
  // Loads a bank from a complete image and registers it; null with one line
  // in error (capacity bytes, may be null) when the image is malformed or
  // five banks are registered. Nothing points into the image afterwards.
  static SequenceBank* Create(const uint8_t* image, size_t size, const void* evaluatorContext, char* error,
                              size_t capacity);
  // Reads the image into this bank again under its number; on failure the
  // bank keeps what it held.
  bool Load(const uint8_t* image, size_t size, const void* evaluatorContext, bool reload, char* error,
            size_t capacity);
  // Unregisters the bank and frees it.
  void Release();

  const Sequence* FindByName(const char* name);
  bool GetSequenceAt(uint32_t index, const Sequence** out) const;
  // The direction blend set at index AND 0xFFFF: true with it, else false
  // with null.
  bool GetDirectionSetAt(const DirectionBlendSet** out, uint32_t index) const;
  const Sequence* FindFirst(int kind, int group, int32_t mask, bool exact);
  const Sequence* FindNext();
  uint32_t GetGroupHeadIndex(const Sequence* entry) const;
  bool GetGroupHeadEntry(const Sequence* entry, const Sequence** out) const;
  int CountAlternatives(const Sequence* entry) const;
  uint32_t GetAlternativeId(const Sequence* entry, int i) const;
  uint16_t GetAlternativeIndex(const Sequence* entry) const;
  void GetDescriptorPosition(const Sequence* entry, float* out) const;
  float GetDescriptorHeading(const Sequence* entry) const;
  void OffsetBetween(const Sequence* a, const Sequence* b, float* distance, float* direction) const;
  void HeadingBetween(const Sequence* a, const Sequence* b, float* out) const;

  uint32_t Number() const { return number_; }
  int Count() const { return count_; }
  int GroupCount() const { return groups_; }
  int FollowUpCount() const { return followUpCount_; }
  // Entry i (any kind), or null.
  const Sequence* At(int i) const { return i >= 0 && i < count_ ? entries_[i] : nullptr; }
  const FollowUpRecord* FollowUpAt(int i) const {
    return i >= 0 && i < followUpCount_ ? &followUps_[i] : nullptr;
  }
  const Descriptor* DescriptorAt(int i) const { return i >= 0 && i < count_ ? &descriptors_[i] : nullptr; }
  int32_t KindGroupStart(int kind, int group) const;
  const uint8_t* Auxiliary() const { return aux_; }
  uint32_t AuxiliaryBytes() const { return auxBytes_; }
  // Names the hash serves now (for the benchmark and tests).
  int HashedNames() const { return hashed_; }

  ~SequenceBank();
  SequenceBank(const SequenceBank&) = delete;
  SequenceBank& operator=(const SequenceBank&) = delete;

  // What a load builds (animbank.cpp).
  struct Built;

 private:
  SequenceBank() = default;
  void Adopt(Built& built);
  void FreeData();
  const Sequence* Scan(int start);
  bool InBank(const Sequence* entry) const { return entry && entry->bank == this; }

  uint32_t number_ = 0;
  int count_ = 0;
  uint8_t* data_ = nullptr;  // the one block every record below lives in
  const uint8_t* aux_ = nullptr;
  uint32_t auxBytes_ = 0;
  const char* pool_ = nullptr;
  HASHTABLE* hash_ = nullptr;
  int hashed_ = 0;
  int groups_ = 0;
  const int32_t* kindGroup_ = nullptr;
  int followUpCount_ = 0;
  FollowUpRecord* followUps_ = nullptr;
  Descriptor* descriptors_ = nullptr;
  Sequence** entries_ = nullptr;
  const Sequence** sorted_ = nullptr;
  // The last FindFirst.
  int queryKind_ = 0;
  int queryGroup_ = 0;
  int32_t queryMask_ = 0;
  bool queryExact_ = false;
  const Sequence* last_ = nullptr;
};

// The bank table: Init empties it before the main bank loads (number 0).
void ResetBankTable();
int BankCount();
SequenceBank* BankAt(int slot);
// The entry of a global id; false and null when its bank is not registered
// or the index is out of range.
bool FindBankEntry(uint32_t id, const Sequence** out);
// The evaluator context recorded by the last load.
const void* CurrentEvaluatorContext();

}  // namespace Animation::Bank
