// The ports against their neighbours' own words: the values the design
// gives for the real services the ports use as they are, and the adapters
// where the project's name, units or signature differ.
#include <gtest/gtest.h>

#include <string>

// Every port, presentation's and audio's, stands on its own.
#include "audio/ports/anim.h"
#include "audio/ports/career.h"
#include "audio/ports/frontend.h"
#include "audio/ports/jex.h"
#include "audio/ports/matchcore.h"
#include "audio/ports/net.h"
#include "audio/ports/platform.h"
#include "audio/ports/players.h"
#include "audio/ports/rules.h"
#include "audio/ports/shell.h"
#include "match/core/servicelog.h"
#include "presentation/ports/anim.h"
#include "presentation/ports/frontend.h"
#include "presentation/ports/matchcore.h"
#include "presentation/ports/net.h"
#include "presentation/ports/platform.h"
#include "presentation/ports/players.h"
#include "presentation/ports/render.h"
#include "presentation/ports/rules.h"
#include "presentation/ports/shell.h"
#include "presentation/testing/inputfakes.h"
#include "presentation/testing/presfixture.h"
#include "shell/standin_log.h"

namespace {

TEST(PortsTest, RealServicesGiveTheDesignsValues) {
  PresFixture world;
  std::string error;
  ASSERT_TRUE(world.Build("pitch 3552 5520\nball 0 0 0\nowner none\nreceiver none\n", &error)) << error;
  // Half of the 5520 length given to the pitch.
  const float hl = FIELD_pitch.halfLength;
  ASSERT_FLOAT_EQ(hl, 2760.0f);
  // The exact distance would be 50. The approximation's 55 equals the longer side plus half the
  // shorter, 40 + 15.
  EXPECT_FLOAT_EQ(AI_approxDistance(30.0f, -40.0f), 55.0f);
  // Three quarters of a turn one way is the same heading as a quarter the other way.
  EXPECT_FLOAT_EQ(Animation::WrapTurn(0.75f), -0.25f);

  struct Case {
    const char* what;
    MathVec3 at;
    bool inside;
  };
  // The area's front edge lies at 2760 - 288 = 2472 and its side at 480. The corner itself counts
  // as inside, while 481 across or 2471 along is out, so the cases pin both limits to one unit.
  const Case cases[] = {
      {"the goal area's corner at the +z end", {480.0f, 0.0f, hl - 288.0f}, true},
      {"one unit wide of it", {481.0f, 0.0f, hl - 288.0f}, false},
      {"the mirrored corner at the -z end", {-480.0f, 0.0f, -(hl - 288.0f)}, true},
      {"one unit in front of the area", {0.0f, 0.0f, hl - 289.0f}, false},
      {"the centre spot", {0.0f, 0.0f, 0.0f}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(FIELD_isInGoalArea(c.at), c.inside) << c.what;

  // Nobody on the ball and nobody it is meant for: team 2.
  EXPECT_EQ(BALL_getPossessingTeam(), 2);
  // Build clears the match first, so each of these texts has to state its whole situation again.
  // With only a receiver named, his team counts as the one in possession.
  ASSERT_TRUE(world.Build("receiver away 4\n", &error)) << error;
  EXPECT_EQ(BALL_getPossessingTeam(), 1);
  ASSERT_TRUE(world.Build("owner home 2\nreceiver away 4\n", &error)) << error;
  EXPECT_EQ(BALL_getPossessingTeam(), 0) << "the owner's team comes before the receiver's";
}

TEST(PortsTest, NearestPlayerAdaptersTakeTheArgumentsInTheirOwnOrder) {
  PresFixture world;
  std::string error;
  // Player 6 is 20 and 10 units off the ball along x and z, player 9 only 10 and 10. The others
  // keep their formation places, and the test relies on none of them being nearer.
  ASSERT_TRUE(world.Build("ball 500 0 1000\nplayer away 6 520 0 1010\nplayer away 9 490 0 990\n", &error)) << error;
  MatchPlayer* six = PresFixture::Player(1, 6);
  MatchPlayer* nine = PresFixture::Player(1, 9);
  // An adapter bridges to a built subsystem: it is no stand-in, and no log
  // of stand-ins may name it.
  STANDINCALLS_reset();
  // Both logs are emptied after Build, so that anything noted during the set-up cannot fail the
  // checks at the end of the test.
  STANDIN_log().counts.clear();
  // Player 9 stands nearer; excluding his position code gives player 6.
  EXPECT_EQ(port::TEAM_findNearestPlayerToBall(1, 0, 255), nine);
  // The exclusion goes by position code and not by list index, so the code is read from the
  // player's record. The 255 used above excludes neither of the two.
  EXPECT_EQ(port::TEAM_findNearestPlayerToBall(1, 0, nine->positionIndex), six);

  const float point[3] = {520.0f, 0.0f, 1010.0f};
  // No distance is negative, so the 0 expected below can only have been written by the adapter.
  // Player 6 stands exactly on the point.
  float distance = -1.0f;
  EXPECT_EQ(port::TEAM_findNearestPlayer(1, point, 255, &distance), six);
  EXPECT_FLOAT_EQ(distance, 0.0f);
  EXPECT_EQ(port::TEAM_findNearestPlayer(1, point, 255, nullptr), six);

  MatchPlayer* first = nullptr;
  MatchPlayer* second = nullptr;
  // The underlying function fills two pointers where the adapter returns a pair. Comparing the two
  // results keeps the test free of fixed player numbers.
  FORMATION_findCentrePlayers(&AI_teams[0], &first, &second);
  const port::CentrePlayers centre = port::FORMATION_findCentrePlayers(&AI_teams[0]);
  // Without this, two null results would agree and the comparisons would pass without proving
  // anything.
  ASSERT_NE(centre.first, nullptr);
  EXPECT_EQ(centre.first, first);
  EXPECT_EQ(centre.second, second);
  EXPECT_EQ(port::FORMATION_findCentrePlayers(nullptr).first, nullptr);
  EXPECT_EQ(port::AI_getHistoryEntry(), nullptr);
  EXPECT_EQ(STANDINCALLS_get().used, 0);
  EXPECT_TRUE(STANDIN_log().counts.empty());
}

TEST(PortsTest, HistoryEntryIsNullWithoutALanding) {
  PresFixture world;
  std::string error;
  ASSERT_TRUE(world.Build("ball 0 0 0\n", &error)) << error;
  // The leading colons pick the underlying function, and the adapter must agree with it.
  EXPECT_EQ(::AI_getHistoryEntry(), nullptr);
  EXPECT_EQ(port::AI_getHistoryEntry(), nullptr);
}

TEST(PortsTest, ChannelThirteenAndTheSecondStickReadThroughTheFakes) {
  FakeController pad;
  // A layout of -1 means the search found none, and the reads below would then prove nothing.
  ASSERT_GE(pad.Layout(), 0) << "no input layout maps channel 13 and an analog second stick";
  EXPECT_EQ(CONTROLLER_readChannel(pad.Get(), 13), 0) << "not pressed";
  pad.SetChannel13(1);
  // Only a nonzero value is asked for, because the mapping kind decides what a raw 1 reads as.
  EXPECT_NE(CONTROLLER_readChannel(pad.Get(), 13), 0);

  struct Case {
    int x, y;
  };
  // The cases are the stick at rest, both ends of the signed byte range and a pair of mixed signs,
  // so a swapped, scaled or negated axis would show.
  for (const Case c : {Case{0, 0}, Case{-128, 127}, Case{64, -32}}) {
    pad.SetSecondStick(c.x, c.y);
    const port::StickPair s = port::CONTROLLER_readSecondStick(pad.Get());
    EXPECT_EQ(s.x, c.x);
    EXPECT_EQ(s.y, c.y);
  }
  // Without a controller the stick reads as centred.
  const port::StickPair none = port::CONTROLLER_readSecondStick(nullptr);
  EXPECT_EQ(none.x, 0);
  EXPECT_EQ(none.y, 0);
}

}  // namespace
