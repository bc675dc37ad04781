// The plan view on the GL device (llvmpipe under a virtual X server) at
// 320x240: the pitch's halfway line, a player of each team in its colour, a
// goalkeeper's lighter shade and the ball where the fitted pitch puts them;
// the match's state hashes the same before and after the drawing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "anim/body.h"
#include "match/core/ballstate.h"
#include "match/core/field.h"
#include "match/core/hashstate.h"
#include "match/core/matchteam.h"
#include "os/gpu/readback.h"
#include "render/draw/planview.h"
#include "vorn/gfx/memory.h"
#include "vorn/testing/gl_context_test.h"

namespace {

class PlanViewTest : public VORN::testing::GlContextTest<PlanViewTest> {
 protected:
  // The library's records keep 32-bit addresses: its blocks on the game heap.
  void SetUp() override {
    ASSERT_TRUE(VORN::UseGameHeap(32u << 20));
    GlContextTest::SetUp();
  }
};

// Pitch point (x across, z along) to the pixel the plan puts it at.
void Pixel(float x, float z, int* px, int* py) {
  const float hl = FIELD_pitch.halfLength, hw = FIELD_pitch.halfWidth;
  const float scale = std::fmin(320.0f / (2.4f * hl), 240.0f / (2 * hw + 0.4f * hl));
  *px = static_cast<int>(160.0f + z * scale);
  *py = static_cast<int>(120.0f + x * scale);
}

TEST_F(PlanViewTest, PlayersRefereeAndBallShowInTheirColours) {
  VORN::ViewPort* port = nullptr;
  VORN::RenderTarget* t = OpenTarget(320, 240, &port);
  ASSERT_NE(t, nullptr);
  port->SetOrthographic(0, 1);
  port->SetClearColour(0xFF000000u);

  FIELD_clearRecord();
  FIELD_pitch.halfLength = 2520;
  FIELD_pitch.halfWidth = 1632;
  FIELD_pitch.centreCircleRadius = 480;
  FIELD_pitch.penaltyAreaHalfWidth = 1056;
  FIELD_pitch.penaltyAreaDepth = 864;
  FIELD_pitch.goalAreaHalfWidth = 480;
  FIELD_pitch.goalAreaDepth = 288;
  FIELD_pitch.halfGoalWidth = 201.4f;
  static PlayerBody bodies[3];
  const float at[3][3] = {{-800, 0, 1200}, {800, 0, -1200}, {0, 0, -2300}};
  MatchPlayer saved[3];
  std::memcpy(static_cast<void*>(saved), static_cast<const void*>(AI_players), sizeof saved);
  for (int i = 0; i < 3; ++i) {
    std::memcpy(bodies[i].position, at[i], sizeof at[i]);
    AI_players[i].body = &bodies[i];
    AI_players[i].team = &AI_teams[i == 1 ? 1 : 0];
    AI_players[i].positionIndex = i == 2 ? 0 : 5;
  }
  const float ball[3] = {400, 0, 600};
  float savedBall[3];
  std::memcpy(savedBall, BALL_state.position, sizeof savedBall);
  std::memcpy(BALL_state.position, ball, sizeof ball);

  const uint64_t before = AI_hashState();
  t->BeginFrame();
  port->Begin();
  port->Clear(1 | 2);
  ASSERT_TRUE(PLANVIEW_draw(320, 240));
  port->End();
  EXPECT_EQ(AI_hashState(), before) << "drawing changes no match state";
  gpu::Picture p;
  ASSERT_EQ(gpu::ReadBackBuffer(t->GetGpuDevice(), &p), gpu::OK);
  int x = 0, y = 0;
  Pixel(-800, 1200, &x, &y);
  EXPECT_EQ(p.Argb(x, y), 0xFFD02828u) << "home player";
  Pixel(800, -1200, &x, &y);
  EXPECT_EQ(p.Argb(x, y), 0xFF2850E0u) << "away player";
  Pixel(0, -2300, &x, &y);
  EXPECT_EQ(p.Argb(x, y), 0xFFF0A060u) << "home goalkeeper";
  Pixel(400, 600, &x, &y);
  EXPECT_EQ(p.Argb(x, y), 0xFFFFFFFFu) << "ball";
  Pixel(-1200, 0, &x, &y);
  EXPECT_EQ(p.Argb(x, y), 0xFFE8F0E8u) << "halfway line";
  EXPECT_EQ(p.Argb(5, 5), 0xFF000000u) << "outside the pitch";
  if (const char* dir = std::getenv("KIVO_TEST_PNG_DIR")) {
    std::string error;
    gpu::WritePng(std::string(dir) + "/plan_view.png", p, &error);
  }
  t->Present();
  PLANVIEW_release();
  std::memcpy(static_cast<void*>(AI_players), static_cast<const void*>(saved), sizeof saved);
  std::memcpy(BALL_state.position, savedBall, sizeof savedBall);
}

}  // namespace
