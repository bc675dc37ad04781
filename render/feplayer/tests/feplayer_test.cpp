// The front end's 3-D player: the box and view port, the zoom curve and
// its run, the pad and mouse turns, the idle countdown and time step.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "render/feplayer/feplayer.h"
#include "render/rmrand.h"

namespace {

RMFEPlayerState Fresh() {
  RMFEPlayerState s{};
  s.dragStartX = -1;
  s.viewMode = 1;
  RM_buildFEZoomCurve(s.zoomCurve);
  return s;
}

TEST(FEPlayer, BoxAndViewPort) {
  const struct {
    int w, h;
    bool wide;
    int box[4], viewPort[4];
  } cases[] = {
      {640, 480, false, {341, 62, 249, 288}, {217, -10, 498, 576}},
      {1024, 768, false, {546, 99, 399, 460}, {347, -16, 798, 920}},
      // Widescreen: x pulled to the middle by 0.7494145, w narrowed, + 2.
      {640, 480, true, {335, 62, 188, 288}, {241, -10, 376, 576}},
  };
  for (const auto& c : cases) {
    int box[4], vp[4];
    RM_getFEPlayerBox(c.w, c.h, c.wide, box);
    RM_getFEPlayerViewPort(box, vp);
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(box[k], c.box[k]) << c.w << " " << c.wide << " box " << k;
      EXPECT_EQ(vp[k], c.viewPort[k]) << c.w << " " << c.wide << " view port " << k;
    }
  }
}

TEST(FEPlayer, ZoomCurveAndItsRunBetweenTheViews) {
  RMFEPlayerState s = Fresh();
  EXPECT_FLOAT_EQ(s.zoomCurve[0], 0.0f);
  EXPECT_NEAR(s.zoomCurve[12], 0.8f, 1e-5f);
  EXPECT_NEAR(s.zoomCurve[13], 1.2f, 1e-5f);
  EXPECT_NEAR(s.zoomCurve[24], 1.959f, 1e-3f);
  // Full to close: 0 to 24 over 24 frames, then it stays.
  RM_setFEViewMode(0);
  s.viewMode = 0;
  for (int f = 1; f <= 24; ++f) {
    RM_stepFEZoom(&s);
    EXPECT_EQ(s.zoomIndex, f);
  }
  RM_stepFEZoom(&s);
  EXPECT_EQ(s.zoomIndex, 24);
  // far + (near - far) x 0.5 x curve[24].
  EXPECT_NEAR(s.zoom[0], -27.25f + (-87.0f + 27.25f) * 0.5f * s.zoomCurve[24], 1e-4f);
  EXPECT_NEAR(s.zoom[1], -218.5f + (-57.0f + 218.5f) * 0.5f * s.zoomCurve[24], 1e-4f);
  s.viewMode = 1;
  for (int f = 0; f < 30; ++f) RM_stepFEZoom(&s);
  EXPECT_EQ(s.zoomIndex, 0);
  EXPECT_FLOAT_EQ(s.zoom[0], -27.25f);
  EXPECT_FLOAT_EQ(s.zoom[1], -218.5f);
}

TEST(FEPlayer, PadAndMouseTurns) {
  const int box[4] = {341, 62, 249, 288};
  const struct {
    int byte, start, angle;
  } pads[] = {{127, 10, 10}, {255, 10, 15}, {0, 10, 6}, {0, 2, 358}, {255, 357, 2}};
  for (const auto& c : pads) {
    RMFEPlayerState s = Fresh();
    s.angle = c.start;
    const int bytes[8] = {c.byte, -1, -1, -1, -1, -1, -1, -1};
    RM_turnFEPlayer(&s, bytes, 0, 0, 0, box, 640, 480);
    EXPECT_EQ(s.angle, c.angle) << c.byte << " from " << c.start;
  }
  // Dragging from the box's left edge: across its whole width a full
  // turn, back where it began; across half of it (the odd widths cut
  // short) just under half a turn, truncated. The mouse
  // (0..2047) is scaled by the window's size.
  const int none[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
  auto mouse = [](int px, int window) { return (px * 2047 + window - 1) / window; };
  const struct {
    int w, h, across, angle;
  } drags[] = {{640, 480, 2, 30}, {640, 480, 1, 209}, {1280, 960, 2, 30}, {1280, 960, 1, 209}};
  for (const auto& d : drags) {
    int b[4];
    RM_getFEPlayerBox(d.w, d.h, false, b);
    RMFEPlayerState s = Fresh();
    s.angle = 30;
    const int y = mouse(b[1] + 10, d.h);
    RM_turnFEPlayer(&s, none, mouse(b[0], d.w), y, 2, b, d.w, d.h);
    EXPECT_EQ(s.dragStartX, b[0]);
    RM_turnFEPlayer(&s, none, mouse(b[0] + b[2] * d.across / 2, d.w), y, 0, b, d.w, d.h);
    EXPECT_EQ(s.angle, d.angle) << d.w << " across " << d.across;
  }
  RMFEPlayerState t = Fresh();
  RM_turnFEPlayer(&t, none, mouse(341, 640), mouse(200, 480), 2, box, 640, 480);
  EXPECT_EQ(t.dragStartX, 341);
  // Released: the drag ends; a press outside the box starts none.
  RM_turnFEPlayer(&t, none, 0, 0, 1, box, 640, 480);
  EXPECT_EQ(t.dragStartX, -1);
  RM_turnFEPlayer(&t, none, 0, 0, 2, box, 640, 480);
  EXPECT_EQ(t.dragStartX, -1);
}

TEST(FEPlayer, IdleCountdownAndTimeStepFromTheRenderGenerator) {
  RMFEPlayerState s = Fresh();
  s.lastTick = -1;
  s.idleCountdown = 2;
  RMRAND_seed(5);
  EXPECT_FLOAT_EQ(RM_stepFEIdle(&s, 1000, 100000), 0.01f);
  EXPECT_EQ(s.idleCountdown, 1);
  // The countdown runs out: (draw mod 6) x 60 + 120, a target and a speed.
  RMRAND_seed(5);
  const int a = RMRAND_next(), b = RMRAND_next(), c = RMRAND_next();
  RMRAND_seed(5);
  const float dt = RM_stepFEIdle(&s, 3000, 100000);
  EXPECT_FLOAT_EQ(dt, 2000.0f / 100000.0f * 50.0f);
  EXPECT_EQ(s.idleCountdown, (a % 6) * 60 + 120);
  EXPECT_EQ(s.idleTarget, b % 5);
  EXPECT_FLOAT_EQ(s.idleSpeed, static_cast<float>(c % 2 + 3));
}

TEST(FEPlayer, TransformTurnsAboutAPointTwelveAhead) {
  RMFEPlayerState s = Fresh();
  s.zoom[0] = -27.25f;
  s.zoom[1] = -218.5f;
  MathMat4 m;
  s.angle = 0;
  RM_buildFEPlayerTransform(s, &m);
  EXPECT_NEAR(m.m[3][0], 2.0f, 1e-4f);
  EXPECT_NEAR(m.m[3][1], -27.25f, 1e-4f);
  EXPECT_NEAR(m.m[3][2], -218.5f, 1e-4f);
  // Half a turn: the figure's origin swings round (2, 0, 12) to 24 on z.
  s.angle = 180;
  RM_buildFEPlayerTransform(s, &m);
  EXPECT_NEAR(m.m[0][0], -1.0f, 1e-5f);
  EXPECT_NEAR(m.m[1][1], 1.0f, 1e-5f);
}

}  // namespace
