// The referee's judgement: cards over the settings and the team's size,
// the sending-off spares and missed fouls as rates, the advantage watch, and
// offside marked at the pass and called at the reception.
#include "match/rules/fouls.h"
#include "match/rules/kickoff.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "match/core/ballpredict.h"
#include "match/core/ballstate.h"
#include "match/core/eventbus.h"
#include "match/core/matchstate.h"
#include "match/core/matchstats.h"
#include "match/core/simrand.h"
#include "match/core/tests/team_setup.h"
#include "match/rules/offside.h"
#include "match/rules/stoppage.h"
#include "match/rules/referee.h"
#include "match/rules/restarts.h"
#include "match/rules/setplaylib.h"
#include "match/rules/setplayzone.h"
#include "match/rules/tests/rules_fixture.h"
#include "match/rules/throwin.h"
#include "presentation/standin_stoppageanswer.h"
#include "tools/setplaypack/setplay_writer.h"

namespace {

using teamsetup::Place;
using teamsetup::Player;

std::vector<int> g_ids;
int32_t g_word5 = -1;
void Record(int id, const void* payload) {
  g_ids.push_back(id);
  if (id == 109 && payload) std::memcpy(&g_word5, static_cast<const uint8_t*>(payload) + 20, sizeof g_word5);
}
bool Posted(int id) {
  for (int i : g_ids)
    if (i == id) return true;
  return false;
}

// Team 0 attacks +z (its goal at -2760), team 1 attacks -z.
class FoulsTest : public rulestest::RulesTest {
 protected:
  void SetUp() override {
    RulesTest::SetUp();
    AI_teams[0].attackDir = 0;
    AI_teams[1].attackDir = 1;
    AI_state.gameState = GAMESTATE_INPLAY;
    REFEREE_clearRecord();
    RULES_foul = FoulRecord{};
    RULES_foulCounts = FoulCounts{};
    RULES_offsideCounts = OffsideCounts{};
    RULES_clearOffsideMarks();
    SIMRAND_seed(11);
    g_ids.clear();
    g_word5 = -1;
    for (int id : {1, 2, 37, 54, 56, 106, 107, 108, 109, 150}) EVENT_subscribe(id, 0, Record);
    BALL_state.owner = nullptr;
    // Everybody out of the way, in his own half.
    for (int t = 0; t < 2; ++t)
      for (int i = 0; i < AI_teams[t].playerCount; ++i)
        Place(Player(t, i), -1500.0f + 150.0f * i, t ? 2000.0f : -2000.0f);
  }
  void TearDown() override {
    RULES_clearOffsideMarks();
    RulesTest::TearDown();
  }
  // A foul by team 1's player 5 on team 0's player 7 at (x, z).
  FoulReport Foul(float x, float z, int cardFlag, int bookable, int missable = 0) {
    Place(Player(0, 7), x, z);
    Place(Player(1, 5), x + 30.0f, z + 30.0f);
    FoulContact contact{};
    contact.bookable = static_cast<uint8_t>(bookable);
    contact.missable = static_cast<uint8_t>(missable);
    FoulReport r;
    RULES_fillFoulReport(Player(0, 7), Player(1, 5), contact, cardFlag, &r);
    return r;
  }
};

TEST_F(FoulsTest, ReportCarriesThePlayersAndTheContactAtTheirOffsets) {
  FoulContact contact{{17, 23}, 5, 1, 1};
  FoulReport r;
  RULES_fillFoulReport(Player(0, 7), Player(1, 5), contact, 1, &r);
  int32_t words[16];
  std::memcpy(words, &r, sizeof words);
  EXPECT_EQ(r.offender.get(), Player(1, 5));
  EXPECT_EQ(r.victim.get(), Player(0, 7));
  EXPECT_EQ(words[5], 17);
  EXPECT_EQ(words[6], 23);
  EXPECT_EQ(words[8], 1);
  const auto* bytes = reinterpret_cast<const uint8_t*>(&r);
  EXPECT_EQ(bytes[40], 5);
  EXPECT_EQ(bytes[41], 1);
  EXPECT_EQ(bytes[42], 1);
}

TEST_F(FoulsTest, CardsFollowTheSettingsTheFoulAndTheTeamSize) {
  const struct Case {
    const char* name;
    int strictness, bookings, noSecondYellow;
    int cardFlag, bookable;
    int players;  // the offending team's count
    bool booked;  // the offender has a yellow already
    bool keeper;  // the offender is the goalkeeper
    float levels;  // the foul levels before the foul
    int card;
  } cases[] = {
      {"bookable foul", 0, 1, 0, 1, 1, 11, false, false, 0.0f, CARD_YELLOW},
      {"no card flag at high levels", 0, 1, 0, 0, 1, 11, false, false, 5.0f, CARD_NONE},
      {"not bookable at high levels", 0, 1, 0, 1, 0, 11, false, false, 5.0f, CARD_NONE},
      {"strictness 1", 1, 1, 0, 1, 1, 11, false, false, 0.0f, CARD_NONE},
      {"bookings off", 0, 0, 0, 1, 1, 11, false, false, 0.0f, CARD_NONE},
      {"goalkeeper", 0, 1, 0, 1, 1, 11, false, true, 0.0f, CARD_NONE},
      {"booked, second yellow allowed", 0, 1, 0, 1, 1, 11, true, false, 0.0f, CARD_YELLOW},
      {"booked, no second yellow", 0, 1, 1, 1, 1, 11, true, false, 0.0f, CARD_NONE},
      {"booked, team of 7", 0, 1, 0, 1, 1, 7, true, false, 0.0f, CARD_NONE},
      {"unbooked, team of 7", 0, 1, 0, 1, 1, 7, false, false, 0.0f, CARD_YELLOW},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Set("REFEREE_STRICTNESS", c.strictness);
    Set("OPTIONS/BOOKINGS", c.bookings);
    Set("NO_SECOND_YELLOW", c.noSecondYellow);
    Set("NO_IMMEDIATE_RED_CARDS", 1);
    AI_teams[1].playerCount = c.players;
    RULES_foulLevels = RulesFoulLevels{c.levels, {c.levels, c.levels}};
    MatchPlayer* offender = c.keeper ? Player(1, 0) : Player(1, 5);
    offender->statsRow->flags = c.booked ? STATSF_BOOKED : 0;
    FoulReport r = Foul(0.0f, 0.0f, c.cardFlag, c.bookable);
    r.offender = offender;
    REFEREE_clearRecord();
    RULES_foulLevels = RulesFoulLevels{c.levels, {c.levels, c.levels}};
    RULES_processFoul(r);
    EXPECT_EQ(RULES_foul.card, c.card);
    EXPECT_EQ(RULES_foul.offender, offender);
    // Every foul raises the levels.
    EXPECT_FLOAT_EQ(RULES_foulLevels.general, c.levels + 0.25f);
    offender->statsRow->flags = 0;
    AI_teams[1].playerCount = 11;
  }
}

TEST_F(FoulsTest, PenaltyAreaFoulsArePenaltiesUnlessPrevented) {
  const float hl = FIELD_pitch.halfLength;
  const struct Case {
    const char* name;
    float x, z;
    int prevent;
    int penalty;
    float spotZ;
  } cases[] = {
      // Team 1 (the offender) defends the +z end.
      {"in the offender's area", 300.0f, hl - 400.0f, 0, 1, hl - 400.0f},
      {"prevented", 300.0f, hl - 400.0f, 1, 0, hl - 1008.0f},
      {"in the other area", 300.0f, -(hl - 400.0f), 0, 0, -(hl - 400.0f)},
      {"outside the area", 300.0f, hl - 1200.0f, 1, 0, hl - 1200.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Set("PREVENT_PENALTIES", c.prevent);
    REFEREE_clearRecord();
    RULES_processFoul(Foul(c.x, c.z, 1, 0));
    EXPECT_EQ(RULES_foul.penalty, c.penalty);
    EXPECT_EQ(RULES_foul.position[0], c.x);
    EXPECT_EQ(RULES_foul.position[2], c.spotZ);
  }
  // Outside play nothing is judged.
  AI_state.gameState = GAMESTATE_WHISTLE;
  RULES_foul = FoulRecord{};
  RULES_processFoul(Foul(0.0f, 0.0f, 1, 1));
  EXPECT_EQ(RULES_foul.offender, nullptr);
}

// Either side may give away a penalty, in either half: only the end the
// offender defends (his side's attack flips at half-time) decides it, and
// the penalty goes to the victim's side.
TEST_F(FoulsTest, APenaltyIsTheOffendersOwnAreaForEitherSideInEitherHalf) {
  const float hl = FIELD_pitch.halfLength;
  Set("PREVENT_PENALTIES", 0);
  for (int offenderSide = 0; offenderSide < 2; ++offenderSide)
    for (int secondHalf = 0; secondHalf < 2; ++secondHalf)
      for (float z : {hl - 400.0f, -(hl - 400.0f)}) {
        AI_teams[0].attackDir = secondHalf;
        AI_teams[1].attackDir = 1 - secondHalf;
        const int victimSide = 1 - offenderSide;
        // A side attacking -z (attackDir 1) defends the +z goal.
        const bool ownArea = (z > 0.0f) == (AI_teams[offenderSide].attackDir == 1);
        SCOPED_TRACE(testing::Message() << "offender side " << offenderSide << ", second half " << secondHalf
                                        << ", z " << z);
        MatchPlayer* victim = Player(victimSide, 7);
        MatchPlayer* offender = Player(offenderSide, 5);
        Place(victim, 300.0f, z);
        Place(offender, 330.0f, z);
        FoulReport r;
        RULES_fillFoulReport(victim, offender, FoulContact{}, 0, &r);
        REFEREE_clearRecord();
        AI_state.gameState = GAMESTATE_INPLAY;
        const FoulCounts before = RULES_foulCounts;
        RULES_processFoul(r);
        EXPECT_EQ(RULES_foul.penalty, ownArea ? 1 : 0);
        RULES_awardFoul(nullptr);
        EXPECT_EQ(AI_state.restartTeam, victimSide);
        EXPECT_EQ(AI_state.pendingRestart, ownArea ? GAMESTATE_PENALTY : GAMESTATE_FREEKICK);
        const int add = ownArea ? 1 : 0;
        EXPECT_EQ(RULES_foulCounts.ownAreaFouls[offenderSide], before.ownAreaFouls[offenderSide] + add);
        EXPECT_EQ(RULES_foulCounts.ownAreaFouls[victimSide], before.ownAreaFouls[victimSide]);
        EXPECT_EQ(RULES_foulCounts.penaltiesWon[victimSide], before.penaltiesWon[victimSide] + add);
        EXPECT_EQ(RULES_foulCounts.penaltiesWon[offenderSide], before.penaltiesWon[offenderSide]);
      }
  EXPECT_EQ(RULES_foulCounts.penaltiesWon[0], 2);
  EXPECT_EQ(RULES_foulCounts.penaltiesWon[1], 2);
}

TEST_F(FoulsTest, SendingOffSparesAndMissedFoulsComeAtTheirRates) {
  constexpr int kDraws = 10000;
  const struct Case {
    int players;
    double rate;
  } cases[] = {{7, 1.0}, {8, 1.0 / 8.0}, {9, 1.0 / 3.0}, {10, 0.0}, {11, 0.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.players);
    AI_teams[1].playerCount = c.players;
    int spared = 0;
    for (int i = 0; i < kDraws; ++i) spared += RULES_spareSendingOff(1);
    EXPECT_NEAR(spared / static_cast<double>(kDraws), c.rate, 0.01);
  }
  AI_teams[1].playerCount = 11;
  // A missable foul is missed one time in 20: play on (109, 108), no watch.
  Set("OPTIONS/BOOKINGS", 1);
  for (int i = 0; i < kDraws; ++i) {
    REFEREE_clearRecord();
    RULES_processFoul(Foul(0.0f, 0.0f, 1, 0, 1));
  }
  EXPECT_NEAR(RULES_foulCounts.missed / static_cast<double>(kDraws), 0.05, 0.01);
  EXPECT_TRUE(Posted(108) && Posted(109) && Posted(107));
}

TEST_F(FoulsTest, AdvantageWatchAwardsConfirmsOrWaits) {
  // The watch runs by the referee's state timer.
  auto runTo = [](int ticks) {
    for (int t = RULES_record.ticksInState; t < ticks && RULES_record.handler; ++t) {
      ++RULES_record.ticksInState;
      RULES_record.handler();
    }
  };
  const struct Case {
    const char* name;
    int owner;      // the ball's owner: -1 none, else his team (player 9)
    int cardFlag;
    bool longBall;  // the ball's prediction holds its out-of-play entry
    int awardedAt;  // the tick the foul is awarded, 0 never
    int confirmedAt;
  } cases[] = {
      {"nobody decides: the time limit", -1, 1, false, 81, 0},
      {"nobody decides, a long ball: the longer limit", -1, 1, true, 111, 0},
      {"the offenders have it", 1, 1, false, 21, 0},
      {"the fouled side has it, no card flag", 0, 0, false, 0, 70},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_ids.clear();
    // The ball's prediction: no goal entry; the out-of-play entry 50 ticks
    // ahead for a long ball.
    BallPrediction& ring = BALL_state.prediction;
    BALL_resetRing(&ring);
    BALL_state.ticksSinceLaunch = 0;
    ring.simulatedTicks = ring.count = c.longBall ? 100 : 0;
    for (int16_t& e : ring.eventTicks) e = -1;
    if (c.longBall) ring.eventTicks[BALLEV_OUT_OF_PLAY] = 50;
    REFEREE_clearRecord();
    BALL_state.owner = nullptr;
    RULES_processFoul(Foul(0.0f, -600.0f, c.cardFlag, 0));
    ASSERT_EQ(RULES_record.state, REFSTATE_ADVANTAGE);
    ASSERT_TRUE(Posted(107));
    if (c.owner >= 0) {
      Place(Player(c.owner, 9), 500.0f, -600.0f);
      BALL_state.owner = Player(c.owner, 9);
      for (int i = 0; i < 3; ++i) BALL_state.position[i] = Player(c.owner, 9)->body->GetPosition()[i];
    }
    const int last = c.awardedAt ? c.awardedAt : c.confirmedAt;
    runTo(last - 1);
    EXPECT_FALSE(Posted(REV_AWARD_FOUL) || Posted(108)) << "before " << last;
    runTo(last);
    EXPECT_EQ(Posted(REV_AWARD_FOUL), c.awardedAt != 0);
    if (c.confirmedAt) {
      // Play on: 109 names the offending team, then 108; the watch ended.
      EXPECT_TRUE(Posted(108));
      EXPECT_EQ(g_word5, 1);
      EXPECT_EQ(RULES_record.handler, nullptr);
    }
  }
  BALL_state.owner = nullptr;
}

TEST_F(FoulsTest, AShotGoneOutOfPlayUnderAPenaltyWatchGivesThePenalty) {
  // A foul under the advantage watch while a shot is on its way (the ball's
  // prediction holds its out-of-play entry), then the ball out over team
  // 1's goal line: a penalty foul is awarded rather than the goal kick,
  // unless the shot went in; a foul outside the area leaves the out of play
  // to its restart.
  for (int id : {REV_GOAL_KICK, REV_CORNER_AWARD, REV_GOAL_AWARD}) EVENT_subscribe(id, 0, Record);
  // The award itself, as the rules take it: the restart it sets.
  EVENT_subscribe(REV_AWARD_FOUL, sizeof(FoulReport), RULES_onPlayEvent);
  const struct Case {
    const char* name;
    float z;    // the foul (team 0 attacks +z; team 1's area from 1896)
    bool goal;  // the ball crossed the line inside the goal
    bool awarded;
    int restartEvent;  // the out of play's own award, 0 none
  } cases[] = {
      {"penalty foul, shot wide", 2400.0f, false, true, 0},
      {"penalty foul, shot in", 2400.0f, true, false, REV_GOAL_AWARD},
      {"foul outside the area", 1500.0f, false, false, REV_GOAL_KICK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_ids.clear();
    BallPrediction& ring = BALL_state.prediction;
    BALL_resetRing(&ring);
    BALL_state.ticksSinceLaunch = 0;
    ring.simulatedTicks = ring.count = 100;
    for (int16_t& e : ring.eventTicks) e = -1;
    ring.eventTicks[BALLEV_OUT_OF_PLAY] = 50;
    REFEREE_clearRecord();
    AI_state.gameState = GAMESTATE_INPLAY;
    AI_state.pendingRestart = -1;
    BALL_state.owner = nullptr;
    BALL_state.flags = c.goal ? BALLF_GOAL : 0u;
    BALL_state.lastKicker = Player(0, 7);
    RULES_processFoul(Foul(0.0f, c.z, 1, 0));
    ASSERT_EQ(RULES_record.state, REFSTATE_ADVANTAGE);
    EXPECT_EQ(RULES_foul.penalty, c.z > 1896.0f ? 1 : 0);
    // 40 ticks of the watch: the long ball holds the award back.
    for (int t = 0; t < 40 && RULES_record.handler; ++t) {
      ++RULES_record.ticksInState;
      RULES_record.handler();
    }
    ASSERT_FALSE(Posted(REV_AWARD_FOUL));
    uint8_t out[36] = {};
    const float at[3] = {c.goal ? 50.0f : 400.0f, 0.0f, 2800.0f};
    std::memcpy(out + 24, at, sizeof at);
    RULES_onPlayEvent(REV_BALL_OUT, out);
    EXPECT_EQ(Posted(REV_AWARD_FOUL), c.awarded);
    if (c.awarded) {
      EXPECT_FALSE(Posted(REV_GOAL_KICK) || Posted(REV_CORNER_AWARD));
      EXPECT_EQ(AI_state.pendingRestart, GAMESTATE_PENALTY);
    } else {
      EXPECT_TRUE(Posted(c.restartEvent));
    }
  }
  BALL_state.flags = 0u;
  BALL_state.lastKicker = nullptr;
}

TEST_F(FoulsTest, APendingOffsideTeamTakingTheBallIsJudgedOrEndsTheWatch) {
  EVENT_subscribe(REV_BALL_TAKEN, 0, Record);
  // Outside a watch the taker goes to the offside call (53).
  RULES_checkAdvantage(Player(0, 9));
  EXPECT_TRUE(Posted(REV_BALL_TAKEN));
  EXPECT_FALSE(Posted(REV_AWARD_FOUL));
  // Under an advantage watch the foul is awarded and the marks go.
  g_ids.clear();
  RULES_processFoul(Foul(0.0f, -600.0f, 1, 0));
  ASSERT_EQ(RULES_record.state, REFSTATE_ADVANTAGE);
  AI_teams[0].advantageFlag = 1;
  RULES_checkAdvantage(Player(0, 9));
  EXPECT_TRUE(Posted(REV_AWARD_FOUL));
  EXPECT_FALSE(Posted(REV_BALL_TAKEN));
  EXPECT_EQ(AI_teams[0].advantageFlag, 0);
  // Out of play nothing is judged.
  g_ids.clear();
  AI_state.gameState = GAMESTATE_WHISTLE;
  RULES_checkAdvantage(Player(0, 9));
  EXPECT_TRUE(g_ids.empty());
}

TEST_F(FoulsTest, FoulCallTurnsASecondYellowRedAndTheSendingOffMayForfeit) {
  const struct Case {
    const char* name;
    int card;
    bool booked;
    int players;
    int kind106;  // 1 none, 2 yellow, 3 second yellow, 4 red
    bool sentOff, forfeit;
  } cases[] = {
      {"no card", CARD_NONE, false, 11, 1, false, false},
      {"first yellow", CARD_YELLOW, false, 11, 2, false, false},
      {"second yellow", CARD_YELLOW, true, 11, 3, true, false},
      {"straight red", CARD_RED, false, 11, 4, true, false},
      {"red, team of 8", CARD_RED, false, 8, 4, true, false},
      {"red, team of 7", CARD_RED, false, 7, 4, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    teamsetup::StartOnPitch();
    ASSERT_TRUE(REFEREE_init());
    EVENT_clearAll();
    for (int id : {1, 45, 106, 137, 150}) EVENT_subscribe(id, 0, Record);
    g_ids.clear();
    REFEREE_clearRecord();
    AI_teams[1].playerCount = c.players;
    MatchPlayer* offender = Player(1, 5);
    offender->statsRow->flags = c.booked ? STATSF_BOOKED : 0;
    RULES_foul = FoulRecord{};
    RULES_foul.offender = offender;
    RULES_foul.victim = Player(0, 7);
    RULES_foul.card = c.card;
    RULES_foulLevels.team[1] = 0.8f;
    AI_state.restartTeam = 0;
    REFEREE_setState(REFSTATE_FOUL_CALL);
    EXPECT_EQ(AI_state.gameState, GAMESTATE_FOULPOSITIONING);
    EXPECT_EQ(RULES_foul.secondBooking, c.kind106 == 3 ? 1 : 0);
    EXPECT_EQ(RULES_foulLevels.team[1], c.card == CARD_NONE ? 0.8f : 0.0f);
    EXPECT_TRUE(Posted(1) && Posted(106));
    // The card is shown for 60 ticks; without one the call ends at once.
    for (int t = 0; t < 61 && RULES_record.handler; ++t) {
      ++RULES_record.ticksInState;
      RULES_record.handler();
    }
    EXPECT_EQ(RULES_record.handler, nullptr);
    EXPECT_TRUE(Posted(150) && Posted(REV_STOPPAGE_READY));
    EXPECT_EQ(RULES_record.sendingOffPending != 0, c.sentOff);
    if (!c.sentOff) continue;
    REFEREE_setState(REFSTATE_SENDING_OFF);
    EXPECT_EQ(AI_teams[1].playerCount, c.players - 1);
    EXPECT_EQ(Posted(REV_TIME_UP), c.forfeit);
    offender->statsRow->flags = 0;
  }
}

// A foul in the victim's attacking third asks for a library play as often as
// its set-play zone's weight says; a booked foul only in a zone of weight 1.
// Team 0 (the victim) attacks +z.
TEST_F(FoulsTest, TheLibraryFlagFollowsTheZoneWeightInTheAttackingThird) {
  SETPLAY_initZones();
  Set("REFEREE_STRICTNESS", 0);
  Set("OPTIONS/BOOKINGS", 1);
  Set("NO_IMMEDIATE_RED_CARDS", 1);
  const float w = FIELD_pitch.halfWidth, l = FIELD_pitch.halfLength;
  const struct Case {
    const char* name;
    float x, z;
    int booked;          // cardFlag and bookable: a yellow card
    int never, always;   // the flag over the draws
  } cases[] = {
      {"zone 0 (weight 1)", w - 100.0f, l - 200.0f, 0, 0, 1},
      {"zone 0, booked", w - 100.0f, l - 200.0f, 1, 0, 1},
      {"zone 9 (weight 0.5)", w - 1300.0f, l - 1400.0f, 0, 0, 0},
      {"zone 9, booked", w - 1300.0f, l - 1400.0f, 1, 1, 0},
      {"zone 7 (weight 0)", w - 1300.0f, l - 1000.0f, 0, 1, 0},
      {"zone 3, short of the attacking third", w - 500.0f, l - 1960.0f, 0, 1, 0},
      {"zone 0's mirror in the victim's own half", w - 100.0f, 200.0f - l, 0, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int flagged = 0;
    constexpr int kDraws = 200;
    for (int i = 0; i < kDraws; ++i) {
      REFEREE_clearRecord();
      RULES_foulLevels = RulesFoulLevels{};
      RULES_processFoul(Foul(c.x, c.z, c.booked, c.booked));
      ASSERT_EQ(RULES_foul.card, c.booked ? CARD_YELLOW : CARD_NONE);
      flagged += RULES_foul.libraryPlay;
    }
    if (c.always) EXPECT_EQ(flagged, kDraws);
    else if (c.never) EXPECT_EQ(flagged, 0);
    else EXPECT_NEAR(flagged, kDraws / 2, kDraws / 5);
  }
}

// A free kick in a set-play zone takes the play its foul asked for: with the
// foul's library flag the restarting team's set-piece option, which a CPU
// team draws from the match generator and a team with a person at a pad
// takes as its first; without the flag, or after an offside, the zone's
// direct free kick (variant 3).
TEST_F(FoulsTest, ZoneFreeKickTakesTheOptionPlayItsFoulAskedFor) {
  SETPLAY_initZones();
  std::vector<setplaypack::Play> plays;
  for (const auto& [type, variant] : {std::pair{1, 3}, {1, 0}, {2, 5}, {2, 2}}) {
    setplaypack::Play p;
    p.type = type, p.variant = variant, p.location = 0;
    setplaypack::Record taker;
    taker.roleType = 2;
    taker.entries = {{0, 0, 0, "SP_TAKER_WAIT"}};
    p.records = {taker};
    plays.push_back(p);
  }
  static std::vector<uint8_t> index, archive;
  std::string error;
  ASSERT_TRUE(setplaypack::WriteLibrary(plays, false, &index, &archive, &error)) << error;
  ASSERT_TRUE(SETPLAY_initLibrary(index.data(), index.size(), archive.data(), archive.size()));
  Set("OPTIONS/PIECE6", 7);  // direct free kick, variant 0
  Set("OPTIONS/PIECE7", 4);  // indirect, variant 5
  Set("OPTIONS/PIECE8", 2);  // indirect, variant 2
  const int32_t kByChoice[3] = {0x10000, 0x20005, 0x20002};
  // Zone 0 of the quarter x > 0, z < 0, before team 0's goal.
  const float spot[3] = {FIELD_pitch.halfWidth - 300.0f, 0.0f, 200.0f - FIELD_pitch.halfLength};
  const auto chosen = [&](bool flag, bool offside, int humans, uint32_t seed) {
    RULES_foul = FoulRecord{};
    RULES_foul.offender = Player(1, 5);
    RULES_foul.victim = Player(0, 7);
    RULES_foul.libraryPlay = flag ? 1 : 0;
    RULES_awardFoul(nullptr);
    if (offside) RULES_awardOffside(Player(1, 9), spot);
    AI_state.restartTeam = 0;
    AI_state.gameState = GAMESTATE_FREEKICK;
    for (int i = 0; i < 3; ++i) BALL_state.restartSpot[i] = spot[i];
    AI_teams[0].humanControllers = humans;
    SIMRAND_seed(seed);
    DIRECTOR_answerSetPlayMenu(0);
    AI_teams[0].humanControllers = 0;
    const SetPlay* play = SETPLAY_selectPlayForRestart();
    return play ? (play->type << 16) | play->variant : -1;
  };
  bool seen[3] = {false, false, false};
  for (uint32_t k = 0; k < 12; ++k) {
    const uint32_t seed = 17u + 104729u * k;
    SIMRAND_seed(seed);
    const int choice = static_cast<int>(SIMRAND_next() % 3);
    seen[choice] = true;
    EXPECT_EQ(chosen(true, false, 0, seed), kByChoice[choice]) << "seed " << seed;
    EXPECT_EQ(chosen(true, false, 1, seed), kByChoice[0]) << "a person's team, seed " << seed;
    EXPECT_EQ(chosen(false, false, 0, seed), 0x10003) << "no flag, seed " << seed;
    EXPECT_EQ(chosen(true, true, 0, seed), 0x10003) << "offside, seed " << seed;
  }
  EXPECT_TRUE(seen[0] && seen[1] && seen[2]);
}

// Offside: team 0 attacks +z against team 1's line at z = 1000.
class OffsideTest : public FoulsTest {
 protected:
  static constexpr float kLine = 1000.0f;
  void SetUp() override {
    FoulsTest::SetUp();
    Set("OPTIONS/OFFSIDE", 1);
    for (int i = 1; i < AI_teams[1].playerCount; ++i) Place(Player(1, i), -1000.0f + 100.0f * i, kLine - 10.0f * i);
    Place(Player(1, 1), 0.0f, kLine);
    Place(Player(1, 0), 0.0f, FIELD_pitch.halfLength - 100.0f);
    AI_teams[1].deepestPlayer = Player(1, 1);
    Place(Player(0, 4), 0.0f, -200.0f);  // the passer
  }
  MatchPlayer* Receiver() { return Player(0, 9); }
  // The pass from player 4 to the receiver standing `margin` beyond the
  // line; then he takes it `back` units nearer his own goal.
  void PassAndTake(float margin, float back) {
    Place(Receiver(), 200.0f, kLine + margin);
    BALL_state.intendedReceiver = Receiver();
    RULES_markOffsidePositions(Player(0, 4));
    Place(Receiver(), 200.0f, kLine + margin - back);
    RULES_callOffside(Receiver());
  }
};

// The kick-off's receiving player is not judged at that kick's pass; the
// next kick judges him again.
TEST_F(OffsideTest, KickOffReceiverIsNotJudgedUntilTheNextKick) {
  KICKOFF_setReceiver(Receiver());
  g_ids.clear();
  PassAndTake(100.0f, 0.0f);
  EXPECT_FALSE(Posted(54));
  EXPECT_EQ(RULES_offsideCounts.given, 0);
  ++BALL_state.kickSerial;
  g_ids.clear();
  PassAndTake(100.0f, 0.0f);
  EXPECT_TRUE(Posted(54));
  KICKOFF_reset();
}

TEST_F(OffsideTest, MarginsAtThePassAndAtTheReceptionDecide) {
  const struct Case {
    const char* name;
    float margin, back;
    bool marked, given;
  } cases[] = {
      {"well beyond the line", 100.0f, 0.0f, true, true},
      {"a close call at the pass", 20.0f, 0.0f, true, false},
      {"a close call the other side", -10.0f, 0.0f, true, false},
      {"onside at the pass", -60.0f, 0.0f, false, false},
      {"back 60: still offside", 100.0f, 60.0f, true, true},
      {"back 120: onside again", 100.0f, 220.0f, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_ids.clear();
    REFEREE_clearRecord();
    RULES_offsideCounts = OffsideCounts{};
    PassAndTake(c.margin, c.back);
    EXPECT_EQ(Posted(54), c.marked);
    EXPECT_EQ(RULES_offsideCounts.given, c.given ? 1 : 0);
    EXPECT_EQ(RULES_record.state == REFSTATE_OFFSIDE_CALL, c.given);
    if (c.given) {
      // A free kick for the defenders where he stood at the pass.
      EXPECT_EQ(RULES_foul.kind, FOUL_KIND_OFFSIDE);
      EXPECT_EQ(RULES_foul.offender, Receiver());
      EXPECT_EQ(RULES_foul.position[2], kLine + c.margin);
      EXPECT_EQ(AI_state.pendingRestart, GAMESTATE_FREEKICK);
      EXPECT_EQ(AI_state.restartTeam, 1);
      EXPECT_TRUE(Posted(2));
    }
    // The marks do not outlive the call.
    EXPECT_FALSE(RULES_isOffsideMarked(Receiver()));
    EXPECT_EQ(AI_teams[0].advantageFlag, 0);
  }
}

TEST_F(OffsideTest, NoMarksFromPenaltiesShootOutsOrWithOffsideOff) {
  const struct Case {
    const char* name;
    int gameState;
    int offsidesOff;  // -1: the key absent
    int option;
    bool marked;
  } cases[] = {
      {"in play", GAMESTATE_INPLAY, -1, 1, true},
      {"penalty", GAMESTATE_PENALTY, -1, 1, false},
      {"shoot-out", GAMESTATE_SHOOTOUT, -1, 1, false},
      {"option off", GAMESTATE_INPLAY, -1, 0, false},
      {"OFFSIDES_OFF 0 overrides the option", GAMESTATE_INPLAY, 0, 0, true},
      {"OFFSIDES_OFF 1", GAMESTATE_INPLAY, 1, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SettingsStore* s = SettingsStore::Instance();
    s->Shutdown();
    s->Init(SETTINGS_MAXKEYS, SETTINGS_block, SETTINGS_BLOCKSIZE);
    Set("OPTIONS/OFFSIDE", c.option);
    if (c.offsidesOff >= 0) Set("OFFSIDES_OFF", c.offsidesOff);
    AI_state.gameState = c.gameState;
    Place(Receiver(), 200.0f, kLine + 100.0f);
    BALL_state.intendedReceiver = Receiver();
    RULES_markOffsidePositions(Player(0, 4));
    EXPECT_EQ(RULES_isOffsideMarked(Receiver()), c.marked);
    EXPECT_EQ(AI_teams[0].advantageFlag, c.marked ? 1 : 0);
  }
}

// The 50 ticks after a throw-in's pick mark nobody; the pass after them is
// judged again.
TEST_F(OffsideTest, NoMarksInTheThrowInGrace) {
  THROWIN_reset();
  AI_clock.matchTick = 500;
  THROWIN_startGrace();
  Place(Receiver(), 200.0f, kLine + 100.0f);
  BALL_state.intendedReceiver = Receiver();
  for (const int32_t tick : {500, 549}) {
    AI_clock.matchTick = tick;
    RULES_markOffsidePositions(Player(0, 4));
    EXPECT_FALSE(RULES_isOffsideMarked(Receiver())) << tick;
    EXPECT_EQ(AI_teams[0].advantageFlag, 0) << tick;
  }
  AI_clock.matchTick = 550;
  RULES_markOffsidePositions(Player(0, 4));
  EXPECT_TRUE(RULES_isOffsideMarked(Receiver()));
  THROWIN_reset();
}

TEST_F(OffsideTest, DefendersAppealAtMostAsManyAsThereAre) {
  // Only the line player stands near the line and he is the nearest to
  // the receiver: nobody is left to appeal.
  for (int i = 2; i < AI_teams[1].playerCount; ++i) Place(Player(1, i), -1500.0f + 100.0f * i, -2000.0f);
  Place(Receiver(), 200.0f, kLine + 100.0f);
  RULES_offsideCounts = OffsideCounts{};
  RULES_triggerOffsideAppeals(1, Receiver());
  EXPECT_EQ(RULES_offsideCounts.appeals, 0);
  // Two more near the line: one or two of them appeal, with an arm action
  // scheduled.
  Place(Player(1, 2), 600.0f, kLine + 50.0f);
  Place(Player(1, 3), -600.0f, kLine - 50.0f);
  Player(1, 2)->scheduledCallback = Player(1, 3)->scheduledCallback = nullptr;
  RULES_triggerOffsideAppeals(1, Receiver());
  EXPECT_GE(RULES_offsideCounts.appeals, 1);
  EXPECT_LE(RULES_offsideCounts.appeals, 2);
  EXPECT_TRUE(Player(1, 2)->scheduledCallback == RULES_appealArmUp ||
              Player(1, 3)->scheduledCallback == RULES_appealArmUp);
}

}  // namespace
