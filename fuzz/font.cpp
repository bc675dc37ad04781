// fuzz-deps: kivo_platform
// Font images from outside: checked, then glyphs are looked up, kerned,
// printed through a counting host and measured.
#include "platform/font.h"

#include <cstdint>
#include <cstring>
#include <memory>

#include "fuzz/fuzz_support.h"

namespace {

int g_glyphs = 0;
// Adding up width and height makes the callback read from each glyph it is handed, not just count
// calls.
void CountGlyph(NuvelFont::Font*, const NuvelFont::Glyph* glyph, float, float) {
  g_glyphs += glyph->Width() + glyph->Height();
}
const FontHostCallbacks kCounter = {CountGlyph, nullptr, nullptr, nullptr, nullptr};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzsupport::AlignedCopy copy(data, size);
  if (!FONT_check(copy.block, size)) return 0;
  // The cast copies nothing: font is a view of copy.block, usable only after the check has
  // accepted it and while copy lives.
  auto* font = reinterpret_cast<NuvelFont::Font*>(copy.block);
  FONT_sethostcallbacks(&kCounter);
  for (int code : {0, 10, 32, 65, 97, 127, 200, 255, 0x100, 0xFFFF}) {
    if (const NuvelFont::Glyph* g = FONT_findglyph(font, code)) {
      FONT_kerning(font, g, 'A');
      FONT_advance(font, g);
    }
  }
  // Where char is signed, \xC9 arrives as -55 rather than 201, so the printing code's byte-to-code
  // conversion is exercised too.
  FONT_print(font, 3.0f, 4.0f, "Hello,\nWorld 1, AV\xC9\xFF");
  // No length is passed along, so the closing 0 ends the text.
  const char16_t wide[] = {u'W', u'o', 0x100, 10, 0xFFFF, u'x', 0};
  FONT_printw(font, 0.0f, 0.0f, wide);
  float l, t, w, h;
  FONT_measure(font, "Kerning: To, Wo, 1,", &l, &t, &w, &h);
  FONT_measurew(font, wide, &l, &t, &w, &h);
  FONT_sethostcallbacks(nullptr);
  return 0;
}
