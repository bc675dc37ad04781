// Idles over a small compiled bank: the table built from the bank's idle
// sequences, the weighted choice and its draws, the fallbacks when nothing
// is admitted, and the chooser that keeps a standing body in idles.
#include "anim/idles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include "anim/tests/bank_text.h"
#include "platform/mathcrand.h"
#include "tools/animbank/animbank_writer.h"

namespace {

using Animation::ChooseIdle;
using Animation::IdleChoiceBody;
using Animation::Bank::SequenceNodeController;

// Four idles of kind 15 (weights 1, 2, 3 and 4 by event 38; the third marks
// itself with bit 0, the fourth plays unmirrored), the default idle of
// another kind, and a kind-1 sequence that must stay out of the table.
constexpr const char* kIdleBank =
    "seq IDLE_A kind=15 flags=0x2 duration=40\n"
    "event 38 0 value=1\n"
    "seq IDLE_B kind=15 flags=0x6 duration=50\n"
    "event 38 0 value=2\n"
    "seq IDLE_C kind=15 flags=0x3 duration=60\n"
    "event 38 0 value=3\n"
    "seq IDLE_D kind=15 flags=0x102 duration=70\n"
    "event 38 0 value=4\n"
    "seq IDLE_ZERO kind=15 flags=0x8 duration=1\n"
    "event 38 0 value=5\n"
    "seq IDLE_LIGHT kind=15 flags=0x10 duration=30\n"
    "seq DEFAULT_IDLE kind=16 duration=20\n"
    "seq NOT_AN_IDLE kind=1 flags=0x2 duration=20\n"
    "event 38 0 value=9\n";

// A seeded generator that counts its draws (the match generator's stand-in
// here: any 16-bit source serves).
uint32_t g_idleState = 0;
int g_idleDraws = 0;
uint32_t CountedIdleDraw() {
  ++g_idleDraws;
  g_idleState = g_idleState * 1103515245u + 12345u;
  return (g_idleState >> 8) & 0xFFFFu;
}

class IdleChoiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Animation::SequenceInstancePool::Instance().Init(Animation::ANIMPOOL_BLOCKS, 588);
    Load(kIdleBank);
    g_idleState = 93;
    g_idleDraws = 0;
  }
  void TearDown() override {
    Animation::ClearIdleTable();
    EXPECT_EQ(Animation::SequenceInstancePool::Instance().InUseCount(), 0);
  }
  // The bank of the text; IDLE_ZERO's clip left no length, as an outside
  // bank file may have it (the writer makes none so short).
  void Load(const std::string& text) {
    std::string why;
    std::vector<animbank::Entry> entries;
    std::vector<uint8_t> image;
    ASSERT_TRUE(animbank::Parse(text, "test", &entries, &why) && animbank::Write(entries, &image, &why)) << why;
    const std::string clip = animbank::ClipName("IDLE_ZERO") + std::string(32 - 9, '\0');
    const std::string bytes(image.begin(), image.end());
    const size_t at = bytes.rfind(clip);
    // Its blend-out (overlap) as long as the clip: no frame left to play.
    if (text.find("IDLE_ZERO") != std::string::npos) {
      ASSERT_NE(at, std::string::npos);
      image[at + 32 + 10] = image[at + 32 + 4];
    }
    char fault[160] = "";
    ASSERT_TRUE(Animation::SequenceBank::Load(image.data(), image.size(), fault, sizeof fault)) << fault;
    Animation::BuildIdleTable();
  }
  static IdleChoiceBody Body(uint32_t flags) { return IdleChoiceBody{flags, CountedIdleDraw}; }
  // The chosen node's sequence name, rate, start and mirror; the node goes.
  struct Choice {
    std::string name;
    float rate = 0, start = 0;
    bool mirror = false;
  };
  static Choice Take(SequenceNodeController* n) {
    Choice c;
    if (!n) return c;
    c = {n->GetSequence()->name, n->GetRate(), n->StartFrame(), n->Mirrored()};
    Animation::Release(n);
    return c;
  }
};

TEST_F(IdleChoiceTest, TableHoldsTheKindsIdlesInBankOrderWithTheirWeightsAndMarks) {
  const Animation::IdleTable& t = Animation::GetIdleTable();
  const struct {
    const char* name;
    bool marked;
    uint32_t flags, weight;
  } want[] = {{"IDLE_A", false, 0x2, 1},   {"IDLE_B", false, 0x6, 2},   {"IDLE_C", true, 0x2, 3},
              {"IDLE_D", false, 0x102, 4}, {"IDLE_ZERO", false, 0x8, 5}, {"IDLE_LIGHT", false, 0x10, 0}};
  ASSERT_EQ(t.count, 6);
  for (int i = 0; i < t.count; ++i) {
    EXPECT_STREQ(t.records[i].sequence->name, want[i].name);
    EXPECT_EQ(t.records[i].marked, want[i].marked) << want[i].name;
    EXPECT_EQ(t.records[i].flags, want[i].flags) << want[i].name;
    EXPECT_EQ(t.records[i].weight, want[i].weight) << want[i].name;
  }
}

TEST_F(IdleChoiceTest, RebuildingNumbersBodiesFromOneAgain) {
  {
    Animation::Bank::AnimatedBody a, b;
    EXPECT_EQ(b.Serial(), a.Serial() + 1);
  }
  Animation::BuildIdleTable();
  Animation::Bank::AnimatedBody c;
  EXPECT_EQ(c.Serial(), 1u);
}

TEST_F(IdleChoiceTest, TableKeepsItsFirst32IdlesOfALargerBank) {
  std::string text;
  for (int i = 0; i < 40; ++i)
    text += "seq IDLE_" + std::to_string(100 + i) + " kind=15 flags=0x2 duration=10\nevent 38 0 value=1\n";
  Load(text);
  const Animation::IdleTable& t = Animation::GetIdleTable();
  ASSERT_EQ(t.count, Animation::IDLE_TABLE_CAPACITY);
  EXPECT_STREQ(t.records[0].sequence->name, "IDLE_100");
  EXPECT_STREQ(t.records[31].sequence->name, "IDLE_131");
}

TEST_F(IdleChoiceTest, FlagsAdmitIdlesAndMarkedOnesNeedBitZero) {
  // Over many draws, which idles a body's flags can ever give.
  const struct {
    uint32_t flags;
    const char* admitted;  // names joined by spaces, in table order
  } cases[] = {
      {0x2, "IDLE_A IDLE_B IDLE_D"},           // IDLE_C marked: left out without bit 0
      {0x3, "IDLE_A IDLE_B IDLE_C IDLE_D"},    // bit 0 lets the marked one in
      {0x4, "IDLE_B"},
      {0x100, "IDLE_D"},  // the no-mirror bit is a flag like the others
      {0x10, "DEFAULT_IDLE"},  // admitted but weightless: the default plays
      {0x40, "DEFAULT_IDLE"},  // nothing admitted
  };
  for (const auto& c : cases) {
    std::map<std::string, int> seen;
    for (int i = 0; i < 400; ++i) ++seen[Take(ChooseIdle(Body(c.flags), false)).name];
    std::string names;
    for (const char* n : {"IDLE_A", "IDLE_B", "IDLE_C", "IDLE_D", "IDLE_ZERO", "IDLE_LIGHT", "DEFAULT_IDLE"})
      if (seen.count(n)) names += names.empty() ? n : std::string(" ") + n;
    EXPECT_EQ(names, c.admitted) << std::hex << c.flags;
  }
}

TEST_F(IdleChoiceTest, TenThousandChoicesFollowTheWeightsWithinTheRanges) {
  constexpr int kRuns = 10000;
  std::map<std::string, int> picks;
  int rates[20] = {};
  int mirrored = 0;
  for (int i = 0; i < kRuns; ++i) {
    const int32_t threshold = Animation::NextIdleThreshold(CountedIdleDraw);
    ASSERT_GE(threshold, 60);
    ASSERT_LE(threshold, 559);
    const int before = g_idleDraws;
    const bool random = i % 2;
    const Choice c = Take(ChooseIdle(Body(0x3), random));
    // Rate, side and pick; a random start takes one more.
    ASSERT_EQ(g_idleDraws - before, random ? 4 : 3);
    ASSERT_GE(c.rate, 0.85f - 1e-6f);
    ASSERT_LE(c.rate, 1.04f + 1e-6f);
    ++rates[static_cast<int>(std::lround((c.rate - 0.85f) * 100.0f))];
    ++picks[c.name];
    if (c.name == "IDLE_D") EXPECT_FALSE(c.mirror);
    if (c.mirror) ++mirrored;
    if (!random) EXPECT_EQ(c.start, 0.0f);
  }
  for (int r = 0; r < 20; ++r) EXPECT_GT(rates[r], 0) << "rate " << 0.85 + r * 0.01;
  // Chi-square of the picks against weights 1:2:3:4 (3 degrees of freedom;
  // 16.27 is the 0.1% point).
  const struct {
    const char* name;
    double weight;
  } w[] = {{"IDLE_A", 1}, {"IDLE_B", 2}, {"IDLE_C", 3}, {"IDLE_D", 4}};
  double chi = 0;
  for (const auto& e : w) {
    const double expected = kRuns * e.weight / 10.0;
    chi += (picks[e.name] - expected) * (picks[e.name] - expected) / expected;
  }
  EXPECT_LT(chi, 16.27) << "A " << picks["IDLE_A"] << " B " << picks["IDLE_B"] << " C " << picks["IDLE_C"] << " D "
                        << picks["IDLE_D"];
  EXPECT_EQ(picks.size(), 4u);
  // IDLE_D (four tenths) never mirrors; the rest do about half the time.
  EXPECT_NEAR(mirrored, kRuns * 0.6 / 2, kRuns * 0.03);
}

TEST_F(IdleChoiceTest, RandomStartLandsInsideTheSequenceAndAShortOneStartsAtZero) {
  for (int i = 0; i < 200; ++i) {
    const Choice c = Take(ChooseIdle(Body(0x4), true));  // IDLE_B, 50 frames
    ASSERT_EQ(c.name, "IDLE_B");
    EXPECT_GE(c.start, 0.0f);
    EXPECT_LT(c.start, 50.0f);
    EXPECT_EQ(c.start, std::floor(c.start));
  }
  // A sequence of no length: no division by zero, frame 0, the draw taken.
  const int before = g_idleDraws;
  const Choice c = Take(ChooseIdle(Body(0x8), true));
  EXPECT_EQ(c.name, "IDLE_ZERO");
  EXPECT_EQ(c.start, 0.0f);
  EXPECT_EQ(g_idleDraws - before, 4);
}

TEST_F(IdleChoiceTest, WithoutAnAdmittedIdleOrTheDefaultNothingIsChosen) {
  Load("seq IDLE_A kind=15 flags=0x2 duration=40\nevent 38 0 value=1\n");
  int before = g_idleDraws;
  EXPECT_EQ(ChooseIdle(Body(0x40), false), nullptr);
  // Rate and side only: no weight to pick from.
  EXPECT_EQ(g_idleDraws - before, 2);
  before = g_idleDraws;
  EXPECT_EQ(Take(ChooseIdle(Body(0x2), true)).name, "IDLE_A");
  EXPECT_EQ(g_idleDraws - before, 4);
}

TEST_F(IdleChoiceTest, BodiesOutsideAMatchDrawFromThePlatformGenerator) {
  CRAND_srand(7);
  for (int i = 0; i < 6; ++i) CRAND_rand();
  const int seventh = CRAND_rand();
  CRAND_srand(7);
  // Three draws a choice, all from the platform generator (a null generator
  // means it too).
  Take(ChooseIdle(IdleChoiceBody{0x2}, false));
  Take(ChooseIdle(IdleChoiceBody{0x2, nullptr}, false));
  EXPECT_EQ(CRAND_rand(), seventh);
  EXPECT_EQ(g_idleDraws, 0);
}

TEST_F(IdleChoiceTest, ChooserKeepsItselfAndBlendsTheNextIdleIn) {
  IdleChoiceBody body = Body(0x4);
  Animation::AnimationController* out = nullptr;
  float heading = 0.3f, blend = 4.0f;
  int32_t curve = 2;
  Animation::Bank::Chooser next;
  ASSERT_EQ(Animation::IdleChooser(&out, nullptr, nullptr, &heading, &blend, &curve, &next, &body), &out);
  ASSERT_NE(out, nullptr);
  EXPECT_STREQ(out->GetSequence()->name, "IDLE_B");
  EXPECT_EQ(static_cast<SequenceNodeController*>(out)->StartFrame(), 0.0f);
  EXPECT_EQ(next.fn, &Animation::IdleChooser);
  EXPECT_EQ(blend, Animation::IDLE_BLEND_FRAMES);
  EXPECT_EQ(heading, 0.3f);
  EXPECT_EQ(curve, 2);
  Animation::Release(out);
}

}  // namespace
