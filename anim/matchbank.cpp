#include "anim/matchbank.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <span>

#include "anim/angle.h"
#include "anim/clipseq.h"
#include "platform/byteorder.h"
#include "platform/math.h"
#include "platform/file.h"
#include "platform/memory.h"
#include "platform/print.h"

namespace Animation {

namespace {


// What the match reads of an entry beyond the bank's own fields.
struct Row {
  uint8_t nodeKind;
  uint8_t category;
  uint16_t kind;
  uint16_t group;
  uint16_t duration;
  float speed;
  // The turn over the duration and the way the root travels from the
  // facing (turns): the even motion of a sequence without root tracks.
  float turn;
  float direction;
  float blend;
  float startPhase;
  const Bank::Sequence* next;  // follow-up, or null
  uint8_t eventCount;
  uint8_t alternativeCount;
  uint8_t linkCount;
  const SequenceEvent* events;
  const Bank::Sequence* const* alternatives;
  const Bank::Sequence* const* links;
};

// An entry of a bank other than the one the rows were built from.
constexpr Row kBlank{0, 0, 0, 0, 1, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, nullptr, 0, 0, 0, nullptr, nullptr, nullptr};

// Two fixed sets of rows: an image is read into the spare one and becomes
// current only when every check has passed, so a malformed file leaves the
// bank as it was. Nothing of the rows is allocated.
struct View {
  Row rows[SEQBANK_MAXSEQUENCES];
  SequenceEvent events[SEQBANK_MAXEVENTS];
  const Bank::Sequence* references[SEQBANK_MAXREFERENCES];
  int count = 0;
  // The match's kind and group words of each bank group.
  uint16_t groupKind[SEQBANK_MAXSEQUENCES];
  uint16_t groupWord[SEQBANK_MAXSEQUENCES];
  int groups = 0;
  // The first frame blend set in bank order that lists each entry (null:
  // none), so that the match's per-tick look-up of a poke's frame set reads
  // one word instead of walking every set of the bank.
  const Bank::FrameBlendSet* frameSet[SEQBANK_MAXSEQUENCES];
};
View g_banks[2];
int g_current = 0;

View& Current() { return g_banks[g_current]; }

struct Search {
  int nodeKind = -1;
  int kind = -1;
  int group = 0;
  int32_t mask = 0;
  bool exact = false;
} g_search;

// A search walks the bank's runs of the entry kinds and bank groups that
// answer to it, each run at its next match (-1 once done), and gives the
// matches in the bank's order.
struct Run {
  uint32_t kind;
  uint16_t group;
  int next;
};
Run g_runs[2 * SEQBANK_MAXSEQUENCES];
int g_runCount = 0;

bool Matches(const Row& r, uint32_t flags) {
  if (r.nodeKind != g_search.nodeKind || r.kind != g_search.kind) return false;
  if (g_search.group != 0xFFFF && r.group != g_search.group) return false;
  const uint32_t mask = static_cast<uint32_t>(g_search.mask);
  if (g_search.exact && (flags & mask) != mask) return false;
  if (g_search.mask == 0) return flags == 0;
  return g_search.mask < 0 || (flags & mask) != 0;
}

}  // namespace

namespace {

constexpr SequenceEventSlot kSlots[] = {
    // format 1: 20 bytes after type and frame, as in the file
    {1, SEQFIELD_DISTANCE, 4, 4, SEQENC_U16}, {1, SEQFIELD_HEIGHT, 6, 6, SEQENC_U16},
    {1, SEQFIELD_END, 8, 8, SEQENC_U16}, {1, SEQFIELD_BONE, 10, 10, SEQENC_U16},
    {1, SEQFIELD_OFFSET, 12, 12, SEQENC_S16}, {1, SEQFIELD_ANGLE, 16, 16, SEQENC_F32},
    {1, SEQFIELD_BELOW, 20, 20, SEQENC_F32},
    // format 2 (the contact, type 27): value, two 16-bit values
    {2, SEQFIELD_ANGLE, 4, 4, SEQENC_F32}, {2, SEQFIELD_DISTANCE, 8, 8, SEQENC_U16},
    {2, SEQFIELD_HEIGHT, 10, 10, SEQENC_U16},
    // formats 3 to 5: one 32-bit value
    {3, SEQFIELD_ANGLE, 4, 4, SEQENC_F32}, {4, SEQFIELD_ANGLE, 4, 4, SEQENC_F32}, {5, SEQFIELD_ANGLE, 4, 4, SEQENC_F32},
    // format 6 (the phase, types 20, 21, 23): three floats
    {6, SEQFIELD_ANGLE, 4, 4, SEQENC_F32}, {6, SEQFIELD_BELOW, 8, 8, SEQENC_F32}, {6, SEQFIELD_ABOVE, 12, 12, SEQENC_F32},
    // formats 7 and 14: 16 bytes as in the file
    {7, SEQFIELD_DISTANCE, 4, 4, SEQENC_U16}, {7, SEQFIELD_HEIGHT, 6, 6, SEQENC_U16},
    {7, SEQFIELD_END, 8, 8, SEQENC_U16}, {7, SEQFIELD_BONE, 10, 10, SEQENC_U16},
    {7, SEQFIELD_OFFSET, 12, 12, SEQENC_S16}, {7, SEQFIELD_ANGLE, 16, 16, SEQENC_F32},
    {14, SEQFIELD_DISTANCE, 4, 4, SEQENC_U16}, {14, SEQFIELD_HEIGHT, 6, 6, SEQENC_U16},
    {14, SEQFIELD_END, 8, 8, SEQENC_U16}, {14, SEQFIELD_BONE, 10, 10, SEQENC_U16},
    {14, SEQFIELD_OFFSET, 12, 12, SEQENC_S16}, {14, SEQFIELD_ANGLE, 16, 16, SEQENC_F32},
    // formats 8 and 15: the end frame
    {8, SEQFIELD_END, 4, 4, SEQENC_U16}, {15, SEQFIELD_END, 4, 4, SEQENC_U16},
    // formats 9 and 11 (the hands, types 53 and 54): end frame, four values
    {9, SEQFIELD_END, 4, 4, SEQENC_U16}, {9, SEQFIELD_BONE, 6, 8, SEQENC_U16},
    {9, SEQFIELD_DISTANCE, 8, 10, SEQENC_U16}, {9, SEQFIELD_HEIGHT, 10, 12, SEQENC_U16},
    {9, SEQFIELD_OFFSET, 12, 14, SEQENC_S16},
    {11, SEQFIELD_END, 4, 4, SEQENC_U16}, {11, SEQFIELD_BONE, 6, 8, SEQENC_U16},
    {11, SEQFIELD_DISTANCE, 8, 10, SEQENC_U16}, {11, SEQFIELD_HEIGHT, 10, 12, SEQENC_U16},
    {11, SEQFIELD_OFFSET, 12, 14, SEQENC_S16},
    // format 10: a 16-bit value, four floats
    {10, SEQFIELD_BONE, 4, 4, SEQENC_U16}, {10, SEQFIELD_ANGLE, 6, 8, SEQENC_F32},
    {10, SEQFIELD_DISTANCE, 10, 12, SEQENC_WHOLE_F32}, {10, SEQFIELD_HEIGHT, 14, 16, SEQENC_WHOLE_F32},
    {10, SEQFIELD_END, 18, 20, SEQENC_WHOLE_F32},
    // format 13 (the strike, type 28): values A, B, C, D, E
    {13, SEQFIELD_DISTANCE, 8, 12, SEQENC_U32}, {13, SEQFIELD_HEIGHT, 12, 16, SEQENC_U32},
    {13, SEQFIELD_END, 16, 20, SEQENC_U16}, {13, SEQFIELD_BONE, 18, 22, SEQENC_U16},
    {13, SEQFIELD_ANGLE, 20, 8, SEQENC_F32},
    // format 16: a 16-bit value, 12 bytes
    {16, SEQFIELD_BONE, 4, 4, SEQENC_U16}, {16, SEQFIELD_ANGLE, 6, 8, SEQENC_F32},
    {16, SEQFIELD_DISTANCE, 10, 12, SEQENC_U16}, {16, SEQFIELD_HEIGHT, 12, 14, SEQENC_U16},
    {16, SEQFIELD_END, 14, 16, SEQENC_U16}, {16, SEQFIELD_OFFSET, 16, 18, SEQENC_S16},
    // format 17 (deflections, types 51 and 52): 44 bytes
    {17, SEQFIELD_DISTANCE, 4, 12, SEQENC_U16}, {17, SEQFIELD_HEIGHT, 6, 14, SEQENC_U16},
    {17, SEQFIELD_END, 8, 16, SEQENC_U16}, {17, SEQFIELD_BONE, 10, 18, SEQENC_U16},
    {17, SEQFIELD_OFFSET, 12, 20, SEQENC_S16}, {17, SEQFIELD_ANGLE, 16, 24, SEQENC_F32},
    {17, SEQFIELD_BELOW, 20, 28, SEQENC_F32}, {17, SEQFIELD_ABOVE, 24, 32, SEQENC_F32},
};

// The main bank the view was built from.
Bank::SequenceBank* g_main = nullptr;

float SlotValue(const Bank::EventRecord& e, const SequenceEventSlot& slot) {
  switch (slot.encoding) {
    case SEQENC_U16: return e.U16(slot.memoryAt);
    case SEQENC_S16: return e.S16(slot.memoryAt);
    case SEQENC_U32: return static_cast<float>(e.U32(slot.memoryAt));
    default: return e.F32(slot.memoryAt);
  }
}

// A 16-bit field of the view: from its slot, else from the auxiliary record.
bool Whole16(float v, int min, int max, uint16_t* out) {
  if (!(v >= static_cast<float>(min) && v <= static_cast<float>(max)) || v != std::floor(v)) return false;
  *out = static_cast<uint16_t>(static_cast<int>(v));
  return true;
}

// The node kind a clip answers as: a variant when a value blend set holds
// it, a special member when a sequence set holds it and it carries the
// special flag, else plain; 0 when sets of both kinds hold it.
int ClipNodeKind(const Bank::Sequence& clip, const uint8_t* heldBy) {
  const uint8_t held = heldBy[clip.Index()];
  if (held == 3) return 0;
  if (held == 1) return SEQNODE_VARIANT;
  if (held == 2 && (clip.flags & SEQFLAG_SPECIAL)) return SEQNODE_SPECIAL;
  return SEQNODE_PLAIN;
}

// Builds the view of a main bank into b; false with the fault in error.
bool BuildView(const Bank::SequenceBank& main, View& b, char* error, size_t capacity) {
  const int n = main.Count();
  const uint8_t* aux = main.Auxiliary();
  const size_t auxBytes = main.AuxiliaryBytes();
  if (n > SEQBANK_MAXSEQUENCES)
    return PRINT_refusal(error, capacity, "seqbank: %d entries, more than the match holds", n);
  if (auxBytes < SEQBANK_AUX_HEADERBYTES || std::memcmp(aux, SEQBANK_AUX_MAGIC, 4) != 0 ||
      BYTES_getle16(aux + 4) != SEQBANK_AUX_VERSION)
    return PRINT_refusal(error, capacity, "seqbank: the bank carries no match table");
  const size_t views = BYTES_getle16(aux + 6);
  const size_t extras = BYTES_getle32(aux + 8);
  const size_t groups = BYTES_getle16(aux + 12);
  if (views != static_cast<size_t>(n))
    return PRINT_refusal(error, capacity, "seqbank: %zu match records for %d entries", views, n);
  if (groups != static_cast<size_t>(main.GroupCount()) || groups > SEQBANK_MAXSEQUENCES || aux[14] != 0 ||
      aux[15] != 0)
    return PRINT_refusal(error, capacity, "seqbank: %zu group records for %d groups", groups, main.GroupCount());
  const size_t viewsAt = SEQBANK_AUX_HEADERBYTES + groups * SEQBANK_AUX_GROUPBYTES;
  const size_t extrasAt = viewsAt + views * SEQBANK_AUX_VIEWBYTES;
  if (extrasAt > auxBytes || extras > (auxBytes - extrasAt) / SEQBANK_AUX_EVENTBYTES)
    return PRINT_refusal(error, capacity, "seqbank: the match table runs past its block");
  // In bank order (members come before their sets): the sets that hold
  // each clip (bit 0 a value blend set, bit 1 a sequence set) and every
  // entry's duration, a set's being its longest member's (one tick without
  // members).
  static uint8_t heldBy[SEQBANK_MAXSEQUENCES];
  static int durations[SEQBANK_MAXSEQUENCES];
  std::memset(heldBy, 0, sizeof heldBy);
  for (int i = 0; i < n; ++i) {
    const Bank::Sequence* e = main.At(i);
    const uint32_t kind = e->GetKind();
    if (kind == Bank::KIND_CLIP) {
      durations[i] = static_cast<const Bank::ClipSequence*>(e)->GetDuration();
      continue;
    }
    // A locomotion set lasts as long as its longest sequence (the loader
    // keeps only entries that name earlier entries of the right kind).
    if (kind == Bank::KIND_SPEED_BLEND) {
      const auto* set = static_cast<const Bank::SpeedBlendSet*>(e);
      durations[i] = 1;
      for (int k = 0; k < set->entryCount; ++k)
        durations[i] = std::max(durations[i], durations[set->entries[k].sequence->Index()]);
      continue;
    }
    if (kind == Bank::KIND_DIRECTION_BLEND) {
      const auto* set = static_cast<const Bank::DirectionBlendSet*>(e);
      durations[i] = 1;
      for (int k = 0; k < set->entryCount; ++k)
        durations[i] = std::max(durations[i], durations[set->entries[k].set->Index()]);
      continue;
    }
    if (kind != Bank::KIND_SET && kind != Bank::KIND_VALUE_BLEND && kind != Bank::KIND_FRAME_BLEND)
      return PRINT_refusal(error, capacity, "seqbank: \"%s\" is of entry kind %u", e->name, kind);
    const auto* set = static_cast<const Bank::SequenceSet*>(e);
    durations[i] = set->memberCount ? 0 : 1;
    for (int m = 0; m < set->memberCount; ++m) {
      const Bank::Sequence* member = set->members[m];
      if (!member) return PRINT_refusal(error, capacity, "seqbank: \"%s\" lost a member", e->name);
      durations[i] = std::max(durations[i], durations[member->Index()]);
      // A frame blend set's members stay what they are (its controller
      // plays them; the match plans with them one by one).
      if (member->GetKind() == Bank::KIND_CLIP && kind != Bank::KIND_FRAME_BLEND)
        heldBy[member->Index()] |= kind == Bank::KIND_SET ? 2 : 1;
    }
  }
  b.count = 0;
  for (size_t g = 0; g < groups; ++g) {
    b.groupKind[g] = BYTES_getle16(aux + SEQBANK_AUX_HEADERBYTES + g * SEQBANK_AUX_GROUPBYTES + 2);
    b.groupWord[g] = BYTES_getle16(aux + SEQBANK_AUX_HEADERBYTES + g * SEQBANK_AUX_GROUPBYTES + 4);
  }
  b.groups = static_cast<int>(groups);
  size_t events = 0, references = 0;
  for (size_t i = 0; i < views; ++i) {
    const uint8_t* p = aux + viewsAt + i * SEQBANK_AUX_VIEWBYTES;
    const Bank::Sequence* e = main.At(static_cast<int>(i));
    Row& s = b.rows[i];
    const char* name = e->name;
    const size_t nameLength = std::strlen(name);
    if (nameLength == 0 || nameLength >= SEQBANK_NAMEBYTES)
      return PRINT_refusal(error, capacity, "seqbank: entry %u has a name of %zu characters", e->Index(), nameLength);
    const uint32_t kind = e->GetKind();
    s.nodeKind = static_cast<uint8_t>(kind == Bank::KIND_CLIP ? ClipNodeKind(*e, heldBy) : SEQNODE_GROUP);
    if (s.nodeKind == 0)
      return PRINT_refusal(error, capacity, "seqbank: \"%s\" belongs to sets of both kinds", name);
    if (e->group >= groups) return PRINT_refusal(error, capacity, "seqbank: \"%s\" has no group record", name);
    const uint8_t* g = aux + SEQBANK_AUX_HEADERBYTES + e->group * SEQBANK_AUX_GROUPBYTES;
    s.category = g[0];
    s.kind = BYTES_getle16(g + 2);
    s.group = BYTES_getle16(g + 4);
    if (g[1] != 0 || g[6] != 0 || g[7] != 0)
      return PRINT_refusal(error, capacity, "seqbank: \"%s\" has a stray byte in its match records", name);
    const int duration = durations[e->Index()];
    if (duration < 1 || duration > 0xFFFF)
      return PRINT_refusal(error, capacity, "seqbank: \"%s\" lasts %d ticks", name, duration);
    s.duration = static_cast<uint16_t>(duration);
    // Speed, start phase and blend from the own follow-up record.
    s.speed = s.startPhase = s.blend = 0.0f;
    if (const Bank::FollowUpRecord* own = e->GetOwnEntry()) {
      s.blend = own->param1;
      if (own->requestKind == SEQREQUEST_SEQUENCE) {
        std::memcpy(&s.speed, &own->requestValues[0], 4);
        std::memcpy(&s.startPhase, &own->requestValues[1], 4);
      }
    }
    s.turn = BYTES_getlefloat(p);
    s.direction = BYTES_getlefloat(p + 4);
    for (float v : {s.speed, s.startPhase, s.turn, s.direction})
      if (!std::isfinite(v))
        return PRINT_refusal(error, capacity, "seqbank: \"%s\" has a value that is not a finite number", name);
    // Events: the bank's, completed from the auxiliary records.
    const size_t firstExtra = BYTES_getle32(p + 8);
    if (e->eventCount > SEQBANK_MAXEVENTS - events || firstExtra > extras || e->eventCount > extras - firstExtra)
      return PRINT_refusal(error, capacity, "seqbank: \"%s\" has more events than the tables hold", name);
    s.eventCount = e->eventCount;
    s.events = b.events + events;
    for (int k = 0; k < e->eventCount; ++k) {
      const Bank::EventRecord& r = *e->events[k];
      const uint8_t* x = aux + extrasAt + (firstExtra + k) * SEQBANK_AUX_EVENTBYTES;
      float value[SEQFIELD_COUNT] = {static_cast<float>(static_cast<int16_t>(BYTES_getle16(x))),
                                     static_cast<float>(BYTES_getle16(x + 2)),
                                     static_cast<float>(BYTES_getle16(x + 4)),
                                     static_cast<float>(BYTES_getle16(x + 6)),
                                     static_cast<float>(BYTES_getle16(x + 8)),
                                     BYTES_getlefloat(x + 12),
                                     BYTES_getlefloat(x + 16),
                                     BYTES_getlefloat(x + 20)};
      for (int f = 0; f < SEQFIELD_COUNT; ++f)
        if (const SequenceEventSlot* slot = FindSequenceEventSlot(r.format, f)) value[f] = SlotValue(r, *slot);
      SequenceEvent& ev = b.events[events + k];
      ev.type = r.type;
      uint16_t offset = 0;
      if (r.frame < 0 || !Whole16(value[SEQFIELD_OFFSET], -32768, 32767, &offset) ||
          !Whole16(value[SEQFIELD_DISTANCE], 0, 0xFFFF, &ev.distance) ||
          !Whole16(value[SEQFIELD_HEIGHT], 0, 0xFFFF, &ev.height) ||
          !Whole16(value[SEQFIELD_END], 0, 0xFFFF, &ev.endTime) || !Whole16(value[SEQFIELD_BONE], 0, 0xFFFF, &ev.bone))
        return PRINT_refusal(error, capacity, "seqbank: \"%s\" has an event value out of range", name);
      ev.time = static_cast<uint16_t>(r.frame);
      ev.frameOffset = static_cast<int16_t>(offset);
      ev.angle = value[SEQFIELD_ANGLE];
      ev.below = value[SEQFIELD_BELOW];
      ev.above = value[SEQFIELD_ABOVE];
      if (!std::isfinite(ev.angle))
        return PRINT_refusal(error, capacity, "seqbank: \"%s\" has an event without a finite angle", name);
      if (!std::isfinite(ev.below) || !std::isfinite(ev.above) || ev.below < 0.0f || ev.above < 0.0f)
        return PRINT_refusal(error, capacity, "seqbank: \"%s\" has a window that is negative or not finite", name);
    }
    events += e->eventCount;
    // References: alternatives, links (members are the sets' own).
    const Bank::Sequence** refs = b.references + references;
    size_t made = 0;
    auto add = [&](const Bank::Sequence* target) {
      if (!target || references + made >= SEQBANK_MAXREFERENCES) return false;
      refs[made++] = target;
      return true;
    };
    int labelled = 0, plain = 0;
    for (int l = 0; l < e->linkCount; ++l) (e->GetLink(l) >= SEQBANK_ALTERNATIVE_LABEL ? labelled : plain)++;
    size_t alternatives = 0;
    if (labelled) {
      for (int l = 0; l < e->linkCount; ++l) {
        if (e->GetLink(l) != SEQBANK_ALTERNATIVE_LABEL + alternatives) continue;
        const Bank::FollowUpRecord* f = e->GetBankEntry(l, 0);
        if (!f || !add(main.At(f->target)))
          return PRINT_refusal(error, capacity, "seqbank: \"%s\" has a broken alternative", name);
        ++alternatives;
      }
    } else if (e->IsGroupHead()) {
      for (int a = 1; a < e->CountAlternatives(); ++a)
        if (!add(main.At(main.GetAlternativeId(e, a) & 0xFFFF)))
          return PRINT_refusal(error, capacity, "seqbank: \"%s\" has a broken alternative", name);
      alternatives = static_cast<size_t>(e->CountAlternatives() - 1);
    }
    if (alternatives != static_cast<size_t>(labelled) && labelled)
      return PRINT_refusal(error, capacity, "seqbank: \"%s\" has alternatives out of order", name);
    // A sequence whose first link is labelled above 0 branches: each such
    // link is a branch point whose label counts its candidates (anim/
    // branchctrl.h), and the match sees no plain links.
    bool branching = false;
    for (int l = 0; l < e->linkCount; ++l)
      if (e->GetLink(l) < SEQBANK_ALTERNATIVE_LABEL) {
        branching = e->GetLink(l) != 0;
        break;
      }
    for (int l = 0; branching && l < e->linkCount; ++l) {
      const uint16_t count = e->GetLink(l);
      if (count >= SEQBANK_ALTERNATIVE_LABEL) continue;
      for (int c = 0; c < count || count == 0; ++c) {
        const Bank::FollowUpRecord* f = count ? e->GetBankEntry(l, c) : nullptr;
        if (!f || !main.At(f->target) || !std::isfinite(f->floatParam))
          return PRINT_refusal(error, capacity, "seqbank: \"%s\" has a broken branch", name);
      }
    }
    if (branching) plain = 0;
    for (int l = 0, want = 0; !branching && l < e->linkCount; ++l) {
      if (e->GetLink(l) >= SEQBANK_ALTERNATIVE_LABEL) continue;
      const Bank::FollowUpRecord* f = e->GetBankEntry(l, 0);
      if (e->GetLink(l) != want++ || !f || !add(main.At(f->target)))
        return PRINT_refusal(error, capacity, "seqbank: \"%s\" has a broken link", name);
      if (!std::isfinite(f->floatParam))
        return PRINT_refusal(error, capacity, "seqbank: \"%s\" has a link whose turn is not finite", name);
    }
    if (alternatives > 255 || plain > 255)
      return PRINT_refusal(error, capacity, "seqbank: \"%s\" has more than 255 references in a list", name);
    s.alternativeCount = static_cast<uint8_t>(alternatives);
    s.linkCount = static_cast<uint8_t>(plain);
    s.alternatives = refs;
    s.links = s.alternatives + s.alternativeCount;
    references += made;
    const Bank::FollowUpRecord& next = e->followUp;
    s.next = nullptr;
    if (next.requestKind == SEQREQUEST_NODE && next.target != Bank::NONE) {
      const Bank::Sequence* t = main.At(next.target);
      if (!t) return PRINT_refusal(error, capacity, "seqbank: \"%s\" follows on with no entry", name);
      s.next = t;
    }
  }
  std::fill(b.frameSet, b.frameSet + n, nullptr);
  for (int i = 0; i < n; ++i) {
    const Bank::Sequence* e = main.At(i);
    if (e->GetKind() != Bank::KIND_FRAME_BLEND) continue;
    const auto* set = static_cast<const Bank::FrameBlendSet*>(e);
    for (int m = 0; m < set->memberCount; ++m) {
      const Bank::Sequence* member = set->members[m];
      if (member && member->bank == &main && member->Index() < n && main.At(member->Index()) == member &&
          !b.frameSet[member->Index()])
        b.frameSet[member->Index()] = set;
    }
  }
  b.count = n;
  return true;
}

}  // namespace

const SequenceEventSlot* FindSequenceEventSlot(int format, int field) {
  for (const SequenceEventSlot& slot : kSlots)
    if (slot.format == format && slot.field == field) return &slot;
  return nullptr;
}

bool SequenceBank::Load(const uint8_t* image, size_t size, char* error, size_t capacity,
                        const void* evaluatorContext) {
  char fault[160] = "";
  if (!g_main && Bank::BankCount() == 0) Bank::ResetBankTable();
  Bank::SequenceBank* loaded = Bank::SequenceBank::Create(image, size, evaluatorContext, fault, sizeof fault);
  if (!loaded) return PRINT_refusal(error, capacity, "seqbank: %s", fault);
  const int spare = 1 - g_current;
  if (!BuildView(*loaded, g_banks[spare], error, capacity)) {
    loaded->Release();
    return false;
  }
  if (g_main) g_main->Release();
  g_main = loaded;
  g_current = spare;
  g_search = Search{};
  g_runCount = 0;
  return true;
}

bool SequenceBank::LoadFile(const char* path, char* error, size_t capacity, const void* evaluatorContext) {
  uint32_t length = 0;
  void* block = FILE_loadsizequiet(path, &length, 0);
  if (!block) return PRINT_refusal(error, capacity, "seqbank: cannot load %s", path);
  const bool ok = Load(static_cast<const uint8_t*>(block), length, error, capacity, evaluatorContext);
  MEM_free(block);
  return ok;
}

void SequenceBank::Clear() {
  Current().count = 0;
  g_search = Search{};
  g_runCount = 0;
  if (g_main) g_main->Release();
  g_main = nullptr;
  if (Bank::BankCount() == 0) Bank::ResetBankTable();
}

int SequenceBank::Count() { return Current().count; }

const Bank::Sequence* SequenceBank::Get(int index) {
  return g_main && index >= 0 && index < Current().count ? g_main->At(index) : nullptr;
}

const Bank::Sequence* SequenceAtBankEntry(uint32_t index) {
  const int entry = static_cast<int>(index & 0xFFFF);
  if (!g_main || entry >= g_main->Count() || entry >= SEQBANK_MAXSEQUENCES) return nullptr;
  return SequenceBank::Get(entry);
}

const Bank::SequenceBank* SequenceMainBank() { return Current().count ? g_main : nullptr; }

bool SequenceBank::GetSequenceAt(uint32_t index, const Bank::Sequence** out) {
  const Bank::Sequence* s = SequenceAtBankEntry(index);
  if (s && s->GetNodeKind() == SEQNODE_GROUP) s = nullptr;
  if (out) *out = s;
  return s != nullptr;
}

const Bank::Sequence* SequenceBank::FindByName(const char* name, int* index) {
  const Bank::Sequence* e = g_main && Current().count ? g_main->FindByName(name) : nullptr;
  if (index) *index = e ? e->Index() : -1;
  return e;
}

namespace {

// The first match of the run at or after entry from, or -1.
int RunMatch(const Run& run, int from) {
  const View& b = Current();
  for (int i = from; i < g_main->Count(); ++i) {
    const Bank::Sequence* e = g_main->At(i);
    if (e->GetKind() != run.kind || e->group != run.group) break;
    if (Matches(b.rows[i], e->flags)) return i;
  }
  return -1;
}

}  // namespace

const Bank::Sequence* SequenceBank::FindFirst(int nodeKind, int kind, int group, int32_t mask, bool exact) {
  g_search = Search{nodeKind, kind, group, mask, exact && mask != -1};
  g_runCount = 0;
  const View& b = Current();
  if (!g_main || !b.count) return nullptr;
  static constexpr uint32_t kClipRuns[] = {SEQENTRY_CLIP};
  static constexpr uint32_t kSetRuns[] = {SEQENTRY_VARIANTS, SEQENTRY_SET};
  const bool sets = nodeKind == SEQNODE_GROUP;
  for (int g = 0; g < b.groups; ++g) {
    if (b.groupKind[g] != kind || (group != 0xFFFF && b.groupWord[g] != group)) continue;
    for (uint32_t k : sets ? std::span<const uint32_t>(kSetRuns) : std::span<const uint32_t>(kClipRuns)) {
      const int start = g_main->KindGroupStart(static_cast<int>(k), g);
      if (start < 0) continue;
      Run& run = g_runs[g_runCount];
      run = Run{k, static_cast<uint16_t>(g), 0};
      run.next = RunMatch(run, start);
      if (run.next >= 0) ++g_runCount;
    }
  }
  return FindNext();
}

const Bank::Sequence* SequenceBank::FindNext() {
  Run* first = nullptr;
  for (int r = 0; r < g_runCount; ++r)
    if (g_runs[r].next >= 0 && (!first || g_runs[r].next < first->next)) first = &g_runs[r];
  if (!first) return nullptr;
  const int entry = first->next;
  first->next = RunMatch(*first, entry + 1);
  return g_main->At(entry);
}

const Bank::FrameBlendSet* SequenceBank::FrameSetOf(const Bank::Sequence* member) {
  if (!member || !g_main) return nullptr;
  const View& b = Current();
  if (member->bank == g_main && member->Index() < b.count && b.count == g_main->Count() &&
      g_main->At(member->Index()) == member)
    return b.frameSet[member->Index()];
  for (int i = 0; i < g_main->Count(); ++i) {
    const Bank::Sequence* e = g_main->At(i);
    if (e->GetKind() != Bank::KIND_FRAME_BLEND) continue;
    const auto* set = static_cast<const Bank::FrameBlendSet*>(e);
    for (int m = 0; m < set->memberCount; ++m)
      if (set->members[m] == member) return set;
  }
  return nullptr;
}

// ---- the match's queries of a bank entry ---------------------------------------

namespace {

const Row& RowOf(const Bank::Sequence* s) {
  const View& b = Current();
  if (!g_main || s->bank != g_main || s->Index() >= b.count) return kBlank;
  return b.rows[s->Index()];
}

}  // namespace

float SequenceBank::EvenDirection(const Bank::Sequence* s) { return s ? RowOf(s).direction : 0.0f; }

}  // namespace Animation

namespace Animation::Bank {

int Sequence::GetNodeKind() const { return RowOf(this).nodeKind; }
int Sequence::GetCategory() const { return RowOf(this).category; }
int Sequence::GetKindCode() const { return RowOf(this).kind; }
int Sequence::GetGroupCode() const { return RowOf(this).group; }
int Sequence::GetDuration() const { return RowOf(this).duration; }
float Sequence::GetSpeed() const { return RowOf(this).speed; }
float Sequence::GetBlend() const { return RowOf(this).blend; }
int Sequence::GetEventCount() const { return RowOf(this).eventCount; }
const SequenceEvent* Sequence::GetEvent(int i) const { return &RowOf(this).events[i]; }
// A set's members are its own table (kinds 3, 4 and 7); other entries have
// none.
static const SequenceSet* AsSet(const Sequence* s) {
  const uint32_t kind = s->GetKind();
  return kind == KIND_SET || kind == KIND_VALUE_BLEND || kind == KIND_FRAME_BLEND
             ? static_cast<const SequenceSet*>(s)
             : nullptr;
}
int Sequence::GetMemberCount() const {
  const SequenceSet* set = AsSet(this);
  return set ? set->memberCount : 0;
}
const Sequence* Sequence::GetMember(int i) const {
  const SequenceSet* set = AsSet(this);
  return set && i >= 0 && i < set->memberCount ? set->members[i] : nullptr;
}
int Sequence::AlternativeCount() const { return RowOf(this).alternativeCount; }
const Sequence* Sequence::Alternative(int i) const { return RowOf(this).alternatives[i]; }
int Sequence::LinkCount() const { return RowOf(this).linkCount; }
const Sequence* Sequence::LinkTarget(int i) const { return RowOf(this).links[i]; }
const FollowUpRecord* Sequence::LinkRecord(int i) const {
  if (i < 0 || i >= LinkCount()) return nullptr;
  // The plain links carry the labels 0, 1, ... in order among the
  // alternatives' (the reader refuses any other order).
  for (int l = 0; l < linkCount; ++l)
    if (GetLink(l) == i) return GetBankEntry(l, 0);
  return nullptr;
}
const Sequence* Sequence::GetNext() const { return RowOf(this).next; }

const SequenceEvent* Sequence::FindEvent(uint16_t type) const {
  const Row& r = RowOf(this);
  for (int i = 0; i < r.eventCount; ++i)
    if (r.events[i].type == type) return &r.events[i];
  return nullptr;
}

bool Sequence::GetPhaseEvent(float* out) const {
  const SequenceEvent* e = FindEvent(SEQEVENT_PHASE);
  if (e && out) *out = e->angle;
  return e != nullptr;
}

namespace {

// A clip sequence whose every clip carries a root track: its motion and turn
// are the tracks' (anim/clipseq.h). Null for sets, for a sequence without
// clips and for one read without the animation data (its clips then have
// no tracks).
const ClipSequence* Tracked(const Sequence* s) {
  if (!s || s->GetKind() != KIND_CLIP) return nullptr;
  const auto* c = static_cast<const ClipSequence*>(s);
  if (c->clipCount == 0) return nullptr;
  for (int i = 0; i < c->clipCount; ++i)
    if (!c->clips[i].rootTrack) return nullptr;
  return c;
}

}  // namespace

// The turn a tracked clip sequence makes over its duration is its tracks'.
float Sequence::GetTurn() const {
  if (const ClipSequence* c = Tracked(this))
    return Bank::TurnBetween(*c, 0.0f, static_cast<float>(std::max(c->GetDuration(), 1)), false);
  return RowOf(this).turn;
}

// The pace and way the body sets off: the root's motion over the first two
// ticks (or the whole of a shorter sequence), its way taken from the root's
// facing halfway through them; the start phase the own record's.
SequenceEntry Sequence::BankTravel() const {
  const float window = std::min(2.0f, static_cast<float>(std::max(GetDuration(), 1)));
  float direction = 0.0f, distance = 0.0f;
  MotionBetween(this, 0.0f, window, &direction, &distance);
  const float facing = TurnBetween(this, 0.0f, window * 0.5f, false);
  return SequenceEntry{distance / window, WrapTurn(direction - facing), RowOf(this).startPhase};
}

// Where the sequence leaves the body: its root's motion over the whole
// duration, from the start heading.
SequenceEntry Sequence::OwnTravel() const {
  float direction = 0.0f, distance = 0.0f;
  MotionBetween(this, 0.0f, static_cast<float>(GetDuration()), &direction, &distance);
  return SequenceEntry{distance, direction, 0.0f};
}

void Sequence::MotionBetween(const Sequence* s, float start, float end, float* direction, float* distance) {
  if (const ClipSequence* c = Tracked(s)) {
    float d = 0.0f, a = 0.0f;
    Bank::MotionBetween(*c, start, end, 0.0f, false, &d, &a);
    *distance = d;
    *direction = WrapTurn(a);
    return;
  }
  // Without tracks: even speed along the travel direction, turning evenly,
  // so the body runs an arc: the chord points along the mean heading and is
  // shorter than the run along the arc (a negative speed runs backwards).
  const Row& r = RowOf(s);
  const float span = end - start;
  *distance = ArcChord(std::fabs(r.speed) * span, 0.5f * MATH_TWOPI * r.turn / static_cast<float>(r.duration) * span);
  const float mid = (start + end) * 0.5f;
  *direction = WrapTurn(r.direction + r.turn * mid / static_cast<float>(r.duration) + (r.speed < 0.0f ? 0.5f : 0.0f));
}

float Sequence::TurnBetween(const Sequence* s, float from, float to, bool mirror) {
  if (const ClipSequence* c = Tracked(s)) return Bank::TurnBetween(*c, from, to, mirror);
  const Row& r = RowOf(s);
  const float t = r.turn * (to - from) / static_cast<float>(r.duration);
  return mirror ? -t : t;
}

void Sequence::OffsetTo(const Sequence*, const Sequence*, float* dx, float* dz, float* turn) {
  *dx = *dz = *turn = 0.0f;
}

}  // namespace Animation::Bank
