/*
 * Turns a packed bank image into a single memory block of sequences, events, follow-ups and
 * descriptors, then answers look-ups on it by id, name, kind and group. Load runs the same walk
 * twice: without a block to check the image and count bytes, then with a zeroed block of that size
 * to build the records. The old data is freed after both walks succeed, so a failed load leaves a
 * bank as it was. Loaded banks sit in a global table, and a bank's number forms the upper 16 bits
 * of its entries' ids. The blend sets store their latest selection in fields that even const
 * queries change, so the order of queries matters.
 */
#include "anim/animbank.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "anim/angle.h"
#include "anim/clipseq.h"
#include "platform/hashtable.h"
#include "platform/math.h"
#include "platform/print.h"

namespace Animation::Bank {

namespace {

// Type to format, one row a type.
constexpr int8_t kEventFormat[EVENT_TYPES] = {
    1, 1, 1, 5, 5, 5, 3, 8, 8,                 // 0-8
    0, 0, 0, 0, 0, 0, 0,                       // 9-15
    3, 0, 0, 0,                                // 16-19
    6, 6, 7, 6,                                // 20-23
    2, 2, 2, 2,                                // 24-27
    13, 3, 0, 0, 0, 11, 14, 3, 9, 10,          // 28-37
    3, 3, 3, 3, 4, 3, 3, 8, 3, 10, 2, 13, 8,   // 38-50
    17, 17, 9, 9,                              // 51-54
};
// File and memory bytes by format.
constexpr uint8_t kEventFile[EVENT_FORMATS] = {4, 24, 12, 8, 8, 8, 16, 20, 8, 16, 24, 16, 0, 24, 20, 8, 20, 56};

// Rounds up to a multiple of 4: 5 gives 8, and 8 stays 8.
constexpr size_t Round4(size_t n) { return (n + 3) & ~size_t{3}; }

struct BankSlot {
  uint32_t number;
  SequenceBank* bank;
};
// Holds the loaded banks without gaps in the first g_tableCount slots. Release moves later banks
// down, so a slot is no lasting name for a bank; the number stored beside it is.
BankSlot g_table[BANK_TABLE_SIZE];
int g_tableCount = 0;
// The number for the next new bank. Release does not lower it, so ids from a released bank do not
// match a later one until ResetBankTable starts the count again.
uint32_t g_counter = 0;
// One value shared by all banks: each successful Load, reloads included, replaces it.
const void* g_evaluatorContext = nullptr;

void Put32(uint8_t* at, uint32_t v) { std::memcpy(at, &v, 4); }

// Bounds-checked little-endian reads; the first fault is kept and every
// later read gives zeros.
class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool Ok() const { return fault_[0] == 0; }
  const char* Fault() const { return fault_; }
  size_t Pos() const { return pos_; }
  // After a fault this is 0, so nothing more appears to be available.
  size_t Left() const { return Ok() ? size_ - pos_ : 0; }
  // The text doubles as the fault flag, with an empty string meaning no fault. That is why a
  // message that formats to nothing becomes "malformed": otherwise the reader would go on as if
  // all were well. Long messages are cut to 127 characters.
  void Fail(const char* format, ...) {
    if (!Ok()) return;
    va_list args;
    va_start(args, format);
    std::vsnprintf(fault_, sizeof fault_, format, args);
    va_end(args);
    if (!fault_[0]) std::strcpy(fault_, "malformed");
  }
  // The subtraction cannot wrap, because pos_ moves only after a check and so stays within size_.
  // Any new method that moves pos_ must keep to this.
  bool Need(size_t n, const char* what) {
    if (Ok() && size_ - pos_ < n) Fail("%s runs past the end (offset %zu)", what, pos_);
    return Ok();
  }
  void Bytes(void* out, size_t n, const char* what) {
    if (!Need(n, what)) {
      if (n) std::memset(out, 0, n);
      return;
    }
    if (n) std::memcpy(out, data_ + pos_, n);
    pos_ += n;
  }
  uint8_t U8(const char* what) {
    uint8_t v = 0;
    Bytes(&v, 1, what);
    return v;
  }
  uint16_t U16(const char* what) {
    uint8_t b[2];
    Bytes(b, 2, what);
    return static_cast<uint16_t>(b[0] | b[1] << 8);
  }
  int16_t S16(const char* what) { return static_cast<int16_t>(U16(what)); }
  uint32_t U32(const char* what) {
    uint8_t b[4];
    Bytes(b, 4, what);
    return uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
  }
  float F32(const char* what) {
    const uint32_t bits = U32(what);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
  }
  // Leaves the position alone, so that a record's type can choose its format before the same two
  // bytes are read again as part of the record.
  uint16_t Peek16(const char* what) {
    if (!Need(2, what)) return 0;
    return static_cast<uint16_t>(data_[pos_] | data_[pos_ + 1] << 8);
  }
  // Skips to the next multiple of 4 from the mark.
  void Pad(size_t mark, const char* what) {
    // Padding counts from the mark, not from the start of the image: with the mark at 10 and the
    // position at 15, the reader moves to 18.
    const size_t to = mark + Round4(pos_ - mark);
    if (Need(to - pos_, what)) pos_ = to;
  }
  const uint8_t* Here() const { return data_ + pos_; }
  void Skip(size_t n, const char* what) {
    if (Need(n, what)) pos_ += n;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
  char fault_[128] = {};
};

// Places records in the bank's block; with no block it only counts the
// bytes, so the same walk sizes the block and then fills it.
struct Arena {
  uint8_t* base = nullptr;
  size_t used = 0;
  // Rounds the offset up to the alignment, so 13 at alignment 8 becomes 16, then reserves the
  // bytes. The offset advances even without a block, so both walks must make the same requests in
  // the same order; an extra request in the building walk would run past the block. Offsets give
  // aligned addresses because Load aligns the block itself to 16.
  void* Raw(size_t bytes, size_t align) {
    used = (used + align - 1) / align * align;
    void* at = base ? base + used : nullptr;
    used += bytes;
    return at;
  }
  // Runs no constructors. The memory holds the zeros that Load wrote until a caller assigns its
  // records, so a slot that is skipped reads as zero.
  template <class T>
  T* Take(size_t count) {
    return static_cast<T*>(Raw(sizeof(T) * count, alignof(T)));
  }
};

}  // namespace

int EventFormatOf(int type) { return type >= 0 && type < EVENT_TYPES ? kEventFormat[type] : -1; }

size_t EventFileBytes(int format) { return format >= 0 && format < EVENT_FORMATS ? kEventFile[format] : 0; }

// ReadEvent moves fields about, yet each format fills as many bytes as it has in the file. Format
// 9, for example, puts its last eight bytes at 8 to 15, which makes 16.
size_t EventMemoryBytes(int format) { return EventFileBytes(format); }

// The shared fields take 16 bytes. A node request adds a 2-byte start frame and 2 bytes of
// padding, and a sequence request adds three 4-byte words. These sizes must agree with what
// ReadFollowUp consumes.
size_t FollowUpFileBytes(uint16_t requestKind) {
  return requestKind == SEQREQUEST_NODE ? 20 : requestKind == SEQREQUEST_SEQUENCE ? 28 : 16;
}

size_t EntryObjectBytes(uint32_t kind) {
  constexpr size_t kBytes[ENTRY_KINDS] = {0, 80, 76, 88, 76, 92, 628, 68, 76};
  return kind < ENTRY_KINDS ? kBytes[kind] : 0;
}

uint32_t ByteStream::U32() {
  // The test of pos against size catches a position beyond the end, where an unsigned difference
  // would come out huge and pass the first test. Once failed is set, later reads give 0 and do not
  // move.
  if (failed || size - pos < 4 || pos > size) {
    failed = true;
    return 0;
  }
  const uint8_t* b = data + pos;
  pos += 4;
  return uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
}

float ByteStream::F32() {
  const uint32_t bits = U32();
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

// Offsets that reach past the stored bytes read as 0. The copy allows unaligned offsets. Event
// bytes are kept in file order and read here in the machine's order, so the two agree on a
// little-endian machine.
uint32_t EventRecord::U32(size_t at) const {
  uint32_t v = 0;
  if (at + 4 <= sizeof bytes) std::memcpy(&v, bytes + at, 4);
  return v;
}
uint16_t EventRecord::U16(size_t at) const {
  uint16_t v = 0;
  if (at + 2 <= sizeof bytes) std::memcpy(&v, bytes + at, 2);
  return v;
}
int16_t EventRecord::S16(size_t at) const { return static_cast<int16_t>(U16(at)); }
float EventRecord::F32(size_t at) const {
  const uint32_t bits = U32(at);
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

// ---- loading -----------------------------------------------------------------

struct SequenceBank::Built {
  // The block that the pointers below lead into. Until Adopt takes it over, Load has to free it on
  // failure.
  uint8_t* data = nullptr;
  const uint8_t* aux = nullptr;
  uint32_t auxBytes = 0;
  const char* pool = nullptr;
  int count = 0, groups = 0, followUpCount = 0;
  const int32_t* kindGroup = nullptr;
  FollowUpRecord* followUps = nullptr;
  Descriptor* descriptors = nullptr;
  Sequence** entries = nullptr;
  const Sequence** sorted = nullptr;
  void* hashBlock = nullptr;
  size_t hashBytes = 0;
  int hashSlots = 0;
};

namespace {

// What one walk shares among its read functions. Walk creates it with pool and entries null and
// sets them once their space is reserved, so the order of steps in Walk decides what the read
// functions can use.
struct Context {
  Reader& in;
  Arena& arena;
  const SequenceBank* bank;
  uint32_t number;
  uint32_t poolBytes;
  const char* poolFile;  // the pool in the image, for checks
  const char* pool;      // the pool in the block (null while counting)
  uint32_t count;
  // Filled in index order. While entry i is being read, the slots from i on are still null, which
  // is why references to other entries are resolved only when they point backwards.
  Sequence** entries;  // null while counting
};

// Reads one follow-up and places its request object, if it has one, in the arena. The request's
// space is reserved in the counting walk too, where out is null and nothing is constructed.
void ReadFollowUp(Context& c, FollowUpRecord* out, uint32_t entryIndex, const char* what) {
  Reader& in = c.in;
  const size_t mark = in.Pos();
  FollowUpRecord r;
  r.floatParam = in.F32(what);
  r.requestKind = in.U16(what);
  r.param1 = in.U16(what);
  r.param2 = in.U16(what);
  r.value = in.U16(what);
  r.target = in.U16(what);
  r.tag = in.U16(what);
  // NONE passes as a target that names no entry; other targets must lie inside the bank.
  if (r.target != NONE && r.target >= c.count) in.Fail("%s names entry %u of %u", what, r.target, c.count);
  void* request = nullptr;
  if (r.requestKind == SEQREQUEST_NODE) {
    r.startFrame = in.U16(what);
    in.Pad(mark, what);
    request = c.arena.Raw(sizeof(SequenceNodeRequest), alignof(SequenceNodeRequest));
    if (request && in.Ok()) {
      r.request = new (request) SequenceNodeRequest((c.number << 16) | r.target, c.bank, r.startFrame);
    }
  } else if (r.requestKind == SEQREQUEST_SEQUENCE) {
    // A second cursor is set on the three words before the loop reads them. SequenceRequest
    // therefore gets them from their start, while the main reader moves past them.
    ByteStream values{in.Here(), in.Left()};
    for (int i = 0; i < 3; ++i) r.requestValues[i] = in.U32(what);
    request = c.arena.Raw(sizeof(SequenceRequest), alignof(SequenceRequest));
    if (request && in.Ok()) r.request = new (request) SequenceRequest(values, r.target, c.bank);
  }
  (void)entryIndex;
  if (out && in.Ok()) *out = r;
}

// Reads one event in its file format into its memory format.
void ReadEvent(Reader& in, EventRecord* out, const char* what) {
  EventRecord e;
  e.type = in.Peek16(what);
  const int format = EventFormatOf(e.type);
  if (format < 0) {
    in.Fail("%s has type %u (types end at 54)", what, e.type);
    return;
  }
  e.format = static_cast<uint8_t>(format);
  // Leaving here also keeps a file size of 0 away from the default case below, where fileBytes - 4
  // would wrap to a huge copy.
  if (format == 12) {  // nothing is read: the record is the next one's place
    if (out) *out = e;
    return;
  }
  const size_t fileBytes = EventFileBytes(format);
  // Large enough for the longest format in kEventFile, which is 56 bytes; a longer format would
  // need a larger buffer here.
  uint8_t file[56] = {};
  in.Bytes(file, fileBytes, what);
  if (!in.Ok()) return;
  std::memcpy(&e.frame, file + 2, 2);
  uint8_t* m = e.bytes;
  // Type and frame keep their place at the front in every format that is read, so only the bytes
  // from 4 on are rearranged below.
  std::memcpy(m, file, 4);
  switch (format) {
    case 8:
    case 15:
      std::memcpy(m + 4, file + 4, 2);
      break;
    // In the file the wider fields follow a 2-byte value directly, at 6. Moving them to 8 puts
    // them on a 4-byte boundary; the last two file bytes are dropped.
    case 9:
    case 11:
      std::memcpy(m + 4, file + 4, 2);
      std::memcpy(m + 8, file + 6, 8);
      break;
    case 10:
      std::memcpy(m + 4, file + 4, 2);
      std::memcpy(m + 8, file + 6, 16);
      break;
    // The words change order: the one at 20 goes to 8, those at 8 and 12 go to 12 and 16, and the
    // last four bytes come from 16. The word at 4 shrinks to one byte, true for any value but 0.
    case 13: {
      uint32_t flag, a, b, eValue;
      std::memcpy(&flag, file + 4, 4);
      std::memcpy(&a, file + 8, 4);
      std::memcpy(&b, file + 12, 4);
      std::memcpy(&eValue, file + 20, 4);
      m[4] = flag != 0;
      Put32(m + 8, eValue);
      Put32(m + 12, a);
      Put32(m + 16, b);
      std::memcpy(m + 20, file + 16, 4);  // C and D
      break;
    }
    case 16:
      std::memcpy(m + 4, file + 4, 2);
      std::memcpy(m + 8, file + 6, 12);
      break;
    case 17: {
      int32_t flag;
      std::memcpy(&flag, file + 52, 4);
      // Unlike format 13, this flag is true only for positive values, so -1 reads as false.
      m[4] = flag > 0;
      std::memcpy(m + 8, file + 48, 4);
      std::memcpy(m + 12, file + 4, 44);
      break;
    }
    default:  // laid out as in the file
      std::memcpy(m + 4, file + 4, fileBytes - 4);
      break;
  }
  if (out) *out = e;
}

// Reads the part that all entry kinds share: name, flags, group, links, follow-ups and events.
// Callers go on to their own fields from where this leaves the reader, so the order of reads here
// is the file layout.
bool FillCommon(Context& c, Sequence& s, uint32_t index) {
  Reader& in = c.in;
  char what[48];
  std::snprintf(what, sizeof what, "entry %u", index);
  const size_t mark = in.Pos();
  const uint32_t nameOffset = in.U32(what);
  s.flags = in.U32(what);
  s.group = in.U16(what);
  s.linkCount = in.U16(what);
  s.eventCount = in.U8(what);
  in.Pad(mark, what);
  if (!in.Ok()) return false;
  // The name must start inside the pool and also end there, since later comparisons run until they
  // meet a zero byte.
  if (nameOffset >= c.poolBytes || !std::memchr(c.poolFile + nameOffset, 0, c.poolBytes - nameOffset)) {
    in.Fail("%s: name offset %u is outside the string pool", what, nameOffset);
    return false;
  }
  s.name = c.pool ? c.pool + nameOffset : "";
  // Bank 2 and index 5 give 0x20005; FindBankEntry splits the id the same way.
  s.id = (c.number << 16) | index;
  s.bank = c.bank;
  // Rounds the array up to a multiple of 4 bytes: three links need 6 bytes, get 8, and so reserve
  // four elements.
  uint16_t* labels = c.arena.Take<uint16_t>(Round4(2u * s.linkCount) / 2);
  uint16_t* followUps = c.arena.Take<uint16_t>(Round4(2u * s.linkCount) / 2);
  // Checks both 2-byte arrays at once, before either loop runs.
  if (!in.Need(4u * s.linkCount, what)) return false;
  for (int i = 0; i < s.linkCount; ++i) {
    const uint16_t v = in.U16(what);
    if (labels) labels[i] = v;
  }
  for (int i = 0; i < s.linkCount; ++i) {
    const uint16_t v = in.U16(what);
    if (followUps) followUps[i] = v;
  }
  s.linkLabels = labels;
  s.linkFollowUps = followUps;
  s.ownFollowUp = in.U16(what);
  in.Pad(mark, what);
  ReadFollowUp(c, &s.followUp, index, what);
  // A table of pointers comes first and the records themselves after it. FindEvent goes through
  // the table, whose entries point at the records in file order.
  const EventRecord** table = c.arena.Take<const EventRecord*>(s.eventCount);
  EventRecord* records = c.arena.Take<EventRecord>(s.eventCount);
  for (int i = 0; i < s.eventCount && in.Ok(); ++i) {
    ReadEvent(in, records ? &records[i] : nullptr, what);
    if (table) table[i] = &records[i];
  }
  s.events = table;
  return in.Ok();
}

// Reads a member table (kinds 3, 4 and 7).
void ReadMembers(Context& c, SequenceSet& set, uint32_t index, const char* what) {
  Reader& in = c.in;
  const size_t mark = in.Pos();
  set.memberCount = in.U8(what);
  in.Pad(mark, what);
  const Sequence** members = c.arena.Take<const Sequence*>(set.memberCount);
  for (int i = 0; i < set.memberCount && in.Ok(); ++i) {
    const uint16_t m = in.U16(what);
    // Each member takes 4 bytes in the file: the index, then 2 bytes that are read and dropped.
    in.U16(what);
    // Only entries already read can be members: a later one (or one past
    // the bank) leaves the slot null.
    if (members) members[i] = in.Ok() && c.entries && m < index ? c.entries[m] : nullptr;
  }
  set.members = members;
}

// ---- what the load computes for the blend sets -------------------------------

// How far and which way a clip sequence carries the body over its length
// (its clips' root motion, resolved as it loaded).
void NaturalMotion(const ClipSequence* clip, float* distance, float* direction) {
  MotionBetween(*clip, 0.0f, SequenceDuration(*clip), 0.0f, false, distance, direction);
}

// The 32-bit integer value of a sequence's first event of the type.
bool EventInteger(const Sequence* s, uint16_t type, float* out) {
  const EventRecord* e = nullptr;
  // When there is no such event, out is left alone, so a caller can keep its own default or fall
  // back to another source, as ComputeSpeedSet does.
  if (!s || !s->FindEvent(type, &e)) return false;
  *out = static_cast<float>(static_cast<int32_t>(e->U32(4)));
  return true;
}

// Collects two ranges over the members: a value range from type 42 events and a turn range from
// type 21 or, failing that, type 20. It widens the ranges the set already holds, and skips null
// members and those without the events.
void ComputeValueSet(ValueBlendSet& s) {
  s.firstMember = s.memberCount ? s.members[0] : nullptr;
  for (int i = 0; i < s.memberCount; ++i) {
    const Sequence* m = s.members[i];
    if (!m) continue;
    const EventRecord* e = nullptr;
    if (m->FindEvent(42, &e)) {
      const float v = e->F32(4);
      if (v > s.largest) s.largest = v;
      if (v < s.smallest) s.smallest = v;
    }
    if (!m->FindEvent(21, &e) && !m->FindEvent(20, &e)) continue;
    const float p = e->F32(4), q = e->F32(8), r = e->F32(12);
    const float low = WrapTurn(p - q);
    // A member covers the turns from p - q to p + r. With p = -0.4 and q = 0.2 the low end, -0.6,
    // wraps to 0.4, so its sign flips: the range crosses the half turn and is opened to the full
    // circle. The high end is tested the same way below.
    if (p < 0.0f && low > 0.0f) {
      s.turnLow = -0.5f, s.turnHigh = 0.5f;
      continue;
    }
    if (low < s.turnLow) s.turnLow = low;
    const float high = WrapTurn(r + p);
    if (p > 0.0f && high < 0.0f)
      s.turnLow = -0.5f, s.turnHigh = 0.5f;
    else if (high > s.turnHigh)
      s.turnHigh = high;
  }
}

// Records run parallel to members, one for each slot. A member without a type 27 event leaves its
// record as the block's zero bytes, so indexes still match between the two arrays.
void ComputeFrameSet(FrameBlendSet& s, FrameBlendMember* records) {
  for (int i = 0; i < s.memberCount; ++i) {
    const Sequence* m = s.members[i];
    const EventRecord* e = nullptr;
    if (!m || !m->FindEvent(27, &e)) continue;
    FrameBlendMember& r = records[i];
    r.contactFrame = e->frame;
    r.a = e->U16(8);
    r.v = e->F32(4);
    r.b = e->U16(10);
    r.member = m;
    if (e->frame > s.largestContact) s.largestContact = static_cast<uint16_t>(e->frame);
    // The limit is stored unsigned, so a frame of -3 counts as 0 here instead of turning into
    // 65533; the record itself keeps the frame as read.
    if (e->frame < s.smallestContact) s.smallestContact = static_cast<uint16_t>(e->frame < 0 ? 0 : e->frame);
  }
}

// Drops unusable entries, derives a speed, length and rate for each one left, sorts by speed, and
// then sets the starting selection and the direction. The sort has to come before SelectSpeed and
// before the direction, because both rely on the first entry being the slowest and the last the
// fastest.
void ComputeSpeedSet(const Context& c, SpeedBlendSet& s, uint32_t index) {
  // An entry whose index names no earlier clip sequence could only be
  // sampled through a null sequence: it is left out, with one line.
  int kept = 0;
  for (int i = 0; i < s.entryCount; ++i) {
    const Sequence* target = s.entries[i].index < index ? c.entries[s.entries[i].index] : nullptr;
    // Packs the kept entries to the front in place; kept is at most i, so no entry is overwritten
    // before it has been examined.
    if (target && target->GetKind() == KIND_CLIP) s.entries[kept++] = s.entries[i];
  }
  if (kept != s.entryCount)
    PRINT_alert("sequence bank: speed set \"%s\" leaves out %d entries that name no clip sequence\n", s.name,
                s.entryCount - kept);
  s.entryCount = static_cast<uint8_t>(kept);
  for (int i = 0; i < s.entryCount; ++i) {
    SpeedEntry& e = s.entries[i];
    const auto* clip = static_cast<const ClipSequence*>(c.entries[e.index]);
    e.sequence = clip;
    const Clip* last = clip->clipCount ? &clip->clips[clip->clipCount - 1] : nullptr;
    e.length = last ? static_cast<float>(last->start + last->length) : 0.0f;
    // The length keeps the last clip's overlap and this count leaves it out. A last clip with
    // start 30, length 40 and overlap 10 gives length 70 but 60 frames, so a distance of 120 means
    // a natural speed of 2.
    const float frames = last ? static_cast<float>(last->start + last->length - last->overlap) : 0.0f;
    float distance = 0.0f, direction = 0.0f;
    NaturalMotion(clip, &distance, &direction);
    const float natural = frames != 0.0f ? distance / frames : 0.0f;
    // Three sources in order: the type 39 event, then b from the file if it is not negative, then
    // the speed the clips' own motion gives.
    if (!EventInteger(clip, 39, &e.speed)) e.speed = e.b >= 0.0f ? e.b : natural;
    e.phaseOffset = e.a < 0.0f ? 0.0f : e.a;
    // How fast the clip must play to match its speed: 3 over a natural 2 gives 1.5. A clip that
    // hardly moves has no useful natural speed and keeps rate 1, which also avoids dividing by
    // zero.
    e.rate = std::fabs(distance) > 0.01f && natural != 0.0f ? e.speed / natural : 1.0f;
  }
  std::stable_sort(s.entries, s.entries + s.entryCount,
                   [](const SpeedEntry& a, const SpeedEntry& b) { return a.speed < b.speed; });
  s.SelectSpeed(0.0f);
  if (s.entryCount == 0) return;
  float degrees = 0.0f;
  // The slowest entry's type 40 event gives the direction in degrees, so 90 becomes 0.25 of a
  // turn. Without it, the direction comes from the motion of the fastest entry.
  if (EventInteger(s.entries[0].sequence, 40, &degrees)) {
    s.direction = degrees * 0.0027777778f;
  } else if (const ClipSequence* last = s.entries[s.entryCount - 1].sequence) {
    float distance = 0.0f;
    NaturalMotion(last, &distance, &s.direction);
  }
}

// A speed set's answers; a direction entry without a set answers as a set
// of fewer than two entries.
float SetDuration(const SpeedBlendSet* set, float speed) { return set ? set->Duration(speed) : 1.0f; }
float SetMinSpeed(const SpeedBlendSet* set) { return set ? set->MinSpeed() : 0.0f; }
float SetMaxSpeed(const SpeedBlendSet* set) { return set ? set->MaxSpeed() : 1.0f; }

// The count in the file includes a closing entry that the file does not store. This drops entries
// without a speed set, works out and sorts the turns, then adds the closing entry as a copy of the
// first, one full turn later.
void ComputeDirectionSet(const Context& c, DirectionBlendSet& s, uint32_t index) {
  // An entry whose index names no earlier speed set is left out, with one
  // line; a set left with no entry has no closing copy either.
  int stored = 0;
  for (int i = 0; i + 1 < s.entryCount; ++i) {
    const Sequence* target = s.entries[i].index < index ? c.entries[s.entries[i].index] : nullptr;
    if (target && target->GetKind() == KIND_SPEED_BLEND) s.entries[stored++] = s.entries[i];
  }
  if (stored != s.entryCount - 1)
    PRINT_alert("sequence bank: direction set \"%s\" leaves out %d entries that name no speed set\n",
                s.name, s.entryCount - 1 - stored);
  s.entryCount = static_cast<uint8_t>(stored ? stored + 1 : 0);
  constexpr float kDefaults[3] = {0.0f, 5.0f, 9.0f};
  for (int i = 0; i < stored; ++i) {
    DirectionEntry& e = s.entries[i];
    for (int k = 0; k < 3; ++k)
      if (e.x[k] < 0.0f) e.x[k] = kDefaults[k];
    e.set = static_cast<const SpeedBlendSet*>(c.entries[e.index]);
    // The sign is reversed and a negative result moved up by one turn: direction 0.25 gives -0.25
    // and then 0.75.
    e.turn = -e.set->Direction();
    if (e.turn < 0.0f) e.turn += 1.0f;
  }
  std::stable_sort(s.entries, s.entries + stored,
                   [](const DirectionEntry& a, const DirectionEntry& b) { return a.turn < b.turn; });
  // The copy lets SelectTurn find a pair across the end of the circle: turns 0.1 and 0.6 gain 1.1,
  // so 0.9 falls between the last two. It fits because ReadEntry reserved the file's full count,
  // which is at least one more than what was kept.
  if (stored > 0) {
    s.entries[stored] = s.entries[0];
    s.entries[stored].turn += 1.0f;
  }
  s.lower = 0;
  s.upper = s.entryCount > 1 ? 1 : 0;
  s.speedStep = 0.4f;
  if (stored == 0) return;  // nothing to play: no speed-change table
  const float top = s.MaxSpeed(0.0f) + 2.0f * s.speedStep;
  float p = 0.0f, speed = 0.0f;
  int k = 0;
  // Builds the table for SpeedChangePhase: row k holds the phase reached at speed k x speedStep,
  // heading straight on. Each step adds one frame's share of the cycle at that speed, so with a
  // duration of 20 the rows start 0, 0.05, 0.1, and the phase drops by 1 when it reaches a whole
  // cycle.
  while (speed <= top && k < DirectionBlendSet::SPEED_CHANGE_STEPS) {
    s.speedChange[k++] = p;
    s.SelectTurn(0.0f);
    const float frames = (1.0f - s.factor) * SetDuration(s.entries[s.lower].set, speed) +
                         s.factor * SetDuration(s.entries[s.upper].set, speed);
    if (frames > 0.0f) p += 1.0f / frames;
    if (p >= 1.0f) p -= 1.0f;
    speed += s.speedStep;
  }
  s.speedChangeCount = k;
}

// Copies a finished local object into the block, or just reserves its space while counting.
// Freeing the block runs no destructors, so types placed here must not own anything that needs
// one.
template <class T>
T* Place(Context& c, const T& object) {
  void* at = c.arena.Raw(sizeof(T), alignof(T));
  return at && c.in.Ok() ? new (at) T(object) : nullptr;
}

// Reads one entry of whichever kind its first word names. In the counting walk it returns null
// even on success, so the caller must judge by the reader's state and not by the pointer.
Sequence* ReadEntry(Context& c, uint32_t index) {
  Reader& in = c.in;
  char what[48];
  std::snprintf(what, sizeof what, "entry %u", index);
  const uint32_t kind = in.U32(what);
  if (!in.Ok()) return nullptr;
  switch (kind) {
    case KIND_SEQUENCE: {
      Sequence s;
      // The result can be ignored for this kind: no further fields are read, and Place builds
      // nothing after a fault.
      FillCommon(c, s, index);
      return Place(c, s);
    }
    case KIND_CLIP: {
      ClipSequence s;
      if (!FillCommon(c, s, index)) return nullptr;
      const size_t mark = in.Pos();
      s.clipCount = in.U8(what);
      s.layerCount = in.U8(what);
      s.effectCount = in.U8(what);
      in.Pad(mark, what);
      // These are the file sizes of one clip and one layer, so a single check covers both loops.
      // Effects vary in size and are checked as they are read.
      if (!in.Need(56u * s.clipCount + 44u * s.layerCount, what)) return nullptr;
      Clip* clips = c.arena.Take<Clip>(s.clipCount);
      for (int i = 0; i < s.clipCount; ++i) {
        Clip k;
        in.Bytes(k.animation, 32, what);
        // A name that fills all 32 bytes has no end of its own; the last byte is given up so that
        // string functions stop inside the array.
        k.animation[31] = 0;
        k.start = in.S16(what);
        k.leadIn = in.S16(what);
        k.length = in.S16(what);
        k.inPoint = in.S16(what);
        k.outPoint = in.S16(what);
        k.overlap = in.S16(what);
        k.curve = in.S16(what);
        k.headingOffset = in.F32(what);
        k.rate = in.F32(what);
        k.flags = in.U16(what);
        // Sampling holds the clip's time between its in and out points at
        // its rate (anim/figure.cpp): bounds that cross, or a rate that is
        // no number, leave that range empty.
        const float low = static_cast<float>(k.inPoint) * k.rate, high = static_cast<float>(k.outPoint) * k.rate;
        if (in.Ok() && !(low <= high && std::isfinite(low) && std::isfinite(high)))
          in.Fail("%s clip %d: in point %d and out point %d at rate %g cross", what, i, k.inPoint, k.outPoint,
                  static_cast<double>(k.rate));
        if (clips) clips[i] = k;
      }
      Layer* layers = c.arena.Take<Layer>(s.layerCount);
      for (int i = 0; i < s.layerCount; ++i) {
        Layer l;
        in.Bytes(l.animation, 32, what);
        l.animation[31] = 0;
        l.part = in.U8(what);
        l.origin = in.S16(what);
        l.start = in.S16(what);
        l.end = in.S16(what);
        l.rate = in.F32(what);
        in.U8(what);
        if (layers) layers[i] = l;
      }
      Effect* effects = c.arena.Take<Effect>(s.effectCount);
      for (int i = 0; i < s.effectCount && in.Ok(); ++i) {
        Effect e;
        const size_t at = in.Pos();
        e.type = in.Peek16(what);
        if (e.type == 0) {
          in.U16(what);
          for (uint16_t& v : e.values) v = in.U16(what);
          e.floats[0] = in.F32(what);
          e.floats[1] = in.F32(what);
        } else if (e.type == 1) {
          in.U16(what);
          e.values[0] = in.U16(what);
          e.values[1] = in.U16(what);
          e.floats[0] = in.F32(what);
          in.Pad(at, what);
        }
        if (effects) effects[i] = e;
      }
      s.clips = clips;
      s.layers = layers;
      s.effects = effects;
      // Done on the local object before Place copies it, so what it sets in s reaches the stored
      // entry. It needs the clip array and so waits for the building walk. Speed sets later in the
      // bank use the resulting motion.
      if (clips && in.Ok()) ResolveClipSequence(s);
      return Place(c, s);
    }
    case KIND_PRESENTATION: {
      PresSequence s;
      if (!FillCommon(c, s, index)) return nullptr;
      s.moveCount = in.U8(what);
      s.presEventCount = in.U8(what);
      s.clipSequence = in.U16(what);
      // One move takes 24 bytes in the file. The events after the moves vary in size, so they are
      // not covered by this check.
      if (!in.Need(24u * s.moveCount, what)) return nullptr;
      PresMove* moves = c.arena.Take<PresMove>(s.moveCount);
      for (int i = 0; i < s.moveCount; ++i) {
        PresMove m;
        m.frame = in.S16(what);
        m.arrival = in.S16(what);
        m.distance = in.F32(what);
        m.direction = in.F32(what);
        m.height = in.F32(what);
        m.spin = in.U32(what);
        m.ground = static_cast<int32_t>(in.U32(what)) > 0;
        if (moves) moves[i] = m;
      }
      EventRecord* events = c.arena.Take<EventRecord>(s.presEventCount);
      for (int i = 0; i < s.presEventCount && in.Ok(); ++i) {
        EventRecord e;
        e.type = in.Peek16(what);
        const int format = EventFormatOf(e.type);
        if (format < 0) in.Fail("%s has type %u (types end at 54)", what, e.type);
        if (format == 8 || format == 9 || format == 17) ReadEvent(in, &e, what);
        e.format = static_cast<uint8_t>(format < 0 ? 0 : format);
        if (events) events[i] = e;
      }
      s.moves = moves;
      s.presEvents = events;
      return Place(c, s);
    }
    case KIND_VALUE_BLEND: {
      ValueBlendSet s;
      if (!FillCommon(c, s, index)) return nullptr;
      ReadMembers(c, s, index, what);
      // Members is null while counting, so the ranges are computed once, in the building walk.
      if (in.Ok() && s.members) ComputeValueSet(s);
      return Place(c, s);
    }
    case KIND_FRAME_BLEND: {
      FrameBlendSet s;
      if (!FillCommon(c, s, index)) return nullptr;
      ReadMembers(c, s, index, what);
      FrameBlendMember* records = c.arena.Take<FrameBlendMember>(s.memberCount);
      if (in.Ok() && s.members && records) ComputeFrameSet(s, records);
      s.records = records;
      return Place(c, s);
    }
    case KIND_SET: {
      SequenceSet s(kind);
      if (!FillCommon(c, s, index)) return nullptr;
      ReadMembers(c, s, index, what);
      return Place(c, s);
    }
    case KIND_SPEED_BLEND: {
      SpeedBlendSet s;
      if (!FillCommon(c, s, index)) return nullptr;
      const size_t mark = in.Pos();
      s.entryCount = in.U8(what);
      in.Pad(mark, what);
      if (!in.Need(12u * s.entryCount, what)) return nullptr;
      SpeedEntry* entries = c.arena.Take<SpeedEntry>(s.entryCount);
      for (int i = 0; i < s.entryCount; ++i) {
        SpeedEntry e;
        e.index = in.U16(what);
        e.a = in.F32(what);
        e.b = in.F32(what);
        in.U16(what);
        if (entries) entries[i] = e;
      }
      s.entries = entries;
      // The entries are changed and sorted in place in the block, through the pointer s already
      // holds; the counts and selection are set in the local s, so this must come before Place.
      if (in.Ok() && entries && c.entries) ComputeSpeedSet(c, s, index);
      return Place(c, s);
    }
    case KIND_DIRECTION_BLEND: {
      DirectionBlendSet s;
      if (!FillCommon(c, s, index)) return nullptr;
      const size_t mark = in.Pos();
      for (float& v : s.values) v = in.F32(what);
      s.entryCount = in.U8(what);
      in.Pad(mark, what);
      if (in.Ok() && s.entryCount == 0) in.Fail("%s: a direction set without its closing entry", what);
      // The file holds one entry fewer than the count says, while the array below is reserved for
      // the full count. The extra slot is where ComputeDirectionSet puts its closing copy.
      const int stored = s.entryCount ? s.entryCount - 1 : 0;
      if (!in.Need(32u * stored, what)) return nullptr;
      DirectionEntry* entries = c.arena.Take<DirectionEntry>(s.entryCount);
      for (int i = 0; i < stored; ++i) {
        DirectionEntry e;
        e.index = in.U16(what);
        e.cap = in.F32(what);
        for (int k = 0; k < 3; ++k) {
          e.x[k] = in.F32(what);
          e.y[k] = in.F32(what);
        }
        in.U16(what);
        if (entries) entries[i] = e;
      }
      s.entries = entries;
      if (in.Ok() && entries && c.entries) ComputeDirectionSet(c, s, index);
      return Place(c, s);
    }
    case KIND_CAMERA: {
      CameraTrack s;
      if (!FillCommon(c, s, index)) return nullptr;
      s.keyCount = in.U32(what);
      s.secondValue = in.U32(what);
      s.firstValue = in.U32(what);
      // The count drives the loop below: a reader that failed on the header
      // words must not walk four billion keys of nothing.
      if (!in.Ok()) return nullptr;
      // Dividing what is left by the key size avoids multiplying a 32-bit count from the file,
      // which could overflow and pass the check.
      if (s.keyCount > in.Left() / 24) {
        in.Fail("%s: %u camera keys run past the end", what, s.keyCount);
        return nullptr;
      }
      CameraKey* keys = c.arena.Take<CameraKey>(s.keyCount);
      for (uint32_t i = 0; i < s.keyCount; ++i) {
        CameraKey k;
        k.time = in.U16(what);
        k.spare = in.U16(what);
        k.channel = in.U16(what);
        k.eventFlag = in.U16(what);
        k.inValue = in.F32(what);
        k.outValue = in.F32(what);
        k.inTangent = in.F32(what);
        k.outTangent = in.F32(what);
        if (keys) keys[i] = k;
      }
      s.keys = keys;
      return Place(c, s);
    }
    default:
      in.Fail("%s has kind %u (kinds end at 8)", what, kind);
      return nullptr;
  }
}

// One walk over the image: with a null block it checks everything and sizes
// the block, with the block it builds the records.
bool Walk(const uint8_t* image, size_t size, uint8_t* block, const SequenceBank* bank, uint32_t number,
          SequenceBank::Built* out, size_t* bytes, char* error, size_t capacity) {
  Reader in(image, size);
  Arena arena;
  arena.base = block;
  const char* what = "header";
  in.U32(what);
  const uint32_t n = in.U32(what), m = in.U32(what), k = in.U32(what);
  const uint32_t a = in.U32(what), b = in.U32(what);
  in.U32(what);  // C: the native records are sized here
  if (in.Ok() && n >= NONE) in.Fail("%u entries (at most 65535)", n);
  // Compares b with what remains after a instead of adding the two, since the 32-bit sum could
  // wrap. The checks after this one subtract both safely because they run only if this one passed.
  if (in.Ok() && (a > in.Left() || b > in.Left() - a)) in.Fail("string pool or auxiliary block runs past the end");
  if (in.Ok() && m > (in.Left() - a - b) / (4u * ENTRY_KINDS)) in.Fail("kind/group table of %u groups runs past the end", m);
  if (in.Ok() && k > (in.Left() - a - b) / 16) in.Fail("%u follow-up records run past the end", k);
  // Each entry needs at least a descriptor, a kind word and a place in the name order. Testing
  // against that minimum stops a huge count before any array is sized by it.
  if (in.Ok() && n > (in.Left() - a - b) / (DESCRIPTOR_BYTES + 4 + 4)) in.Fail("%u entries run past the end", n);
  if (in.Ok() && a > 0 && image[in.Pos() + a - 1] != 0) in.Fail("the string pool does not end its last name");
  if (!in.Ok()) {
    if (error && capacity) std::snprintf(error, capacity, "animation bank: %s", in.Fault());
    return false;
  }
  Context c{in, arena, bank, number, a, reinterpret_cast<const char*>(in.Here()), nullptr, n, nullptr};
  // Entry names point into this copy and not into the image, so they stay valid when the caller
  // lets the image go.
  char* pool = arena.Take<char>(a);
  if (pool && a) std::memcpy(pool, in.Here(), a);
  c.pool = pool;
  in.Skip(a, "string pool");
  uint8_t* aux = arena.Take<uint8_t>(b);
  if (aux && b) std::memcpy(aux, in.Here(), b);
  in.Skip(b, "auxiliary block");
  // Laid out kind by kind, with m groups in each, as KindGroupStart reads it. A cell holds the
  // index where that kind and group begins, or -1 for none.
  int32_t* table = arena.Take<int32_t>(size_t{ENTRY_KINDS} * m);
  for (size_t i = 0; i < size_t{ENTRY_KINDS} * m && in.Ok(); ++i) {
    const int32_t v = static_cast<int32_t>(in.U32("kind/group table"));
    if (v < -1 || (v >= 0 && static_cast<uint32_t>(v) >= n))
      in.Fail("kind/group table names entry %d of %u", v, n);
    if (table) table[i] = v;
  }
  FollowUpRecord* followUps = arena.Take<FollowUpRecord>(k);
  for (uint32_t i = 0; i < k && in.Ok(); ++i) {
    char fw[40];
    std::snprintf(fw, sizeof fw, "follow-up %u", i);
    ReadFollowUp(c, followUps ? &followUps[i] : nullptr, NONE, fw);
  }
  Descriptor* descriptors = arena.Take<Descriptor>(n);
  std::vector<uint16_t> next(in.Ok() ? n : 0);
  for (uint32_t i = 0; i < n && in.Ok(); ++i) {
    Descriptor d;
    const char* dw = "descriptor";
    d.member = in.U16(dw);
    d.next = in.U16(dw);
    d.groupHead = in.U16(dw);
    for (float& p : d.position) p = in.F32(dw);
    d.heading = in.F32(dw);
    in.U16(dw);
    if (in.Ok() && (d.member >= n || d.groupHead >= n || (d.next != NONE && d.next >= n)))
      in.Fail("descriptor %u names an entry past %u", i, n);
    if (in.Ok()) next[i] = d.next;
    if (descriptors) descriptors[i] = d;
  }
  // Alternatives chains end: colour each walk, and a walk that meets its own
  // colour is a cycle.
  if (in.Ok() && !block) {
    // Each walk paints the descriptors it visits with its own colour. In 0 to 1 to 2 to 0, the
    // walk from 0 meets colour 1 again and fails. A walk from 3 into 1 stops at a foreign colour,
    // which is a shared tail and allowed. Each descriptor is painted once, so the cost stays
    // linear.
    std::vector<uint32_t> colour(n, 0);
    for (uint32_t start = 0; start < n && in.Ok(); ++start) {
      uint32_t at = start;
      while (at != NONE && colour[at] == 0) {
        colour[at] = start + 1;
        at = next[at];
      }
      if (at != NONE && colour[at] == start + 1) in.Fail("the alternatives chain through descriptor %u loops", at);
    }
  }
  Sequence** entries = arena.Take<Sequence*>(n);
  // Set before the entries are read, so that blend sets can look up the members already built.
  c.entries = entries;
  for (uint32_t i = 0; i < n && in.Ok(); ++i) {
    Sequence* e = ReadEntry(c, i);
    if (entries) entries[i] = e;
  }
  // FindByName searches this array by halves, so the names must rise strictly. The comparison
  // below refuses equal names as well as misplaced ones.
  const Sequence** sorted = arena.Take<const Sequence*>(n);
  for (uint32_t i = 0; i < n && in.Ok(); ++i) {
    const uint32_t idx = in.U32("name order");
    if (in.Ok() && idx >= n) in.Fail("name order names entry %u of %u", idx, n);
    if (!in.Ok()) break;
    if (sorted) sorted[i] = entries[idx];
    // The counting walk builds no entries to compare: the building walk
    // checks the order.
    if (block && i > 0 && std::strcmp(sorted[i - 1]->name, sorted[i]->name) >= 0) {
      in.Fail("names out of order at position %u of the name order", i);
    }
  }
  if (!in.Ok()) {
    if (error && capacity) std::snprintf(error, capacity, "animation bank: %s", in.Fault());
    return false;
  }
  int slots = 0;
  // The name hash is the last thing in the block and is freed with it. It is sized for at least
  // one name and at most NAME_HASH_CAPACITY, and both walks ask for the same size.
  const size_t hashBytes = HASHTABLE_memsize(n < NAME_HASH_CAPACITY ? (n ? static_cast<int>(n) : 1) : NAME_HASH_CAPACITY, &slots);
  void* hashBlock = arena.Raw(hashBytes, 16);
  *bytes = arena.used;
  if (out) {
    out->data = block;
    out->aux = aux;
    out->auxBytes = b;
    out->pool = pool;
    out->count = static_cast<int>(n);
    out->groups = static_cast<int>(m);
    out->followUpCount = static_cast<int>(k);
    out->kindGroup = table;
    out->followUps = followUps;
    out->descriptors = descriptors;
    out->entries = entries;
    out->sorted = sorted;
    out->hashBlock = hashBlock;
    out->hashBytes = hashBytes;
    out->hashSlots = slots;
  }
  return true;
}

}  // namespace

// Loads an image into this bank. A reload keeps the number, so ids held elsewhere still lead to
// this bank, and it adds no slot to the table; a new load takes the next number and a free slot.
bool SequenceBank::Load(const uint8_t* image, size_t size, const void* evaluatorContext, bool reload, char* error,
                        size_t capacity) {
  if (error && capacity) error[0] = 0;
  // A null image counts as empty, so reading the header reports a fault instead of following the
  // null pointer.
  if (!image && size) size = 0;
  if (!reload && g_tableCount >= BANK_TABLE_SIZE) {
    if (error && capacity) std::snprintf(error, capacity, "animation bank: five banks are loaded already");
    return false;
  }
  const uint32_t number = reload ? number_ : g_counter;
  size_t bytes = 0;
  if (!Walk(image, size, nullptr, this, number, nullptr, &bytes, error, capacity)) return false;
  // The plain alignment of new may be too small for records and hash. Memory obtained with an
  // explicit alignment must be released with the same one, as FreeData does.
  uint8_t* block = static_cast<uint8_t*>(::operator new(bytes ? bytes : 1, std::align_val_t{16}));
  std::memset(block, 0, bytes ? bytes : 1);
  Built built;
  // The second walk can still fail, because the order of names is checked only there. In that case
  // the new block is dropped and the bank keeps its old data.
  if (!Walk(image, size, block, this, number, &built, &bytes, error, capacity)) {
    ::operator delete(block, std::align_val_t{16});
    return false;
  }
  // Has to run before Adopt, which overwrites data_ and would otherwise lose the old block.
  FreeData();
  number_ = number;
  Adopt(built);
  if (!reload) {
    g_table[g_tableCount++] = BankSlot{number_, this};
    ++g_counter;
  }
  g_evaluatorContext = evaluatorContext;
  return true;
}

// Takes over the block and the pointers into it. It also clears last_, so a FindNext after a
// reload ends instead of going on from an entry of the freed block.
void SequenceBank::Adopt(Built& built) {
  data_ = built.data;
  aux_ = built.aux;
  auxBytes_ = built.auxBytes;
  pool_ = built.pool;
  count_ = built.count;
  groups_ = built.groups;
  kindGroup_ = built.kindGroup;
  followUpCount_ = built.followUpCount;
  followUps_ = built.followUps;
  descriptors_ = built.descriptors;
  entries_ = built.entries;
  sorted_ = built.sorted;
  last_ = nullptr;
  // Small banks are hashed whole; larger ones as their names are looked up.
  hash_ = HASHTABLE_init(built.hashBlock, built.hashBytes, built.hashSlots);
  hashed_ = 0;
  if (count_ <= NAME_HASH_CAPACITY) {
    for (int i = 0; i < count_; ++i) {
      if (!HASHTABLE_find(hash_, entries_[i]->name) && HASHTABLE_set(hash_, entries_[i]->name, entries_[i])) ++hashed_;
    }
  }
}

// Pointers to sequences, events, follow-ups and names handed out earlier all lead into this block,
// so none of them may be used after a reload or a release.
void SequenceBank::FreeData() {
  hash_ = nullptr;  // it lives in the block
  if (data_) ::operator delete(data_, std::align_val_t{16});
  data_ = nullptr;
  count_ = 0;
  entries_ = nullptr;
  sorted_ = nullptr;
  last_ = nullptr;
}

SequenceBank::~SequenceBank() { FreeData(); }

SequenceBank* SequenceBank::Create(const uint8_t* image, size_t size, const void* evaluatorContext, char* error,
                                   size_t capacity) {
  SequenceBank* bank = new SequenceBank();
  // Load enters the bank in the table only once nothing can fail any more, so deleting a failed
  // bank leaves no slot pointing at it.
  if (!bank->Load(image, size, evaluatorContext, false, error, capacity)) {
    delete bank;
    return nullptr;
  }
  return bank;
}

// Takes the bank out of the table, moves later banks down one slot, and deletes the object. The
// caller's pointer is dead afterwards, and code that steps through BankAt must allow for the
// shift.
void SequenceBank::Release() {
  for (int i = 0; i < g_tableCount; ++i) {
    if (g_table[i].bank != this) continue;
    for (int j = i + 1; j < g_tableCount; ++j) g_table[j - 1] = g_table[j];
    --g_tableCount;
    break;
  }
  delete this;
}

// ---- look-ups ----------------------------------------------------------------

const Sequence* SequenceBank::FindByName(const char* name) {
  if (!name || !hash_) return nullptr;
  const Sequence* hit = static_cast<const Sequence*>(HASHTABLE_find(hash_, name));
  // The hit's name is compared again, so a hit under another name is not trusted and the search
  // below decides.
  if (hit && std::strcmp(hit->name, name) == 0) return hit;
  // Halves the name order until it finds the name. A name found this way is added to the hash if
  // there is room, so later look-ups of it can end above.
  int low = 0, high = count_ - 1;
  while (low <= high) {
    const int mid = low + (high - low) / 2;
    const int order = std::strcmp(sorted_[mid]->name, name);
    if (order == 0) {
      // A full hash takes no more names (the table would refuse each one
      // aloud); the name order keeps serving them.
      if (!hit && !HASHTABLE_full(hash_) && HASHTABLE_set(hash_, sorted_[mid]->name, const_cast<Sequence*>(sorted_[mid])))
        ++hashed_;
      return sorted_[mid];
    }
    if (order < 0)
      low = mid + 1;
    else
      high = mid - 1;
  }
  return nullptr;
}

// Takes a bare index or a full id, since just the lower 16 bits are used; the bank number in an id
// is not compared. An entry that is not a clip sequence counts as not found.
bool SequenceBank::GetSequenceAt(uint32_t index, const Sequence** out) const {
  const Sequence* s = At(static_cast<int>(index & 0xFFFF));
  if (s && s->GetKind() != KIND_CLIP) s = nullptr;
  if (out) *out = s;
  return s != nullptr;
}

bool SequenceBank::GetDirectionSetAt(const DirectionBlendSet** out, uint32_t index) const {
  const Sequence* s = At(static_cast<int>(index & 0xFFFF));
  const auto* set = s && s->GetKind() == KIND_DIRECTION_BLEND ? static_cast<const DirectionBlendSet*>(s) : nullptr;
  if (out) *out = set;
  return set != nullptr;
}

int32_t SequenceBank::KindGroupStart(int kind, int group) const {
  if (kind < 0 || kind >= ENTRY_KINDS || group < 0 || group >= groups_) return -1;
  // With 10 groups, kind 2 and group 3 read cell 23.
  return kindGroup_[static_cast<size_t>(kind) * groups_ + group];
}

// Starts a query and stores its terms in the bank for FindNext. A bank holds one query at a time,
// so starting another inside a FindNext loop replaces the first.
const Sequence* SequenceBank::FindFirst(int kind, int group, int32_t mask, bool exact) {
  queryKind_ = kind;
  queryGroup_ = group;
  queryMask_ = mask;
  // A mask of -1 stands for any flags. With exact left on, it would demand all 32 bits.
  queryExact_ = mask == -1 ? false : exact;
  int start = 0;
  // A known group starts where the table says, which may be -1 for nothing. A group outside the
  // table starts at entry 0, and a kind outside the range gives nothing for a known group.
  if (group >= 0 && group < groups_) start = KindGroupStart(kind, group);
  if (kind < 0 || kind >= ENTRY_KINDS) start = group >= 0 && group < groups_ ? -1 : 0;
  return Scan(start);
}

// Goes on after the last match. Once a scan ends without a match last_ is null, so further calls
// keep returning null until a new FindFirst.
const Sequence* SequenceBank::FindNext() {
  if (!last_) return nullptr;
  return Scan(last_->Index() + 1);
}

const Sequence* SequenceBank::Scan(int start) {
  last_ = nullptr;
  if (start < 0 || start >= count_) return nullptr;
  const uint32_t mask = static_cast<uint32_t>(queryMask_);
  for (int i = start; i < count_; ++i) {
    const Sequence* e = entries_[i];
    const uint32_t kind = e->GetKind();
    // The entries of a query lie side by side, so the first one of another group or kind ends the
    // scan. An entry of kind 0 is let through as long as its group matches.
    if ((kind != 0 && static_cast<int>(kind) != queryKind_) || e->group != queryGroup_) break;
    if (queryExact_ && (e->flags & mask) != mask) continue;
    // A mask of 0 wants entries without flags, a positive one wants any shared bit, and a negative
    // one takes all that come this far. Mask 6 matches flags 2, but not with exact, which needs
    // both bits.
    const bool match = queryMask_ == 0 ? e->flags == 0 : queryMask_ > 0 ? (e->flags & mask) != 0 : true;
    if (match) {
      last_ = e;
      return e;
    }
  }
  return nullptr;
}

namespace {

// Goes through the entry's own bank, so the position and heading queries also work between entries
// of different banks, unlike the ones that test InBank.
const Descriptor* DescriptorOf(const Sequence* e) {
  return e && e->bank ? e->bank->DescriptorAt(e->Index()) : nullptr;
}

}  // namespace

uint32_t SequenceBank::GetGroupHeadIndex(const Sequence* entry) const {
  if (!InBank(entry)) return NONE;
  // A full id with the bank number in its upper half, not a bare index.
  return (number_ << 16) | descriptors_[entry->Index()].groupHead;
}

bool SequenceBank::GetGroupHeadEntry(const Sequence* entry, const Sequence** out) const {
  const Sequence* head = InBank(entry) ? At(descriptors_[entry->Index()].groupHead) : nullptr;
  if (out) *out = head;
  return head != nullptr;
}

int SequenceBank::CountAlternatives(const Sequence* entry) const {
  if (!InBank(entry)) return 0;
  int n = 1;
  // Starts at the group head whichever alternative was passed in, and counts the head as 1: a
  // chain 4, 7, 9 gives 3 for each of its entries that has 4 as group head. The limit by count_
  // bounds the walk as well.
  for (uint16_t at = descriptors_[descriptors_[entry->Index()].groupHead].next; at != NONE && n <= count_;
       at = descriptors_[at].next)
    ++n;
  return n;
}

uint32_t SequenceBank::GetAlternativeId(const Sequence* entry, int i) const {
  // The check against the count ensures that the walk below does not step past the end of the
  // chain and use NONE as an index.
  if (i < 0 || i >= CountAlternatives(entry)) return NONE;
  uint16_t at = descriptors_[entry->Index()].groupHead;
  for (int step = 0; step < i; ++step) at = descriptors_[at].next;
  return (number_ << 16) | descriptors_[at].member;
}

uint16_t SequenceBank::GetAlternativeIndex(const Sequence* entry) const {
  const int n = CountAlternatives(entry);
  // Each call counts the chain and walks it from the head again, so the cost grows with the square
  // of its length.
  for (int i = 0; i < n; ++i)
    if (GetAlternativeId(entry, i) == entry->id) return static_cast<uint16_t>(i);
  return NONE;
}

void SequenceBank::GetDescriptorPosition(const Sequence* entry, float* out) const {
  const Descriptor* d = DescriptorOf(entry);
  for (int i = 0; i < 3; ++i) out[i] = d ? d->position[i] : 0.0f;
}

float SequenceBank::GetDescriptorHeading(const Sequence* entry) const {
  const Descriptor* d = DescriptorOf(entry);
  return d ? d->heading : 0.0f;
}

// Gives the offset from b to a, with the direction relative to b's heading: if a lies along +x
// from b and b heads 0.25, the direction is 0. When a descriptor is lacking, both outputs stay as
// they were, so callers should set them beforehand.
void SequenceBank::OffsetBetween(const Sequence* a, const Sequence* b, float* distance, float* direction) const {
  const Descriptor* da = DescriptorOf(a);
  const Descriptor* db = DescriptorOf(b);
  if (!da || !db) return;
  const float dx = da->position[0] - db->position[0];
  const float dz = da->position[2] - db->position[2];
  *distance = std::sqrt(dz * dz + dx * dx);
  *direction = WrapTurn(MATH_atan2rev(dx, dz) - db->heading);
}

void SequenceBank::HeadingBetween(const Sequence* a, const Sequence* b, float* out) const {
  const Descriptor* da = DescriptorOf(a);
  const Descriptor* db = DescriptorOf(b);
  if (!da || !db) return;
  *out = WrapTurn(da->heading - db->heading);
}

// ---- entry accessors -----------------------------------------------------------

float Sequence::GetBankHeading() const { return bank ? bank->GetDescriptorHeading(this) : 0.0f; }

void Sequence::GetEndPosition(float* out) const {
  if (bank)
    bank->GetDescriptorPosition(this, out);
  else
    out[0] = out[1] = out[2] = 0.0f;
}

int Sequence::CountAlternatives() const { return bank ? bank->CountAlternatives(this) : 0; }

uint16_t Sequence::GetAlternativeIndex() const { return bank ? bank->GetAlternativeIndex(this) : NONE; }

// Null can also mean that the alternative exists but is not a clip sequence. Loops should
// therefore run to CountAlternatives and not stop at the first null.
const Sequence* Sequence::GetAlternative(int i) const {
  if (!bank) return nullptr;
  const uint32_t id = bank->GetAlternativeId(this, i);
  if (id == NONE) return nullptr;
  const Sequence* s = bank->At(static_cast<int>(id & 0xFFFF));
  return s && s->GetKind() == KIND_CLIP ? s : nullptr;
}

// Gives the head whatever its kind, whereas GetGroupHead accepts clip sequences alone.
const Sequence* Sequence::PeekGroupHead() const {
  const Sequence* head = nullptr;
  if (bank) bank->GetGroupHeadEntry(this, &head);
  return head;
}

const Sequence* Sequence::GetGroupHead() const {
  const Sequence* head = PeekGroupHead();
  return head && head->GetKind() == KIND_CLIP ? head : nullptr;
}

bool Sequence::IsGroupHead() const {
  const Sequence* head = PeekGroupHead();
  return head && head->id == id;
}

float Sequence::HeadingDifference(const Sequence* other) const {
  // Starts at 0 because HeadingBetween writes nothing when either entry has no descriptor.
  float h = 0.0f;
  if (bank) bank->HeadingBetween(this, other, &h);
  return h;
}

void Sequence::OffsetTo(const Sequence* other, float* distance, float* direction) const {
  if (bank) bank->OffsetBetween(this, other, distance, direction);
}

float Sequence::HeadingChangeToGroupHead() const {
  const Sequence* head = PeekGroupHead();
  return head ? HeadingDifference(head) : 0.0f;
}

void Sequence::OffsetToGroupHead(float* distance, float* direction) const {
  const Sequence* head = PeekGroupHead();
  if (head) {
    OffsetTo(head, distance, direction);
  } else {
    *distance = 0.0f;
    *direction = 0.0f;
  }
}

uint16_t Sequence::GetLink(int i) const { return i >= 0 && i < linkCount ? linkLabels[i] : 0; }

float Sequence::GetLinkedValue(int i) const {
  // Stored values are unsigned 16-bit numbers, so -1 cannot be mistaken for a real one.
  if (i < 0 || i >= linkCount || !bank) return -1.0f;
  const FollowUpRecord* r = bank->FollowUpAt(linkFollowUps[i]);
  return r ? static_cast<float>(r->value) : -1.0f;
}

const FollowUpRecord* Sequence::GetBankEntry(int i, int offset) const {
  if (i < 0 || i >= linkCount || !bank) return nullptr;
  // The offset reaches the records that follow the link's own one in the bank's follow-up table.
  return bank->FollowUpAt(linkFollowUps[i] + offset);
}

// An entry has two follow-ups: this one is found by index in the bank's shared table, while
// followUp is stored in the entry and serves GetFollowUpTarget and GetFollowUpStartFrame.
const FollowUpRecord* Sequence::GetOwnEntry() const { return bank ? bank->FollowUpAt(ownFollowUp) : nullptr; }

const SequenceRequestBase* Sequence::GetOwnEntryData() const {
  const FollowUpRecord* r = GetOwnEntry();
  return r ? r->request : nullptr;
}

float Sequence::GetFollowUpStartFrame() const {
  return followUp.request && followUp.requestKind == SEQREQUEST_NODE ? static_cast<float>(followUp.startFrame)
                                                                     : 0.0f;
}

const Sequence* Sequence::GetFollowUpTarget() const {
  const Sequence* s = bank ? bank->At(followUp.target) : nullptr;
  return s && s->GetKind() == KIND_CLIP ? s : nullptr;
}

// Returns the first event of the type in file order; later ones of the same type are not reached.
// When nothing is found, out is not written.
bool Sequence::FindEvent(uint16_t type, const EventRecord** out) const {
  for (int i = 0; i < eventCount; ++i) {
    if (events[i]->type != type) continue;
    if (out) *out = events[i];
    return true;
  }
  return false;
}

// ---- blend set queries ----------------------------------------------------------

void SpeedBlendSet::SelectSpeed(float s) const {
  // Stores the chosen pair, factor and frequency in the set for later readers. With fewer than two
  // entries the factor and frequency keep their old values, so callers check the count first, as
  // Duration does.
  if (entryCount < 2) {
    lower = upper = 0;
    return;
  }
  // Keeps the previous pair while the speed lies strictly between its ends, which saves the search
  // for slowly changing speeds. With speeds 1, 3 and 5, a speed of 4 picks 3 and 5 with factor
  // 0.5; exactly 3 picks the same pair with factor 0, as the last fitting pair wins.
  if (!(entries[lower].speed < s && s < entries[upper].speed)) {
    lower = entryCount - 2, upper = entryCount - 1;
    for (int i = 0; i + 1 < entryCount; ++i)
      if (entries[i].speed <= s && s <= entries[i + 1].speed) lower = i, upper = i + 1;
  }
  const float low = entries[lower].speed, high = entries[upper].speed;
  float f = high != low ? (s - low) / (high - low) : 0.0f;
  factor = f < 0.0f ? 0.0f : f > 1.0f ? 1.0f : f;
  // An entry without a length adds no cycles.
  auto cycles = [](const SpeedEntry& e) { return e.length > 0.0f ? e.rate / e.length : 0.0f; };
  // Blends cycles per frame and not lengths: lengths 20 and 30 at rate 1 and factor 0.5 give 1/24,
  // a duration of 24 and not 25.
  cycleFrequency = (1.0f - factor) * cycles(entries[lower]) + factor * cycles(entries[upper]);
}

float SpeedBlendSet::Duration(float s) const {
  SelectSpeed(s);
  // The answer is 1 when there is no usable frequency, so callers can divide by the duration.
  if (entryCount < 2 || !(cycleFrequency > 0.0f) || !std::isfinite(cycleFrequency)) return 1.0f;
  return 1.0f / cycleFrequency;
}

float SpeedBlendSet::MinSpeed() const { return entryCount < 2 ? 0.0f : entries[0].speed; }
float SpeedBlendSet::MaxSpeed() const { return entryCount < 2 ? 1.0f : entries[entryCount - 1].speed; }

namespace {

// The phase offset of a direction entry's curve at a speed; -1 when no
// segment holds it.
float CurveAt(const DirectionEntry& e, float s) {
  if (s <= e.x[0]) return e.y[0];
  if (s >= e.x[2]) return e.y[2];
  for (int i = 0; i < 2; ++i) {
    if (!(e.x[i] <= s && s <= e.x[i + 1])) continue;
    const float span = e.x[i + 1] - e.x[i];
    // The difference is wrapped so that the offset takes the short way round: from 0.9 to 0.1 it
    // rises by 0.2 and does not fall by 0.8. Halfway gives 1.0, so the result may leave the 0 to 1
    // range.
    return e.y[i] + WrapTurn(e.y[i + 1] - e.y[i]) * (span != 0.0f ? (s - e.x[i]) / span : 0.0f);
  }
  return -1.0f;
}

}  // namespace

namespace {

// Compares bits and not values, so a NaN equals itself and the stored selection can still be
// recognised, while 0.0 and -0.0 count as different.
bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

void DirectionBlendSet::SelectTurn(float t) const {
  uint32_t turnBits = 0, speedBits = 0;
  std::memcpy(&turnBits, &t, sizeof turnBits);
  std::memcpy(&speedBits, &speed, sizeof speedBits);
  const Selection& m = selected_;
  // Skips the work when the same turn and speed were selected last. The results are compared along
  // with the inputs, so a change made to lower, upper, the factor or the offsets from elsewhere
  // also forces a new selection. A new field that affects the selection has to be added here too.
  if (m.valid && m.turn == turnBits && m.speed == speedBits && m.entries == entries && m.entryCount == entryCount &&
      m.lower == lower && m.upper == upper && SameBits(m.factor, factor) && SameBits(m.lowerOffset, lowerOffset) &&
      SameBits(m.upperOffset, upperOffset))
    return;
  SelectTurnAfresh(t);
  selected_ = Selection{turnBits, speedBits, entries, entryCount, lower, upper, factor, lowerOffset, upperOffset, true};
}

void DirectionBlendSet::SelectTurnAfresh(float t) const {
  if (entryCount < 2 || !entries) {
    lower = upper = 0;
    factor = 0.0f;
    lowerOffset = upperOffset = entries && entryCount ? CurveAt(entries[0], speed) : 0.0f;
    return;
  }
  t = WrapTurn(t);
  // The entries cover one full turn from the first one's turn on, so a smaller turn moves up by 1:
  // with a first entry at 0.1, -0.25 is looked up as 0.75.
  const float turn = t < entries[0].turn ? t + 1.0f : t;
  if (!(entries[lower].turn < turn && turn < entries[upper].turn)) {
    lower = 0, upper = 1;
    for (int i = 0; i + 1 < entryCount; ++i)
      if (entries[i].turn <= turn && turn <= entries[i + 1].turn) lower = i, upper = i + 1;
  }
  const float low = entries[lower].turn, high = entries[upper].turn;
  const float f = high != low ? (turn - low) / (high - low) : 0.0f;
  factor = f < 0.0f ? 0.0f : f > 1.0f ? 1.0f : f;
  lowerOffset = CurveAt(entries[lower], speed);
  upperOffset = CurveAt(entries[upper], speed);
}

float DirectionBlendSet::MinSpeed(float t) const {
  // Must come first, since it sets the pair and factor used below. It also leaves the set selected
  // for this turn afterwards.
  SelectTurn(t);
  if (!entries || !entryCount) return 0.0f;
  return (1.0f - factor) * SetMinSpeed(entries[lower].set) + factor * SetMinSpeed(entries[upper].set);
}

float DirectionBlendSet::MaxSpeed(float t) const {
  SelectTurn(t);
  if (!entries || !entryCount) return 1.0f;
  auto capped = [](const DirectionEntry& e) {
    const float top = SetMaxSpeed(e.set);
    // A negative cap means no cap, and one above the set's own top speed has no effect: cap 4 with
    // top 6 gives 4.
    return e.cap >= 0.0f && e.cap <= top ? e.cap : top;
  };
  return (1.0f - factor) * capped(entries[lower]) + factor * capped(entries[upper]);
}

float DirectionBlendSet::Duration(float t, float s) const {
  // The speed has to be stored before SelectTurn, which reads it to look up the two phase offsets
  // and to recognise a repeated selection.
  speed = s;
  SelectTurn(t);
  if (!entries || !entryCount) return 1.0f;
  // Here durations themselves are blended, while each speed set inside blends frequencies.
  return (1.0f - factor) * SetDuration(entries[lower].set, s) + factor * SetDuration(entries[upper].set, s);
}

float DirectionBlendSet::CycleRate(float t, float s) const {
  const float d = Duration(t, s);
  return d != 0.0f ? 1.0f / d : 0.0f;
}

float DirectionBlendSet::SpeedChangePhase(float from, float to) const {
  if (speedChangeCount == 0) return 0.0f;
  // This selects turn 0, so the set's pair and factor no longer belong to the caller's turn
  // afterwards; select again before using them.
  const float top = MaxSpeed(0.0f);
  auto at = [&](float v) {
    v = v < 0.0f ? 0.0f : v > top ? top : v;
    const float x = std::fabs(v) / speedStep;
    // The table holds the speeds up to the top speed and two steps more
    // (at most its 128 entries): beyond its last entry it holds there.
    if (!(x < static_cast<float>(speedChangeCount - 1))) return speedChange[speedChangeCount - 1];
    // With a step of 0.4, speed 1.0 gives x = 2.5 and lands halfway between rows 2 and 3.
    const int k = static_cast<int>(x);
    const float f = x - static_cast<float>(k);
    return speedChange[k] * (1.0f - f) + speedChange[k + 1] * f;
  };
  return std::fabs(at(to) - at(from));
}

int ClipSequence::GetDuration() const {
  int end = 0;
  for (int i = 0; i < clipCount; ++i) {
    // Takes the furthest end of any clip, as clips may overlap: 0 + 40 and 30 + 50 give 80.
    const int e = clips[i].start + clips[i].length;
    if (e > end) end = e;
  }
  return end;
}

// ---- the bank table --------------------------------------------------------------

void ResetBankTable() {
  // Forgets the banks without deleting them. Numbering starts again at 0, so ids kept from before
  // may then match a different bank.
  g_tableCount = 0;
  g_counter = 0;
}

int BankCount() { return g_tableCount; }

// The slot is a position in the table, not the bank's number.
SequenceBank* BankAt(int slot) { return slot >= 0 && slot < g_tableCount ? g_table[slot].bank : nullptr; }

// Splits the id into number and index, so 0x20005 looks for bank number 2 and its entry 5. The
// banks are searched by number, since releases can move them to other slots.
bool FindBankEntry(uint32_t id, const Sequence** out) {
  const Sequence* s = nullptr;
  for (int i = 0; i < g_tableCount && !s; ++i)
    if (g_table[i].number == id >> 16) s = g_table[i].bank->At(static_cast<int>(id & 0xFFFF));
  if (out) *out = s;
  return s != nullptr;
}

const void* CurrentEvaluatorContext() { return g_evaluatorContext; }

}  // namespace Animation::Bank
