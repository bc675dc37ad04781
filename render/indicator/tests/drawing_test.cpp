// Drawing the indicators on the recording device: what an element becomes
// in the sprite array (corner colours and mirroring, the end alignment,
// skipped quads), the player arrows' frame counters and the off-screen
// rule, and the handler rules the layouts rely on (controller colours,
// timer bands, the shoot-out board, power bars, captions, icon circles).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "frontend/standin_region.h"
#include "jex/standin_userfunctions.h"
#include "match/core/aiframe.h"
#include "match/core/hashstate.h"
#include "match/core/hudevent.h"
#include "match/core/matchteam.h"
#include "match/rules/setplaydeliver.h"
#include "platform/settings.h"
#include "presentation/standin_hudtexts.h"
#include "render/indicator/hudstate.h"
#include "render/indicator/indicator.h"
#include "render/indicator/layout.h"
#include "render/indicator/stringshape.h"
#include "render/indicator/teams.h"
#include "render/indicator/tests/hud_sprites.h"
#include "render/indicator/textrecord.h"
#include "render/rm/sceneupdate.h"
#include "render/rm/varblock.h"
#include "render/sgr/drawarray.h"
#include "render/sgr/frame.h"
#include "render/sgr/tests/recording_renderer.h"

namespace {

// Static, like the loaded file, so the records' 32-bit words hold them.
IndicatorElement g_drawn[RMINDICATOR_TYPES][16];

class IndicatorDrawingTest : public RecordingRendererTest {
 protected:
  void SetUp() override {
    RecordingRendererTest::SetUp();
    std::memset(g_drawn, 0, sizeof g_drawn);
    hudsprites::Start();
    HUDEVENT_resetAll();
    RM_scene.hud = RMHudState{};
    RM_scene.caption = RMCaption{};
    HudSetPlayCountdown = HudSetPlayCountdownRecord{};
    DIRECTOR_standinHudTexts() = DirectorHudTexts{};
    FE_setStandinRegionFlag(false);
  }
  void TearDown() override {
    RMINDICATOR_state().indicators = SpriteArray{};
    RMINDICATOR_purge(nullptr, nullptr);
    SGRDA_freeAll();
    HUDEVENT_resetAll();
    AI_setHooks(nullptr, nullptr, nullptr);
    RMINDICATOR_setTextSource(nullptr);
    SettingsStore::Instance()->Shutdown();
    RecordingRendererTest::TearDown();
  }

  // A quad element of 100 x 20 at the anchor, corner colours 1..4 apart.
  static IndicatorElement& Quad(int type, int slot, int id) {
    IndicatorElement& e = g_drawn[type][slot];
    e.id = id;
    e.width = 100.0f;
    e.height = 20.0f;
    e.hscale = e.vscale = e.uextent = e.vextent = 1.0f;
    e.colours[0] = 0x11111111u;
    e.colours[1] = 0x22222222u;
    e.colours[2] = 0x33333333u;
    e.colours[3] = 0x44444444u;
    IndicatorLayout* l = RMINDICATOR_getLayout(type);
    l->elements[l->count++] = &e;
    return e;
  }
  static IndicatorElement& Text(int type, int slot, int id) {
    return hudsprites::AsText(Quad(type, slot, id));
  }
  static IndicatorElement Run(int type, const IndicatorElement& e, float a = 0, float b = 0, float c = 0,
                              float d = 0) {
    return hudsprites::Run(type, e, a, b, c, d);
  }
  static bool Hidden(const IndicatorElement& e) { return hudsprites::Hidden(e); }
  static int Quads() { return RMINDICATOR_state().indicators.used / 2; }
  static uint32_t CornerColour(int quad, int corner) {
    return hudsprites::Sprites().colours[6 * quad + hudsprites::kVertex[corner]];
  }
  static float CornerX(int quad, int corner) {
    return hudsprites::Sprites().xy[4 * (6 * quad + hudsprites::kVertex[corner])];
  }
};

TEST_F(IndicatorDrawingTest, QuadsTakeTheirCornersAlignmentAndSkips) {
  struct Case {
    const char* what;
    uint32_t flags;
    float hscale;
    int quads;
    uint32_t corners[4];  // the sprite's corner colours (ARGB)
    float left;
  } cases[] = {
      // Corner colours 0, 3, 2, 1 (2, 1, 0, 3 mirrored), each RGBA turned to ARGB.
      {"plain", 0, 1.0f, 1, {0x11111111u, 0x44444444u, 0x33333333u, 0x22222222u}, 270.0f},
      {"mirrored", INDICATOR_MIRROR, 1.0f, 1, {0x33333333u, 0x22222222u, 0x11111111u, 0x44444444u}, 270.0f},
      // Half the width, kept to the box's right.
      {"end-aligned",
       INDICATOR_ALIGNEND,
       0.5f,
       1,
       {0x11111111u, 0x44444444u, 0x33333333u, 0x22222222u},
       320.0f},
      {"below scale 0.01", 0, 0.009f, 0, {}, 0.0f},
      {"hidden", INDICATOR_HIDDEN, 1.0f, 0, {}, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RMINDICATOR_clearLayouts();
    IndicatorElement& e = Quad(12 + 1, 0, 99);  // type 13 leaves an unnamed id as authored
    e.flags = c.flags;
    e.hscale = c.hscale;
    e.colours[0] = 0x11111111u;
    IndicatorLayout* l = RMINDICATOR_getLayout(13);
    l->anchorX = 320.0f;
    l->anchorY = 240.0f;
    RMDA_begin(&RMINDICATOR_state().indicators);
    RMINDICATOR_drawIndicator(13, nullptr, 0, 0, 0, 0);
    ASSERT_EQ(Quads(), c.quads);
    if (!c.quads) continue;
    // Type 13's rule raises every element by 20 and centres handled ones;
    // id 99 is not handled: only the rise.
    for (int k = 0; k < 4; ++k) EXPECT_EQ(CornerColour(0, k), c.corners[k]) << k;
    EXPECT_FLOAT_EQ(CornerX(0, 0), c.left);
  }
}

TEST_F(IndicatorDrawingTest, TheSafeAreasEdgeCountsAsOffTheScreen) {
  RM_vars.player[3].visible = 1;
  const float* s = RMINDICATOR_state().safe;
  struct Case {
    float x, y;
    bool on;
  } cases[] = {
      {s[0] + 1, s[1] + 1, true}, {s[0], 100, false},        {100, s[1], false},
      {s[0] + s[2], 100, false},  {100, s[1] + s[3], false}, {320, 240, true},
  };
  for (const Case& c : cases) EXPECT_EQ(RMINDICATOR_isOnScreen(3, c.x, c.y), c.on) << c.x << ", " << c.y;
  RM_vars.player[3].visible = 0;
  EXPECT_FALSE(RMINDICATOR_isOnScreen(3, 320, 240)) << "a figure not drawn";
}

int SlotOfPlayer(int, int id) { return id; }

TEST_F(IndicatorDrawingTest, ArrowFramesCountForOnePlayerAndAnotherResets) {
  AI_setHooks(nullptr, nullptr, SlotOfPlayer);
  RM_scene.hud.popupsShown = 1;
  // The camera looks down -z from the origin: these players stand in view.
  for (int slot : {3, 4}) {
    RM_vars.player[slot].position = MathVec3{0.0f, -140.0f, -2000.0f};
    RM_vars.player[slot].visible = 1;
  }
  Quad(0, 0, 1);
  MatchPlayer three{}, four{};
  three.playerId = 3;
  four.playerId = 4;
  const RMIndicatorState& s = RMINDICATOR_state();
  struct Step {
    MatchPlayer* player;
    int frames;
  } steps[] = {{&three, 0}, {&three, 1}, {&three, 2}, {&four, 0}, {&four, 1}};
  for (const Step& step : steps) {
    HUDEVENT_resetAll();
    ASSERT_EQ(HUDEVENT_post(step.player, 2, 1, 0.0f), 1);
    RMINDICATOR_drawHudEvents();
    EXPECT_EQ(s.arrowSlot[0], step.player->playerId);
    EXPECT_EQ(s.arrowFrames[0], step.frames);
  }
  // Off the screen: the off-screen arrow instead, and no count.
  RM_vars.player[4].position = MathVec3{0.0f, 0.0f, 2000.0f};
  HUDEVENT_resetAll();
  HUDEVENT_post(&four, 2, 1, 0.0f);
  Quad(24, 0, 1);
  RMDA_begin(&RMINDICATOR_state().indicators);
  RMINDICATOR_drawHudEvents();
  EXPECT_EQ(s.arrowFrames[0], 1);
  EXPECT_EQ(Quads(), 1);
}

TEST_F(IndicatorDrawingTest, ArrowsTakeTheControllerColourAndFadeAfter20Frames) {
  IndicatorElement& outline = Quad(0, 0, 1);
  IndicatorElement& fill = Quad(0, 1, 2);
  RMIndicatorState& s = RMINDICATOR_state();
  s.arrowType = 0;
  s.arrowFrames[0] = 0;
  // Port 0 is colour index 6, 0xffa00000, as RGBA.
  EXPECT_EQ(Run(0, fill, 0.0f).colours[3], 0xA00000FFu);
  EXPECT_EQ(Run(0, outline, 0.0f).colours[0], 0x11111111u);
  struct Case {
    int frames;
    uint32_t alpha;
  } cases[] = {{20, 0xFF}, {21, 0xFF & 234}, {100, 155}, {300, 85}};
  for (const Case& c : cases) {
    s.arrowFrames[0] = c.frames;
    EXPECT_EQ(Run(0, fill, 0.0f).colours[2] & 0xFFu, c.alpha) << c.frames;
  }
}

TEST_F(IndicatorDrawingTest, TimerSegmentsShowTheDeliveryCountdownByBandsWithTheUpperBoundInclusive) {
  // The countdown of the side taking a delivery drives its own timer (left
  // for team 0, right for team 1); the other timers stay empty.
  for (int type = 21; type <= 23; ++type)
    for (int n = 0; n < 16; ++n) Quad(type, n, n);
  struct Case {
    int value;
    int shown;  // the segment shown, -1 none
  } cases[] = {{100, 0}, {88, 0}, {87, 1}, {13, 6}, {12, 7}, {1, 7}, {0, -1}};
  for (int team : {0, 1}) {
    for (const Case& c : cases) {
      HudSetPlayCountdown = HudSetPlayCountdownRecord{};
      HudSetPlayCountdown.state = 2 + team;
      HudSetPlayCountdown.value[team] = c.value;
      HudSetPlayCountdown.value[1 - team] = 50;  // the other side's leftover: never shown
      EXPECT_EQ(SETPLAY_getTimer().display, 2 + team);
      for (int type = 21; type <= 23; ++type) {
        const bool own = type == 22 + team;
        for (int n = 0; n < 16; ++n) {
          const IndicatorElement e = Run(type, g_drawn[type][n]);
          EXPECT_EQ(!Hidden(e), own && n % 8 == c.shown)
              << "team " << team << " value " << c.value << " type " << type << " segment " << n;
          if (n >= 8) EXPECT_EQ(e.colours[0], 0xA00000FFu);
        }
      }
    }
  }
  HudSetPlayCountdown.state = 0;
  EXPECT_EQ(SETPLAY_getTimer().display, 0);
}

TEST_F(IndicatorDrawingTest, TheShootoutBoardCountsScoredKicksAndMarksThemByRegion) {
  const int kicks[5] = {1, 1, 2, 0, 0};
  std::memcpy(RM_scene.hud.markerDisplay[0], kicks, sizeof kicks);
  IndicatorElement& count = Text(20, 0, 14);
  IndicatorElement& scored = Text(20, 1, 15);
  IndicatorElement& missed = Text(20, 2, 17);
  IndicatorElement& none = Text(20, 3, 18);
  struct Case {
    bool roa;
    const char* scored;
    const char* missed;
  } cases[] = {{false, "X", "0"}, {true, "0", "X"}};
  for (const Case& c : cases) {
    FE_setStandinRegionFlag(c.roa);
    Run(20, count);
    EXPECT_STREQ(count.record->text, "2");
    Run(20, scored);
    EXPECT_STREQ(scored.record->text, c.scored);
    Run(20, missed);
    EXPECT_STREQ(missed.record->text, c.missed);
    EXPECT_TRUE(Hidden(Run(20, none)));
  }
}

TEST_F(IndicatorDrawingTest, PowerBarsFillByModeAndFade) {
  for (int id : {1, 2, 3, 4, 50, 51, 9}) Quad(7, id == 50 ? 5 : id == 51 ? 6 : id == 9 ? 7 : id - 1, id);
  PowerBarDisplay* p = POWERBAR_getDisplay(0);
  p->direction = 1;  // side 0 on the left
  p->mode = 1;
  p->value = 0.8f;
  p->rangeFade = 0.5f;
  p->fillAlpha = 0.5f;
  auto element = [](int id) -> IndicatorElement& {
    for (IndicatorElement& e : g_drawn[7])
      if (e.id == id && e.width > 0) return e;
    return g_drawn[7][15];
  };
  EXPECT_FLOAT_EQ(Run(7, element(4)).hscale, 0.5f);  // min(0.8, 1 - 0.5)
  EXPECT_FLOAT_EQ(Run(7, element(2)).hscale, 0.8f);
  const IndicatorElement second = Run(7, element(51));
  EXPECT_FLOAT_EQ(second.hscale, 0.5f);
  EXPECT_TRUE(second.flags & INDICATOR_ALIGNEND);
  EXPECT_TRUE(Hidden(Run(7, element(1))));                      // modes 2 and 3 only
  EXPECT_EQ(Run(7, element(2)).colours[0] & 0xFFu, 0x11u / 2);  // faded by the opacity
  EXPECT_EQ(Run(7, element(9)).colours[0], 0x11111111u);        // not a bar element
  p->mode = 0;
  EXPECT_TRUE(Hidden(Run(7, element(9)))) << "no bar shown";
  POWERBAR_reset();
}

TEST_F(IndicatorDrawingTest, ACaptionWithoutFadeInIsOpaqueAtOnce) {
  IndicatorElement& clock = Quad(32, 0, 6);
  IndicatorElement& text = Text(32, 1, 11);
  clock.colours[0] = 0xFFFFFFFFu;
  RM_scene.caption.duration = 120.0f;
  RM_scene.caption.fadeIn = 0.0f;
  RM_scene.caption.fadeOut = 30.0f;
  std::strcpy(RM_scene.caption.text[0], "Kick-off");
  EXPECT_EQ(Run(32, clock).colours[0], 0xFFFFFFFFu);
  const IndicatorElement t = Run(32, text);
  EXPECT_FLOAT_EQ(t.textColour[3], 1.0f);
  EXPECT_STREQ(text.record->text, "Kick-off");
  // With a fade-in of 30 the first frame (clock 1) is 1/30 in.
  RMINDICATOR_resetForTests();
  RM_scene.caption.fadeIn = 30.0f;
  EXPECT_EQ(Run(32, clock).colours[0] & 0xFFu, static_cast<uint32_t>(255.0f / 30.0f));
  // No caption: every element hides.
  RM_scene.caption.duration = 0.0f;
  EXPECT_TRUE(Hidden(Run(32, text)));
}

TEST_F(IndicatorDrawingTest, OffScreenIconsUseTheSizeElement3Remembered) {
  IndicatorElement& three = Quad(13, 0, 3);
  three.width = 40.0f;
  three.x = 6.0f;
  IndicatorElement& one = Quad(13, 1, 1);
  // Off screen (b 1), the player's own marker (d 1), direction 0: element 3
  // remembers 40 and 6, element 1 stands at (-(20 + 3), 0) and rises by 20.
  const IndicatorElement pointer = Run(13, three, 0.0f, 1.0f, 0.0f, 1.0f);
  EXPECT_FALSE(Hidden(pointer));
  EXPECT_EQ(RMINDICATOR_state().iconWidth, 40);
  const IndicatorElement placed = Run(13, one, 0.0f, 1.0f, 0.0f, 1.0f);
  EXPECT_FLOAT_EQ(placed.x, -23.0f);
  EXPECT_NEAR(placed.y, 20.0f, 1e-4f);
  EXPECT_TRUE(placed.centred);
  // A quarter turn puts it at (0, 23), then 20 higher.
  const IndicatorElement turned = Run(13, one, 0.25f, 1.0f, 0.0f, 1.0f);
  EXPECT_NEAR(turned.x, 0.0f, 1e-4f);
  EXPECT_NEAR(turned.y, 43.0f, 1e-4f);
  // On the screen element 3 hides.
  EXPECT_TRUE(Hidden(Run(13, three, 0.0f, 0.0f, 0.0f, 1.0f)));
}

TEST_F(IndicatorDrawingTest, TextElementsDrawAsImagesReRenderedOnlyOnChange) {
  IndicatorElement& t = Text(16, 0, 10);
  DIRECTOR_standinHudTexts().optionTextIds[0] = 4242;
  const int before = JexUserFunctions::Counts().texts;
  for (int frame = 0; frame < 3; ++frame) RMINDICATOR_drawIndicator(16, nullptr, 0.0f, 0, 0, 0);
  // The selected option carries the two-space prefix; drawn once.
  EXPECT_STREQ(t.record->text, "text 4242");
  ASSERT_TRUE(t.state);
  EXPECT_STREQ(t.state->text, "  text 4242");
  EXPECT_EQ(JexUserFunctions::Counts().texts - before, 1);
  // Another option selected: the plain text at half alpha, rendered again.
  RMINDICATOR_drawIndicator(16, nullptr, 1.0f, 0, 0, 0);
  EXPECT_STREQ(t.state->text, "text 4242");
  EXPECT_FLOAT_EQ(t.state->colour[3], 0.5f);
  EXPECT_EQ(JexUserFunctions::Counts().texts - before, 2);
  // Hidden: its state goes.
  t.flags |= INDICATOR_HIDDEN;
  RMINDICATOR_drawIndicator(16, nullptr, 1.0f, 0, 0, 0);
  EXPECT_FALSE(t.state);
}

}  // namespace

namespace {

TEST_F(IndicatorDrawingTest, ThePopupSwitchesHoldTheirPanels) {
  AI_setHooks(nullptr, nullptr, SlotOfPlayer);
  RM_vars.player[3].position = MathVec3{0.0f, -140.0f, -2000.0f};
  RM_vars.player[3].visible = 1;
  // The arrow over player 3 (neutral), and each side's team-instructions
  // panel in a colour of its own.
  Quad(0, 0, 1);
  for (uint32_t& c : Quad(5, 0, 1).colours) c = 0x55555555u;
  for (uint32_t& c : Quad(6, 0, 1).colours) c = 0x66666666u;
  MatchPlayer three{};
  three.playerId = 3;
  ASSERT_EQ(HUDEVENT_post(&three, 2, 1, 0.0f), 1);
  ASSERT_EQ(HUDEVENT_post(&three, 32, 1, 1.0f, 1.0f), 1);
  ASSERT_EQ(HUDEVENT_post(&three, 33, 1, 1.0f, 1.0f), 1);
  struct Case {
    const char* off;  // the switch turned off
    bool arrow, home, away;
  } cases[] = {
      {"none", true, true, true},  {"neutral", false, true, true}, {"team", true, false, false},
      {"home", true, false, true}, {"away", true, true, false},    {"fullscreen", true, true, true},
  };
  RMPopupSwitches& switches = RMINDICATOR_popupSwitches();
  for (const Case& c : cases) {
    switches = RMPopupSwitches{};
    const std::string off = c.off;
    if (off == "neutral") switches.neutral = 0;
    if (off == "team") switches.team = 0;
    if (off == "home") switches.home = 0;
    if (off == "away") switches.away = 0;
    if (off == "fullscreen") switches.fullscreen = 0;
    RMDA_begin(&RMINDICATOR_state().indicators);
    RMINDICATOR_drawHudEvents();
    bool home = false, away = false;
    for (int q = 0; q < Quads(); ++q) {
      home |= CornerColour(q, 0) == 0x55555555u;
      away |= CornerColour(q, 0) == 0x66666666u;
    }
    EXPECT_EQ(Quads(), int{c.arrow} + int{c.home} + int{c.away}) << c.off;
    EXPECT_EQ(home, c.home) << c.off;
    EXPECT_EQ(away, c.away) << c.off;
  }
  // Full screen: the captions.
  Quad(32, 0, 6);
  RM_scene.caption.duration = 120.0f;
  for (int on : {1, 0}) {
    switches = RMPopupSwitches{};
    switches.fullscreen = on;
    HUDEVENT_resetAll();
    RMINDICATOR_render(nullptr, nullptr);
    EXPECT_EQ(Quads(), on) << on;
  }
  switches = RMPopupSwitches{};
}

TEST_F(IndicatorDrawingTest, DrawingTheHudLeavesTheMatchAsItWas) {
  AI_setHooks(nullptr, nullptr, SlotOfPlayer);
  RM_scene.hud.popupsShown = RM_scene.hud.clockShown = RM_scene.hud.radarShown = RM_scene.hud.hudEventsShown =
      1;
  RM_vars.player[3].position = MathVec3{0.0f, -140.0f, -2000.0f};
  RM_vars.player[3].visible = 1;
  for (int type : {0, 3, 7, 9, 11, 12, 24}) Quad(type, 0, 1);
  Text(11, 1, 6);
  MatchPlayer three{};
  three.playerId = 3;
  HUDEVENT_post(&three, 0, 5, 0.5f, 0.0f, 0.0f, 0.1f);
  HUDEVENT_post(&three, 2, 5, 0.0f);
  HUDEVENT_post(nullptr, 23, 5, 100.0f);
  RMINDICATOR_state().arrowSlot[0] = -1;
  HudEvent events[HUDEVENT_COUNT];
  std::memcpy(events, HUDEVENT_entries(), sizeof events);
  const uint64_t before = AI_hashState();
  for (int frame = 0; frame < 3; ++frame) {
    SGR_beginFrame(true);
    RMINDICATOR_render(nullptr, nullptr);
    RMINDICATORONFIELD_render(nullptr, nullptr);
    SGR_endFrame();
  }
  EXPECT_EQ(AI_hashState(), before);
  EXPECT_EQ(std::memcmp(events, HUDEVENT_entries(), sizeof events), 0);
  EXPECT_EQ(RMINDICATOR_state().arrowFrames[0], 2) << "the arrow was drawn each frame";
}

// A match ends by deleting every draw array of the scene, and then purges
// the indicators: the next match's indicators must make arrays of their own
// rather than draw through the freed ones, and the purge must leave the freed
// arrays alone.
class IndicatorLifetimeTest : public RecordingRendererTest {};

TEST_F(IndicatorLifetimeTest, TheNextMatchMakesNewDrawArraysAfterTheScenesWereDeleted) {
  RMINDICATOR_init(nullptr, nullptr);
  const RMIndicatorState& s = RMINDICATOR_state();
  ASSERT_TRUE(SGRDA_isLive(s.indicators.drawArray));
  ASSERT_NE(s.atlas, nullptr);
  s.atlas->Build(0);
  for (int match = 0; match < 2; ++match) {
    SGRDA_freeAll();  // the scene's end
    EXPECT_FALSE(SGRDA_isLive(s.indicators.drawArray));
    RMINDICATOR_purge(nullptr, nullptr);
    EXPECT_EQ(s.indicators.drawArray, nullptr);
    EXPECT_EQ(s.debug.drawArray, nullptr);
    RMINDICATOR_init(nullptr, nullptr);
    EXPECT_TRUE(SGRDA_isLive(s.indicators.drawArray)) << "match " << match;
    EXPECT_TRUE(SGRDA_isLive(s.debug.drawArray)) << "match " << match;
  }
  RMINDICATOR_purge(nullptr, nullptr);
  SGRDA_freeAll();
}

}  // namespace
