// What a first-time animation tells the strike: contact kind, kick and shot
// flags, the target variant, and the one-touch deflection.
#include "match/players/firststrike.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "anim/matchbank.h"
#include "match/players/tests/seam_fixture.h"

namespace {

// Loads a bank of one sequence a case, of the case's kind and flags, and
// gives them in case order.
template <typename Case, size_t N>
std::vector<const Animation::Bank::Sequence*> LoadCases(const Case (&cases)[N]) {
  // Each case becomes one bank line with the flags printed in decimal, so a case with flags 0x1118
  // reads flags=4376. The index in the name ties sequence i back to cases[i].
  std::string text;
  for (size_t i = 0; i < N; ++i)
    text += "seq CASE_" + std::to_string(i) + " kind=" + std::to_string(cases[i].kind) +
            " flags=" + std::to_string(cases[i].flags) + "\n";
  std::string error;
  // An EXPECT rather than an ASSERT, since gtest's fatal asserts return without a value and this
  // function must return one.
  EXPECT_TRUE(seamtest::LoadBank(text.c_str(), &error)) << error;
  std::vector<const Animation::Bank::Sequence*> sequences;
  for (size_t i = 0; i < N; ++i)
    sequences.push_back(Animation::SequenceBank::FindByName(("CASE_" + std::to_string(i)).c_str()));
  return sequences;
}

TEST(FirstStrike, ContactKindKickFlagsAndTargetVariantByKindAndBits) {
  struct Case {
    int kind;
    uint32_t flags;
    // Contact 1 goes with 0x8 in passFlags, and contact 30 goes without it. The 0x2 in each row is
    // the pass action itself. Kind 4 adds 0x20 for bit 0x40 or 0x80, as 0x90 shows. For kind 5,
    // bit 0x200 outranks 0x100: 0x310 gives variant 2, not 3.
    int contact, passFlags, variant;
  } cases[] = {
      {14, 0x0, 30, 0x2, 0},      {14, 0x1118, 30, 0x2, 1},    {14, 0x1110, 30, 0x2, 0},  // long strike needs every bit
      {4, 0x10, 1, 0x2 | 0x8, 0}, {4, 0x20, 1, 0x2 | 0x8, 0},  {4, 0x40, 30, 0x2 | 0x20, 0},
      {4, 0x90, 1, 0x2 | 0x8 | 0x20, 0},
      {5, 0x10, 1, 0x2 | 0x8, 0}, {5, 0x20, 30, 0x2, 0},       {5, 0x200, 30, 0x2, 2},
      {5, 0x100, 30, 0x2, 3},     {5, 0x310, 1, 0x2 | 0x8, 2}, {2, 0x30, 30, 0x2, 0},  // other kinds: full contact
  };
  const std::vector<const Animation::Bank::Sequence*> sequences = LoadCases(cases);
  for (size_t i = 0; i < sequences.size(); ++i) {
    const Case& c = cases[i];
    const Animation::Bank::Sequence* s = sequences[i];
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(FIRSTTIME_contactKind(s), c.contact) << c.kind << " " << std::hex << c.flags;
    EXPECT_EQ(FIRSTTIME_kickFlags(FIRSTACTION_PASS, s), c.passFlags) << c.kind << " " << std::hex << c.flags;
    EXPECT_EQ(FIRSTTIME_targetVariant(s), c.variant) << c.kind << " " << std::hex << c.flags;
  }
  // The bank is shared state, so it is emptied before the next test loads its own CASE_ names; the
  // sequence pointers are not used after this.
  Animation::SequenceBank::Clear();
  // Without an animation there is no contact kind, the action bits pass through unchanged and the
  // variant is the plain 0.
  EXPECT_EQ(FIRSTTIME_contactKind(nullptr), FIRSTCONTACT_NONE);
  EXPECT_EQ(FIRSTTIME_kickFlags(FIRSTACTION_POINT, nullptr), FIRSTACTION_POINT);
  EXPECT_EQ(FIRSTTIME_targetVariant(nullptr), 0);
}

TEST(FirstStrike, ShotFlagsFromTheAnimationFootSpinAndFirstTimePlay) {
  struct Case {
    int kind;
    uint32_t flags;
    bool left;
    float spin;
    bool firstTime;
    // For kind 14, 0x10 appears when bit 13 agrees with the left argument, both clear or both set.
    // The sign of the spin picks 0x20 or 0x40 there, while the kind 4 row with spin 1 gains
    // neither.
    int expected;
  } cases[] = {
      {14, 0x0, false, 0.0f, false, 0x10},          // right foot, foot bit clear: his foot
      {14, 1u << 13, false, 0.0f, false, 0x0},      // the other foot
      {14, 1u << 13, true, 0.0f, true, 0x10 | 0x8},
      {14, 0x0, false, 0.5f, false, 0x10 | 0x20},
      {14, 0x0, false, -0.5f, false, 0x10 | 0x40},
      {14, (1u << 16) | (1u << 4) | (1u << 5) | (1u << 8), true, 0.0f, false, 0x80 | 0x2 | 0x100 | 0x200},
      {4, 1u << 5, false, 1.0f, false, 0x5},
      {4, 1u << 4, false, 0.0f, true, 0x4 | 0x8},
      {5, (1u << 4) | (1u << 2), false, 0.0f, false, 0x4 | 0x200},
      {2, 0xFFFF, false, 1.0f, true, 0x8},  // other kinds add nothing of their own
  };
  const std::vector<const Animation::Bank::Sequence*> sequences = LoadCases(cases);
  for (size_t i = 0; i < sequences.size(); ++i) {
    const Case& c = cases[i];
    ASSERT_NE(sequences[i], nullptr);
    EXPECT_EQ(FIRSTTIME_shotFlags(sequences[i], c.left, c.spin, c.firstTime), c.expected)
        << c.kind << " " << std::hex << c.flags << " left " << c.left << " spin " << c.spin;
  }
  Animation::SequenceBank::Clear();
  // Only the first-time bit survives a null animation; the spin of 1 adds nothing.
  EXPECT_EQ(FIRSTTIME_shotFlags(nullptr, false, 1.0f, true), 0x8);
}

TEST(FirstStrike, DeflectionLeavesHalfWayBetweenKickAndTheBallsOrigin) {
  const float kTwoPi = 6.2831853f;
  struct Case {
    // Headings are fractions of a full turn, with 0 along +z and 0.25 along +x.
    float kick, travel;
    bool pass;
    float outgoing, speed, spinElevation;
  } cases[] = {
      // Ball from +z travelling -z (0.5): it came from heading 0; kick to +x.
      {0.25f, 0.5f, true, 0.125f, 15.0f, 0.0f},
      {0.25f, 0.5f, false, 0.125f, 20.0f, 0.05555556f},
      // Across the wrap: kick at -0.45, the ball came from 0.45: half-way is 0.5.
      {-0.45f, -0.05f, true, -0.5f, 15.0f, 0.0f},
  };
  for (const Case& c : cases) {
    // Zeroed first, so a field the call leaves unset cannot pass on leftover values.
    FirstTimeDeflection d{};
    FIRSTTIME_setDeflection(c.kick, c.travel, c.pass, &d);
    // 0.05555556 of a turn is 20 degrees of climb. The level part shrinks by its cosine to keep
    // the direction at unit length: the first case leaves at about (0.664, 0.342, 0.664).
    const float lift = std::cos(0.05555556f * kTwoPi);
    EXPECT_NEAR(d.outgoing[0], std::sin(c.outgoing * kTwoPi) * lift, 1e-4f) << c.kick << " " << c.travel;
    EXPECT_NEAR(d.outgoing[2], std::cos(c.outgoing * kTwoPi) * lift, 1e-4f) << c.kick << " " << c.travel;
    EXPECT_NEAR(d.outgoing[1], std::sin(0.05555556f * kTwoPi), 1e-4f);
    // The spin axis follows the kick heading, not the outgoing one. It lies level for a pass and
    // tilts up 20 degrees otherwise.
    EXPECT_NEAR(d.spinAxis[1], std::sin(c.spinElevation * kTwoPi), 1e-4f);
    EXPECT_NEAR(d.spinAxis[0], std::sin(c.kick * kTwoPi) * std::cos(c.spinElevation * kTwoPi), 1e-4f);
    EXPECT_FLOAT_EQ(d.speed, c.speed);
    EXPECT_FLOAT_EQ(d.factor, 0.1f);
  }
}

}  // namespace
