// fuzz-deps: kivo_face_kit kivo_platform
// Game-face data from outside: with the first byte even, the rest is one
// face file (its first image read, unpacked and drawn, age-blended and
// brightened into a small face); odd, the rest is the front end's archive
// of face files, indexed, and every image found unpacked.
#include <cstdint>
#include <cstring>

#include "fuzz/fuzz_support.h"
#include "platform/exit.h"
#include "platform/shape.h"
#include "render/face/compose.h"
#include "render/face/facefile.h"

namespace {

int Count(int toneIndex, int kind) { return (toneIndex + kind) % 3 == 0 ? 15 : 2; }

void Use(const void* file, size_t size, NuvelShape::Shape* face) {
  int x = 0, y = 0;
  NuvelShape::Shape* piece = GAMEFACE_unpackImage(file, size, &x, &y);
  if (!piece) return;
  if (static_cast<int64_t>(piece->Width()) * piece->Height() <= (1 << 18)) {
    GAMEFACE_composePiece(face, piece, x, y, 0, 0, 0);
    GAMEFACE_composePiece(face, piece, x - 100, y - 3, GAMEFACE_KIND_AGE, 0, 30);
  }
  SHAPE_free(piece);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ERROR_sethook(fuzzsupport::QuietHook);
  if (size < 1) return 0;
  fuzzsupport::GuardedCopy copy(data + 1, size - 1);
  NuvelShape::Shape* face = SHAPE_create(128, 16, 8888, 0, 0, 0, 0, 0);
  if (!face) return 0;
  GAMEFACE_brighten(face, 20);
  if ((data[0] & 1) == 0) {
    Use(copy.block, size - 1, face);
  } else {
    static const NuvelShape::Shape* slots[GAMEFACE_FE_SLOTS];
    GAMEFACE_indexArchive(copy.block, size - 1, Count, slots);
    int used = 0;
    for (const NuvelShape::Shape* s : slots) {
      if (!s || used++ >= 8) continue;
      int x = 0, y = 0;
      GAMEFACE_piecePosition(s, &x, &y);
      NuvelShape::Shape* unpacked = GAMEFACE_unpackShape(s);
      if (!unpacked) continue;
      GAMEFACE_composePiece(face, unpacked, x, y, GAMEFACE_KIND_EYES, -10, 0);
      SHAPE_free(unpacked);
    }
  }
  SHAPE_free(face);
  return 0;
}
