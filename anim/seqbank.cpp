#include "anim/seqbank.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "anim/turn.h"
#include "platform/byteorder.h"
#include "platform/file.h"
#include "platform/memory.h"

namespace Animation {

namespace {

// Fixed tables: the bank is read once per match phase and nothing of it is
// allocated.
Sequence g_sequences[SEQBANK_MAXSEQUENCES];
SequenceEvent g_events[SEQBANK_MAXEVENTS];
int g_count = 0;

struct Search {
  int kind = -1;
  int group = 0;
  uint32_t mask = 0;
  bool exact = false;
  int next = 0;
} g_search;

bool Fail(char* error, size_t capacity, const char* format, ...) {
  if (error && capacity) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(error, capacity, format, args);
    va_end(args);
  }
  SequenceBank::Clear();
  return false;
}

bool Matches(const Sequence& s) {
  if (s.kind != g_search.kind) return false;
  if (g_search.group != 0xFFFF && s.group != g_search.group) return false;
  return g_search.exact ? s.flags == g_search.mask : (s.flags & g_search.mask) == g_search.mask;
}

}  // namespace

const SequenceEvent* Sequence::FindEvent(uint16_t type) const {
  for (int i = 0; i < eventCount; ++i)
    if (events[i].type == type) return &events[i];
  return nullptr;
}

void Sequence::MotionBetween(const Sequence* s, float start, float end, float* direction, float* distance) {
  const float span = end - start;
  *distance = s->speed * span;
  // Moving while turning evenly: the chord points along the mean heading.
  const float mid = (start + end) * 0.5f;
  *direction = WrapTurn(s->turn * mid / static_cast<float>(s->duration));
}

float Sequence::TurnBetween(const Sequence* s, float from, float to, bool mirror) {
  const float t = s->turn * (to - from) / static_cast<float>(s->duration);
  return mirror ? -t : t;
}

void Sequence::OffsetTo(const Sequence*, const Sequence*, float* dx, float* dz, float* turn) {
  *dx = *dz = *turn = 0.0f;
}

bool SequenceBank::Load(const uint8_t* image, size_t size, char* error, size_t capacity) {
  Clear();
  if (!image || size < SEQBANK_HEADERBYTES) return Fail(error, capacity, "seqbank: %zu bytes, no header", size);
  if (std::memcmp(image, SEQBANK_MAGIC, 4) != 0) return Fail(error, capacity, "seqbank: not a sequence bank");
  if (BYTES_getle16(image + 4) != SEQBANK_VERSION)
    return Fail(error, capacity, "seqbank: version %u, expected %d", BYTES_getle16(image + 4), SEQBANK_VERSION);
  const size_t count = BYTES_getle16(image + 6);
  const size_t events = BYTES_getle32(image + 8);
  if (count > SEQBANK_MAXSEQUENCES || events > SEQBANK_MAXEVENTS)
    return Fail(error, capacity, "seqbank: %zu sequences, %zu events: more than the bank holds", count, events);
  const size_t eventsAt = SEQBANK_HEADERBYTES + count * SEQBANK_SEQUENCEBYTES;
  if (eventsAt + events * SEQBANK_EVENTBYTES != size)
    return Fail(error, capacity, "seqbank: %zu bytes, the counts need %zu", size,
                eventsAt + events * SEQBANK_EVENTBYTES);
  for (size_t e = 0; e < events; ++e) {
    const uint8_t* p = image + eventsAt + e * SEQBANK_EVENTBYTES;
    SequenceEvent& ev = g_events[e];
    ev.type = BYTES_getle16(p);
    ev.time = BYTES_getle16(p + 2);
    ev.frameOffset = static_cast<int16_t>(BYTES_getle16(p + 4));
    ev.distance = BYTES_getle16(p + 6);
    ev.height = BYTES_getle16(p + 8);
    ev.endTime = BYTES_getle16(p + 10);
    ev.angle = BYTES_getlefloat(p + 12);
    ev.bone = BYTES_getle16(p + 16);
  }
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* p = image + SEQBANK_HEADERBYTES + i * SEQBANK_SEQUENCEBYTES;
    Sequence& s = g_sequences[i];
    if (!std::memchr(p, 0, SEQBANK_NAMEBYTES) || p[0] == 0)
      return Fail(error, capacity, "seqbank: sequence %zu has no name", i);
    std::memcpy(s.name, p, SEQBANK_NAMEBYTES);
    s.kind = BYTES_getle16(p + 32);
    s.group = BYTES_getle16(p + 34);
    s.flags = BYTES_getle32(p + 36);
    s.duration = BYTES_getle16(p + 40);
    const size_t first = BYTES_getle16(p + 42);
    s.speed = BYTES_getlefloat(p + 44);
    s.turn = BYTES_getlefloat(p + 48);
    s.eventCount = p[52];
    s.index = static_cast<int>(i);
    if (s.duration == 0) return Fail(error, capacity, "seqbank: sequence \"%s\" lasts 0 ticks", s.name);
    if (first + s.eventCount > events)
      return Fail(error, capacity, "seqbank: sequence \"%s\" names events %zu..%zu of %zu", s.name, first,
                  first + s.eventCount, events);
    s.events = g_events + first;
  }
  g_count = static_cast<int>(count);
  return true;
}

bool SequenceBank::LoadFile(const char* path, char* error, size_t capacity) {
  uint32_t length = 0;
  void* block = FILE_loadsizequiet(path, &length, 0);
  if (!block) return Fail(error, capacity, "seqbank: cannot load %s", path);
  const bool ok = Load(static_cast<const uint8_t*>(block), length, error, capacity);
  MEM_free(block);
  return ok;
}

void SequenceBank::Clear() {
  g_count = 0;
  g_search = Search{};
}

int SequenceBank::Count() { return g_count; }

const Sequence* SequenceBank::Get(int index) {
  return index >= 0 && index < g_count ? &g_sequences[index] : nullptr;
}

const Sequence* SequenceBank::FindByName(const char* name, int* index) {
  for (int i = 0; name && i < g_count; ++i) {
    if (std::strcmp(g_sequences[i].name, name) == 0) {
      if (index) *index = i;
      return &g_sequences[i];
    }
  }
  if (index) *index = -1;
  return nullptr;
}

const Sequence* SequenceBank::FindFirst(int kind, int group, uint32_t mask, bool exact) {
  g_search = Search{kind, group, mask, exact, 0};
  return FindNext();
}

const Sequence* SequenceBank::FindNext() {
  while (g_search.next < g_count) {
    const Sequence& s = g_sequences[g_search.next++];
    if (Matches(s)) return &s;
  }
  return nullptr;
}

}  // namespace Animation
