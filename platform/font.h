// Bitmap fonts: layout of text in font images, drawn through a host.
//
// A font is one contiguous image (NuvelFont::Font): a 128-byte header, a
// glyph table sorted by character code, an optional kerning table and the
// font's picture as a shape. The module finds each character's glyph,
// applies kerning, scale and letter spacing, breaks lines at line feeds,
// measures a text's bounding box and hands every placed glyph to the five
// host callbacks (FontHostCallbacks) that the renderer installs; it draws
// nothing itself. The module also owns the built-in 8 x 8 font ("FNTF").
//
// Font images from outside are checked once with FONT_check; the other
// functions trust the image they are given.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/shape.h"

namespace NuvelFont {

// A glyph record: 12 bytes, or 16 in fonts with per-glyph kerning lists.
struct Glyph {
  uint8_t bytes[12];

  int Code() const { return bytes[0] | (bytes[1] << 8); }
  int Width() const { return bytes[2]; }
  int Height() const { return bytes[3]; }
  int X() const { return bytes[4] | (bytes[5] << 8); }
  int Y() const { return bytes[6] | (bytes[7] << 8); }
  int Advance12() const { return static_cast<int8_t>(bytes[8]); }
  int XOffset() const { return static_cast<int8_t>(bytes[9]); }
  int YOffset() const { return static_cast<int8_t>(bytes[10]); }
  int KerningCount() const { return bytes[11]; }
  // 16-byte records only.
  int KerningIndex() const { return Tail()[0] | (Tail()[1] << 8); }
  int Advance16() const { return static_cast<int16_t>(Tail()[2] | (Tail()[3] << 8)); }

 private:
  const uint8_t* Tail() const { return reinterpret_cast<const uint8_t*>(this) + 12; }
};

// The header of a font image; the glyph table, kerning table and picture
// follow at the offsets it gives. Fields are little-endian, read and
// written byte by byte.
struct Font {
  uint8_t header[128];

  static constexpr uint32_t kWideGlyphs = 0x40000;  // 16-byte records, per-glyph kerning lists

  uint32_t TotalSize() const { return Get32(4); }
  int GlyphCount() const { return header[10] | (header[11] << 8); }
  uint32_t Flags() const { return Get32(12); }
  int RecordSize() const { return (Flags() & kWideGlyphs) ? 16 : 12; }
  int LineHeight() const { return header[18] + header[19]; }
  uint32_t GlyphTable() const { return Get32(20); }
  uint32_t KerningTable() const { return Get32(24); }
  uint32_t ImageOffset() const { return Get32(28); }
  uint32_t Colour() const { return Get32(32); }
  void SetColour(uint32_t colour) { Set32(32, colour); }
  float Depth() const { return GetFloat(40); }
  float Rhw() const { return GetFloat(44); }
  float TexelX() const { return GetFloat(48); }
  float TexelY() const { return GetFloat(52); }
  float ScaleX() const { return GetFloat(56); }
  float ScaleY() const { return GetFloat(60); }
  uint32_t Filter() const { return Get32(72); }
  uint32_t Blend() const { return Get32(76); }
  float Spacing() const { return GetFloat(80); }
  void SetDepth(float v) { SetFloat(40, v); }
  void SetRhw(float v) { SetFloat(44, v); }
  void SetTexel(float x, float y) {
    SetFloat(48, x);
    SetFloat(52, y);
  }
  void SetScale(float x, float y) {
    SetFloat(56, x);
    SetFloat(60, y);
  }
  void SetSpacing(float v) { SetFloat(80, v); }

  // The host's run-time fields (bytes 108 to 127).
  uint32_t HostWord(int index) const { return Get32(108 + 4 * index); }
  void SetHostWord(int index, uint32_t value) { Set32(108 + 4 * index, value); }
  float HostFloat(int index) const { return GetFloat(108 + 4 * index); }
  void SetHostFloat(int index, float value) { SetFloat(108 + 4 * index, value); }

  // The whole image (the header's array is only its first 128 bytes).
  const uint8_t* Bytes() const { return reinterpret_cast<const uint8_t*>(this); }
  uint8_t* Bytes() { return reinterpret_cast<uint8_t*>(this); }
  const Glyph* GlyphAt(int index) const {
    return reinterpret_cast<const Glyph*>(Bytes() + GlyphTable() + static_cast<size_t>(index) * RecordSize());
  }
  NuvelShape::Shape* Image() const {
    return reinterpret_cast<NuvelShape::Shape*>(const_cast<uint8_t*>(Bytes()) + ImageOffset());
  }

  uint32_t Get32(int at) const {
    return header[at] | (header[at + 1] << 8) | (header[at + 2] << 16) |
           (static_cast<uint32_t>(header[at + 3]) << 24);
  }
  void Set32(int at, uint32_t v) {
    for (int i = 0; i < 4; ++i) header[at + i] = static_cast<uint8_t>(v >> (8 * i));
  }
  float GetFloat(int at) const;
  void SetFloat(int at, float v);
};

}  // namespace NuvelFont

// The drawing host: five callbacks, in this order. A null member is
// skipped (its result counts as 0).
struct FontHostCallbacks {
  // One glyph at its pen position; the host adds the glyph's offsets
  // times the font's scale.
  void (*DrawGlyph)(NuvelFont::Font* font, const NuvelFont::Glyph* glyph, float x, float y);
  void (*BeginText)(NuvelFont::Font* font);
  int (*EndText)(NuvelFont::Font* font);  // FONT_print returns its result
  void (*PrepareFont)(NuvelFont::Font* font);
  int (*ReleaseFont)(NuvelFont::Font* font);
};

// Installs the host table (kept, not copied); returns it. Null puts back
// the table in force at start: an empty DrawGlyph, the other four null.
const FontHostCallbacks* FONT_sethostcallbacks(const FontHostCallbacks* table);
const FontHostCallbacks* FONT_gethostcallbacks();

// The built-in font, prepared with the host: FONT_registertype once the
// renderer has installed its table, FONT_unregistertype at its shutdown
// and at exit.
void FONT_registertype();
void FONT_unregistertype();
// The built-in font's image ("FNTF", 111 glyphs for codes 32 to 142),
// made on first use; and the prepared built-in font, null while it is not
// registered.
NuvelFont::Font* FONT_builtin();
NuvelFont::Font* FONT_registeredbuiltin();

NuvelFont::Font* FONT_hostregister(NuvelFont::Font* font);
int FONT_hostunregister(NuvelFont::Font* font);

// Printing: the result of EndText (0 without one). FONT_printf formats into
// an 8192-byte buffer first.
int FONT_print(NuvelFont::Font* font, float x, float y, const char* text);
int FONT_printw(NuvelFont::Font* font, float x, float y, const char16_t* text);
int FONT_printf(NuvelFont::Font* font, float x, float y, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

// The bounding box of a text drawn at (0, 0); every out pointer may be
// null. Callers that want corners take (left, top) and (left + width,
// top + height).
void FONT_measure(const NuvelFont::Font* font, const char* text, float* left, float* top, float* width,
                  float* height);
void FONT_measurew(const NuvelFont::Font* font, const char16_t* text, float* left, float* top, float* width,
                   float* height);

const NuvelFont::Glyph* FONT_findglyph(const NuvelFont::Font* font, int code);
int FONT_swapcase(int code);  // the code of the other case, or the code itself
// The kerning adjustment in pixels of a glyph after the previous character.
int FONT_kerning(const NuvelFont::Font* font, const NuvelFont::Glyph* glyph, int previous);
int FONT_advance(const NuvelFont::Font* font, const NuvelFont::Glyph* glyph);

// Checks a font image from outside: header, glyph table, kerning table and
// kerning lists, picture (a sound shape chain) and every glyph's rectangle
// lie inside the `size` bytes. False with a reason otherwise.
bool FONT_check(const void* image, size_t size, const char** reason = nullptr);

// The drawing target of the blitter, which the host draws into:
// FONT_settarget(shape) makes a shape the target, FONT_cleartarget() goes
// back to no target, FONT_restoretarget puts back a saved target record
// (null: no target, keeping the pixel type of the default record).
struct ShapeTarget;
bool FONT_settarget(NuvelShape::Shape* shape);
bool FONT_cleartarget();
bool FONT_restoretarget(const ShapeTarget* saved);
