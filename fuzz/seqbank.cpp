// fuzz-deps: kivo_anim
// Sequence banks from outside: the reader checks every count, offset, index
// and name and refuses member cycles; a refused image leaves the bank as it
// was, and whatever it accepts can be searched and walked through.
#include "anim/seqbank.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz/fuzz_support.h"

namespace {

// Walks a node's members to the bottom: a cycle the reader let through
// would never end.
int Depth(const Animation::Sequence* s, int level) {
  if (level > Animation::SEQBANK_MAXSEQUENCES) std::abort();
  int deepest = level;
  for (int m = 0; m < s->memberCount; ++m) {
    const int d = Depth(s->members[m], level + 1);
    if (d > deepest) deepest = d;
  }
  return deepest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using Animation::SequenceBank;
  fuzzsupport::AlignedCopy copy(data, size);
  const int before = SequenceBank::Count();
  char error[160];
  if (!SequenceBank::Load(copy.block, size, error, sizeof error)) {
    if (SequenceBank::Count() != before || std::strlen(error) == 0 || std::strchr(error, '\n')) std::abort();
    return 0;
  }
  for (int i = 0; i < SequenceBank::Count(); ++i) {
    const Animation::Sequence* s = SequenceBank::Get(i);
    if (SequenceBank::FindByName(s->name) != s) std::abort();
    for (int e = 0; e < s->eventCount; ++e) (void)s->events[e].time;
    for (int a = 0; a < s->alternativeCount; ++a) (void)s->alternatives[a]->duration;
    for (int l = 0; l < s->linkCount; ++l) (void)l[s->links]->duration;
    if (s->next) (void)s->next->duration;
    Depth(s, 0);
    float direction = 0, distance = 0, a = 0, b = 0;
    Animation::Sequence::MotionBetween(s, 0, s->duration, &direction, &distance);
    s->GetMemberExtremes(&a, &b, &direction, &distance);
    (void)Animation::FindSequenceAlternative(s, &direction, 0.0f);
  }
  for (const Animation::Sequence* s = SequenceBank::FindFirstPlain(11, 0); s; s = SequenceBank::FindNext()) {
  }
  return 0;
}
