// The frame profiler on a cycle counter the test turns by hand.
#include "vorn/gfx/profiler.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using VORN::ProfileScope;
using VORN::ProfileTimer;
namespace Profiler = VORN::Profiler;

uint32_t g_now = 0;
uint32_t Now() { return g_now; }

class ProfilerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Profiler::SetCycleSource(Now);
    g_now = 1000;
    Profiler::Restart();
    Profiler::FrameTick();  // the first frame is not sampled
  }
  void TearDown() override { Profiler::SetCycleSource(nullptr); }
  // A frame of `cycles` that ends in a tick.
  static void Frame(uint32_t cycles) {
    g_now += cycles;
    Profiler::FrameTick();
  }
  static float LastShare(const ProfileTimer& t) {
    return t.shareHistory[(Profiler::HistoryIndex() + ProfileTimer::kHistory - 1) % ProfileTimer::kHistory];
  }
  static float LastCycles(const ProfileTimer& t) {
    return t.cycleHistory[(Profiler::HistoryIndex() + ProfileTimer::kHistory - 1) % ProfileTimer::kHistory];
  }
};

TEST_F(ProfilerTest, TheStartUpTimersAreListed) {
  bool profiler = false, unprofiled = false;
  for (const ProfileTimer* t = ProfileTimer::First(); t; t = t->Next()) {
    if (std::strcmp(t->name, "PROFILER") == 0) profiler = t->colour == 0xFF00AAAAu;
    if (std::strcmp(t->name, "UNPROFILED") == 0) unprofiled = t->colour == 0xFFFFFF50u;
  }
  EXPECT_TRUE(profiler);
  EXPECT_TRUE(unprofiled);
  // The start-up scope is open beneath everything.
  ASSERT_NE(Profiler::Innermost(), nullptr);
  EXPECT_EQ(Profiler::Innermost()->Timer(), &Profiler::UnprofiledTimer());
  {
    ProfileTimer local("local", 1);
    EXPECT_EQ(ProfileTimer::First(), &local);
    EXPECT_EQ(local.idle, 32u);
  }
  EXPECT_NE(ProfileTimer::First()->name, nullptr);
  EXPECT_STRNE(ProfileTimer::First()->name, "local");  // unlinked
}

TEST_F(ProfilerTest, AnInnerScopeChargesOnlyItsOwnTimer) {
  ProfileTimer outer("outer", 1), inner("inner", 2);
  {
    ProfileScope a(outer);
    g_now += 100;
    {
      ProfileScope b(inner);
      EXPECT_FALSE(a.IsRunning());  // paused
      g_now += 300;
    }
    EXPECT_TRUE(a.IsRunning());
    EXPECT_EQ(Profiler::Innermost(), &a);
    g_now += 600;
  }
  EXPECT_EQ(Profiler::Innermost()->Timer(), &Profiler::UnprofiledTimer());
  EXPECT_EQ(outer.frameCycles, 700u);
  EXPECT_EQ(inner.frameCycles, 300u);
  // The frame of 4000 cycles: outer took 700, inner 300 (a share of 3).
  Frame(3000);
  EXPECT_FLOAT_EQ(LastCycles(outer), 700);
  EXPECT_FLOAT_EQ(LastShare(inner), 3.0f);
  EXPECT_EQ(outer.frameCycles, 0u);
  EXPECT_EQ(outer.largest, 700u);
  EXPECT_EQ(outer.idle, 0u);
}

TEST_F(ProfilerTest, SharesPeaksAndIdleFrames) {
  ProfileTimer t("quarter", 1);
  {
    ProfileScope s(t);
    g_now += 250;
  }
  Frame(750);  // a quarter of a 1000-cycle frame
  EXPECT_FLOAT_EQ(LastShare(t), 10.0f);
  EXPECT_FLOAT_EQ(t.peakShare, 10.0f);
  EXPECT_FLOAT_EQ(t.shareSum, 10.0f);
  EXPECT_FLOAT_EQ(t.MeanShare(), 10.0f / 32);
  // 40 idle frames: the idle count stops at 32, and the history has
  // rolled past the busy frame.
  for (int i = 0; i < 40; ++i) Frame(1000);
  EXPECT_EQ(t.idle, 32u);
  EXPECT_FLOAT_EQ(t.shareSum, 0.0f);
  EXPECT_FLOAT_EQ(t.cycleSum, 0.0f);
  EXPECT_FLOAT_EQ(t.peakShare, 10.0f);
  EXPECT_EQ(t.largest, 250u);
}

TEST_F(ProfilerTest, ACounterWrapInsideAScopeIsMeasuredRight) {
  ProfileTimer t("wrap", 1);
  g_now = 0xFFFFFF00u;
  Profiler::Restart();
  {
    ProfileScope s(t);
    g_now += 0x200;  // wraps through 0
  }
  EXPECT_EQ(t.frameCycles, 0x200u);
  g_now += 0x200;
  Profiler::FrameTick();  // skipped: the restart's first frame
  {
    ProfileScope s(t);
    g_now += 100;
  }
  Frame(300);
  EXPECT_FLOAT_EQ(LastShare(t), 10.0f);
}

}  // namespace
