// The string-shape atlas over hand-made layouts and the UI runtime's
// stand-in text renderer, on the recording device: which bar's geometry
// the names take, what a layout queues, the packing rows and the slots'
// bounds, the texture coordinates, and what a frame re-renders and
// uploads.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "jex/standin_userfunctions.h"
#include "render/indicator/layout.h"
#include "render/indicator/stringshape.h"
#include "render/indicator/teams.h"
#include "render/indicator/textrecord.h"
#include "render/rm/sceneupdate.h"
#include "render/rm/varblock.h"
#include "render/sgr/drawarray.h"
#include "render/sgr/tests/recording_renderer.h"

namespace {

// Static, like the loaded file, so the records' 32-bit words hold them.
IndicatorElement g_elements[RMINDICATOR_TYPES][4];

void FakeText(int32_t id, char* out, size_t size) { std::snprintf(out, size, "text %d", id); }

class StringShapeTest : public RecordingRendererTest {
 protected:
  void SetUp() override {
    RecordingRendererTest::SetUp();
    RMINDICATOR_setTextSource(FakeText);
    RMINDICATOR_resetTextRecords();
    std::memset(g_elements, 0, sizeof g_elements);
    for (int t = 0; t < RMINDICATOR_TYPES; ++t) {
      IndicatorLayout* l = RMINDICATOR_getLayout(t);
      l->count = 0;
      l->anchorX = l->anchorY = 0.0f;
    }
    for (int i = 0; i < RM_PLAYER_RECORDS; ++i) std::snprintf(RM_vars.player[i].shirtName, 64, "Player%d", i);
    std::strcpy(RMINDICATOR_teams().name[0], "Home");
    std::strcpy(RMINDICATOR_teams().name[1], "Away");
    RM_scene.hud.clockSeconds = 59;
    // Name bars: a quad, then the name's text element; the right bar
    // elsewhere on the screen.
    Layout(3, 100, 400, {{0, 0, 0, 64, 16}, {2, 10, 0, 120, 20}});
    Layout(4, 500, 400, {{0, 0, 0, 64, 16}, {2, -10, 0, 120, 20}});
    Layout(5, 100, 200, {{13, 0, 0, 100, 18}, {14, 0, 20, 100, 18}});
    Layout(6, 500, 200, {{13, 0, 0, 100, 18}, {14, 0, 20, 100, 18}});
    Layout(11, 320, 40, {{3, -100, 0, 80, 20}, {4, 0, 0, 60, 20}, {5, 100, 0, 80, 20}});
    Layout(2, 560, 30, {{1, 0, 0, 90, 20}});
    atlas_ = RmStringShape::Create();
    ASSERT_NE(atlas_, nullptr);
    JexUserFunctions::Counts() = JexUserCounts{};
  }
  void TearDown() override {
    RmStringShape::Destroy(atlas_);
    SGRDA_freeAll();
    RMINDICATOR_setTextSource(nullptr);
    RecordingRendererTest::TearDown();
  }

  struct Box {
    int id;
    float x, y, width, height;
  };
  // A layout of elements; all but id 0 carry a text record.
  static void Layout(int type, float ax, float ay, std::initializer_list<Box> boxes) {
    IndicatorLayout* l = RMINDICATOR_getLayout(type);
    l->anchorX = ax;
    l->anchorY = ay;
    l->count = 0;
    for (const Box& s : boxes) {
      IndicatorElement& e = g_elements[type][l->count];
      e.id = s.id;
      e.x = s.x;
      e.y = s.y;
      e.width = s.width;
      e.height = s.height;
      e.textColour[0] = e.textColour[1] = e.textColour[2] = e.textColour[3] = 1.0f;
      if (s.id != 0) {
        e.fontSize = 13.0f;
        e.record = RMINDICATOR_takeTextRecord();
      }
      l->elements[l->count++] = &e;
    }
  }

  RmStringShape* atlas_ = nullptr;
};

TEST_F(StringShapeTest, TheLeftTeamValueChoosesWhichBarEachTeamsNamesTake) {
  struct Case {
    int leftTeam;
    float homeX, awayX;  // screen x of slot 0's and slot 11's name
  } cases[] = {
      // Left bar: anchor 100 + 10 - 60; right bar: 500 - 10 - 60.
      {0, 50.0f, 430.0f},
      {1, 430.0f, 50.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.leftTeam);
    atlas_->Build(c.leftTeam);
    EXPECT_FLOAT_EQ(atlas_->ShapeAt(atlas_->PlayerShape(0)).screenX, c.homeX);
    EXPECT_FLOAT_EQ(atlas_->ShapeAt(atlas_->PlayerShape(10)).screenX, c.homeX);
    EXPECT_FLOAT_EQ(atlas_->ShapeAt(atlas_->PlayerShape(11)).screenX, c.awayX);
    EXPECT_STREQ(atlas_->ShapeAt(atlas_->PlayerShape(11)).text, "Player11");
    // y is the anchor's minus the element's, to the box's top.
    EXPECT_FLOAT_EQ(atlas_->ShapeAt(atlas_->PlayerShape(0)).screenY, 390.0f);
  }
  // Every text took the atlas's font size.
  EXPECT_FLOAT_EQ(g_elements[3][1].fontSize, RmStringShape::kFontSize);
}

TEST_F(StringShapeTest, BuildMakesEveryShapeInOrderAndRendersEachOnce) {
  atlas_->Build(0);
  // 22 names, 2 x 12 instruction texts, home, away, clock, watermark.
  EXPECT_EQ(atlas_->ShapeCount(), 22 + 24 + 4);
  EXPECT_EQ(JexUserFunctions::Counts().texts, 50);
  EXPECT_EQ(JexUserFunctions::Counts().blanks, 1);
  // Every rendered image went once copied.
  EXPECT_EQ(JexUserFunctions::Counts().released, 50);
  EXPECT_STREQ(atlas_->ShapeAt(atlas_->ClockShape()).text, "0:59");
  EXPECT_STREQ(atlas_->ShapeAt(atlas_->WatermarkShape()).text, "plhd");
  EXPECT_STREQ(atlas_->ShapeAt(22).text, "text 5099");  // side 0's first group text
  EXPECT_STREQ(atlas_->ShapeAt(25).text, "text 5097");  // then the choices
  // The first name's slot holds its text: some of its pixels are lit, in
  // the element's colour.
  const RmStringShape::Entry& name = atlas_->ShapeAt(atlas_->PlayerShape(0));
  int lit = 0;
  for (int y = name.slotY; y < name.slotY + name.rows; ++y)
    for (int x = name.slotX; x < name.slotX + name.rowBytes / 4; ++x)
      if (SHAPE_getpixel(atlas_->Atlas(), x, y, 0) == 0xFFFFFFFFu) ++lit;
  EXPECT_GT(lit, 20);
  // The height: the shapes' heights (20 x 22 + 18 x 24 + 4 x 20) and 10.
  EXPECT_EQ(atlas_->AtlasHeight(), 440 + 432 + 80 + 10);
  // A second build keeps the image.
  atlas_->Build(1);
  EXPECT_EQ(JexUserFunctions::Counts().blanks, 1);
}

TEST_F(StringShapeTest, QueueingByLayoutType) {
  atlas_->Build(0);
  struct Case {
    int type;
    int textElements;
    int queued;
  } cases[] = {
      {11, 3, 9},  // home, clock, away for each of the three elements
      {2, 1, 1},
      {3, 1, 1},
      {5, 2, 4},   // group and choice for each element
      {12, 1, 0},  // not a string-shape layout
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    for (int i = 0; i < c.textElements; ++i) atlas_->QueueForLayout(RMINDICATOR_getLayout(c.type), i);
    EXPECT_EQ(atlas_->QueueCount(), c.queued);
    atlas_->Render();
    EXPECT_EQ(atlas_->QueueCount(), 0);
  }
  // The instruction selectors pick the group and the group's choice.
  atlas_->SetSelectors(2, 1);
  atlas_->QueueForLayout(RMINDICATOR_getLayout(6), 0);
  EXPECT_STREQ(atlas_->ShapeAt(atlas_->QueuedShape(0)).text, "text 5759");
  EXPECT_STREQ(atlas_->ShapeAt(atlas_->QueuedShape(1)).text, "text 869");  // group 3, choice 2
  // The chosen player's name.
  atlas_->ChoosePlayer(13);
  atlas_->QueueForLayout(RMINDICATOR_getLayout(4), 1);
  EXPECT_EQ(atlas_->QueuedShape(2), atlas_->PlayerShape(13));
  atlas_->Render();
}

TEST_F(StringShapeTest, PackingRowsSlotBoundsAndTextureCoordinates) {
  // Name boxes 100 wide: two a row.
  g_elements[3][1].width = g_elements[4][1].width = 100.0f;
  // The away bar's name box is 257 wide and slot 11's name fills it: it
  // never fits a row.
  g_elements[4][1].width = 257.0f;
  std::strcpy(RM_vars.player[11].shirtName, "A name far too long for any bar");
  atlas_->Build(0);
  const RmStringShape::Entry& first = atlas_->ShapeAt(atlas_->PlayerShape(0));
  const RmStringShape::Entry& second = atlas_->ShapeAt(atlas_->PlayerShape(1));
  const RmStringShape::Entry& third = atlas_->ShapeAt(atlas_->PlayerShape(2));
  EXPECT_EQ(first.slotX, 0);
  EXPECT_EQ(second.slotX, 100);
  EXPECT_EQ(third.slotX, 0);
  EXPECT_EQ(third.slotY, 20);
  EXPECT_GT(first.rows, 0);
  const RmStringShape::Entry& wide = atlas_->ShapeAt(atlas_->PlayerShape(11));
  EXPECT_EQ(wide.slotX, 0);
  EXPECT_EQ(wide.rows, 0) << "a 257-pixel shape is not copied";
  // P(256) = 256 across; the height 962 gives P = 1024 down.
  EXPECT_FLOAT_EQ(second.rect[0], 100.0f / 256.0f);
  EXPECT_FLOAT_EQ(second.rect[2], 199.0f / 256.0f);
  EXPECT_FLOAT_EQ(third.rect[1], 20.0f / 1024.0f);
  EXPECT_FLOAT_EQ(third.rect[3], 39.0f / 1024.0f);

  struct Side {
    int n, p;
  } sides[] = {{300, 512}, {256, 256}, {257, 512}, {2, 2}, {1, 1}};
  for (const Side& s : sides) EXPECT_EQ(RmStringShape::PowerOfTwo(s.n), s.p) << s.n;
}

TEST_F(StringShapeTest, ASmallAtlasHeightOf300GivesVOver512) {
  // Only the clock panel: its three shapes 100 high make 300 with the 10.
  for (int t : {2, 3, 4, 5, 6}) RMINDICATOR_getLayout(t)->count = 0;
  Layout(11, 320, 40, {{3, -100, 0, 80, 100}, {4, 0, 0, 60, 90}, {5, 100, 0, 80, 100}});
  atlas_->Build(0);
  EXPECT_EQ(atlas_->AtlasHeight(), 300);
  const RmStringShape::Entry& clock = atlas_->ShapeAt(atlas_->ClockShape());
  EXPECT_FLOAT_EQ(clock.rect[3], 89.0f / 512.0f);
}

TEST_F(StringShapeTest, ReRenderingKeepsTheSlotAndUploadsOnlyAfterAChange) {
  atlas_->Build(0);
  const uint32_t uploads = Count(gpu::Call::kTextureUpload);
  const int texts = JexUserFunctions::Counts().texts;
  atlas_->ChoosePlayer(0);
  for (int frame = 0; frame < 2; ++frame) {
    atlas_->QueueForLayout(RMINDICATOR_getLayout(3), 1);
    atlas_->Render();
  }
  // The build's mark uploads once; an unchanged frame renders no text.
  EXPECT_EQ(Count(gpu::Call::kTextureUpload) - uploads, 1u);
  EXPECT_EQ(JexUserFunctions::Counts().texts, texts);

  // A new name: rendered once into the same slot, uploaded once.
  const RmStringShape::Entry before = atlas_->ShapeAt(atlas_->PlayerShape(0));
  std::strcpy(RM_vars.player[0].shirtName, "Substitute");
  atlas_->SetPlayerName(0);
  EXPECT_EQ(JexUserFunctions::Counts().texts, texts + 1);
  EXPECT_TRUE(atlas_->UploadPending());
  for (int frame = 0; frame < 2; ++frame) atlas_->Render();
  EXPECT_EQ(Count(gpu::Call::kTextureUpload) - uploads, 2u);
  const RmStringShape::Entry& after = atlas_->ShapeAt(atlas_->PlayerShape(0));
  EXPECT_EQ(after.slotX, before.slotX);
  EXPECT_EQ(after.slotY, before.slotY);
  EXPECT_STREQ(after.text, "Substitute");
}

TEST_F(StringShapeTest, RightAlignmentMovesTheShapeByTheMeasuredWidth) {
  g_elements[4][1].alignment = 1;
  atlas_->Build(0);
  // The stand-in's built-in font: 5 columns a character at size 8, so
  // "Player11" at 15 pixels is 8 x 9 wide.
  const RmStringShape::Entry& s = atlas_->ShapeAt(atlas_->PlayerShape(11));
  EXPECT_FLOAT_EQ(s.screenX, 430.0f + 120.0f - 8 * 9);
  // A re-render starts again from the box, not from where the last one left it.
  atlas_->SetPlayerName(11);
  EXPECT_FLOAT_EQ(atlas_->ShapeAt(atlas_->PlayerShape(11)).screenX, s.screenX);
}

}  // namespace
