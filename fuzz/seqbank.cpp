// fuzz-deps: kivo_anim
// Sequence banks from outside: the reader checks every count, offset and
// name, and whatever it accepts can be searched and played through.
#include "anim/seqbank.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using Animation::SequenceBank;
  fuzzsupport::AlignedCopy copy(data, size);
  char error[160];
  if (!SequenceBank::Load(copy.block, size, error, sizeof error)) {
    if (SequenceBank::Count() != 0 || std::strlen(error) == 0) std::abort();
    return 0;
  }
  for (int i = 0; i < SequenceBank::Count(); ++i) {
    const Animation::Sequence* s = SequenceBank::Get(i);
    if (SequenceBank::FindByName(s->name) == nullptr) std::abort();
    for (int e = 0; e < s->eventCount; ++e) (void)s->events[e].time;
    float direction = 0, distance = 0;
    Animation::Sequence::MotionBetween(s, 0, s->duration, &direction, &distance);
  }
  for (const Animation::Sequence* s = SequenceBank::FindFirst(1, 0xFFFF, 0, false); s; s = SequenceBank::FindNext()) {
  }
  return 0;
}
