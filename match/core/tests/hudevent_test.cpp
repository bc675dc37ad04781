// The HUD event queue and the power-bar displays.
#include "match/core/hudevent.h"

#include <gtest/gtest.h>

#include "match/core/aiframe.h"
#include "match/core/field.h"
#include "match/core/matchstate.h"
#include "match/core/matchapi.h"
#include "match/core/ballstate.h"
#include "match/core/teams.h"
#include "match/core/tests/team_setup.h"
#include "match/players/powerup.h"

namespace {

// Team x 11 + n for the first ten of each team; the eleventh has no slot.
int SlotLookup(int team, int32_t playerId) {
  const int n = playerId % 1000;
  return n < 10 ? team * 11 + n : -1;
}

class HudEventTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AI_hooks = AiHooks{nullptr, nullptr, SlotLookup};
    teamsetup::StartTeams();
    BALL_clearState();
    POWERUP_resetAll();
    AI_state = MatchState{};
    HUDEVENT_resetAll();
  }
  void TearDown() override {
    HUDEVENT_resetAll();
    AI_hooks = AiHooks{};
  }
  static int LiveCount() {
    int n = 0;
    for (int i = 0; i < HUDEVENT_COUNT; ++i) n += HUDEVENT_entries()[i].lifetime > 0;
    return n;
  }
  static int Visible() {
    HUDEVENT_rewind();
    int n = 0;
    while (HUDEVENT_next()) ++n;
    return n;
  }
};

TEST_F(HudEventTest, QueueCases) {
  MatchPlayer* a = &AI_players[3];
  MatchPlayer* b = &AI_players[14];
  MatchPlayer* noSlot = &AI_players[10];

  // Stored fields: slot by the lookup, 16-bit lifetimes, values.
  EXPECT_EQ(HUDEVENT_post(b, 12, 90, 7.0f), 1);
  const HudEvent& first = HUDEVENT_entries()[0];
  EXPECT_EQ(first.slot, 14);
  EXPECT_EQ(first.type, 12);
  EXPECT_EQ(first.lifetime, 90);
  EXPECT_EQ(first.value[0].f, 7.0f);
  EXPECT_EQ(HUDEVENT_post(nullptr, 23, 999999), 1);
  EXPECT_EQ(HUDEVENT_entries()[1].lifetime, 16959);
  EXPECT_EQ(HUDEVENT_entries()[1].initialLifetime, 16959);
  EXPECT_EQ(HUDEVENT_entries()[1].slot, -1);
  // A player without a slot posts and cancels nothing.
  EXPECT_EQ(HUDEVENT_post(noSlot, 2, 5), 0);
  EXPECT_EQ(HUDEVENT_cancel(noSlot, 2), 0);

  // Cancel: a null player removes only a null player's event of the type;
  // of two alike the lower index goes.
  EXPECT_EQ(HUDEVENT_post(a, 23, 5), 1);  // index 2
  EXPECT_EQ(HUDEVENT_post(a, 4, 5), 1);   // index 3
  EXPECT_EQ(HUDEVENT_post(a, 4, 6), 1);   // index 4
  EXPECT_EQ(HUDEVENT_cancel(nullptr, 23), 1);
  EXPECT_EQ(HUDEVENT_entries()[1].lifetime, 0);
  EXPECT_EQ(HUDEVENT_entries()[2].lifetime, 5);
  EXPECT_EQ(HUDEVENT_cancel(nullptr, 23), 0);
  EXPECT_EQ(HUDEVENT_cancel(a, 4), 1);
  EXPECT_EQ(HUDEVENT_entries()[3].lifetime, 0);
  EXPECT_EQ(HUDEVENT_entries()[4].lifetime, 6);
  // The freed entry is the next post's.
  EXPECT_EQ(HUDEVENT_post(a, 9, 1), 1);
  EXPECT_EQ(HUDEVENT_entries()[1].type, 9);

  // Full queue: a further post returns 0 and changes nothing.
  while (LiveCount() < HUDEVENT_COUNT) ASSERT_EQ(HUDEVENT_post(nullptr, 40, 3), 1);
  EXPECT_EQ(HUDEVENT_post(a, 41, 3), 0);
  for (int i = 0; i < HUDEVENT_COUNT; ++i) EXPECT_NE(HUDEVENT_entries()[i].type, 41);
  HUDEVENT_resetAll();
  EXPECT_EQ(LiveCount(), 0);
}

TEST_F(HudEventTest, ReadingCountingAndConsuming) {
  HUDEVENT_post(nullptr, 1, 1);  // lifetime 1: seen once
  HUDEVENT_post(nullptr, 2, 3);
  HUDEVENT_post(nullptr, 3, 3);
  EXPECT_EQ(Visible(), 3);
  // After the end the reader keeps answering null until a rewind.
  EXPECT_EQ(HUDEVENT_next(), nullptr);
  EXPECT_EQ(HUDEVENT_next(), nullptr);

  HUDEVENT_rewind();
  HUDEVENT_consume(HUDEVENT_next());  // hides type 1 for this tick
  EXPECT_EQ(Visible(), 2);
  HUDEVENT_rewind();
  HUDEVENT_next();
  HUDEVENT_consume(HUDEVENT_next());  // hides type 2 too
  EXPECT_EQ(Visible(), 1);

  HUDEVENT_tick();  // frees type 1, clears the consumed marks
  EXPECT_EQ(Visible(), 2);
  HUDEVENT_tick();
  HUDEVENT_tick();
  EXPECT_EQ(Visible(), 0);
  EXPECT_EQ(LiveCount(), 0);
}

// A reader's mark belongs to the event it hid: an entry freed by a cancel or
// a reset and taken by a new event shows that event in the same tick.
TEST_F(HudEventTest, ReusedEntryIsVisibleAtOnce) {
  for (int viaReset = 0; viaReset < 2; ++viaReset) {
    SCOPED_TRACE(viaReset ? "reset" : "cancel");
    HUDEVENT_post(nullptr, 7, 5);
    HUDEVENT_rewind();
    HUDEVENT_consume(HUDEVENT_next());
    if (viaReset)
      HUDEVENT_resetAll();
    else
      EXPECT_EQ(HUDEVENT_cancel(nullptr, 7), 1);
    HUDEVENT_post(nullptr, 8, 5);  // takes the freed first entry
    EXPECT_EQ(HUDEVENT_entries()[0].type, 8);
    EXPECT_EQ(Visible(), 1);
    HUDEVENT_resetAll();
  }
}

TEST_F(HudEventTest, PowerBars) {
  AI_teams[0].humanControllers = 1;
  AI_teams[0].attackDir = 0;  // attacks +z
  AI_state.gameState = GAMESTATE_INPLAY;
  HUDEVENT_resetAll();
  PowerBarDisplay& bar = *POWERBAR_getDisplay(0);
  EXPECT_EQ(bar.hasHuman, 1);

  // A level that grows is shown with its kind's mode; a level that stops
  // growing shows 0 and the fill fades.
  struct Step {
    float level;
    int kind;
    float value;
    int32_t mode;
    float alpha;
  };
  const Step steps[] = {
      {0.2f, 2, 0.2f, 2, 1.0f},
      {0.5f, 4, 0.5f, 1, 1.0f},
      {0.5f, 4, 0.5f, 1, 0.99f},  // released: the fill starts fading
      {0.0f, 0, 0.5f, 1, 0.98f},
  };
  for (const Step& s : steps) {
    POWERUP_setLevel(0, s.level);
    POWERUP_setKind(0, s.kind);
    POWERBAR_update();
    EXPECT_FLOAT_EQ(bar.value, s.value);
    EXPECT_EQ(bar.mode, s.mode);
    EXPECT_NEAR(bar.fillAlpha, s.alpha, 1e-6f);
  }
  EXPECT_FLOAT_EQ(POWERBAR_getDisplay(1)->fillAlpha, 0.0f);

  // Shooting range with hysteresis: on nearer than 1680, off beyond 1824.
  bar.fillAlpha = 0.0f;
  MatchPlayer* owner = &AI_players[9];
  BALL_state.owner = owner;
  struct Range {
    float z;
    int32_t flag;
  };
  const float hl = 5250.0f;
  FIELD_pitch.halfLength = hl;
  const Range ranges[] = {{hl - 1700.0f, 0}, {hl - 1600.0f, 1}, {hl - 1800.0f, 1}, {hl - 1830.0f, 0},
                          {-(hl - 1000.0f), 0}};  // own half: never
  for (const Range& r : ranges) {
    const float at[3] = {0.0f, 0.0f, r.z};
    owner->body->SetPosition(at);
    POWERBAR_update();
    EXPECT_EQ(bar.rangeFlag, r.flag) << r.z;
    EXPECT_EQ(bar.mode, r.flag);
  }
  // The range fade climbs while on and falls while off.
  const float near[3] = {0.0f, 0.0f, hl - 1000.0f};
  owner->body->SetPosition(near);
  for (int i = 0; i < 100; ++i) POWERBAR_update();
  EXPECT_FLOAT_EQ(bar.rangeFade, 1.0f);
  BALL_state.owner = &AI_players[12];  // the other team owns it
  POWERBAR_update();
  EXPECT_EQ(bar.rangeFlag, 0);
  EXPECT_NEAR(bar.rangeFade, 0.985f, 1e-6f);
}

}  // namespace
