// fuzz-deps: kivo_fx
// Effect archive members from outside: the tree's fix-up, the layer record
// and the emission points, read as the effect loader reads them; and the
// same bytes as a flare file.
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "render/fx/flares.h"
#include "render/fx/zilmlayer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzsupport::GuardedCopy copy(data, size);
  FlarePositions flares;
  FLARES_parse(reinterpret_cast<const char*>(copy.block), size, &flares);
  ZilmMember member;
  if (!ZILM_readMember("fx_fuzz.zlm", copy.block, size, &member)) return 0;
  // Touch everything the reader handed out, as the spawner will.
  volatile float sum = 0.0f;
  if (member.placement)
    for (int i = 0; i < 22; ++i) sum = sum + member.placement[i];
  for (int i = 0; i < 1 + 3 * member.pointCount && member.points; ++i) sum = sum + member.points[i];
  if (member.hasLayer) {
    for (int k = 0; k < member.layer.keyCount; ++k) sum = sum + member.layer.keys[k].time;
    for (int f = 0; f < member.layer.frameCount; ++f) sum = sum + member.layer.frames[f].extent;
  }
  return 0;
}
