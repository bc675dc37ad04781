#include <gtest/gtest.h>

#include "render/rm/varblock.h"
#include "render/small/adboards.h"

namespace {

struct BoardFixture {
  float first[2] = {-1.0f, -1.0f}, second[2] = {-1.0f, -1.0f};
  RMAdBoard board{};
  BoardFixture() {
    board.offset0 = first;
    board.offset1 = second;
    board.kind = 1;
    board.frameCount = 3;
  }
};

// Every 900 ticks the v offset slides by a third in 120 ticks and holds;
// both variables carry the same offset.
TEST(AdBoards, SlideAThirdIn120TicksThenHoldUntilTheNextSlide) {
  BoardFixture f;
  struct Step {
    int32_t now;
    float v;
    int32_t state;
  } steps[] = {
      {0, 0.0f, RM_ADBOARD_SLIDING},          {60, 1.0f / 6, RM_ADBOARD_SLIDING},
      {120, 1.0f / 3, RM_ADBOARD_SLIDING},    {121, 1.0f / 3, RM_ADBOARD_HOLDING},
      {900, 1.0f / 3, RM_ADBOARD_HOLDING},    {901, 1.0f / 3, RM_ADBOARD_START},
      {902, 1.0f / 3, RM_ADBOARD_SLIDING},    {962, 0.5f, RM_ADBOARD_SLIDING},
      {1023, 2.0f / 3, RM_ADBOARD_HOLDING},
  };
  for (const Step& s : steps) {
    RM_advanceAdBoard(f.board, s.now);
    EXPECT_NEAR(f.first[1], s.v, 1e-6f) << s.now;
    EXPECT_EQ(f.second[1], f.first[1]) << s.now;
    EXPECT_EQ(f.board.state, s.state) << s.now;
  }
  EXPECT_EQ(f.first[0], 0.0f);
  EXPECT_EQ(f.second[0], 0.0f);
  EXPECT_EQ(f.board.currentFrame, 2);
}

// The third slide wraps back to the first advert.
TEST(AdBoards, FramesCycleThroughThree) {
  BoardFixture f;
  int32_t now = 0;
  for (int slide = 0; slide < 3; ++slide) {
    RM_advanceAdBoard(f.board, now);        // start and slide
    RM_advanceAdBoard(f.board, now + 121);  // past the slide
    RM_advanceAdBoard(f.board, now + 901);  // past the hold
    now += 902;
  }
  EXPECT_EQ(f.board.currentFrame, 0);
  EXPECT_NEAR(f.first[1], 1.0f, 1e-6f);
}

// A replay that jumps back before the slide's start snaps the board to its
// current advert and holds it until the hold time has passed again.
TEST(AdBoards, AJumpBackInTimeSnapsAndHolds) {
  BoardFixture f;
  RM_advanceAdBoard(f.board, 1000);
  RM_advanceAdBoard(f.board, 1050);
  EXPECT_GT(f.first[1], 0.0f);
  RM_advanceAdBoard(f.board, 400);
  EXPECT_EQ(f.first[1], 0.0f);
  EXPECT_EQ(f.board.state, RM_ADBOARD_HOLDING);
  EXPECT_EQ(f.board.currentFrame, 0);
  RM_advanceAdBoard(f.board, 1800);
  EXPECT_EQ(f.board.state, RM_ADBOARD_HOLDING);
  RM_advanceAdBoard(f.board, 1901);
  EXPECT_EQ(f.board.state, RM_ADBOARD_START);
}

// Boards whose variables the scene did not fill are skipped every frame.
TEST(AdBoards, BoardsWithoutVariablesAreSkipped) {
  RM_rmad = RMAdSlots{};
  RM_startAdBoards();
  for (int frame = 0; frame < 3; ++frame) RM_advanceAdBoards();
  for (int j = 0; j < RM_ADBOARDS; ++j) {
    const RMAdBoard* b = RM_getAdBoard(j);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->offset0, nullptr);
    EXPECT_EQ(b->state, RM_ADBOARD_START);
    EXPECT_EQ(b->frameCount, 3);
  }
  RM_purgeAdBoards();
  EXPECT_EQ(RM_getAdBoard(0), nullptr);
  RM_advanceAdBoards();
}

}  // namespace
