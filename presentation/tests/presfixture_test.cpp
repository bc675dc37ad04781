// The test kit's match world: a short text puts the ball, the players and
// the restart where it says, on the real match records, and refuses what it
// cannot build.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "match/core/ballstate.h"
#include "match/core/field.h"
#include "match/core/matchstate.h"
#include "match/core/matchteam.h"
#include "presentation/testing/presfixture.h"

namespace {

TEST(PresFixtureTest, ACornerAtThePlusZEndPutsTakerSpotAndOwnerWhereAsked) {
  PresFixture world;
  std::string error;
  ASSERT_TRUE(world.Build(R"(
      pitch 3400 5000      # not the default pitch
      state 2
      restartteam home
      attack home 0        # home attacks toward +z
      attack away 1
      spot 1690 0 2490     # the corner arc at +x, +z
      ball 1690 0 2490
      taker home 7
      owner home 7
      lastkicker away 3
      player home 7 1700 0 2505
      practice 0
  )", &error)) << error;

  // 5000 / 2 = 2500, where the default length would give 2760, so the pitch line did take effect.
  EXPECT_FLOAT_EQ(FIELD_pitch.halfLength, 2500.0f);
  MatchPlayer* taker = PresFixture::Player(0, 7);
  ASSERT_NE(taker, nullptr);
  EXPECT_EQ(AI_state.restartTaker, taker);
  EXPECT_EQ(BALL_state.owner, taker);
  EXPECT_EQ(BALL_getPossessingTeam(), 0);
  EXPECT_EQ(BALL_state.lastKicker, PresFixture::Player(1, 3));
  // The away kicker is also filed under his own side, which is index 1.
  EXPECT_EQ(BALL_state.lastKickerBySide[1], PresFixture::Player(1, 3));
  const float spot[3] = {1690.0f, 0.0f, 2490.0f};
  // Comparing bytes is exact here: one spot statement copies the same three floats into both
  // records.
  EXPECT_EQ(std::memcmp(BALL_state.restartSpot, spot, sizeof spot), 0);
  EXPECT_EQ(std::memcmp(AI_state.restartBall, spot, sizeof spot), 0);
  // This also shows that BALL_place keeps the given point without adjusting its height.
  EXPECT_EQ(std::memcmp(BALL_state.position, spot, sizeof spot), 0);
  const float* at = taker->body->GetPosition();
  EXPECT_FLOAT_EQ(at[0], 1700.0f);
  EXPECT_FLOAT_EQ(at[2], 2505.0f);
  // 2505 lies beyond the 2500 half length, so placing a body does not pull it back onto the pitch.
  EXPECT_GT(at[2], FIELD_pitch.halfLength) << "the taker stands behind the goal line, at the +z end";
  EXPECT_EQ(AI_state.gameState, 2);
  EXPECT_EQ(AI_state.restartTeam, 0);
  EXPECT_EQ(AI_teams[0].attackDir, 0);
  EXPECT_EQ(AI_teams[1].attackDir, 1);
}

TEST(PresFixtureTest, RefusesWhatItCannotBuildAndNamesTheLine) {
  struct Case {
    const char* text;
    const char* named;
  };
  const Case cases[] = {
      {"ball 0 0\n", "line 1"},
      {"\nowner home 11\n", "line 2"},
      {"owner left 3\n", "line 1"},
      {"state 20\n", "line 1"},
      {"attack home 2\n", "line 1"},
      {"spot 1 2 3 4\n", "line 1"},
      {"ball 0 x 0\n", "line 1"},
      {"pitch 50 5000\n", "line 1"},
      {"weather rain\n", "unknown statement"},
      {"player home 3\n", "line 1"},
  };
  for (const Case& c : cases) {
    // Each case gets its own world, whose destructor clears whatever a refused text had already
    // built before the next one starts.
    PresFixture world;
    std::string error;
    EXPECT_FALSE(world.Build(c.text, &error)) << c.text;
    // Only a part of the message is looked for, so its exact wording can change as long as the
    // line is still named.
    EXPECT_NE(error.find(c.named), std::string::npos) << c.text << " gave: " << error;
  }
  // No world is standing at this point. Team 2 must be turned away before it is used as an index,
  // and 11 is one past the last player index.
  EXPECT_EQ(PresFixture::Player(2, 0), nullptr);
  EXPECT_EQ(PresFixture::Player(0, 11), nullptr);
}

}  // namespace
