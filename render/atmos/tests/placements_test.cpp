// Crowd small-flag placements: the line reader and the dealing out to the
// home and away records.
#include "render/atmos/placements.h"

#include <gtest/gtest.h>

#include <string>

#include "render/rm/varblock.h"

namespace {

struct Dealt {
  RMSmallFlagVars flags{};
  int counts[2] = {-1, -1};
  RMFlagPlacementList list;
  bool anyLine = false;
};

Dealt Deal(const std::string& text) {
  Dealt d;
  for (auto& side : d.flags.aFlag)
    for (RMSmallFlagRecord& r : side) r.nWhichFlag = 7;  // stale kinds are cleared
  d.anyLine = RMFLAG_parsePlacements(text.data(), text.size(), &d.list);
  RMFLAG_fillRecords(d.list, &d.flags, d.counts);
  return d;
}

std::string Lines(const std::string& line, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += line + "\n";
  return s;
}

TEST(FlagPlacements, LinesAreReadByTheirCountOfValues) {
  const struct {
    const char* line;
    int read;  // placements
    float position[3];
    int team;
    float lightness;
  } cases[] = {
      {"1 2 3", 1, {100, 200, 300}, 0, 1.0f},
      {"0 0 0 1 0 0 0", 1, {0, 0, 0}, 1, 0.15f},       // black: the least lightness
      {"0 0 0 2 1 0.5 0", 1, {0, 0, 0}, 2, 0.5f},      // (1 + 0) / 2
      {"-1.5 0.25 4 0 0.2 0.4 0.6", 1, {-150, 25, 400}, 0, 0.4f},
      {"1 2 3 1", 0, {}, 0, 0},
      {"1 2 3 1 0.5", 0, {}, 0, 0},
      {"1 2 3 1 0.5 0.5", 0, {}, 0, 0},
      {"1 2", 0, {}, 0, 0},
      {"flag 1 2 3", 0, {}, 0, 0},
      {"1 2 3\r", 1, {100, 200, 300}, 0, 1.0f},  // a carriage return is white space
  };
  for (const auto& c : cases) {
    const Dealt d = Deal(std::string(c.line) + "\n");
    ASSERT_EQ(d.list.count, c.read) << c.line;
    if (!c.read) continue;
    const RMFlagPlacement& p = d.list.entries[0];
    for (int a = 0; a < 3; ++a) EXPECT_FLOAT_EQ(p.position[a], c.position[a]) << c.line;
    EXPECT_EQ(p.team, c.team) << c.line;
    EXPECT_FLOAT_EQ(p.lightness, c.lightness) << c.line;
  }
}

TEST(FlagPlacements, SidesFillInFileOrderAndFullSidesDrop) {
  const struct {
    const char* name;
    std::string text;
    int home, away;
    int firstSides[3];  // side of placements 0..2 as dealt: 0 home, 1 away
  } cases[] = {
      {"neutral ties go away", Lines("1 1 1", 3), 1, 2, {1, 0, 1}},
      {"six away, the sixth dropped", Lines("1 1 1 2 1 0 0", 6), 0, 5, {1, 1, 1}},
      {"sixteen home, the sixteenth dropped", Lines("1 1 1 1 1 0 0", 16), 15, 0, {0, 0, 0}},
      // Codes other than 0, 1 and 2 have no side: dropped.
      {"unknown team codes", Lines("1 1 1 3 1 0 0", 2) + Lines("1 1 1 -1 1 0 0", 2) + "1 1 1 1 1 0 0\n", 1, 0,
       {0, -1, -1}},
  };
  for (const auto& c : cases) {
    const Dealt d = Deal(c.text);
    EXPECT_EQ(d.counts[0], c.home) << c.name;
    EXPECT_EQ(d.counts[1], c.away) << c.name;
    for (int side = 0; side < 2; ++side)
      for (int k = 0; k < RM_SMALL_FLAGS_PER_SIDE; ++k)
        EXPECT_EQ(d.flags.aFlag[side][k].nWhichFlag, k < (side ? c.away : c.home) ? 1 : 0) << c.name;
    if (std::string(c.name) == "neutral ties go away") {
      // Away 0 came first, home 0 second, away 1 third.
      EXPECT_FLOAT_EQ(d.flags.aFlag[WV_TEAM_AWAY][0].position.w, 1.0f);
      EXPECT_FLOAT_EQ(d.flags.aFlag[WV_TEAM_HOME][0].lightness, 1.0f);
    }
  }
}

TEST(FlagPlacements, ADealtRecordCarriesItsPlacement) {
  const Dealt d = Deal("\n\n1 2 3 1 0.2 0.4 0.6\n");
  const RMSmallFlagRecord& r = d.flags.aFlag[WV_TEAM_HOME][0];
  EXPECT_EQ(r.nWhichFlag, 1);
  EXPECT_FLOAT_EQ(r.position.x, 100);
  EXPECT_FLOAT_EQ(r.position.y, 200);
  EXPECT_FLOAT_EQ(r.position.z, 300);
  EXPECT_EQ(r.position.w, 1.0f);
  for (float f : r.rotation) EXPECT_EQ(f, 0.0f);
  for (float f : r.placement) EXPECT_EQ(f, 1.0f);
  EXPECT_FLOAT_EQ(r.lightness, 0.4f);
}

TEST(FlagPlacements, AtMostTwentyAreReadAndSkippedLinesDoNotCount) {
  const std::string text = Lines("1 2 3 1", 5) + Lines("1 2 3", 25);
  const Dealt d = Deal(text);
  EXPECT_EQ(d.list.count, 20);
  // Neutral flags alternate away and home; once away is full a tie still
  // goes away, and is dropped.
  EXPECT_EQ(d.counts[0], 5);
  EXPECT_EQ(d.counts[1], 5);
  // No line at all: the caller leaves the records; a last line without a
  // feed still counts; the text is read no further than its size.
  EXPECT_FALSE(Deal("").anyLine);
  EXPECT_FALSE(Deal("\n\n\n").anyLine);
  EXPECT_EQ(Deal("1 2 3").list.count, 1);
  const std::string cut = "1 2 3\n4 5 6\n";
  RMFlagPlacementList list;
  RMFLAG_parsePlacements(cut.data(), 7, &list);  // "1 2 3\n4"
  EXPECT_EQ(list.count, 1);
}

}  // namespace
