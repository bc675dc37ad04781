// facegen's face kit: the synthetic art the game faces are composed from.
//
// A game face is a base face of 256 x 128 ARGB pixels (one a skin value,
// "00_morphbaseface_N.fsh", N = skin + 1) and nine pieces drawn over it in
// kind order: mouth, cheeks, nose, forehead, ears, age, brows, facial hair,
// eyes. A piece is a small ARGB shape whose position word (byte 12 of its
// header: x in bits 0..11, y in 16..27, signed) places it in the face
// region, which starts at column 102 of the base face; the face looks out
// from column 192, the middle of the head's front as the game-face head
// wraps the image round its skull (docs/formats/gameface.md). Pieces come in three
// tones (the skin value mod 3, plus 1) and in as many choices as the
// "facialpiecescount" rows give (tone 3 uses the rows of skintone 1); the
// age piece has one file a tone and the choice is its blend percent; brows
// and facial hair come by style and in four colours.
//
// Every file is a shape file of one shape (docs/formats/gameface.md). The
// kit also composes a face on the CPU by the rules the game follows, from
// its own pixels and with its own arithmetic, so the game's composition
// can be checked against it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace facegen {

constexpr int kKinds = 9;
constexpr int kTones = 3;
constexpr int kSkins = 4;
constexpr int kColours = 4;
constexpr int kBaseWidth = 256, kBaseHeight = 128;
constexpr int kFaceOriginX = 102;
constexpr int kAgeKind = 5, kBrowsKind = 6, kFacialHairKind = 7, kEyesKind = 8;

// Piece count of a kind for a database skintone (1 or 2); for the age
// piece the number of age steps a face may choose.
int PieceCount(int kind, int skintone);
// The skintone row a tone index (skin value) takes its counts from.
inline int SkintoneOf(int toneIndex) { return ((toneIndex % 3) & 1) + 1; }

// The file name of the base face of a skin value, and of a piece: kind,
// tone (1..3), choice (style for brows and facial hair), colour (brows and
// facial hair only).
std::string BaseFileName(int skin);
std::string PieceFileName(int kind, int tone, int choice, int colour);

struct Picture {
  int width = 0, height = 0;
  int x = 0, y = 0;  // position word (pieces)
  std::vector<uint32_t> pixels;  // ARGB, rows top to bottom
};

struct Kit {
  // File name -> shape file bytes.
  std::map<std::string, std::vector<uint8_t>> files;
  // File name -> the picture the file holds.
  std::map<std::string, Picture> pictures;
};

// Draws the whole kit. False with a message when a shape cannot be built.
bool MakeKit(Kit* kit, std::string* error);

// The rows of "facialpiecescount" (featureindex, skintone, count) as the
// database tools' schema and CSV text.
std::string PieceCountSchema();
std::string PieceCountCsv();

// A face's choices as a player record holds them.
struct FaceChoice {
  int skin = 0;   // 0..3
  int shade = 0;  // 0..15
  int choices[kKinds] = {};  // per kind; the style for brows and facial hair; the age step
  int facialHairColour = 0, browsColour = 0;
};

// Composes the face on the CPU: the base face, then each piece by the
// game's rules (eyes: the face brightened by the skin's brightness first;
// age: blended by the age percent). A missing piece is left out.
Picture ComposeFace(const Kit& kit, const FaceChoice& face);

}  // namespace facegen
