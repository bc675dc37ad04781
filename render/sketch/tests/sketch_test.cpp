// The sketch pad without a display: curves against values worked out by
// hand, colours, the shapes' acceptance against a known camera, the pens'
// advance, the strip pool's and the arena's limits, and the render's
// clearing outside replays.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "presentation/standin_presentation.h"
#include "render/sgr/state.h"
#include "render/sketch/sketchpad.h"

namespace {

constexpr float kTol = 1e-6f;

void ExpectNear(SketchVec2 got, double x, double y, const char* what) {
  EXPECT_NEAR(got.x, x, kTol) << what;
  EXPECT_NEAR(got.y, y, kTol) << what;
}

TEST(SketchCurves, LoopAtItsStartMiddleAndEnd) {
  const SketchCurve loop = SKETCH_makeLoop({0.1f, -0.2f}, 0.07f);
  // b = 1.1 (6.3 t - 0.5), theta = b + 6.820778, r = 0.07 (1 - 0.2 t).
  const struct {
    float t;
    double x, y, width;
  } rows[] = {
      {0.0f, 0.096863685, -0.116379047, 1.754187092},
      {0.5f, 0.082664596, -0.280243874, 1.421548387},
      {1.0f, 0.131729858, -0.131636537, 1.140999882},
  };
  for (const auto& r : rows) {
    SketchPenShape pen{1.0f, 1.0f};
    ExpectNear(SKETCH_evaluate(loop, &pen, r.t), r.x, r.y, "loop");
    EXPECT_NEAR(pen.widthScale, r.width, 1e-5) << r.t;
  }
}

TEST(SketchCurves, ArrowBodyAndHeadStrokes) {
  // S (-0.5, -0.3), E (0.4, 0.2), C (0, 0.5), head 0.126: C and E pulled
  // back along C->E, S moved 0.033 toward the new C, the head's points in
  // the frame of the new C->E.
  const SketchCurve arrow = SKETCH_makeArrow({-0.5f, -0.3f}, {0.4f, 0.2f}, {0.0f, 0.5f}, 0.126f);
  ASSERT_EQ(arrow.kind, SketchCurveKind::kArrow);
  ExpectNear(arrow.arrow.body.p1, -0.04032, 0.53024, "C");
  ExpectNear(arrow.arrow.body.p2, 0.33728, 0.24704, "E");
  ExpectNear(arrow.arrow.stroke[2].p1, 0.32429251976, 0.27253061018, "k6");
  const struct {
    float t;
    double x, y, width;
  } rows[] = {
      {0.0f, -0.48401537051, -0.27112974506, 1.0},    // the moved start
      {0.25f, -0.05684384263, 0.25909756373, 1.69},   // body at 0.5
      {0.5f, 0.33728, 0.24704, 0.978},                // stroke 1 starts at the body's end
      {0.75f, 0.34055598811, 0.22883300262, 0.978},   // stroke 2 at 0.5
      {1.0f, 0.34836800963, 0.27022399908, 2.081},    // stroke 3 ends at the second barb
  };
  for (const auto& r : rows) {
    SketchPenShape pen{1.0f, 3.0f};
    ExpectNear(SKETCH_evaluate(arrow, &pen, r.t), r.x, r.y, "arrow");
    EXPECT_NEAR(pen.widthScale, r.width, 1e-5) << r.t;
    EXPECT_EQ(pen.speed, 1.0f);
  }
  SketchPenShape pen{1.0f, 1.0f};
  ExpectNear(SKETCH_evaluate(arrow, &pen, 1.01f), 0.0, 0.0, "past the end");
}

TEST(SketchCurves, ChevronTipAndBarbs) {
  // Tip at P pointing along +x: j0 (-0.344, -0.2) is behind and to the
  // right-hand side, j3 (-0.344, 0.2) to the left, both x 0.126.
  const SketchCurve head = SKETCH_makeArrowHead({0.2f, 0.1f}, {3.0f, 0.0f});
  SketchPenShape pen{0.5f, 1.0f};
  ExpectNear(SKETCH_evaluate(head, &pen, 0.0f), 0.2 - 0.344 * 0.126, 0.1 - 0.2 * 0.126, "j0");
  EXPECT_EQ(pen.widthScale, 1.0f);
  ExpectNear(SKETCH_evaluate(head, &pen, 0.5f), 0.2, 0.1, "tip");
  ExpectNear(SKETCH_evaluate(head, &pen, 1.0f), 0.2 - 0.344 * 0.126, 0.1 + 0.2 * 0.126, "j3");
  // A zero direction gives a chevron collapsed on its tip, never NaN.
  const SketchCurve flat = SKETCH_makeArrowHead({0.2f, 0.1f}, {0.0f, 0.0f});
  ExpectNear(SKETCH_evaluate(flat, &pen, 0.0f), 0.2, 0.1, "no direction");
}

TEST(SketchColours, PackAndShadow) {
  const struct {
    SketchColour colour;
    uint32_t packed;
  } rows[] = {
      {{1.0f, 95.0f / 255.0f, 188.0f / 255.0f, 245.0f / 255.0f}, 0xFF5FBCF5u},
      {{1.0f, 252.0f / 255.0f, 164.0f / 255.0f, 4.0f / 255.0f}, 0xFFFCA404u},
      {{0.0f, 1.0f, 1.0f, 1.0f}, 0xFFFFFFFFu},
      {SKETCH_shadowColour({0.0f, 1.0f, 1.0f, 1.0f}), 0xFF3F553Fu},
      {{0.0f, 2.0f, -1.0f, 0.5f}, 0xFFFF007Fu},  // out of range: kept within a byte
  };
  for (const auto& r : rows) EXPECT_EQ(SKETCH_packColour(r.colour), r.packed) << std::hex << r.packed;
}

// A camera at the origin looking down -z, lifted so that pitch points at
// the marks' height (50) lie on the screen's middle line: a pitch point
// (x, 50, -d) is at screen x = x / d, and d is its depth.
class SketchPadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SGRState& s = SGR_state();
    saved_ = s;
    s.view.SetIdentity();
    s.view.m[3][1] = -50.0f;
    std::memset(s.projection.m, 0, sizeof s.projection.m);
    s.projection.m[0][0] = 1.0f;
    s.projection.m[1][1] = 1.0f;
    s.projection.m[2][2] = -1.0f;
    s.projection.m[2][3] = -1.0f;
    s.projection.m[3][2] = -2.0f;
    PRESENTATION_standinReset();
    SketchPad::Create();
    pad_ = SketchPad::Instance();
    ASSERT_NE(pad_, nullptr);
  }
  void TearDown() override {
    SketchPad::Destroy();
    PRESENTATION_standinReset();
    SGR_state() = saved_;
  }
  // Screen x of a point at depth 100.
  static SketchShapeRecord Line(int type, float sx1, float sx2, uint32_t frames = 60, int mode = 0) {
    return SketchShapeRecord{type, frames, mode, sx1 * 100.0f, -100.0f, sx2 * 100.0f, -100.0f};
  }
  static SketchShapeRecord Circle(float sx, uint32_t frames = 60) {
    return SketchShapeRecord{1, frames, 0, sx * 100.0f, -100.0f, 0.0f, 0.0f};
  }

  SGRState saved_;
  SketchPad* pad_ = nullptr;
};

TEST_F(SketchPadTest, ProjectionAndDepth) {
  const SketchProjected p = SKETCH_project(30.0f, 50.0f, -100.0f);
  EXPECT_NEAR(p.screen.x, 0.3f, kTol);
  EXPECT_NEAR(p.screen.y, 0.0f, kTol);
  EXPECT_EQ(p.depth, 100.0f);
  EXPECT_TRUE(p.InFront());
  EXPECT_TRUE(SKETCH_project(0.0f, 50.0f, -1.0f).InFront());
  EXPECT_FALSE(SKETCH_project(0.0f, 50.0f, -0.5f).InFront());
  EXPECT_FALSE(SKETCH_project(0.0f, 50.0f, 10.0f).InFront());
}

TEST_F(SketchPadTest, WhichShapesAreAdded) {
  const struct {
    const char* what;
    SketchShapeRecord record;
    bool added;
  } rows[] = {
      {"run arrow", Line(0, -0.5f, 0.5f), true},
      {"run arrow too short", Line(0, 0.0f, 0.12f), false},
      {"arc", Line(2, -0.5f, 0.5f), true},
      {"arc too short", Line(2, 0.0f, 0.1f), false},
      {"circle", Circle(0.2f), true},
      {"circle at depth 0.5", {1, 60, 0, 0.0f, -0.5f, 0.0f, 0.0f}, false},
      {"circle behind", {1, 60, 0, 0.0f, 20.0f, 0.0f, 0.0f}, false},
      {"dashed line of no length", Line(3, 0.1f, 0.1f), true},
      {"dashed line, end behind", {3, 60, 0, 0.0f, -100.0f, 0.0f, 5.0f}, false},
      {"arrow head", {4, 10, 0, 0.0f, 0.0f, 1.0f, 0.0f}, true},
      {"type 5", {5, 10, 0, 0.0f, 0.0f, 1.0f, 0.0f}, false},
      {"type -1", {-1, 10, 0, 0.0f, 0.0f, 1.0f, 0.0f}, false},
  };
  for (const auto& r : rows) {
    pad_->Clear();
    pad_->AddShape(r.record);
    EXPECT_EQ(pad_->PensInUse(), r.added ? 1 : 0) << r.what;
    EXPECT_EQ(pad_->CurvesUsed(), r.added ? 1 : 0) << r.what;
  }
}

TEST_F(SketchPadTest, PensTakeEachTypesLook) {
  const struct {
    SketchShapeRecord record;
    uint32_t colour;
    int segments;
    bool dashed;
  } rows[] = {
      {Line(0, -0.5f, 0.5f), 0xFF5FBCF5u, 40, false},
      {Circle(0.0f), 0xFFFFFFFFu, 64, false},
      {Line(2, -0.5f, 0.5f), 0xFFFCA404u, 40, false},
      // 80 x (0.2 - 0.033) = 13.36 segments; a long line stops at 40.
      {Line(3, -0.1f, 0.1f), 0xFFFFFFFFu, 13, true},
      {Line(3, -0.9f, 0.9f), 0xFFFFFFFFu, 40, true},
      {{4, 10, 0, 0.0f, 0.0f, 1.0f, 0.0f}, 0xFFFFFFFFu, 8, false},
  };
  for (const auto& r : rows) {
    pad_->Clear();
    pad_->AddShape(r.record);
    ASSERT_EQ(pad_->PensInUse(), 1);
    const SketchPen& pen = pad_->Pen(0);
    EXPECT_EQ(SKETCH_packColour(pen.colour), r.colour);
    EXPECT_EQ(pen.segments, r.segments);
    EXPECT_EQ(pen.dashed, r.dashed);
    EXPECT_EQ(pen.dashPeriod, r.dashed ? 4 : 2);
    EXPECT_EQ(pen.baseWidth, 0.006f);
    EXPECT_EQ(pen.duration, static_cast<float>(r.record.duration) * 0.016666668f);
  }
  // Only the duration's low 16 bits count.
  pad_->Clear();
  SketchShapeRecord big = Circle(0.0f);
  big.duration = 0x10000u + 30u;
  pad_->AddShape(big);
  EXPECT_EQ(pad_->Pen(0).duration, 30.0f * 0.016666668f);
}

TEST_F(SketchPadTest, LoftedRunWithEqualXHasItsControlOnTheGround) {
  // Both ends at x 0, depth 100 and 140: the arc's height 0.6 |x2 - x1| is 0.
  pad_->AddShape(SketchShapeRecord{0, 60, 2, 0.0f, -100.0f, 0.0f, -140.0f});
  // On screen the ends coincide (0, 0): nothing is added.
  EXPECT_EQ(pad_->PensInUse(), 0);
  // Lift the camera further so the two depths part on the screen.
  SGR_state().view.m[3][1] = -150.0f;
  pad_->AddShape(SketchShapeRecord{0, 60, 2, 0.0f, -100.0f, 0.0f, -140.0f});
  ASSERT_EQ(pad_->PensInUse(), 1);
  const SketchProjected s = SKETCH_project(0.0f, 50.0f, -100.0f), e = SKETCH_project(0.0f, 50.0f, -140.0f);
  const SketchProjected ground = SKETCH_project(0.0f, 0.0f, -120.0f);
  const SketchCurve want = SKETCH_makeArrow(s.screen, e.screen, ground.screen, SKETCH_ARROWHEADSIZE);
  const SketchCurve& got = *pad_->Pen(0).curve;
  ExpectNear(got.arrow.body.p1, want.arrow.body.p1.x, want.arrow.body.p1.y, "control");
  // Any other mode bends to the side at the marks' height.
  pad_->Clear();
  pad_->AddShape(SketchShapeRecord{0, 60, 0, 0.0f, -100.0f, 0.0f, -140.0f});
  const SketchProjected side = SKETCH_project(0.167f * -40.0f, 50.0f, -120.0f);
  const SketchCurve bent = SKETCH_makeArrow(s.screen, e.screen, side.screen, SKETCH_ARROWHEADSIZE);
  ExpectNear(pad_->Pen(0).curve->arrow.body.p1, bent.arrow.body.p1.x, bent.arrow.body.p1.y, "bend");
}

TEST_F(SketchPadTest, UpdateZeroChangesNothingVisible) {
  pad_->AddShape(Circle(0.0f));
  pad_->Update(0);
  ASSERT_EQ(pad_->Batch().Entries(), 3);  // made on the first advance, empty
  for (int i = 0; i < 3; ++i) EXPECT_EQ(pad_->Batch().Entry(i).count, 0);
  pad_->Update(20);
  const SketchPen before = pad_->Pen(0);
  const int count = pad_->Batch().Entry(0).count;
  pad_->Update(0);
  EXPECT_EQ(pad_->Pen(0).drawn, before.drawn);
  EXPECT_EQ(pad_->Pen(0).elapsed, before.elapsed);
  EXPECT_EQ(pad_->Batch().Entry(0).count, count);
}

TEST_F(SketchPadTest, SixtyTicksDrawASixtyFrameShapeWhole) {
  pad_->AddShape(Circle(0.0f, 60));
  pad_->Update(30);
  EXPECT_EQ(pad_->Pen(0).drawn, 33);  // int(0.5 x 64) + 1
  pad_->Clear();
  pad_->AddShape(Circle(0.0f, 60));
  pad_->Update(60);
  const SketchPen& pen = pad_->Pen(0);
  EXPECT_EQ(pen.drawn, 65);
  EXPECT_TRUE(pen.Finished());
  EXPECT_EQ(pad_->Batch().Entry(pen.body).count, 2 * 65);
  EXPECT_EQ(pad_->Batch().Entry(pen.head).count, 16);
  EXPECT_EQ(pad_->Batch().Entry(pen.tail).count, 16);
}

TEST_F(SketchPadTest, DashedLineAddsAndCompletesItsHeadInTheSameUpdate) {
  pad_->AddShape(Line(3, -0.6f, 0.6f, 60));
  ASSERT_EQ(pad_->PensInUse(), 1);
  pad_->Update(59);
  EXPECT_EQ(pad_->PensInUse(), 1);
  pad_->Update(2);
  ASSERT_EQ(pad_->PensInUse(), 2);
  const SketchPen& head = pad_->Pen(1);
  EXPECT_TRUE(pad_->Pen(0).Finished());
  EXPECT_EQ(head.curve->kind, SketchCurveKind::kArrowHead);
  EXPECT_EQ(head.duration, 10.0f * 0.016666668f);
  // Added during the call, the head is advanced in it too, by the call's
  // two frames of its ten: int(0.2 x 8) + 1 segments, not finished.
  EXPECT_EQ(head.drawn, 2);
  EXPECT_FALSE(head.Finished());
  // A whole update of 60 ticks draws both, the head to its end.
  pad_->Clear();
  pad_->AddShape(Line(3, -0.6f, 0.6f, 60));
  pad_->Update(60);
  ASSERT_EQ(pad_->PensInUse(), 2);
  EXPECT_TRUE(pad_->Pen(1).Finished());
  // The tip sits at the line's end, pointing on.
  SketchPenShape shape{1.0f, 1.0f};
  ExpectNear(SKETCH_evaluate(*pad_->Pen(1).curve, &shape, 0.5f), 0.6, 0.0, "tip");
  // The line's body: 2 (n + 1) points plus the doubled pairs of the dash
  // ends (b = 3, 4, 7, 8, ... up to 40: 20 of them).
  const SketchPen& line = pad_->Pen(0);
  EXPECT_EQ(line.segments, 40);
  EXPECT_EQ(pad_->Batch().Entry(line.body).count, 2 * 41 + 2 * 20);
  EXPECT_LE(pad_->Batch().Entry(line.body).count, pad_->Batch().Entry(line.body).capacity);
}

TEST_F(SketchPadTest, ALineShorterThanOneEightiethCompletesAtOnce) {
  pad_->AddShape(Line(3, 0.0f, 0.033f + 0.01f, 600));
  ASSERT_EQ(pad_->PensInUse(), 1);
  EXPECT_EQ(pad_->Pen(0).segments, 0);
  pad_->Update(1);
  EXPECT_TRUE(pad_->Pen(0).Finished());
  EXPECT_EQ(pad_->PensInUse(), 2);
}

TEST_F(SketchPadTest, TheDotIsAHalfEllipseInStripOrder) {
  pad_->AddShape(SketchShapeRecord{4, 8, 0, 0.0f, 0.0f, 1.0f, 0.0f});
  pad_->Update(1);  // one segment of eight
  const SketchPen& pen = pad_->Pen(0);
  ASSERT_EQ(pen.drawn, 2);
  // The segment from t = 0 to 1/8 of the first half: the head dot at its
  // end B, the tail dot at its start A.
  SketchPenShape shape{1.0f, 1.0f};
  const SketchVec2 a = SKETCH_evaluate(*pen.curve, &shape, 0.0f);
  const SketchVec2 b = SKETCH_evaluate(*pen.curve, &shape, 0.125f);
  const SketchVec2 d = SKETCH_unit({b.x - a.x, b.y - a.y});
  const SketchVec2 m{-d.y, d.x};
  const float w = 1.0f * 0.006f * 0.5f;
  const SketchStrip& dot = pad_->Batch().Entry(pen.head);
  ASSERT_EQ(dot.count, 16);
  int k = 0;
  for (int i = 0; i <= 8; ++i) {
    const float angle = static_cast<float>(i) / 8.0f * 3.15f;
    const float q = w * std::cos(angle), e = w / 2.0f * std::sin(angle);
    ExpectNear(pad_->Batch().Point(pen.head, k++), b.x + q * m.x + e * d.x, b.y + q * m.y + e * d.y, "dot");
    if (i != 0 && i != 8)
      ExpectNear(pad_->Batch().Point(pen.head, k++), b.x + q * m.x - e * d.x, b.y + q * m.y - e * d.y, "dot");
  }
  EXPECT_EQ(k, 16);
  // The body's first pair: A's right side, then its left.
  ExpectNear(pad_->Batch().Point(pen.body, 0), a.x - w * m.x, a.y - w * m.y, "A - wm");
  ExpectNear(pad_->Batch().Point(pen.body, 1), a.x + w * m.x, a.y + w * m.y, "A + wm");
}

TEST_F(SketchPadTest, SixteenCirclesFillThePoolAndASeventeenthGetsNoStrips) {
  for (int i = 0; i < 17; ++i) pad_->AddShape(Circle(0.0f));
  ASSERT_EQ(pad_->PensInUse(), 17);
  for (int i = 0; i < 3; ++i) pad_->Update(60);
  EXPECT_EQ(pad_->Batch().Entries(), SKETCH_STRIPENTRIES);
  EXPECT_EQ(pad_->Batch().PointsReserved(), SKETCH_POOLPOINTS);
  for (int i = 0; i < 16; ++i) EXPECT_TRUE(pad_->Pen(i).Finished()) << i;
  const SketchPen& last = pad_->Pen(16);
  EXPECT_EQ(last.body, -1);
  EXPECT_FALSE(last.Finished());
  EXPECT_EQ(last.drawn, 1);
}

TEST_F(SketchPadTest, APenWhoseStripsWouldPassThePoolsEndGetsNone) {
  // Fill most of the pool by hand: the next circle's body (130 points)
  // no longer fits though entries are free.
  SketchStripBatch& batch = pad_->Batch();
  ASSERT_GE(batch.MakeEntry({0, 1, 1, 1}, SKETCH_POOLPOINTS - 100), 0);
  pad_->AddShape(Circle(0.0f));
  pad_->Update(60);
  EXPECT_EQ(batch.Entries(), 1);
  EXPECT_EQ(pad_->Pen(0).body, -1);
  EXPECT_FALSE(pad_->Pen(0).Finished());
  // Nor can an entry be made past the end, or a full one appended to.
  EXPECT_EQ(batch.MakeEntry({0, 1, 1, 1}, 101), -1);
  const int small = batch.MakeEntry({0, 1, 1, 1}, 1);
  ASSERT_GE(small, 0);
  EXPECT_TRUE(batch.Append(small, {0, 0}));
  EXPECT_FALSE(batch.Append(small, {0, 0}));
  EXPECT_FALSE(batch.Append(47, {0, 0}));
}

TEST_F(SketchPadTest, AThirtyThirdShapeIsDroppedWithTheArenaUnchanged) {
  for (int i = 0; i < 32; ++i) pad_->AddShape(Circle(0.0f));
  EXPECT_EQ(pad_->PensInUse(), 32);
  EXPECT_EQ(pad_->CurvesUsed(), 32);
  pad_->AddShape(Line(0, -0.5f, 0.5f));
  pad_->AddShape(Circle(0.1f));
  EXPECT_EQ(pad_->PensInUse(), 32);
  EXPECT_EQ(pad_->CurvesUsed(), 32);
  EXPECT_EQ(pad_->Pen(31).curve->kind, SketchCurveKind::kLoop);
  // Clear gives everything back.
  pad_->Clear();
  EXPECT_EQ(pad_->PensInUse(), 0);
  EXPECT_EQ(pad_->CurvesUsed(), 0);
  pad_->AddShape(Line(0, -0.5f, 0.5f));
  EXPECT_EQ(pad_->Pen(0).curve->kind, SketchCurveKind::kArrow);
}

TEST_F(SketchPadTest, RenderOutsideAReplayClearsThePad) {
  pad_->AddShape(Circle(0.0f));
  pad_->AddShape(Line(3, -0.5f, 0.5f));
  pad_->Update(60);
  ASSERT_GT(pad_->Batch().Entries(), 0);
  PRESENTATION_standin().replayPlaying = true;
  SketchPad::Render();
  EXPECT_EQ(pad_->Batch().Entries(), 9);
  EXPECT_EQ(pad_->PensInUse(), 3);
  PRESENTATION_standin().replayPlaying = false;
  SketchPad::Render();
  EXPECT_EQ(pad_->Batch().Entries(), 0);
  EXPECT_EQ(pad_->PensInUse(), 0);
  const SketchPen& pen = pad_->Pen(1);
  EXPECT_EQ(pen.drawn, 0);
  EXPECT_EQ(pen.body, -1);
  EXPECT_FALSE(pen.dashed);
  EXPECT_EQ(pen.done, nullptr);
}

TEST(SketchPadLife, CreateDestroyAndInstance) {
  EXPECT_EQ(SketchPad::Instance(), nullptr);
  SketchPad::Render();  // no pad: nothing
  SketchPad::Create();
  SketchPad* pad = SketchPad::Instance();
  ASSERT_NE(pad, nullptr);
  SketchPad::Create();
  EXPECT_EQ(SketchPad::Instance(), pad);
  const SketchPen& fresh = pad->Pen(5);
  EXPECT_EQ(fresh.baseWidth, 0.02f);
  EXPECT_EQ(fresh.duration, 1.0f);
  EXPECT_EQ(fresh.colour.r, 1.0f);
  EXPECT_EQ(fresh.colour.a, 0.0f);
  EXPECT_EQ(fresh.segments, 20);
  EXPECT_EQ(fresh.dashPeriod, 2);
  EXPECT_EQ(fresh.shape.widthScale, 1.0f);
  EXPECT_EQ(fresh.shape.speed, 1.0f);
  SketchPad::Destroy();
  EXPECT_EQ(SketchPad::Instance(), nullptr);
  SketchPad::Destroy();
}

}  // namespace
