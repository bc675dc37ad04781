// The dribble controller over a small compiled bank and a fake match whose
// ball moves on straight lines and goes where each kick sends it: how the
// speed changes, which target changes ask for a new plan, when the ball is
// touched without an animation, how a touch animation is planned and meets
// the ball at its contact frame, what a ball in the air is kicked with,
// jostling's phase, the hand-over, and the run's limits over many seeded
// updates.
#include "anim/dribblectrl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "anim/angle.h"
#include "anim/crossfade.h"
#include "anim/matchbank.h"
#include "anim/tests/bank_text.h"

namespace {

using Animation::Bank::AnimationControllerType4;
using Animation::Bank::DribbleServices;
using Animation::Bank::Sequence;

// Stride cycles for the dribbling sets, and touches as the data set has
// them: a contact at the event 27's tick, angle and reach, a turn by the
// phase event, pace and stride phase by the own request.
const char* const kBank =
    "seq F_STAND kind=60 group=0 duration=32\n"
    "event 39 0 value=0\nevent 40 0 value=0\n"
    "seq F_JOG kind=60 group=0 duration=24 speed=5.0\nevent 39 0 value=5\n"
    "seq F_SPRINT kind=60 group=0 duration=16 speed=10.0\nevent 39 0 value=10\n"
    "seq F_SS node=7 kind=60 group=1 duration=32 set=speed\nentry F_STAND\nentry F_JOG\nentry F_SPRINT\n"
    "seq DRIBBLE_MOVEGROUP_05 node=7 kind=60 group=2 duration=32 set=direction\nentry F_SS\n"
    "seq DRIBBLE_JOSTLE_MG_05 node=7 kind=60 group=2 duration=32 set=direction\nentry F_SS\n"
    "seq PLAYER_WALK_MG node=7 kind=60 group=2 duration=32 set=direction\nentry F_SS\n"
    "seq D_TOUCH_JOG_0 kind=1 group=14 flags=0x1 duration=16 speed=3.0 phase=0.0 blend=4\n"
    "event 21 0 angle=0.0 below=0.0625 above=0.0625\nevent 27 6 angle=0.0 distance=24 height=4\n"
    "seq D_TOUCH_JOG_45L kind=1 group=14 flags=0x1 duration=16 speed=3.0 phase=0.0 blend=4 "
    "turn=-0.125\n"
    "event 21 0 angle=-0.125 below=0.0625 above=0.0625\nevent 27 6 angle=-0.02 distance=24 height=4\n"
    "seq D_TOUCH_JOG_45R kind=1 group=14 flags=0x1 duration=16 speed=3.0 phase=0.5 blend=4 "
    "turn=0.125\n"
    "event 21 0 angle=0.125 below=0.0625 above=0.0625\nevent 27 6 angle=0.02 distance=24 height=4\n"
    "seq D_TOUCH_RUN_0 kind=1 group=14 flags=0x1 duration=14 speed=6.5 phase=0.0 blend=4\n"
    "event 21 0 angle=0.0 below=0.0625 above=0.0625\nevent 27 5 angle=0.0 distance=40 height=4\n"
    "seq D_TOUCH_RUN_45R kind=1 group=14 flags=0x1 duration=14 speed=6.5 phase=0.5 blend=4 "
    "turn=0.125\n"
    "event 21 0 angle=0.125 below=0.0625 above=0.0625\nevent 27 5 angle=0.02 distance=40 height=4\n"
    "seq D_TOUCH_RUN_45L kind=1 group=14 flags=0x1 duration=14 speed=6.5 phase=0.0 blend=4 "
    "turn=-0.125\n"
    "event 21 0 angle=-0.125 below=0.0625 above=0.0625\nevent 27 5 angle=-0.02 distance=40 height=4\n"
    "seq 9SP_DRIBBLE_TURN_45L kind=2 group=14 duration=16 speed=8.5 phase=0.0 blend=4 "
    "turn=-0.125\n"
    "event 21 0 angle=-0.125 below=0.0625 above=0.0625\nevent 27 6 angle=-0.02 distance=52 height=4\n"
    // A lift: the match's group 5 with the special flag.
    "seq D_JOG_7_9_TRANSITION kind=2 group=5 flags=0x100 duration=16 speed=7.0 phase=0.0 blend=4\n"
    "event 21 0 angle=0.0 below=0.0625 above=0.0625\nevent 27 6 angle=0.0 distance=44 height=4\n"
    // A trap as a height set: taken low or high, turned left or right.
    "seq 3SP_FOOT_TRAP_RLEG_BI_CHASE node=7 kind=3 group=14 duration=20 speed=3.0 phase=0.0\n"
    "members T_L T_R\n"
    "seq T_L node=7 kind=3 group=14 duration=20\nmembers T_L_LOW T_L_HIGH\n"
    "seq T_R node=7 kind=3 group=14 duration=20\nmembers T_R_LOW T_R_HIGH\n"
    "seq T_L_LOW node=3 kind=3 group=14 duration=20 speed=3.0 phase=0.0 blend=4\n"
    "event 42 0 angle=0\nevent 21 0 angle=-0.125 below=0.0625 above=0.0625\n"
    "event 27 8 angle=-0.02 distance=24 height=0\n"
    "seq T_L_HIGH node=3 kind=3 group=14 duration=20 speed=3.0 phase=0.0 blend=4\n"
    "event 42 0 angle=40\nevent 21 0 angle=-0.125 below=0.0625 above=0.0625\n"
    "event 27 8 angle=-0.02 distance=24 height=40\n"
    "seq T_R_LOW node=3 kind=3 group=14 duration=20 speed=3.0 phase=0.0 blend=4\n"
    "event 42 0 angle=0\nevent 21 0 angle=0.125 below=0.0625 above=0.0625\n"
    "event 27 8 angle=0.02 distance=24 height=0\n"
    "seq T_R_HIGH node=3 kind=3 group=14 duration=20 speed=3.0 phase=0.0 blend=4\n"
    "event 42 0 angle=40\nevent 21 0 angle=0.125 below=0.0625 above=0.0625\n"
    "event 27 8 angle=0.02 distance=24 height=40\n";

// What the fake match knows and heard.
struct Match {
  float ball[3] = {0, 0, 0};
  float velocity[3] = {0, 0, 0};
  int kickKind = 2;
  float maxOfPair = 0.0f;
  bool receiving = false;
  bool human = false;
  struct Kick {
    int how;  // 0 kick, 1 to target, 2 send, 3 place
    float target[3];
    int ticks;
    float vy;
  };
  std::vector<Kick> kicks;
  int possessions = 0, resolves = 0, contactType = 0;
  std::vector<int> touchFrames;
  struct Contact {
    float target[3];
    float heading;
    int ticks;
    bool animated;
  };
  std::vector<Contact> contacts;
  float slide[3] = {0, 0, 0};
  int slides = 0;
  bool touchPlanned = false;
  int headingToPlayerCalls = 0;
};
Match g_match;

void Predict(int ticks, float* out) {
  for (int i = 0; i < 3; ++i) out[i] = g_match.ball[i] + g_match.velocity[i] * static_cast<float>(ticks);
}

void Sent(int how, const float* target, int ticks, float vy) {
  Match::Kick k{how, {target[0], target[1], target[2]}, ticks, vy};
  g_match.kicks.push_back(k);
  // The ball goes where it is sent, on the ground, in the ticks.
  const float n = static_cast<float>(ticks > 0 ? ticks : 1);
  g_match.velocity[0] = (target[0] - g_match.ball[0]) / n;
  g_match.velocity[1] = 0.0f;
  g_match.velocity[2] = (target[2] - g_match.ball[2]) / n;
  g_match.ball[1] = 0.0f;
}

const DribbleServices kServices = {
    Predict,
    [](float* out) { std::copy(g_match.velocity, g_match.velocity + 3, out); },
    [] { return g_match.kickKind; },
    [] { return g_match.maxOfPair; },
    [](void*) { return true; },
    [](void*, const float* t, int n) { Sent(0, t, n, 0.0f); },
    [](void*, const float* t, int n) { Sent(1, t, n, 0.0f); },
    [](void*, float vy, const float* t, int n) { Sent(2, t, n, vy); },
    [](const float* at) {
      g_match.kicks.push_back({3, {at[0], at[1], at[2]}, 0, 0.0f});
      std::copy(at, at + 3, g_match.ball);
      g_match.velocity[0] = g_match.velocity[1] = g_match.velocity[2] = 0.0f;
    },
    [](void*) { ++g_match.possessions; },
    [](int kind) { g_match.contactType = kind; },
    [](void*) { return g_match.receiving; },
    [](void*) { ++g_match.resolves; },
    [](const char*, int grade) { return 10.0f + static_cast<float>(grade); },
    [](void*, void*) {
      ++g_match.headingToPlayerCalls;
      return 0.25f;
    },
    [](void*) { return false; },
    [](void*) { return g_match.human; },
    [](void*, bool planned, bool) { g_match.touchPlanned = planned; },
    [](void*, float dx, float dz, float, uint8_t) {
      g_match.slide[0] = dx, g_match.slide[2] = dz;
      ++g_match.slides;
    },
    [](void*) { return 0.0f; },
    [](void*, float) {},
};

// The player-action code's measuring of a touch, as the match does it: the
// contact event, the ball heights about its contact height (a group's
// from its lowest to its highest member's), the pace and stride phase of
// the own request. A group plays as a height set; g_kind names what every
// other touch is.
int32_t g_kind = CONTACT_SINGLE;
void Heights(const Sequence* s, float* low, float* high, const Animation::SequenceEvent** first) {
  if (s->GetMemberCount() == 0) {
    const Animation::SequenceEvent* e = s->FindEventType27();
    if (!e) return;
    if (!*first) *first = e;
    *low = std::fmin(*low, static_cast<float>(e->height));
    *high = std::fmax(*high, static_cast<float>(e->height));
    return;
  }
  for (int i = 0; i < s->GetMemberCount(); ++i)
    if (const Sequence* m = s->GetMember(i)) Heights(m, low, high, first);
}
void Measure(const Sequence* s, ContactAnimation* r, const Sequence* twin) {
  *r = ContactAnimation{};
  if (!s) return;
  float low = 1e9f, high = -1e9f;
  Heights(s, &low, &high, &r->contactEvent);
  r->maxBallHeight = high + 8.0f;
  r->minBallHeight = low - 1.6f;
  r->travelSpeed = s->GetSpeed();
  r->startPhase = s->OwnTravel().startPhase;
  r->kind = s->GetMemberCount() > 0 ? CONTACT_VARIANT_GROUP : g_kind;
  r->sequence = s;
  r->mirror = twin;
}
void Bind(const char* name, ContactAnimation* r, const char* twin) {
  Measure(Animation::SequenceBank::FindByName(name), r, twin ? Animation::SequenceBank::FindByName(twin) : nullptr);
}

void OnTouch(AnimationControllerType4*, void*, int frames, int) { g_match.touchFrames.push_back(frames); }
void OnContact(AnimationControllerType4*, void*, const float* target, float heading, int ticks,
               Animation::AnimationController* node) {
  g_match.contacts.push_back({{target[0], target[1], target[2]}, heading, ticks, node != nullptr});
}

int g_owner = 0, g_opponent = 0;

class Dribble : public ::testing::Test {
 protected:
  void SetUp() override {
    inUse_ = Animation::SequenceInstancePool::Instance().InUseCount();
    g_match = Match{};
    g_kind = CONTACT_SINGLE;
    const Animation::ContactServices contact{Measure, Bind, nullptr};
    Animation::SetContactServices(&contact);
    std::string error;
    ASSERT_TRUE(banktext::Load(kBank, &error)) << error;
    Animation::BuildDribbleTables(Animation::SequenceMainBank());
    ASSERT_EQ(Animation::GetDribbleTables().touchCount, 6);
    Animation::Bank::SetDribbleServices(&kServices);
  }
  void TearDown() override {
    Animation::Release(c_);
    Animation::Bank::SetDribbleServices(nullptr);
    Animation::SetContactServices(nullptr);
    Animation::BuildDribbleTables(nullptr);
    Animation::SequenceBank::Clear();
    // Every block the controller took is given back.
    EXPECT_EQ(Animation::SequenceInstancePool::Instance().InUseCount(), inUse_);
  }
  // A controller at the origin heading along +z.
  AnimationControllerType4* Make(float speed, float targetSpeed, float phase = 0.0f) {
    c_ = AnimationControllerType4::Make(speed, targetSpeed, phase, OnContact, OnTouch, &g_owner, nullptr, nullptr);
    if (c_) {
      Animation::AddRef(c_);
      const float origin[3] = {0, 0, 0};
      c_->Start(origin, 0.0f);
      c_->SetTargetHeading(0.0f);
    }
    return c_;
  }
  const Sequence* Set(const char* name) { return banktext::Find(name); }
  AnimationControllerType4* c_ = nullptr;
  int inUse_ = 0;
};

TEST_F(Dribble, SpeedChangeAcceleratesThenHolds) {
  const struct {
    float from, t, v;
    float distance, end;
    bool reaching;
  } cases[] = {
      {0.0f, 10.0f, 9.0f, 20.0f, 4.0f, true},        // T = 22.5 not reached
      {0.0f, 30.0f, 9.0f, 168.75f, 9.0f, false},     // 101.25 accelerating, then 7.5 frames at 9
      {8.0f, 20.0f, 0.0f, 80.0f, 0.0f, false},       // braking from 8 takes 20 frames and 80
      {8.0f, 5.0f, 0.0f, 35.0f, 6.0f, true},
      {5.0f, 4.0f, 5.0f, 20.0f, 5.0f, false},        // at the speed already
  };
  for (const auto& k : cases) {
    ASSERT_TRUE(Make(k.from, k.from));
    float distance = -1.0f, end = -1.0f;
    EXPECT_EQ(c_->SpeedChange(k.t, k.v, &distance, &end), k.reaching) << k.from << " " << k.t;
    EXPECT_NEAR(distance, k.distance, 1e-3f) << k.from << " " << k.t;
    EXPECT_NEAR(end, k.end, 1e-5f) << k.from << " " << k.t;
    Animation::Release(c_);
    c_ = nullptr;
  }
}

TEST_F(Dribble, StartsWithTheTableDefaultsOnTheMoveGroup) {
  ASSERT_TRUE(Make(8.0f, 7.5f, 0.25f));
  EXPECT_EQ(c_->GetType(), Animation::ANIMCTRL_RECEIVE);
  EXPECT_EQ(c_->GetFamily(), Animation::ANIMFAMILY_LOCOMOTION);
  EXPECT_TRUE(c_->Sprinting());  // 7.5 counts as a sprint
  EXPECT_EQ(c_->BlendSet(), Set("DRIBBLE_MOVEGROUP_05"));
  EXPECT_EQ(c_->MinimumWantedSpeed(), 7.5f);
  EXPECT_EQ(c_->TimeToContact(), AnimationControllerType4::NONE_PLANNED);
  EXPECT_EQ(c_->GetTimeRemaining(), Animation::ANIMCTRL_NEVER_ENDS);
  ASSERT_NE(c_->RunNode(), nullptr);
  EXPECT_EQ(c_->RunNode()->GetType(), Animation::ANIMCTRL_PLAYSEQUENCE);
  EXPECT_EQ(c_->GetSequence(), Set("DRIBBLE_MOVEGROUP_05"));
  EXPECT_FALSE(c_->IsTouchFinished());  // the frame counter has not passed the hold frame 0
  int frame = 0;
  EXPECT_FALSE(c_->GetNextTouch(&frame, nullptr, nullptr, nullptr));
  EXPECT_EQ(frame, -1);
  // A slow start walks.
  Animation::Release(c_);
  ASSERT_TRUE(Make(0.2f, 0.2f));
  EXPECT_EQ(c_->BlendSet(), Set("PLAYER_WALK_MG"));
}

TEST_F(Dribble, OnlyRealChangesOfTheTargetAskForANewPlan) {
  ASSERT_TRUE(Make(3.0f, 0.0f));
  g_match.ball[2] = 500.0f;
  c_->Update(1.0f);  // plans once: the replan of the start is done
  ASSERT_FALSE(c_->Replan());
  c_->SetTargetSpeed(0.1f, false);  // exactly 0.1 away
  EXPECT_FALSE(c_->Replan());
  EXPECT_EQ(c_->TargetSpeed(), 0.1f);
  c_->SetTargetSpeed(0.2001f, true);  // 0.1001 away
  EXPECT_TRUE(c_->Replan());
  EXPECT_TRUE(c_->Sprinting());
  c_->Update(1.0f);
  ASSERT_FALSE(c_->Replan());
  c_->SetTargetHeading(0.013f);  // under 1/72: ignored
  EXPECT_FALSE(c_->Replan());
  EXPECT_EQ(c_->TargetHeading(), 0.0f);
  c_->SetTargetHeading(-0.014f);
  EXPECT_TRUE(c_->Replan());
  EXPECT_EQ(c_->TargetHeading(), -0.014f);
}

// Straight on with the ball at the feet and no touch to play: the ball is
// touched in the very update, on the ground or in the air.
TEST_F(Dribble, ABallAtTheFeetIsTouchedWithoutAnAnimation) {
  const struct {
    float height;
    int how;
  } cases[] = {{0.0f, 1}, {8.0f, 1}, {8.5f, 2}, {30.0f, 2}};
  for (const auto& k : cases) {
    g_match = Match{};
    ASSERT_TRUE(Make(3.0f, 3.0f));
    g_match.ball[1] = k.height;
    g_match.ball[2] = 20.0f;
    c_->Update(1.0f);
    ASSERT_EQ(g_match.kicks.size(), 1u) << k.height;
    const Match::Kick& kick = g_match.kicks[0];
    EXPECT_EQ(kick.how, k.how) << k.height;
    if (k.how == 2) EXPECT_EQ(kick.vy, -1.0f);
    // 20 frames from 3 towards 7 cover 120; the offset is the tuning (12)
    // and 60; the ball goes along the run from where the player is.
    EXPECT_EQ(kick.ticks, 25);
    EXPECT_NEAR(kick.target[0], 0.0f, 1e-3f);
    EXPECT_NEAR(kick.target[2], 3.0f + 120.0f + 72.0f, 1e-2f);
    EXPECT_EQ(kick.target[1], 0.0f);
    EXPECT_EQ(g_match.resolves, 1);
    EXPECT_EQ(g_match.possessions, 1);  // the last kick was a pass
    EXPECT_EQ(g_match.contactType, 30);
    ASSERT_EQ(g_match.contacts.size(), 1u);
    EXPECT_FALSE(g_match.contacts[0].animated);
    EXPECT_TRUE(g_match.touchFrames.empty());
    EXPECT_EQ(c_->TouchCount(), 1);
    EXPECT_EQ(c_->TimeToContact(), AnimationControllerType4::NONE_PLANNED);
    EXPECT_NE(c_->RunNode(), nullptr);
    Animation::Release(c_);
    c_ = nullptr;
  }
}

TEST_F(Dribble, ABallOutOfReachOrRunningAwayIsNotTouched) {
  const struct {
    float z, vz;
  } cases[] = {{40.0f, 0.0f}, {20.0f, 6.0f}};
  for (const auto& k : cases) {
    g_match = Match{};
    ASSERT_TRUE(Make(3.0f, 3.0f));
    g_match.ball[2] = k.z;
    g_match.velocity[2] = k.vz;
    c_->Update(1.0f);
    EXPECT_TRUE(g_match.kicks.empty()) << k.z;
    Animation::Release(c_);
    c_ = nullptr;
  }
}

// A receiver ahead of the ball, off its line: he comes round the aim (the
// ball when near, a point 63 ahead of it on its line when far) by the
// limit of that circle in one update, at the same distance from the aim,
// rather than being put beside the line at once.
TEST_F(Dribble, AReceiverOffTheBallsLineComesRoundByItsLimitAnUpdate) {
  const float ahead = 32.0f * std::sin(6.2831855f * 20.0f / 360.0f) / std::sin(6.2831855f * 10.0f / 360.0f);
  const struct {
    float ballZ, aimZ, limit;
  } cases[] = {{-20.0f, -20.0f, 1.0f / 12.0f}, {-200.0f, -200.0f + ahead, 1.0f / 36.0f}};
  for (const auto& k : cases) {
    g_match = Match{};
    g_match.receiving = true;
    ASSERT_TRUE(Make(0.0f, 0.0f));
    g_match.ball[2] = k.ballZ;
    g_match.velocity[2] = 3.0f;  // rolling towards him
    const float d = -k.aimZ;     // he stands at the origin, on the ball's way
    c_->Update(1.0f);
    const float* p = c_->position;
    const float dx = p[0], dz = p[2] - k.aimZ;
    EXPECT_NEAR(std::sqrt(dx * dx + dz * dz), d, 1e-2f) << k.ballZ;
    // Round by the limit from straight ahead of the aim, either way.
    const float turned = std::atan2(std::fabs(dx), dz) / 6.2831855f;
    EXPECT_NEAR(turned, k.limit, 1e-4f) << k.ballZ;
    EXPECT_LE(std::sqrt(p[0] * p[0] + p[2] * p[2]), 6.2831855f * d * k.limit + 1e-2f) << k.ballZ;
    Animation::Release(c_);
    c_ = nullptr;
  }
}

// A receiver running at a still ball that lies beside him, inside the
// circle his run can turn on, keeps his run round it: he swings out and
// comes back onto it, and touches it. (Set back each update by as far as he
// ran round it, he circled beside the ball for good.)
TEST_F(Dribble, AReceiverBesideAStillBallRunsRoundOntoItAndTouchesIt) {
  // Where the ball lay as a shield handed him to his reception: a stride
  // or two off, a fifth to a quarter of a turn off his run, either side.
  const struct {
    float distance, bearing;
  } cases[] = {{6.0f, 0.2f}, {6.0f, -0.25f}, {8.0f, 0.2f}, {8.0f, -0.2f}};
  for (const auto& k : cases) {
    g_match = Match{};
    g_match.receiving = true;
    ASSERT_TRUE(Make(3.8f, 7.0f));
    const float origin[3] = {0, 0, 0};
    Animation::PointAtDistance(origin, k.distance, k.bearing, g_match.ball);
    int updates = 0;
    float farthest = 0.0f;
    for (; updates < 100 && g_match.kicks.empty(); ++updates) {
      c_->Update(1.0f);
      farthest = std::fmax(farthest, std::hypot(c_->position[0] - g_match.ball[0], c_->position[2] - g_match.ball[2]));
    }
    ASSERT_FALSE(g_match.kicks.empty()) << k.distance << " " << k.bearing;
    // Out and back on the run's own turn: about one turning circle.
    EXPECT_LT(updates, 40) << k.distance << " " << k.bearing;
    EXPECT_LT(farthest, 80.0f) << k.distance << " " << k.bearing;
    Animation::Release(c_);
    c_ = nullptr;
  }
}

// A turn asked for: the touch whose contact meets the ball is played, the
// body slides so the foot arrives at it, and the ball is kicked at the
// contact frame towards the new heading.
TEST_F(Dribble, ATurnPlaysATouchThatKicksTheBallAtItsContactFrame) {
  ASSERT_TRUE(Make(3.0f, 3.0f));
  c_->SetTargetHeading(0.25f);
  // Where the foot of the right jog touch meets the ball: at its reach
  // from where he will be after this update (the reach counts from where
  // the touch starts, its stride to the contact in it).
  float at[3] = {0.0f, 0.0f, 3.0f};
  Animation::PointAtDistance(at, 24.0f, 0.02f, g_match.ball);
  g_match.ball[1] = 4.0f;
  c_->Update(1.0f);
  ASSERT_NE(c_->ChosenTouch(), nullptr);
  EXPECT_EQ(c_->ChosenTouch()->sequence, Set("D_TOUCH_JOG_45R"));
  ASSERT_NE(c_->TouchNode(), nullptr);
  EXPECT_EQ(c_->TouchNode()->GetType(), Animation::ANIMCTRL_SEQUENCENODE);
  EXPECT_EQ(c_->RunNode(), nullptr);
  EXPECT_EQ(c_->TimeToContact(), 6.0f);
  EXPECT_EQ(g_match.touchFrames, std::vector<int>{6});
  EXPECT_EQ(g_match.slides, 1);
  EXPECT_TRUE(g_match.touchPlanned);
  EXPECT_EQ(c_->RawPhase(), 0.5f);  // the touch's own stride phase
  EXPECT_NEAR(c_->PlannedHeading(), Animation::WrapTurn(0.125f + c_->heading), 1e-6f);
  int frame = 0;
  EXPECT_TRUE(c_->GetNextTouch(&frame, nullptr, nullptr, nullptr));
  EXPECT_EQ(frame, 6);
  for (int i = 1; i < 6; ++i) {
    c_->Update(1.0f);
    EXPECT_TRUE(g_match.kicks.empty()) << i;
  }
  c_->Update(1.0f);
  ASSERT_EQ(g_match.kicks.size(), 1u);
  EXPECT_EQ(g_match.kicks[0].how, 1);
  ASSERT_EQ(g_match.contacts.size(), 1u);
  EXPECT_TRUE(g_match.contacts[0].animated);
  EXPECT_GT(g_match.kicks[0].ticks, 0);
  // The ball leaves to the right of the run (+x).
  EXPECT_GT(g_match.kicks[0].target[0], g_match.ball[0] - 1.0f);
  // The touch plays out and the run comes back.
  for (int i = 0; i < 20 && !c_->RunNode(); ++i) c_->Update(1.0f);
  EXPECT_NE(c_->RunNode(), nullptr);
  EXPECT_EQ(c_->TouchNode(), nullptr);
  EXPECT_FALSE(g_match.touchPlanned);
  EXPECT_TRUE(c_->IsTouchFinished());
}

// A ball that has gone by the touch's contact frame (another player has
// played it, a body has knocked it away) is not kicked from afar: the touch
// plays on and nothing is struck; a ball a little off its place still is.
TEST_F(Dribble, ATouchStrikesOnlyABallStillWithinReachAtItsContact) {
  const struct {
    float away;
    bool struck;
  } cases[] = {{0.0f, true}, {10.0f, true}, {500.0f, false}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.away);
    g_match = Match{};
    ASSERT_TRUE(Make(3.0f, 3.0f));
    c_->SetTargetHeading(0.25f);
    float at[3] = {0.0f, 0.0f, 3.0f};
    Animation::PointAtDistance(at, 24.0f, 0.02f, g_match.ball);
    g_match.ball[1] = 4.0f;
    c_->Update(1.0f);
    ASSERT_NE(c_->TouchNode(), nullptr);
    g_match.ball[0] += k.away;
    for (int i = 0; i < 6; ++i) c_->Update(1.0f);
    EXPECT_EQ(g_match.kicks.size(), k.struck ? 1u : 0u);
    EXPECT_EQ(g_match.contacts.size(), k.struck ? 1u : 0u);
    EXPECT_EQ(g_match.possessions, k.struck ? 1 : 0);
    EXPECT_EQ(c_->TouchCount(), k.struck ? 1 : 0);
    EXPECT_EQ(c_->TimeToContact(), AnimationControllerType4::NONE_PLANNED);
    Animation::Release(c_);
    c_ = nullptr;
  }
}

// A touch is taken when the pace the body keeps through it, the touch's
// own approach plus the slide that brings him to where the reach counts
// from (where the touch starts), stays near that approach and his speed;
// the foot then meets the ball. A ball at the reach is met by the touch's
// own stride (the reach holds it: 40 from the start, 32.5 of stride); one
// well short of it or a stride beyond it asks for a pace the touch does not
// allow.
TEST_F(Dribble, ATouchIsTakenWhenItsOwnStrideBringsTheFootToTheBall) {
  constexpr float kReach = 40.0f, kStride = 6.5f * 5.0f;  // the run touch's reach; its stride to the contact
  const struct {
    float ahead;  // the still ball, ahead of where the player is after the update
    bool taken;
  } cases[] = {{kReach - 25.0f, false}, {kReach - 10.0f, true}, {kReach, true},
               {kReach + 5.0f, true},   {kReach + kStride, false}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.ahead);
    g_match = Match{};
    ASSERT_TRUE(Make(6.5f, 6.5f));
    c_->SetTargetHeading(-0.25f);
    const float after[3] = {0.0f, 0.0f, 6.5f};
    Animation::PointAtDistance(after, k.ahead, 0.0f, g_match.ball);
    g_match.ball[1] = 4.0f;  // the touches' contact height
    c_->Update(1.0f);
    const auto* touch = c_->ChosenTouch();
    ASSERT_EQ(touch != nullptr, k.taken);
    if (!k.taken) {
      EXPECT_EQ(g_match.slides, 0);
    } else {
      EXPECT_EQ(touch->sequence, Set("D_TOUCH_RUN_45L"));
      ASSERT_EQ(g_match.slides, 1);
      const auto* contact = touch->contact.contactEvent;
      // The slide alone brings him to where the touch counts its reach
      // from; none of the touch's own motion is in it.
      float at[3] = {after[0] + g_match.slide[0], 0.0f, after[2] + g_match.slide[2]};
      float foot[3];
      Animation::PointAtDistance(at, static_cast<float>(contact->distance), contact->angle, foot);
      EXPECT_NEAR(foot[0], g_match.ball[0], 0.01f);
      EXPECT_NEAR(foot[2], g_match.ball[2], 0.01f);
    }
    Animation::Release(c_);
    c_ = nullptr;
  }
}

// A touch that cannot be played still plays the ball: a kind that makes no
// node, or a named turn the bank does not have (its record has no contact
// event, so it never passes).
TEST_F(Dribble, ATouchThatCannotBePlayedBecomesATouchWithoutAnimation) {
  const struct {
    int32_t kind;
    float targetSpeed, targetHeading;
    bool sprint;
  } cases[] = {{CONTACT_DIRECTION_GROUP, 3.0f, 0.3f, false}, {CONTACT_SINGLE, 9.0f, -0.3f, true}};
  for (const auto& k : cases) {
    g_match = Match{};
    g_kind = k.kind;
    Animation::BuildDribbleTables(Animation::SequenceMainBank());
    ASSERT_TRUE(Make(3.0f, k.targetSpeed));
    c_->SetTargetSpeed(k.targetSpeed, k.sprint);
    c_->SetTargetHeading(k.targetHeading);
    const float after[3] = {0.0f, 0.0f, 3.4f};
    Animation::PointAtDistance(after, 24.0f, 0.02f, g_match.ball);
    c_->Update(1.0f);
    EXPECT_EQ(g_match.kicks.size(), 1u) << k.kind;
    EXPECT_EQ(c_->TouchNode(), nullptr);
    EXPECT_NE(c_->RunNode(), nullptr);
    EXPECT_EQ(g_match.slides, 0);
    Animation::Release(c_);
    c_ = nullptr;
  }
}

TEST_F(Dribble, ALiftSendsTheBallUpAheadInTenTicks) {
  ASSERT_TRUE(Make(7.0f, 9.0f));
  c_->SetTargetSpeed(9.0f, true);  // from jog to sprint
  // The transition's reach (44 from where it starts) holds its stride to
  // the contact.
  const float at[3] = {0.0f, 0.0f, 7.2f};
  Animation::PointAtDistance(at, 44.0f, 0.0f, g_match.ball);
  g_match.ball[1] = 4.0f;
  c_->Update(1.0f);
  ASSERT_NE(c_->ChosenTouch(), nullptr);
  EXPECT_EQ(c_->ChosenTouch()->sequence, Set("D_JOG_7_9_TRANSITION"));
  for (int i = 0; i < 6; ++i) c_->Update(1.0f);
  ASSERT_EQ(g_match.kicks.size(), 1u);
  const Match::Kick& k = g_match.kicks[0];
  EXPECT_EQ(k.how, 0);
  EXPECT_EQ(k.ticks, 10);
  EXPECT_EQ(k.target[1], 96.0f);
  EXPECT_NEAR(k.target[0], 0.0f, 0.5f);
  EXPECT_GT(k.target[2], g_match.ball[2] + 30.0f);  // ahead of the ball by the player's distance to it
}

// A high ball on the first touch, with no dribble touch reaching it: a trap
// at the ball's height and the turn, from the controller's own copy of the
// record.
TEST_F(Dribble, AHighFirstBallIsTrapped) {
  ASSERT_TRUE(Make(3.0f, 3.0f));
  c_->SetTargetHeading(0.25f);
  // The trap's reach (24 from where it starts) holds its stride to the
  // contact.
  const float at[3] = {0.0f, 0.0f, 3.0f};
  Animation::PointAtDistance(at, 24.0f, 0.0f, g_match.ball);
  g_match.ball[1] = 20.0f;
  g_match.maxOfPair = 20.0f;
  const Animation::DribbleContact& named = Animation::GetDribbleTables().named[Animation::TOUCH_SLOW_FOOT_TRAP];
  const Sequence* bound = named.sequence;
  c_->Update(1.0f);
  ASSERT_NE(c_->ChosenTouch(), nullptr);
  EXPECT_NE(c_->ChosenTouch(), &named);
  EXPECT_EQ(c_->ChosenTouch()->sequence, Set("T_R_LOW"));
  EXPECT_EQ(c_->ChosenTouch()->turn, 0.125f);
  EXPECT_EQ(named.sequence, bound);
  ASSERT_NE(c_->TouchNode(), nullptr);
  EXPECT_EQ(c_->TouchNode()->GetType(), Animation::ANIMCTRL_VARIANT);
  EXPECT_EQ(c_->TimeToContact(), 8.0f);
  for (int i = 0; i < 8; ++i) c_->Update(1.0f);
  ASSERT_EQ(g_match.kicks.size(), 1u);
  EXPECT_EQ(g_match.kicks[0].how, 2);  // in the air: sent
  // While the trap plays past its third frame the touch is finished only
  // once the ball is below 32.
  g_match.maxOfPair = 32.0f;
  EXPECT_FALSE(c_->IsTouchFinished());
  g_match.maxOfPair = 0.0f;
  EXPECT_TRUE(c_->IsTouchFinished());
}

// A person's new wish waits out a few frames before it turns the dribble;
// the CPU's is taken at once.
TEST_F(Dribble, APersonsTurnIsHeldAFewFramesBeforeATouchTurnsTheBall) {
  for (const bool human : {false, true}) {
    g_match = Match{};
    g_match.human = human;
    ASSERT_TRUE(Make(3.0f, 3.0f));
    g_match.ball[2] = 900.0f;  // out of reach while the run settles
    for (int i = 0; i < 6; ++i) c_->Update(1.0f);
    c_->SetTargetHeading(0.25f);
    int plannedAfter = -1;
    for (int i = 0; i < 8 && plannedAfter < 0; ++i) {
      // The ball waits a little beyond the right jog touch's reach (24
      // from where it starts) from where he will be after this update, out
      // of reach of a touch without animation.
      float after[3];
      Animation::PointAtDistance(c_->position, c_->Speed(), c_->heading, after);
      Animation::PointAtDistance(after, 28.0f, c_->heading, g_match.ball);
      g_match.ball[1] = 4.0f;
      c_->Update(1.0f);
      if (c_->TouchNode()) plannedAfter = i;
    }
    // The person's first frame of the wish only starts the hold; held
    // steady, it turns the ball on the next.
    EXPECT_EQ(plannedAfter, human ? 1 : 0);
    ASSERT_NE(c_->ChosenTouch(), nullptr) << human;
    EXPECT_EQ(c_->ChosenTouch()->sequence, Set("D_TOUCH_JOG_45R")) << human;
    Animation::Release(c_);
    c_ = nullptr;
  }
}

// The walk takes over below 0.5 and gives way above 1.5; between them the
// run keeps the set it plays.
TEST_F(Dribble, TheRunWalksWhenSlowWithAGapBetweenTheSwitches) {
  ASSERT_TRUE(Make(0.2f, 0.2f));
  g_match.ball[2] = 5000.0f;
  ASSERT_EQ(c_->BlendSet(), Set("PLAYER_WALK_MG"));
  c_->SetTargetSpeed(3.0f, false);
  const struct {
    float speedAfter;
    const char* set;
  } up[] = {{0.6f, "PLAYER_WALK_MG"}, {1.0f, "PLAYER_WALK_MG"}, {1.4f, "PLAYER_WALK_MG"},
            {1.8f, "DRIBBLE_MOVEGROUP_05"}};
  for (const auto& k : up) {
    c_->Update(1.0f);
    EXPECT_NEAR(c_->Speed(), k.speedAfter, 1e-5f);
    EXPECT_EQ(c_->BlendSet(), Set(k.set)) << k.speedAfter;
    EXPECT_EQ(c_->RunNode()->GetSequence(), Set(k.set)) << k.speedAfter;
  }
  c_->SetTargetSpeed(0.0f, false);
  const struct {
    float speedAfter;
    const char* set;
  } down[] = {{1.4f, "DRIBBLE_MOVEGROUP_05"}, {1.0f, "DRIBBLE_MOVEGROUP_05"}, {0.6f, "DRIBBLE_MOVEGROUP_05"},
              {0.2f, "PLAYER_WALK_MG"}};
  for (const auto& k : down) {
    c_->Update(1.0f);
    EXPECT_NEAR(c_->Speed(), k.speedAfter, 1e-5f);
    EXPECT_EQ(c_->BlendSet(), Set(k.set)) << k.speedAfter;
  }
}

TEST_F(Dribble, JostlingHalvesTheStoredPhaseSoTheReportedOneStays) {
  ASSERT_TRUE(Make(5.0f, 5.0f, 0.6f));
  c_->SetJostle(true, &g_opponent);
  EXPECT_EQ(c_->BlendSet(), Set("DRIBBLE_JOSTLE_MG_05"));
  EXPECT_FLOAT_EQ(c_->RawPhase(), 0.3f);
  EXPECT_FLOAT_EQ(c_->GetPhase(), 0.6f);
  EXPECT_EQ(g_match.headingToPlayerCalls, 1);
  EXPECT_FLOAT_EQ(c_->RunNode()->GetHeading(), 0.25f);  // facing the opponent
  EXPECT_TRUE(c_->Replan());
  // Again on: nothing changes.
  c_->SetJostle(true, &g_opponent);
  EXPECT_FLOAT_EQ(c_->RawPhase(), 0.3f);
  c_->SetJostle(false, nullptr);
  EXPECT_EQ(c_->BlendSet(), Set("DRIBBLE_MOVEGROUP_05"));
  EXPECT_FLOAT_EQ(c_->RawPhase(), 0.6f);
  EXPECT_FLOAT_EQ(c_->GetPhase(), 0.6f);
}

TEST_F(Dribble, HandingOverContinuesTheRun) {
  ASSERT_TRUE(Make(5.0f, 5.0f, 0.4f));
  const float at[3] = {10.0f, 0.0f, -20.0f};
  c_->Start(at, 0.125f);
  // No fade running: a fresh play-sequence controller where the run is.
  Animation::AnimationController* next = nullptr;
  c_->HandOverMovement(&next, 0.9f, 2.0f, 0.0f);
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(next->GetType(), Animation::ANIMCTRL_PLAYSEQUENCE);
  EXPECT_NE(next, c_->RunNode());
  EXPECT_FLOAT_EQ(next->GetPhase(), 0.4f);
  EXPECT_FLOAT_EQ(next->GetSpeed(), 5.0f);
  EXPECT_FLOAT_EQ(next->GetTravelHeading(), 0.125f);
  EXPECT_EQ(next->position[0], 10.0f);
  EXPECT_EQ(next->position[2], -20.0f);
  Animation::Release(next);
  // While the jostle set fades in, the root itself goes on with a plain
  // controller at the given phase and speed, the fade over.
  c_->SetJostle(true, &g_opponent);
  ASSERT_GT(c_->Root()->GetBlendRemaining(), 0.0f);
  c_->HandOverMovement(&next, 0.9f, 2.0f, 0.0f);
  ASSERT_EQ(next, static_cast<const Animation::AnimationController*>(c_->Root()));
  EXPECT_EQ(c_->Root()->GetBlendRemaining(), 0.0f);
  EXPECT_EQ(c_->Root()->Previous(), nullptr);
  EXPECT_FLOAT_EQ(c_->Root()->Current()->GetPhase(), 0.9f);
  EXPECT_FLOAT_EQ(c_->Root()->Current()->GetTravelHeading(), 0.125f);
  Animation::Release(next);
}

// Seeded balls, targets and jostles: a running update never turns the run
// by more than 0.04 or changes the speed by more than 0.4, and nothing goes
// out of range.
TEST_F(Dribble, RunningUpdatesKeepTheirLimits) {
  std::mt19937 rng(20051216u);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  ASSERT_TRUE(Make(4.0f, 4.0f));
  int running = 0;
  for (int n = 0; n < 10000; ++n) {
    if (n % 60 == 0) {
      // A new ball somewhere about the player, rolling or in the air.
      const float* p = c_->position;
      const float a = unit(rng), d = 10.0f + 150.0f * unit(rng);
      g_match.ball[0] = p[0] + d * std::sin(6.2831855f * a);
      g_match.ball[2] = p[2] + d * std::cos(6.2831855f * a);
      g_match.ball[1] = unit(rng) < 0.2f ? 40.0f * unit(rng) : 0.0f;
      g_match.velocity[0] = 8.0f * (unit(rng) - 0.5f);
      g_match.velocity[2] = 8.0f * (unit(rng) - 0.5f);
      g_match.receiving = unit(rng) < 0.2f;
      g_match.human = unit(rng) < 0.3f;
    }
    if (n % 17 == 0) c_->SetTargetHeading(unit(rng) - 0.5f);
    if (n % 23 == 0) c_->SetTargetSpeed(9.5f * unit(rng), unit(rng) < 0.3f);
    if (n % 97 == 0) c_->SetJostle(unit(rng) < 0.4f, &g_opponent);
    const bool wasRunning = c_->RunNode() && !c_->TouchNode();
    const float heading = c_->heading, speed = c_->Speed();
    c_->Update(1.0f);
    for (int i = 0; i < 3; ++i) g_match.ball[i] += g_match.velocity[i];
    ASSERT_TRUE(std::isfinite(c_->position[0]) && std::isfinite(c_->position[2]) && std::isfinite(c_->heading))
        << n;
    ASSERT_GE(c_->Speed(), 0.0f) << n;
    ASSERT_TRUE(c_->RawPhase() >= 0.0f && c_->RawPhase() <= 1.0f) << n;
    ASSERT_TRUE(c_->GetPhase() >= 0.0f && c_->GetPhase() <= 1.0f) << n;
    if (!wasRunning) continue;
    ++running;
    ASSERT_LE(std::fabs(Animation::WrapTurn(c_->heading - heading)), 0.04f + 1e-6f) << n;
    ASSERT_LE(std::fabs(c_->Speed() - speed), 0.4f + 1e-5f) << n;
  }
  EXPECT_GT(running, 5000);
  EXPECT_FALSE(g_match.kicks.empty());
}

TEST_F(Dribble, NeedsItsServicesAndSetsToPlay) {
  // Without a dribbling set there is nothing to run on.
  Animation::BuildDribbleTables(nullptr);
  EXPECT_EQ(Make(3.0f, 3.0f), nullptr);
  Animation::BuildDribbleTables(Animation::SequenceMainBank());
  // Without the match it only plays its root.
  Animation::Bank::SetDribbleServices(nullptr);
  ASSERT_TRUE(Make(3.0f, 3.0f));
  g_match.ball[2] = 20.0f;
  c_->Update(1.0f);
  EXPECT_TRUE(g_match.kicks.empty());
  EXPECT_EQ(c_->FrameCounter(), 1);
}

}  // namespace
