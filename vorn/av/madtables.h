// Constant tables of the MAD video codec, shared by the decoder
// (madcodec.*) and our encoder (tools/madenc).
//
// Coefficient blocks are 64 values in "raster order" k = 8 i + j, where i
// is the horizontal frequency and j the vertical one (the first transform
// pass works along i; see madtransform.h). The scan walks the blocks in the
// zigzag order of frequencies, which in this storage is the classic zigzag
// with rows and columns exchanged.
#pragma once

#include <array>
#include <cstdint>

namespace AV {

// Intra quantiser base for AC positions 1..63 (entry k - 1 is position k):
// the MPEG-1 default intra matrix without its DC entry.
extern const uint8_t MAD_INTRA_BASE[63];
// Transform scale S[k] = round(8192 / (s(r) s(c))), r = k / 8, c = k % 8,
// with s(0) = 1 and s(k) = sqrt(2) cos(k pi / 16).
extern const int32_t MAD_SCALE[64];
// Coefficient index (0..63) -> block position.
extern const uint8_t MAD_SCAN[64];
// Output clamp: entry i stands for the value v = i (i < 256) or i - 512,
// and holds clamp(v, -128, 127) + 128. Indexed by the low 9 bits of a
// sample's integer part.
extern const uint8_t MAD_CLAMP[512];

// One run-level code of the AC coefficient table (ISO/IEC 11172-2 Table
// B.14, the codes for coefficients after the first). `code` holds `length`
// bits, most significant first; a sign bit follows every code (1 negative).
struct MadAcCode {
  uint16_t code;
  uint8_t length;
  uint8_t run;
  uint8_t level;
};
constexpr int MAD_ACCODECOUNT = 111;
extern const MadAcCode MAD_ACCODES[MAD_ACCODECOUNT];

// The two codes outside the table: end of block "10" and the escape
// "000001", which is followed by a 10-bit signed level and a 6-bit run.
constexpr uint32_t MAD_EOB_CODE = 0x2;
constexpr int MAD_EOB_LENGTH = 2;
constexpr uint32_t MAD_ESCAPE_CODE = 0x1;
constexpr int MAD_ESCAPE_LENGTH = 6;

// Decoding lookup of the next AC code from the 16 bits ahead in the
// stream. Bits 15..8 at or above 4 (codes of up to 8 bits, with the
// end of block and the escape) index `short`; below that the 16 bits
// themselves (0..1023) index `long`. `length` 0 marks a bit pattern that
// starts no code.
enum MadAcKind : uint8_t { MAD_AC_INVALID = 0, MAD_AC_RUNLEVEL, MAD_AC_EOB, MAD_AC_ESCAPE };
struct MadAcEntry {
  uint8_t kind;
  uint8_t length;  // code bits, sign excluded
  uint8_t run;
  uint8_t level;
};
struct MadAcLookup {
  std::array<MadAcEntry, 256> shortCodes;
  std::array<MadAcEntry, 1024> longCodes;
};
extern const MadAcLookup MAD_ACLOOKUP;

// The bit pattern of 0x37800080 as a float: 1/65535 rounded to single
// precision. Frames per second = 1000 / (period x this).
float MAD_PeriodScale();
// Frames per second of a frame period in 16.16 fixed-point milliseconds.
float MAD_FramesPerSecond(uint32_t period);

// Dequantisation factors of quantiser q in 16.16 fixed point: Q[0] = 65536
// (the DC scale), Q[k] = ((base x q) << 13) x S[k] >> 16 rounded.
void MAD_DequantTable(int q, int32_t table[64]);

}  // namespace AV
