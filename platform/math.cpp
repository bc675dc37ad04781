// Platform math: generator, trigonometry, fixed point, vectors, matrices.
#include "platform/math.h"

#include <cmath>
#include <cstring>

namespace {

// Quarter-wave sine in 16.16: entry i = round(sin(i x 2 pi / 1024) x 65536).
constexpr int32_t kSinTable[257] = {
    0,     402,   804,   1206,  1608,  2010,  2412,  2814,  3216,  3617,  4019,  4420,  4821,  5222,  5623,
    6023,  6424,  6824,  7224,  7623,  8022,  8421,  8820,  9218,  9616,  10014, 10411, 10808, 11204, 11600,
    11996, 12391, 12785, 13180, 13573, 13966, 14359, 14751, 15143, 15534, 15924, 16314, 16703, 17091, 17479,
    17867, 18253, 18639, 19024, 19409, 19792, 20175, 20557, 20939, 21320, 21699, 22078, 22457, 22834, 23210,
    23586, 23961, 24335, 24708, 25080, 25451, 25821, 26190, 26558, 26925, 27291, 27656, 28020, 28383, 28745,
    29106, 29466, 29824, 30182, 30538, 30893, 31248, 31600, 31952, 32303, 32652, 33000, 33347, 33692, 34037,
    34380, 34721, 35062, 35401, 35738, 36075, 36410, 36744, 37076, 37407, 37736, 38064, 38391, 38716, 39040,
    39362, 39683, 40002, 40320, 40636, 40951, 41264, 41576, 41886, 42194, 42501, 42806, 43110, 43412, 43713,
    44011, 44308, 44604, 44898, 45190, 45480, 45769, 46056, 46341, 46624, 46906, 47186, 47464, 47741, 48015,
    48288, 48559, 48828, 49095, 49361, 49624, 49886, 50146, 50404, 50660, 50914, 51166, 51417, 51665, 51911,
    52156, 52398, 52639, 52878, 53114, 53349, 53581, 53812, 54040, 54267, 54491, 54714, 54934, 55152, 55368,
    55582, 55794, 56004, 56212, 56418, 56621, 56823, 57022, 57219, 57414, 57607, 57798, 57986, 58172, 58356,
    58538, 58718, 58896, 59071, 59244, 59415, 59583, 59750, 59914, 60075, 60235, 60392, 60547, 60700, 60851,
    60999, 61145, 61288, 61429, 61568, 61705, 61839, 61971, 62101, 62228, 62353, 62476, 62596, 62714, 62830,
    62943, 63054, 63162, 63268, 63372, 63473, 63572, 63668, 63763, 63854, 63944, 64031, 64115, 64197, 64277,
    64354, 64429, 64501, 64571, 64639, 64704, 64766, 64827, 64884, 64940, 64993, 65043, 65091, 65137, 65180,
    65220, 65259, 65294, 65328, 65358, 65387, 65413, 65436, 65457, 65476, 65492, 65505, 65516, 65525, 65531,
    65535, 65536,
};

// Entry i = round(atan(i / 256) x 65536 / (2 pi)), i = 0..256; entry 257 = 8192.
constexpr int32_t kAtanTable[258] = {
    0,    41,   81,   122,  163,  204,  244,  285,  326,  367,  407,  448,  489,  529,  570,  610,  651,
    692,  732,  773,  813,  854,  894,  935,  975,  1015, 1056, 1096, 1136, 1177, 1217, 1257, 1297, 1337,
    1377, 1417, 1457, 1497, 1537, 1577, 1617, 1656, 1696, 1736, 1775, 1815, 1854, 1894, 1933, 1973, 2012,
    2051, 2090, 2129, 2168, 2207, 2246, 2285, 2324, 2363, 2401, 2440, 2478, 2517, 2555, 2594, 2632, 2670,
    2708, 2746, 2784, 2822, 2860, 2897, 2935, 2973, 3010, 3047, 3085, 3122, 3159, 3196, 3233, 3270, 3307,
    3344, 3380, 3417, 3453, 3490, 3526, 3562, 3599, 3635, 3670, 3706, 3742, 3778, 3813, 3849, 3884, 3920,
    3955, 3990, 4025, 4060, 4095, 4129, 4164, 4199, 4233, 4267, 4302, 4336, 4370, 4404, 4438, 4471, 4505,
    4539, 4572, 4605, 4639, 4672, 4705, 4738, 4771, 4803, 4836, 4869, 4901, 4933, 4966, 4998, 5030, 5062,
    5094, 5125, 5157, 5188, 5220, 5251, 5282, 5313, 5344, 5375, 5406, 5437, 5467, 5498, 5528, 5559, 5589,
    5619, 5649, 5679, 5708, 5738, 5768, 5797, 5826, 5856, 5885, 5914, 5943, 5972, 6000, 6029, 6058, 6086,
    6114, 6142, 6171, 6199, 6227, 6254, 6282, 6310, 6337, 6365, 6392, 6419, 6446, 6473, 6500, 6527, 6554,
    6580, 6607, 6633, 6660, 6686, 6712, 6738, 6764, 6790, 6815, 6841, 6867, 6892, 6917, 6943, 6968, 6993,
    7018, 7043, 7068, 7092, 7117, 7141, 7166, 7190, 7214, 7238, 7262, 7286, 7310, 7334, 7358, 7381, 7405,
    7428, 7451, 7475, 7498, 7521, 7544, 7566, 7589, 7612, 7635, 7657, 7679, 7702, 7724, 7746, 7768, 7790,
    7812, 7834, 7856, 7877, 7899, 7920, 7942, 7963, 7984, 8005, 8026, 8047, 8068, 8089, 8110, 8131, 8151,
    8172, 8192, 8192,
};

// Generator words W0..W5 and the last seed; starts as if seeded with 0.
struct RandState {
  // w[5] is the low end: carries run from it towards w[0], the word MATH_rand returns.
  uint32_t w[6];
  // Kept just for MATH_getseed; drawing numbers does not change it.
  uint32_t seed;
};

// One state serves all callers, so the number a caller gets depends on how many were drawn before
// it anywhere in the program.
RandState g_rand = {
    {0u - 231928234u, 0u - 2010044695u, 0u - 970662609u, 117621916u, 0u - 1640677507u, 1876900708u}, 0};

// The transcendental functions take the angle in double precision (the
// product with 2 pi is not rounded to float) and round the result once.
inline double Radians(float turns) { return static_cast<double>(turns) * static_cast<double>(MATH_TWOPI); }

// Radians to turns: divided by the single-precision 2 pi, so that a quarter
// turn comes out as exactly 0.25.
inline float Turns(double radians) { return static_cast<float>(radians / static_cast<double>(MATH_TWOPI)); }

// acos clamped to its domain: a dot product of two unit vectors may round
// a hair beyond 1.
inline float AcosTurns(float c) {
  // A NaN fails both comparisons and passes through, so the angle of a zero-length vector comes
  // out as NaN.
  if (c > 1.0f) c = 1.0f;
  if (c < -1.0f) c = -1.0f;
  return Turns(std::acos(static_cast<double>(c)));
}

// Comparing bits differs from comparing floats: 0.0 and -0.0 count as different, and a NaN matches
// the same NaN.
inline uint32_t FloatBits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

inline MathVec3 Sub3(const MathVec3& a, const MathVec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

inline float Dot3(float ax, float ay, float az, float bx, float by, float bz) {
  return ax * bx + ay * by + az * bz;
}

inline float Length3(float x, float y, float z) { return std::sqrt(x * x + y * y + z * z); }

// The components come in by value, so storing one result cannot disturb the inputs of the next.
inline void Cross3(float ax, float ay, float az, float bx, float by, float bz, float* out) {
  out[0] = ay * bz - az * by;
  out[1] = az * bx - ax * bz;
  out[2] = ax * by - ay * bx;
}

// a[i] +/- b as homogeneous values; the ratio a.w / b.w is computed again
// only when a[i].w differs from the previous element's.
template <bool kAdd>
uint32_t HomogeneousArray(int count, const MathVec4* a, const MathVec4* b, MathVec4* out) {
  // Copied before the loop, so out may overlap b.
  const MathVec4 bv = *b;
  uint32_t lastw = 0;
  bool haveratio = false;
  float ratiow = 0.0f, ratio = 1.0f;
  for (int i = 0; i < count; ++i) {
    const MathVec4 av = a[i];
    float bx = bv.x, by = bv.y, bz = bv.z;
    // b is brought to a's w before the components combine. With a = (4, 0, 0, 2), which stands for
    // 2, and b = (3, 0, 0, 1), the ratio is 2 and b.x becomes 6; the sum (10, 0, 0, 2) stands for
    // 5.
    if (av.w != bv.w) {
      // haveratio forces the first division, since ratiow holds no real w until then. The test on
      // bits also lets a repeated NaN reuse its ratio.
      if (!haveratio || FloatBits(av.w) != FloatBits(ratiow)) {
        ratio = av.w / bv.w;
        ratiow = av.w;
        haveratio = true;
      }
      bx = ratio * bv.x;
      by = ratio * bv.y;
      bz = ratio * bv.z;
    }
    if (kAdd) {
      out[i] = {av.x + bx, av.y + by, av.z + bz, av.w};
    } else {
      out[i] = {av.x - bx, av.y - by, av.z - bz, av.w};
    }
    lastw = FloatBits(av.w);
  }
  // The bits of the last element's w, or 0 when count is 0 or negative.
  return lastw;
}

}  // namespace

// ---- random numbers --------------------------------------------------------

void MATH_seedrand(uint32_t seed) {
  // The sums wrap modulo 2^32, so every seed value is valid. All six words are replaced, which
  // makes the sequence after a call depend on the seed alone.
  g_rand.w[0] = seed - 231928234u;
  g_rand.w[1] = seed - 2010044695u;
  g_rand.w[2] = seed - 970662609u;
  g_rand.w[3] = seed + 117621916u;
  g_rand.w[4] = seed - 1640677507u;
  g_rand.w[5] = seed + 1876900708u;
  g_rand.seed = seed;
}

// The value last given to MATH_seedrand, not the present position in the sequence: seeding with it
// again restarts the sequence.
uint32_t MATH_getseed() { return g_rand.seed; }

uint32_t MATH_rand() {
  uint32_t* w = g_rand.w;
  // An add-with-carry chain from W5 up to W0; each carry is the overflow of
  // the whole addition (word + word + carry in).
  uint64_t s = static_cast<uint64_t>(w[4]) + w[5];
  // The word is stored before the loop because the next step adds the new W4, not the old one.
  w[4] = static_cast<uint32_t>(s);
  for (int k = 3; k >= 0; --k) {
    // s >> 32 is the carry of the previous step, 0 or 1, because two words and a carry stay below
    // 2^33. It is read before s is overwritten.
    s = static_cast<uint64_t>(w[k]) + w[k + 1] + (s >> 32);
    w[k] = static_cast<uint32_t>(s);
  }
  // Then a counter: W5 + 1, carrying on through W4..W0 while a word wraps.
  for (int k = 5; k >= 0; --k) {
    // A word that wraps to 0 passes the carry on: with W5 at 0xFFFFFFFF, W5 becomes 0 and W4 goes
    // up by one. Otherwise the loop ends after W5.
    if (++w[k] != 0) break;
  }
  return w[0];
}

// ---- trigonometry ----------------------------------------------------------

float MATH_sqrt(float x) { return std::sqrt(x); }

// Returns the number of roots. With 0 neither output is written; with 1 both receive the same
// value.
int MATH_solveQuadratic(float a, float b, float c, float* root1, float* root2) {
  // Without a square term this is b x + c = 0. When b is 0 as well there is no single answer, so
  // the result is 0 roots even if c is 0.
  if (a == 0.0f) {
    if (b == 0.0f) return 0;
    *root1 = *root2 = -c / b;
    return 1;
  }
  // Negating all three coefficients keeps the roots and makes b non-negative, so that -b and
  // -sqrt(d) below add up instead of cancelling. For x^2 - 3x + 2 the coefficients become -1, 3,
  // -2; d is 1, q is -4, and the roots are -4 / -2 = 2 and -4 / -4 = 1.
  if (b < 0.0f) {
    a = -a;
    b = -b;
    c = -c;
  }
  const float d = b * b - 4.0f * a * c;
  if (d < 0.0f) return 0;
  // q carries the sign of -b, so neither root loses precision to cancellation.
  const float q = -b - MATH_sqrt(d);
  *root1 = q / (2.0f * a);
  // The second root comes from the product of the roots, c / a. When d is 0 the roots coincide,
  // and with b and c both 0 q is 0 too, so 2c / q would be 0 / 0.
  if (d != 0.0f && q != 0.0f) {
    *root2 = 2.0f * c / q;
    return 2;
  }
  *root2 = *root1;
  return 1;
}

// Angles are in turns here and in the functions below: 1.0 is a full circle, and 0.25 gives a sine
// of 1.
float MATH_sinrev(float a) { return static_cast<float>(std::sin(Radians(a))); }

float MATH_cosrev(float a) { return static_cast<float>(std::cos(Radians(a))); }

// At a quarter turn the result is large but finite, since no double equals pi / 2 exactly.
float MATH_tanrev(float a) { return static_cast<float>(std::tan(Radians(a))); }

void MATH_sincosrev(const float* a, float* sine, float* cosine) {
  // The angle is read before either output is written, so sine or cosine may point at it.
  const double r = Radians(*a);
  const float s = static_cast<float>(std::sin(r));
  const float c = static_cast<float>(std::cos(r));
  *sine = s;
  *cosine = c;
}

// The result lies between -0.5 and 0.5 turns, negative for negative y; (1, 0) gives 0.25.
float MATH_atan2rev(float y, float x) {
  return Turns(std::atan2(static_cast<double>(y), static_cast<double>(x)));
}

// ---- fixed point -----------------------------------------------------------

namespace {

// Division by zero saturates towards the sign of a, and 0 / 0 gives 0, so the fixed-point
// divisions never trap.
int32_t DivideByZero(int32_t a) {
  if (a > 0) return INT32_MAX;
  if (a < 0) return INT32_MIN;
  return 0;
}

}  // namespace

int32_t MATH_fixdiv(int32_t a, int32_t b) {
  if (b == 0) return DivideByZero(a);
  // 64-bit operands: INT32_MIN / -1 must not trap; the 16.16 result wraps
  // modulo 2^32 like the 32-bit arithmetic it stands for.
  const int64_t q = static_cast<int64_t>(a) / b;
  // The remainder takes the sign of a, so the whole and fractional parts agree in sign and can be
  // added. For 3.0 / 2.0 (196608 / 131072) q is 1 and r is 65536; whole is 65536, frac 32768, and
  // the sum 98304 is 1.5.
  const int64_t r = static_cast<int64_t>(a) % b;
  const uint32_t whole = static_cast<uint32_t>(q) * 65536u;
  const uint32_t frac = static_cast<uint32_t>((r * 65536) / b);
  return static_cast<int32_t>(whole + frac);
}

int32_t MATH_fixdivfast(int32_t a, int32_t b) {
  if (b == 0) return DivideByZero(a);
  // Gives the same value as MATH_fixdiv with one division. The widened product stays within 2^47,
  // and the quotient is cut to its low 32 bits, so a result too large for 16.16 wraps.
  return static_cast<int32_t>(static_cast<uint32_t>((static_cast<int64_t>(a) * 65536) / b));
}

// 1024 steps make a turn and the result is 16.16. The low 8 bits pick the place in a quarter and
// the next two the quarter; higher bits drop out, so the index may be negative or exceed a turn.
// For -1 the quarter is 3 and j is 255, which gives -kSinTable[1] = -402.
int32_t MATH_sin1024(int32_t i) {
  const int j = i & 255;
  switch ((i >> 8) & 3) {
    case 0:
      return kSinTable[j];
    case 1:
      // The odd quarters read the table backwards. At j = 0 this needs entry 256, the peak of
      // 65536, which is why the table has 257 entries rather than 256.
      return kSinTable[256 - j];
    case 2:
      return -kSinTable[j];
    default:
      return -kSinTable[256 - j];
  }
}

int32_t MATH_cos1024(int32_t i) {
  // Cosine is sine a quarter turn (256 steps) ahead. The addition is unsigned so that an index
  // near INT32_MAX wraps instead of overflowing.
  return MATH_sin1024(static_cast<int32_t>(static_cast<uint32_t>(i) + 256u));
}

void MATH_sincos1024(int32_t i, int32_t* sine, int32_t* cosine) {
  *sine = MATH_sin1024(i);
  *cosine = MATH_cos1024(i);
}

// Here 65536 is a full turn. The upper bits select one of the 1024 table steps, and the low 6 bits
// are made up by a first-order correction: the sine at the step plus the cosine there times the
// remaining angle.
int32_t MATH_sinfixed(int32_t a) {
  const int32_t k = a >> 6;
  // For a = 32, half a table step, this is 13176768 >> 9 = 25735. The correction is then (16384 *
  // 25735) >> 21 = 201, half of the table's first step of 402.
  const int32_t step = ((a & 63) * 411774) >> 9;
  // The cosine loses two bits before the product so that it fits 32 bits: at most 16384 * 50667 =
  // 830128128.
  return MATH_sin1024(k) + (((MATH_cos1024(k) >> 2) * step) >> 21);
}

int32_t MATH_cosfixed(int32_t a) {
  const int32_t k = a >> 6;
  const int32_t step = ((a & 63) * 411774) >> 9;
  // The slope of the cosine is minus the sine; the minus applies before the shift. Shifts round
  // down, so a negative correction may be one larger in size: a = 16416 gives -202, where
  // MATH_sinfixed(32) gives 201.
  return MATH_cos1024(k) + (((-MATH_sin1024(k) >> 2) * step) >> 21);
}

int32_t MATH_iatan2(int32_t y, int32_t x) {
  // Magnitudes as unsigned so that INT32_MIN has one.
  const uint32_t ay = y < 0 ? 0u - static_cast<uint32_t>(y) : static_cast<uint32_t>(y);
  // Both signs are removed here and kept in octant: 2 for negative x, 4 for negative y, and 1 is
  // added below when y is the larger in magnitude. The table then only has to cover an eighth of a
  // turn.
  const uint32_t ax = x < 0 ? 0u - static_cast<uint32_t>(x) : static_cast<uint32_t>(x);
  int octant = (x < 0 ? 2 : 0) | (y < 0 ? 4 : 0);
  int32_t base;
  // Equal magnitudes are the diagonal, an eighth of a turn. (0, 0) is caught here as well and
  // gives 8192, so hi is never 0 in the division below.
  if (ax == ay) {
    base = 8192;
  } else {
    const uint32_t lo = ax < ay ? ax : ay;
    const uint32_t hi = ax < ay ? ay : ax;
    // lo is smaller than hi, so the ratio is below 1 and its 32 fraction bits fit a uint32_t.
    const uint32_t r = static_cast<uint32_t>((static_cast<uint64_t>(lo) << 32) / hi);
    // The top 8 bits index the table and the next 16 interpolate towards the following entry; k is
    // at most 255, so k + 1 stays inside the table.
    const uint32_t k = r >> 24;
    const int32_t frac = static_cast<int32_t>((r >> 8) & 0xFFFF);
    base = kAtanTable[k] + (((kAtanTable[k + 1] - kAtanTable[k]) * frac) >> 16);
    if (ax < ay) octant |= 1;
  }
  // Unfolds the eighth into the full circle, from -32768 to 32768 with 65536 to a turn. For y = 2,
  // x = 1 the ratio is one half, k is 128 and base 4836; octant 1 turns it into 16384 - 4836 =
  // 11548.
  switch (octant) {
    case 0:
      return base;
    case 1:
      return 16384 - base;
    case 2:
      return 32768 - base;
    case 3:
      return base + 16384;
    case 4:
      return -base;
    case 5:
      return base - 16384;
    case 6:
      return base - 32768;
    default:
      return -base - 16384;
  }
}

// The quarter wave alone, 257 entries of static storage: a reader must do the folding of
// MATH_sin1024 itself and must not free it.
const int32_t* MATH_sintable() { return kSinTable; }

const int32_t* MATH_atantable() { return kAtanTable; }

// ---- vectors ---------------------------------------------------------------

float MATH_vec3dot(const MathVec3* a, const MathVec3* b) { return Dot3(a->x, a->y, a->z, b->x, b->y, b->z); }

void MATH_vec3cross(const MathVec3* a, const MathVec3* b, MathVec3* out) {
  float r[3];
  Cross3(a->x, a->y, a->z, b->x, b->y, b->z, r);
  *out = {r[0], r[1], r[2]};
}

// The unit normal of the plane of a and b. When their cross product is zero, as with a zero
// vector, the division by its length gives NaN components.
void MATH_vec3crossnormal(const MathVec3* a, const MathVec3* b, MathVec3* out) {
  MathVec3 c;
  MATH_vec3cross(a, b, &c);
  MATH_vec3normalize(&c, out);
}

float MATH_vec3length(const MathVec3* v) { return Length3(v->x, v->y, v->z); }

float MATH_vec3distance(const MathVec3* a, const MathVec3* b) {
  const MathVec3 d = Sub3(*b, *a);
  return Length3(d.x, d.y, d.z);
}

// There is no test for zero length: a zero vector divides 0 by 0 and yields NaN. The length is
// taken before out is written, so out may be v.
void MATH_vec3normalize(const MathVec3* v, MathVec3* out) {
  const float len = Length3(v->x, v->y, v->z);
  *out = {v->x / len, v->y / len, v->z / len};
}

void MATH_vec3setlength(const MathVec3* v, float length, MathVec3* out) {
  // A negative length reverses the direction. A zero vector has no direction to scale and gives
  // NaN.
  const float s = length / Length3(v->x, v->y, v->z);
  *out = {v->x * s, v->y * s, v->z * s};
}

// The angle between the directions, from 0 to 0.5 turns whatever the order of the arguments;
// perpendicular vectors give 0.25.
float MATH_vec3angle(const MathVec3* a, const MathVec3* b) {
  MathVec3 na, nb;
  MATH_vec3normalize(a, &na);
  MATH_vec3normalize(b, &nb);
  return AcosTurns(MATH_vec3dot(&na, &nb));
}

void MATH_vec3dotarray(int count, const MathVec3* vectors, const MathVec3* v, float* out) {
  // v is copied first because out may overlap it; otherwise the first store could change the
  // vector used for the later elements.
  const MathVec3 b = *v;
  for (int i = 0; i < count; ++i) out[i] = Dot3(vectors[i].x, vectors[i].y, vectors[i].z, b.x, b.y, b.z);
}

void MATH_vec3addarray(int count, const MathVec3* vectors, const MathVec3* v, MathVec3* out) {
  const MathVec3 b = *v;
  // Element i is read in full before it is stored, so out may be the same array as vectors.
  for (int i = 0; i < count; ++i) out[i] = {vectors[i].x + b.x, vectors[i].y + b.y, vectors[i].z + b.z};
}

void MATH_vec3subarray(int count, const MathVec3* vectors, const MathVec3* v, MathVec3* out) {
  const MathVec3 b = *v;
  for (int i = 0; i < count; ++i) out[i] = {vectors[i].x - b.x, vectors[i].y - b.y, vectors[i].z - b.z};
}

void MATH_vec3scalearray(int count, const MathVec3* vectors, float s, MathVec3* out) {
  for (int i = 0; i < count; ++i) out[i] = {vectors[i].x * s, vectors[i].y * s, vectors[i].z * s};
}

// ---- homogeneous vectors ---------------------------------------------------

uint32_t MATH_hvec4addarray(int count, const MathVec4* a, const MathVec4* b, MathVec4* out) {
  return HomogeneousArray<true>(count, a, b, out);
}

uint32_t MATH_hvec4subarray(int count, const MathVec4* a, const MathVec4* b, MathVec4* out) {
  return HomogeneousArray<false>(count, a, b, out);
}

void MATH_hvec4scalearray(int count, const MathVec4* a, float s, MathVec4* out) {
  // w stays as it is: scaling it along with the rest would leave the point x/w, y/w, z/w
  // unchanged.
  for (int i = 0; i < count; ++i) out[i] = {a[i].x * s, a[i].y * s, a[i].z * s, a[i].w};
}

float MATH_hvec4dot(const MathVec4* a, const MathVec4* b) {
  // Dividing by both w values gives the dot product of the points the vectors stand for.
  return Dot3(a->x, a->y, a->z, b->x, b->y, b->z) / (a->w * b->w);
}

void MATH_hvec4cross(const MathVec4* a, const MathVec4* b, MathVec4* out) {
  float r[3];
  Cross3(a->x, a->y, a->z, b->x, b->y, b->z, r);
  *out = {r[0], r[1], r[2], a->w * b->w};
}

// The cross product is scaled until its xyz length equals its w, which is unit length once w is
// divided out.
void MATH_hvec4crossnormal(const MathVec4* a, const MathVec4* b, MathVec4* out) {
  MathVec4 c;
  MATH_hvec4cross(a, b, &c);
  MATH_vec3setlengthw(&c, out);
}

float MATH_hvec4length(const MathVec4* v) { return Length3(v->x, v->y, v->z) / v->w; }

float MATH_hvec4distance(const MathVec4* a, const MathVec4* b) {
  MathVec4 d;
  // The difference carries a's w, and MATH_hvec4length divides by it. For (4, 0, 0, 2) and (3, 0,
  // 0, 1) it is (-2, 0, 0, 2), so the distance is 1.
  MATH_hvec4subarray(1, a, b, &d);
  return MATH_hvec4length(&d);
}

void MATH_vec3setlengthw(const MathVec4* v, MathVec4* out) {
  const float s = v->w / Length3(v->x, v->y, v->z);
  *out = {v->x * s, v->y * s, v->z * s, v->w};
}

void MATH_hvec4setlength(const MathVec4* v, float length, MathVec4* out) {
  // xyz must come out at length times w, since w is divided out later. (0, 3, 4, 2) set to length
  // 10 has s = 2 / 5 * 10 = 4 and becomes (0, 12, 16, 2), whose xyz length of 20 over 2 is 10.
  const float s = (v->w / Length3(v->x, v->y, v->z)) * length;
  *out = {v->x * s, v->y * s, v->z * s, v->w};
}

float MATH_hvec4angle(const MathVec4* a, const MathVec4* b) {
  MathVec4 na, nb;
  MATH_vec3setlengthw(a, &na);
  MATH_vec3setlengthw(b, &nb);
  // Both vectors now have xyz as long as their w, and the dot product divides by both w values,
  // leaving the plain cosine.
  return AcosTurns(MATH_hvec4dot(&na, &nb));
}

// ---- 3x3 matrices ----------------------------------------------------------

void MATH_mat3rotx(float angle, MathMat3* out) {
  float s, c;
  MATH_sincosrev(&angle, &s, &c);
  *out = {{{1.0f, 0.0f, 0.0f}, {0.0f, c, s}, {0.0f, -s, c}}};
}

// A quarter turn takes z to x and x to -z, hence the minus sign in the first row and not the last.
void MATH_mat3roty(float angle, MathMat3* out) {
  float s, c;
  MATH_sincosrev(&angle, &s, &c);
  *out = {{{c, 0.0f, -s}, {0.0f, 1.0f, 0.0f}, {s, 0.0f, c}}};
}

void MATH_mat3rotz(float angle, MathMat3* out) {
  float s, c;
  MATH_sincosrev(&angle, &s, &c);
  *out = {{{c, s, 0.0f}, {-s, c, 0.0f}, {0.0f, 0.0f, 1.0f}}};
}

void MATH_mat3rotaxis(const MathVec3* axis, float angle, MathMat3* out) {
  // A zero angle returns an exact identity before the axis is looked at, so the axis may be zero
  // in that case; for other angles it must have a length.
  if (angle == 0.0f) {
    *out = {{{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}}};
    return;
  }
  MathVec3 u;
  MATH_vec3normalize(axis, &u);
  float s, c;
  MATH_sincosrev(&angle, &s, &c);
  // With the axis (0, 0, 1) the rows below reduce to (c, s, 0), (-s, c, 0), (0, 0, t + c = 1), the
  // same as MATH_mat3rotz.
  const float t = 1.0f - c;
  *out = {{{t * u.x * u.x + c, t * u.x * u.y + s * u.z, t * u.x * u.z - s * u.y},
           {t * u.x * u.y - s * u.z, t * u.y * u.y + c, t * u.y * u.z + s * u.x},
           {t * u.x * u.z + s * u.y, t * u.y * u.z - s * u.x, t * u.z * u.z + c}}};
}

void MATH_mat3mul(const MathMat3* a, const MathMat3* b, MathMat3* out) {
  // Copies let out be either operand. With row vectors the product applies a first, then b.
  const MathMat3 x = *a, y = *b;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      out->m[i][j] = x.m[i][0] * y.m[0][j] + x.m[i][1] * y.m[1][j] + x.m[i][2] * y.m[2][j];
    }
  }
}

void MATH_mat3transpose(const MathMat3* m, MathMat3* out) {
  // Without the copy a transpose in place would read elements already overwritten. For a pure
  // rotation the result is also the inverse.
  const MathMat3 x = *m;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) out->m[i][j] = x.m[j][i];
  }
}

// Row i is multiplied by component i, which for row vectors scales the input before m acts on it.
// Each element depends on itself alone, so out may be m.
void MATH_mat3scalerows(const MathMat3* m, const MathVec3* v, MathMat3* out) {
  const float s[3] = {v->x, v->y, v->z};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) out->m[i][j] = m->m[i][j] * s[i];
  }
}

// ---- 4x4 matrices ----------------------------------------------------------

void MATH_mat4mul(const MathMat4* a, const MathMat4* b, MathMat4* out) {
  // Both operands are copied, so out may be either (and no scratch is shared
  // between threads).
  const MathMat4 x = *a, y = *b;
  // Row i of a meets column j of b, so for row vectors a acts first and b second.
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      out->m[i][j] =
          x.m[i][0] * y.m[0][j] + x.m[i][1] * y.m[1][j] + x.m[i][2] * y.m[2][j] + x.m[i][3] * y.m[3][j];
    }
  }
}

void MATH_vec3transform(const MathVec3* p, const MathMat4* m, MathVec3* out) {
  const MathVec3 v = *p;
  float r[3];
  // The point counts as having w = 1, so row 3, the translation, is added whole. The fourth column
  // is ignored and nothing is divided; a perspective matrix needs MATH_vec3transformh.
  for (int j = 0; j < 3; ++j) r[j] = v.x * m->m[0][j] + v.y * m->m[1][j] + v.z * m->m[2][j] + m->m[3][j];
  *out = {r[0], r[1], r[2]};
}

void MATH_vec3transformh(const MathVec3* p, const MathMat4* m, MathVec4* out) {
  const MathVec3 v = *p;
  float r[4];
  // Here the fourth column is kept as w, and the division by it is left to the caller.
  for (int j = 0; j < 4; ++j) r[j] = v.x * m->m[0][j] + v.y * m->m[1][j] + v.z * m->m[2][j] + m->m[3][j];
  *out = {r[0], r[1], r[2], r[3]};
}

void MATH_vec4transform(const MathVec4* p, const MathMat4* m, MathVec4* out) {
  const MathVec4 v = *p;
  float r[4];
  for (int j = 0; j < 4; ++j) {
    // The vector's own w weights the translation row: with w = 0 a direction is turned and scaled
    // but not moved.
    r[j] = v.x * m->m[0][j] + v.y * m->m[1][j] + v.z * m->m[2][j] + v.w * m->m[3][j];
  }
  *out = {r[0], r[1], r[2], r[3]};
}

void MATH_vec4transform3(const MathVec4* p, const MathMat4* m, MathVec3* out) {
  const MathVec4 v = *p;
  float r[3];
  for (int j = 0; j < 3; ++j) {
    // As MATH_vec4transform, but the resulting w is neither computed nor divided out.
    r[j] = v.x * m->m[0][j] + v.y * m->m[1][j] + v.z * m->m[2][j] + v.w * m->m[3][j];
  }
  *out = {r[0], r[1], r[2]};
}

namespace {

// out = m x R where R mixes columns p and q: new p = old p c - old q s,
// new q = old p s + old q c (the sign of s as the rotation puts it).
void RotateColumns(const MathMat4* m, int p, int q, float c, float s, MathMat4* out) {
  const MathMat4 x = *m;
  *out = x;
  // Working on columns multiplies on the right, so the rotation takes effect after whatever m
  // does. The two other columns keep the values copied above.
  for (int i = 0; i < 4; ++i) {
    out->m[i][p] = x.m[i][p] * c - x.m[i][q] * s;
    // This needs the old column p, which the line above has just replaced in out when out is m, so
    // both lines read the copy.
    out->m[i][q] = x.m[i][p] * s + x.m[i][q] * c;
  }
}

}  // namespace

void MATH_mat4rotatex(const MathMat4* m, float angle, MathMat4* out) {
  // R rows: (1 0 0), (0 c s), (0 -s c): column 1 = y c - z s, column 2 = y s + z c.
  float s, c;
  MATH_sincosrev(&angle, &s, &c);
  RotateColumns(m, 1, 2, c, s, out);
}

void MATH_mat4rotatey(const MathMat4* m, float angle, MathMat4* out) {
  // R rows: (c 0 -s), (0 1 0), (s 0 c): column 0 = x c + z s, column 2 = -x s + z c.
  float s, c;
  MATH_sincosrev(&angle, &s, &c);
  // The columns go in as 2, 0 rather than 0, 2: the minus sine then falls in column 2, as R
  // requires.
  RotateColumns(m, 2, 0, c, s, out);
}

void MATH_mat4rotatez(const MathMat4* m, float angle, MathMat4* out) {
  // R rows: (c s 0), (-s c 0), (0 0 1): column 0 = x c - y s, column 1 = x s + y c.
  float s, c;
  MATH_sincosrev(&angle, &s, &c);
  RotateColumns(m, 0, 1, c, s, out);
}

void MATH_mat4translate(const MathMat4* m, const MathVec4* t, MathMat4* out) {
  const MathMat4 x = *m;
  const MathVec4 v = *t;
  for (int i = 0; i < 4; ++i) {
    // This is m times a matrix whose last row is t. When column 3 is (0, 0, 0, 1) only row 3
    // moves: (5, 0, 0, 1) with t = (2, 0, 0, 1) becomes (7, 0, 0, 1).
    out->m[i][0] = x.m[i][0] + v.x * x.m[i][3];
    out->m[i][1] = x.m[i][1] + v.y * x.m[i][3];
    out->m[i][2] = x.m[i][2] + v.z * x.m[i][3];
    // t's w scales the fourth column, so it must be 1 for a plain translation.
    out->m[i][3] = v.w * x.m[i][3];
  }
}

void MATH_mat4perspective(const MathMat4* m, float a, float b, MathMat4* out) {
  const MathMat4 x = *m;
  for (int i = 0; i < 4; ++i) {
    out->m[i][0] = x.m[i][0];
    out->m[i][1] = x.m[i][1];
    // The old z moves into w, so the later division by w shrinks x and y with distance and turns
    // depth into a + b / z for points with w = 1. With a = 2 and b = -2, z = 1 maps to 0 and z = 2
    // to 1.
    out->m[i][2] = a * x.m[i][2] + b * x.m[i][3];
    out->m[i][3] = x.m[i][2];
  }
}

// Scales columns, so for row vectors it acts after m, unlike MATH_mat3scalerows. The factors are
// copied out first and each element depends on itself alone, so out may be m.
void MATH_mat4scale(const MathMat4* m, const MathVec4* s, MathMat4* out) {
  const float f[4] = {s->x, s->y, s->z, s->w};
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) out->m[i][j] = m->m[i][j] * f[j];
  }
}

void MATH_mat4transpose(const MathMat4* m, MathMat4* out) {
  // The copy allows out to be m; swapped elements would otherwise be lost halfway through.
  const MathMat4 x = *m;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) out->m[i][j] = x.m[j][i];
  }
}
