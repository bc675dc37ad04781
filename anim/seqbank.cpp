/*
 * Turns a bank image into records that point at each other inside static storage, and answers
 * lookups by index, name or search, as well as questions about a sequence's events, motion and
 * group members. Pointers handed out lead into that storage: after a successful load the old bank
 * becomes the spare, and the next load that gets past the header and size checks writes over it.
 * Searches share one global state, so FindFirst or FindFirstPlain must run before FindNext, and a
 * successful Load or a Clear ends the search.
 */
#include "anim/seqbank.h"

#include <cfloat>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "anim/angle.h"
#include "platform/byteorder.h"
#include "platform/file.h"
#include "platform/memory.h"
#include "platform/print.h"

namespace Animation {

namespace {

// Two fixed banks: an image is read into the spare one and becomes current
// only when every check has passed, so a malformed file leaves the bank as it
// was. Nothing of the bank is allocated.
struct Bank {
  Sequence sequences[SEQBANK_MAXSEQUENCES];
  SequenceEvent events[SEQBANK_MAXEVENTS];
  // Member, alternative and link lists are runs in this array, and its pointers lead to sequences
  // of the same bank, so a Bank can't be copied as plain data.
  const Sequence* references[SEQBANK_MAXREFERENCES];
  int count = 0;
};
Bank g_banks[2];
int g_current = 0;

Bank& Current() { return g_banks[g_current]; }

// The default kind of -1 equals no record's kind, which is unsigned 16-bit, so FindNext gives null
// after a reset until a new search starts.
struct Search {
  int kind = -1;
  int group = 0;
  uint32_t mask = 0;
  bool exact = false;
  bool plain = false;
  int next = 0;
} g_search;

// The two modes read the mask differently. With flags 0x5 and mask 0x6, a plain search matches
// because one bit is shared, while an inexact search fails because 0x2 is missing. A mask of 0
// accepts any flags in the inexact search but demands none in the plain one.
bool Matches(const Sequence& s) {
  if (s.kind != g_search.kind) return false;
  if (g_search.plain) {
    if (s.nodeKind != SEQNODE_PLAIN) return false;
    return g_search.mask == 0 ? s.flags == 0 : (s.flags & g_search.mask) != 0;
  }
  if (g_search.group != 0xFFFF && s.group != g_search.group) return false;
  return g_search.exact ? s.flags == g_search.mask : (s.flags & g_search.mask) == g_search.mask;
}

bool ValidNodeKind(int k) {
  return k == SEQNODE_PLAIN || k == SEQNODE_VARIANT || k == SEQNODE_SPECIAL || k == SEQNODE_GROUP;
}

// Depth-first walk over the member lists: 1 on the path, 2 done. A member
// met again while on the path closes a cycle.
bool HasMemberCycle(const Bank& b, int i, uint8_t* mark) {
  // A finished sequence reached again is merely shared by several groups, which is allowed.
  if (mark[i] == 2) return false;
  if (mark[i] == 1) return true;
  mark[i] = 1;
  const Sequence& s = b.sequences[i];
  for (int m = 0; m < s.memberCount; ++m)
    if (HasMemberCycle(b, s.members[m]->index, mark)) return true;
  mark[i] = 2;
  return false;
}

}  // namespace

const SequenceEvent* Sequence::FindEvent(uint16_t type) const {
  for (int i = 0; i < eventCount; ++i)
    if (events[i].type == type) return &events[i];
  return nullptr;
}

// Without the event out is left untouched, so callers set their own default first.
bool Sequence::GetPhaseEvent(float* out) const {
  const SequenceEvent* e = FindEvent(SEQEVENT_PHASE);
  if (e && out) *out = e->angle;
  return e != nullptr;
}

bool Sequence::PhaseWindowHolds(float turn) const {
  const SequenceEvent* e = FindEvent(SEQEVENT_PHASE);
  if (!e) return false;
  if (e->below + e->above >= 1.0f) return true;
  // With angle 0, below 0.1 and above 0.7, a turn of 0.6 wraps to -0.4. That fails the direct
  // test, but -0.4 + 1 = 0.6 is within 0.7, so the window holds it.
  const float off = WrapTurn(turn - e->angle);
  // The wrapped offset lies in [-0.5, 0.5): a window reaching past the half
  // turn on one side holds that far round from the other.
  return (off >= -e->below && off <= e->above) || off + 1.0f <= e->above || off - 1.0f >= -e->below;
}

// A turn of 0.25 over 20 ticks at speed 3, taken from 0 to 20, gives a distance of 60 and a
// direction of 0.125, the heading at tick 10. The division relies on Load refusing a duration of
// 0.
void Sequence::MotionBetween(const Sequence* s, float start, float end, float* direction, float* distance) {
  const float span = end - start;
  *distance = s->speed * span;
  // Moving while turning evenly: the chord points along the mean heading.
  const float mid = (start + end) * 0.5f;
  *direction = WrapTurn(s->turn * mid / static_cast<float>(s->duration));
}

// The result is not wrapped. A turn of 0.5 over 40 ticks gives 0.25 between ticks 10 and 30, or
// -0.25 mirrored.
float Sequence::TurnBetween(const Sequence* s, float from, float to, bool mirror) {
  const float t = s->turn * (to - from) / static_cast<float>(s->duration);
  return mirror ? -t : t;
}

void Sequence::OffsetTo(const Sequence*, const Sequence*, float* dx, float* dz, float* turn) {
  *dx = *dz = *turn = 0.0f;
}

// Heights and phases are gathered independently, as a member may carry one event without the
// other. If no member carries an event, its pair keeps the start values, with the minimum above
// the maximum.
void Sequence::GetMemberExtremes(float* maxHeight, float* minHeight, float* minDirection,
                                 float* maxDirection) const {
  *maxHeight = 0.0f;
  *minHeight = FLT_MAX;
  *minDirection = 0.5f;
  *maxDirection = -0.5f;
  for (int m = 0; m < memberCount; ++m) {
    if (const SequenceEvent* c = members[m]->FindEventType27()) {
      if (c->height > *maxHeight) *maxHeight = c->height;
      if (c->height < *minHeight) *minHeight = c->height;
    }
    float phase = 0.0f;
    if (members[m]->GetPhaseEvent(&phase)) {
      if (phase < *minDirection) *minDirection = phase;
      if (phase > *maxDirection) *maxDirection = phase;
    }
  }
}

const Sequence* FindSequenceAlternative(const Sequence* group, const float* heading, float height) {
  if (!group || group->memberCount == 0) return nullptr;
  // Without a heading the height is not looked at either.
  if (!heading) return group->members[0];
  const Sequence* best = nullptr;
  float bestError = 0.0f;
  for (int m = 0; m < group->memberCount; ++m) {
    const Sequence* s = group->members[m];
    const SequenceEvent* c = s->FindEventType27();
    // A contact height of 100 takes balls from 98.4 to 108. Members without a contact event are
    // passed over.
    if (!c || height > c->height + 8.0f || height < c->height - 1.6f) continue;
    // A member without a phase event competes as if its direction were 0.
    float phase = 0.0f;
    s->GetPhaseEvent(&phase);
    // Wrapping keeps directions either side of the half turn close: phase 0.45 against heading
    // -0.45 differs by 0.9, which wraps to an error of 0.1. On a tie the earlier member stays.
    const float error = std::fabs(WrapTurn(phase - *heading));
    if (!best || error < bestError) best = s, bestError = error;
  }
  return best;
}

bool SequenceBank::Load(const uint8_t* image, size_t size, char* error, size_t capacity) {
  if (!image || size < SEQBANK_HEADERBYTES)
    return PRINT_refusal(error, capacity, "seqbank: %zu bytes, no header", size);
  if (std::memcmp(image, SEQBANK_MAGIC, 4) != 0)
    return PRINT_refusal(error, capacity, "seqbank: not a sequence bank");
  if (BYTES_getle16(image + 4) != SEQBANK_VERSION)
    return PRINT_refusal(error, capacity, "seqbank: version %u, expected %d", BYTES_getle16(image + 4),
                         SEQBANK_VERSION);
  const size_t count = BYTES_getle16(image + 6);
  const size_t events = BYTES_getle32(image + 8);
  const size_t references = BYTES_getle32(image + 12);
  // Checked before the offsets are worked out, so the sums below stay small and the fixed arrays
  // can't be overrun.
  if (count > SEQBANK_MAXSEQUENCES || events > SEQBANK_MAXEVENTS || references > SEQBANK_MAXREFERENCES)
    return PRINT_refusal(error, capacity,
                         "seqbank: %zu sequences, %zu events, %zu references: more than the bank holds",
                         count, events, references);
  // Two sequences, three events and one reference put the events at 16 + 208 = 224 and the
  // references at 224 + 84 = 308, and need 310 bytes. Demanding the exact size keeps the record
  // reads below inside the image.
  const size_t eventsAt = SEQBANK_HEADERBYTES + count * SEQBANK_SEQUENCEBYTES;
  const size_t referencesAt = eventsAt + events * SEQBANK_EVENTBYTES;
  const size_t needed = referencesAt + references * SEQBANK_REFERENCEBYTES;
  if (needed != size)
    return PRINT_refusal(error, capacity, "seqbank: %zu bytes, the counts need %zu", size, needed);

  Bank& b = g_banks[1 - g_current];
  b.count = 0;
  for (size_t e = 0; e < events; ++e) {
    const uint8_t* p = image + eventsAt + e * SEQBANK_EVENTBYTES;
    SequenceEvent& ev = b.events[e];
    ev.type = BYTES_getle16(p);
    ev.time = BYTES_getle16(p + 2);
    ev.frameOffset = static_cast<int16_t>(BYTES_getle16(p + 4));
    ev.distance = BYTES_getle16(p + 6);
    ev.height = BYTES_getle16(p + 8);
    ev.endTime = BYTES_getle16(p + 10);
    ev.angle = BYTES_getlefloat(p + 12);
    ev.bone = BYTES_getle16(p + 16);
    ev.below = BYTES_getlefloat(p + 20);
    ev.above = BYTES_getlefloat(p + 24);
    if (!std::isfinite(ev.angle))
      return PRINT_refusal(error, capacity, "seqbank: event %zu has no finite angle", e);
    if (!std::isfinite(ev.below) || !std::isfinite(ev.above) || ev.below < 0.0f || ev.above < 0.0f)
      return PRINT_refusal(error, capacity, "seqbank: event %zu has a window that is negative or not finite", e);
  }
  for (size_t r = 0; r < references; ++r) {
    const size_t target = BYTES_getle16(image + referencesAt + r * SEQBANK_REFERENCEBYTES);
    if (target >= count)
      return PRINT_refusal(error, capacity, "seqbank: reference %zu names sequence %zu of %zu", r, target,
                           count);
    // The target may not be read yet; its address is already fixed, and the next loop fills all
    // sequences below count.
    b.references[r] = &b.sequences[target];
  }
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* p = image + SEQBANK_HEADERBYTES + i * SEQBANK_SEQUENCEBYTES;
    Sequence& s = b.sequences[i];
    // Must come before the other record checks, since their messages print the name as a
    // terminated string.
    if (!std::memchr(p, 0, SEQBANK_NAMEBYTES) || p[0] == 0)
      return PRINT_refusal(error, capacity, "seqbank: sequence %zu has no name", i);
    std::memcpy(s.name, p, SEQBANK_NAMEBYTES);
    s.nodeKind = p[48];
    s.category = p[49];
    s.kind = BYTES_getle16(p + 50);
    s.group = BYTES_getle16(p + 52);
    s.duration = BYTES_getle16(p + 54);
    s.flags = BYTES_getle32(p + 56);
    // The order follows the record, four bytes apart from byte 60 to byte 88.
    float* const floats[] = {&s.speed,
                             &s.turn,
                             &s.blend,
                             &s.bank.travelDistance,
                             &s.bank.travelDirection,
                             &s.bank.startPhase,
                             &s.own.travelDistance,
                             &s.own.travelDirection};
    for (size_t f = 0; f < sizeof floats / sizeof floats[0]; ++f) {
      *floats[f] = BYTES_getlefloat(p + 60 + 4 * f);
      if (!std::isfinite(*floats[f]))
        return PRINT_refusal(error, capacity,
                             "seqbank: sequence \"%s\" has a value that is not a finite number", s.name);
    }
    s.own.startPhase = 0.0f;
    const size_t next = BYTES_getle16(p + 92);
    const size_t firstEvent = BYTES_getle16(p + 94);
    const size_t firstReference = BYTES_getle16(p + 96);
    s.eventCount = p[98];
    s.memberCount = p[99];
    s.alternativeCount = p[100];
    s.linkCount = p[101];
    s.loopBack = p[102] != 0;
    s.index = static_cast<int>(i);
    if (!ValidNodeKind(s.nodeKind))
      return PRINT_refusal(error, capacity, "seqbank: sequence \"%s\" has node kind %u", s.name, s.nodeKind);
    if (s.duration == 0)
      return PRINT_refusal(error, capacity, "seqbank: sequence \"%s\" lasts 0 ticks", s.name);
    if (p[102] > 1 || p[103] != 0)
      return PRINT_refusal(error, capacity, "seqbank: sequence \"%s\" has stray bytes in its record", s.name);
    if (next != SEQBANK_NONE && next >= count)
      return PRINT_refusal(error, capacity, "seqbank: sequence \"%s\" follows on with sequence %zu of %zu",
                           s.name, next, count);
    // A range may end exactly at the event count; an empty list may therefore start there.
    if (firstEvent + s.eventCount > events)
      return PRINT_refusal(error, capacity, "seqbank: sequence \"%s\" names events %zu..%zu of %zu", s.name,
                           firstEvent, firstEvent + s.eventCount, events);
    const size_t refs = static_cast<size_t>(s.memberCount) + s.alternativeCount + s.linkCount;
    if (firstReference + refs > references)
      return PRINT_refusal(error, capacity, "seqbank: sequence \"%s\" names references %zu..%zu of %zu",
                           s.name, firstReference, firstReference + refs, references);
    if (s.memberCount && s.nodeKind != SEQNODE_GROUP)
      return PRINT_refusal(error, capacity, "seqbank: sequence \"%s\" has members but is no group", s.name);
    // Follow-ups may lead back to the same sequence: the cycle check covers member lists alone, so
    // code that walks next needs its own end.
    s.next = next == SEQBANK_NONE ? nullptr : &b.sequences[next];
    s.events = b.events + firstEvent;
    s.members = b.references + firstReference;
    s.alternatives = s.members + s.memberCount;
    s.links = s.alternatives + s.alternativeCount;
    // Unique names let FindByName stop at its first match.
    for (size_t j = 0; j < i; ++j)
      if (std::strcmp(b.sequences[j].name, s.name) == 0)
        return PRINT_refusal(error, capacity, "seqbank: the name \"%s\" repeats", s.name);
  }
  static uint8_t mark[SEQBANK_MAXSEQUENCES];
  // The marks are static and survive from one load to the next, so they are cleared here. Within a
  // load they carry over between starting points, so each sequence is expanded at most once. The
  // walk needs every index and member list set, hence its place after the record loop.
  std::memset(mark, 0, sizeof mark);
  for (size_t i = 0; i < count; ++i)
    if (HasMemberCycle(b, static_cast<int>(i), mark))
      return PRINT_refusal(error, capacity, "seqbank: group \"%s\" contains itself", b.sequences[i].name);
  b.count = static_cast<int>(count);
  g_current = 1 - g_current;
  g_search = Search{};
  return true;
}

bool SequenceBank::LoadFile(const char* path, char* error, size_t capacity) {
  uint32_t length = 0;
  void* block = FILE_loadsizequiet(path, &length, 0);
  if (!block) return PRINT_refusal(error, capacity, "seqbank: cannot load %s", path);
  const bool ok = Load(static_cast<const uint8_t*>(block), length, error, capacity);
  // Load has copied what it needs, so the block is freed on success and failure alike.
  MEM_free(block);
  return ok;
}

void SequenceBank::Clear() {
  // Only the count drops; the records stay in place until a later load writes over them.
  Current().count = 0;
  g_search = Search{};
}

int SequenceBank::Count() { return Current().count; }

const Sequence* SequenceBank::Get(int index) {
  return index >= 0 && index < Current().count ? &Current().sequences[index] : nullptr;
}

bool SequenceBank::GetSequenceAt(uint32_t index, const Sequence** out) {
  // Index 0x10005 reads entry 5. A group at that index is turned down just like an empty slot.
  const Sequence* s = Get(static_cast<int>(index & 0xFFFF));
  if (s && s->GetKind() != SEQENTRY_CLIP) s = nullptr;
  if (out) *out = s;
  return s != nullptr;
}

const Sequence* SequenceBank::FindByName(const char* name, int* index) {
  const Bank& b = Current();
  for (int i = 0; name && i < b.count; ++i) {
    if (std::strcmp(b.sequences[i].name, name) == 0) {
      if (index) *index = i;
      return &b.sequences[i];
    }
  }
  if (index) *index = -1;
  return nullptr;
}

const Sequence* SequenceBank::FindFirst(int kind, int group, uint32_t mask, bool exact) {
  // Replaces a search still in progress, so a second search started inside a FindNext loop makes
  // the outer loop continue with the inner one's terms.
  g_search = Search{kind, group, mask, exact, false, 0};
  return FindNext();
}

const Sequence* SequenceBank::FindFirstPlain(int kind, uint32_t mask) {
  g_search = Search{kind, 0xFFFF, mask, false, true, 0};
  return FindNext();
}

const Sequence* SequenceBank::FindNext() {
  const Bank& b = Current();
  while (g_search.next < b.count) {
    // The position moves on before the test, so the next call resumes after the match just
    // returned.
    const Sequence& s = b.sequences[g_search.next++];
    if (Matches(s)) return &s;
  }
  return nullptr;
}

}  // namespace Animation
