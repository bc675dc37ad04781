// The crowd cheers after a goal: the director's mood (presentation) sees the
// score change and posts the mood event; the world view's subscription turns
// every crowd group to the cheer set, and back to idle once the cheer is over.
// The mood reads the match and changes nothing of it.
#include <gtest/gtest.h>

#include <cstring>

#include "match/core/eventbus.h"
#include "match/core/hashstate.h"
#include "match/core/matchstate.h"
#include "match/core/matchstats.h"
#include "presentation/standin_crowdmood.h"
#include "presentation/standin_presentation.h"
#include "render/rm/sceneupdate.h"
#include "render/rm/varblock.h"
#include "render/rm/worldview.h"

namespace {

class CrowdCheerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedStats_ = new MatchStatisticsBlock(STATS_block);
    savedClock_ = AI_clock;
    std::memset(&STATS_block, 0, sizeof STATS_block);
    AI_clock.matchTick = 1000;
    EVENT_clearAll();
    RM_resetSceneState();
    // As the world view subscribes it at the match's entry.
    EVENT_subscribe(WV_EVENT_CROWD_MOOD, 4, RM_onCrowdMoodEvent);
    for (int32_t& set : RM_scene.groupSet) set = RM_CROWD_CHEER;  // as the crowd colours leave them
    DIRECTOR_resetCrowdMood();
  }
  void TearDown() override {
    EVENT_clearAll();
    STATS_block = *savedStats_;
    delete savedStats_;
    AI_clock = savedClock_;
    DIRECTOR_resetCrowdMood();
  }
  static void ExpectEveryGroup(int set) {
    for (int g = 0; g < WV_CROWD_COUNT; ++g) EXPECT_EQ(RM_scene.groupSet[g], set) << "group " << g;
  }
  MatchStatisticsBlock* savedStats_ = nullptr;
  MatchClockState savedClock_{};
};

TEST_F(CrowdCheerTest, AGoalStartsACheerThatEndsAfterItsTime) {
  int posts = 0;
  static int* counter;
  counter = &posts;
  EVENT_subscribe(WV_EVENT_CROWD_MOOD, 4, [](int, const void*) { ++*counter; });

  // The first update settles the mood on idle; the goals already scored are
  // not cheered.
  STATS_block.scores[0] = 2;
  DIRECTOR_updateCrowdMood();
  EXPECT_EQ(DIRECTOR_getCrowdMood(), DIRECTOR_MOOD_IDLE);
  ExpectEveryGroup(RM_CROWD_IDLE);
  DIRECTOR_updateCrowdMood();
  EXPECT_EQ(posts, 1) << "an unchanged mood is not posted again";

  ++STATS_block.scores[1];
  ++AI_clock.matchTick;
  DIRECTOR_updateCrowdMood();
  EXPECT_EQ(DIRECTOR_getCrowdMood(), DIRECTOR_MOOD_CHEER);
  ExpectEveryGroup(RM_CROWD_CHEER);
  RM_advanceCrowd(0.0f);
  const int32_t frame = RM_vars.crowd.group[WV_CROWD_FULL].nAnimationFrame[0];
  EXPECT_EQ(static_cast<uint32_t>(frame) >> 16, ('h' << 8 | 'i')) << "a cheering group shows the hi frames";

  AI_clock.matchTick += DIRECTOR_CHEER_TICKS - 1;
  DIRECTOR_updateCrowdMood();
  ExpectEveryGroup(RM_CROWD_CHEER);
  ++AI_clock.matchTick;
  DIRECTOR_updateCrowdMood();
  ExpectEveryGroup(RM_CROWD_IDLE);
  EXPECT_EQ(posts, 3);

  // A shoot-out's goal is a goal too.
  ++STATS_block.shootout.goals[0];
  DIRECTOR_updateCrowdMood();
  ExpectEveryGroup(RM_CROWD_CHEER);
}

TEST_F(CrowdCheerTest, ANewMatchEndsACheerAndTheMoodChangesNoMatchState) {
  DIRECTOR_updateCrowdMood();
  STATS_block.scores[0] = 1;
  DIRECTOR_updateCrowdMood();
  ExpectEveryGroup(RM_CROWD_CHEER);
  // The score falls back and the clock restarts: no cheer carries over.
  STATS_block.scores[0] = 0;
  AI_clock.matchTick = 0;
  DIRECTOR_updateCrowdMood();
  ExpectEveryGroup(RM_CROWD_IDLE);

  // Neither the hashed match state nor the event bus's shared payload, which
  // the match's own posts may hand on, moves with a mood post.
  const int32_t marker = 0x7F7F7F7F;  // an idle mood, unlike the cheer about to be posted
  EVENT_post(WV_EVENT_CROWD_MOOD, &marker, sizeof marker);
  uint8_t shared[EVENT_MAXPAYLOAD];
  std::memcpy(shared, EVENT_sharedBuffer(), sizeof shared);
  const uint64_t before = AI_hashState();
  STATS_block.scores[1] = 1;
  const uint64_t scored = AI_hashState();
  DIRECTOR_updateCrowdMood();
  ExpectEveryGroup(RM_CROWD_CHEER);
  EXPECT_NE(before, scored);
  EXPECT_EQ(AI_hashState(), scored);
  EXPECT_EQ(std::memcmp(shared, EVENT_sharedBuffer(), sizeof shared), 0);
}

TEST_F(CrowdCheerTest, TheDirectorsUpdateCarriesTheMoodAndItsInitForgetsIt) {
  DIRECTOR_init();
  DIRECTOR_update();
  EXPECT_EQ(DIRECTOR_getCrowdMood(), DIRECTOR_MOOD_IDLE);
  STATS_block.scores[0] = 1;
  DIRECTOR_update();
  ExpectEveryGroup(RM_CROWD_CHEER);
  DIRECTOR_reset();
  EXPECT_EQ(DIRECTOR_getCrowdMood(), -1);
  PRESENTATION_standinReset();
}

}  // namespace
