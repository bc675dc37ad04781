// What the HUD's handlers make of each element, per type: which elements
// show, where, in which colour and with which text, for the watermark, the
// name bars, the team instructions, the clock panel with the score, the
// radar, the set-play and free-kick panels and the line-up overlay. The
// blocks the handlers read (HUD switches, the director's texts, the
// free-kick aiming block, the line-ups) are filled here by hand.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "frontend/frontend_services.h"
#include "match/core/field.h"
#include "match/rules/freekickshot.h"
#include "platform/settings.h"
#include "presentation/standin_hudtexts.h"
#include "render/indicator/hudstate.h"
#include "render/indicator/hudtexts.h"
#include "render/indicator/indicator.h"
#include "render/indicator/layout.h"
#include "render/indicator/teams.h"
#include "render/indicator/tests/hud_sprites.h"
#include "render/indicator/textrecord.h"
#include "render/rm/kits.h"
#include "render/rm/sceneupdate.h"
#include "render/rm/varblock.h"
#include "render/sgr/drawarray.h"
#include "render/sgr/tests/recording_renderer.h"
#include "render/small/clock.h"

namespace {

// Backing store for the elements the tests author, one row of 64 per indicator type. The layouts
// keep pointers into it, so it must outlive the helper calls that fill it.
IndicatorElement g_handlerElements[RMINDICATOR_TYPES][64];

// Tests author elements with Quad, Text or El, set the shared blocks, then pass an element to Run.
// Run takes it by const reference and returns the handled element by value, so one authored
// element can be run again under other switches.
class HudHandlerTest : public RecordingRendererTest {
 protected:
  // The base fixture comes up first. The blocks reset after it are globals that the tests write
  // to, so each test starts from default values rather than from what the last one left.
  void SetUp() override {
    RecordingRendererTest::SetUp();
    std::memset(g_handlerElements, 0, sizeof g_handlerElements);
    hudsprites::Start();
    RM_scene.hud = RMHudState{};
    RM_scene.caption = RMCaption{};
    DIRECTOR_standinHudTexts() = DirectorHudTexts{};
    ShotMeter = ShotMeterRecord{};
    RMINDICATOR_teams() = RMIndicatorTeams{};
  }
  // Undoes SetUp with the base fixture last, so the HUD lets go of its state before the recording
  // renderer is torn down. The settings store is included because the watermark test writes
  // IS_ONLINE_FLOW to it.
  void TearDown() override {
    RMINDICATOR_state().indicators = SpriteArray{};
    RMINDICATOR_purge(nullptr, nullptr);
    SGRDA_freeAll();
    RMINDICATOR_setTextSource(nullptr);
    ShotMeter = ShotMeterRecord{};
    DIRECTOR_standinHudTexts() = DirectorHudTexts{};
    SettingsStore::Instance()->Shutdown();
    RecordingRendererTest::TearDown();
  }

  // A quad element of 100 x 20 at (10, 4) from the anchor, white.
  static IndicatorElement& Quad(int type, int id) {
    IndicatorLayout* l = RMINDICATOR_getLayout(type);
    // The slot index is the layout's current count, so the row fills in step with the layout. A
    // type can hold 64 elements in one test; a 65th would fall outside the row.
    IndicatorElement& e = g_handlerElements[type][l->count];
    e.id = id;
    e.x = 10.0f;
    e.y = 4.0f;
    e.width = 100.0f;
    e.height = 20.0f;
    // Unit scales make the handlers' results read as plain fractions: a bar filled to 30 percent
    // comes back with hscale 0.3.
    e.hscale = e.vscale = e.uextent = e.vextent = 1.0f;
    // Element colours are packed with alpha in the low byte, which is why the tests mask with 0xFF
    // for opacity and shift right by 8 for the colour.
    for (uint32_t& c : e.colours) c = 0xFFFFFFFFu;
    // The layout stores the address and the caller gets the same object, so sizes or positions a
    // test changes afterwards are also what the layout's pointer leads to.
    l->elements[l->count++] = &e;
    return e;
  }
  // The layout's element with that id, made as a quad the first time.
  static IndicatorElement& El(int type, int id) {
    IndicatorLayout* l = RMINDICATOR_getLayout(type);
    // Quad appends without looking for the id, so calling it twice would leave two elements with
    // one id. This search returns the first match and keeps repeated use in a loop on the same
    // element.
    for (int i = 0; i < l->count; ++i)
      if (l->elements[i]->id == id) return *l->elements[i];
    return Quad(type, id);
  }
  static IndicatorElement& Text(int type, int id) {
    return hudsprites::AsText(Quad(type, id));
  }
  // The four floats are the values handed to the handler, and their meaning depends on the type:
  // marks and condition for the name bars, group and choice for the team instructions, the
  // selected row for the set-play panel.
  static IndicatorElement Run(int type, const IndicatorElement& e, float a = 0, float b = 0, float c = 0,
                              float d = 0) {
    return hudsprites::Run(type, e, a, b, c, d);
  }
  static bool Hidden(const IndicatorElement& e) { return hudsprites::Hidden(e); }
  // An element without a record gives an empty string, so a plain quad and a text with nothing in
  // it compare equal here.
  static std::string TextOf(const IndicatorElement& e) { return e.record ? e.record->text : ""; }
  // The text expected for a language id: 5099 becomes "text 5099". It has to match the wording of
  // the text source the tests run with, or every comparison by id fails.
  static std::string Lang(int32_t id) { return "text " + std::to_string(id); }
  // The array counts two for each quad drawn, so four radar dots show up as used = 8.
  static int Quads() { return RMINDICATOR_state().indicators.used / 2; }
  // The centre of sprite q.
  static void Centre(int q, float* x, float* y) {
    *x = *y = 0.0f;
    // A sprite is six vertices of four floats, so sprite q starts at float 24 * q. Dividing each
    // term by 4 yields the mean only because kVertex names four of the six vertices.
    for (int k : hudsprites::kVertex) {
      *x += hudsprites::Sprites().xy[4 * (6 * q + k)] / 4.0f;
      *y += hudsprites::Sprites().xy[4 * (6 * q + k) + 1] / 4.0f;
    }
  }
};

// ---- type 2: watermark ------------------------------------------------------------

TEST_F(HudHandlerTest, TheWatermarkShowsOneTextForMatchReplayHighlightsOrOnline) {
  // Elements 2 to 5 sit at indices 0 to 3, the same order as RMINDICATOR_WATERMARK_TEXTS, so one
  // index serves both the element and its expected text.
  IndicatorElement* texts[4];
  for (int i = 0; i < 4; ++i) texts[i] = &Text(2, 2 + i);
  struct Case {
    const char* what;
    int clock, replay, mode, online;
    int shown;  // the element among 2..5 shown, 0 none
  } cases[] = {
      {"a match", 1, 0, 0, 0, 3},
      {"a replay", 1, 1, 0, 0, 4},
      {"a replay with the clock hidden", 0, 1, 0, 0, 4},
      {"the director's highlights", 0, 0, 1, 0, 2},
      {"highlights during a replay", 1, 1, 1, 0, 2},
      {"online", 1, 0, 0, 1, 5},
      {"an online replay", 1, 1, 0, 1, 0},
      {"nothing to show", 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RM_scene.hud.clockShown = c.clock;
    RM_scene.hud.replayPlaying = c.replay;
    DIRECTOR_standinHudTexts().modeFlag = c.mode;
    // All four switches are written on each pass, so that an online case cannot leak into the next
    // one.
    Settings_SetInt("IS_ONLINE_FLOW", c.online);
    // All four elements are run in each case, which proves that the others stay hidden as well as
    // that the right one shows.
    for (int i = 0; i < 4; ++i) {
      const IndicatorElement e = Run(2, *texts[i]);
      EXPECT_EQ(!Hidden(e), 2 + i == c.shown) << "element " << 2 + i;
      if (2 + i == c.shown) {
        EXPECT_EQ(TextOf(e), Lang(RMINDICATOR_WATERMARK_TEXTS[i]));
      }
    }
  }
}

TEST_F(HudHandlerTest, TheWatermarkPanelFadesFromOpaqueToHalfOver30Frames) {
  IndicatorElement& panel = Quad(2, 1);
  RM_scene.hud.clockShown = 1;
  const struct {
    // The alpha falls in a straight line by about 4.2 a frame: 191 half way at frame 15, 132 at
    // frame 29, then it holds at 128.
    int frame;
    uint32_t alpha;
  } cases[] = {{0, 255}, {15, 191}, {29, 132}, {30, 128}, {60, 128}};
  // The counter lives outside the case loop because each Run advances the fade by one frame. The
  // cases must therefore be in ascending order: the one for 60 runs frames 31 to 60.
  int frame = 0;
  for (const auto& c : cases) {
    IndicatorElement e{};
    for (; frame <= c.frame; ++frame) e = Run(2, panel);
    EXPECT_EQ(e.colours[0] & 0xFFu, c.alpha) << "frame " << c.frame;
    EXPECT_EQ(e.colours[0] >> 8, 0xFFFFFFu);
  }
  // Hidden (no clock, no replay): the fade starts again.
  RM_scene.hud.clockShown = 0;
  EXPECT_TRUE(Hidden(Run(2, panel)));
  RM_scene.hud.clockShown = 1;
  // A single hidden Run is enough to restart the fade. Had it gone on from where it was, this
  // would read 128.
  EXPECT_EQ(Run(2, panel).colours[0] & 0xFFu, 255u);
}

// ---- types 3 and 4: name bars -----------------------------------------------------------

TEST_F(HudHandlerTest, NameBarsShowMarksByTheirValuesAndTheRightBarMirrors) {
  // a booked, b injured, c spare, d condition.
  struct Case {
    // Elements 5 and 6 trade roles between the bars: in type 3 element 5 follows c, while in type
    // 4 element 5 follows a and element 6 follows c. Element 8 shows up to and including a
    // condition of 0.3 and hides at 0.31.
    int type, id;
    float a, b, c, d;
    // With the setting at 1, element 2 hides in both bars, yet its mirroring and alignment are
    // still expected to be set.
    int status;  // "OPTIONS/PLAYERSTATUS"
    bool hidden, mirrored;
    int alignment;
  } cases[] = {
      {3, 1, 0, 0, 0, 0, 0, false, false, 0},    {4, 1, 0, 0, 0, 0, 0, false, true, 0},
      {3, 2, 0, 0, 0, 0, 0, false, false, 0},    {4, 2, 0, 0, 0, 0, 0, false, true, 1},
      {3, 2, 0, 0, 0, 0, 1, true, false, 0},     {4, 2, 0, 0, 0, 0, 1, true, true, 1},
      {3, 3, 0, 1, 0, 0, 0, false, false, 0},    {3, 3, 1, 0, 0, 0, 0, true, false, 0},
      {4, 3, 0, 1, 0, 0, 0, false, false, 0},    {3, 4, 1, 0, 0, 0, 0, false, false, 0},
      {3, 4, 0, 0, 0, 0, 0, true, false, 0},     {4, 4, 0, 0, 0, 0, 0, false, false, 0},
      {3, 5, 1, 0, 0, 0, 0, true, false, 0},     {3, 5, 0, 0, 1, 0, 0, false, false, 0},
      {4, 5, 1, 0, 0, 0, 0, false, false, 0},    {4, 5, 0, 0, 1, 0, 0, true, false, 0},
      {3, 6, 0, 0, 0, 0, 0, false, false, 0},    {4, 6, 0, 0, 0, 0, 0, true, false, 0},
      {4, 6, 0, 0, 1, 0, 0, false, false, 0},    {3, 8, 0, 0, 0, 0.3f, 0, false, false, 0},
      {3, 8, 0, 0, 0, 0.31f, 0, true, false, 0}, {4, 8, 0, 0, 0, 0.2f, 0, false, true, 0},
  };
  for (const Case& c : cases) {
    // The table repeats types and ids, so the layout is emptied before each case to leave the
    // element under test as the only one in it.
    RMINDICATOR_clearLayouts();
    IndicatorElement& e = Quad(c.type, c.id);
    RMINDICATOR_state().playerStatus = c.status;
    const IndicatorElement out = Run(c.type, e, c.a, c.b, c.c, c.d);
    SCOPED_TRACE("type " + std::to_string(c.type) + " element " + std::to_string(c.id));
    EXPECT_EQ(Hidden(out), c.hidden);
    EXPECT_EQ((out.flags & INDICATOR_MIRROR) != 0, c.mirrored);
    EXPECT_EQ(out.alignment, c.alignment);
    EXPECT_EQ(out.x, 10.0f);  // bars stay where they were authored
  }
}

// ---- types 5 and 6: team instructions ----------------------------------------------------

TEST_F(HudHandlerTest, TeamInstructionsShowTheHeadingAndTheChosenInstruction) {
  struct Case {
    float group, choice;
    // A group outside 1 to 3 still gets a heading, 0 that of group 1 and 7 that of group 3, but
    // leaves the chosen text alone. A choice of 9 in group 3 is treated as choice 3.
    int32_t heading, chosen;  // 0: keeps its text
  } cases[] = {
      {1, 1, 5099, 5097}, {1, 2, 5099, 884}, {1, 3, 5099, 5098}, {2, 1, 1878, 879},
      {2, 2, 1878, 869},  {2, 3, 1878, 878}, {3, 1, 5759, 871},  {3, 2, 5759, 869},
      {3, 3, 5759, 870},  {3, 9, 5759, 870}, {0, 0, 5099, 0},    {7, 1, 5759, 0},
  };
  for (int type : {5, 6}) {
    RMINDICATOR_clearLayouts();
    IndicatorElement& heading = Text(type, 14);
    IndicatorElement& chosen = Text(type, 13);
    for (const Case& c : cases) {
      SCOPED_TRACE("type " + std::to_string(type) + " group " + std::to_string(c.group));
      // The text is put back before each case. Without this, the text set by the case before would
      // remain and a row that expects no change could not be told from one that set it.
      RMINDICATOR_setText(chosen.record.get(), "before");
      EXPECT_EQ(TextOf(Run(type, heading, c.group, c.choice)), Lang(c.heading));
      EXPECT_EQ(TextOf(Run(type, chosen, c.group, c.choice)), c.chosen ? Lang(c.chosen) : "before");
    }
    for (int id : {5, 7, 9, 11}) EXPECT_TRUE(Hidden(Run(type, Quad(type, id), 1, 1))) << id;
    EXPECT_FALSE(Hidden(Run(type, Quad(type, 1), 1, 1)));
  }
}

// ---- type 11: clock with the score -------------------------------------------------------

TEST_F(HudHandlerTest, TheClockPanelShowsTeamsClockAndScore) {
  std::strcpy(RMINDICATOR_teams().name[0], "Brackwater");
  std::strcpy(RMINDICATOR_teams().name[1], "Corrivale");
  IndicatorElement& home = Text(11, 3);
  IndicatorElement& score = Text(11, RMINDICATOR_CLOCK_SCORE_ELEMENT);
  IndicatorElement& away = Text(11, 5);
  IndicatorElement& second = Text(11, 6);
  std::strcpy(DIRECTOR_standinHudTexts().secondClockText, "+2");
  RMHudState& hud = RM_scene.hud;
  hud.clockShown = hud.scoreShown = 1;
  hud.clockSeconds = 754;
  hud.homeScore = 0;
  hud.awayScore = 1;
  // The clock is initialised and rendered before the elements run, with the scores already in
  // place. The 0 - 1 seen first counts as the starting score, not as a goal, hence no flash below.
  RMCLOCK_init(nullptr, nullptr);
  RMCLOCK_render(nullptr, nullptr);
  EXPECT_EQ(TextOf(Run(11, home)), "Brackwater");
  EXPECT_EQ(TextOf(Run(11, away)), "Corrivale");
  const IndicatorElement s = Run(11, score);
  EXPECT_FALSE(Hidden(s));
  EXPECT_EQ(TextOf(s), " 0 - 1 ");
  EXPECT_EQ(s.record->renderAsShape, 0);  // a font text: no image per flash
  EXPECT_EQ(s.colours[0], 0xFFFFFFFFu);   // no flash at its first showing
  EXPECT_EQ(s.x, 10.0f);
  const IndicatorElement t = Run(11, second);
  EXPECT_EQ(TextOf(t), "+2");
  EXPECT_EQ(t.record->renderAsShape, 0);
  for (int id : {7, 8, 9}) EXPECT_TRUE(Hidden(Run(11, Quad(11, id)))) << id;

  // The team names depend on the clock switch alone, while the score needs both switches on.
  struct Case {
    const char* what;
    int clock, scoreShown;
    bool scoreHidden, homeHidden;
  } cases[] = {
      {"both on", 1, 1, false, false},
      {"score switched off", 1, 0, true, false},
      {"clock hidden", 0, 1, true, true},
  };
  // No clock render happens between the switch changes and Run, so the handlers must pick up the
  // switches at the time they run.
  for (const Case& c : cases) {
    hud.clockShown = c.clock;
    hud.scoreShown = c.scoreShown;
    EXPECT_EQ(Hidden(Run(11, score)), c.scoreHidden) << c.what;
    EXPECT_EQ(Hidden(Run(11, home)), c.homeHidden) << c.what;
  }
}

// Checks that a flash starts on a change of score only: not at the first showing, not after a
// second clock initialisation with the same score, and not once the flash has run out.
TEST_F(HudHandlerTest, AGoalMakesTheScoreFlashThenSettle) {
  IndicatorElement& score = Text(11, RMINDICATOR_CLOCK_SCORE_ELEMENT);
  RMHudState& hud = RM_scene.hud;
  hud.clockShown = hud.scoreShown = 1;
  RMCLOCK_init(nullptr, nullptr);
  // One HUD frame is a clock render followed by a run of the element, in that order.
  auto frame = [&]() {
    RMCLOCK_render(nullptr, nullptr);
    return Run(11, score);
  };
  for (int f = 0; f < 5; ++f) EXPECT_EQ(frame().colours[0], 0xFFFFFFFFu) << "kick-off frame " << f;
  // The same score after the scene's reload at half time does not flash.
  RMCLOCK_init(nullptr, nullptr);
  EXPECT_EQ(frame().colours[0], 0xFFFFFFFFu);
  hud.homeScore = 1;
  // The colour before the goal is white, so a flash that begins in the flash colour counts as a
  // change at once. With 60 frames and a period of 10, say, that makes 6 changes and 30 flashed
  // frames, ending on white.
  int flashed = 0, changes = 0;
  uint32_t last = 0xFFFFFFFFu;
  for (int f = 0; f < RMINDICATOR_SCORE_FLASH_FRAMES; ++f) {
    const IndicatorElement e = frame();
    EXPECT_EQ(TextOf(e), " 1 - 0 ");
    EXPECT_TRUE(e.colours[0] == 0xFFFFFFFFu || e.colours[0] == RMINDICATOR_SCORE_FLASH_RGBA);
    flashed += e.colours[0] == RMINDICATOR_SCORE_FLASH_RGBA;
    changes += e.colours[0] != last;
    last = e.colours[0];
  }
  EXPECT_EQ(flashed, RMINDICATOR_SCORE_FLASH_FRAMES / 2);
  EXPECT_EQ(changes, RMINDICATOR_SCORE_FLASH_FRAMES / RMINDICATOR_SCORE_FLASH_PERIOD);
  for (int f = 0; f < 30; ++f) EXPECT_EQ(frame().colours[0], 0xFFFFFFFFu) << "settled " << f;
}

// ---- type 12: radar ---------------------------------------------------------------------

TEST_F(HudHandlerTest, TheRadarPlacesPlayersAndBallByThePitchInTheirSidesColours) {
  // The pitch is a global that the fixture does not reset, so the test keeps a copy and puts it
  // back at the end.
  const PitchRecord saved = FIELD_pitch;
  FIELD_pitch.length = 10000.0f;
  FIELD_pitch.width = 6000.0f;
  FIELD_pitch.halfLength = 5000.0f;
  FIELD_pitch.halfWidth = 3000.0f;
  // Element 2 supplies the size of the radar area. 200 x 120 for a pitch of 10000 x 6000 gives 50
  // pitch units per pixel on both axes, which keeps the expected positions easy to work out.
  IndicatorElement& size = Quad(12, 2);
  size.width = 200.0f;
  size.height = 120.0f;
  IndicatorElement& dot = Quad(12, 1);
  dot.anchorX = 400.0f;
  dot.anchorY = 300.0f;
  dot.x = 100.0f;
  // The offsets count back from the anchor: 400 - 100 and 300 - 50.
  dot.y = 50.0f;  // centre (300, 250)
  dot.width = dot.height = 4.0f;
  // Clears all records first, so that the sprites counted below come from the players set up here.
  for (RMPlayerRecord& p : RM_vars.player) p.bOnField = 0;
  struct Case {
    int record, team;
    // Pitch z runs against screen x and pitch x runs along screen y. For record 12, z = -2500
    // gives 300 + 2500 / 50 = 350, and x = 1500 gives 250 + 1500 / 50 = 280.
    float x, z;
    float px, py;
    // Sprite colours are compared as ARGB, red for side 0 and blue for side 1, unlike the element
    // colours, which keep alpha in the low byte.
    uint32_t argb;
  } cases[] = {
      {0, 0, 0.0f, 0.0f, 300.0f, 250.0f, 0xFFFF0000u},          // the centre spot
      {1, 1, -3000.0f, 5000.0f, 200.0f, 190.0f, 0xFF0000FFu},   // a corner of the pitch
      {12, 1, 1500.0f, -2500.0f, 350.0f, 280.0f, 0xFF0000FFu},  // a quarter in on each axis
  };
  for (const Case& c : cases) {
    RMPlayerRecord& p = RM_vars.player[c.record];
    p.bOnField = 1;
    p.team = c.team;
    p.position.x = c.x;
    p.position.z = c.z;
  }
  RMPlayerRecord& referee = RM_vars.player[21];  // side 2: never on the radar
  referee.bOnField = 1;
  referee.team = 2;
  RM_scene.ballPosition[0] = 3000.0f;
  RM_scene.ballPosition[2] = -5000.0f;

  RM_scene.hud.radarShown = 0;
  EXPECT_TRUE(Hidden(Run(12, dot)));
  EXPECT_EQ(Quads(), 0);
  RM_scene.hud.radarShown = 1;
  EXPECT_TRUE(Hidden(Run(12, dot)));  // the dot itself is never drawn as authored
  // Three players and the ball; the referee adds none. This is an ASSERT because the checks below
  // index into the sprites.
  ASSERT_EQ(Quads(), 4);
  for (size_t i = 0; i < std::size(cases); ++i) {
    float x, y;
    // Dots are drawn in record order (0, 1, 12), so the case index is also the sprite index.
    Centre(static_cast<int>(i), &x, &y);
    EXPECT_NEAR(x, cases[i].px, 0.01f) << "record " << cases[i].record;
    EXPECT_NEAR(y, cases[i].py, 0.01f) << "record " << cases[i].record;
    EXPECT_EQ(hudsprites::Sprites().colours[6 * i], cases[i].argb) << "record " << cases[i].record;
  }
  float x, y;
  Centre(3, &x, &y);  // the ball, last, white, at the far corner
  EXPECT_NEAR(x, 400.0f, 0.01f);
  EXPECT_NEAR(y, 310.0f, 0.01f);
  EXPECT_EQ(hudsprites::Sprites().colours[6 * 3], 0xFFFFFFFFu);
  EXPECT_TRUE(Hidden(Run(12, Quad(12, 3))));
  for (RMPlayerRecord& p : RM_vars.player) p = RMPlayerRecord{};
  FIELD_pitch = saved;
}

// ---- types 16 and 17: set-play panel ---------------------------------------------------

TEST_F(HudHandlerTest, TheSetPlayPanelMarksTheSelectedOptionAndDimsTheOthers) {
  const int32_t options[3] = {5081, 5082, 5078};
  std::memcpy(DIRECTOR_standinHudTexts().optionTextIds, options, sizeof options);
  for (int type : {16, 17}) {
    RMINDICATOR_clearLayouts();
    IndicatorElement* rows[3] = {&Text(type, 10), &Text(type, 11), &Text(type, 12)};
    // The selected row reaches the handler as a float. With 1.0, row 1 gets the two-space prefix
    // and full opacity, and rows 0 and 2 get no prefix and half opacity.
    for (float selected : {0.0f, 1.0f, 2.0f}) {
      for (int row = 0; row < 3; ++row) {
        const IndicatorElement e = Run(type, *rows[row], selected);
        SCOPED_TRACE("type " + std::to_string(type) + " row " + std::to_string(row));
        EXPECT_FALSE(Hidden(e));
        EXPECT_EQ(TextOf(e), Lang(options[row]));
        const bool chosen = static_cast<float>(row) == selected;
        EXPECT_EQ(std::string(e.record->prefix), chosen ? "  " : "");
        EXPECT_FLOAT_EQ(e.textColour[3], chosen ? 1.0f : 0.5f);
      }
    }
    for (int id : {6, 8}) EXPECT_TRUE(Hidden(Run(type, Quad(type, id)))) << id;
    EXPECT_FALSE(Hidden(Run(type, Quad(type, 7))));
  }
}

// ---- types 18 and 19: free-kick panel ------------------------------------------------

TEST_F(HudHandlerTest, TheFreeKickPanelShowsEachStagesPartsAndFadesByTheBlock) {
  // The panel reads the set plays' meter: stopped at 60 in its accuracy
  // phase, the band from 10 for 20, the ideal power 30.
  ShotMeterRecord& k = ShotMeter;
  k.phase = METER_ACCURACY;
  // Full opacity for now, so that any fading seen before this is lowered to 0.5 belongs to the
  // element itself.
  k.displayScale = 1.0f;
  k.meter = 50.0f;
  k.power = 60.0f;
  k.bandStart = 10.0f;
  k.bandWidth = 20.0f;
  k.idealPower = 30.0f;
  // The box (5), the bar (15) and its fill (16) are remembered first.
  IndicatorElement& box = Quad(18, 5);
  box.anchorX = 320.0f;
  box.anchorY = 240.0f;
  box.width = box.height = 80.0f;
  IndicatorElement& bar = El(18, 15);
  bar.x = -50.0f;
  bar.width = 200.0f;
  IndicatorElement& fill = El(18, 16);
  fill.width = 200.0f;
  // These runs must come before the others: the later expectations use the bar's x and width,
  // which the handler picks up when the bar itself is run.
  Run(18, box);
  Run(18, bar);
  const IndicatorElement filled = Run(18, fill);
  EXPECT_FLOAT_EQ(filled.hscale, 0.3f);  // min(power 0.6, 1 - m) with m = 1 - 0.3
  // Shown (1) or hidden (0) by stage: elements 2, 3, 20, 24 and 30.
  struct Case {
    int stage;
    bool meter, marker, rangeBars;
  } cases[] = {
      {1, false, false, false}, {2, true, false, false}, {3, true, true, true}, {4, false, true, true}};
  for (const Case& c : cases) {
    k.phase = c.stage;
    SCOPED_TRACE("stage " + std::to_string(c.stage));
    // El returns the same element on each pass, so the four stages do not pile up duplicates in
    // the layout.
    EXPECT_EQ(!Hidden(Run(18, El(18, 2))), c.meter);
    for (int id : {3, 30}) EXPECT_EQ(!Hidden(Run(18, El(18, id))), c.marker) << id;
    for (int id : {20, 24}) EXPECT_EQ(!Hidden(Run(18, El(18, id))), c.rangeBars) << id;
  }
  for (int id : {9, 21, 22, 31}) EXPECT_TRUE(Hidden(Run(18, El(18, id)))) << id;
  // The meter's marker (2) moves along the bar: half way at 50.
  k.phase = METER_POWER;
  IndicatorElement& meter = El(18, 2);
  meter.width = 10.0f;
  // Half of the bar's 200, plus its x of -50, less half the marker's width of 10 and half the
  // bar's width: -55. Both halves come off because positions are measured between centres.
  EXPECT_FLOAT_EQ(Run(18, meter).x, 0.5f * 200.0f + -50.0f - 5.0f - 100.0f);
  // Before the stop the locked power is the full bar, so the fill reaches
  // the margin; once stopped, the power.
  k.idealPower = 80.0f;  // m = 0.2
  // The power of 60 is ignored in this phase: min(1, 1 - 0.2) = 0.8.
  EXPECT_FLOAT_EQ(Run(18, fill).hscale, 0.8f);
  k.phase = METER_ACCURACY;
  // Element 16 keeps min(power, 1 - m); 17 the power; 18 the margin m from the end.
  k.idealPower = 80.0f;  // m = 0.2
  // Now the stopped power is the smaller: min(0.6, 0.8) = 0.6. Raised to 95 it meets the margin
  // and the fill stays at 0.8.
  EXPECT_FLOAT_EQ(Run(18, fill).hscale, 0.6f);
  k.power = 95.0f;
  EXPECT_FLOAT_EQ(Run(18, fill).hscale, 0.8f);
  // Element 17 is not capped by the margin, so it shows the whole 0.95 where the fill stops at
  // 0.8.
  EXPECT_FLOAT_EQ(Run(18, El(18, 17)).hscale, 0.95f);
  const IndicatorElement margin = Run(18, El(18, 18));
  EXPECT_FLOAT_EQ(margin.hscale, 0.2f);
  EXPECT_TRUE(margin.flags & INDICATOR_ALIGNEND);
  // 1 - 1.0 would leave a margin of nothing; the floor keeps a sliver visible.
  k.idealPower = 100.0f;  // m never below 0.03
  EXPECT_FLOAT_EQ(Run(18, El(18, 18)).hscale, 0.03f);
  // The aim marker of the goal (target kind 0, the only one the set plays
  // aim at) is 11, at half opacity; 13, the other kind's, stays hidden.
  {
    const IndicatorElement a = Run(18, El(18, 11)), b = Run(18, El(18, 13));
    EXPECT_FALSE(Hidden(a));
    EXPECT_TRUE(Hidden(b));
    // Half of 255 is cut down to 127 here, whereas the watermark's fade settles on 128.
    EXPECT_EQ(a.colours[0] & 0xFFu, 127u);
  }
  // The whole panel fades with the block's opacity; the right panel mirrors 1 and 4.
  k.displayScale = 0.5f;
  EXPECT_EQ(Run(18, El(18, 14)).colours[0] & 0xFFu, 127u);
  for (int id : {1, 4}) {
    // The right panel is run with b = 1 and the left with b = 0.
    EXPECT_TRUE(Run(19, El(19, id), 0.0f, 1.0f).flags & INDICATOR_MIRROR) << id;
    EXPECT_FALSE(Run(18, El(18, id), 0.0f, 0.0f).flags & INDICATOR_MIRROR) << id;
  }
}

// ---- type 34: the line-up overlay ------------------------------------------------------

TEST_F(HudHandlerTest, TheLineUpOverlayShowsNamesNumbersAndPositionColours) {
  RMIndicatorTeams& teams = RMINDICATOR_teams();
  std::strcpy(teams.name[0], "Brackwater");
  std::strcpy(teams.name[1], "Corrivale");
  // Slots take these in turn by slot % 4, so slots 0 to 3 cover the four categories and slot 4 is
  // a goalkeeper again.
  const int positions[4] = {0, 4, 15, 28};  // goalkeeper, defender, midfielder, attacker
  for (int slot = 0; slot < RMINDICATOR_LINEUP; ++slot) {
    std::snprintf(teams.players[0][slot].name, RMINDICATOR_TEAMNAMEBYTES, "Home %d", slot);
    std::snprintf(teams.players[1][slot].name, RMINDICATOR_TEAMNAMEBYTES, "Away %d", slot);
    teams.players[0][slot].jerseyNumber = slot + 1;
    // Home numbers start at 1 and away numbers at 20, so a number read from the wrong side shows
    // up as a mismatch.
    teams.players[1][slot].jerseyNumber = 20 + slot;
    teams.players[0][slot].position = teams.players[1][slot].position = positions[slot % 4];
  }
  RM_scene.caption.duration = 1000.0f;
  RMINDICATOR_state().captionClock = 100.0f;  // well inside the caption: f = 1
  struct TextCase {
    // The ids encode side and slot: home numbers from 110, away numbers from 130, home names from
    // 143 and away names from 163. So 131 is away slot 1, number 21. Elements 300 and 301 repeat
    // the team names in black with the away side first.
    int id;
    const char* text;
    int alignment;
    float size, grey;
  } texts[] = {
      {110, "1", 2, 17.0f, 1.0f},         {120, "11", 2, 17.0f, 1.0f},
      {131, "21", 2, 17.0f, 1.0f},        {141, "Brackwater", 0, 19.0f, 1.0f},
      {142, "Corrivale", 0, 19.0f, 1.0f}, {143, "Home 0", 0, 17.0f, 1.0f},
      {153, "Home 10", 0, 17.0f, 1.0f},   {163, "Away 0", 1, 17.0f, 1.0f},
      {300, "Corrivale", 0, 19.0f, 0.0f}, {301, "Brackwater", 0, 19.0f, 0.0f},
  };
  for (const TextCase& c : texts) {
    const IndicatorElement e = Run(34, Text(34, c.id));
    SCOPED_TRACE(c.id);
    EXPECT_FALSE(Hidden(e));
    EXPECT_EQ(TextOf(e), c.text);
    EXPECT_EQ(e.alignment, c.alignment);
    EXPECT_FLOAT_EQ(e.fontSize, c.size);
    EXPECT_FLOAT_EQ(e.textColour[0], c.grey);
    EXPECT_FLOAT_EQ(e.textColour[3], 1.0f);
  }
  // Position bands: each slot's colour by its player's category.
  const uint32_t kCategory[4] = {0x5C8CB6FFu, 0x2C5375FFu, 0x7F713AFFu, 0x443B1AFFu};
  // Bands count from 40 for the home side and from 80 for the away side. 40 to 43 go through all
  // four categories; 80 and 83 check a goalkeeper and an attacker on the other side.
  for (int id : {40, 41, 42, 43, 80, 83}) {
    const int slot = id < 80 ? id - 40 : id - 80;
    const IndicatorElement e = Run(34, Quad(34, id));
    const int category = PositionToCategory(positions[slot % 4]);
    // An ASSERT, since the category is used as an index into the colour table just below.
    ASSERT_TRUE(category >= 0 && category < 4) << id;
    // Corners 0 and 3 are both compared, so a band tinted at one corner only would fail.
    EXPECT_EQ(e.colours[0], kCategory[category]) << id;
    EXPECT_EQ(e.colours[3], kCategory[category]) << id;
  }
  // Mirrors of the frame pieces, and the piece that never shows.
  EXPECT_EQ(Run(34, Quad(34, 7)).flags & (INDICATOR_MIRROR | INDICATOR_MIRRORV), INDICATOR_MIRRORV);
  EXPECT_EQ(Run(34, Quad(34, 13)).flags & (INDICATOR_MIRROR | INDICATOR_MIRRORV), INDICATOR_MIRROR);
  EXPECT_EQ(Run(34, Quad(34, 33)).flags & (INDICATOR_MIRROR | INDICATOR_MIRRORV),
            INDICATOR_MIRROR | INDICATOR_MIRRORV);
  EXPECT_TRUE(Hidden(Run(34, Quad(34, 95))));
  // The caption over: every element hides.
  RM_scene.caption.duration = 0.0f;
  EXPECT_TRUE(Hidden(Run(34, Text(34, 141))));
}

}  // namespace
