// The ball contact controller over hand-made receiving moves and a scripted
// match: the one contact at the contact frame, where the trap choice sends
// the ball, the fumble roll and its rate, the pass-on, and the queries the
// trapping code asks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "anim/angle.h"
#include "anim/contactctrl.h"
#include "anim/tests/root_tracks.h"

namespace {

using namespace Animation::Bank;
using Animation::PointAtDistance;
using Animation::WrapTurn;

constexpr float kNever = Animation::ANIMCTRL_NEVER_ENDS;
constexpr float kTrapDist = 30.0f;
constexpr int kLength = 30;  // frames of every test move

// The scripted match the contact asks.
struct World {
  float ball[3] = {0, 0, 0};
  float velocity[3] = {0, 0, -5};
  uint32_t flags = 0;
  float bounce = 0.0f;
  float ahead = 0.0f;  // predicted ball height a tick on
  float player[3] = {0, 0, 0};
  bool receiving = true;
  float failRate = 0.0f;
  uint32_t seed = 1;
  int draws = 0;
  int strikes = 0, sends = 0, kicks = 0, takes = 0, posts = 0, reserves = 0, callbacks = 0;
  bool high = false;
  float sentLift = 0.0f;
  bool sentPassOn = false;
  int32_t reservedTick = 0;
  float passOn[3] = {200.0f, 4.0f, 12.0f};  // distance, lift, ticks
};
World* g_world = nullptr;

const BallContactServices kServices{
    [](void*) { return g_world->receiving; },
    [](float* p, float* v, uint32_t* f, float* b) {
      std::memcpy(p, g_world->ball, sizeof g_world->ball);
      std::memcpy(v, g_world->velocity, sizeof g_world->velocity);
      *f = g_world->flags;
      *b = g_world->bounce;
    },
    [](float, float* out) {
      std::memcpy(out, g_world->ball, sizeof g_world->ball);
      out[1] = g_world->ahead;
    },
    [](void*, float* out) { std::memcpy(out, g_world->player, sizeof g_world->player); },
    [](void*) { return 3; },
    [](const char* name, int grade) {
      EXPECT_EQ(grade, 3);
      return std::string(name) == "TRAP_FAIL_RATE" ? g_world->failRate : kTrapDist;
    },
    [] {
      ++g_world->draws;
      g_world->seed = g_world->seed * 1103515245u + 12345u;
      return g_world->seed >> 16;
    },
    [] { return int32_t{1000}; },
    [](void*, float, float, float* distance, float* lift, int32_t* ticks) {
      *distance = g_world->passOn[0];
      *lift = g_world->passOn[1];
      *ticks = static_cast<int32_t>(g_world->passOn[2]);
    },
    [](void*, int32_t tick, const float*) {
      ++g_world->reserves;
      g_world->reservedTick = tick;
    },
    [](void*, AnimationControllerType5* contact, int32_t, const float*, float) {
      if (!g_world->receiving) return false;
      ++g_world->strikes;
      contact->Launch();
      return true;
    },
    [](void*) { ++g_world->takes; },
    [](void*, const float*, int32_t) { ++g_world->kicks; },
    [](void*, float lift, const float*, int32_t, bool passOn) {
      ++g_world->sends;
      g_world->sentLift = lift;
      g_world->sentPassOn = passOn;
    },
    [](void*, bool high) {
      ++g_world->posts;
      g_world->high = high;
    },
};

const roottrack::Track& Still() {
  static const roottrack::Track t(kLength, [](float, float* x, float* z, float* facing) { *x = *z = *facing = 0.0f; });
  return t;
}

// A receiving move standing still: its contact at a frame and height, its
// phase turn (none: no phase event) and its exit speed.
struct Move {
  Move(int16_t frame, uint16_t height, float exitSpeed, bool phase = false, float turn = 0.0f,
       const roottrack::Track& track = Still())
      : clip(roottrack::MakeClip(0, 0, kLength, 0, track.P())), request(0, nullptr, exitSpeed, 0.0f, 0.0f) {
    events[0].type = 27;
    events[0].frame = frame;
    const uint16_t type = 27;
    std::memcpy(events[0].bytes, &type, 2);
    std::memcpy(events[0].bytes + 2, &frame, 2);
    std::memcpy(events[0].bytes + 10, &height, 2);
    events[1].type = 21;
    const uint16_t phaseType = 21;
    std::memcpy(events[1].bytes, &phaseType, 2);
    std::memcpy(events[1].bytes + 4, &turn, 4);
    table[0] = &events[0];
    table[1] = &events[1];
    sequence = roottrack::MakeSequence(&clip, 1);
    sequence.events = table;
    sequence.eventCount = phase ? 2 : 1;
    sequence.followUp.request = &request;
  }
  Move(const Move&) = delete;
  Clip clip;
  SequenceRequest request;
  EventRecord events[2];
  const EventRecord* table[2];
  ClipSequence sequence;
};

class ContactControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Animation::SequenceInstancePool::Instance().Init(Animation::ANIMPOOL_BLOCKS, 588);
    g_world = &world_;
    SetBallContactServices(&kServices);
  }
  void TearDown() override {
    SetBallContactServices(nullptr);
    g_world = nullptr;
    EXPECT_EQ(Animation::SequenceInstancePool::Instance().InUseCount(), 0);
  }
  // A started controller with one reference, facing the heading from where
  // the player stands.
  AnimationControllerType5* Play(const Move& m, bool passOn = false, float heading = 0.0f) {
    AnimationControllerType5::Params p;
    p.sequence = &m.sequence;
    p.player = &world_;
    p.passOn = passOn;
    p.callback = [](AnimationControllerType5*, void*) { ++g_world->callbacks; };
    AnimationControllerType5* c = AnimationControllerType5::Make(p);
    Animation::AddRef(c);
    if (c) c->Start(world_.player, heading);
    return c;
  }
  // Plays to the contact frame.
  static void ToContact(AnimationControllerType5* c, const Move& m) {
    for (int i = 0; i < m.events[0].frame; ++i) c->Update(1.0f);
  }
  World world_;
};

TEST_F(ContactControllerTest, TheContactHappensOnceAtItsFrame) {
  const Move m(12, 20, 5.0f);
  const struct {
    const char* what;
    float ballHeight;
    bool high;
  } cases[] = {{"ball at the feet", 10.0f, false}, {"ball above 64", 70.0f, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    world_ = World{};
    world_.ball[1] = c.ballHeight;
    AnimationControllerType5* k = Play(m);
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->GetType(), Animation::ANIMCTRL_CONTACT);
    EXPECT_EQ(Animation::SequenceInstancePool::Instance().GetInfo(k)->type, Animation::ANIMCTRL_CONTACT);
    EXPECT_FLOAT_EQ(k->ContactFrame(), 12.0f);
    for (int i = 0; i < 11; ++i) k->Update(1.0f);
    EXPECT_EQ(world_.strikes, 0);
    EXPECT_FLOAT_EQ(k->FramesToContact(), 1.0f);
    k->Update(1.0f);
    EXPECT_EQ(world_.strikes, 1);
    EXPECT_TRUE(k->ContactMade());
    EXPECT_EQ(k->FramesToContact(), kNever);
    for (int i = 0; i < 20; ++i) k->Update(1.0f);
    EXPECT_EQ(k->FramesToContact(), kNever);
    EXPECT_EQ(world_.strikes, 1);
    EXPECT_EQ(world_.sends, 1);
    EXPECT_EQ(world_.callbacks, 1);
    EXPECT_EQ(world_.posts, 1);
    EXPECT_EQ(world_.high, c.high);
    Animation::Release(k);
  }
}

TEST_F(ContactControllerTest, AReceiverWhoNoLongerReceivesMakesNoContactUntilHeDoes) {
  const Move m(8, 20, 5.0f);
  world_.receiving = false;
  AnimationControllerType5* k = Play(m);
  for (int i = 0; i < 12; ++i) k->Update(1.0f);
  EXPECT_EQ(world_.strikes + world_.draws + world_.reserves, 0);
  EXPECT_FALSE(k->ContactMade());
  world_.receiving = true;
  k->Update(1.0f);
  EXPECT_EQ(world_.strikes, 1);
  EXPECT_TRUE(k->ContactMade());
  Animation::Release(k);
}

// Where a held ball goes: the move's end point (here where he stands, the
// move standing still), moved on by the delay, then the base distance by
// the exit speed and contact height plus the graded run-on; its ticks are
// the move's frames left and the bonus.
TEST_F(ContactControllerTest, TheTrapSendsTheBallByExitSpeedAndContactHeight) {
  const struct {
    const char* what;
    int16_t frame;
    float exitSpeed;
    bool phase;
    float ahead, speed;
    uint32_t flags;
    float distance;
    int bonus;
    bool reserved;
  } cases[] = {
      {"exit 7, low", 10, 7.0f, true, 0.0f, 5.0f, 0, 60.0f + kTrapDist, 5, true},
      {"exit 7, high", 10, 7.0f, true, 30.0f, 5.0f, 0, 100.0f + kTrapDist, 8, true},
      {"exit 5, low", 10, 5.0f, true, 0.0f, 5.0f, 0, 40.0f + kTrapDist, 5, true},
      {"exit 9", 10, 9.0f, true, 0.0f, 5.0f, 0, 100.0f + kTrapDist, 8, true},
      {"slow straight", 10, 1.2f, false, 0.0f, 5.0f, 0, 35.0f + kTrapDist, 8, true},
      {"contact at 4 waits 6 frames", 4, 7.0f, true, 0.0f, 5.0f, 0, 6 * 7.0f + 60.0f + kTrapDist, 5, true},
      {"fast driven ball", 10, 7.0f, true, 0.0f, 30.0f, 0x4, 60.0f + 100.0f, 5, false},
      {"fast ball, not driven", 10, 7.0f, true, 0.0f, 30.0f, 0, 60.0f + kTrapDist, 5, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    world_ = World{};
    world_.ahead = c.ahead;
    world_.velocity[2] = -c.speed;
    world_.flags = c.flags;
    const Move m(c.frame, 20, c.exitSpeed, c.phase, 0.0f);
    AnimationControllerType5* k = Play(m);
    ToContact(k, m);
    ASSERT_TRUE(k->ContactMade());
    const float* t = k->BallTarget();
    EXPECT_NEAR(t[0], 0.0f, 1e-3f);
    EXPECT_NEAR(t[2], c.distance, 1e-3f);
    EXPECT_EQ(k->TravelTicks(), kLength - c.frame + c.bonus);
    EXPECT_EQ(world_.reserves, c.reserved ? 1 : 0);
    if (c.reserved) {
      EXPECT_EQ(world_.reservedTick, 1000 + k->TravelTicks());
    }
    EXPECT_EQ(world_.draws, 0);
    Animation::Release(k);
  }
}

// The ball leaves along the direction from where it is met: a ball off to
// the side of the player's line pulls the target onto its own line.
TEST_F(ContactControllerTest, TheTargetLiesOnTheBallsLine) {
  const Move m(10, 20, 7.0f, true, 0.125f);
  world_.ball[0] = 6.0f;
  world_.ball[2] = 9.0f;
  AnimationControllerType5* k = Play(m);
  ToContact(k, m);
  const float direction = k->Direction();
  EXPECT_FLOAT_EQ(direction, 0.125f);
  EXPECT_EQ(k->DirectionOctant(), 1);
  // The target's offset from the ball has no part across the direction.
  const float dx = k->BallTarget()[0] - 6.0f, dz = k->BallTarget()[2] - 9.0f;
  const float across = dx * std::cos(6.2831853f * direction) - dz * std::sin(6.2831853f * direction);
  EXPECT_NEAR(across, 0.0f, 1e-3f);
  Animation::Release(k);
}

// A moving move sends the ball on from where it will have carried the
// player by its end, along its start heading.
TEST_F(ContactControllerTest, TheBallGoesOnFromWhereTheMoveEnds) {
  const Move m(10, 20, 7.0f, true, 0.0f, roottrack::Drifting());
  world_.player[0] = 100.0f;
  world_.player[2] = 50.0f;
  const float heading = 0.3f;
  float direction = 0.0f, distance = 0.0f;
  Sequence::MotionBetween(&m.sequence, 10.0f, static_cast<float>(kLength), &direction, &distance);
  ASSERT_GT(distance, 20.0f);
  float end[3];
  PointAtDistance(world_.player, distance, heading + direction, end);
  // The ball met on the end point's line leaves no sideways pull.
  PointAtDistance(end, -30.0f, heading, world_.ball);
  AnimationControllerType5* k = Play(m, false, heading);
  ToContact(k, m);
  float expected[3];
  PointAtDistance(end, 60.0f + kTrapDist, heading, expected);
  EXPECT_NEAR(k->BallTarget()[0], expected[0], 1e-2f);
  EXPECT_NEAR(k->BallTarget()[2], expected[2], 1e-2f);
  Animation::Release(k);
}

// Over many seeded traps a ball above 16 is fumbled at the graded rate; a
// fumble runs 100 farther and turns the ball by at most a twelfth either
// way; a ball at 16 or below (its height and its bounce) never draws.
TEST_F(ContactControllerTest, OnlyABallAboveSixteenIsFumbledAtTheGradedRate) {
  const Move m(10, 20, 7.0f, true, 0.0f);
  const struct {
    const char* what;
    float height, bounce;
    bool rolls;
  } cases[] = {
      {"at 16", 16.0f, 0.0f, false},
      {"bounce to 16", 2.0f, 16.0f, false},
      {"above 16", 16.5f, 0.0f, true},
      {"bouncing above 16", 2.0f, 40.0f, true},
  };
  constexpr int kTraps = 10000;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    world_ = World{};
    world_.failRate = 0.01f;
    int fumbles = 0;
    float widest = 0.0f;
    for (int n = 0; n < kTraps; ++n) {
      world_.ball[1] = c.height;
      world_.bounce = c.bounce;
      world_.reserves = 0;
      const int drawsBefore = world_.draws;
      AnimationControllerType5* k = Play(m);
      ToContact(k, m);
      const float* t = k->BallTarget();
      const float reach = std::hypot(t[0], t[2]);
      EXPECT_EQ(k->Fumbled(), world_.reserves == 0);
      if (world_.reserves == 0) {
        ++fumbles;
        EXPECT_NEAR(reach, 60.0f + 100.0f, 1e-3f);
        const float turn = WrapTurn(k->Direction());
        EXPECT_LE(std::fabs(turn), 1.0f / 12.0f + 1e-6f);
        const float origin[3] = {0, 0, 0};
        EXPECT_NEAR(std::fabs(WrapTurn(Animation::HeadingBetween(origin, t) - turn)), 0.0f, 1e-4f);
        widest = std::fmax(widest, std::fabs(turn));
        EXPECT_EQ(world_.draws - drawsBefore, 2);
      } else {
        EXPECT_NEAR(reach, 60.0f + kTrapDist, 1e-3f);
        EXPECT_EQ(world_.draws - drawsBefore, c.rolls ? 1 : 0);
      }
      Animation::Release(k);
    }
    if (!c.rolls) {
      EXPECT_EQ(fumbles, 0);
      EXPECT_EQ(world_.draws, 0);
      continue;
    }
    // 1% of 10,000: 100 expected, four standard deviations either side.
    EXPECT_GE(fumbles, 60);
    EXPECT_LE(fumbles, 140);
    // The turns spread over the window, not to one side or nothing.
    EXPECT_GT(widest, 0.06f);
  }
}

TEST_F(ContactControllerTest, APassOnSendsTheBallOnAsTheKickTimingSays) {
  const Move m(10, 20, 7.0f, true, 0.25f);
  world_.ball[1] = 30.0f;  // high enough to roll, yet a pass-on never does
  world_.failRate = 1.0f;
  world_.flags = 0x2;
  world_.ball[0] = 3.0f;
  AnimationControllerType5* k = Play(m, true);
  ToContact(k, m);
  float expected[3];
  PointAtDistance(world_.ball, 200.0f, 0.25f, expected);
  EXPECT_NEAR(k->BallTarget()[0], expected[0], 1e-3f);
  EXPECT_NEAR(k->BallTarget()[2], expected[2], 1e-3f);
  EXPECT_EQ(k->TravelTicks(), 12);
  EXPECT_EQ(world_.draws + world_.reserves, 0);
  EXPECT_EQ(world_.takes, 1);  // the ball's state held bit 1
  EXPECT_EQ(world_.sends, 1);
  EXPECT_TRUE(world_.sentPassOn);
  EXPECT_FLOAT_EQ(world_.sentLift, 4.0f);
  Animation::Release(k);
}

TEST_F(ContactControllerTest, AHeldBallLeavesWithHalfItsVerticalSpeedHeldToItsRange) {
  const struct {
    float vy, lift;
  } cases[] = {{1.0f, 0.5f}, {3.0f, 1.0f}, {-3.0f, -1.5f}, {-6.0f, -2.0f}};
  const Move m(10, 20, 7.0f);
  for (const auto& c : cases) {
    world_ = World{};
    world_.velocity[1] = c.vy;
    AnimationControllerType5* k = Play(m);
    ToContact(k, m);
    EXPECT_FALSE(world_.sentPassOn);
    EXPECT_FLOAT_EQ(world_.sentLift, c.lift) << c.vy;
    EXPECT_EQ(world_.takes, 0);
    Animation::Release(k);
  }
}

TEST_F(ContactControllerTest, QueriesOfTheTrappingCode) {
  // Release: early in the move, or from 15 frames past a low contact.
  const Move low(10, 4, 7.0f), high(10, 40, 7.0f);
  AnimationControllerType5* k = Play(low);
  EXPECT_EQ(k->ReleaseLimit(), 25);
  const struct {
    int frame;
    bool releasable;
  } releases[] = {{0, true}, {2, true}, {3, false}, {24, false}, {25, true}};
  int at = 0;
  for (const auto& r : releases) {
    for (; at < r.frame; ++at) k->Update(1.0f);
    EXPECT_EQ(k->IsReleasable(), r.releasable) << r.frame;
  }
  Animation::Release(k);
  k = Play(high);
  EXPECT_EQ(k->ReleaseLimit(), AnimationControllerType5::NEVER);
  Animation::Release(k);

  // Near: within 20 frames of the contact, latched once seen.
  const Move far(25, 4, 7.0f, true, 0.0f);
  k = Play(far);
  for (int i = 0; i < 5; ++i) k->Update(1.0f);
  EXPECT_FALSE(k->IsContactNear());
  k->Update(1.0f);
  EXPECT_TRUE(k->IsContactNear());
  Animation::Release(k);
  // A slow straight move is never near by its count.
  const Move slow(15, 4, 1.0f);
  k = Play(slow);
  for (int i = 0; i < 10; ++i) k->Update(1.0f);
  EXPECT_TRUE(k->SlowStraightMove());
  EXPECT_FALSE(k->IsContactNear());
  Animation::Release(k);

  // Lined up: the pass-on's player stands on the ball's line within the
  // 63 it comes on (the ball at z 40 coming down the z axis).
  const Move m(10, 20, 7.0f);
  const struct {
    bool passOn;
    float speed, px, pz;
    bool lined;
  } lines[] = {{false, 5.0f, 40.0f, 0.0f, true},  {true, 0.2f, 40.0f, 0.0f, true},
               {true, 5.0f, 0.0f, 0.0f, true},    {true, 5.0f, 3.0f, 0.0f, true},
               {true, 5.0f, 6.0f, 0.0f, false},   {true, 5.0f, 0.0f, -40.0f, false}};
  for (const auto& l : lines) {
    world_ = World{};
    world_.ball[2] = 40.0f;
    world_.player[2] = l.pz;
    world_.velocity[2] = -l.speed;
    world_.player[0] = l.px;
    k = Play(m, l.passOn);
    EXPECT_EQ(k->IsLinedUp(), l.lined) << l.passOn << " " << l.speed << " " << l.px << " " << l.pz;
    Animation::Release(k);
  }
}

TEST_F(ContactControllerTest, AMoveWithoutAContactEventIsRefusedAndGivesItsBlockBack) {
  Move m(10, 20, 7.0f);
  m.sequence.eventCount = 0;
  AnimationControllerType5::Params p;
  p.sequence = &m.sequence;
  EXPECT_EQ(AnimationControllerType5::Make(p), nullptr);
  EXPECT_EQ(Animation::SequenceInstancePool::Instance().InUseCount(), 0);
}

}  // namespace
