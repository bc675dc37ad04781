// The animated player body over hand-made walk and run sets: steering's
// arrival cap and smoothing, the turn debouncer as the body feeds it, gait
// switches, the timed offset, prediction, the idle wait's draws, the
// restart operations, the chooser protocol, a cross-fade handed over, and a
// property run over random steering scripts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "anim/angle.h"
#include "anim/crossfade.h"
#include "anim/playerbody.h"
#include "anim/locomotion.h"
#include "anim/nodectrl.h"
#include "anim/idles.h"
#include "anim/tests/bank_text.h"
#include "anim/tests/blend_fixture.h"
#include "anim/tests/root_tracks.h"
#include "platform/alloccount.h"
#include "platform/mathcrand.h"

namespace {

using Animation::SequenceInstancePool;
using Animation::Bank::PlayerBody;
using Animation::Bank::DirectionBlendSet;
using Animation::Bank::DirectionEntry;
using Animation::Bank::SpeedBlendSet;
using Animation::Bank::SpeedEntry;
using blendfixture::Member;

// One speed set covering every turn.
struct MoveSet {
  MoveSet(const Member& still, const Member& moving, float top, uint32_t id) {
    speeds[0] = blendfixture::SpeedOf(still, 0.0f);
    speeds[1] = blendfixture::SpeedOf(moving, top);
    speedSet.entries = speeds;
    speedSet.entryCount = 2;
    for (int i = 0; i < 2; ++i) directions[i] = blendfixture::DirectionOf(&speedSet, static_cast<float>(i), 9.0f);
    set.entries = directions;
    set.entryCount = 2;
    set.id = id;
  }
  SpeedEntry speeds[2];
  SpeedBlendSet speedSet;
  DirectionEntry directions[2];
  DirectionBlendSet set;
};

class PlayerBodyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // No main bank unless a test loads one: its "DEFAULT_IDLE" would play
    // whenever a body stands still.
    Animation::SequenceBank::Clear();
    Animation::ClearIdleTable();
    inUse_ = SequenceInstancePool::Instance().InUseCount();
  }
  void TearDown() override {
    Animation::ClearIdleTable();
    Animation::SequenceBank::Clear();
    EXPECT_EQ(SequenceInstancePool::Instance().InUseCount(), inUse_) << "controllers left referenced";
  }
  // Steps the body one frame the way the match does.
  static void Frame(PlayerBody& b) { b.Advance(1.0f); }
  static void Place(PlayerBody& b, float x, float z) {
    const float p[3] = {x, 0.0f, z};
    b.SetPosition(p);
  }
  static void Target(PlayerBody& b, float x, float z, uint8_t arrive) {
    const float p[3] = {x, 0.0f, z};
    b.SetTargetPosition(p, arrive);
  }
  // The body's one turn move: from standing, a quarter turn to the right
  // (the kick clip) leaving at walking pace along the new facing. Taken
  // back with SetBodyTurnSet(nullptr).
  void UseQuarterTurnMove() {
    quarterTurn_.sequence = &kick_.sequence;
    quarterTurn_.endHeading = 0.25f;
    quarterTurn_.followSpeed = 2.0f;
    Animation::SetBodyTurnSet(&quarterTurnSet_);
  }

  Member stand_{30, roottrack::Drifting().P(), 0, 0, 0.0f};
  Member walkCycle_{30, roottrack::Drifting().P(), 0, 0, 0.0f};
  Member runCycle_{30, roottrack::Drifting().P(), 0, 0, 0.0f};
  Member kick_{20, roottrack::Drifting().P(), 0, 0, 0.0f};
  MoveSet walk_{stand_, walkCycle_, 3.0f, 0x7FF0u << 16 | 1};
  MoveSet run_{stand_, runCycle_, 9.0f, 0x7FF0u << 16 | 2};
  Animation::TurnItem quarterTurn_;
  const Animation::TurnDataSet quarterTurnSet_{&quarterTurn_, 1};
  int inUse_ = 0;
};

TEST_F(PlayerBodyTest, BuiltWithTheDefaultsOnAWalkNodeAtRest) {
  PlayerBody b(&walk_.set, &run_.set);
  EXPECT_EQ(b.topSpeed, 9.0f);
  EXPECT_EQ(b.acceleration, 0.4f);
  EXPECT_EQ(b.turnDistance, 159.84f);
  EXPECT_EQ(b.eyeHeight, 96.0f);
  EXPECT_EQ(b.fallbackEnabled, 1);
  EXPECT_EQ(b.quantiseHeadings, 1);
  EXPECT_EQ(b.debouncer.shortCount, 2);
  EXPECT_EQ(b.debouncer.longCount, 5);
  EXPECT_EQ(b.debouncer.result, 1);
  EXPECT_EQ(b.facingSmoother.w0, 0.1f);
  EXPECT_EQ(b.travelSmoother.w2, -0.05f);
  ASSERT_NE(b.Current(), nullptr);
  EXPECT_EQ(b.Current()->GetType(), Animation::ANIMCTRL_PLAYSEQUENCE);
  EXPECT_EQ(b.GetCurrentSequence(), &walk_.set);
  EXPECT_EQ(b.MovementNode(), b.Current());
  // The next update takes the played set.
  EXPECT_EQ(b.CurrentBlendSet(), &run_.set);
  Frame(b);
  EXPECT_EQ(b.CurrentBlendSet(), &walk_.set);
}

TEST_F(PlayerBodyTest, ArrivalCapsTheDesiredSpeedByDistance) {
  const struct {
    float distance, request;
    uint8_t arrive;
    float desired;
  } rows[] = {
      {86.0f, 9.0f, 1, 4.5f},  // half way into the slowing band
      {166.0f, 9.0f, 1, 9.0f},
      {400.0f, 12.0f, 1, 9.0f},  // the top speed caps a far request
      {6.0f, 9.0f, 1, 0.0f},
      {3.0f, 9.0f, 1, 0.0f},
      {400.0f, 0.08f, 1, 0.0f},  // too slow to bother
      {400.0f, 0.08f, 0, 0.08f},
      {3.0f, 5.0f, 0, 5.0f},
  };
  for (const auto& r : rows) {
    PlayerBody b(&walk_.set, &run_.set);
    b.turnChoiceEnabled = 0;
    Target(b, 0.0f, r.distance, r.arrive);
    b.requestedSpeed = r.request;
    Frame(b);
    EXPECT_FLOAT_EQ(b.desiredSpeed, r.desired) << r.distance << " " << r.request;
  }
}

TEST_F(PlayerBodyTest, RequestsAreQuantisedToSixteenthsOfATurn) {
  PlayerBody b(&walk_.set, &run_.set);
  b.facingRequest = 0.2f;
  Target(b, 100.0f, 100.0f, 0);  // 0.125 exactly
  Frame(b);
  EXPECT_FLOAT_EQ(b.desiredFacing, 0.1875f);
  EXPECT_FLOAT_EQ(b.desiredTravelHeading, 0.125f);
  b.quantiseHeadings = 0;
  Frame(b);
  EXPECT_FLOAT_EQ(b.desiredFacing, 0.2f);
}

TEST_F(PlayerBodyTest, ZeroSmootherWeightsLeaveTheHeadingsAsTheNodeHasThem) {
  PlayerBody b(&walk_.set, &run_.set);
  Animation::Triple::Set(&b.facingSmoother, 0, 0, 0);
  Animation::Triple::Set(&b.travelSmoother, 0, 0, 0);
  b.facingRequest = 0.25f;
  Target(b, 0.0f, -500.0f, 0);  // behind: travel -0.5
  b.turnChoiceEnabled = 0;
  Frame(b);
  EXPECT_EQ(b.GetHeading(), 0.0f);
  // Standing, the travel heading snaps to the wanted one.
  EXPECT_FLOAT_EQ(Animation::WrapTurn(b.GetTargetHeading()), -0.5f);
  // On the move it stays where it was.
  b.requestedSpeed = 2.0f;
  for (int i = 0; i < 10; ++i) Frame(b);
  ASSERT_GT(b.speed, 0.1f);
  Target(b, 500.0f, 0.0f, 0);
  Frame(b);
  EXPECT_FLOAT_EQ(Animation::WrapTurn(b.GetTargetHeading()), -0.5f);
  EXPECT_EQ(b.GetHeading(), 0.0f);
}

TEST_F(PlayerBodyTest, StandardSmoothersTurnTheFacingAtMostTheLimitAFrameOnTheMove) {
  PlayerBody b(&walk_.set, &run_.set);
  b.turnChoiceEnabled = 0;
  b.requestedSpeed = 3.0f;
  Target(b, 0.0f, 2000.0f, 0);
  for (int i = 0; i < 20; ++i) Frame(b);
  ASSERT_GT(b.speed, 1.0f);
  b.facingRequest = 0.25f;
  float last = b.GetHeading();
  for (int i = 0; i < 200; ++i) {
    Frame(b);
    EXPECT_LE(std::fabs(Animation::WrapTurn(b.GetHeading() - last)), 0.02f + 1e-6f) << i;
    last = b.GetHeading();
  }
  EXPECT_NEAR(b.GetHeading(), 0.25f, 0.01f);
}

TEST_F(PlayerBodyTest, DebouncerHoldsATurnAfterAJumpInTheWantedTravel) {
  PlayerBody b(&walk_.set, &run_.set);
  Target(b, 0.0f, 1000.0f, 0);
  for (int i = 0; i < 8; ++i) Frame(b);
  EXPECT_EQ(b.debouncer.result, 1);
  // A quarter turn: refused, the short counter rearmed; passes once it has
  // run down two frames later.
  Target(b, 1000.0f, 0.0f, 0);
  Frame(b);
  EXPECT_EQ(b.debouncer.result, 0);
  EXPECT_EQ(b.debouncer.shortCount, 2);
  Frame(b);
  EXPECT_EQ(b.debouncer.result, 0);
  Frame(b);
  EXPECT_EQ(b.debouncer.result, 1);
  // Within the turn distance the debouncer stays reset.
  Target(b, 0.0f, 100.0f, 0);
  Frame(b);
  EXPECT_EQ(b.debouncer.shortCount, 2);
  EXPECT_EQ(b.debouncer.longCount, 5);
  EXPECT_EQ(b.debouncer.result, 1);
}

TEST_F(PlayerBodyTest, GaitSwitchesWithHysteresis) {
  PlayerBody b(&walk_.set, &run_.set);
  b.turnChoiceEnabled = 0;
  Target(b, 0.0f, 100000.0f, 0);
  // The first update finds the run set recorded (the constructor's) and
  // takes the played walk set.
  Frame(b);
  Frame(b);
  ASSERT_EQ(b.CurrentBlendSet(), &walk_.set);
  ASSERT_EQ(b.switchCounter, 0);
  // Above the walk's top speed: the run set on the 11th frame.
  b.requestedSpeed = 8.0f;
  int frames = 0;
  while (b.GetCurrentSequence() != &run_.set && frames < 100) {
    Frame(b);
    ++frames;
  }
  EXPECT_EQ(frames, 11);
  EXPECT_EQ(b.switchCounter, 0);
  for (int i = 0; i < 30; ++i) Frame(b);
  EXPECT_GT(b.speed, 3.0f);
  // Below it again: back to the walk on the 31st frame.
  b.requestedSpeed = 1.0f;
  frames = 0;
  while (b.GetCurrentSequence() != &walk_.set && frames < 100) {
    Frame(b);
    ++frames;
  }
  EXPECT_EQ(frames, 31);
  // Without fallback the run stays.
  b.requestedSpeed = 8.0f;
  for (int i = 0; i < 12; ++i) Frame(b);
  ASSERT_EQ(b.GetCurrentSequence(), &run_.set);
  b.fallbackEnabled = 0;
  b.requestedSpeed = 1.0f;
  for (int i = 0; i < 60; ++i) Frame(b);
  EXPECT_EQ(b.GetCurrentSequence(), &run_.set);
}

// The body reads its pace back from its node each update: a pace set on
// the body holds through the next update on a movement node (clamped to
// its set), where writing the field alone was lost.
TEST_F(PlayerBodyTest, ASetPaceHoldsThroughTheNextUpdate) {
  PlayerBody b(&walk_.set, &run_.set);
  b.turnChoiceEnabled = 0;
  Target(b, 0.0f, 100000.0f, 0);
  b.requestedSpeed = 8.0f;
  for (int i = 0; i < 40; ++i) Frame(b);
  ASSERT_EQ(b.GetCurrentSequence(), &run_.set);
  ASSERT_GT(b.speed, 6.0f);
  b.StopMovement();
  b.SetSpeed(0.0f);
  EXPECT_EQ(b.speed, 0.0f);
  Frame(b);
  EXPECT_EQ(b.speed, 0.0f) << "stopped, he starts from a stand, not from his run";
  b.SetSpeed(50.0f);
  EXPECT_EQ(b.speed, 9.0f) << "the run set's top at the turn";
  EXPECT_EQ(b.MovementNode()->GetSpeed(), 9.0f);
}

// Told to stand, a body stands whichever way his movement node travels: a
// back step keeps a least pace of its own (1 here), which took the stand up
// to a step and walked him off his spot. A pace asked of the step keeps
// the step, clamped to its range.
TEST_F(PlayerBodyTest, ToldToStandHeStandsThoughHisStepKeepsALeastPace) {
  SpeedEntry backSpeeds[2] = {blendfixture::SpeedOf(walkCycle_, 1.0f), blendfixture::SpeedOf(walkCycle_, 3.0f)};
  SpeedBlendSet back;
  back.entries = backSpeeds;
  back.entryCount = 2;
  DirectionEntry directions[3] = {blendfixture::DirectionOf(&walk_.speedSet, 0.0f, 9.0f),
                                  blendfixture::DirectionOf(&back, 0.5f, 9.0f),
                                  blendfixture::DirectionOf(&walk_.speedSet, 1.0f, 9.0f)};
  DirectionBlendSet steps;
  steps.entries = directions;
  steps.entryCount = 3;
  steps.id = 0x7FF0u << 16 | 3;
  struct Row {
    float pace, reads;
    bool travelsAsHeFaces;
  } rows[] = {{0.0f, 0.0f, true}, {0.5f, 1.0f, false}, {2.0f, 2.0f, false}};
  for (const Row& r : rows) {
    PlayerBody b(&steps, &run_.set);
    auto* move = dynamic_cast<Animation::Bank::PlaySequenceController*>(b.MovementNode());
    ASSERT_NE(move, nullptr);
    move->SetTravelHeading(0.5f);  // facing 0, stepping back
    b.SetSpeed(r.pace);
    EXPECT_EQ(b.speed, r.reads) << r.pace;
    EXPECT_EQ(move->GetSpeed(), r.reads) << r.pace;
    EXPECT_EQ(move->Turn() == 0.0f, r.travelsAsHeFaces) << r.pace;
  }
}

TEST_F(PlayerBodyTest, TimedOffsetMovesTheBodyAndGlidesWhenAsked) {
  PlayerBody b(&walk_.set, &run_.set);
  b.turnChoiceEnabled = 0;
  Place(b, 10.0f, 20.0f);
  Target(b, 10.0f, 20.0f, 1);
  // A time below 1 is raised to 1: the whole offset in one frame.
  b.SetMoveParameters(30.0f, 0.0f, 0.5f, 0);
  Frame(b);
  EXPECT_FLOAT_EQ(b.GetPosition()[0], 40.0f);
  EXPECT_FLOAT_EQ(b.GetPosition()[2], 20.0f);
  Frame(b);
  EXPECT_FLOAT_EQ(b.GetPosition()[0], 40.0f);
  // Over 4 frames, then a glide slowing by 0.5 a frame until below 0.1.
  Target(b, 40.0f, 20.0f, 1);
  b.SetMoveParameters(0.0f, 8.0f, 4.0f, 1);
  for (int i = 0; i < 4; ++i) Frame(b);
  EXPECT_FLOAT_EQ(b.GetPosition()[2], 28.0f);
  Frame(b);
  EXPECT_FLOAT_EQ(b.GetPosition()[2], 29.5f);
  for (int i = 0; i < 10; ++i) Frame(b);
  EXPECT_FLOAT_EQ(b.GetPosition()[2], 29.5f + 1.0f + 0.5f);
  EXPECT_EQ(b.offsetGlide, 0);
}

TEST_F(PlayerBodyTest, PredictsAMovementNodeAlongItsTravel) {
  PlayerBody b(&walk_.set, &run_.set);
  Place(b, 7.0f, -3.0f);
  Animation::AnimationController* node = Animation::Bank::MakeLocomotion(&run_.set, 0.0f, 5.0f, 0.0f);
  ASSERT_NE(node, nullptr);
  Animation::AddRef(node);
  const float at[3] = {0, 0, 0};
  node->Start(at, 0.0f);
  float out[3];
  b.PredictPosition(10.0f, out, node);
  EXPECT_FLOAT_EQ(out[0], 7.0f);
  EXPECT_FLOAT_EQ(out[2], 47.0f);
  Animation::Release(node);
  // The current node, standing: where it is.
  b.PredictPosition(10.0f, out);
  EXPECT_FLOAT_EQ(out[0], 7.0f);
  EXPECT_FLOAT_EQ(out[2], -3.0f);
}

TEST_F(PlayerBodyTest, StandingStillWaitsADrawnThresholdAndKeepsTheWalkWithoutIdles) {
  static std::vector<uint32_t> draws;
  static uint32_t next;
  draws.clear();
  next = 1234;
  PlayerBody b(&walk_.set, &run_.set);
  b.random = [] {
    next = next * 48271u % 65521u;
    draws.push_back(next);
    return next;
  };
  Target(b, 0.0f, 0.0f, 1);
  // Threshold 0 at first: the first still frame past it tries an idle (a
  // rate and a side drawn; no table, no pick) and draws the next wait.
  Frame(b);
  ASSERT_EQ(draws.size(), 3u);
  EXPECT_EQ(b.idleThreshold, static_cast<int32_t>(60 + draws[2] % 500));
  for (int n = 0; n < 20; ++n) {
    const int32_t wait = b.idleThreshold;
    EXPECT_GE(wait, 60);
    EXPECT_LE(wait, 559);
    const size_t before = draws.size();
    for (int i = 0; i < wait; ++i) Frame(b);
    EXPECT_EQ(draws.size(), before) << "drawn before the wait ran out";
    Frame(b);
    ASSERT_EQ(draws.size(), before + 3);
    EXPECT_EQ(b.idleThreshold, static_cast<int32_t>(60 + draws.back() % 500));
    // No idle to play: the walk node stays.
    EXPECT_EQ(b.GetCurrentSequence(), &walk_.set);
  }
}

TEST_F(PlayerBodyTest, AStandingBodyFallsIntoIdlesAndWalksOutOfThem) {
  // The idles' draws come from the platform generator: start it from a known
  // state, so the test does not depend on the suites run before it.
  CRAND_srand(1);
  std::string why;
  ASSERT_TRUE(banktext::Load("seq IDLE_SHIFT kind=15 flags=0x2 duration=40\n"
                             "event 38 0 value=1\n"
                             "seq IDLE_LOOK kind=15 flags=0x2 duration=30\n"
                             "event 38 0 value=3\n",
                             &why))
      << why;
  ASSERT_EQ(Animation::BuildIdleTable(), 2);
  PlayerBody b(&walk_.set, &run_.set);
  b.idleFlags = 0x2;
  Target(b, 0.0f, 0.0f, 1);
  // The threshold starts at 0: the first still frame starts an idle, and
  // the idle chooser follows it with idles.
  Frame(b);
  ASSERT_NE(b.GetCurrentSequence(), nullptr);
  EXPECT_EQ(b.GetCurrentSequence()->GetKindCode(), Animation::IDLE_KIND);
  EXPECT_EQ(b.idlePlaying, 1);
  EXPECT_EQ(b.MovementNode(), nullptr);
  EXPECT_EQ(b.GetSequenceChooser(), &Animation::IdleChooser);
  EXPECT_GE(b.idleThreshold, 60);
  for (int i = 0; i < 200; ++i) {
    Frame(b);
    ASSERT_NE(b.GetCurrentSequence(), nullptr);
    ASSERT_EQ(b.GetCurrentSequence()->GetKindCode(), Animation::IDLE_KIND) << i;
    ASSERT_EQ(b.idlePlaying, 1);
  }
  // A speed asked for: a walk node blends in over 12 frames.
  b.requestedSpeed = 2.0f;
  Target(b, 0.0f, 500.0f, 1);
  Frame(b);
  EXPECT_EQ(b.GetCurrentSequence(), &walk_.set);
  EXPECT_EQ(b.idlePlaying, 0);
  // The walk starts in this frame: at its start, or where the idle ended
  // inside it (the split frame hands over there), so at most one frame of
  // the 12 has run.
  EXPECT_GE(b.Root()->GetBlendRemaining(), 11.0f - 1e-4f);
  EXPECT_LE(b.Root()->GetBlendRemaining(), 12.0f);
  // With fallback off a standing body never idles.
  PlayerBody held(&walk_.set, &run_.set);
  held.idleFlags = 0x2;
  held.fallbackEnabled = 0;
  Target(held, 0.0f, 0.0f, 1);
  for (int i = 0; i < 700; ++i) Frame(held);
  EXPECT_EQ(held.GetCurrentSequence(), &walk_.set);
}

// A dribble node standing still: type 4 reporting the walk set as its
// sequence, the way the dribble reports its blend set.
class StandingDribble final : public Animation::AnimationController {
 public:
  explicit StandingDribble(const Animation::Bank::Sequence* walk) : walk_(walk) {}
  void Update(float) override {}
  void Start(const float*, float) override {}
  const Animation::Bank::Sequence* GetSequence() const override { return walk_; }
  float GetSpeed() const override { return 0.0f; }
  float GetTravelHeading() const override { return 0.0f; }
  bool GetSequenceId(uint32_t*) const override { return false; }
  int32_t GetFamily() const override { return 0; }
  int32_t GetType() const override { return Animation::ANIMCTRL_RECEIVE; }
  void WriteState(uint8_t**, uint32_t*) override {}
  bool IsFromBank(const Animation::Bank::SequenceBank*) const override { return false; }

 private:
  const Animation::Bank::Sequence* walk_;
};

// Only the walk falls into an idle: a dribble standing with the ball keeps
// playing however long he stands (the idle over it ended his reception).
TEST_F(PlayerBodyTest, AStandingDribbleNeverFallsIntoAnIdle) {
  CRAND_srand(1);
  std::string why;
  ASSERT_TRUE(banktext::Load("seq IDLE_SHIFT kind=15 flags=0x2 duration=40\n"
                             "event 38 0 value=1\n",
                             &why))
      << why;
  ASSERT_EQ(Animation::BuildIdleTable(), 1);
  PlayerBody b(&walk_.set, &run_.set);
  b.idleFlags = 0x2;
  Target(b, 0.0f, 0.0f, 1);
  void* block = SequenceInstancePool::Instance().Alloc(Animation::ANIMCTRL_RECEIVE);
  ASSERT_NE(block, nullptr);
  Animation::AnimationController* dribble = new (block) StandingDribble(&walk_.set);
  b.SetController(dribble, 0.0f, 0.0f);
  for (int i = 0; i < 700; ++i) {
    Frame(b);
    ASSERT_EQ(b.GetCurrent(), dribble) << i;
    ASSERT_EQ(b.idlePlaying, 0) << i;
  }
  // Back on the walk, standing still falls into the idle.
  b.SetController(nullptr, 0.0f, 0.0f);
  for (int i = 0; i < 700 && !b.idlePlaying; ++i) Frame(b);
  EXPECT_EQ(b.idlePlaying, 1);
}

TEST_F(PlayerBodyTest, BodiesOutsideAMatchDrawFromThePlatformGenerator) {
  CRAND_srand(99);
  CRAND_rand();
  CRAND_rand();
  const int third = CRAND_rand();
  CRAND_srand(99);
  PlayerBody b(&walk_.set, &run_.set);
  Target(b, 0.0f, 0.0f, 1);
  Frame(b);
  EXPECT_EQ(b.idleThreshold, 60 + third % 500);
}

TEST_F(PlayerBodyTest, OwnNodesDriveUntilMovementRestarts) {
  PlayerBody b(&walk_.set, &run_.set);
  b.turnChoiceEnabled = 0;
  Target(b, 0.0f, 1000.0f, 0);
  b.requestedSpeed = 2.0f;
  for (int i = 0; i < 5; ++i) Frame(b);
  Animation::AnimationController* node = b.StartSequenceNode(&kick_.sequence, 0.25f, 1.0f, 0.0f, 0.0f, true, nullptr,
                                                             nullptr, 0, 0);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(b.Current(), node);
  EXPECT_EQ(b.SequenceNode(), node);
  EXPECT_EQ(b.MovementNode(), nullptr);
  EXPECT_EQ(b.nodeDriven, 1);
  EXPECT_EQ(b.GetSequenceNodeFlag(), 1);
  EXPECT_FLOAT_EQ(b.GetHeading(), 0.25f);
  for (int i = 0; i < 3; ++i) Frame(b);
  EXPECT_EQ(b.Current(), node);
  EXPECT_FLOAT_EQ(b.GetCurrentNodeTime(), 3.0f);

  // Back to movement on the current set, at the body's figures.
  b.RestartIfSequenceNode();
  ASSERT_NE(b.Current(), nullptr);
  EXPECT_EQ(b.Current()->GetType(), Animation::ANIMCTRL_PLAYSEQUENCE);
  EXPECT_EQ(b.SequenceNode(), nullptr);
  EXPECT_EQ(b.nodeDriven, 0);

  b.StartSequenceNode(&kick_.sequence, 0.0f, 1.0f, 0.0f, 0.0f, false, nullptr, nullptr, 0, 0);
  b.RestartMovement(false);
  EXPECT_EQ(b.GetCurrentSequence(), &kick_.sequence);
  EXPECT_EQ(b.idleThreshold, 0);
  EXPECT_EQ(b.immediateIdle, 1);
  b.RestartMovement(true);
  EXPECT_EQ(b.GetCurrentSequence(), &walk_.set);
  EXPECT_EQ(b.SequenceNode(), nullptr);
  EXPECT_EQ(b.CurrentBlendSet(), &run_.set);
}

// The match's forms: a body runs only while it has a move target, and
// arriving, StopMovement and RestartMovement drop the target (the match's
// waits read it), after which the body brakes and turns to its facing
// request.
TEST_F(PlayerBodyTest, TheMoveTargetIsHeldUntilArrivalOrAStop) {
  struct Case {
    const char* what;
    float distance;   // to the target along +z
    uint8_t arrive;
    int stop;         // 0 none, 1 StopMovement, 2 RestartMovement(false)
    bool reached;     // the target dropped within the frames
  };
  const Case cases[] = {
      {"arriving slows down and stops short", 400.0f, 1, 0, true},
      {"running through drops the target within a frame's run", 400.0f, 0, 0, true},
      {"a stop drops it far from the target", 3000.0f, 0, 1, true},
      {"a restart drops it too", 3000.0f, 0, 2, true},
      {"far away it is still held", 3000.0f, 0, 0, false},
  };
  for (const Case& c : cases) {
    PlayerBody b(&walk_.set, &run_.set);
    b.turnChoiceEnabled = 0;
    EXPECT_FALSE(b.hasMoveTarget) << c.what;
    // Without a target a requested speed moves nothing.
    b.requestedSpeed = 9.0f;
    for (int i = 0; i < 20; ++i) Frame(b);
    EXPECT_EQ(b.GetPosition()[2], 0.0f) << c.what;
    Target(b, 0.0f, c.distance, c.arrive);
    EXPECT_TRUE(b.hasMoveTarget) << c.what;
    float nearest = c.distance;
    for (int i = 0; i < 300 && b.hasMoveTarget; ++i) {
      Frame(b);
      nearest = std::min(nearest, std::fabs(c.distance - b.GetPosition()[2]));
      if (i == 60 && c.stop == 1) b.StopMovement();
      if (i == 60 && c.stop == 2) b.RestartMovement(false);
    }
    EXPECT_EQ(!b.hasMoveTarget, c.reached) << c.what;
    if (!c.reached) continue;
    // Arriving stops a few units short; running through passes within a
    // frame's run.
    if (!c.stop) EXPECT_LE(nearest, c.arrive ? 8.0f : run_.set.MaxSpeed(0.0f)) << c.what;
    if (c.arrive) EXPECT_LE(b.GetPosition()[2], c.distance) << c.what << ": never past the target";
    // Standing: the speed goes, the body turns to its facing request.
    b.SetFacingRequest(1.25f);
    EXPECT_FLOAT_EQ(b.facingRequest, 0.25f) << c.what;
    for (int i = 0; i < 200; ++i) Frame(b);
    EXPECT_EQ(b.desiredSpeed, 0.0f) << c.what;
    EXPECT_LT(b.speed, 0.5f) << c.what;
    EXPECT_NEAR(b.GetHeading(), 0.25f, 0.02f) << c.what;
  }
}

// SetController plays a node over its blend, leaves the current one as it
// is, and null brings the movement back.
TEST_F(PlayerBodyTest, ControllersPlayInTheMatchForm) {
  PlayerBody b(&walk_.set, &run_.set);
  Frame(b);
  EXPECT_EQ(b.GetCurrent(), b.MovementNode());
  Animation::AnimationController* node =
      Animation::Bank::SequenceNodeController::Make(&kick_.sequence, 1.0f, 0.0f, false);
  ASSERT_NE(node, nullptr);
  b.SetController(node, 0.25f, 6.0f);
  EXPECT_EQ(b.GetCurrent(), node);
  EXPECT_FLOAT_EQ(b.Root()->GetBlendRemaining(), 6.0f);
  for (int i = 0; i < 3; ++i) Frame(b);
  b.SetController(node, 0.0f, 6.0f);
  EXPECT_FLOAT_EQ(b.GetCurrentNodeTime(), 3.0f) << "the current node plays on";
  EXPECT_FLOAT_EQ(b.Root()->GetBlendRemaining(), 3.0f);
  EXPECT_FLOAT_EQ(b.GetHeading(), 0.25f);
  EXPECT_EQ(b.GetPlaySequence(), nullptr);
  Target(b, 0.0f, 500.0f, 0);
  b.SetController(nullptr, 0.0f, 0.0f);
  EXPECT_EQ(b.GetCurrentSequence(), &walk_.set);
  EXPECT_EQ(b.GetPlaySequence(), b.Current());
  EXPECT_FALSE(b.hasMoveTarget);
  const float was[3] = {b.GetPosition()[0], b.GetPosition()[1], b.GetPosition()[2]};
  b.Carry(3.0f, -4.0f);
  EXPECT_FLOAT_EQ(b.GetPosition()[0], was[0] + 3.0f);
  EXPECT_FLOAT_EQ(b.GetPosition()[2], was[2] - 4.0f);
}

// A controller that ends in mid-fade hands over its own cross-fade root,
// which it goes on updating as it fades out: the body plays what the root
// fades to, going on where it is, and steers it as its own run. A root with
// nothing to fade to plays as it stands.
TEST_F(PlayerBodyTest, ACrossFadeHandedOverPlaysAsWhatItFadesTo) {
  auto& pool = SequenceInstancePool::Instance();
  auto* root = Animation::Bank::CrossFadeController::Create(pool.Alloc(Animation::ANIMCTRL_CROSSFADE));
  ASSERT_NE(root, nullptr);
  Animation::AddRef(root);
  Animation::AnimationController* kick =
      Animation::Bank::SequenceNodeController::Make(&kick_.sequence, 1.0f, 0.0f, false);
  Animation::AnimationController* run = Animation::Bank::MakeLocomotion(&run_.set, 0.0f, 6.0f, 0.3f);
  ASSERT_TRUE(kick && run);
  root->Play(kick, 0.0f, 0.0f, 0);
  root->Play(run, 0.0f, 6.0f, 0);
  root->Update(2.0f);
  ASSERT_GT(root->GetBlendRemaining(), 0.0f);

  PlayerBody b(&walk_.set, &run_.set);
  b.SetController(root, 0.0f, 6.0f);
  Animation::AnimationController* now = b.GetCurrent();
  ASSERT_NE(now, nullptr);
  EXPECT_EQ(now->GetType(), Animation::ANIMCTRL_PLAYSEQUENCE);
  EXPECT_NE(now, run);
  EXPECT_EQ(now->GetSequence(), &run_.set);
  EXPECT_FLOAT_EQ(now->GetSpeed(), run->GetSpeed());
  EXPECT_FLOAT_EQ(now->GetPhase(), run->GetPhase());
  Target(b, 100.0f, 0.0f, 0);
  b.requestedSpeed = 6.0f;
  const float travel = b.travelHeading;
  Frame(b);
  EXPECT_EQ(b.GetPlaySequence(), now);
  EXPECT_EQ(b.MovementNode(), now);
  EXPECT_NE(b.travelHeading, travel) << "steered towards the target";

  root->Play(nullptr, 0.0f, 0.0f, 0);
  b.SetController(root, 0.0f, 0.0f);
  EXPECT_EQ(b.GetCurrent(), root);
  b.SetController(nullptr, 0.0f, 0.0f);
  Animation::Release(root);
}

// The match's end callback runs once, at the node's end or at the frame
// given, and a play of another controller drops it.
TEST_F(PlayerBodyTest, TheEndCallbackRunsOnceAtTheEndOrTheFrameGiven) {
  struct Case {
    const char* what;
    float atFrame;
    bool replaced;  // another controller played at frame 3
    int firesAt;    // the frame the callback ran in; -1 never
  };
  const Case cases[] = {
      {"at the node's end", -1.0f, false, 20},
      {"at a frame before it", 5.0f, false, 5},
      {"dropped by another play", -1.0f, true, -1},
  };
  for (const Case& c : cases) {
    PlayerBody b(&walk_.set, &run_.set);
    struct Seen {
      int calls = 0, frame = -1, now = 0;
    } seen;
    const auto onEnd = [](void* context) {
      auto* s = static_cast<Seen*>(context);
      ++s->calls;
      s->frame = s->now;
    };
    b.SetController(Animation::Bank::SequenceNodeController::Make(&kick_.sequence, 1.0f, 0.0f, false), 0.0f, 0.0f);
    b.SetEndCallback(onEnd, &seen, c.atFrame);
    EXPECT_TRUE(b.HasEndCallback(onEnd, &seen)) << c.what;
    for (seen.now = 1; seen.now <= 30; ++seen.now) {
      Frame(b);
      b.CheckEnd();
      if (seen.now == 3 && c.replaced)
        b.SetController(Animation::Bank::SequenceNodeController::Make(&stand_.sequence, 1.0f, 0.0f, false), 0.0f,
                        0.0f);
    }
    EXPECT_EQ(seen.calls, c.firesAt < 0 ? 0 : 1) << c.what;
    EXPECT_EQ(seen.frame, c.firesAt) << c.what;
    EXPECT_FALSE(b.HasEndCallback(onEnd, &seen)) << c.what;
  }
}

// A node the match plays asks for no follow-up: it plays on past its end,
// the body's chooser is not asked, and the end callback still runs there
// once; the body's own plays follow up as ever (the test below).
TEST_F(PlayerBodyTest, ANodeTheMatchPlaysHoldsPastItsEnd) {
  PlayerBody b(&walk_.set, &run_.set);
  int chooserCalls = 0, ends = 0;
  b.SetSequenceChooser(
      [](Animation::AnimationController** out, Animation::Bank::AnimatedBody*, Animation::AnimationController*, float*,
         float*, int32_t*, Animation::Bank::Chooser*, void* data) {
        ++*static_cast<int*>(data);
        *out = nullptr;
        return out;
      },
      &chooserCalls);
  Animation::AnimationController* node =
      Animation::Bank::SequenceNodeController::Make(&kick_.sequence, 1.0f, 0.0f, false);
  b.SetController(node, 0.0f, 0.0f);
  b.SetEndCallback([](void* context) { ++*static_cast<int*>(context); }, &ends);
  for (int i = 0; i < 30; ++i) {
    Frame(b);
    b.CheckEnd();
  }
  EXPECT_EQ(b.GetCurrent(), node);
  EXPECT_FLOAT_EQ(b.GetCurrentNodeTime(), 30.0f);
  EXPECT_EQ(chooserCalls, 0);
  EXPECT_EQ(ends, 1);
  // Played again by the body itself, the same sequence follows up at its
  // end.
  b.StartSequenceNode(&kick_.sequence, 0.0f, 1.0f, 0.0f, 0.0f, false, nullptr, nullptr, 0, 0);
  for (int i = 0; i < 21; ++i) Frame(b);
  EXPECT_LT(b.GetCurrentNodeTime(), 20.0f);
}

// The end callback is the body's chooser, run by the match's end check: a
// controller it plays waits until it returns and is played then, once (an
// end callback set after that play is the new controller's); when it plays
// nothing, a node the match played plays on past its end and one the body
// played itself follows up by its own MakeNext.
TEST_F(PlayerBodyTest, TheEndCallbackIsTheChooserAndItsPlayFollowsOnceItReturns) {
  enum Then { kNothing, kPlays, kPlaysWithItsOwnEnd };
  struct Seen {
    PlayerBody* body = nullptr;
    const Animation::Bank::ClipSequence* follow = nullptr;
    Then then = kNothing;
    int calls = 0, followEnds = 0;
    const Animation::Bank::Sequence* currentInside = nullptr;  // after its own play
  };
  struct Case {
    const char* what;
    bool matchPlayed;  // SetController; else the body's own StartSequenceNode
    Then then;
    bool followUp;     // the stand follows the kick
    bool sameNode;     // the kick's own node plays on
    int followEnds;
  };
  const Case cases[] = {
      {"plays nothing: the node plays on", true, kNothing, false, true, 0},
      {"plays the stand", true, kPlays, true, false, 0},
      {"plays the stand with an end of its own", true, kPlaysWithItsOwnEnd, true, false, 1},
      {"the body's own node loops", false, kNothing, false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PlayerBody b(&walk_.set, &run_.set);
    Seen seen;
    seen.body = &b;
    seen.follow = &stand_.sequence;
    seen.then = c.then;
    const auto onEnd = [](void* context) {
      auto* s = static_cast<Seen*>(context);
      ++s->calls;
      if (s->then != kNothing) {
        s->body->SetController(Animation::Bank::SequenceNodeController::Make(s->follow, 1.0f, 0.0f, false), 0.0f,
                               0.0f);
        if (s->then == kPlaysWithItsOwnEnd)
          s->body->SetEndCallback([](void* context) { ++static_cast<Seen*>(context)->followEnds; }, s);
      }
      s->currentInside = s->body->GetCurrentSequence();
    };
    Animation::AnimationController* kick = nullptr;
    if (c.matchPlayed) {
      kick = Animation::Bank::SequenceNodeController::Make(&kick_.sequence, 1.0f, 0.0f, false);
      b.SetController(kick, 0.0f, 0.0f);
    } else {
      kick = b.StartSequenceNode(&kick_.sequence, 0.0f, 1.0f, 0.0f, 0.0f, false, nullptr, nullptr, 0, 0);
    }
    b.SetEndCallback(onEnd, &seen);
    ASSERT_NE(b.GetSequenceChooser(), nullptr) << "the callback is the chooser";
    // Twenty frames to the kick's end: the check at the close of the
    // twentieth runs the callback.
    for (int i = 0; i < 20; ++i) {
      EXPECT_EQ(seen.calls, 0);
      Frame(b);
      b.CheckEnd();
    }
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.currentInside, &kick_.sequence) << "its play waits until it returns";
    EXPECT_EQ(b.GetCurrentSequence(), c.followUp ? &stand_.sequence : &kick_.sequence);
    EXPECT_EQ(b.GetCurrent() == kick, c.sameNode);
    if (!c.sameNode) {
      EXPECT_FLOAT_EQ(b.GetCurrentNodeTime(), 0.0f);
      EXPECT_EQ(b.GetCurrent()->refs, 2) << "played once: the body and its root";
    }
    const Animation::AnimationController* after = b.GetCurrent();
    // Forty more: the stand's thirty run out, its own end runs once and
    // the match's nodes play on.
    for (int i = 0; i < 40; ++i) {
      Frame(b);
      b.CheckEnd();
    }
    EXPECT_EQ(seen.calls, 1) << "once";
    EXPECT_EQ(seen.followEnds, c.followEnds);
    if (c.matchPlayed) {
      EXPECT_EQ(b.GetCurrent(), after);
      EXPECT_FLOAT_EQ(b.GetCurrentNodeTime(), c.followUp ? 40.0f : 60.0f);
    } else {
      EXPECT_NE(b.GetCurrent(), after) << "it loops on";
    }
    EXPECT_EQ(b.GetSequenceChooser(), nullptr);
  }
}

TEST_F(PlayerBodyTest, AnEndingNodeHandsOverThroughTheChooser) {
  PlayerBody b(&walk_.set, &run_.set);
  b.StartSequenceNode(&kick_.sequence, 0.0f, 1.0f, 0.0f, 0.0f, false, nullptr, nullptr, 0, 0);
  // A chooser that asks for a play instead of returning one: the play
  // waits for the chooser to return, then stands in for its choice.
  struct Seen {
    int calls = 0;
    const DirectionBlendSet* set = nullptr;
  } seen;
  seen.set = &run_.set;
  b.SetSequenceChooser(
      [](Animation::AnimationController** out, Animation::Bank::AnimatedBody* body, Animation::AnimationController*,
         float* heading, float*, int32_t*, Animation::Bank::Chooser*, void* data) {
        auto* s = static_cast<Seen*>(data);
        ++s->calls;
        auto* node = Animation::Bank::MakeLocomotion(s->set, 0.0f, 0.0f, 0.0f);
        body->PlayNode(node, *heading, 0.0f, nullptr, nullptr, 7, 0);
        EXPECT_EQ(body->Current()->GetType(), Animation::ANIMCTRL_SEQUENCENODE) << "played while choosing";
        *out = nullptr;
        return out;
      },
      &seen);
  // Twenty frames to its end; the end is found by the next frame's split.
  for (int i = 0; i < 20; ++i) Frame(b);
  EXPECT_EQ(seen.calls, 0);
  Frame(b);
  EXPECT_EQ(seen.calls, 1);
  EXPECT_EQ(b.GetCurrentSequence(), &run_.set);
  EXPECT_EQ(b.UserWord(), 7u);
}

TEST_F(PlayerBodyTest, ASharpTurnFarFromTheTargetPlaysATurnMoveOnceTheDebouncerLetsIt) {
  UseQuarterTurnMove();
  PlayerBody b(&walk_.set, &run_.set);
  Target(b, 0.0f, 1000.0f, 0);
  Frame(b);
  Frame(b);
  ASSERT_EQ(b.PendingTurn(), nullptr);
  b.requestedSpeed = 2.0f;
  b.facingRequest = 0.25f;
  Target(b, 1000.0f, 0.0f, 0);
  // The jump is refused, then the steady request waits for the long
  // counter; the move stays pending and the movement node is not steered.
  Frame(b);
  ASSERT_NE(b.PendingTurn(), nullptr);
  EXPECT_EQ(b.PendingTurn()->Clip(), &kick_.sequence);
  EXPECT_EQ(b.GetHeading(), 0.0f);
  Frame(b);
  ASSERT_NE(b.PendingTurn(), nullptr);
  EXPECT_EQ(b.Current()->GetType(), Animation::ANIMCTRL_PLAYSEQUENCE);
  Frame(b);
  EXPECT_EQ(b.PendingTurn(), nullptr);
  EXPECT_EQ(b.GetCurrentSequence(), &kick_.sequence);
  EXPECT_EQ(b.nodeDriven, 1);
  EXPECT_EQ(b.MovementNode(), nullptr);
  // Near the target no move is offered.
  PlayerBody near(&walk_.set, &run_.set);
  Target(near, 0.0f, 100.0f, 0);
  Frame(near);
  near.requestedSpeed = 2.0f;
  near.facingRequest = 0.25f;
  Target(near, 100.0f, 0.0f, 0);
  for (int i = 0; i < 5; ++i) {
    Frame(near);
    EXPECT_EQ(near.PendingTurn(), nullptr);
    EXPECT_EQ(near.Current()->GetType(), Animation::ANIMCTRL_PLAYSEQUENCE);
  }
  Animation::SetBodyTurnSet(nullptr);
}

// A controller the match plays through that drives no node of its own (a
// trap's contact move) is not cut short by the turn move a far target asks
// for while it still has time to play: its end callback would go with it.
TEST_F(PlayerBodyTest, ATurnMoveWaitsForAControllerPlayedThrough) {
  UseQuarterTurnMove();
  for (const bool through : {false, true}) {
    PlayerBody b(&walk_.set, &run_.set);
    Target(b, 0.0f, 1000.0f, 0);
    Frame(b);
    Frame(b);
    Animation::AnimationController* played = Animation::Bank::MakeLocomotion(&walk_.set, 0.0f, 2.0f, 0.0f);
    ASSERT_NE(played, nullptr);
    b.SetController(played, 0.0f, 0.0f);
    if (through) b.PlayThrough(played);
    ASSERT_EQ(b.nodeDriven, 0);
    b.requestedSpeed = 2.0f;
    b.facingRequest = 0.25f;
    Target(b, 1000.0f, 0.0f, 0);
    for (int i = 0; i < 4; ++i) Frame(b);
    if (through)
      EXPECT_EQ(b.Current(), played) << "played through";
    else
      EXPECT_EQ(b.GetCurrentSequence(), &kick_.sequence) << "the turn move, when not played through";
  }
  Animation::SetBodyTurnSet(nullptr);
}

TEST_F(PlayerBodyTest, TheHeadTurnsAndTiltsTowardsTheLookTargetWithinItsLimits) {
  const struct {
    const char* what;
    float point[3];
    bool useHead;
    float yaw, pitch;  // where the look settles
  } rows[] = {
      {"ahead at eye height", {0, 96, 500}, false, 0.0f, 0.0f},
      {"to the right", {500, 96, 0}, false, 0.25f, 0.0f},
      {"high above: held at the limit 0.1", {0, 596, 500}, false, 0.0f, -0.1f},
      {"far below: the body's own limit 0.01", {0, -404, 500}, false, 0.0f, 0.01f},
      // Without the figure the head stands at the root, below 48: no look.
      {"with the head, too low to look", {500, 96, 0}, true, 0.0f, 0.0f},
  };
  for (const auto& r : rows) {
    PlayerBody b(&walk_.set, &run_.set);
    b.turnChoiceEnabled = 0;
    float lastYaw = b.lookYaw, lastPitch = b.lookPitch;
    for (int i = 0; i < 30; ++i) {
      b.SetLookAtTarget(r.point, r.useHead, 0.1f, 0.1f);
      Frame(b);
      EXPECT_LE(std::fabs(b.lookYaw - lastYaw), 0.02f + 1e-6f) << r.what;
      EXPECT_LE(std::fabs(b.lookPitch - lastPitch), 0.02f + 1e-6f) << r.what;
      lastYaw = b.lookYaw;
      lastPitch = b.lookPitch;
    }
    EXPECT_NEAR(b.lookYaw, r.yaw, 1e-5f) << r.what;
    EXPECT_NEAR(b.lookPitch, r.pitch, 1e-5f) << r.what;
    EXPECT_EQ(b.Root()->LookAt(0), b.lookYaw) << r.what;
    EXPECT_EQ(b.Root()->LookAt(1), b.lookPitch) << r.what;
    // A frame without a look target: the head comes back.
    for (int i = 0; i < 30; ++i) Frame(b);
    EXPECT_EQ(b.lookYaw, 0.0f) << r.what;
    EXPECT_EQ(b.lookPitch, 0.0f) << r.what;
  }
}

TEST_F(PlayerBodyTest, TwentyFiveBodiesSteeringAndIdlingAllocateNothingOnceMade) {
  std::string why;
  ASSERT_TRUE(banktext::Load("seq IDLE_SHIFT kind=15 flags=0x2 duration=40\n"
                             "event 38 0 value=1\n",
                             &why))
      << why;
  Animation::BuildIdleTable();
  std::vector<std::unique_ptr<PlayerBody>> bodies;
  for (int i = 0; i < 25; ++i) {
    bodies.push_back(std::make_unique<PlayerBody>(&walk_.set, &run_.set));
    bodies.back()->idleFlags = 0x2;
    Place(*bodies.back(), 100.0f * static_cast<float>(i), 0.0f);
  }
  uint32_t seed = 25;
  const auto errand = [&seed](PlayerBody& b) {
    const float p[3] = {static_cast<float>(CRAND_step(&seed) % 4000) - 2000.0f, 0.0f,
                        static_cast<float>(CRAND_step(&seed) % 4000) - 2000.0f};
    b.SetTargetPosition(p, 1);
    // Now and then standing still, so that idles start and end.
    b.requestedSpeed = CRAND_step(&seed) % 3 == 0 ? 0.0f : static_cast<float>(CRAND_step(&seed) % 90) * 0.1f;
    b.facingRequest = static_cast<float>(CRAND_step(&seed) % 64) / 64.0f - 0.5f;
  };
  for (auto& b : bodies) errand(*b);
  for (int i = 0; i < 3; ++i)
    for (auto& b : bodies) Frame(*b);
  const AllocCounts before = ALLOC_counts();
  int idleFrames = 0, runFrames = 0;
  for (int frame = 0; frame < 600; ++frame) {
    for (auto& b : bodies) {
      if (CRAND_step(&seed) % 90 == 0) errand(*b);
      const float look[3] = {0.0f, 11.0f, 0.0f};
      b->SetLookAtTarget(look, false, 0.12f, 0.01f);
      b->SetMoveParameters(1.0f, 0.0f, 2.0f, CRAND_step(&seed) & 1);
      Frame(*b);
      idleFrames += b->idlePlaying;
      runFrames += b->GetCurrentSequence() == &run_.set;
    }
  }
  EXPECT_EQ(ALLOC_counts(), before);
  // The stretch went through idles and runs.
  EXPECT_GT(idleFrames, 0);
  EXPECT_GT(runFrames, 0);
}

// Random steering scripts: targets, speeds, facings, looks and offsets
// changing at random moments.
TEST_F(PlayerBodyTest, RandomSteeringStaysInRangeAndSettles) {
  uint32_t seed = 7;
  const auto draw = [&seed](float lo, float hi) {
    return lo + (hi - lo) * static_cast<float>(CRAND_step(&seed)) / 32767.0f;
  };
  const float runMax = run_.set.MaxSpeed(0.0f);
  for (int script = 0; script < 300; ++script) {
    PlayerBody b(&walk_.set, &run_.set);
    Place(b, draw(-3000, 3000), draw(-2000, 2000));
    float lastPitch = b.lookPitch;
    for (int frame = 0; frame < 160; ++frame) {
      if (CRAND_step(&seed) % 12 == 0) Target(b, draw(-3000, 3000), draw(-2000, 2000), CRAND_step(&seed) & 1);
      if (CRAND_step(&seed) % 15 == 0) b.requestedSpeed = draw(0, 11);
      if (CRAND_step(&seed) % 20 == 0) b.facingRequest = draw(-1.5f, 1.5f);
      if (CRAND_step(&seed) % 4 == 0) {
        const float p[3] = {draw(-3000, 3000), draw(-50, 400), draw(-2000, 2000)};
        b.SetLookAtTarget(p, false, draw(0, 0.3f), draw(0, 0.3f));
      }
      if (CRAND_step(&seed) % 60 == 0) b.SetMoveParameters(draw(-30, 30), draw(-30, 30), draw(0, 5), 1);
      Frame(b);
      ASSERT_TRUE(std::isfinite(b.GetPosition()[0]) && std::isfinite(b.GetPosition()[2])) << script << " " << frame;
      ASSERT_TRUE(std::isfinite(b.speed) && std::isfinite(b.GetTargetHeading())) << script;
      EXPECT_GE(b.speed, 0.0f);
      EXPECT_LE(b.speed, runMax + 1e-4f);
      EXPECT_GE(b.GetHeading(), -0.5f);
      EXPECT_LT(b.GetHeading(), 0.5f);
      EXPECT_GE(b.lookPitch, -0.12f);
      EXPECT_LE(b.lookPitch, 0.01f);
      EXPECT_LE(std::fabs(b.lookPitch - lastPitch), 0.02f + 1e-6f);
      lastPitch = b.lookPitch;
    }
    // A still target: reached, then standing.
    const float goal[3] = {b.GetPosition()[0] + draw(-300, 300), 0.0f, b.GetPosition()[2] + draw(-300, 300)};
    b.SetTargetPosition(goal, 1);
    b.requestedSpeed = 6.0f;
    b.facingRequest = 0.0f;
    for (int frame = 0; frame < 600; ++frame) Frame(b);
    EXPECT_LT(std::hypot(b.GetPosition()[0] - goal[0], b.GetPosition()[2] - goal[2]), 12.0f) << script;
    EXPECT_EQ(b.desiredSpeed, 0.0f) << script;
    EXPECT_LT(b.speed, 0.5f) << script;
  }
}

}  // namespace
