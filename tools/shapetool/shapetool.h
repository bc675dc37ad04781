// shapetool: builds shapes and shape files from PNG images, turns shapes
// back into PNG images and describes shape files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/shape.h"
#include "tools/shapetool/png_io.h"

namespace shapetool {

struct BuildOptions {
  int type = SHAPE_8888;  // target shape type (bit 7 clear)
  int palettedepth = 32;  // palette of 4- and 8-bit types: 15, 16, 18, 24 or 32
  bool mips = false;      // full mip chain
  bool swizzle = false;   // levels in swizzled order
  bool pack = false;      // LZ-packed levels
  int quality = 100;      // block-compressed types: 0 (fastest) to 100 (full search)
  bool tarInfo = false;   // an info block with room for the graphics library's texture record
  // Texture pages (docs/formats/texture-pages.md): the layout text ("o"
  // block, empty for none), the position in the flags word and the member
  // rectangles (bar block, none when empty).
  std::string layout;
  bool at = false;
  int atX = 0, atY = 0;
  struct Bar {
    std::string name;  // 4 characters
    int x, y, w, h;
  };
  std::vector<Bar> bars;
};

// "CODE,MODE,MIPS,W,H,WORD" -> the layout text "TXLY,CODE,MODE,MIPS,W,H,WORD,x".
bool ParseLayoutOption(const std::string& value, std::string* layout, std::string* error);
// "X,Y" (each -2048 to 2047).
bool ParsePositionOption(const std::string& value, int* x, int* y, std::string* error);
// "NAME,X,Y,W,H".
bool ParseBarOption(const std::string& value, BuildOptions::Bar* bar, std::string* error);
// Links a block (its bytes, first word's type set) behind the chain's last
// block, at a 16-byte boundary.
void AppendBlock(std::vector<uint8_t>* chain, const std::vector<uint8_t>& block);

// Links an info block with `room` bytes of data (zero) behind the chain's
// last block, at a 16-byte boundary.
void AppendInfoBlock(std::vector<uint8_t>* chain, int room);

// "8888", "565", "p8", "0x7d", "125", ... -> shape type; 0 when unknown.
int ParseType(const std::string& text);
std::string TypeName(int type);
// The types an image can be built as (every convertible type, 0x64 and
// the block-compressed 0x60 and 0x61).
const std::vector<int>& BuildableTypes();

// Builds one shape (its whole chain, as bytes) from an image.
bool BuildShape(const Image& image, const BuildOptions& options, std::vector<uint8_t>* chain,
                std::string* error);

struct NamedShape {
  std::string name;  // up to 4 characters
  std::vector<uint8_t> chain;
};
// A shape file: "SHPI", file size, count, 0; then the directory; then each
// shape at a 16-byte boundary.
std::vector<uint8_t> WriteShapeFile(const std::vector<NamedShape>& shapes);

// The shapes a page description asks for (docs/formats/texture-pages.md),
// built in order; PNG paths are read relative to `folder`. False with the
// line and the reason when the description is malformed.
bool BuildPageFile(const std::string& description, const std::string& folder, std::vector<NamedShape>* shapes,
                   std::string* error);

// Level `level` of a shape as ARGB pixels.
bool ShapeToImage(const NuvelShape::Shape* shape, int level, Image* image, std::string* error);

// The test card: blits (converted on the fly, clipped), fills, nearest
// scaling and mirroring, bilinear stretches blended by alpha, a textured
// quadrilateral, block-compressed and hue-shifted copies, drawn into a
// 256 x 192 ARGB shape.
bool Compose(Image* image, std::string* error);

// Describes a shape file block by block, then the texture pages its layout
// texts make (code, mode, size, mip-maps and each member's name, word and
// position); false (with the text so far and the reason) when the file is
// malformed.
bool Describe(const uint8_t* file, size_t size, std::string* text);

// Median-cut palette of at most `colours` ARGB colours.
std::vector<uint32_t> Quantise(const std::vector<uint32_t>& pixels, int colours);

// Peak signal-to-noise ratio over the four channels (or red, green and blue
// only), in dB; infinity when the images are equal.
double Psnr(const Image& a, const Image& b, bool withalpha = true);

bool ReadFile(const std::string& path, std::vector<uint8_t>* bytes, std::string* error);
bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error);

}  // namespace shapetool
