// Contact records, the reach test, the trap try-and-hold and start, and
// the sequence data sets and ground geometry under them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "anim/contactctrl.h"
#include "anim/body.h"
#include "anim/heightset.h"
#include "anim/matchbank.h"
#include "match/core/ballstate.h"
#include "match/core/eventbus.h"
#include "match/players/contactanim.h"
#include "match/players/contactgeom.h"
#include "match/players/contactmove.h"
#include "match/players/pendingtouch.h"
#include "match/players/receivescratch.h"
#include "match/players/seqdataset.h"
#include "match/players/tests/contact_fixture.h"
#include "match/players/traptouch.h"
#include "platform/alloccount.h"
#include "platform/print.h"
#include "platform/settings.h"

namespace {

using contacttest::ContactTest;
using contacttest::SetFlight;
using contacttest::SetStillFlight;

// ---- data sets and geometry -------------------------------------------------

TEST(SequenceDataSetTest, SortsByTravelAndSkipsMereContinuations) {
  std::string error;
  // CONT follows on with FAR in its own phase (a mere continuation), TURN
  // with OTHER, which heads elsewhere; LOOP loops back.
  ASSERT_TRUE(seamtest::LoadBank("seq FAR kind=40 flags=0x2 duration=10 speed=9\n"
                                 "seq NEAR kind=40 flags=0x3 duration=10 speed=1\n"
                                 "seq CONT kind=40 flags=0x2 duration=10 speed=5 next=FAR\n"
                                 "seq TURN kind=40 flags=0x2 duration=10 speed=6 next=OTHER\n"
                                 "seq LOOP kind=40 flags=0x2 duration=10 speed=4 next=LOOP\n"
                                 "seq OTHER kind=40 flags=0x4 duration=10 speed=3 direction=0.25\n"
                                 "seq PLAINLESS kind=40 node=3 flags=0x2 duration=10\n"
                                 "seq VARIANTS kind=40 node=7 flags=0x2 duration=10\nmembers PLAINLESS\n",
                                 &error))
      << error;
  struct Case {
    bool filter;
    const char* order;
  } cases[] = {{false, "NEAR LOOP CONT TURN FAR "}, {true, "NEAR LOOP TURN FAR "}};
  for (const Case& c : cases) {
    AI::SequenceDataSet* set = AI::SequenceDataSet::create(40, 0x2, c.filter, nullptr);
    ASSERT_NE(set, nullptr);
    std::string order;
    for (int i = 0; i < set->count; ++i) order += std::string(set->getItem(i)->sequence->name) + " ";
    EXPECT_EQ(order, c.order) << c.filter;
    EXPECT_EQ(set->getItem(0)->travelDistance, 1.0f);
    AI::SequenceDataSet::destroy(&set);
    EXPECT_EQ(set, nullptr);
  }
  EXPECT_EQ(AI::SequenceDataSet::create(40, 0x8, false, nullptr), nullptr);  // no flag in common
  EXPECT_EQ(AI::SequenceDataSet::create(41, 0x2, false, nullptr), nullptr);  // no such kind
  Animation::SequenceBank::Clear();
}

TEST(ContactGeometryTest, CosineProjectionAndClosing) {
  const float u[3] = {1, 5, 0}, v[3] = {1, -3, 0}, w[3] = {0, 2, 3}, zero[3] = {0, 7, 0};
  EXPECT_FLOAT_EQ(MATH_cosAngleXZ(u, v), 1.0f);
  EXPECT_NEAR(MATH_cosAngleXZ(u, w), 0.0f, 1e-7f);
  EXPECT_EQ(MATH_cosAngleXZ(u, zero), 0.0f);
  struct Case {
    float a[3], b[3], p[3];
    float t, distance;
  } cases[] = {
      {{0, 0, 0}, {10, 5, 0}, {15, 0, 4}, 1.5f, 4.0f},
      {{0, 0, 0}, {0, 0, 10}, {3, 0, -5}, -0.5f, 3.0f},
      {{2, 0, 2}, {2, 9, 2}, {5, 0, 6}, 0.0f, 5.0f},  // no length in the ground plane: the foot is a
  };
  for (const Case& c : cases) {
    float t = 7, d = 7;
    MATH_projectOntoSegmentXZ(c.a, c.b, c.p, &t, &d);
    EXPECT_FLOAT_EQ(t, c.t);
    EXPECT_FLOAT_EQ(d, c.distance);
  }
}

TEST_F(ContactTest, ClosingDistanceCountsOneTickOfBothRuns) {
  Stand(P(0, 1), 0, 0, 0.0f, 5.0f);      // toward +z
  Stand(P(1, 1), 0, 100, 0.5f - 1.0f, 3.0f);  // toward -z
  EXPECT_FLOAT_EQ(PLAYER_closingDistance(P(0, 1), P(1, 1)), 8.0f);
  Travel(P(1, 1), 0.0f);
  EXPECT_FLOAT_EQ(PLAYER_closingDistance(P(0, 1), P(1, 1)), 2.0f);
}

// ---- measuring and binding ---------------------------------------------------

TEST_F(ContactTest, ShippedBankGivesEveryBoundNameAContact) {
  int count = 0;
  const char* const* names = CONTACT_boundNames(&count);
  EXPECT_EQ(count, CONTACT_RECORDS + TRAP_RECORDS + 14);
  for (int i = 0; i < count; ++i) {
    const Animation::Bank::Sequence* s = Animation::SequenceBank::FindByName(names[i]);
    ASSERT_NE(s, nullptr) << names[i];
    ContactAnimation r;
    CONTACT_measureAnimation(s, &r, nullptr);
    EXPECT_NE(r.contactEvent, nullptr) << names[i];
    EXPECT_EQ(r.contactEvent->type, Animation::SEQEVENT_CONTACT) << names[i];
    EXPECT_GE(r.contactEvent->time, 1) << names[i];
  }
  TRAP_bindAnimations();
  CONTACT_bindAnimations();
  int mirrors = 0;
  for (const ContactAnimation& r : TrapAnimationTable) mirrors += r.mirror != nullptr;
  EXPECT_EQ(mirrors, 14);
  // The bands travel at their speeds; standing animations do not travel.
  struct Band {
    int record;
    float speed;
  } bands[] = {{0, 8.5f}, {18, 6.5f}, {36, 3.0f}, {66, 0.0f}};
  for (const Band& b : bands) {
    EXPECT_FLOAT_EQ(TrapAnimationTable[b.record].travelSpeed, b.speed) << b.record;
    EXPECT_EQ(TrapAnimationTable[b.record].standing, b.speed == 0.0f) << b.record;
  }
}

TEST_F(ContactTest, ShippedHeightSetsCoverTheirWholeTurnRange) {
  // Every trap that chooses by height and turn (and its other leg) has a
  // member whose window holds each turn of the record's direction range at
  // the heights the record takes, so the height set never refuses a trap
  // the record let through; and the set's members take the ball where the
  // record says.
  TRAP_bindAnimations();
  int sets = 0;
  for (const ContactAnimation& r : TrapAnimationTable) {
    if (r.kind != CONTACT_VARIANT_GROUP) continue;
    for (const Animation::Bank::Sequence* set : {r.sequence, r.mirror}) {
      if (!set) continue;
      ++sets;
      ASSERT_LT(r.minDirection, r.maxDirection) << set->name;
      for (float height : {r.minBallHeight, r.contactEvent->height * 1.0f, r.maxBallHeight})
        for (int i = 0; i <= 16; ++i) {
          const float turn = r.minDirection + (r.maxDirection - r.minDirection) * static_cast<float>(i) / 16.0f;
          bool fits = false;
          const Animation::Bank::Sequence* played = Animation::FindSequenceAlternative(set, height, turn, &fits);
          ASSERT_NE(played, nullptr) << set->name;
          EXPECT_TRUE(fits) << set->name << " height " << height << " turn " << turn;
          EXPECT_EQ(played->FindEventType27()->height, r.contactEvent->height) << played->name;
        }
    }
  }
  EXPECT_GT(sets, 0);
}

TEST_F(ContactTest, MeasuringGivesTheKindsWindowsAndTravel) {
  std::string error;
  ASSERT_TRUE(seamtest::LoadBank(
      "seq PLAIN kind=11 duration=20 speed=4 phase=0.25\nevent 27 8 distance=20 height=30\n"
      "seq TURNER kind=11 category=14 duration=20 speed=5 direction=0.1\nevent 27 8 distance=20 height=10\n"
      "seq DIRS kind=11 node=7 duration=20\nmembers D0 D1\n"
      "seq D0 kind=11 duration=20\nevent 21 0 angle=-0.3\nevent 27 8 distance=20 height=16\n"
      "seq D1 kind=11 duration=20\nevent 21 0 angle=0.2\nevent 27 8 distance=20 height=40\n"
      // A height set: a value blend set a turn, its variant keyed by its
      // contact height.
      "seq VARS kind=11 node=7 category=5 flags=0x4 duration=20\nmembers VH0 VH1\n"
      "seq VH0 kind=11 node=7 duration=20\nmembers V0\n"
      "seq VH1 kind=11 node=7 duration=20\nmembers V1\n"
      "seq V0 kind=11 node=3 duration=20 speed=3 phase=0.5\nevent 21 0 angle=-0.1 above=0.125\n"
      "event 42 0 angle=12\nevent 27 8 height=12\n"
      "seq V1 kind=11 node=3 duration=20 speed=3\nevent 21 0 angle=0.15 below=0.125\nevent 42 0 angle=20\n"
      "event 27 8 height=20\n"
      "seq EMPTY kind=11 node=7\n",
      &error))
      << error;
  using Animation::SequenceBank;
  ContactAnimation r;
  CONTACT_bindAnimation("PLAIN", &r, nullptr);
  EXPECT_EQ(r.kind, CONTACT_SINGLE);
  EXPECT_FLOAT_EQ(r.maxBallHeight, 38.0f);
  EXPECT_FLOAT_EQ(r.minBallHeight, 28.4f);
  EXPECT_FLOAT_EQ(r.minDirection, -23.0f / 360.0f);
  EXPECT_FLOAT_EQ(r.travelSpeed, 4.0f);  // half the motion of two ticks
  EXPECT_FLOAT_EQ(r.startPhase, 0.25f);
  EXPECT_FALSE(r.standing);
  EXPECT_FALSE(r.turning);

  CONTACT_bindAnimation("TURNER", &r, nullptr);
  EXPECT_TRUE(r.turning);
  EXPECT_FLOAT_EQ(r.travelSpeed, 5.0f);  // the pace and way it sets off at
  EXPECT_NEAR(r.travelDirection, 0.1f, 1e-6f);

  CONTACT_bindAnimation("DIRS", &r, nullptr);
  EXPECT_EQ(r.kind, CONTACT_DIRECTION_GROUP);
  EXPECT_EQ(r.sequence, SequenceBank::FindByName("DIRS"));
  EXPECT_FLOAT_EQ(r.maxBallHeight, 24.0f);  // the first member's height
  EXPECT_FLOAT_EQ(r.minDirection, -0.3f);   // widened by the members
  EXPECT_FLOAT_EQ(r.maxDirection, 0.2f);
  EXPECT_TRUE(r.standing);

  CONTACT_bindAnimation("VARS", &r, "PLAIN");
  EXPECT_EQ(r.kind, CONTACT_VARIANT_GROUP);
  // Its member for a ball at height 0 and no turn: the lower key is nearer.
  EXPECT_EQ(r.contactEvent, SequenceBank::FindByName("V0")->FindEventType27());
  EXPECT_FLOAT_EQ(r.maxBallHeight, 28.0f);
  EXPECT_FLOAT_EQ(r.minBallHeight, 10.4f);
  EXPECT_FLOAT_EQ(r.minDirection, -0.1f);
  EXPECT_FLOAT_EQ(r.maxDirection, 0.15f);
  EXPECT_FLOAT_EQ(r.startPhase, 0.5f);
  EXPECT_EQ(r.mirror, SequenceBank::FindByName("PLAIN"));
  EXPECT_TRUE(r.turning);
  // The set offers an alternative for the play heading where the member
  // chosen for the ball's height holds turn 0 in its window, and the height
  // lies near the set's keys (5 below the lowest to 8 above the highest).
  const struct {
    float height;
    bool offered;
  } heights[] = {{12.0f, true}, {7.0f, true}, {6.9f, false}, {20.0f, false}, {28.5f, false}};
  for (const auto& h : heights) EXPECT_EQ(CONTACT_hasAlternativeFor(nullptr, &r, h.height), h.offered) << h.height;

  // A missing name and a memberless group stay at the defaults, without a
  // contact, and say so once each.
  for (const char* name : {"NO_SUCH_SEQUENCE", "EMPTY"}) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    CONTACT_bindAnimation(name, &r, nullptr);
    const std::string said = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    EXPECT_EQ(r.contactEvent, nullptr) << name;
    EXPECT_FLOAT_EQ(r.maxBallHeight, 8.0f) << name;
    EXPECT_FLOAT_EQ(r.minBallHeight, -1.6f) << name;
    EXPECT_FLOAT_EQ(r.maxDirection, 23.0f / 360.0f) << name;
    EXPECT_NE(said.find(name), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    SetStillFlight(0, 0, 100);
    EXPECT_FALSE(CONTACT_testReach(P(0, 2), &r, nullptr, 0)) << name;
    EXPECT_FALSE(TRAP_start(P(0, 2), &r)) << name;
  }
}

// ---- the reach test ------------------------------------------------------------

// Records of our own over a small compiled bank: REACH makes contact after
// 10 ticks, 20 ahead, at height 16; REACH_NOW at once; RUNTRAP is REACH
// running at 6.5.
class ReachTest : public ContactTest {
 protected:
  void SetUp() override {
    ContactTest::SetUp();
    std::string error;
    ASSERT_TRUE(seamtest::LoadBank("seq REACH kind=11 duration=20\nevent 27 10 distance=20 height=16\n"
                                   "seq REACH_NOW kind=11 duration=20\nevent 27 0 distance=20 height=16\n"
                                   "seq RUNTRAP kind=11 duration=30 speed=6.5\n"
                                   "event 27 10 distance=20 height=16\n",
                                   &error))
        << error;
  }
};

struct Record {
  ContactAnimation r{};
  explicit Record(float travelSpeed, const char* name = "REACH") {
    const Animation::Bank::Sequence* s = Animation::SequenceBank::FindByName(name);
    r.maxBallHeight = 16.0f + 8.0f;
    r.minBallHeight = 16.0f - 1.6f;
    r.travelSpeed = travelSpeed;
    r.standing = travelSpeed == 0.0f;
    r.kind = CONTACT_SINGLE;
    r.contactEvent = s ? s->FindEventType27() : nullptr;
  }
};

TEST_F(ReachTest, ReachTakesTheBallBetweenItsHeights) {
  Record rec(0.0f);
  Stand(P(0, 3), 0, 0, 0.0f, 0.0f);
  struct Case {
    float y;
    bool taken;
  } cases[] = {{16.0f + 8.0f, true}, {16.0f + 8.01f, false}, {16.0f - 1.6f, true}, {16.0f - 1.61f, false}};
  for (const Case& c : cases) {
    SetStillFlight(0, c.y, 20);
    float out[3] = {0, 0, 0};
    EXPECT_EQ(CONTACT_testReach(P(0, 3), &rec.r, out, 0), c.taken) << c.y;
    EXPECT_EQ(out[0], c.y);  // the height is written either way
  }
  Record now(0.0f, "REACH_NOW");  // contact now: no time to correct
  SetStillFlight(0, 16, 20);
  EXPECT_FALSE(CONTACT_testReach(P(0, 3), &now.r, nullptr, 0));
}

TEST_F(ReachTest, StandingReachNeedsTheBallInFrontAndLittleCorrection) {
  Record rec(0.0f);
  struct Case {
    const char* what;
    float speed;
    float ballHeading;  // from the player, turns
    float beyond;       // the ball this much farther than the contact distance
    bool taken;
    float excess;
  } cases[] = {
      {"within a quarter turn", 0, 0.24f, 0, true, 0},
      {"beyond a quarter turn", 0, 0.26f, 0, false, 0},
      {"slow: up to 3 a tick", 3, 0, 29, true, 2.9f},
      {"slow: not 3.1", 3, 0, 31, false, 0},
      {"fast: up to 4 a tick", 3.5f, 0, 39, true, 3.9f},
      {"fast: not 4.1", 3.5f, 0, 41, false, 0},
  };
  for (const Case& c : cases) {
    Stand(P(0, 3), 0, 0, 0.0f, c.speed);
    const float d = 20.0f + c.beyond;
    SetStillFlight(d * MATH_sinrev(c.ballHeading), 16, d * MATH_cosrev(c.ballHeading));
    float out[3] = {0, 0, 0};
    EXPECT_EQ(CONTACT_testReach(P(0, 3), &rec.r, out, 0), c.taken) << c.what;
    if (c.taken) EXPECT_NEAR(out[2], c.excess, 1e-4f) << c.what;
  }
}

TEST_F(ReachTest, TravellingReachLimitsDirectionAndExcessBySpeed) {
  Record rec(6.5f);
  struct Case {
    const char* what;
    float speed;
    float degrees;  // direction of the needed run from the target heading
    float run;      // its speed
    bool taken;
  } cases[] = {
      {"fast, 30 degrees", 6.5f, 30, 6.5f, true},   {"fast, 40 degrees", 6.5f, 40, 6.5f, false},
      {"fast, excess 1.9", 6.5f, 0, 8.4f, true},    {"fast, excess 2.1", 6.5f, 0, 8.6f, false},
      {"slow, 60 degrees", 3.0f, 60, 5.0f, true},   {"slow, 75 degrees", 3.0f, 75, 5.0f, false},
      {"slow, excess 2.9", 3.0f, 0, 5.9f, true},    {"slow, excess 3.1", 3.0f, 0, 6.1f, false},
      {"a run far off the animation's", 6.5f, 0, 3.3f, false},
  };
  for (const Case& c : cases) {
    Stand(P(0, 4), 0, 0, 0.0f, c.speed);
    const float a = c.degrees / 360.0f;
    // The run the contact needs, less the animation's own travel, over 10
    // ticks, then the contact distance in front.
    const float x = 10.0f * c.run * MATH_sinrev(a), z = 10.0f * (c.run * MATH_cosrev(a) - 6.5f) + 20.0f;
    SetStillFlight(x, 16, z);
    float out[3] = {0, 0, 0};
    EXPECT_EQ(CONTACT_testReach(P(0, 4), &rec.r, out, 0), c.taken) << c.what;
    if (c.taken) {
      EXPECT_NEAR(out[1], a, 1e-4f) << c.what;
      EXPECT_NEAR(out[2], c.run - c.speed, 1e-3f) << c.what;
    }
  }
}

// ---- trying, holding and starting ---------------------------------------------

TEST_F(ReachTest, HoldOnlyWhenATickLaterIsBetterInBoth) {
  MatchPlayer* p = P(0, 5);
  PLAYER_setTask(p, TASK_TRAP, 0, 0, 0);
  Record rec(6.5f);
  CONTACT_bindAnimation("RUNTRAP", &rec.r, nullptr);
  ReceptionScratch* s = RECEIVE_scratch(p);

  // Straight ahead and still: a tick later is no better in direction (0 and
  // 0): start now.
  Stand(p, 0, 0, 0.0f, 6.5f);
  SetStillFlight(0, 16, 20 + 10 * 1.5f);
  EXPECT_TRUE(TRAP_tryRecord(p, &rec.r, false));
  EXPECT_EQ(s->trapRunning, 1);
  EXPECT_EQ(s->trapContactTick, 1010);
  EXPECT_EQ(s->heldRecord, nullptr);

  // A ball crossing toward his line: a tick later needs less turn and less
  // speed: he waits, and only the held record may be tried meanwhile. (He
  // runs on as before: the trap just started plays its own pace.)
  PLAYER_setTask(p, TASK_TRAP, 0, 0, 0);
  Stand(p, 0, 0, 0.0f, 6.5f);
  CONTACT_resetTouches();
  SetFlight([](int n, float* out) {
    out[0] = 30.0f - 6.0f * static_cast<float>(n - 10);
    out[1] = 16.0f;
    out[2] = 20.0f + 10.0f;
  });
  EXPECT_FALSE(TRAP_tryRecord(p, &rec.r, false));
  EXPECT_EQ(s->heldRecord, &rec.r);
  EXPECT_EQ(s->trapRunning, 0);
  Record other(6.5f);
  EXPECT_FALSE(TRAP_tryRecord(p, &other.r, false));
  // Next tick the held record no longer fits: it starts all the same.
  SetStillFlight(500, 16, 20);
  EXPECT_TRUE(TRAP_tryRecord(p, &rec.r, false));
  EXPECT_EQ(s->heldRecord, nullptr);
  EXPECT_EQ(s->trapRunning, 1);
  MatchPlayer* who = nullptr;
  int32_t tick = 0;
  ASSERT_TRUE(CONTACT_getPendingTouch(&who, &tick, nullptr));
  EXPECT_EQ(who, p);
  EXPECT_EQ(tick, 1010);
  EXPECT_EQ(p->body->GetCurrent()->GetType(), Animation::ANIMCTRL_CONTACT);
}

TEST_F(ContactTest, EarlierReservationBlocksALaterOneLoses) {
  MatchPlayer* p = P(0, 6);
  MatchPlayer* rival = P(1, 6);
  PLAYER_setTask(p, TASK_TRAP, 0, 0, 0);
  TRAP_bindAnimations();
  const ContactAnimation* standing = &TrapAnimationTable[66];  // "0SP_FOOT_TRAPG"
  ASSERT_TRUE(standing->standing);
  const int ticks = standing->contactEvent->time;
  struct Case {
    int rivalTick;
    bool started;
    int rivalTaskAfter;
  } cases[] = {{ticks - 2, false, TASK_TRAP}, {ticks, false, TASK_TRAP}, {ticks + 3, true, TASK_POSITIONING}};
  for (const Case& c : cases) {
    CONTACT_resetTouches();
    PLAYER_setTask(p, TASK_TRAP, 0, 0, 0);
    PLAYER_setTask(rival, TASK_TRAP, 0, 0, 0);
    RECEIVE_scratch(rival)->trapRunning = 1;
    RECEIVE_scratch(rival)->trapContactTick = 1000 + c.rivalTick;
    Stand(p, 0, 0, 0.0f, 0.0f);
    SetStillFlight(0, 0, static_cast<float>(standing->contactEvent->distance));
    EXPECT_EQ(TRAP_start(p, standing), c.started) << c.rivalTick;
    EXPECT_EQ(rival->task, c.rivalTaskAfter) << c.rivalTick;
  }
}

TEST_F(ContactTest, FirstTouchTurningFarMayStumble) {
  TRAP_bindAnimations();
  const ContactAnimation& ft = TrapAnimationTable[43];  // "3SP_FT_FOOT_TRAP_RLEG_BI_CHASE"
  ASSERT_EQ(ft.kind, CONTACT_VARIANT_GROUP);
  const int ticks = ft.contactEvent->time;
  MatchPlayer* p = P(0, 5);
  struct Case {
    float request;  // the first touch's heading (turns from the play heading)
    float rate;
    bool stumbles;
    const char* played;
  } cases[] = {{0.4f, 1.0f, true, "3SP_FT_FOOT_TRAP_RLEG_BI_CHASE_V2"},
               {0.4f, 0.0f, false, "3SP_FT_FOOT_TRAP_RLEG_BI_CHASE_V2"},
               {-0.02f, 1.0f, false, "3SP_FT_FOOT_TRAP_RLEG_BI_CHASE_V1"}};
  for (const Case& c : cases) {
    for (const char* grade : {"POOR", "AVG", "GOOD", "EX"})
      SettingsStore::Instance()->SetFloat((std::string("TRAP_FTSTUMBLE_RATE_") + grade).c_str(), c.rate);
    CONTACT_resetTouches();
    PLAYER_setTask(p, TASK_TRAP, 0, 0, 0);
    p->taskStep = 5;
    Stand(p, 0, 0, 0.0f, 3.0f);
    SetStillFlight(0, 16, 60);  // a bouncing ball at the foot trap's height
    ReceptionScratch* s = RECEIVE_scratch(p);
    s->firstTouchRequested = 1;
    s->firstTouchHeading = c.request;
    ASSERT_TRUE(TRAP_start(p, &ft)) << c.request;
    EXPECT_STREQ(p->body->GetCurrentSequence()->name, c.played);
    // The height set plays through its controller inside the contact
    // controller, which plays that controller's member at the ball's height.
    const auto* node = dynamic_cast<const Animation::Bank::AnimationControllerType5*>(p->body->GetCurrent());
    ASSERT_NE(node, nullptr);
    const auto* heights = dynamic_cast<const Animation::Bank::AnimationControllerType11*>(node->Inner());
    ASSERT_NE(heights, nullptr);
    EXPECT_EQ(heights->GetSequence(), ft.sequence);
    EXPECT_EQ(heights->Member()->Nearest(heights->Key()), node->GetSequence());
    EXPECT_EQ(s->trapContactTick, 1000 + ticks + (c.stumbles ? TRAP_STUMBLE_TICKS : 0)) << c.request << c.rate;
    EXPECT_EQ(p->taskStep, c.stumbles ? TRAP_STEP_STUMBLE : 0) << c.request << c.rate;
  }
}

int g_contactEvents = 0;
void CountContactEvents(int id) {
  if (id == EVENT_CONTACT_HIGH || id == EVENT_CONTACT_LOW) ++g_contactEvents;
}

// Played as the match plays a trap, the move's contact is the ball contact
// controller's: at the contact frame the receiver takes the ball and his
// touch sets it on ahead of him, once; a receiver no longer on the ball's
// kick makes no contact at all.
TEST_F(ContactTest, ATrapsContactSetsTheBallOnOnce) {
  const Animation::Bank::Sequence* s = Animation::SequenceBank::FindByName("0SP_FOOT_TRAPG");
  ASSERT_NE(s, nullptr);
  const int contact = s->FindEventType27()->time;
  for (const bool receiving : {true, false}) {
    SCOPED_TRACE(receiving ? "receiving" : "on another kick");
    MatchPlayer* p = P(0, 7);
    Stand(p, 0.0f, 0.0f, 0.0f, 0.0f);
    PLAYER_setTask(p, TASK_TRAP, 0, 0, 0);
    BALL_releasePossession();
    BALL_state.kickSerial = 7;
    RECEIVE_scratch(p)->kickSerial = receiving ? 7 : 6;
    RECEIVE_scratch(p)->touchCount = 0;
    Ball(0.0f, 30.0f);
    const auto* played = dynamic_cast<const Animation::Bank::AnimationControllerType5*>(
        CONTACT_playContactMove(p, s, nullptr, false, 0.0f, 6.0f, -1.0f, nullptr));
    ASSERT_NE(played, nullptr);
    // The body plays it through, on the bank's node playing the move.
    EXPECT_EQ(p->body->GetCurrent(), played);
    EXPECT_TRUE(p->body->StillPlaysThrough());
    EXPECT_TRUE(Animation::IsClipNode(played->Inner()));
    g_contactEvents = 0;
    EVENT_setObserver(CountContactEvents);
    for (int t = 1; t < contact; ++t) Animation::SplitAdvance(p->body, 1);
    EXPECT_EQ(BALL_getOwner(), nullptr);
    EXPECT_FALSE(played->ContactMade());
    Animation::SplitAdvance(p->body, 1);
    Animation::SplitAdvance(p->body, 5);
    EVENT_setObserver(nullptr);
    EXPECT_EQ(g_contactEvents, receiving ? 1 : 0);
    EXPECT_EQ(played->ContactMade(), receiving);
    EXPECT_EQ(RECEIVE_scratch(p)->touchCount, receiving ? 1 : 0);
    if (!receiving) {
      EXPECT_EQ(BALL_getOwner(), nullptr);
      continue;
    }
    EXPECT_EQ(BALL_getOwner(), p);
    EXPECT_EQ(BALL_state.lastKicker, p);
    EXPECT_EQ(BALL_getContactType(), 30);
    // Set on ahead of him (he faces +z), his touch serial the touch's.
    EXPECT_GT(BALL_state.velocity[2], 0.0f);
    EXPECT_EQ(RECEIVE_scratch(p)->kickSerial, BALL_state.kickSerial);
    EXPECT_NE(BALL_state.kickSerial, 7);
    MatchPlayer* reserved = nullptr;
    float at[3];
    ASSERT_TRUE(CONTACT_getPendingTouch(&reserved, nullptr, at));
    EXPECT_EQ(reserved, p);
    EXPECT_GT(at[2], 0.0f);
  }
}

TEST_F(ContactTest, DirectionGroupChoosesTheNearestMemberOrTheSpecial) {
  TRAP_bindAnimations();
  const ContactAnimation& star = TrapAnimationTable[83];  // "0SP_STAR_FT_FOOT_135_180_CP"
  ASSERT_EQ(star.kind, CONTACT_DIRECTION_GROUP);
  struct Case {
    float heading;
    bool special;
    const char* member;
  } cases[] = {{0.37f, false, "0SP_STAR_FT_FOOT_135_180_CP_D0"},
               {0.45f, false, "0SP_STAR_FT_FOOT_135_180_CP_D1"},
               {-0.49f, false, "0SP_STAR_FT_FOOT_135_180_CP_D2"},
               {0.0f, true, "0SP_STAR_FT_FOOT_135_180_CP_SP"}};
  for (const Case& c : cases) {
    const Animation::Bank::Sequence* m = CONTACT_chooseMemberByDirection(&star, c.heading, 0.0f, c.special);
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(m->name, c.member) << c.heading;
  }
}

TEST_F(ContactTest, ShippedGroundChaseTrapsTurnTheBallUpToAQuarterEitherWay) {
  // A ground ball chased towards a touch line is trapped towards where the
  // player wants to go: a chase trap that could only push the ball on along
  // the chase sent it hundreds of units on towards the line.
  TRAP_bindAnimations();
  const char* const names[] = {"9SP_FOOT_TRAPG_BI_CHASE", "9SP_FT_FOOT_TRAPG_BI_CHASE",
                               "7SP_FOOT_TRAPG_BI_CHASE", "7SP_FT_FOOT_TRAPG_BI_CHASE",
                               "3SP_FOOT_TRAPG_BI_CHASE", "3SP_FT_FOOT_TRAPG_BI_CHASE"};
  for (const char* name : names) {
    const ContactAnimation* record = nullptr;
    for (const ContactAnimation& r : TrapAnimationTable)
      if (r.sequence && std::strcmp(r.sequence->name, name) == 0) record = &r;
    ASSERT_NE(record, nullptr) << name;
    ASSERT_EQ(record->kind, CONTACT_DIRECTION_GROUP) << name;
    for (float turn : {-0.25f, -0.125f, 0.0f, 0.125f, 0.25f, -0.4f, 0.4f}) {
      const Animation::Bank::Sequence* m = CONTACT_chooseMemberByDirection(record, turn, 0.0f, false);
      ASSERT_NE(m, nullptr) << name << " " << turn;
      float value = 1.0f;
      ASSERT_TRUE(m->GetPhaseEvent(&value)) << m->name;
      const float want = turn < -0.25f ? -0.25f : (turn > 0.25f ? 0.25f : turn);
      EXPECT_FLOAT_EQ(value, want) << m->name;
      ASSERT_NE(m->FindEventType27(), nullptr) << m->name;
      EXPECT_EQ(m->FindEventType27()->height, 0) << m->name;
    }
  }
}

TEST_F(ContactTest, SideOfAnotherPlayerAndHeadingToTheBall) {
  Stand(P(0, 8), 0, 0, 0.0f, 0.0f);
  Travel(P(0, 8), 0.1f);
  Ball(0, 0);
  EXPECT_EQ(PLAYER_getTargetOrBallHeading(P(0, 8), true), 0.0f);  // on the ball
  EXPECT_FLOAT_EQ(PLAYER_getTargetOrBallHeading(P(0, 8), false), 0.1f);
  Ball(-50, 0);
  EXPECT_FLOAT_EQ(PLAYER_getTargetOrBallHeading(P(0, 8), true), -0.25f);
  struct Case {
    float heading;
    int side;
  } cases[] = {{0.0f, 0}, {0.12f, 0}, {0.2f, 3}, {-0.2f, 2}, {0.4f, 1}, {-0.45f, 1}};
  for (const Case& c : cases) {
    Place(P(1, 8), 100.0f * MATH_sinrev(c.heading), 100.0f * MATH_cosrev(c.heading));
    EXPECT_EQ(PLAYER_classifySideOf(P(0, 8), P(1, 8)), c.side) << c.heading;
  }
}

TEST_F(ContactTest, ReachTestsAllocateNothing) {
  TRAP_bindAnimations();
  Stand(P(0, 9), 0, 0, 0.0f, 0.0f);
  SetStillFlight(0, 0, 18);
  const AllocCounts before = ALLOC_counts();
  int passed = 0;
  for (int round = 0; round < 10; ++round)
    for (const ContactAnimation& r : TrapAnimationTable) passed += CONTACT_testReach(P(0, 9), &r, nullptr, round & 1);
  EXPECT_EQ(ALLOC_counts(), before);
  EXPECT_GT(passed, 0);
}

}  // namespace
