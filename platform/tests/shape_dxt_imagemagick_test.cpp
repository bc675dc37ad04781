// The block decoder against an independent reader: the same blocks are
// written as a DDS file and read back by ImageMagick's convert.
//
// ImageMagick reads the layout exactly as we do (block order, index and
// alpha bit order, end colours, the three-colour form of DXT1 blocks,
// explicit alpha) but interpolates the four-colour form by thirds where
// our decoder takes 5/8 and 3/8 steps, always reads DXT3/DXT5 colour blocks
// in the four-colour form, and truncates the interpolated DXT5 alphas where
// ours rounds. Every pixel is checked: those on which the two readings'
// rules agree must be identical, the others must be each reader's own rule
// applied to the same block entries.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/shape.h"
#include "platform/shape_convert.h"
#include "platform/shape_dxt.h"
#include "platform/tests/shape_test_util.h"

namespace {

using NuvelShape::Shape;
using shapetest::Owned;
using shapetest::Raw;

// The first convert on the path (or the system's own) that is ImageMagick.
std::string FindConvert() {
  for (const char* candidate : {"/usr/bin/convert", "convert"}) {
    const std::string command = std::string(candidate) + " -version 2>/dev/null";
    FILE* p = popen(command.c_str(), "r");
    if (!p) continue;
    std::string text;
    char buffer[256];
    while (std::fgets(buffer, sizeof(buffer), p)) text += buffer;
    pclose(p);
    if (text.find("ImageMagick") != std::string::npos) return candidate;
  }
  return "";
}

void Put32(std::vector<uint8_t>* f, uint32_t v) {
  for (int i = 0; i < 4; ++i) f->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A DDS file of one level: the 128-byte header, then the blocks.
std::vector<uint8_t> Dds(int width, int height, int mode, const uint8_t* blocks, size_t bytes) {
  std::vector<uint8_t> f = {'D', 'D', 'S', ' '};
  Put32(&f, 124);
  Put32(&f, 0x1 | 0x2 | 0x4 | 0x1000 | 0x80000);  // caps, height, width, pixel format, linear size
  Put32(&f, static_cast<uint32_t>(height));
  Put32(&f, static_cast<uint32_t>(width));
  Put32(&f, static_cast<uint32_t>(bytes));
  Put32(&f, 0);  // depth
  Put32(&f, 0);  // mip levels
  for (int i = 0; i < 11; ++i) Put32(&f, 0);
  Put32(&f, 32);   // pixel format size
  Put32(&f, 0x4);  // four-character code
  const char* code = mode == 1 ? "DXT1" : mode == 3 ? "DXT3" : "DXT5";
  f.insert(f.end(), code, code + 4);
  for (int i = 0; i < 5; ++i) Put32(&f, 0);
  Put32(&f, 0x1000);  // texture
  for (int i = 0; i < 4; ++i) Put32(&f, 0);
  f.insert(f.end(), blocks, blocks + bytes);
  return f;
}

// One pixel of a level by either reading's rules.
uint32_t Reference(const uint8_t* level, int mode, int width, int x, int y, bool imagemagick) {
  const int across = (width + 3) / 4, size = mode == 1 ? 8 : 16;
  const uint8_t* block = level + size * (static_cast<size_t>(y / 4) * across + x / 4);
  const uint8_t* colour = mode == 1 ? block : block + 8;
  const int px = x % 4, py = y % 4, k = 4 * py + px;
  const uint32_t c0 = colour[0] | (colour[1] << 8), c1 = colour[2] | (colour[3] << 8);
  auto widen = [](uint32_t v, int c[3]) {
    const int r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
    c[0] = (r << 3) | (r >> 2), c[1] = (g << 2) | (g >> 4), c[2] = (b << 3) | (b >> 2);
  };
  int a[3], b[3], out[3];
  widen(c0, a);
  widen(c1, b);
  const int index = (colour[4 + py] >> (2 * px)) & 3;
  uint32_t alpha = 255;
  const bool four = c0 > c1 || (imagemagick && mode != 1);
  for (int i = 0; i < 3; ++i) {
    if (index == 0) out[i] = a[i];
    if (index == 1) out[i] = b[i];
    if (index >= 2 && four) {
      const int near = index == 2 ? a[i] : b[i], far = index == 2 ? b[i] : a[i];
      out[i] = imagemagick ? (2 * near + far) / 3 : (5 * near + 3 * far) / 8;
    }
    if (index == 2 && !four) out[i] = (a[i] + b[i]) / 2;
    if (index == 3 && !four) out[i] = 0, alpha = 0;
  }
  if (mode == 3) {
    alpha = ((block[2 * py] | (block[2 * py + 1] << 8)) >> (4 * px) & 15) * 17;
  } else if (mode == 5) {
    const uint32_t a0 = block[0], a1 = block[1];
    const uint8_t* g = block + 2 + 3 * (k / 8);
    const uint32_t code = ((g[0] | (g[1] << 8) | (g[2] << 16)) >> (3 * (k % 8))) & 7;
    const uint32_t round7 = imagemagick ? 0 : 3, round5 = imagemagick ? 0 : 2;
    if (code == 0)
      alpha = a0;
    else if (code == 1)
      alpha = a1;
    else if (a0 > a1)
      alpha = ((8 - code) * a0 + (code - 1) * a1 + round7) / 7;
    else if (code == 6)
      alpha = 0;
    else if (code == 7)
      alpha = 255;
    else
      alpha = ((6 - code) * a0 + (code - 1) * a1 + round5) / 5;
  }
  return alpha << 24 | static_cast<uint32_t>(out[0]) << 16 | static_cast<uint32_t>(out[1]) << 8 |
         static_cast<uint32_t>(out[2]);
}

// A shape of one level holding the given blocks.
Shape* BlockShape(int type, int w, int h, const std::vector<uint8_t>& blocks) {
  Shape header;
  std::memset(header.bytes, 0, 16);
  header.SetType(type);
  header.SetWidth(w);
  header.SetHeight(h);
  Shape* s = static_cast<Shape*>(SHAPE_hostallocaligned("test", SHAPE_blocksize(&header), 0, 16, 0));
  std::memcpy(s->bytes, header.bytes, 16);
  std::memcpy(Raw(s) + 16, blocks.data(), blocks.size());
  return s;
}

class ImageMagickDds : public ::testing::Test {
 protected:
  void SetUp() override {
    convert_ = FindConvert();
    if (convert_.empty())
      GTEST_SKIP()
          << "ImageMagick's convert is not installed (apt-get install imagemagick): decoder not compared";
    dir_ = std::filesystem::temp_directory_path() / ("shape_dxt_im_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }

  // Writes the level as a DDS file, has convert read it and compares every
  // pixel with our decoding of the same blocks.
  void Compare(const char* what, int mode, int w, int h, const std::vector<uint8_t>& blocks) {
    const std::string dds = (dir_ / "level.dds").string(), raw = (dir_ / "level.rgba").string();
    const std::vector<uint8_t> file = Dds(w, h, mode, blocks.data(), blocks.size());
    std::ofstream(dds, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    const std::string command = "\"" + convert_ + "\" \"" + dds + "\" -depth 8 \"rgba:" + raw + "\" 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream in(raw, std::ios::binary);
    const std::vector<uint8_t> rgba((std::istreambuf_iterator<char>(in)), {});
    ASSERT_EQ(rgba.size(), static_cast<size_t>(w) * h * 4) << what;

    const int type = mode == 1 ? SHAPE_DXT1 : mode == 3 ? SHAPE_DXT3 : SHAPE_DXT5;
    Owned shape(BlockShape(type, w, h, blocks));
    Owned ours(SHAPE_unpack(shape.get()));
    ASSERT_TRUE(ours.get());
    int same = 0, weights = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const uint8_t* p = &rgba[4 * (static_cast<size_t>(y) * w + x)];
        const uint32_t theirs = static_cast<uint32_t>(p[3]) << 24 | p[0] << 16 | p[1] << 8 | p[2];
        const uint32_t mine = SHAPE_getpixel(ours.get(), x, y, 0);
        const uint32_t rule = Reference(blocks.data(), mode, w, x, y, false);
        const uint32_t their_rule = Reference(blocks.data(), mode, w, x, y, true);
        ASSERT_EQ(mine, rule) << what << " at " << x << "," << y;
        ASSERT_EQ(theirs, their_rule) << what << " at " << x << "," << y;
        if (rule == their_rule) {
          ASSERT_EQ(mine, theirs) << what << " at " << x << "," << y;
          ++same;
        } else {
          ++weights;
        }
      }
    std::printf("  %-28s %4d pixels identical, %4d differ only by the interpolation rule\n", what, same,
                weights);
    EXPECT_GT(same, 0);
  }

  std::string convert_;
  std::filesystem::path dir_;
};

// Random blocks: every index, both colour forms, every alpha code.
std::vector<uint8_t> RandomBlocks(int mode, int count, uint32_t seed) {
  std::vector<uint8_t> out;
  for (int n = 0; n < count; ++n) {
    uint8_t b[16];
    for (uint8_t& v : b) {
      seed = seed * 214013 + 2531011;
      v = static_cast<uint8_t>(seed >> 16);
    }
    uint8_t* colour = mode == 1 ? b : b + 8;
    const uint32_t c0 = colour[0] | (colour[1] << 8), c1 = colour[2] | (colour[3] << 8);
    if ((n & 1) == 0 && c0 <= c1) std::swap(colour[0], colour[2]), std::swap(colour[1], colour[3]);
    if (n % 5 == 0) colour[2] = colour[0], colour[3] = colour[1];  // equal end colours
    if (mode == 5 && n % 3 == 0) std::swap(b[0], b[1]);
    out.insert(out.end(), b, b + (mode == 1 ? 8 : 16));
  }
  return out;
}

TEST_F(ImageMagickDds, RandomBlocksMatchPixelForPixel) {
  for (int mode : {1, 3, 5}) {
    // 18 x 10 pixels: 5 x 3 blocks, the last column and row of blocks cut.
    const std::vector<uint8_t> blocks = RandomBlocks(mode, 15, 11u * mode);
    Compare(mode == 1   ? "DXT1 random blocks"
            : mode == 3 ? "DXT3 random blocks"
                        : "DXT5 random blocks",
            mode, 18, 10, blocks);
  }
}

TEST_F(ImageMagickDds, EncodedPicturesMatchPixelForPixel) {
  Owned picture(SHAPE_create(32, 24, 32, 0, 0, 0, 0, 0));
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 32; ++x)
      SHAPE_setpixel(
          picture.get(), x, y, 0,
          static_cast<uint32_t>((x * 8) << 24 | (255 - x * 8) << 16 | (y * 10) << 8 | ((x ^ y) * 8)));
  for (int mode : {1, 3}) {
    Owned packed(SHAPE_dxtpack(picture.get(), mode, 100));
    ASSERT_TRUE(packed.get());
    const uint8_t* level = SHAPE_leveldata(packed.get());
    const std::vector<uint8_t> blocks(level, level + SHAPE_blocksize(packed.get()) - 16);
    Compare(mode == 1 ? "DXT1 encoded picture" : "DXT3 encoded picture", mode, 32, 24, blocks);
  }
}

}  // namespace
