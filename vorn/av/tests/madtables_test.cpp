// The codec's constants and its inverse transform.
#include "vorn/av/madtables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "vorn/av/madtransform.h"

using namespace AV;

namespace {

// The scale of one axis at frequency k. The codec's tables divide by it and the transform's basis
// multiplies by it, so the two cancel.
double S(int k) { return k == 0 ? 1.0 : std::sqrt(2.0) * std::cos(k * M_PI / 16.0); }

std::string CodeBits(uint32_t code, int length) {
  std::string s;
  for (int i = length - 1; i >= 0; --i) s += ((code >> i) & 1) ? '1' : '0';
  return s;
}

}  // namespace

TEST(MadTables, ScaleTableIsTheRoundedInverseOfTheAxisScales) {
  for (int k = 0; k < 64; ++k) {
    // Row and column scales multiply, and 8192 makes the result 13-bit fixed point: position 0
    // gives 8192, and position 8 gives 8192 / 1.38704, rounded to 5906.
    EXPECT_EQ(MAD_SCALE[k], std::lround(8192.0 / (S(k / 8) * S(k % 8)))) << "position " << k;
  }
  EXPECT_EQ(MAD_SCALE[63], 107619);
}

TEST(MadTables, ScanVisitsEveryPositionOnceAlongTheTransposedZigzag) {
  bool seen[64] = {};
  for (int k = 0; k < 64; ++k) {
    // With 64 entries and no repeat, the scan reaches each position of the block, so no
    // coefficient is out of reach of the bit stream.
    ASSERT_FALSE(seen[MAD_SCAN[k]]);
    seen[MAD_SCAN[k]] = true;
  }
  // Each step moves to a neighbouring frequency (a zigzag never jumps).
  for (int k = 1; k < 64; ++k) {
    const int a = MAD_SCAN[k - 1];
    const int b = MAD_SCAN[k];
    EXPECT_LE(std::abs(a / 8 - b / 8), 1);
    EXPECT_LE(std::abs(a % 8 - b % 8), 1);
  }
  EXPECT_EQ(MAD_SCAN[1], 8);  // the first AC step is along the first pass's axis
}

TEST(MadTables, ClampTableWrapsNineBits) {
  const struct {
    int value;
    int sample;
  } cases[] = {{0, 128}, {127, 255}, {128, 255}, {255, 255}, {-1, 127}, {-128, 0}, {-129, 0}, {-256, 0}};
  // The mask turns a negative value into an index in the upper half: -1 reads entry 511 and -256
  // entry 256. Only -256 to 255 can be told apart; 256 would share the entry of -256 and come out
  // as 0.
  for (const auto& c : cases) EXPECT_EQ(MAD_CLAMP[c.value & 511], c.sample) << c.value;
}

TEST(MadTables, AcCodeTableIsPrefixFreeAndComplete) {
  ASSERT_EQ(MAD_ACCODECOUNT, 111);
  std::vector<std::string> codes = {CodeBits(MAD_EOB_CODE, MAD_EOB_LENGTH),
                                    CodeBits(MAD_ESCAPE_CODE, MAD_ESCAPE_LENGTH)};
  for (const MadAcCode& c : MAD_ACCODES) {
    codes.push_back(CodeBits(c.code, c.length));
    EXPECT_LT(c.code, 1u << c.length);
    // A level is a magnitude, since the sign is a separate bit after the code. Zeros are expressed
    // by the run, so level 0 has no code.
    EXPECT_GE(c.level, 1);
  }
  // Sums 2 to the minus length over the codes, the share of all bit patterns that each one takes:
  // a two-bit code takes a quarter. Prefix-free codes cannot pass 1, and what is missing from 1 is
  // the share that starts no code.
  double kraft = 0;
  for (size_t i = 0; i < codes.size(); ++i) {
    kraft += std::ldexp(1.0, -static_cast<int>(codes[i].size()));
    for (size_t j = 0; j < codes.size(); ++j) {
      if (i != j) {
        // rfind from position 0 returns 0 just when codes[j] begins with codes[i], so two equal
        // codes are caught as well.
        EXPECT_NE(codes[j].rfind(codes[i], 0), 0u) << codes[i] << " prefixes " << codes[j];
      }
    }
  }
  // Every pattern but the unused twelve zeros starts a code.
  EXPECT_DOUBLE_EQ(kraft, 1.0 - 1.0 / 4096);
  // Each (run, level) appears once.
  for (int i = 0; i < MAD_ACCODECOUNT; ++i)
    for (int j = i + 1; j < MAD_ACCODECOUNT; ++j)
      EXPECT_FALSE(MAD_ACCODES[i].run == MAD_ACCODES[j].run && MAD_ACCODES[i].level == MAD_ACCODES[j].level);
}

TEST(MadTables, PeriodScaleAndFrameRate) {
  // The divisor is 65535, not 65536. At 30 frames per second the difference is about 0.0005,
  // inside the tolerance of the checks below.
  EXPECT_FLOAT_EQ(MAD_PeriodScale(), 1.0f / 65535.0f);
  const uint32_t ntsc = static_cast<uint32_t>(std::lround(33.3667 * 65536));
  EXPECT_NEAR(MAD_FramesPerSecond(ntsc), 29.97, 0.001);
  EXPECT_NEAR(MAD_FramesPerSecond(static_cast<uint32_t>(std::lround(1000.0 / 30 * 65536))), 30.0, 0.001);
}

TEST(MadTables, DequantisationRoundsTheScaledBase) {
  int32_t q[64];
  MAD_DequantTable(3, q);
  // The DC entry is exactly one in 16.16 although q is 3, so a DC of 5 becomes 5 x 65536 with no
  // quantiser in it.
  EXPECT_EQ(q[0], 65536);
  EXPECT_EQ(q[8], 35436);  // base 16 x 3 x 8192 x 5906 / 65536
  // ((83 x 7) << 13) x 107619 / 65536 = 7815829.875 rounds up
  MAD_DequantTable(7, q);
  // The product before the division is about 5.1e11, far past 32 bits, so it has to be formed in
  // 64 bits. Cutting off the fraction would give 7815829.
  EXPECT_EQ(q[63], 7815830);
}

// Pinned against the arithmetic as designed, worked through independently.
TEST(MadTransform, PinnedBlocksAreBitExact) {
  int32_t a[64] = {};
  a[0] = 10 << 16;
  a[1] = -500000;
  a[8] = 300000;
  a[9] = 123457;
  a[63] = -77777;
  a[18] = 200001;
  a[24] = 5 << 16;  // a row of DC only takes the shortcut
  a[40] = -1234567;
  a[44] = 654321;
  const int32_t expectA[64] = {
      1404813,  1338846, -624366,  -1520275, -258575, -471638, -1469162, -852283, 334154,   2706098, -652195,
      -2263989, 1460877, 131927,   -2826366, -171578, -9840,   2676847,  -268063, -1520005, 2223781, 688995,
      -2655923, -252080, 646376,   1308532,  433298,  329545,  1764185,  977586,  -863344,  -884034, 842742,
      1550008,  693695,  698850,   2160248,  1482557, -339452, -315032,  566112,  3316829,  544858,  -552500,
      3435860,  2055658, -1116321, 1351552,  1187810, 3687582, 528986,   -774208, 3233072,  2212722, -545874,
      2236742,  2415690, 2485389,  785670,   217287,  1851623, 1966086,  1232055, 1984600};
  const int32_t b[64] = {-283494,  -1734586, 312019,   2460434,  -2594945, -2392361, 1495304,  -2210380,
                         67620,    1888780,  -2513470, 1256679,  -1198982, -2685464, -2279023, 637683,
                         507882,   -2414011, -981173,  -2239045, 1622519,  561125,   -2504146, 1743369,
                         -1961474, -1127336, 2290073,  2263291,  1890532,  -2481064, 1841090,  1911877,
                         327597,   -2584015, -1145432, -2609237, 1669643,  -1882849, -570582,  515993,
                         -1789901, 1535601,  -2011888, 1789171,  -412267,  1699778,  2721053,  -1483958,
                         -2135507, 1878815,  1791609,  2359594,  -1424024, 123897,   -2182694, 1594813,
                         2973618,  -2473288, 1734264,  -2500030, 2192628,  -1272294, 1164226,  2707608};
  const int32_t expectB[64] = {
      -22543978, -9857328, 7108865,   -5191999,  824667,    24624571,  3481156,   -26350426,
      -3752638,  15273634, 21914193,  6356302,   1333196,   -2161077,  -18585870, -12907716,
      -15797942, 2265059,  9459687,   6887022,   -9893074,  -24042201, -4698893,  3893894,
      -9054199,  254037,   -3482746,  -1112059,  -22228379, -39077046, -4713765,  14211189,
      24637931,  12340863, -2846389,  316558,    118132,    -16216999, -10008259, -4723701,
      7147670,   10705747, 14648199,  19233158,  11714038,  12506851,  11825351,  -5483990,
      -6885454,  3819354,  202752,    -10266657, -719193,   -1019836,  6343002,   24651864,
      848993,    -8315623, -36050246, -25430274, 24899694,  -5252550,  10000595,  36678667};
  // The outputs are compared exactly, so a change to the order of the roundings fails here even if
  // it stays within the one level that the random test allows. Block a is sparse and block b has
  // all 64 coefficients set.
  int32_t out[64];
  MAD_InverseTransform(a, out);
  for (int k = 0; k < 64; ++k) EXPECT_EQ(out[k], expectA[k]) << "A " << k;
  MAD_InverseTransform(b, out);
  for (int k = 0; k < 64; ++k) EXPECT_EQ(out[k], expectB[k]) << "B " << k;
}

TEST(MadTransform, RandomBlocksStayWithinOneOfTheExactInverse) {
  // Reference: y(n, m) = sum over i, j of c[8 i + j] a_i(m) a_j(n), with
  // a_0 = 1 and a_k(n) = sqrt(2) s(k) cos((2n + 1) k pi / 16).
  double basis[8][8];
  for (int k = 0; k < 8; ++k)
    for (int n = 0; n < 8; ++n)
      basis[k][n] = k == 0 ? 1.0 : std::sqrt(2.0) * S(k) * std::cos((2 * n + 1) * k * M_PI / 16.0);
  // The fixed seed gives the same blocks on each run, so a failure can be repeated.
  std::mt19937 rng(110);
  int worst = 0;
  for (int trial = 0; trial < 10000; ++trial) {
    int32_t c[64] = {};
    // Sparse blocks like real ones, sometimes dense; magnitudes up to 64
    // sample units so that nothing wraps.
    const int filled = 1 + static_cast<int>(rng() % 64);
    // Values run from -4194304 to 4194303, which is 64 x 65536 either way. A position drawn twice
    // keeps the later value, so a block may hold fewer than filled coefficients.
    for (int f = 0; f < filled; ++f) c[rng() % 64] = static_cast<int32_t>(rng() % (1 << 23)) - (1 << 22);
    int32_t out[64];
    MAD_InverseTransform(c, out);
    for (int n = 0; n < 8; ++n) {
      for (int m = 0; m < 8; ++m) {
        double ref = 0;
        // The coefficient's row index i goes with the output column m, and j with the output row
        // n: the layout is transposed, which is why the scan's first step is to position 8.
        for (int i = 0; i < 8; ++i)
          for (int j = 0; j < 8; ++j) ref += c[8 * i + j] * basis[i][m] * basis[j][n];
        // The shift rounds a negative output down, so the reference needs floor as well: -0.5
        // gives -1 on both sides, where a plain cast would give 0 and use up the tolerance.
        const int diff = std::abs((out[8 * n + m] >> 16) - static_cast<int>(std::floor(ref / 65536.0)));
        worst = std::max(worst, diff);
      }
    }
  }
  EXPECT_LE(worst, 1);
}
