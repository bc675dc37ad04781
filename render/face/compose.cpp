/*
 * Builds a face in place on a 32-bit shape the caller owns. The unpack functions bring an image to
 * the one format the pixel code reads, 8888 in row order, and pass its ownership on.
 * GAMEFACE_composePiece then chooses by kind between a blit and the age blend. The caller must
 * keep the kind order, since each step works on what the earlier ones left in the face.
 */
#include "render/face/compose.h"

#include <algorithm>

#include "platform/font.h"
#include "platform/shape_blit.h"
#include "platform/shape_convert.h"
#include "platform/shape_stretch.h"
#include "render/face/facefile.h"

namespace {

struct Brightness {
  int lo, hi;
};
constexpr Brightness kBrightness[3] = {{-10, 45}, {-35, 55}, {-20, 40}};

// Types the conversion tables take to 32-bit ARGB in one go.
bool Convertible(int type) {
  return type == SHAPE_8888 || type == SHAPE_565 || type == SHAPE_4444 || type == SHAPE_1555 || type == SHAPE_888;
}

uint32_t Pixel(const NuvelShape::Shape* s, int x, int y) {
  // Bytes are joined lowest first, so alpha lands in bits 24..31. Nothing is bounds-checked: the
  // caller keeps x and y inside the shape.
  const uint8_t* p = SHAPE_leveldata(s) + static_cast<size_t>(y) * static_cast<size_t>(SHAPE_pitch(s)) + 4u * static_cast<size_t>(x);
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

void SetPixel(NuvelShape::Shape* s, int x, int y, uint32_t v) {
  uint8_t* p = SHAPE_leveldata(s) + static_cast<size_t>(y) * static_cast<size_t>(SHAPE_pitch(s)) + 4u * static_cast<size_t>(x);
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

int GAMEFACE_skinBrightness(int skin, int shade) {
  // The second modulo keeps a negative skin inside the table: -1 % 3 is -1, which becomes row 2.
  // Skin 1 with shade 7 gives -35 + 42 = 7.
  const Brightness& b = kBrightness[((skin % 3) + 3) % 3];
  return static_cast<int>(static_cast<float>(b.lo) +
                          static_cast<float>(b.hi - b.lo) * 0.06666667f * static_cast<float>(shade));
}

int GAMEFACE_agePercent(int skin, int ageChoice) {
  int a = ageChoice * 100 / 15;
  if (skin == 1) a /= 2;
  return a;
}

NuvelShape::Shape* GAMEFACE_unpackImage(const void* file, size_t bytes, int* x, int* y) {
  const NuvelShape::Shape* image = GAMEFACE_firstImage(file, bytes);
  if (!image) return nullptr;
  if (x && y) GAMEFACE_piecePosition(image, x, y);
  return GAMEFACE_unpackShape(image);
}

NuvelShape::Shape* GAMEFACE_unpackShape(const NuvelShape::Shape* image) {
  if (!image) return nullptr;
  NuvelShape::Shape* unpacked = SHAPE_unpack(image);
  if (!unpacked) return nullptr;
  // Any other result, a swizzled 8888 included, needs a new shape; the unpacked one is then freed
  // whether or not the conversion worked.
  if (unpacked->Type() == SHAPE_8888 && !unpacked->Swizzled()) return unpacked;
  NuvelShape::Shape* converted = nullptr;
  if (Convertible(unpacked->Type())) converted = SHAPE_converttype(unpacked, SHAPE_8888, 0, 0, 0);
  SHAPE_free(unpacked);
  return converted;
}

void GAMEFACE_drawPiece(NuvelShape::Shape* face, const NuvelShape::Shape* piece, int x, int y) {
  if (!face || !piece || piece->Width() <= 0 || piece->Height() <= 0) return;
  FONT_settarget(face);
  SHAPE_stretchblit(piece, x + GAMEFACE_ORIGIN_X, y, piece->Width(), piece->Height());
  FONT_cleartarget();
}

void GAMEFACE_ageBlend(NuvelShape::Shape* face, const NuvelShape::Shape* piece, int x, int y, int percent) {
  if (!face || !piece || percent <= 0 || piece->Width() <= 0) return;
  const int a = std::min(percent, 100);
  const int left = x + GAMEFACE_ORIGIN_X;
  for (int py = 0; py < piece->Height(); ++py) {
    const int fy = y + py;
    if (fy < 0 || fy >= face->Height()) continue;
    for (int px = 0; px < piece->Width(); ++px) {
      const int fx = left + px;
      if (fx < 0 || fx >= face->Width()) continue;
      const uint32_t p = Pixel(piece, px, py);
      // Alpha is only a mask here: 1 and 255 blend alike.
      if ((p >> 24) == 0) continue;
      const uint32_t f = Pixel(face, fx, fy);
      uint32_t out = 0xFF000000u;
      for (int shift = 0; shift < 24; shift += 8) {
        const int pc = static_cast<int>((p >> shift) & 255), fc = static_cast<int>((f >> shift) & 255);
        // At 46 percent, a piece channel of 200 over a face channel of 100 gives (9200 + 5400) /
        // 100 = 146.
        out |= static_cast<uint32_t>((a * pc + (100 - a) * fc) / 100) << shift;
      }
      SetPixel(face, fx, fy, out);
    }
  }
}

void GAMEFACE_brighten(NuvelShape::Shape* face, int brightness) {
  if (!face) return;
  SHAPE_adjusthsv(face, 0.0f, 0.0f, static_cast<float>(brightness));
  FONT_cleartarget();
}

void GAMEFACE_composePiece(NuvelShape::Shape* face, const NuvelShape::Shape* piece, int x, int y, int kind,
                           int brightness, int agePercent) {
  // Brightening before the eyes are drawn leaves their own colours unchanged. Composing the eyes
  // twice would brighten the face twice.
  if (kind == GAMEFACE_KIND_EYES) GAMEFACE_brighten(face, brightness);
  if (kind == GAMEFACE_KIND_AGE)
    GAMEFACE_ageBlend(face, piece, x, y, agePercent);
  else
    GAMEFACE_drawPiece(face, piece, x, y);
}
