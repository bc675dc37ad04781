// The MAD codec's inverse transform of an intra block, bit-exact.
//
// Values are 16.16 fixed point in 32-bit integers that wrap as the original
// arithmetic does. One pass over x0..x7 computes
//   y_n = x0 + sum(k = 1..7) sqrt(2) s(k) x_k cos((2n + 1) k pi / 16)
// with a butterfly whose three rotations use the single-precision constants
// c1 = 0.5411961, c2 = 1.306563, c3 = 0.3826834 with double-precision
// products rounded to the nearest integer (ties to even), and
// H(x) = 2 floor(x 0x5A82799A / 2^32) on the 64-bit product. The
// dequantisation's division by s(r) s(c) makes two passes a plain inverse
// DCT with unit DC gain.
#pragma once

#include <cstdint>

namespace AV {

// One pass (exposed for tests).
void MAD_TransformPass(const int32_t x[8], int32_t y[8]);

// Both passes: rows of `coefficients` (raster order, 8 i + j) are
// transformed (a row whose x1..x7 are 0 gives x0 eight times) into the
// columns of a temporary, whose rows are transformed again into the rows
// of `values`.
void MAD_InverseTransform(const int32_t coefficients[64], int32_t values[64]);

// Stores 8x8 values as samples: the clamp table's entry at the low 9 bits
// of each value's integer part (value >> 16).
void MAD_StoreBlock(const int32_t values[64], uint8_t* out, int pitch);

}  // namespace AV
