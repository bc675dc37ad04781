// A match body playing one of the match's own sequence records (a stand, a
// jog, a kick) runs as the match steers it: the record moves no figure, so
// the body turns, gathers pace and steps by its own steering underneath.
#include <gtest/gtest.h>

#include <cmath>

#include "anim/angle.h"
#include "anim/body.h"
#include "anim/matchbody.h"

namespace {

class RecordSteeringTest : public ::testing::Test {
 protected:
  void SetUp() override { Animation::SequenceInstancePool::Reset(); }
  void TearDown() override {
    body_.Reset();
    Animation::SequenceInstancePool::Reset();
  }

  // A record of the match's sequence-node kind playing no sequence (it
  // never ends and carries nothing), played on the body at its heading.
  Animation::AnimController* PlayRecord() {
    Animation::AnimController* c =
        Animation::SequenceNodeController(Animation::SequenceInstancePool::Alloc(nullptr, -1), nullptr, 1.0f, 0.0f, 0);
    body_->SetController(c, body_->GetHeading(), 0.0f);
    return c;
  }
  void Target(float x, float z, float speed) {
    const float p[3] = {x, 0.0f, z};
    body_->requestedSpeed = speed;
    body_->SetTargetPosition(p, 0);
  }

  Animation::MatchBody body_;
};

TEST_F(RecordSteeringTest, RunsToItsTargetAndStandsOnIt) {
  Animation::AnimController* c = PlayRecord();
  ASSERT_NE(c, nullptr);
  Target(0.0f, 300.0f, 6.0f);  // straight ahead (heading 0 faces +z)
  Animation::SplitAdvance(body_.get(), 1);
  EXPECT_NEAR(body_->speed, 0.4f, 1e-5f);
  EXPECT_NEAR(body_->GetPosition()[2], 0.4f, 1e-4f);
  Animation::SplitAdvance(body_.get(), 19);
  EXPECT_NEAR(body_->speed, 6.0f, 1e-5f) << "the pace climbs by the acceleration to the request";
  EXPECT_EQ(body_->GetController(), c) << "the record keeps playing while the body runs";
  Animation::SplitAdvance(body_.get(), 60);
  EXPECT_FALSE(body_->hasMoveTarget);
  EXPECT_EQ(body_->speed, 0.0f);
  EXPECT_NEAR(body_->GetPosition()[0], 0.0f, 1e-3f);
  EXPECT_NEAR(body_->GetPosition()[2], 300.0f, 1e-3f);
  EXPECT_EQ(body_->GetController(), c);
}

TEST_F(RecordSteeringTest, TurnsAndBrakesAsTheMatchSteersIt) {
  const struct {
    const char* what;
    float startSpeed;
    float targetX, targetZ;  // no target when both are 0
    float facing;
    int ticks;
    float speed, heading;
    float x, z;  // where he is after the ticks (NAN: not checked)
  } rows[] = {
      // Running in at 8 with nowhere to go: he brakes to a stand along his
      // way, 8 - 0.4 k for k = 1..20, and turns to his facing request.
      {"brakes", 8.0f, 0.0f, 0.0f, 0.0f, 20, 0.0f, 0.0f, 0.0f, 76.0f},
      {"turns while standing", 0.0f, 0.0f, 0.0f, 0.25f, 3, 0.0f, 0.18f, 0.0f, 0.0f},
      // A target to his right: slow turning (0.06 a tick) up to pace 4.
      {"turns toward the target", 0.0f, 400.0f, 0.0f, 0.0f, 2, 0.8f, 0.12f, NAN, NAN},
      // At pace above 4 the turn is 0.02 a tick.
      {"turns slowly at pace", 8.0f, 400.0f, 0.0f, 0.0f, 2, 8.0f, 0.04f, NAN, NAN},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    body_.Reset();
    Animation::SequenceInstancePool::Reset();
    body_->speed = r.startSpeed;
    PlayRecord();
    body_->SetFacingRequest(r.facing);
    if (r.targetX != 0.0f || r.targetZ != 0.0f) Target(r.targetX, r.targetZ, r.startSpeed > 0.0f ? 8.0f : 6.0f);
    Animation::SplitAdvance(body_.get(), r.ticks);
    EXPECT_NEAR(body_->speed, r.speed, 1e-4f);
    EXPECT_NEAR(body_->GetHeading(), r.heading, 1e-4f);
    if (!std::isnan(r.x)) {
      EXPECT_NEAR(body_->GetPosition()[0], r.x, 1e-2f);
      EXPECT_NEAR(body_->GetPosition()[2], r.z, 1e-2f);
    }
  }
}

}  // namespace
