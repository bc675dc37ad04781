// fontbuild and the tests' software font host: a DejaVu font at 16 pixels and the
// built-in font rendered into 32-bit shapes and written as PNG pictures
// (hello_world.png, builtin_font.png in the test's build folder).
#include "tools/fontbuild/fontbuild.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/font.h"
#include "platform/font_target.h"
#include "platform/shape.h"
#include "tools/shapetool/png_io.h"
#include "vorn/testing/software_font_host.h"

namespace {

using NuvelFont::Font;

// A target shape of one colour, the drawing target while it lives.
class Canvas {
 public:
  Canvas(int w, int h, uint32_t colour) : shape_(SHAPE_create(w, h, 32, 0, 0, 0, 0, 0)) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) SHAPE_setpixel(shape_, x, y, 0, colour);
    FONT_settarget(shape_);
    FONT_sethostcallbacks(VORN::testing::SoftwareFontHost::Table());
  }
  ~Canvas() {
    FONT_cleartarget();
    FONT_sethostcallbacks(nullptr);
    SHAPE_free(shape_);
  }
  uint32_t At(int x, int y) const { return SHAPE_getpixel(shape_, x, y, 0); }
  int Width() const { return shape_->Width(); }
  int Height() const { return shape_->Height(); }
  // Pixels whose colour differs from the background in a rectangle.
  int Ink(int x0, int y0, int x1, int y1, uint32_t background) const {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += At(x, y) != background;
    return n;
  }
  void Save(const std::string& name) const {
    shapetool::Image image;
    image.width = Width();
    image.height = Height();
    for (int y = 0; y < Height(); ++y)
      for (int x = 0; x < Width(); ++x) image.pixels.push_back(At(x, y));
    std::string error;
    ASSERT_TRUE(shapetool::WritePng(name, image, &error)) << error;
    std::printf("wrote %s\n", (std::filesystem::current_path() / name).c_str());
  }

 private:
  NuvelShape::Shape* shape_;
};

constexpr uint32_t kBackground = 0xFF203040u;

TEST(FontBuild, DejaVuHelloWorldInTwoKernedLines) {
  fontbuild::Options options;
  options.font = fontbuild::DefaultFontPath();
  if (!std::filesystem::exists(options.font))
    GTEST_SKIP() << options.font << " is missing: install fonts-dejavu-core";
  std::vector<uint8_t> image;
  std::string error;
  fontbuild::Stats stats;
  ASSERT_TRUE(fontbuild::Build(options, &image, &error, &stats)) << error;
  ASSERT_TRUE(FONT_check(image.data(), image.size()));
  EXPECT_GT(stats.kerningpairs, 0);
  Font* font = reinterpret_cast<Font*>(image.data());
  EXPECT_EQ(std::memcmp(font->Bytes(), "FntF", 4), 0);
  EXPECT_EQ(font->RecordSize(), 16);
  // "W" then "o" is a kerning pair of the font (one pixel closer).
  const NuvelFont::Glyph* o = FONT_findglyph(font, 'o');
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(FONT_kerning(font, o, 'W'), -1);
  ASSERT_NE(FONT_findglyph(font, 127), nullptr);  // the replacement glyph

  Canvas canvas(120, 48, kBackground);
  FONT_hostregister(font);
  font->SetColour(0xFFFFFFFFu);
  EXPECT_EQ(FONT_print(font, 6, 4, "Hello,\nWorld"), 11);  // glyphs drawn, the line feed is none
  canvas.Save("hello_world.png");
  FONT_hostunregister(font);

  // Two lines of ink with an empty band between them.
  const int line = font->LineHeight();
  std::vector<int> rows(canvas.Height());
  for (int y = 0; y < canvas.Height(); ++y) rows[y] = canvas.Ink(0, y, canvas.Width(), y + 1, kBackground);
  int bands = 0;
  for (int y = 0; y < canvas.Height(); ++y)
    if (rows[y] && (y == 0 || !rows[y - 1])) ++bands;
  EXPECT_EQ(bands, 2);
  EXPECT_GT(canvas.Ink(0, 4, 120, 4 + line, kBackground), 40);
  EXPECT_GT(canvas.Ink(0, 4 + line, 120, 4 + 2 * line, kBackground), 40);
  // White text over the background: the brightest pixels are white.
  EXPECT_EQ(canvas.At(0, 0), kBackground);
  bool white = false;
  for (int y = 0; y < canvas.Height(); ++y)
    for (int x = 0; x < canvas.Width(); ++x) white |= canvas.At(x, y) == 0xFFFFFFFFu;
  EXPECT_TRUE(white);

  // The measured box of the text agrees with the ink.
  float l, t, w, h;
  FONT_measure(font, "Hello,\nWorld", &l, &t, &w, &h);
  EXPECT_GT(w, 30);
  EXPECT_GT(h, static_cast<float>(line));
  EXPECT_EQ(canvas.Ink(static_cast<int>(6 + l + w) + 1, 0, 120, 48, kBackground), 0);
}

TEST(FontBuild, RefusesWhatIsNoFont) {
  const std::string path = (std::filesystem::temp_directory_path() / "fontbuild_not_a_font.ttf").string();
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("not a font at all", f);
  std::fclose(f);
  fontbuild::Options options;
  options.font = path;
  std::vector<uint8_t> image;
  std::string error;
  EXPECT_FALSE(fontbuild::Build(options, &image, &error));
  EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
  options.pixels = 1000;
  EXPECT_FALSE(fontbuild::Build(options, &image, &error));
  std::filesystem::remove(path);
}

TEST(FontBuild, BuiltinFontDrawsEveryCode) {
  Font* font = FONT_builtin();
  Canvas canvas(16 * 10 + 4, 7 * 12 + 4, kBackground);
  FONT_hostregister(font);
  for (int code = 32; code <= 142; ++code) {
    const int i = code - 32;
    const char text[2] = {static_cast<char>(code), 0};
    FONT_print(font, static_cast<float>(2 + (i % 16) * 10), static_cast<float>(2 + (i / 16) * 12), text);
  }
  canvas.Save("builtin_font.png");
  for (int code = 33; code <= 142; ++code) {
    const int i = code - 32;
    const int x = 2 + (i % 16) * 10, y = 2 + (i / 16) * 12;
    EXPECT_GT(canvas.Ink(x, y, x + 8, y + 8, kBackground), 0) << code;
  }
  EXPECT_EQ(canvas.Ink(2, 2, 10, 10, kBackground), 0);  // the space
  EXPECT_EQ(VORN::testing::SoftwareFontHost::Registered(), 1);
  FONT_hostunregister(font);
  EXPECT_EQ(VORN::testing::SoftwareFontHost::Registered(), 0);
}

}  // namespace
