// The bank's first-time kick query: code and side by the group word, the
// nearest speed band, then the nearest heading within the window.
#include "anim/firstkick.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "anim/matchbank.h"
#include "tools/animbank/animbank_writer.h"

namespace {

using Animation::FindFirstTimeKick;

// Code 0x22 at two speed bands on side 0, one side-1 entry, a back-heel
// variant of the standing band (played at half a turn), and a plain
// sequence of another category carrying the same group word.
const char kBank[] =
    "seq STAND_0 category=30 kind=14 group=0x22 speed=0.0 duration=20\n"
    "event 21 0 angle=0.0\n"
    "seq BACK_0 category=30 kind=14 group=0x22 speed=0.0 duration=20\n"
    "event 21 0 angle=0.5\n"
    "seq RUN_0 category=30 kind=14 group=0x22 speed=6.5 duration=20\n"
    "event 21 0 angle=0.0\n"
    "seq RUN_1 category=30 kind=14 group=0x8022 speed=6.5 duration=20\n"
    "event 21 0 angle=0.0\n"
    "seq OTHER category=0 kind=14 group=0x2 speed=0.0 duration=20\n";

class FirstKickTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<animbank::Entry> entries;
    std::vector<uint8_t> image;
    std::string why;
    ASSERT_TRUE(animbank::Parse(kBank, "t", &entries, &why) && animbank::Write(entries, &image, &why)) << why;
    ASSERT_TRUE(Animation::SequenceBank::Load(image.data(), image.size(), nullptr, 0));
  }
  void TearDown() override { Animation::SequenceBank::Clear(); }
};

const char* Name(const Animation::Bank::Sequence* s) { return s ? s->name : "(none)"; }

TEST_F(FirstKickTest, AnswersBySideSpeedBandAndHeading) {
  struct Case {
    int code;
    float speed, heading;
    int side;
    const char* expected;
  } cases[] = {
      {0x22, 0.5f, 0.1f, 0, "STAND_0"},   // the standing band is nearer
      {0x22, 4.0f, 0.1f, 0, "RUN_0"},     // 4.0 lies nearer 6.5 than 0
      {0x22, 6.5f, 0.0f, 1, "RUN_1"},     // side 1 reads the group's high bit
      {0x22, 0.0f, 0.3f, 1, "RUN_1"},     // side 1's only entry, whatever the speed
      {0x22, 0.0f, -0.45f, 0, "BACK_0"},  // behind him only the back-heel takes it
      {0x22, 6.5f, 0.45f, 0, "BACK_0"},   // no running entry takes it; the standing one does
      {0x2, 0.0f, 0.0f, 0, "(none)"},     // another category's sequence is no first-time kick
      {0x24, 0.0f, 0.0f, 0, "(none)"},    // a code the bank lacks
      {0x8022, 0.0f, 0.0f, 0, "(none)"},  // a code with the side bit is no code
  };
  for (const Case& c : cases)
    EXPECT_STREQ(Name(FindFirstTimeKick(c.code, c.speed, c.heading, c.side)), c.expected)
        << std::hex << c.code << std::dec << " " << c.speed << " " << c.heading << " " << c.side;
}

}  // namespace
