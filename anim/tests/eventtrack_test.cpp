// Camera key tracks through an event track: channel defaults, one key on
// either side of its time, the Hermite span (and two keys at one time),
// the order and cap of a channel's keys, the events passed by a step, the
// cache of a look-up and the placement (mirror, rotation, offset).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "anim/animbank.h"
#include "anim/eventtrack.h"

namespace {

using Animation::EventTrack;
using Animation::Bank::CameraKey;
using Animation::Bank::CameraTrack;

CameraKey Key(uint16_t time, uint16_t channel, float in, float out, float inTangent = 0, float outTangent = 0,
              uint16_t flag = 0) {
  CameraKey k;
  k.time = time;
  k.channel = channel;
  k.eventFlag = flag;
  k.inValue = in;
  k.outValue = out;
  k.inTangent = inTangent;
  k.outTangent = outTangent;
  return k;
}

struct Track {
  explicit Track(std::vector<CameraKey> k) : keys(std::move(k)) {
    track.keyCount = static_cast<uint32_t>(keys.size());
    track.keys = keys.data();
    track.firstValue = 7;
    track.secondValue = 9;
  }
  std::vector<CameraKey> keys;
  CameraTrack track;
};

TEST(EventTrack, WithoutKeysTheCameraStandsAt500Over1000LookingAtTheOriginAtAQuarterPi) {
  const Track empty({});
  for (const CameraTrack* t : {static_cast<const CameraTrack*>(nullptr), &empty.track}) {
    EventTrack e;
    e.Init(t, 0.0f, nullptr, false);
    const float expected[8] = {0, 500, 1000, 0, 0, 0, 0.7853982f, 0};
    for (int c = 0; c < 8; ++c) EXPECT_FLOAT_EQ(e.GetValue(c, 12.0f), expected[c]) << c;
  }
}

TEST(EventTrack, AChannelHoldsItsKeysValuesAndFollowsTheHermiteSpanBetween) {
  const Track one({Key(10, 0, 5, 7)});
  EventTrack e;
  e.Init(&one.track, 0.0f, nullptr, false);
  EXPECT_EQ(e.FirstValue(), 7u);
  EXPECT_EQ(e.SecondValue(), 9u);
  EXPECT_FLOAT_EQ(e.ChannelValue(0, 3.0f), 5.0f);
  EXPECT_FLOAT_EQ(e.ChannelValue(0, 10.0f), 5.0f);
  EXPECT_FLOAT_EQ(e.ChannelValue(0, 30.0f), 7.0f);
  EXPECT_FLOAT_EQ(e.ChannelValue(0, 3.0f), 5.0f);  // back before it: the cached pair is left

  // Tangents of 1 over a rise of 10 in 10 frames: a straight line; the
  // later of two keys at frame 20 holds there (no division by zero), and
  // after it its out value.
  const Track span({Key(0, 1, 0, 0, 0, 1), Key(10, 1, 10, 10, 1, 0), Key(20, 1, 3, 4), Key(20, 1, 6, 8)});
  e.Init(&span.track, 0.0f, nullptr, false);
  for (const float t : {0.0f, 2.5f, 5.0f, 7.5f}) EXPECT_NEAR(e.ChannelValue(1, t), t, 1e-5f) << t;
  EXPECT_FLOAT_EQ(e.ChannelValue(1, 25.0f), 8.0f);
  for (const float t : {12.0f, 19.5f, 20.0f}) EXPECT_TRUE(std::isfinite(e.ChannelValue(1, t))) << t;
}

TEST(EventTrack, AChannelKeepsItsFirstTwentyKeysInTimeOrderAndTheFileOrderOfEqualTimes) {
  std::vector<CameraKey> keys;
  keys.push_back(Key(5, 2, 1, 2));
  keys.push_back(Key(5, 2, 3, 4));
  keys.push_back(Key(1, 2, 0, 0));
  for (int i = 0; i < 22; ++i) keys.push_back(Key(static_cast<uint16_t>(100 + i), 3, 0, 0));
  keys.push_back(Key(0, 9, 0, 0));  // no such channel
  const Track t(keys);
  EventTrack e;
  e.Init(&t.track, 0.0f, nullptr, false);
  EXPECT_EQ(e.KeyCount(2), 3);
  EXPECT_EQ(e.KeyCount(3), Animation::EVENTTRACK_KEYS);
  EXPECT_FLOAT_EQ(e.ChannelValue(2, 6.0f), 4.0f);  // the second of the two at 5 is the later
}

TEST(EventTrack, AStepFiresForAFlaggedKeyAtItsEndNotAtItsStart) {
  const Track at10({Key(10, 4, 0, 0, 0, 0, 1)});
  const Track at12({Key(12, 4, 0, 0, 0, 0, 1)});
  const Track unflagged({Key(12, 4, 0, 0)});
  const struct {
    const Track* track;
    bool fires;
  } cases[] = {{&at10, false}, {&at12, true}, {&unflagged, false}};
  for (const auto& c : cases) {
    EventTrack e;
    e.Init(&c.track->track, 0.0f, nullptr, false);
    e.Advance(10.0f);
    EXPECT_EQ(e.Advance(2.0f), c.fires) << c.track->keys[0].time;
    EXPECT_FLOAT_EQ(e.Clock(), 12.0f);
  }
}

TEST(EventTrack, LookUpsLessThanATenThousandthApartComputeOnceAndThePlacementApplies) {
  const Track t({Key(0, 0, 0, 0), Key(0, 2, 1000, 1000), Key(0, 3, 10, 10), Key(0, 5, 0, 0)});
  EventTrack e;
  const float offset[3] = {1, 2, 3};
  e.Init(&t.track, 0.25f, offset, true);
  e.GetValue(0, 5.0f);
  e.GetValue(1, 5.00005f);
  EXPECT_EQ(e.Computations(), 1u);
  e.GetValue(1, 5.001f);
  EXPECT_EQ(e.Computations(), 2u);
  // (0, 1000) a quarter turn on is (1000, 0); the target (10, 0) mirrored
  // is (-10, 0), a quarter turn on (0, 10)... then the offset.
  EXPECT_NEAR(e.GetValue(0, 0.0f), 1000.0f + 1.0f, 1e-2f);
  EXPECT_NEAR(e.GetValue(1, 0.0f), 500.0f + 2.0f, 1e-3f);
  EXPECT_NEAR(e.GetValue(2, 0.0f), 0.0f + 3.0f, 1e-2f);
  EXPECT_NEAR(e.GetValue(3, 0.0f), 0.0f + 1.0f, 1e-3f);
  EXPECT_NEAR(e.GetValue(5, 0.0f), 10.0f + 3.0f, 1e-3f);
  EXPECT_EQ(e.GetValue(8, 0.0f), 0.0f);
}

}  // namespace
