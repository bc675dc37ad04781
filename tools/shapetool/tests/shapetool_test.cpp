/*
 * Checks the shape builder and the shape readers against each other: a picture made in memory is
 * built into a chain, in most cases wrapped in a shape file, and then decoded, described or
 * searched for its blocks. Picture gives the same pixels for the same size within a run, so
 * separate builds can be compared directly. Where bytes are cast to a shape or a shape file, the
 * pointer looks into the vector, which must stay alive and unchanged while it is used. The tests
 * share no state; the round trip writes PNG files to a folder of its own, and the golden card
 * needs the source folder.
 */
#include "tools/shapetool/shapetool.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "platform/shape.h"

namespace {

using shapetool::Image;

// An opaque test picture: smooth gradients, a few hard edges and a little
// deterministic noise.
Image Picture(int w, int h) {
  Image img;
  img.width = w;
  img.height = h;
  // The fixed seed makes the noise repeat from call to call; the unsigned multiply and add wrap by
  // design of the language, so overflow is well defined.
  uint32_t seed = 12345;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      seed = seed * 214013 + 2531011;
      // Ranges from -4 to 3, and the same value goes to all three channels of a pixel.
      const int noise = static_cast<int>((seed >> 16) & 7) - 4;
      int r = 255 * x / w, g = 255 * y / h, b = 128 + static_cast<int>(100 * std::sin((x + y) * 0.05));
      // A disc around (w/3, h/2) with a squared radius of w*h/25. For 96 x 64 that is centre (32,
      // 32) and 6144 / 25 = 245, a radius of about 15 pixels.
      if ((x - w / 3) * (x - w / 3) + (y - h / 2) * (y - h / 2) < w * h / 25) r = 240, g = 200, b = 40;
      // Comes after the disc, so the dark corner wins wherever the two would overlap. For 96 x 64
      // it covers x from 73 and y below 16.
      if (x > w * 3 / 4 && y < h / 4) r = g = b = 30;
      // Noise can push a channel out of range: red is 0 at x = 0 and may become -4. Converted to
      // unsigned without the clamp, that would set the high bits and spoil alpha and the other
      // channels.
      auto clamp = [](int v) { return static_cast<uint32_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
      img.pixels.push_back(0xFF000000u | clamp(r + noise) << 16 | clamp(g + noise) << 8 | clamp(b + noise));
    }
  return img;
}

// The process id keeps test processes that run at the same time out of each other's files.
// Creating a folder that already exists is no error, so a second call returns the same folder;
// removing it is left to the caller.
std::filesystem::path TempDir() {
  const auto dir = std::filesystem::temp_directory_path() / ("shapetool_test_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  return dir;
}

// PNG -> every buildable type -> shape file -> PNG -> PSNR against the
// original.
TEST(Shapetool, RoundTripsEveryTypeThroughPng) {
  const auto dir = TempDir();
  const Image original = Picture(96, 64);
  std::string error;
  const std::string source = (dir / "source.png").string();
  ASSERT_TRUE(shapetool::WritePng(source, original, &error)) << error;
  Image read;
  ASSERT_TRUE(shapetool::ReadPng(source, &read, &error)) << error;
  // Shows that PNG alone loses nothing, so that any loss measured below comes from the shape type.
  ASSERT_EQ(read.pixels, original.pixels);

  std::map<int, double> psnr;
  for (int type : shapetool::BuildableTypes()) {
    shapetool::BuildOptions options;
    options.type = type;
    shapetool::NamedShape shape{"rt", {}};
    ASSERT_TRUE(shapetool::BuildShape(read, options, &shape.chain, &error)) << error;
    const std::vector<uint8_t> file = shapetool::WriteShapeFile({shape});
    ASSERT_TRUE(SHAPEFILE_check(file.data(), file.size()));
    const auto* f = reinterpret_cast<const NuvelShape::ShapeFile*>(file.data());
    EXPECT_EQ(SHAPEFILE_getshape(f, 0)->Type(), type);
    Image decoded, back;
    ASSERT_TRUE(shapetool::ShapeToImage(SHAPEFILE_getshape(f, 0), 0, &decoded, &error)) << error;
    const std::string out = (dir / ("t" + std::to_string(type) + ".png")).string();
    ASSERT_TRUE(shapetool::WritePng(out, decoded, &error)) << error;
    ASSERT_TRUE(shapetool::ReadPng(out, &back, &error)) << error;
    // Measured after the second trip through PNG and against the picture in memory, so the figure
    // covers the whole path.
    psnr[type] = shapetool::Psnr(original, back);
    std::printf("  0x%02x %-42s %6.2f dB\n", type, shapetool::TypeName(type).c_str(), psnr[type]);
  }
  // Psnr returns infinity for equal images only. These three types can be exact because the
  // picture is opaque and alpha holds nothing but 255. Indexing the map with a type that was not
  // built yields 0, which fails these checks and the bounds below alike.
  EXPECT_TRUE(std::isinf(psnr[SHAPE_8888]));
  EXPECT_TRUE(std::isinf(psnr[SHAPE_2101010]));
  EXPECT_TRUE(std::isinf(psnr[SHAPE_888]));
  EXPECT_GE(psnr[SHAPE_565], 35.0);
  EXPECT_GE(psnr[SHAPE_1555], 33.0);
  EXPECT_GE(psnr[SHAPE_6666], 44.0);
  EXPECT_GE(psnr[SHAPE_4444], 28.0);
  EXPECT_GE(psnr[SHAPE_P8], 30.0);
  EXPECT_GE(psnr[SHAPE_DXT1], 30.0);
  EXPECT_GE(psnr[SHAPE_DXT3], 30.0);
  // A failed ASSERT returns from the test before this line, which leaves the folder and its PNG
  // files in place for a look.
  std::filesystem::remove_all(dir);
}

// The test card against its golden image (looked at once by eye): every
// drawing path of the blitter and the stretcher is integer arithmetic, so
// the card is the same pixel for pixel on every machine.
TEST(Shapetool, ComposeMatchesTheGoldenCard) {
  Image card, golden;
  std::string error;
  // Runs before the search for the golden image, so a failure to compose shows up even where the
  // comparison is skipped.
  ASSERT_TRUE(shapetool::Compose(&card, &error)) << error;
  const char* source = std::getenv("KIVO_SOURCE_DIR");
  const std::string path = std::string(source ? source : "") + "/tools/shapetool/testdata/compose.png";
  // The null test must come first: without the variable the path would start at the root folder.
  // GTEST_SKIP returns from the test, so nothing below runs without a golden image.
  if (!source || !std::filesystem::exists(path))
    GTEST_SKIP() << "the source folder is not at hand (KIVO_SOURCE_DIR/tools/shapetool/testdata)";
  ASSERT_TRUE(shapetool::ReadPng(path, &golden, &error)) << error;
  // The loop below walks both images with one index, so the sizes must agree before it starts.
  ASSERT_EQ(card.width, golden.width);
  ASSERT_EQ(card.height, golden.height);
  int differ = 0;
  // Counting gives one failure with the number of differing pixels instead of one failure for each
  // pixel.
  for (size_t i = 0; i < card.pixels.size(); ++i) differ += card.pixels[i] != golden.pixels[i];
  EXPECT_EQ(differ, 0)
      << "regenerate with: shapetool compose tools/shapetool/testdata/compose.png, and look at it";
}

TEST(Shapetool, BlockCompressedQualities) {
  // Lower qualities stop the end-colour search early; none is worse than
  // a coarse bound, and the full search is the best.
  const Image original = Picture(64, 48);
  std::string error;
  // Holds the result of the quality before. The list rises from 0 to 100, so each step must be at
  // least as good as the last, and the first is compared with 0 dB.
  double previous = 0;
  for (int quality : {0, 50, 100}) {
    shapetool::BuildOptions o;
    o.type = SHAPE_DXT1;
    o.quality = quality;
    shapetool::NamedShape shape{"q", {}};
    ASSERT_TRUE(shapetool::BuildShape(original, o, &shape.chain, &error)) << error;
    // The chain starts with the shape itself, so it can be read without being wrapped in a shape
    // file.
    const auto* s = reinterpret_cast<const NuvelShape::Shape*>(shape.chain.data());
    Image back;
    ASSERT_TRUE(shapetool::ShapeToImage(s, 0, &back, &error)) << error;
    // Compares red, green and blue only; counting the constant alpha as well would raise the
    // figure and weaken the bound.
    const double psnr = shapetool::Psnr(original, back, false);
    std::printf("  DXT1 quality %3d: %.2f dB\n", quality, psnr);
    EXPECT_GE(psnr, 28.0);
    EXPECT_GE(psnr, previous);
    previous = psnr;
  }
}

TEST(Shapetool, OptionsAndInfo) {
  const Image original = Picture(32, 16);
  std::string error;
  std::vector<shapetool::NamedShape> shapes;
  shapetool::BuildOptions o;
  o.type = SHAPE_P8;
  o.palettedepth = 24;
  o.mips = true;
  o.pack = true;
  shapes.push_back({"pal8", {}});
  ASSERT_TRUE(shapetool::BuildShape(original, o, &shapes.back().chain, &error)) << error;
  o = {};
  o.type = SHAPE_565;
  o.mips = true;
  o.swizzle = true;
  shapes.push_back({"s565", {}});
  ASSERT_TRUE(shapetool::BuildShape(original, o, &shapes.back().chain, &error)) << error;
  // Holds only the packed and the swizzled shape; the two added to the list later do not reach
  // these bytes.
  const std::vector<uint8_t> file = shapetool::WriteShapeFile(shapes);

  std::string text;
  ASSERT_TRUE(shapetool::Describe(file.data(), file.size(), &text)) << text;
  std::printf("%s", text.c_str());
  EXPECT_NE(text.find("shape file \"SHPI\": 2 shapes"), std::string::npos);
  // The four header words and the two directory entries fit in the first 32 bytes, so the first
  // shape starts at 0x20, already a 16-byte boundary.
  EXPECT_NE(text.find("shape 0 \"pal8\" at 0x000020"), std::string::npos);
  // Packing sets bit 7 of the type: 0x7b for the 8-bit palettized shape becomes 0x7b + 0x80 =
  // 0xfb.
  EXPECT_NE(text.find("type 0xfb (packed p8, 8-bit palettized)"), std::string::npos);
  EXPECT_NE(text.find("32x16, 8 bpp, 4 mip levels"), std::string::npos);
  EXPECT_NE(text.find("packed "), std::string::npos);
  // The palette block's type follows from the palettedepth of 24 set above.
  EXPECT_NE(text.find("type 0x24 (palette)"), std::string::npos);
  EXPECT_NE(text.find("256 entries"), std::string::npos);
  EXPECT_NE(text.find("swizzled"), std::string::npos);

  // Packed and swizzled levels decode to what the plain shapes hold.
  o = {};
  // The options were reset first, so neither pack nor swizzle carries over from the shapes above.
  // The type, palette depth and mips must match the first shape, or the pixels could not be
  // expected to agree.
  o.type = SHAPE_P8;
  o.palettedepth = 24;
  o.mips = true;
  shapes.push_back({"pal8", {}});
  ASSERT_TRUE(shapetool::BuildShape(original, o, &shapes.back().chain, &error)) << error;
  o = {};
  o.type = SHAPE_565;
  o.mips = true;
  shapes.push_back({"s565", {}});
  ASSERT_TRUE(shapetool::BuildShape(original, o, &shapes.back().chain, &error)) << error;
  const std::vector<uint8_t> plain = shapetool::WriteShapeFile(shapes);
  const auto* f = reinterpret_cast<const NuvelShape::ShapeFile*>(plain.data());
  // The list now holds packed, swizzled, plain p8 and plain 565, so shape i pairs with shape i +
  // 2. Level 2 is reached by halving twice, 32 x 16 to 8 x 4, which also tests that the lower
  // levels are found and not just the first.
  for (int i = 0; i < 2; ++i) {
    Image a, b;
    ASSERT_TRUE(shapetool::ShapeToImage(SHAPEFILE_getshape(f, i), 2, &a, &error)) << error;
    ASSERT_TRUE(shapetool::ShapeToImage(SHAPEFILE_getshape(f, i + 2), 2, &b, &error)) << error;
    EXPECT_EQ(a.width, 8);
    EXPECT_EQ(a.height, 4);
    EXPECT_EQ(a.pixels, b.pixels);
  }

  // A truncated file is described up to its header and refused.
  text.clear();
  // The bytes are untouched and only the size passed is one short, so the file's own size no
  // longer fits. The text was cleared before, so "refused: " can only come from this call.
  EXPECT_FALSE(shapetool::Describe(file.data(), file.size() - 1, &text));
  EXPECT_NE(text.find("refused: "), std::string::npos);

  // Swizzling needs sides that are powers of two.
  o = {};
  o.swizzle = true;
  std::vector<uint8_t> chain;
  // 12 is not a power of two, although 8 is.
  EXPECT_FALSE(shapetool::BuildShape(Picture(12, 8), o, &chain, &error));
}

TEST(Shapetool, QuantiseKeepsFewColoursExactly) {
  std::vector<uint32_t> pixels = {0xFF0000FF, 0xFF00FF00, 0xFF0000FF, 0x80FF0000};
  // Three distinct colours fit in 16 places, so the repeated blue is merged and nothing is
  // averaged. The expected order is ascending by value, not the order of the input, and puts the
  // half-transparent red first.
  EXPECT_EQ(shapetool::Quantise(pixels, 16), (std::vector<uint32_t>{0x80FF0000, 0xFF0000FF, 0xFF00FF00}));
  const std::vector<uint32_t> many = Picture(64, 64).pixels;
  // The picture has far more than 16 colours, so the limit must be used in full.
  EXPECT_EQ(shapetool::Quantise(many, 16).size(), 16u);
  EXPECT_EQ(shapetool::ParseType("565"), SHAPE_565);
  EXPECT_EQ(shapetool::ParseType("0x7d"), SHAPE_8888);
  // A well-formed number is not enough: 0x2a is '*', the type of a 32-bit palette block, and no
  // image can be built as that.
  EXPECT_EQ(shapetool::ParseType("0x2a"), 0);
  EXPECT_EQ(shapetool::ParseType("nonsense"), 0);
}

}  // namespace

namespace {

TEST(Shapetool, TarInfoGivesEveryShapeRoomForTheTextureRecord) {
  Image image;
  image.width = 8;
  image.height = 8;
  // Gives 64 distinct colours, few enough for an 8-bit palette. The largest step, 63 * 3 = 189,
  // stays below 256, so no channel carries into the next.
  for (int i = 0; i < 64; ++i) image.pixels.push_back(0xFF000000u | static_cast<uint32_t>(i * 0x030201));
  // The info block has to be found and sized alike behind packed and plain levels.
  for (bool pack : {false, true}) {
    shapetool::BuildOptions o;
    o.type = SHAPE_P8;
    o.mips = true;
    o.pack = pack;
    o.tarInfo = true;
    std::vector<uint8_t> chain;
    std::string error;
    ASSERT_TRUE(shapetool::BuildShape(image, o, &chain, &error)) << error;
    ASSERT_TRUE(SHAPE_checkchain(chain.data(), chain.size())) << pack;
    const auto* s = reinterpret_cast<const NuvelShape::Shape*>(chain.data());
    const NuvelShape::Shape* palette = SHAPE_findpalette(s);
    ASSERT_NE(palette, nullptr);
    EXPECT_EQ(palette->Type(), '*');  // 32-bit ARGB words, the texture's palette
    const uint8_t* info = SHAPE_findinfo(s);
    ASSERT_NE(info, nullptr) << pack;
    // The pointer is to the data, 16 bytes after the start of the block. Bytes 4 and 5 of that
    // header hold the size, low byte first, here 128.
    EXPECT_EQ(info[-16 + 4] | (info[-16 + 5] << 8), 128);
    EXPECT_EQ(info + 128, chain.data() + chain.size());  // the last block
  }
}

TEST(Shapetool, TexturePageOptionsWriteLayoutPositionAndRectangles) {
  shapetool::BuildOptions o;
  std::string error;
  ASSERT_TRUE(shapetool::ParseLayoutOption("kit1,0,1,256,128,0x40", &o.layout, &error)) << error;
  EXPECT_EQ(o.layout, "TXLY,kit1,0,1,256,128,0x40,x");
  ASSERT_TRUE(shapetool::ParsePositionOption("-3,100", &o.atX, &o.atY, &error)) << error;
  // Parsing fills in the coordinates only; the request to store a position is a separate flag.
  o.at = true;
  o.bars.emplace_back();
  // The parser writes into an existing entry, so an empty one is appended first.
  ASSERT_TRUE(shapetool::ParseBarOption("ball,1,2,3,4", &o.bars.back(), &error)) << error;
  std::vector<uint8_t> chain;
  ASSERT_TRUE(shapetool::BuildShape(Picture(8, 8), o, &chain, &error)) << error;
  ASSERT_TRUE(SHAPE_checkchain(chain.data(), chain.size()));
  const auto* s = reinterpret_cast<const NuvelShape::Shape*>(chain.data());
  // The position is two signed 12-bit fields, x in bits 0 to 11 and y in bits 16 to 27. Shifting
  // left puts the field's top bit in the sign bit, and shifting back extends it: -3 is stored as
  // 0xFFD, becomes 0xFFD00000 and comes back as -3.
  EXPECT_EQ(static_cast<int>(s->Flags() << 20) >> 20, -3);
  EXPECT_EQ(static_cast<int>(s->Flags() << 4) >> 20, 100);
  const uint8_t* text = SHAPE_findoblock(s);
  ASSERT_NE(text, nullptr);
  // The text's length is read from the byte four before it, here 28, and not from a terminating
  // zero.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(text), text[-4]), o.layout);
  const uint8_t* bar = SHAPE_findbarblock(s);
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar[-4], 3);
  EXPECT_EQ(bar[3], 'b');  // the code's first character in the highest byte
  // The height, last of the rectangle's numbers. 1, 2, 3 and 4 all differ, so a mix-up of the
  // fields would show.
  EXPECT_EQ(bar[8 + 12], 4);

  std::string described;
  const std::vector<uint8_t> file = shapetool::WriteShapeFile({{"ball", chain}});
  ASSERT_TRUE(shapetool::Describe(file.data(), file.size(), &described)) << described;
  EXPECT_NE(described.find("position -3,100"), std::string::npos) << described;
  EXPECT_NE(described.find("layout \"TXLY,kit1,0,1,256,128,0x40,x\""), std::string::npos) << described;
  EXPECT_NE(described.find("bar \"ball\" at 1,2 size 3x4"), std::string::npos) << described;

  struct Bad {
    const char* option;
    const char* value;
  };
  // In order: a code of three characters, mode 3, a width of 0, a missing word, a word that is no
  // number, x one past 2047, a missing y, a name of five characters and a missing height. 2048
  // would not fit the signed 12-bit field.
  const Bad refused[] = {{"txly", "kit,0,1,4,4,0"},   {"txly", "kit1,3,1,4,4,0"}, {"txly", "kit1,0,1,0,4,0"},
                         {"txly", "kit1,0,1,4,4"},    {"txly", "kit1,0,1,4,4,z"}, {"at", "2048,0"},
                         {"at", "1"},                 {"bar", "balls,0,0,1,1"},   {"bar", "ball,0,0,1"}};
  for (const Bad& b : refused) {
    std::string out;
    int x, y;
    shapetool::BuildOptions::Bar bar;
    // A std::string makes the comparisons below compare text; on the bare pointers they would
    // compare addresses.
    const std::string option = b.option;
    const bool ok = option == "txly" ? shapetool::ParseLayoutOption(b.value, &out, &error)
                    : option == "at" ? shapetool::ParsePositionOption(b.value, &x, &y, &error)
                                     : shapetool::ParseBarOption(b.value, &bar, &error);
    EXPECT_FALSE(ok) << b.option << " " << b.value;
  }
}

// A page description gives the shapes in order with their layout texts,
// types, positions and rectangles; describe groups them into pages.
TEST(Shapetool, PageDescriptionsWriteTheirShapesAndDescribeTheirPages) {
  // The type line stays in force across pages, so "ball" is 565 too. A page line without a word
  // gets 0, a shape without "at" lies at 0,0, and a bar belongs to the shape before it.
  const std::string description =
      "# a composed page of two members and a direct one\n"
      "page kit1 0 1 64 32\n"
      "type 565\n"
      "shape shrt fill:FFFF0000:32x32 at 0,0\n"
      "shape shts fill:FF0000FF:32x16 at 32,8   # the shorts\n"
      "\n"
      "page ball 1 0 16 16 0x10\n"
      "shape ball fill:80FFFFFF:16x16\n"
      "bar stch 2 3 4 5\n";
  std::vector<shapetool::NamedShape> shapes;
  std::string error;
  // The folder can be empty because fills read no files.
  ASSERT_TRUE(shapetool::BuildPageFile(description, "", &shapes, &error)) << error;
  // Must hold before the loop below indexes three shapes.
  ASSERT_EQ(shapes.size(), 3u);
  const std::vector<uint8_t> file = shapetool::WriteShapeFile(shapes);
  ASSERT_TRUE(SHAPEFILE_check(file.data(), file.size()));
  const auto* f = reinterpret_cast<const NuvelShape::ShapeFile*>(file.data());
  struct Want {
    const char* name;
    const char* layout;
    int type, width, x, y;
    bool bar;
  };
  const Want wants[] = {{"shrt", "TXLY,kit1,0,1,64,32,0,x", SHAPE_565, 32, 0, 0, false},
                        {"shts", "TXLY,kit1,0,1,64,32,0,x", SHAPE_565, 32, 32, 8, false},
                        {"ball", "TXLY,ball,1,0,16,16,0x10,x", SHAPE_565, 16, 0, 0, true}};
  for (int i = 0; i < 3; ++i) {
    const Want& w = wants[i];
    EXPECT_EQ(shapes[i].name, w.name);
    const NuvelShape::Shape* s = SHAPEFILE_getshape(f, i);
    EXPECT_EQ(s->Type(), w.type) << w.name;
    EXPECT_EQ(s->Width(), w.width) << w.name;
    EXPECT_EQ(static_cast<int>(s->Flags() << 20) >> 20, w.x) << w.name;
    EXPECT_EQ(static_cast<int>(s->Flags() << 4) >> 20, w.y) << w.name;
    const uint8_t* text = SHAPE_findoblock(s);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(text), text[-4]), w.layout);
    EXPECT_EQ(SHAPE_findbarblock(s) != nullptr, w.bar) << w.name;
  }
  // Opaque red in 565 is 31 in the top five bits: 31 << 11 = 0xF800.
  EXPECT_EQ(SHAPE_getpixel(SHAPEFILE_getshape(f, 0), 5, 5, 0), 0xF800u);

  std::string described;
  ASSERT_TRUE(shapetool::Describe(file.data(), file.size(), &described)) << described;
  EXPECT_NE(described.find("pages:\n"
                           "  \"kit1\" mode 0, 64x32, mip-maps, 2 members: \"shrt\" word 0 at 0,0; \"shts\" word 0 at "
                           "32,8\n"
                           "  \"ball\" mode 1, 16x16, 1 member: \"ball\" word 0x10 at 0,0\n"),
            std::string::npos)
      << described;

  // Each malformed description names its line.
  struct Bad {
    const char* text;
    const char* error;
  };
  const Bad refused[] = {
      {"shape shrt fill:FFFF0000:4x4\n", "line 1: a shape before any page line"},
      {"page kit 0 1 64 32\n", "line 1: page wants CODE MODE MIPS W H [WORD]"},
      {"page kit1 0 1 64 32\ntype 9999\n", "line 2: unknown shape type 9999"},
      {"page kit1 0 1 64 32\nshape shirt fill:FFFF0000:4x4\n", "line 2: a shape name has 1 to 4 characters"},
      {"page kit1 0 1 64 32\nshape shrt fill:FFFF0000:4x4 at 4000,0\n", "line 2: --at wants X,Y, each -2048 to 2047"},
      {"page kit1 0 1 64 32\nbar shrt 0 0 1 1\n", "line 2: a bar before any shape"},
      {"page kit1 0 1 64 32\nshape shrt fill:FFFF0000:0x4\n", "line 2: a fill's sides are 1 to 4096"},
      {"page kit1 0 1 64 32\nshape shrt fill:FFFF00:4x4\n", "line 2: a fill is fill:AARRGGBB:WxH"},
      {"page kit1 0 1 64 32\n\nshape shrt /no/such/file.png\n", "line 3: "},
      {"page kit1 0 1 64 32\nframe 3\n", "line 2: unknown or incomplete line \"frame\""},
      {"# nothing\n", "no shapes described"},
  };
  for (const Bad& b : refused) {
    std::vector<shapetool::NamedShape> none;
    // Keeps a message from the description before from passing for this one's.
    error.clear();
    EXPECT_FALSE(shapetool::BuildPageFile(b.text, "", &none, &error)) << b.text;
    // With a start position of 0, rfind can match only at the beginning, so this is a prefix test.
    EXPECT_EQ(error.rfind(b.error, 0), 0u) << b.text << " gave " << error;
  }
}

}  // namespace
