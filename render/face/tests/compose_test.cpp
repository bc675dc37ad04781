// The composition rules of a game face: brightness and age tables, file
// names, where a piece lands, the age blend by hand, and the whole face
// against facegen's own CPU composition of the same choices.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/shape.h"
#include "render/face/compose.h"
#include "render/face/facefile.h"
#include "render/face/gameface.h"
#include "tools/facegen/facekit.h"
#include "tools/shapetool/shapetool.h"

namespace {

// Lets ShapePtr release shapes through SHAPE_free, also when a failed ASSERT leaves a test early.
struct ShapeFree {
  void operator()(NuvelShape::Shape* s) const { SHAPE_free(s); }
};
using ShapePtr = std::unique_ptr<NuvelShape::Shape, ShapeFree>;

// A one-shape file of a w x h 32-bit picture at position (x, y).
std::vector<uint8_t> PieceFile(int w, int h, int x, int y, uint32_t colour) {
  // Colours are 0xAARRGGBB, the same for every pixel. A failed build is reported by EXPECT, since
  // ASSERT cannot be used in a function that returns a value.
  shapetool::Image im;
  im.width = w;
  im.height = h;
  im.pixels.assign(static_cast<size_t>(w * h), colour);
  shapetool::BuildOptions o;
  o.at = true;
  o.atX = x;
  o.atY = y;
  std::vector<uint8_t> chain;
  std::string error;
  EXPECT_TRUE(shapetool::BuildShape(im, o, &chain, &error)) << error;
  return shapetool::WriteShapeFile({{"face", chain}});
}

// The caller owns the result, which is null when the file holds no usable image; x and y receive
// the piece's position when given.
ShapePtr Unpack(const std::vector<uint8_t>& file, int* x = nullptr, int* y = nullptr) {
  return ShapePtr(GAMEFACE_unpackImage(file.data(), file.size(), x, y));
}

uint32_t At(const NuvelShape::Shape* s, int x, int y) { return SHAPE_getpixel(s, x, y, 0); }

TEST(GameFaceRules, SkinBrightnessAndAgePercent) {
  const struct {
    int skin, shade, brightness;
  } bright[] = {
      {1, 15, 55}, {1, 0, -35}, {0, 0, -10}, {0, 15, 45}, {2, 15, 40}, {3, 15, 45}, {2, 0, -20},
  };
  // Skin 3 at shade 15 gives 45 like skin 0, as tones repeat every three skins.
  for (const auto& c : bright)
    EXPECT_EQ(GAMEFACE_skinBrightness(c.skin, c.shade), c.brightness) << c.skin << " " << c.shade;
  // The rows fit age * 100 / 15 in integers, halved for skin 1: age 14 gives 93, and 46 for skin
  // 1.
  const struct {
    int skin, age, percent;
  } age[] = {{1, 9, 30}, {0, 9, 60}, {3, 9, 60}, {1, 0, 0}, {2, 14, 93}, {1, 14, 46}};
  for (const auto& c : age) EXPECT_EQ(GAMEFACE_agePercent(c.skin, c.age), c.percent) << c.skin << " " << c.age;
}

TEST(GameFaceRules, FileNamesBySkinToneChoiceStyleAndColour) {
  char name[96];
  // Base faces are numbered by the raw skin plus one, so skin 3 has its own file, 4, and does not
  // wrap to tone 1.
  GAMEFACE_baseFileName(3, name, sizeof name);
  EXPECT_STREQ(name, "00_morphbaseface_4.fsh");
  // Choices and colours count from 0, names from 1. Brows and facial hair put the choice after the
  // kind's name and the colour last: choice 2 with colour 3 gives brows3 and 0004. Age ignores its
  // choice: 9 still names 0001.
  const struct {
    int kind, tone, choice, colour;
    const char* name;
  } cases[] = {
      {0, 1, 0, 0, "01_mouth_1_0001.fsh"},          {4, 3, 2, 0, "05_ears_3_0003.fsh"},
      {5, 2, 9, 0, "06_age_2_0001.fsh"},            {6, 1, 2, 3, "07_brows3_1_0004.fsh"},
      {7, 2, 0, 1, "08_facial_hair1_2_0002.fsh"},   {8, 3, 11, 0, "09_eyes_3_0012.fsh"},
  };
  for (const auto& c : cases) {
    GAMEFACE_pieceFileName(c.kind, c.tone, c.choice, c.colour, name, sizeof name);
    EXPECT_STREQ(name, c.name);
    // The kit's writer names the same files by its own table.
    EXPECT_EQ(facegen::PieceFileName(c.kind, c.tone, c.choice, c.colour), c.name);
  }
}

TEST(GameFaceRules, PieceLandsAtItsPositionWordFromTheFaceColumn) {
  const std::vector<uint8_t> base = PieceFile(256, 16, 0, 0, 0xFF000000u);
  ShapePtr face = Unpack(base);
  ASSERT_TRUE(face);
  // Each column is x + 102: -5 lands at 97, and -102 at the face's left edge.
  const struct {
    int x, y, column;
  } cases[] = {{-5, 3, 97}, {0, 0, 102}, {150, 10, 252}, {-102, 1, 0}};
  // All cases draw on the same face, so their 2 x 2 squares must not touch; a new row has to leave
  // the column to its left black.
  for (const auto& c : cases) {
    const std::vector<uint8_t> file = PieceFile(2, 2, c.x, c.y, 0xFFFFFFFFu);
    int x = 0, y = 0;
    ShapePtr piece = Unpack(file, &x, &y);
    ASSERT_TRUE(piece);
    EXPECT_EQ(x, c.x);
    EXPECT_EQ(y, c.y);
    GAMEFACE_drawPiece(face.get(), piece.get(), x, y);
    // Two opposite corners and the black pixel to the left pin the exact column, which a piece
    // shifted by one would fail.
    EXPECT_EQ(At(face.get(), c.column, c.y), 0xFFFFFFFFu) << c.x;
    EXPECT_EQ(At(face.get(), c.column + 1, c.y + 1), 0xFFFFFFFFu) << c.x;
    if (c.column > 0) EXPECT_EQ(At(face.get(), c.column - 1, c.y), 0xFF000000u) << c.x;
  }
  // A piece partly outside the face is cut at its edges.
  const std::vector<uint8_t> wide = PieceFile(40, 40, 140, 0, 0xFF00FF00u);
  ShapePtr piece = Unpack(wide);
  GAMEFACE_drawPiece(face.get(), piece.get(), 140, 0);
  // The piece would cover columns 242 to 281 and rows 0 to 39; the face's last pixel must still be
  // drawn.
  EXPECT_EQ(At(face.get(), 255, 15), 0xFF00FF00u);
}

TEST(GameFaceRules, AgeBlendOfOnePixelByHand) {
  const std::vector<uint8_t> base = PieceFile(256, 4, 0, 0, 0xFF0A6432u);  // r 10, g 100, b 50
  ShapePtr face = Unpack(base);
  shapetool::Image im;
  im.width = 2;
  im.height = 1;
  // The alpha of 0 in the second pixel is what makes it clear, although its colour is white.
  im.pixels = {0xFFC8003Cu, 0x00FFFFFFu};  // r 200, g 0, b 60; then a clear pixel
  shapetool::BuildOptions o;
  o.at = true;
  o.atX = 4;
  o.atY = 2;
  std::vector<uint8_t> chain;
  std::string error;
  ASSERT_TRUE(shapetool::BuildShape(im, o, &chain, &error)) << error;
  const std::vector<uint8_t> file = shapetool::WriteShapeFile({{"face", chain}});
  int x = 0, y = 0;
  ShapePtr piece = Unpack(file, &x, &y);
  // The piece's x of 4 puts its two pixels in columns 106 and 107 of row 2. Brightness is 0 and
  // the age percentage 30.
  GAMEFACE_composePiece(face.get(), piece.get(), x, y, GAMEFACE_KIND_AGE, 0, 30);
  // 30 % of the piece, 70 % of the face, in integers: r (6000 + 700) / 100,
  // g 7000 / 100, b (1800 + 3500) / 100.
  EXPECT_EQ(At(face.get(), 106, 2), 0xFF434635u);
  EXPECT_EQ(At(face.get(), 107, 2), 0xFF0A6432u);  // its clear pixel leaves the face
  // Nothing at 0 % or below.
  GAMEFACE_ageBlend(face.get(), piece.get(), x, y + 1, 0);
  // Row 3 was untouched before this call, so anything drawn at 0 % would show against the base
  // colour.
  EXPECT_EQ(At(face.get(), 106, 3), 0xFF0A6432u);
}

TEST(GameFaceRules, BrighteningRaisesTheValueOnly) {
  const std::vector<uint8_t> base = PieceFile(4, 1, 0, 0, 0xFF804020u);
  ShapePtr face = Unpack(base);
  GAMEFACE_brighten(face.get(), 55);
  // Value 128 + 55 = 183 keeps the hue and saturation: (183, 91.5, 45.75).
  const uint32_t p = At(face.get(), 0, 0);
  // Alpha must stay opaque; the colours below are allowed 1 either way for rounding.
  EXPECT_EQ(p >> 24, 0xFFu);
  EXPECT_NEAR(static_cast<int>((p >> 16) & 255), 183, 1);
  EXPECT_NEAR(static_cast<int>((p >> 8) & 255), 91, 1);
  EXPECT_NEAR(static_cast<int>(p & 255), 45, 1);
  // Works on the already brightened pixel: 183 - 255 is below zero and must stop at black, not
  // wrap round.
  GAMEFACE_brighten(face.get(), -255);
  EXPECT_EQ(At(face.get(), 0, 0), 0xFF000000u);
}

// The game's composition of a face from the kit's files, step by step as
// the match builder runs it, against the kit's own CPU composition.
TEST(GameFaceRules, ComposedFaceMatchesTheKitsOwnComposition) {
  facegen::Kit kit;
  std::string error;
  ASSERT_TRUE(facegen::MakeKit(&kit, &error)) << error;
  // All four skins are covered, with ages from 0, where nothing is blended, up to 14.
  const struct {
    int skin, shade, age;
  } faces[] = {{0, 15, 0}, {1, 9, 9}, {2, 0, 14}, {3, 5, 3}};
  for (const auto& c : faces) {
    facegen::FaceChoice f;
    f.skin = c.skin;
    f.shade = c.shade;
    // Alternates between the first two choices of each kind; facial hair and age are overwritten
    // afterwards, so those lines must follow the loop.
    for (int k = 0; k < facegen::kKinds; ++k) f.choices[k] = (c.skin + k) % 2;
    f.choices[facegen::kFacialHairKind] = 2;
    f.choices[facegen::kAgeKind] = c.age;
    f.browsColour = c.skin;
    // The two colours always differ (skin 1 gives brows 1 and facial hair 2), so mixing them up
    // would pick the wrong file.
    f.facialHairColour = 3 - c.skin;
    const facegen::Picture expected = facegen::ComposeFace(kit, f);
    const std::vector<uint8_t>& baseFile = kit.files.at(facegen::BaseFileName(f.skin));
    ShapePtr face = Unpack(baseFile);
    ASSERT_TRUE(face);
    // The order of kinds matters: the face is brightened just before the eyes, kind 8, so eyes
    // drawn earlier would be brightened too.
    for (int kind = 0; kind < GAMEFACE_KINDS; ++kind) {
      const int colour = kind == GAMEFACE_KIND_BROWS ? f.browsColour
                         : kind == GAMEFACE_KIND_FACIAL_HAIR ? f.facialHairColour
                                                             : 0;
      // Pieces go by tone, so skin 3 uses tone 1 here, while its base face above is chosen by the
      // skin itself.
      const std::vector<uint8_t>& file = kit.files.at(facegen::PieceFileName(kind, f.skin % 3 + 1, f.choices[kind], colour));
      int x = 0, y = 0;
      ShapePtr piece = Unpack(file, &x, &y);
      ASSERT_TRUE(piece);
      GAMEFACE_composePiece(face.get(), piece.get(), x, y, kind, GAMEFACE_skinBrightness(f.skin, f.shade),
                            GAMEFACE_agePercent(f.skin, f.choices[GAMEFACE_KIND_AGE]));
    }
    // The sizes are asserted first because the loops read both pictures over the expected width
    // and height.
    ASSERT_EQ(face->Width(), expected.width);
    ASSERT_EQ(face->Height(), expected.height);
    int worst = 0;
    for (int y = 0; y < expected.height; ++y)
      for (int x = 0; x < expected.width; ++x) {
        const uint32_t a = At(face.get(), x, y), b = expected.pixels[static_cast<size_t>(y * expected.width + x)];
        // Steps through all four channels, alpha included, and keeps the largest difference; up to
        // 2 is accepted.
        for (int s = 0; s < 32; s += 8) {
          const int d = std::abs(static_cast<int>((a >> s) & 255) - static_cast<int>((b >> s) & 255));
          worst = std::max(worst, d);
        }
      }
    EXPECT_LE(worst, 2) << "skin " << c.skin;
  }
}

TEST(GameFaceFiles, MalformedFilesGiveNoImage) {
  const std::vector<uint8_t> good = PieceFile(8, 8, 0, 0, 0xFF102030u);
  // The undamaged file must be accepted first; otherwise the refusals below would prove nothing.
  ASSERT_NE(GAMEFACE_firstImage(good.data(), good.size()), nullptr);
  // Returns a copy of the good file with four bytes replaced at the given offset, so each case has
  // a single fault.
  auto with = [&](size_t at, uint32_t word) {
    std::vector<uint8_t> f = good;
    std::memcpy(f.data() + at, &word, 4);
    return f;
  };
  // The word at 20 is the image's offset, so a file of 20 bytes ends just before it, and the value
  // 8 points back into the directory. The image starts at 32, and the word written at 36 claims 64
  // x 64 where the file holds 8 x 8.
  const struct {
    const char* what;
    std::vector<uint8_t> file;
  } cases[] = {
      {"empty", {}},
      {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 20)},
      {"offset past the end", with(20, 0x7FFFFFF0u)},
      {"offset into the directory", with(20, 8)},
      {"chain cut short", std::vector<uint8_t>(good.begin(), good.end() - 40)},
      {"image larger than its file", with(32 + 4, 0x00400040u)},
  };
  for (const auto& c : cases) {
    const char* reason = nullptr;
    // A refusal must also give its reason, and unpacking must refuse the same files.
    EXPECT_EQ(GAMEFACE_firstImage(c.file.data(), c.file.size(), &reason), nullptr) << c.what;
    EXPECT_NE(reason, nullptr) << c.what;
    EXPECT_EQ(GAMEFACE_unpackImage(c.file.data(), c.file.size()), nullptr) << c.what;
  }
}

}  // namespace
