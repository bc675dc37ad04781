#include <gtest/gtest.h>

#include <vector>

#include "render/standin_device.h"

namespace {

struct Frame {
  bool clear;
  uint32_t colour;
  bool drew;
  bool presented;  // expected
};

// A run of frames through one gate, with the present each should get.
void Expect(const std::vector<Frame>& frames) {
  PresentGate gate;
  for (size_t i = 0; i < frames.size(); ++i) {
    const Frame& f = frames[i];
    gate.Begin(f.clear, f.colour);
    if (f.drew) gate.Drew();
    EXPECT_EQ(gate.End(), f.presented) << "frame " << i;
  }
}

constexpr uint32_t kGreen = 0xFF1E3C28, kBlack = 0xFF000000;

TEST(PresentGate, PresentsOnlyFramesWhosePictureMayHaveChanged) {
  // The first frame, then the same cleared picture again: kept.
  Expect({{true, kGreen, false, true}, {true, kGreen, false, false}, {true, kGreen, false, false}});
  // Another clear colour; back to the first.
  Expect({{true, kGreen, false, true}, {true, kBlack, false, true}, {true, kGreen, false, true}});
  // Drawing: every frame with it, and the cleared frame after the last one
  // (the text must leave the window).
  Expect({{true, kGreen, false, true},
          {true, kGreen, true, true},
          {true, kGreen, true, true},
          {true, kGreen, false, true},
          {true, kGreen, false, false}});
  // A frame that is not cleared keeps the drawing under it: the cleared
  // frame after it is still a change.
  Expect({{true, kGreen, true, true},
          {false, kGreen, false, true},
          {true, kGreen, false, true},
          {false, kGreen, false, false}});
  // Not cleared and nothing drawn from the start: the first is presented.
  Expect({{false, 0, false, true}, {false, 0, false, false}});
}

TEST(PresentGate, ClearsOnlyABackBufferThatDoesNotHoldTheClearedPicture) {
  PresentGate gate;
  EXPECT_TRUE(gate.Begin(true, kGreen));  // nothing known yet
  gate.End();
  EXPECT_FALSE(gate.Begin(true, kGreen));  // the same cleared picture
  gate.Drew();
  gate.End();
  EXPECT_TRUE(gate.Begin(true, kGreen));  // drawing on it
  gate.End();
  EXPECT_FALSE(gate.Begin(false, kGreen));  // not asked to clear
  gate.End();
  EXPECT_TRUE(gate.Begin(true, kBlack));  // another colour
  gate.End();
  gate.Reset();  // a new back buffer
  EXPECT_TRUE(gate.Begin(true, kBlack));
}

TEST(PresentGate, PresentsAStillPictureAgainAfterTheWindowWasExposed) {
  PresentGate gate;
  std::vector<int> presented;
  for (int i = 0; i < 10; ++i) {
    if (i == 4 || i == 7) gate.Exposed();
    gate.Begin(true, kGreen);
    if (gate.End()) presented.push_back(i);
  }
  EXPECT_EQ(presented, (std::vector<int>{0, 4, 7}));
}

}  // namespace
