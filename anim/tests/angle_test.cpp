/*
 * Pins down the angle, vector, scalar and blend-curve helpers with hand-worked values, most of
 * them on or beside a boundary where a result changes sides. Angles are in turns, so 0.25 is a
 * quarter circle. The tests are independent and share only a tolerance; exact comparisons stand
 * where a result must be one precise value.
 */
#include "anim/angle.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace Animation;

constexpr float kEps = 1e-5f;

// The wraps are asymmetric at their edges: each half-open range keeps its
// lower end.
TEST(AngleTest, WrapsKeepTheirHalfOpenRanges) {
  // Two phase cases guard the open upper end. 0.99995 must come back as 0, since its distance of
  // 0.00005 from 1 is more than kEps allows, and -1e-9 plus one turn rounds to 1.0 in float, which
  // is outside the range.
  struct Case {
    float (*wrap)(float);
    float in, out;
  } cases[] = {
      {WrapTurn, 0.75f, -0.25f},   {WrapTurn, -0.75f, 0.25f},   {WrapTurn, 0.5f, -0.5f},
      {WrapTurn, 1.5f, -0.5f},     {WrapTurn, -0.5f, -0.5f},    {WrapTurn, 3.2f, 0.2f},
      {WrapTurn, 0.49999997f, 0.49999997f},
      {WrapHalfTurn, 0.3f, -0.2f}, {WrapHalfTurn, -0.3f, 0.2f}, {WrapHalfTurn, 0.25f, -0.25f},
      {WrapHalfTurn, 1.1f, 0.1f},  {WrapPhase, -0.25f, 0.75f},  {WrapPhase, 0.99995f, 0.0f},
      {WrapPhase, 1.0f, 0.0f},     {WrapPhase, -1e-9f, 0.0f},   {WrapPhase, 2.375f, 0.375f},
  };
  for (const Case& c : cases) EXPECT_NEAR(c.wrap(c.in), c.out, kEps) << c.in;
  // The exact edge values, not merely near ones.
  EXPECT_EQ(WrapTurn(0.5f), -0.5f);
  EXPECT_EQ(WrapHalfTurn(0.25f), -0.25f);
  // The sweep covers both signs and several whole turns, checking ranges rather than values.
  for (float a = -7.0f; a < 7.0f; a += 0.0137f) {
    const float w = WrapTurn(a);
    ASSERT_TRUE(w >= -0.5f && w < 0.5f) << a;
    const float h = WrapHalfTurn(a);
    ASSERT_TRUE(h >= -0.25f && h < 0.25f) << a;
    const float p = WrapPhase(a);
    ASSERT_TRUE(p >= 0.0f && p < 1.0f) << a;
  }
}

TEST(AngleTest, TurnsAndOctants) {
  // 0.45 - (-0.45) is 0.9, which is -0.1 after taking off a whole turn.
  EXPECT_NEAR(HalfTurnDifference(0.45f, -0.45f), -0.1f, kEps);
  EXPECT_NEAR(TurnTowards(0.45f, -0.45f, 0.02f), 0.47f, kEps);  // the short way, across 0.5
  EXPECT_NEAR(TurnTowards(0.0f, 0.01f, 0.02f), 0.01f, kEps);
  // The gap across the edge is only 0.02, less than the step of 0.05, so the turn stops on the
  // target.
  EXPECT_NEAR(TurnTowards(0.49f, -0.49f, 0.05f), -0.49f, kEps);
  // An octant is centred on its heading, so edges lie at odd multiples of 0.0625. An edge belongs
  // to the octant above: 0.0625 gives 1 and -0.0625 gives 0.
  const struct {
    float a;
    int octant;
  } octants[] = {{0.95f, 0}, {0.07f, 1}, {-0.25f, 6}, {0.0625f, 1}, {-0.0625f, 0}, {0.5f, 4}};
  for (const auto& c : octants) EXPECT_EQ(PhaseToOctant(c.a), c.octant) << c.a;
  // Converting not-a-number to an integer is undefined in C++, so a fixed answer is required.
  EXPECT_EQ(PhaseToOctant(NAN), 0);
  EXPECT_NEAR(OctantToHeading(3), 0.375f, kEps);
  EXPECT_NEAR(OctantToHeading(4), -0.5f, kEps);
  EXPECT_NEAR(OctantToHeading(-2), -0.25f, kEps);
}

TEST(AngleTest, PointsAndVectors) {
  float p[3] = {1, 2, 3};
  PointAtDistance(p, 10.0f, 0.25f, p);  // in place
  EXPECT_NEAR(p[0], 11.0f, 1e-4f);
  EXPECT_EQ(p[1], 2.0f);
  EXPECT_NEAR(p[2], 3.0f, 1e-4f);
  const float from[3] = {0, 0, 0}, to[3] = {-5, 9, 0};
  // Height is ignored: the 9 in y does not affect the heading.
  EXPECT_NEAR(HeadingBetween(from, to), -0.25f, kEps);

  float v[3] = {1, 0, 0};
  RotateVectorY(v, 0.25f);
  EXPECT_NEAR(v[0], 0.0f, kEps);
  EXPECT_NEAR(v[2], 1.0f, kEps);

  EXPECT_FLOAT_EQ(Length2D(3, 4), 5.0f);
  float d[3] = {2, 4, 6};
  Vector3DivideBy(d, 0.0f);
  EXPECT_EQ(d[0] + d[1] + d[2], 0.0f);
  float l[3] = {0, 3, 4};
  Vector3SetLength(l, 10.0f);
  EXPECT_FLOAT_EQ(Vector3Length(l), 10.0f);
  float z[3] = {0, 0, 0};
  Vector3SetLength(z, 10.0f);  // stays a zero vector rather than not-a-number
  EXPECT_EQ(z[0], 0.0f);
  float c[3] = {32, 0, 0};
  // The limit is a squared length: 256 cuts 32 down to 16, and 1024 (length 32) then leaves 16
  // alone.
  Vector3ClampLength(c, 256.0f);
  EXPECT_FLOAT_EQ(c[0], 16.0f);
  Vector3ClampLength(c, 1024.0f);
  EXPECT_FLOAT_EQ(c[0], 16.0f);
  float s[3];
  Vector3Scaled(s, c, -0.5f);
  EXPECT_FLOAT_EQ(s[0], -8.0f);
}

TEST(AngleTest, ScalarsAndClasses) {
  EXPECT_FLOAT_EQ(MoveTowards(1.0f, 0.2f, 0.5f), 0.5f);
  EXPECT_FLOAT_EQ(MoveTowards(0.45f, -0.45f, 2.0f), -0.45f);  // no wrapping
  // To the nearest multiple: 0.09 is nearer 0.0625 than 0.125.
  EXPECT_FLOAT_EQ(RoundToMultiple(0.09f, 0.0625f), 0.0625f);
  EXPECT_FLOAT_EQ(RoundToMultiple(0.1f, 0.0625f), 0.125f);
  EXPECT_FLOAT_EQ(RoundToMultiple(0.09375f, 0.0625f), 0.125f);  // half away from zero
  EXPECT_EQ(RoundToMultiple(-0.03f, 0.0625f), 0.0f);
  EXPECT_EQ(RoundToMultiple(0.0f, 0.0625f), 0.0f);
  EXPECT_FLOAT_EQ(RoundToMultiple(-0.1f, 0.0625f), -0.125f);
  EXPECT_TRUE(IsNear(1.0f, 1.05f, 0.1f));
  // In float, 1.1f - 1.0f is slightly more than 0.1f, so this pair falls just outside.
  EXPECT_FALSE(IsNear(1.0f, 1.1f, 0.1f));
  EXPECT_TRUE(IsBeyond(1.0f, 2.0f, 0.5f));
  EXPECT_FALSE(IsBeyond(1.0f, 1.2f, 0.5f));
  EXPECT_TRUE(IsBeyondOrNear(1.0f, 1.2f, 0.5f));
  // Class and band close their edges differently: 2.0 already enters class 1 and 8.0 is still
  // class 2, while 3.0 is still band 0 and 7.5 already enters band 2.
  const struct {
    float speed;
    int cls, band;
  } speeds[] = {{8.0f, 2, 2}, {8.01f, 3, 2}, {5.0f, 1, 1}, {2.0f, 1, 0}, {1.99f, 0, 0},
                {7.5f, 2, 2}, {3.0f, 1, 0},  {3.01f, 1, 1}, {7.49f, 2, 1}};
  for (const auto& c : speeds) {
    EXPECT_EQ(SpeedClass(c.speed), c.cls) << c.speed;
    EXPECT_EQ(SpeedBand(c.speed), c.band) << c.speed;
  }
}

TEST(AngleTest, BlendCurves) {
  EXPECT_FLOAT_EQ(BlendCurve(3, 0.25f), 0.75f);
  EXPECT_FLOAT_EQ(BlendCurve(0, 0.0f), 1.0f);
  // This curve starts at about 0.982, not at 1.
  EXPECT_NEAR(BlendCurve(1, 0.0f), 1.0f / (1.0f + std::exp(-4.0f)), 1e-6f);
  EXPECT_FLOAT_EQ(BlendCurve(2, 0.0f), 1.0f);
  // Halfway between the samples at 0.5 and 0.55 of the cosine curve.
  const float mid = 0.5f * (std::cos(10 * 3.14159265f / 40) + std::cos(11 * 3.14159265f / 40));
  EXPECT_NEAR(BlendCurve(0, 0.525f), mid, 1e-5f);
  // The last stretch runs from s(19) down to 0.
  const float s19 = 1.0f - std::sin(19 * 3.14159265f / 40);
  const float last = BlendCurve(2, 0.999f);
  EXPECT_GT(last, 0.0f);
  EXPECT_LT(last, s19);
  for (int curve = 0; curve < 4; ++curve) {
    EXPECT_EQ(BlendCurve(curve, 1.0f), 0.0f) << curve;
    EXPECT_EQ(BlendCurve(curve, 7.0f), 0.0f) << curve;
    EXPECT_EQ(BlendCurve(curve, -0.5f), BlendCurve(curve, 0.0f)) << curve;  // no read before the table
    // Starts above any weight so that the first comparison passes.
    float previous = 2.0f;
    for (float x = 0.0f; x < 1.0f; x += 0.01f) {  // every curve fades out
      const float w = BlendCurve(curve, x);
      ASSERT_LE(w, previous + 1e-6f) << curve << " " << x;
      previous = w;
    }
  }
}

}  // namespace
