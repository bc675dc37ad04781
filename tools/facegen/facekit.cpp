/*
 * Draws a set of synthetic face pictures and composes faces from them. MakeKit draws base faces
 * and pieces from ellipses and rectangles, and Store keeps each under one file name, both as shape
 * file bytes and as a picture. ComposeFace rebuilds those names from a face's choices, so the kit
 * must be filled first and both sides must use the same naming functions. The kind number ties
 * together the tables, the Piece switch, the file names and the drawing order.
 */
#include "tools/facegen/facekit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/shape.h"
#include "tools/shapetool/shapetool.h"

namespace facegen {

namespace {

// Counts by kind for skintone 1 and 2. The age piece's "count" is the
// number of age steps (the blend percent is step x 100 / 15).
constexpr int kCounts[kKinds][2] = {
    {4, 3},    // mouth
    {3, 3},    // cheeks
    {4, 3},    // nose
    {3, 2},    // forehead
    {3, 3},    // ears
    {15, 15},  // age
    {3, 3},    // brows: styles
    {4, 3},    // facial hair: styles (0 clean-shaven)
    {4, 4},    // eyes
};

const char* const kKindNames[kKinds] = {"mouth", "cheeks", "nose", "forehead", "ears",
                                        "age",   "brows",  "facial_hair", "eyes"};

// Skin colours of the four skin values (tone = skin mod 3 + 1: values 0
// and 3 share tone 1's pieces).
constexpr uint32_t kSkin[kSkins] = {0xFFE6BA98, 0xFF7C5236, 0xFFC08A62, 0xFFD6A67E};
// Tone colours the pieces are tinted with (tone 1..3).
constexpr uint32_t kToneSkin[kTones] = {0xFFE0B492, 0xFF7C5236, 0xFFC08A62};
constexpr uint32_t kHairColours[kColours] = {0xFF1C1612, 0xFF5A3A22, 0xFFC8A060, 0xFF8E8C88};
constexpr uint32_t kIrises[4] = {0xFF4A2C18, 0xFF3C6EA8, 0xFF4E7A3A, 0xFF7A5A2A};
constexpr uint32_t kLips[4] = {0xFFA85A50, 0xFF8C4A44, 0xFFB86E62, 0xFF6E3C38};

uint32_t Mix(uint32_t a, uint32_t b, float t) {
  uint32_t out = 0;
  for (int s = 0; s < 32; s += 8) {
    const float ca = static_cast<float>((a >> s) & 255), cb = static_cast<float>((b >> s) & 255);
    out |= static_cast<uint32_t>(std::lround(ca + (cb - ca) * t)) << s;
  }
  return out;
}

uint32_t WithAlpha(uint32_t c, int a) { return (c & 0xFFFFFFu) | static_cast<uint32_t>(std::clamp(a, 0, 255)) << 24; }

// Pixels start with alpha 0, which Over and Age take as nothing to draw.
Picture Blank(int w, int h, int x, int y) {
  Picture p;
  p.width = w, p.height = h, p.x = x, p.y = y;
  p.pixels.assign(static_cast<size_t>(w * h), 0u);
  return p;
}

// An ellipse with a soft rim (one pixel's ramp), painted over what the
// picture holds.
void Ellipse(Picture* p, float cx, float cy, float rx, float ry, uint32_t colour, int alpha) {
  for (int y = 0; y < p->height; ++y)
    for (int x = 0; x < p->width; ++x) {
      const float dx = (static_cast<float>(x) + 0.5f - cx) / rx, dy = (static_cast<float>(y) + 0.5f - cy) / ry;
      const float d = std::sqrt(dx * dx + dy * dy);
      // Roughly the distance to the rim in pixels, measured with the smaller radius. With radii 14
      // and 4.5, a pixel at d = 0.9 has edge 0.45, so an alpha of 255 becomes 114.
      const float edge = (1.0f - d) * std::min(rx, ry);
      if (edge <= 0.0f) continue;
      const int a = static_cast<int>(static_cast<float>(alpha) * std::min(1.0f, edge));
      uint32_t& px = p->pixels[static_cast<size_t>(y * p->width + x)];
      // Where the new alpha is at least the old one, colour and alpha are replaced. Otherwise the
      // old alpha stays and only the colour is blended, so a soft rim over an opaque part leaves
      // no hole in it.
      if (a >= static_cast<int>(px >> 24))
        px = WithAlpha(colour, a);
      else
        px = (px & 0xFF000000u) | (Mix(px, colour, static_cast<float>(a) / 255.0f) & 0xFFFFFFu);
    }
}

// The ends x1 and y1 are exclusive, and the area is cut to the picture. Unlike Ellipse, this
// overwrites colour and alpha without blending.
void Rect(Picture* p, int x0, int y0, int x1, int y1, uint32_t colour, int alpha) {
  for (int y = std::max(0, y0); y < std::min(p->height, y1); ++y)
    for (int x = std::max(0, x0); x < std::min(p->width, x1); ++x)
      p->pixels[static_cast<size_t>(y * p->width + x)] = WithAlpha(colour, alpha);
}

Picture BaseFace(int skin) {
  Picture p = Blank(kBaseWidth, kBaseHeight, 0, 0);
  const uint32_t c = kSkin[skin];
  for (int y = 0; y < kBaseHeight; ++y)
    for (int x = 0; x < kBaseWidth; ++x) {
      // The back and sides of the head (left of the face region) a shade
      // darker; the face region lighter towards its middle.
      float t = 0.0f;
      if (x < kFaceOriginX) {
        t = -0.12f;
      } else {
        // The highlight is centred on column 102 + 90 = 192, row 64. There t is 0.08; it falls to
        // 0 at 70 columns or 64 rows away and stays 0 beyond.
        const float dx = (static_cast<float>(x - kFaceOriginX) - 90.0f) / 70.0f, dy = (static_cast<float>(y) - 64.0f) / 64.0f;
        t = 0.08f * (1.0f - std::min(1.0f, dx * dx + dy * dy));
      }
      p.pixels[static_cast<size_t>(y * kBaseWidth + x)] =
          t < 0 ? Mix(c, 0xFF000000u, -t) : Mix(c, 0xFFFFFFFFu, t);
    }
  return p;
}

// One piece of kind k for tone (1..3), choice (style), colour.
Picture Piece(int kind, int tone, int choice, int colour) {
  const uint32_t skin = kToneSkin[tone - 1];
  const uint32_t shadow = Mix(skin, 0xFF000000u, 0.25f);
  switch (kind) {
    case 0: {  // mouth
      Picture p = Blank(44, 14, 68, 94 + choice % 2);
      Ellipse(&p, 22, 7, 14.0f + 2.0f * static_cast<float>(choice), 4.5f, kLips[choice % 4], 255);
      return p;
    }
    case 1: {  // cheeks
      Picture p = Blank(120, 24, 30, 66);
      // Choices 0 to 2 give alpha 60, 90 and 120.
      const int a = 60 + 30 * choice;
      Ellipse(&p, 16, 12, 12, 8, Mix(skin, 0xFFC04040u, 0.3f), a);
      Ellipse(&p, 104, 12, 12, 8, Mix(skin, 0xFFC04040u, 0.3f), a);
      return p;
    }
    case 2: {  // nose
      Picture p = Blank(22, 34, 79, 50);
      Ellipse(&p, 11, 20, 5.0f + 1.5f * static_cast<float>(choice), 13, shadow, 200);
      Ellipse(&p, 11, 28, 4, 3, Mix(shadow, 0xFF000000u, 0.4f), 255);
      return p;
    }
    case 3: {  // forehead: lines
      Picture p = Blank(100, 16, 40, 6);
      for (int l = 0; l <= choice; ++l) Rect(&p, 10, 3 + 4 * l, 90, 4 + 4 * l, shadow, 110);
      return p;
    }
    case 4: {  // ears: one at each side of the face region
      Picture p = Blank(132, 36, 22 + choice, 40);
      Ellipse(&p, 8, 18, 6.0f + static_cast<float>(choice), 14, shadow, 255);
      Ellipse(&p, 124, 18, 6.0f + static_cast<float>(choice), 14, shadow, 255);
      return p;
    }
    case 5: {  // age: wrinkles, opaque, blended by the age percent
      Picture p = Blank(128, 104, 26, 10);
      const uint32_t line = Mix(skin, 0xFF000000u, 0.45f);
      for (int l = 0; l < 3; ++l) Rect(&p, 34, 6 + 5 * l, 94, 8 + 5 * l, line, 255);  // brow furrows
      for (int l = 0; l < 3; ++l) {
        Rect(&p, 8 + 3 * l, 44 + 4 * l, 20 + 3 * l, 45 + 4 * l, line, 255);  // crow's feet
        Rect(&p, 108 - 3 * l, 44 + 4 * l, 120 - 3 * l, 45 + 4 * l, line, 255);
      }
      for (int y = 60; y < 92; ++y) {  // smile lines
        Rect(&p, 36 - (y - 60) / 6, y, 38 - (y - 60) / 6, y + 1, line, 255);
        Rect(&p, 90 + (y - 60) / 6, y, 92 + (y - 60) / 6, y + 1, line, 255);
      }
      return p;
    }
    case 6: {  // brows: thin, thick, arched
      Picture p = Blank(96, 12, 42, 34);
      const uint32_t c = kHairColours[colour];
      for (int side = 0; side < 2; ++side) {
        const int x0 = side ? 58 : 8;
        for (int x = x0; x < x0 + 30; ++x) {
          // For the arched style the lift is 0 at offset 0, 3 at offset 15 and 1 at offset 29, so
          // the brow peaks in the middle.
          const int lift = choice == 2 ? 3 - std::abs(x - x0 - 15) / 5 : 0;
          const int thick = choice == 1 ? 5 : 3;
          Rect(&p, x, 6 - lift, x + 1, 6 - lift + thick, c, 255);
        }
      }
      return p;
    }
    case 7: {  // facial hair: none, moustache, goatee, full beard
      Picture p = Blank(110, 40, 35, 84);
      const uint32_t c = kHairColours[colour];
      // Styles add up: each higher choice keeps the parts of the lower ones. Choice 0 draws
      // nothing and leaves a transparent piece, which is still stored.
      if (choice >= 1) Rect(&p, 33, 4, 77, 9, c, 230);
      if (choice >= 2) Ellipse(&p, 55, 30, 10, 9, c, 230);
      if (choice >= 3) {
        Rect(&p, 4, 2, 14, 30, c, 200);
        Rect(&p, 96, 2, 106, 30, c, 200);
        Ellipse(&p, 55, 30, 48, 9, c, 200);
      }
      return p;
    }
    default: {  // eyes
      Picture p = Blank(90, 16, 45, 46 + choice % 2);
      for (int side = 0; side < 2; ++side) {
        const float cx = side ? 68.0f : 22.0f;
        // White, iris and pupil must be drawn in this order, as each later ellipse covers the
        // middle of the one before.
        Ellipse(&p, cx, 8, 11, 5, 0xFFF4F2EE, 255);
        Ellipse(&p, cx, 8, 4.5f, 4.5f, kIrises[choice % 4], 255);
        Ellipse(&p, cx, 8, 1.8f, 1.8f, 0xFF101010, 255);
      }
      return p;
    }
  }
}

bool Store(Kit* kit, const std::string& name, Picture picture, std::string* error) {
  shapetool::Image image;
  image.width = picture.width;
  image.height = picture.height;
  image.pixels = picture.pixels;
  shapetool::BuildOptions o;
  o.type = SHAPE_8888;
  o.at = true;
  o.atX = picture.x;
  o.atY = picture.y;
  std::vector<uint8_t> chain;
  // The comma operator first puts the file name in front of the message, then returns false. The
  // maps are filled only after this point.
  if (!shapetool::BuildShape(image, o, &chain, error)) return *error = name + ": " + *error, false;
  kit->files[name] = shapetool::WriteShapeFile({{"face", std::move(chain)}});
  kit->pictures[name] = std::move(picture);
  return true;
}

uint8_t Channel(uint32_t c, int shift) { return static_cast<uint8_t>((c >> shift) & 255); }

// The value of a pixel in HSV raised by b / 255 (clamped to 0..1), hue and
// saturation kept: at a fixed hue and saturation each channel is
// proportional to the value. Channels are cut to whole steps, as blends are.
uint32_t Brighten(uint32_t c, int b) {
  const int r = Channel(c, 16), g = Channel(c, 8), bl = Channel(c, 0);
  const int v = std::max({r, g, bl});
  // Limiting the value to 255 also keeps the other channels in range, since none exceeds v. For
  // (200, 100, 50) and b = 25 the factor is 225 / 200, so 50 becomes 56.25 and is cut to 56.
  const double target = std::clamp(static_cast<double>(v) / 255.0 + static_cast<double>(b) / 255.0, 0.0, 1.0) * 255.0;
  auto scale = [&](int ch) {
    // Black has no ratio to keep and would divide by zero, so all its channels take the target,
    // which gives a grey.
    const double out = v == 0 ? target : static_cast<double>(ch) * target / static_cast<double>(v);
    return static_cast<uint32_t>(std::clamp(static_cast<long>(out), 0L, 255L));
  };
  return (c & 0xFF000000u) | scale(r) << 16 | scale(g) << 8 | scale(bl);
}

// Lays the piece over the face by its alpha, with its x shifted by kFaceOriginX. A source of 200
// with alpha 128 over 100 gives (25600 + 12700) / 255, cut to 150. Painted pixels come out fully
// opaque, and those outside the face are dropped.
void Over(Picture* face, const Picture& piece) {
  for (int y = 0; y < piece.height; ++y)
    for (int x = 0; x < piece.width; ++x) {
      const int fx = piece.x + kFaceOriginX + x, fy = piece.y + y;
      if (fx < 0 || fy < 0 || fx >= face->width || fy >= face->height) continue;
      const uint32_t s = piece.pixels[static_cast<size_t>(y * piece.width + x)];
      const uint32_t a = s >> 24;
      if (a == 0) continue;
      uint32_t& d = face->pixels[static_cast<size_t>(fy * face->width + fx)];
      uint32_t out = 0xFF000000u;
      for (int sh = 0; sh < 24; sh += 8)
        out |= ((Channel(s, sh) * a + Channel(d, sh) * (255 - a)) / 255) << sh;
      d = out;
    }
}

// Here the piece's alpha is only a mask: a pixel with any alpha is mixed by percent alone. At 40
// percent, 100 over 200 gives (4000 + 12000) / 100 = 160. The percent must not exceed 100, or the
// face's weight turns negative.
void Age(Picture* face, const Picture& piece, int percent) {
  if (percent <= 0) return;
  for (int y = 0; y < piece.height; ++y)
    for (int x = 0; x < piece.width; ++x) {
      const int fx = piece.x + kFaceOriginX + x, fy = piece.y + y;
      if (fx < 0 || fy < 0 || fx >= face->width || fy >= face->height) continue;
      const uint32_t s = piece.pixels[static_cast<size_t>(y * piece.width + x)];
      if ((s >> 24) == 0) continue;
      uint32_t& d = face->pixels[static_cast<size_t>(fy * face->width + fx)];
      uint32_t out = 0xFF000000u;
      for (int sh = 0; sh < 24; sh += 8)
        out |= static_cast<uint32_t>((percent * Channel(s, sh) + (100 - percent) * Channel(d, sh)) / 100) << sh;
      d = out;
    }
}

}  // namespace

int PieceCount(int kind, int skintone) {
  if (kind < 0 || kind >= kKinds || skintone < 1 || skintone > 2) return 0;
  return kCounts[kind][skintone - 1];
}

std::string BaseFileName(int skin) {
  char name[64];
  std::snprintf(name, sizeof name, "00_morphbaseface_%d.fsh", skin + 1);
  return name;
}

// Kind 6, tone 3, choice 1, colour 2 gives 07_brows2_3_0003.fsh; kind 0, tone 2, choice 0 gives
// 01_mouth_2_0001.fsh. Age ends in 0001 for any choice, so each age step finds the one file of its
// tone.
std::string PieceFileName(int kind, int tone, int choice, int colour) {
  char name[96];
  if (kind == kBrowsKind || kind == kFacialHairKind)
    std::snprintf(name, sizeof name, "%02d_%s%d_%d_%04d.fsh", kind + 1, kKindNames[kind], choice + 1, tone, colour + 1);
  else
    std::snprintf(name, sizeof name, "%02d_%s_%d_%04d.fsh", kind + 1, kKindNames[kind], tone,
                  kind == kAgeKind ? 1 : choice + 1);
  return name;
}

// Stops at the first failure; what was stored up to then stays in the kit.
bool MakeKit(Kit* kit, std::string* error) {
  for (int s = 0; s < kSkins; ++s)
    if (!Store(kit, BaseFileName(s), BaseFace(s), error)) return false;
  for (int tone = 1; tone <= kTones; ++tone) {
    const int skintone = SkintoneOf(tone - 1);
    for (int kind = 0; kind < kKinds; ++kind) {
      const int n = kind == kAgeKind ? 1 : PieceCount(kind, skintone);
      const int colours = kind == kBrowsKind || kind == kFacialHairKind ? kColours : 1;
      for (int c = 0; c < n; ++c)
        for (int m = 0; m < colours; ++m)
          if (!Store(kit, PieceFileName(kind, tone, c, m), Piece(kind, tone, c, m), error)) return false;
    }
  }
  return true;
}

std::string PieceCountSchema() {
  return "table facialpiecescount\ncolumn featureindex int\ncolumn skintone int\ncolumn count packed 0 15\n";
}

// Kinds count from 0 and skintones from 1, so the first row is 0,1,4 for the mouth.
std::string PieceCountCsv() {
  std::string out = "featureindex,skintone,count\n";
  for (int kind = 0; kind < kKinds; ++kind)
    for (int t = 1; t <= 2; ++t)
      out += std::to_string(kind) + "," + std::to_string(t) + "," + std::to_string(PieceCount(kind, t)) + "\n";
  return out;
}

Picture ComposeFace(const Kit& kit, const FaceChoice& f) {
  auto base = kit.pictures.find(BaseFileName(f.skin));
  // A skin without a base face in the kit gives an empty 0 x 0 picture, with no error message.
  if (base == kit.pictures.end()) return Picture{};
  Picture face = base->second;
  const int tone = f.skin % 3 + 1;
  static const int kLo[3] = {-10, -35, -20}, kHi[3] = {45, 55, 40};
  const int t = f.skin % 3;
  // Shade 0..15 runs from the skin's low limit to its high one, cut towards zero: skin 0 and shade
  // 8 give -10 + 55 * 8 / 15 = 19.33, so 19.
  const int brightness = static_cast<int>(kLo[t] + (kHi[t] - kLo[t]) * f.shade / 15.0);
  // Step 10 gives 1000 / 15, cut to 66; skin 1 takes half of that, 33.
  int agePercent = f.choices[kAgeKind] * 100 / 15;
  if (f.skin == 1) agePercent /= 2;
  for (int kind = 0; kind < kKinds; ++kind) {
    const int colour = kind == kBrowsKind ? f.browsColour : kind == kFacialHairKind ? f.facialHairColour : 0;
    auto piece = kit.pictures.find(PieceFileName(kind, tone, f.choices[kind], colour));
    if (piece == kit.pictures.end()) continue;
    // Eyes are the last kind, so this brightens the base and the pieces laid so far, while the
    // eyes keep their own colours.
    if (kind == kEyesKind)
      for (uint32_t& px : face.pixels) px = Brighten(px, brightness);
    if (kind == kAgeKind)
      Age(&face, piece->second, agePercent);
    else
      Over(&face, piece->second);
  }
  return face;
}

}  // namespace facegen
