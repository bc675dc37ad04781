// fuzz-deps: kivo_match
// Formation archives from outside: the index loads whole, skips entries or
// loads empty, and every record it keeps can be looked up, resolved and
// copied into a team table without reading outside the image.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "match/core/field.h"
#include "match/core/formation.h"
#include "platform/memory.h"
#include "platform/print.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    if (MEM_initmainheap(64u << 20) == 0) return false;
    PRINT_setdeviceon(PRINTDEV_CONSOLE, 0);
    FIELD_pitch.width = 3360.0f;
    FIELD_pitch.length = 5280.0f;
    FIELD_pitch.halfLength = 2640.0f;
    return true;
  }();
  if (!ready) std::abort();
  // Exactly the input's size, so the sanitizer sees any read past it.
  std::vector<uint8_t> image(data, data + size);
  const int count = FORMATION_loadIndexFrom(image.data(), image.size());
  if (count < 0 || count > FORMATION_MAXENTRIES || count != FORMATION_getIndexCount()) std::abort();
  for (int i = 0; i < count; ++i) {
    const FormationRecord* r = FORMATION_getIndexEntry(i);
    if (r == nullptr) continue;
    if (r->outfieldCount < 1 || r->outfieldCount > FORMATION_MAXOUTFIELD || r->indexPosition != i) std::abort();
    FORMATION_getPositionEntry(r, 7);
    FORMATION_findByName(r->name);
    FORMATION_setTeamFormation(i & 1, i);
    FORMATION_syncSides(1, 0);
    float x, z;
    FORMATION_lookupSlotTarget(i & 1, r->outfieldCount, 1, MathVec3{100.0f, 0.0f, -2000.0f}, &x, &z);
  }
  FORMATION_loadIndexFrom(nullptr, 0);
  return 0;
}
