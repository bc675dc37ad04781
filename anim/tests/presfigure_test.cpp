// The presentation ball: moves placed at once or launched to arrive on
// time (in the air, rolling, and without drag), a dropped ball's bounces
// dying out, holds timed from the window they are read in, mirrored
// directions and attachments, and deflections off a plane.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "anim/angle.h"
#include "anim/animbank.h"
#include "anim/presfigure.h"

namespace {

using Animation::PresFigure;
using Animation::PresPath;
using Animation::Bank::EventRecord;
using Animation::Bank::PresMove;
using Animation::Bank::PresSequence;

PresMove Move(int16_t frame, int16_t arrival, float distance, float direction, float height, bool ground = false) {
  PresMove m;
  m.frame = frame;
  m.arrival = arrival;
  m.distance = distance;
  m.direction = direction;
  m.height = height;
  m.ground = ground;
  return m;
}

// Type and frame are stored twice, in the fields and in the raw bytes, so both views of the record
// agree. In the bytes the end frame sits at offset 4 and the values start at offset 8, two bytes
// each. Bytes 6 and 7 are not written here.
EventRecord Event(uint16_t type, int16_t frame, int16_t end, std::vector<int16_t> values = {}) {
  EventRecord e;
  e.type = type;
  e.frame = frame;
  e.format = type == 50 ? 8 : 9;
  std::memcpy(e.bytes, &type, 2);
  std::memcpy(e.bytes + 2, &frame, 2);
  std::memcpy(e.bytes + 4, &end, 2);
  for (size_t i = 0; i < values.size(); ++i) std::memcpy(e.bytes + 8 + 2 * i, &values[i], 2);
  return e;
}

// Owns the moves and events that its sequence points into, so a Script must outlive any figure
// initialised from it. Resizing either vector afterwards would leave the sequence with a stale
// pointer or count.
struct Script {
  Script(std::vector<PresMove> m, std::vector<EventRecord> e) : moves(std::move(m)), events(std::move(e)) {
    // The counts are narrowed to eight bits, so a script can hold at most 255 moves and 255
    // events.
    sequence.moveCount = static_cast<uint8_t>(moves.size());
    sequence.moves = moves.data();
    sequence.presEventCount = static_cast<uint8_t>(events.size());
    sequence.presEvents = events.data();
  }
  std::vector<PresMove> moves;
  std::vector<EventRecord> events;
  PresSequence sequence;
};

class PresFigureTest : public ::testing::Test {
 protected:
  // Air drag, vertical drag, gravity, rolling friction, curl, spin decay.
  void SetUp() override { Animation::SetSmoothingConstants(0.01f, 0.02f, -0.4f, 0.05f, 0.5f, 0.98f); }
  // The constants are shared by the whole process, so they are zeroed to keep one test's values
  // from leaking into the next.
  void TearDown() override { Animation::SetSmoothingConstants(0, 0, 0, 0, 0, 0); }
};

TEST_F(PresFigureTest, AMoveArrivingOnItsFrameIsThereAtOnceAndAMirrorTurnsItsDirection) {
  const float start[3] = {10, 0, -20};
  for (const bool mirror : {false, true}) {
    Script s({Move(2, 2, 100, 0.1f, 30)}, {});
    PresFigure f;
    f.Init(&s.sequence, 0.05f, start, nullptr, mirror, 0, 0);
    // This reads [0, 2), which stops just short of the move on frame 2, so the ball has not been
    // placed yet.
    EXPECT_EQ(f.Update(2, nullptr), &s.sequence);
    f.Update(1, nullptr);  // [2, 3) holds the move; the ball has not yet fallen
    float target[3];
    // The move's direction is added to the figure's own, 0.05 + 0.1 = 0.15, while a mirror
    // subtracts it, giving -0.05 before wrapping.
    Animation::PointAtDistance(start, 100, mirror ? Animation::WrapTurn(0.05f - 0.1f) : 0.15f, target);
    EXPECT_NEAR(f.GetPosition()[0], target[0], 1e-3f) << mirror;
    EXPECT_NEAR(f.GetPosition()[1], 30.0f, 1e-3f) << mirror;
    EXPECT_NEAR(f.GetPosition()[2], target[2], 1e-3f) << mirror;
  }
}

TEST_F(PresFigureTest, ALaunchArrivesOnTimeInTheAirRollingAndWithoutDrag) {
  const struct {
    float a, b, d;
    bool rolling;
    float height;
  } cases[] = {{0.01f, 0.02f, 0.05f, false, 10}, {0.0f, 0.0f, 0.05f, false, 10}, {0.01f, 0.02f, 0.05f, true, 0},
               {0.01f, 0.02f, 0.0f, true, 0}};
  for (const auto& c : cases) {
    // Replaces the fixture's two drags and rolling friction with the case's; gravity, curl and
    // spin decay stay as they were.
    Animation::SetSmoothingConstants(c.a, c.b, -0.4f, c.d, 0.5f, 0.98f);
    PresPath p;
    // Start and target share a height and lie 300 apart on the ground, a 3-4-5 triangle of 180 and
    // 240.
    const float from[3] = {0, c.height, 0}, target[3] = {240, c.height, 180};
    p.SetPosition(from);
    p.Launch(target, 40, c.rolling, 0.0f);
    float lowest = from[1];
    // The number of single-frame steps must equal the 40 frames given to Launch, since the
    // position is checked only at arrival.
    for (int i = 0; i < 40; ++i) {
      p.Advance(1);
      lowest = std::fmin(lowest, p.GetPosition()[1]);
    }
    // Rolling cases start at height 0 and would fail this check, so it covers only the flights.
    if (!c.rolling) EXPECT_GT(lowest, 0.0f) << "a bounce on the way";
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(p.GetPosition()[k], target[k], 1.0f) << c.a << " " << c.rolling << k;
    EXPECT_TRUE(std::isfinite(p.GetSpeed()));
  }
}

TEST_F(PresFigureTest, ADroppedBallBouncesLowerEachTimeAndComesToRest) {
  PresPath p;
  const float from[3] = {0, 200, 0};
  p.SetPosition(from);
  std::vector<float> tops;
  float last = 200, rising = false;
  for (int i = 0; i < 3000; ++i) {
    p.Advance(1);
    const float y = p.GetPosition()[1];
    // A top is the last height before the ball turns from rising to falling. The opening drop from
    // 200 is not counted, because rising starts out false.
    if (rising && y < last) tops.push_back(last);
    rising = y > last;
    last = y;
  }
  // With fewer than two tops the loop below would compare nothing and pass.
  ASSERT_GE(tops.size(), 2u);
  for (size_t i = 1; i < tops.size(); ++i) EXPECT_LT(tops[i], tops[i - 1]) << i;
  // Exact zeros are expected: the ball must settle on the ground, not merely hover ever closer to
  // it.
  EXPECT_EQ(p.GetPosition()[1], 0.0f);
  EXPECT_EQ(p.GetVelocity()[1], 0.0f);
}

TEST_F(PresFigureTest, AHoldReadLateLastsToItsEndAndThenTheBallGoes) {
  // A hold from frame 6 to 16 read in [5, 11): t1 - 1 is frame + 4, so it
  // lasts 6 frames.
  Script s({}, {Event(50, 6, 16)});
  PresFigure f;
  const float start[3] = {0, 0, 0};
  // The last argument starts the figure at frame 5, so the first Update of 6 reads [5, 11).
  f.Init(&s.sequence, 0, start, nullptr, false, 0, 5);
  f.Update(6, nullptr);
  EXPECT_EQ(f.GetMode(), PresFigure::kHeld);
  EXPECT_FLOAT_EQ(f.HoldTime(), 6.0f);
  for (int i = 1; i < 6; ++i) {
    f.Update(1, nullptr);
    EXPECT_EQ(f.GetMode(), PresFigure::kHeld) << i;
  }
  // The five steps above end at frame 16, still held; this sixth one uses up the hold and frees
  // the ball.
  f.Update(1, nullptr);
  EXPECT_EQ(f.GetMode(), PresFigure::kFree);
}

TEST_F(PresFigureTest, AnAttachmentPicksTheHandAndMirrorsIt) {
  // Mirroring swaps the hand and flips the sign of z, leaving x and y alone.
  const struct {
    uint16_t type;
    bool mirror;
    PresFigure::Mode mode;
    float z;
  } cases[] = {{53, false, PresFigure::kHandA, 0.5f},
               {54, false, PresFigure::kHandB, 0.5f},
               {53, true, PresFigure::kHandB, -0.5f},
               {54, true, PresFigure::kHandA, -0.5f}};
  for (const auto& c : cases) {
    // The offsets are fixed point with 1024 to the unit, so 1024, -2048 and 512 read back as 1, -2
    // and 0.5.
    Script s({}, {Event(c.type, 1, 20, {1024, -2048, 512, 0})});
    PresFigure f;
    const float start[3] = {0, 0, 0};
    f.Init(&s.sequence, 0, start, nullptr, c.mirror, 0, 0);
    f.Update(3, nullptr);
    EXPECT_EQ(f.GetMode(), c.mode) << c.type << c.mirror;
    EXPECT_FLOAT_EQ(f.Attachment()[0], 1.0f);
    EXPECT_FLOAT_EQ(f.Attachment()[1], -2.0f);
    EXPECT_FLOAT_EQ(f.Attachment()[2], c.z);
    EXPECT_FLOAT_EQ(f.HoldTime(), 18.0f);  // 20 - (3 - 1)
  }
}

TEST_F(PresFigureTest, ADeflectionReflectsTheVelocityOffItsPlane) {
  PresPath p;
  const float from[3] = {0, 50, 0}, v[3] = {3, -2, 4};
  p.SetPosition(from);
  p.Start(v);
  EventRecord e;
  e.type = 52;
  e.format = 17;
  const float floats[11] = {0, 2, 0, 0, 0, 0, 0.5f, 0.25f, 0, 0, 0};  // the ground's plane
  // The deflection's floats begin at byte 12 of the record, and the eleven of them take up 44
  // bytes.
  std::memcpy(e.bytes + 12, floats, sizeof floats);
  p.Deflect(e);
  // Along the plane the ball keeps 1 - 0.25 of its speed, so 3 and 4 become 2.25 and 3. Across it
  // the speed is reversed and scaled by 0.5, so -2 becomes 1.
  EXPECT_NEAR(p.GetVelocity()[0], 2.25f, 1e-5f);
  EXPECT_NEAR(p.GetVelocity()[1], 1.0f, 1e-5f);
  EXPECT_NEAR(p.GetVelocity()[2], 3.0f, 1e-5f);
}

}  // namespace
