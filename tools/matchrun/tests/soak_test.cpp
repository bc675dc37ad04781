// The soak's tick check (a number that is not one in the ball or a body, the
// ball below the ground) and its figures against the football targets.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "anim/body.h"
#include "anim/matchbody.h"
#include "match/core/ballstate.h"
#include "match/core/matchteam.h"
#include "match/players/controller.h"
#include "match/players/playertask.h"
#include "match/players/receivescratch.h"
#include "tools/matchrun/soak.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

struct Stage {
  BallState ball{};
  Animation::MatchBody bodies[3];
  MatchPlayer players[4]{};  // the last has no body
  Stage() {
    ball.position[0] = 100.0f;
    for (int i = 0; i < 3; ++i) {
      const float at[3] = {50.0f * static_cast<float>(i), 0.0f, 0.0f};
      bodies[i]->SetPosition(at);
      players[i].body = bodies[i].get();
    }
  }
  SoakCheck Check() const { return SOAK_checkState(ball, players, 4); }
};

TEST(SoakCheck, FindsTheBrokenNumberOrTheBallBelowTheGround) {
  const struct {
    const char* what;
    void (*breakIt)(Stage*);
    SoakFault fault;
    int player;
  } cases[] = {
      {"resting on the ground", [](Stage*) {}, SOAK_OK, -1},
      {"ball position", [](Stage* s) { s->ball.position[2] = kNaN; }, SOAK_BALL_NOT_FINITE, -1},
      {"ball velocity", [](Stage* s) { s->ball.velocity[1] = -kInf; }, SOAK_BALL_NOT_FINITE, -1},
      {"ball speed", [](Stage* s) { s->ball.horizontalSpeed = kNaN; }, SOAK_BALL_NOT_FINITE, -1},
      {"ball just below", [](Stage* s) { s->ball.position[1] = -0.01f; }, SOAK_BALL_UNDERGROUND, -1},
      {"body position",
       [](Stage* s) {
         const float at[3] = {kNaN, 0.0f, 0.0f};
         s->bodies[2]->SetPosition(at);
       },
       SOAK_BODY_NOT_FINITE, 2},
      {"body heading", [](Stage* s) { s->bodies[1]->SetHeading(kInf); }, SOAK_BODY_NOT_FINITE, 1},
      {"body speed", [](Stage* s) { s->bodies[0]->speed = kNaN; }, SOAK_BODY_NOT_FINITE, 0},
  };
  for (const auto& c : cases) {
    Stage s;
    c.breakIt(&s);
    const SoakCheck r = s.Check();
    EXPECT_EQ(r.fault, c.fault) << c.what;
    EXPECT_EQ(r.player, c.player) << c.what;
    EXPECT_STRNE(SOAK_faultText(r.fault), "unknown fault") << c.what;
  }
}

SoakMatch Played(int goalsHome, int goalsAway, int onTargetHome, int onTargetAway, int passesHome, int triedHome,
                 int possessionHome, int corners) {
  SoakMatch m;
  m.goals[0] = goalsHome;
  m.goals[1] = goalsAway;
  m.onTarget[0] = onTargetHome;
  m.onTarget[1] = onTargetAway;
  m.passes[0] = passesHome;
  m.passAttempts[0] = triedHome;
  m.possession[0] = possessionHome;
  m.possession[1] = 100 - possessionHome;
  m.fouls[1] = 2;
  m.corners[0] = corners;
  m.throwIns = 9;
  return m;
}

// The carrier watch: one CPU owner on one flight for more than 1,000 ticks
// of play is caught; a touch (a new flight), another owner, a human owner
// or a tick out of play starts the count again.
TEST(SoakCarry, ACpuOwnerWhoNeverTouchesTheBallIsCaught) {
  Stage st;
  HumanController pad{};
  st.players[1].controller = &pad;
  struct Step {
    const char* what;
    int tick;
    int owner;  // -1: nobody
    int32_t serial;
    bool inPlay;
    bool stuck;
  };
  const Step steps[] = {
      {"takes the ball", 0, 0, 5, true, false},
      {"1,000 ticks on", 1000, 0, 5, true, false},
      {"one more", 1001, 0, 5, true, true},
      {"a touch starts again", 1002, 0, 6, true, false},
      {"out of play", 1500, 0, 6, false, false},
      {"back in play", 1501, 0, 6, true, false},
      {"1,000 ticks after", 2502, 0, 6, true, true},
      {"another owner", 2503, 2, 6, true, false},
      {"a human owner is no CPU carrier", 2504, 1, 6, true, false},
      {"for ever", 9000, 1, 6, true, false},
      {"a loose ball", 9001, -1, 6, true, false},
      {"nobody for ever", 12000, -1, 6, true, false},
  };
  SoakCarry carry;
  for (const Step& s : steps) {
    st.ball.owner = s.owner >= 0 ? &st.players[s.owner] : nullptr;
    st.ball.kickSerial = s.serial;
    EXPECT_EQ(SOAK_carrierStuck(&carry, st.ball, s.tick, s.inPlay), s.stuck) << s.what;
  }
}

TEST(SoakTally, TargetsAreMeansAndSharesOverTheMatches) {
  SoakTally tally;
  // The away side never passes: its completion does not count as 0%.
  tally.Add(Played(3, 1, 4, 2, 70, 100, 60, 3));
  tally.Add(Played(0, 0, 1, 0, 50, 100, 30, 0));
  SoakTarget t[SOAK_TARGETS];
  tally.Targets(t);
  EXPECT_DOUBLE_EQ(t[0].value, 2.0);  // goals
  EXPECT_TRUE(t[0].Met());
  EXPECT_DOUBLE_EQ(t[1].value, 50.0);  // both on target in half: not "most"
  EXPECT_FALSE(t[1].Met());
  EXPECT_DOUBLE_EQ(t[2].value, 60.0);  // completion, the sides that passed
  EXPECT_TRUE(t[2].Met());
  EXPECT_DOUBLE_EQ(t[3].value, 45.0);
  EXPECT_DOUBLE_EQ(t[4].value, 55.0);
  EXPECT_TRUE(t[5].Met());   // fouls in every match
  EXPECT_FALSE(t[6].Met());  // a match without a corner
  EXPECT_TRUE(t[7].Met());   // throw-ins
  EXPECT_EQ(tally.Matches(), 2);
  EXPECT_EQ(tally.Breaches(), 0);
}

// Fouls, corners and throw-ins come at a rate, so a match now and then
// goes without one: each is met in at least 95 of 100 matches.
TEST(SoakTally, EventTargetsAskForAtLeast95In100Matches) {
  const struct {
    int without;  // of 20 matches, those without the event
    bool met;
  } cases[] = {{0, true}, {1, true}, {2, false}};
  for (const auto& c : cases) {
    // Targets 5, 6 and 7: fouls, corners, throw-ins; each case takes the
    // event from the first `without` matches, the others' kept.
    for (int row = 5; row <= 7; ++row) {
      SoakTally tally;
      for (int i = 0; i < 20; ++i) {
        SoakMatch m = Played(1, 1, 1, 1, 10, 12, 50, 2);
        if (i < c.without) {
          if (row == 5) m.fouls[0] = m.fouls[1] = 0;
          if (row == 6) m.corners[0] = m.corners[1] = 0;
          if (row == 7) m.throwIns = 0;
        }
        tally.Add(m);
      }
      SoakTarget t[SOAK_TARGETS];
      tally.Targets(t);
      for (int other = 5; other <= 7; ++other)
        EXPECT_EQ(t[other].Met(), other == row ? c.met : true) << t[other].name << ", without " << c.without;
    }
  }
}

// Each event's rate comes from its own count, over 90 minutes of the
// periods' play summed over the matches, beside football's own.
TEST(SoakTally, EventRatesAreByNinetyMinutesOfPlay) {
  SoakTally tally;
  for (int i = 0; i < 2; ++i) {
    SoakMatch m;
    m.fouls[0] = 1, m.fouls[1] = 2 + i;  // 3 and 4
    m.freeKicks = 5;
    m.corners[1] = 6;
    m.throwIns = 7;
    m.goalKicks = 8;
    m.yellows[0] = 1;
    m.offsides[1] = 2;
    m.minutes = i == 0 ? 6.0 : 12.0;  // 9 a match: per 90 is ten times a match
    tally.Add(m);
  }
  SoakRate r[SOAK_RATES];
  tally.Rates(r);
  const struct {
    const char* name;
    double perMatch, football;
  } want[SOAK_RATES] = {{"fouls", 3.5, 22},    {"free kicks", 5, 24},        {"corners", 6, 10}, {"throw-ins", 7, 42},
                        {"goal kicks", 8, 16}, {"yellow cards", 1, 3.75}, {"offsides", 2, 4}};
  for (int i = 0; i < SOAK_RATES; ++i) {
    EXPECT_STREQ(r[i].name, want[i].name);
    EXPECT_DOUBLE_EQ(r[i].perMatch, want[i].perMatch) << want[i].name;
    EXPECT_DOUBLE_EQ(r[i].per90, 10 * want[i].perMatch) << want[i].name;
    EXPECT_DOUBLE_EQ(r[i].Ratio(), 10 * want[i].perMatch / want[i].football) << want[i].name;
  }
  // Without minutes of play a rate is 0, not a division by nothing.
  SoakTally none;
  none.Add(SoakMatch{});
  none.Rates(r);
  for (const SoakRate& rate : r) EXPECT_EQ(rate.per90, 0.0) << rate.name;
}

std::string Printed(const SoakTally& tally) {
  std::FILE* out = std::tmpfile();
  if (!out) return {};
  tally.Print(out);
  std::rewind(out);
  std::string text;
  char chunk[1024];
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, out)) > 0;) text.append(chunk, n);
  std::fclose(out);
  return text;
}

// The counts are set against the minutes the ball was in play (the clock's
// 50 ticks a second), summed over the matches, not against the matches or
// the ticks; a run without play prints zero rates rather than dividing by
// nothing.
TEST(SoakTally, RatesAreByTheMinuteOfPlay) {
  struct Case {
    const char* what;
    int inPlay[2];  // ticks of play of the two matches (none: no match)
    const char* line;
  } cases[] = {
      {"no matches", {-1, -1}, "ball in play 0.00 minutes a match; a minute in play: corners 0.000, throw-ins 0.000, "
                               "goals 0.000, shots 0.000"},
      {"one and three minutes", {3000, 9000},
       "ball in play 2.00 minutes a match; a minute in play: corners 0.500, throw-ins 2.250, goals 0.250, shots 1.250"},
      {"no play", {0, 0}, "ball in play 0.00 minutes a match; a minute in play: corners 0.000, throw-ins 0.000"},
  };
  for (const Case& c : cases) {
    SoakTally tally;
    for (int i = 0; i < 2; ++i) {
      if (c.inPlay[i] < 0) continue;
      // 1 goal, 2 corners, 9 throw-ins and 5 shots over both matches.
      SoakMatch m = Played(i == 0 ? 1 : 0, 0, 0, 0, 10, 12, 50, i == 0 ? 2 : 0);
      m.shots[0] = i == 0 ? 2 : 3;
      m.throwIns = i == 0 ? 9 : 0;
      m.inPlayTicks = c.inPlay[i];
      tally.Add(m);
    }
    const std::string text = Printed(tally);
    EXPECT_NE(text.find(c.line), std::string::npos) << c.what << "\n" << text;
  }
}

// Penalties and own-area fouls are summed over the matches by side, home
// first, and never swapped between the two.
TEST(SoakTally, PenaltiesAndOwnAreaFoulsKeepTheirSide) {
  SoakTally tally;
  for (int i = 0; i < 2; ++i) {
    SoakMatch m = Played(0, 0, 0, 0, 10, 12, 50, 1);
    m.penaltiesWon[0] = i == 0 ? 2 : 1;
    m.ownAreaFouls[1] = 2;
    m.ownAreaFouls[0] = i;
    tally.Add(m);
  }
  const std::string text = Printed(tally);
  EXPECT_NE(text.find("penalties won: home 3, away 0; fouls in the offender's own penalty area: by home 1, by away 4"),
            std::string::npos)
      << text;
}

TEST(SoakTally, BreachesAreCountedAndNamed) {
  SoakTally tally;
  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  tally.Breach(out, 7, 1234, SOAK_faultText(SOAK_BODY_NOT_FINITE), 5);
  tally.Print(out);
  std::rewind(out);
  std::string text;
  char chunk[1024];
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, out)) > 0;) text.append(chunk, n);
  std::fclose(out);
  EXPECT_EQ(tally.Breaches(), 1);
  EXPECT_NE(text.find("seed 7 tick 1234"), std::string::npos) << text;
  EXPECT_NE(text.find("(player 5)"), std::string::npos) << text;
  EXPECT_NE(text.find("breaches 1"), std::string::npos) << text;
}

// A behaviour no match of the run met is a breach that names it; one met
// in any single match is enough, and a run without matches has nothing to
// check. The behaviours met only now and then are no breach when no match
// met them.
TEST(SoakTally, ABehaviourNoMatchMetIsABreach) {
  SoakTally tally;
  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(tally.CheckBehaviours(out), 0) << "no matches yet";
  SoakMatch first = Played(1, 0, 1, 1, 10, 12, 50, 1), second = first;
  for (int i = 0; i < SOAK_BEHAVIOURS; ++i) first.behaviours[i] = i % 2 ? 0 : 3;
  for (int i = 0; i < SOAK_BEHAVIOURS; ++i) second.behaviours[i] = i == 1 ? 1 : 0;
  tally.Add(first);
  tally.Add(second);
  // Odd behaviours but the second (index 1) were met by neither match.
  const int unmet = SOAK_BEHAVIOURS / 2 - 1;
  EXPECT_EQ(tally.CheckBehaviours(out), unmet);
  EXPECT_EQ(tally.Breaches(), unmet);
  std::rewind(out);
  char text[4096] = {};
  const size_t n = std::fread(text, 1, sizeof text - 1, out);
  std::fclose(out);
  text[n] = 0;
  for (int i = 0; i < SOAK_BEHAVIOURS; ++i) {
    const std::string line = std::string("no ") + SOAK_BEHAVIOUR_NAMES[i] + " in 2 matches";
    EXPECT_EQ(std::strstr(text, line.c_str()) != nullptr, i % 2 == 1 && i != 1) << line;
  }
  for (int i = 0; i < SOAK_SIGHTINGS; ++i)
    EXPECT_EQ(std::strstr(text, SOAK_SIGHTING_NAMES[i]), nullptr) << SOAK_SIGHTING_NAMES[i];
}

// The kick follower: a CPU kick asked with the ball at his feet is counted
// once, as started at once or after a wait, and then struck or ended by the
// first cause that holds. Player 0 kicks; 1 is his teammate, 2 an opponent.
TEST(SoakKicks, EachRequestFromTheFeetEndsOnce) {
  struct Tick {
    int task;
    uint8_t requested, started, foot;
    int32_t action, touches, requestTick;
    int owner, serial, lastKicker;
    bool inPlay;
  };
  constexpr int kNone = -1;
  constexpr int kPass = RECEIVE_ACTION_PASS, kShot = RECEIVE_ACTION_SHOT;
  const Tick open{TASK_RECEIVE, 1, 0, 0, kShot, 1, 10, 0, 5, 0, true};
  const Tick struck{TASK_RECEIVE, 1, 1, 1, kShot, 1, 10, kNone, 6, 0, true};
  auto with = [](Tick t, void (*change)(Tick*)) {
    change(&t);
    return t;
  };
  const Tick startedAfter = with(open, [](Tick* t) { t->started = 1, t->foot = 1, t->requestTick = 12; });
  const struct Case {
    const char* what;
    bool human;
    Tick ticks[4];
    int count;
    // For the shot: waited, started at once, started after the wait, struck;
    // the end of a wait never started and of a kick started and not struck.
    int waited, atOnce, startedAfter, struck;
    int unstarted, unstruck;
  } cases[] = {
      {"waits two ticks, starts and strikes", false, {open, open, startedAfter, with(struck, [](Tick* t) { t->requestTick = 12; })}, 4,
       1, 0, 1, 1, kNone, kNone},
      {"starts at once, strikes, and is not counted again before the reception ends", false,
       {with(open, [](Tick* t) { t->started = 1, t->foot = 1; }), struck, struck}, 3, 0, 1, 0, 1, kNone, kNone},
      {"his own touch while he waits, then his choice takes it back", false,
       {open, with(open, [](Tick* t) { t->serial = 6; }), with(open, [](Tick* t) { t->serial = 6, t->requested = 0; })}, 3,
       1, 0, 0, 0, SOAKKICK_WITHDRAWN, kNone},
      {"an opponent pokes it away while he waits", false,
       {open, with(open, [](Tick* t) { t->task = 3, t->owner = kNone, t->serial = 6, t->lastKicker = 2; })}, 2, 1, 0, 0, 0,
       SOAKKICK_OPPONENT, kNone},
      {"a teammate takes it", false, {open, with(open, [](Tick* t) { t->task = 3, t->owner = 1; })}, 2, 1, 0, 0, 0,
       SOAKKICK_TEAMMATE, kNone},
      {"a shot asked again as a pass", false, {open, with(open, [](Tick* t) { t->action = kPass; })}, 2, 1, 0, 0, 0,
       SOAKKICK_REPLACED, kNone},
      {"the reception ends with the ball his", false, {open, with(open, [](Tick* t) { t->task = 29; })}, 2, 1, 0, 0, 0,
       SOAKKICK_TASK, kNone},
      {"brought down in the kick", false, {startedAfter, with(startedAfter, [](Tick* t) { t->task = 7; })}, 2, 0, 1, 0, 0,
       kNone, SOAKKICK_BROUGHT_DOWN},
      {"play stops in the kick", false, {startedAfter, with(startedAfter, [](Tick* t) { t->task = 29, t->inPlay = false; })},
       2, 0, 1, 0, 0, kNone, SOAKKICK_STOPPAGE},
      {"a ball still coming to him is met first time, not from the feet", false,
       {with(open, [](Tick* t) { t->touches = 0, t->owner = kNone; }), with(struck, [](Tick* t) { t->foot = 0; })}, 2, 0,
       0, 0, 0, kNone, kNone},
      {"a human's kick is his own", true, {open, struck}, 2, 0, 0, 0, 0, kNone, kNone},
  };
  for (const Case& c : cases) {
    Stage st;
    MatchTeam teams[2]{};
    teams[1].side = 1;
    HumanController pad{};
    for (int i = 0; i < 3; ++i) st.players[i].team = &teams[i == 2 ? 1 : 0];
    if (c.human) st.players[0].controller = &pad;
    SoakKickWatch watch;
    for (int k = 0; k < c.count; ++k) {
      const Tick& t = c.ticks[k];
      MatchPlayer& p = st.players[0];
      p.task = t.task;
      ReceptionScratch* s = RECEIVE_scratch(&p);
      s->kickRequested = t.requested;
      s->kickStarted = t.started;
      s->footKick = t.foot;
      s->action = t.action;
      s->touchCount = t.touches;
      s->requestTick = t.requestTick;
      st.ball.owner = t.owner == kNone ? nullptr : &st.players[t.owner];
      st.ball.kickSerial = t.serial;
      st.ball.lastKicker = t.lastKicker == kNone ? nullptr : &st.players[t.lastKicker];
      SOAK_watchKicks(&watch, st.ball, st.players, 4, 100 + k, t.inPlay);
    }
    const SoakKickCounts& n = watch.counts;
    constexpr int shot = 2;
    EXPECT_EQ(n.waited[shot], c.waited) << c.what;
    EXPECT_EQ(n.atOnce[shot], c.atOnce) << c.what;
    EXPECT_EQ(n.asked[shot], c.waited + c.atOnce) << c.what;
    EXPECT_EQ(n.startedAfter[shot], c.startedAfter) << c.what;
    EXPECT_EQ(n.struck[shot], c.struck) << c.what;
    for (int e = 0; e < SOAKKICK_ENDS; ++e) {
      EXPECT_EQ(n.unstarted[shot][e], e == c.unstarted ? 1 : 0) << c.what << ": " << SOAK_KICK_END_NAMES[e];
      EXPECT_EQ(n.unstruck[shot][e], e == c.unstruck ? 1 : 0) << c.what << ": " << SOAK_KICK_END_NAMES[e];
    }
  }
}

}  // namespace
