// fuzz-deps: kivo_match
// Stadium collision files from outside: the reader stays inside the image,
// refuses or takes it whole, and what it takes the ball and the players
// can run against.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "match/core/field.h"
#include "platform/memory.h"
#include "platform/print.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    if (MEM_initmainheap(64u << 20) == 0) return false;
    PRINT_setdeviceon(PRINTDEV_CONSOLE, 0);
    FIELD_clearRecord();
    FIELD_init(3360.0f, 5280.0f, 0);
    return true;
  }();
  if (!ready) std::abort();
  // Exactly the input's size, so the sanitizer sees any read past it.
  const std::vector<uint8_t> image(data, data + size);
  const bool taken = FIELD_initCollisionGeometry(image.data(), static_cast<uint32_t>(size));
  const CollisionGeometry& g = FIELD_getCollisionGeometry();
  if (!taken && (g.objectCount != 0 || g.segmentCount != 0)) std::abort();
  for (int i = 0; i < g.objectCount; ++i) {
    const CollisionObject& o = g.objects[i];
    for (int f = 0; f < o.faceCount; ++f)
      if (o.faces[f][0] >= o.normalCount || o.faces[f][1] >= o.vertexCount || o.faces[f][2] >= o.vertexCount ||
          o.faces[f][3] >= o.vertexCount)
        std::abort();
  }
  const MathVec3 moves[][2] = {{{0, 0, 0}, {3000, 0, 0}}, {{0, 0, 0}, {0, 200, -4000}}, {{2000, 40, 2000}, {-2000, 0, -2000}}};
  for (const auto& m : moves) {
    MathVec3 normal{};
    const float t = FIELD_collideBall(m[0], m[1], 6.75f, &normal);
    if (t != -1.0f && !(t >= 0.0f && t < 1.0f)) std::abort();
  }
  MathVec3 player = {1670, 0, 100};
  AI_pushPlayerFromEnvironment(&player, -1);
  FIELD_releaseCollisionGeometry();
  return 0;
}
