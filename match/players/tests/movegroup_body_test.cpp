// The move groups on the shipped bank: each is a direction set of the kit's
// locomotion, and a body steered by the match plays it as a real locomotion
// node whose stride follows the body's run.
#include <gtest/gtest.h>

#include <cmath>

#include "anim/locomotion.h"
#include "match/players/playerreset.h"
#include "match/players/tests/contact_fixture.h"

namespace contacttest {
namespace {

class MoveGroupBodyTest : public ContactTest {
 protected:
  void SetUp() override {
    ContactTest::SetUp();
    PLAYER_resolveMoveGroups();  // in the shipped bank
  }
};
using Animation::Bank::PlaySequenceController;

TEST_F(MoveGroupBodyTest, ShippedMoveGroupsAreDirectionSets) {
  // The groups the match plays are in the bank as direction sets, and the
  // resolved index is the one a body's node reports; the limps, the free
  // kick and the dribble are not shipped.
  for (MoveGroupId id : {MG_WALK, MG_PHASE, MG_KEEPER_WITH_BALL, MG_KEEPER_NO_BALL, MG_KEEPER_ANTICIPATION, MG_ARM_UP,
                         MG_PHASE_MARKING, MG_JOSTLE_TEST}) {
    SCOPED_TRACE(PLAYER_MOVEGROUP_NAMES[id]);
    ASSERT_GE(PLAYER_moveGroups[id], 0);
    const Animation::Bank::Sequence* s = Animation::SequenceBank::Get(PLAYER_moveGroups[id]);
    ASSERT_NE(Animation::Bank::AsDirectionSet(s), nullptr);
    EXPECT_EQ(s->Index(), PLAYER_moveGroups[id]);
  }
  for (MoveGroupId id : {MG_INJURY_LOWER, MG_INJURY_UPPER, MG_FREEKICK, MG_DRIBBLE})
    EXPECT_EQ(PLAYER_moveGroups[id], -1) << PLAYER_MOVEGROUP_NAMES[id];
  // The shield's stance and the duel's lean, found by name.
  for (const char* name : {"LOCO_SHIELD_DS", "LOCO_LEAN_DS"})
    EXPECT_NE(Animation::Bank::AsDirectionSet(Animation::SequenceBank::FindByName(name)), nullptr) << name;
}

// Each tick the node stands where the body stands, travels along its
// heading at its speed clamped to the set's range there, and its phase (the
// body's running phase) moves on by one tick over the cycle's duration at
// that speed.
TEST_F(MoveGroupBodyTest, ARunningBodyStridesOnItsMoveGroup) {
  struct Case {
    const char* what;
    MoveGroupId group;
    float maxSpeed;  // the body's top speed
    float top;       // the node's speed once the body runs at the top
  } cases[] = {
      {"the run keeps the body's pace", MG_PHASE, 8.0f, 8.0f},
      {"the walk caps its stride at a walking pace", MG_WALK, 6.0f, 3.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MatchPlayer* p = P(0, 6);
    Stand(p, 0.0f, 0.0f, 0.0f, 0.0f);
    p->body->topSpeed = c.maxSpeed;
    p->body->RequestTopSpeed();
    p->body->phase = 0.3f;
    PLAYER_startMoveGroupAt(p, PLAYER_moveGroups[c.group], 0.0f, p->body->phase);
    const float target[3] = {1200.0f, 0.0f, 3000.0f};
    p->body->SetTargetPosition(target, 0);
    float phase = 0.3f;
    for (int t = 0; t < 60; ++t) {
      Animation::SplitAdvance(p->body, 1);
      auto* node = dynamic_cast<PlaySequenceController*>(p->body->GetCurrent());
      ASSERT_NE(node, nullptr) << t;
      ASSERT_EQ(PLAYER_getBodyMoveGroup(p), PLAYER_moveGroups[c.group]) << t;
      // The animated body steers its node and reads it back: the node's
      // pace (within the set's range at its turn), travel and stride are
      // the body's.
      const float speed = node->GetSpeed();
      EXPECT_FLOAT_EQ(p->body->speed, speed) << t;
      EXPECT_LE(speed, node->GetBlendSet()->MaxSpeed(node->Turn()) + 1e-4f) << t;
      EXPECT_FLOAT_EQ(node->GetTravelHeading(), p->body->travelHeading) << t;
      EXPECT_FLOAT_EQ(node->GetPosition()[0], p->body->GetPosition()[0]) << t;
      phase += 1.0f / node->GetBlendSet()->Duration(node->Turn(), speed);
      if (phase > 1.0f) phase -= 1.0f;
      EXPECT_NEAR(node->GetPhase(), phase, 1e-5f) << t;
      EXPECT_FLOAT_EQ(p->body->phase, node->GetPhase()) << t;
    }
    EXPECT_FLOAT_EQ(dynamic_cast<PlaySequenceController*>(p->body->GetCurrent())->GetSpeed(), c.top);
  }
}

}  // namespace
}  // namespace contacttest
