// The flare file's lines: what is kept and what is passed over.
#include "render/fx/flares.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Flares, KeepsThreeEntriesPerGroupAndSkipsWhatDoesNotScan) {
  const std::string text =
      "0 1 2 3\n"
      "2 -4.5 5 6\r\n"     // a carriage return after the numbers still scans
      "not a line\n"
      "3 7 7 7\n"          // no group 3
      "-1 7 7 7\n"
      "1 1 1\n"            // too few numbers
      "0 10 0 0\n"
      "0 20 0 0\n"
      "0 30 0 0\n"         // a fourth entry for group 0
      "\n"
      "1 8 9 10";          // the last line needs no line feed
  FlarePositions f;
  FLARES_parse(text.data(), text.size(), &f);
  EXPECT_EQ(f.count[0], 3);
  EXPECT_EQ(f.count[1], 1);
  EXPECT_EQ(f.count[2], 1);
  const float g0_2[4] = {1.0f, 20.0f, 0.0f, 0.0f};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(f.entries[0][2][i], g0_2[i]);
  EXPECT_EQ(f.entries[2][0][1], -4.5f);
  EXPECT_EQ(f.entries[1][0][3], 10.0f);
  // The text is not zero-terminated: a cut in the middle of a number reads
  // only what is there.
  FLARES_parse("1 2 3 45", 7, &f);
  EXPECT_EQ(f.count[1], 1);
  EXPECT_EQ(f.entries[1][0][3], 4.0f);
}

TEST(Flares, GroupByName) {
  const struct {
    const char* name;
    int group;
  } cases[] = {{"fx_flr_rd.zlm", 0}, {"fx_flr_wh.zlm", 1}, {"fx_flr_bl2.zlm", 2},
               {"fx_flr_xx.zlm", 0}, {"fx_flr_wh_fx_flr_bl", 1}};
  for (const auto& c : cases) EXPECT_EQ(FLARES_groupOf(c.name), c.group) << c.name;
}

}  // namespace
