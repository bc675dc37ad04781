// The goal nets on the recording device: contacts in the net's own frame,
// the live step and the hand-back to the static nets, the replay record and
// its playback, and frames that allocate nothing.
#include "render/rm/net.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "match/core/eventbus.h"
#include "match/core/field.h"
#include "match/core/hashstate.h"
#include "match/core/matchstate.h"
#include "platform/alloccount.h"
#include "platform/settings.h"
#include "presentation/standin_replaystate.h"
#include "render/net/netmesh.h"
#include "render/net/springnet.h"
#include "render/rm/manager.h"
#include "render/rm/varblock.h"
#include "render/sgr/drawarray.h"
#include "render/sgr/tests/recording_renderer.h"
#include "shell/matchstep.h"

namespace {

// The event carries this as raw bytes: velocity first, then position. The replay record holds the
// two the other way round, so the offsets of one can't be used for the other.
struct Contact {
  float velocity[3];
  float position[3];
  int32_t kind;
};

class NetTest : public RecordingRendererTest {
 protected:
  void SetUp() override {
    RecordingRendererTest::SetUp();
    SettingsStore* s = SettingsStore::Instance();
    // The store is a singleton that outlives a test, so it is closed and opened again; otherwise
    // DISABLE_NET_PHYSICS set by one test could reach the next.
    s->Shutdown();
    s->Init(SETTINGS_MAXKEYS, SETTINGS_block, SETTINGS_BLOCKSIZE);
    // A contact handler stays on the bus even after a purge, so the bus is emptied before a test's
    // RMNET_init.
    EVENT_clearAll();
    RMNET_resetForTests();
    REPLAY_setStandinPlayback(0.0f, nullptr);
    BE_setPlayMode(PLAYMODE_LIVE);
    FIELD_clearRecord();
    FIELD_pitch.halfLength = 2760.0f;
    FIELD_pitch.postThickness = 9.6f;
    AI_clock.matchTick = 1000;
    RM_vars.net[WV_TEAM_HOME].bEnable = 1;
    RM_vars.net[WV_TEAM_AWAY].bEnable = 1;
  }
  void TearDown() override {
    // The net is purged while the recording device is still up; the base class takes that down
    // last.
    RMNET_purge(nullptr, nullptr);
    RMNET_resetForTests();
    SGRDA_freeAll();
    EVENT_clearAll();
    REPLAY_setStandinPlayback(0.0f, nullptr);
    BE_setPlayMode(PLAYMODE_LIVE);
    SettingsStore::Instance()->Shutdown();
    RecordingRendererTest::TearDown();
  }

  static float D() { return RMNET_goalDistance(); }
  // Position and velocity are in world space, position first although the struct starts with
  // velocity. The handler runs inside EVENT_post, so the tests read the net's state straight
  // afterwards.
  static void Post(float x, float y, float z, float vx, float vy, float vz) {
    Contact c{{vx, vy, vz}, {x, y, z}, 4};
    EVENT_post(RMNET_CONTACTEVENT, &c, sizeof c);
  }
  // The model is null when the net is disabled, so call this only after an RMNET_init with the net
  // on.
  static const Springnet& Model() { return *RMNET_getState().model; }
  // A copy, because later contacts and steps move the model's particles.
  static std::vector<float> Positions() {
    return std::vector<float>(Model().Positions(), Model().Positions() + 3 * NETMESH_PARTICLES);
  }
  // A frame at the match tick.
  static void Frame(int tick) {
    AI_clock.matchTick = tick;
    RMNET_render(nullptr, nullptr);
  }
  // True only when both static nets are on; false may mean that just one of them is off.
  static bool Enabled() {
    return RM_vars.net[WV_TEAM_HOME].bEnable == 1 && RM_vars.net[WV_TEAM_AWAY].bEnable == 1;
  }
};

float Displacement(const float* a, const float* b) {
  return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// The six free particles nearest to the point, nearest first.
std::vector<int> Nearest(const float* positions, const float point[3]) {
  // An inverse mass of 0 marks a pinned particle, which a push does not move, so those are left
  // out of the ranking.
  const NetMeshTables& t = NETMESH_tables();
  std::vector<int> order;
  for (int i = 0; i < NETMESH_PARTICLES; ++i)
    if (t.inverseMasses[i] != 0.0f) order.push_back(i);
  // The stable sort keeps particles at equal distances in index order, so a point on the net's
  // middle line gives the same list each time.
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    return Displacement(positions + 3 * a, point) < Displacement(positions + 3 * b, point);
  });
  order.resize(6);
  return order;
}

TEST_F(NetTest, ContactsAtEitherGoalGiveTheSameNetLocalPushCutToFifty) {
  RMNET_init(nullptr, nullptr);
  ASSERT_NE(RMNET_getState().model, nullptr);
  // Each pair is one contact seen at the two goals: the -z goal negates x and z of both position
  // and velocity, and leaves y alone.
  const struct {
    float x, z, vx, vy, vz;
  } cases[] = {
      {30.0f, D() + 50.0f, 10.0f, 5.0f, 40.0f},
      {-30.0f, -(D() + 50.0f), -10.0f, 5.0f, -40.0f},
      {30.0f, D() + 50.0f, 10.0f, 5.0f, 80.0f},  // 80 acts as 50
      {-30.0f, -(D() + 50.0f), -10.0f, 5.0f, -80.0f},
  };
  // Local z runs against world z at the +z goal: position D + 50 becomes D - (D + 50) = -50 and
  // velocity 40 becomes -40. At the -z goal both signs are already turned, so the results agree.
  const float wantVz[] = {-40.0f, -40.0f, -50.0f, -50.0f};
  int k = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(k);
    Post(c.x, 60.0f, c.z, c.vx, c.vy, c.vz);
    const RMNetState& s = RMNET_getState();
    EXPECT_FLOAT_EQ(s.contactPosition[0], 30.0f);
    EXPECT_FLOAT_EQ(s.contactPosition[1], 60.0f);
    EXPECT_FLOAT_EQ(s.contactPosition[2], -50.0f);
    EXPECT_FLOAT_EQ(s.contactVelocity[0], 10.0f);
    EXPECT_FLOAT_EQ(s.contactVelocity[1], 5.0f);
    EXPECT_FLOAT_EQ(s.contactVelocity[2], wantVz[k]);
    EXPECT_EQ(s.contactTick, 1000);
    EXPECT_EQ(RM_vars.net[WV_TEAM_HOME].bEnable, 0);
    EXPECT_EQ(RM_vars.net[WV_TEAM_AWAY].bEnable, 0);
    ++k;
  }
  // The cut is made on each component by itself and keeps its sign. Cutting the vector's length of
  // about 113 to 50 would instead leave about 35 in x and y.
  Post(0.0f, 0.0f, D() + 10.0f, -80.0f, 80.0f, 0.0f);
  EXPECT_FLOAT_EQ(RMNET_getState().contactVelocity[0], -50.0f);
  EXPECT_FLOAT_EQ(RMNET_getState().contactVelocity[1], 50.0f);
}

TEST_F(NetTest, BackCentreContactPushesTheNearestMostAndBulgesThemFiftyBehind) {
  RMNET_init(nullptr, nullptr);
  const std::vector<float> rest(RMNET_getRest(), RMNET_getRest() + 3 * NETMESH_PARTICLES);
  // Exact equality: the mesh starts at rest, so every displacement measured below comes from the
  // contact.
  ASSERT_EQ(Positions(), rest);
  const float local[3] = {0.0f, 64.0f, -120.0f};
  const std::vector<int> nearest = Nearest(rest.data(), local);
  Post(0.0f, 64.0f, D() + 120.0f, 0.0f, 0.0f, 50.0f);
  // Before any step: the nearest moves by u and gains 10 u, the sixth u / 6.
  const float* x = Model().Positions();
  const float* v = Model().Velocities();
  EXPECT_FLOAT_EQ(x[3 * nearest[0] + 2] - rest[3 * nearest[0] + 2], -50.0f);
  EXPECT_FLOAT_EQ(v[3 * nearest[0] + 2], -500.0f);
  EXPECT_NEAR(x[3 * nearest[5] + 2] - rest[3 * nearest[5] + 2], -50.0f / 6.0f, 1e-4f);
  // One frame on it lies over 50 behind its rest place, and for ten frames
  // no particle is further from its own.
  Frame(1001);
  // The contact alone already put it at -50; the velocity of -500 must carry it further back in
  // the first step, before the springs can pull it in.
  EXPECT_LT(Model().Positions()[3 * nearest[0] + 2] - rest[3 * nearest[0] + 2], -50.0f);
  for (int f = 0; f < 10; ++f) {
    // Frame 1001 has already run. Drawing it again would step the mesh another 1/60 s, since a
    // repeated tick still counts as one frame.
    if (f) Frame(1001 + f);
    int most = -1;
    float far = -1.0f;
    for (int i = 0; i < NETMESH_PARTICLES; ++i) {
      const float d = Displacement(Model().Positions() + 3 * i, rest.data() + 3 * i);
      if (d > far) {
        far = d;
        most = i;
      }
    }
    EXPECT_EQ(most, nearest[0]) << f;
  }
}

TEST_F(NetTest, LiveStepFollowsTheMatchTickWithinAFrameAndHalfASecond) {
  RMNET_init(nullptr, nullptr);
  // This frame sets the time that the next one is measured from, so tick 1001 comes out as one
  // tick later.
  Frame(1000);
  Post(0.0f, 64.0f, D() + 120.0f, 0.0f, 0.0f, 30.0f);
  // The step is the tick gap over 60, held between 1/60 and 1/2 s: 1001 to 1041 is 40 / 60 = 0.67,
  // cut to 0.5, and a gap of 0 is raised to 1/60.
  const struct {
    int tick;
    float seconds;
  } frames[] = {
      {1001, 1.0f / 60.0f}, {1041, 0.5f},  // 40 ticks late: cut to half a second
      {1041, 1.0f / 60.0f},                 // a second frame in the same tick
      {1041, 1.0f / 60.0f}, {1042, 1.0f / 60.0f},
  };
  for (const auto& f : frames) {
    SCOPED_TRACE(f.tick);
    Frame(f.tick);
    EXPECT_FLOAT_EQ(RMNET_getState().frameSeconds, f.seconds);
  }
}

TEST_F(NetTest, StaticNetsReturnFiveSecondsAfterAContactAndTheMeshStopsTheFrameAfter) {
  RMNET_init(nullptr, nullptr);
  Frame(1000);
  EXPECT_TRUE(Enabled());
  Post(0.0f, 64.0f, D() + 120.0f, 0.0f, 0.0f, 30.0f);
  ASSERT_FALSE(Enabled());
  int tick = 1000;
  int handBack = -1;
  // The bound of 400 frames ends the loop if the static nets never come back; handBack then stays
  // -1 and the assertion below fails.
  for (int f = 0; f < 400 && handBack < 0; ++f) {
    Frame(++tick);
    if (Enabled()) handBack = tick;
  }
  ASSERT_GT(handBack, 0);
  // 300 steps of 1/60 s make five seconds; one frame either way allows for rounding in the float
  // countdown.
  EXPECT_NEAR(handBack - 1000, 300, 1);  // five seconds of frames
  EXPECT_LE(RMNET_getState().motionTime, 0.0f);
  EXPECT_GT(RMNET_getState().frameSeconds, 0.0f);  // that frame still moved the mesh
  EXPECT_GT(RMNET_getState().netsDrawn, 0);         // and drew it
  // Cleared here so that the check at the end shows the idle frame does not ask for another
  // refresh.
  RM_state.appearanceRefresh = 0;
  Frame(++tick);
  EXPECT_TRUE(Enabled());
  EXPECT_EQ(RMNET_getState().frameSeconds, 0.0f);
  EXPECT_EQ(RMNET_getState().netsDrawn, 0);
  EXPECT_EQ(RM_state.appearanceRefresh, 0);
}

TEST_F(NetTest, DisabledNetKeepsTheStaticNetsAndIgnoresContacts) {
  // Set before RMNET_init, which then makes neither a model nor a draw array.
  Settings_SetInt("RMCONFIG_DATA/DISABLE_NET_PHYSICS", 1);
  RMNET_init(nullptr, nullptr);
  EXPECT_TRUE(RMNET_getState().disabled);
  EXPECT_EQ(RMNET_getState().model, nullptr);
  EXPECT_EQ(SGRDA_getCount(), 0);
  for (int f = 0; f < 3; ++f) {
    // One flag is switched off by hand, so Enabled() below holds only if the frame switches it on
    // again.
    RM_vars.net[WV_TEAM_HOME].bEnable = 0;
    Post(0.0f, 64.0f, D() + 120.0f, 0.0f, 0.0f, 30.0f);
    Frame(1000 + f);
    EXPECT_TRUE(Enabled());
  }
}

TEST_F(NetTest, ContactAfterPurgeIsIgnored) {
  RMNET_init(nullptr, nullptr);
  EXPECT_EQ(SGRDA_getCount(), 1);
  RMNET_purge(nullptr, nullptr);
  Post(0.0f, 64.0f, D() + 120.0f, 0.0f, 0.0f, 30.0f);  // the bus keeps the handler
  EXPECT_EQ(RMNET_getState().motionTime, 0.0f);
  EXPECT_TRUE(Enabled());
  Frame(1001);
  EXPECT_TRUE(Enabled());
}

TEST_F(NetTest, ReplayRecordIsTheLastContactLittleEndianAtItsOffsets) {
  RMNET_init(nullptr, nullptr);
  // Four different bytes, so a wrong byte order in the record would show.
  AI_clock.matchTick = 0x01020304;
  // The record holds net-local values after the cut: z of D + 100 is stored as -100, and velocity
  // 90 as -50.
  Post(-12.5f, 40.0f, D() + 100.0f, 3.0f, -2.0f, 90.0f);
  uint8_t record[RMNET_RECORDBYTES];
  // The filler makes a byte that saveState leaves unwritten stand out from a stored zero.
  std::memset(record, 0xEE, sizeof record);
  RMNET_saveState(record);
  auto f = [&](int offset) {
    // Shifts build the value the same way on any host; the top byte is made unsigned first so that
    // the shift by 24 cannot overflow a signed int.
    const uint32_t u = record[offset] | record[offset + 1] << 8 | record[offset + 2] << 16 |
                       static_cast<uint32_t>(record[offset + 3]) << 24;
    float value;
    std::memcpy(&value, &u, sizeof value);
    return value;
  };
  EXPECT_FLOAT_EQ(f(0), -12.5f);
  EXPECT_FLOAT_EQ(f(4), 40.0f);
  EXPECT_FLOAT_EQ(f(8), -100.0f);
  EXPECT_FLOAT_EQ(f(12), 3.0f);
  EXPECT_FLOAT_EQ(f(16), -2.0f);
  EXPECT_FLOAT_EQ(f(20), -50.0f);
  const uint8_t tick[4] = {0x04, 0x03, 0x02, 0x01};
  EXPECT_EQ(std::memcmp(record + 24, tick, 4), 0);
}

class NetReplayTest : public NetTest {
 protected:
  static constexpr int kContact = 2000;
  // A live run: a contact at tick kContact, one frame a tick; the net after
  // each frame from the contact's on, and the replay record.
  void LiveRun(int frames) {
    BE_setPlayMode(PLAYMODE_LIVE);
    RMNET_init(nullptr, nullptr);
    // Gives the live step its starting time, so the frame at kContact steps 1/60 s and live_[0] is
    // the net one step after the contact.
    Frame(kContact - 1);
    AI_clock.matchTick = kContact;
    Post(20.0f, 50.0f, D() + 110.0f, 5.0f, 0.0f, 45.0f);
    RMNET_saveState(record_);
    for (int n = 0; n < frames; ++n) {
      Frame(kContact + n);
      live_.push_back(Positions());
    }
  }
  void Play(float time, const uint8_t* record = nullptr) {
    BE_setPlayMode(PLAYMODE_REPLAY);
    REPLAY_setStandinPlayback(time, record ? record : record_);
    RMNET_render(nullptr, nullptr);
  }
  uint8_t record_[RMNET_RECORDBYTES];
  std::vector<std::vector<float>> live_;
};

TEST_F(NetReplayTest, PlaybackOneTickAFrameFollowsTheLiveNetOneFrameBehind) {
  LiveRun(40);
  const std::vector<float> rest(RMNET_getRest(), RMNET_getRest() + 3 * NETMESH_PARTICLES);
  // The first of these jumps back from the live run's time; the rest run forward up to just before
  // the contact.
  for (int t = kContact - 10; t < kContact; ++t) Play(static_cast<float>(t));
  EXPECT_EQ(Positions(), rest);  // the seek back put it at rest; no contact yet
  EXPECT_FALSE(Enabled());
  Play(static_cast<float>(kContact));
  EXPECT_EQ(RMNET_getState().lastAppliedContactTick, kContact);
  EXPECT_EQ(RMNET_getState().frameSeconds, 0.0f);  // the contact frame steps 0 s
  for (int n = 1; n < 40; ++n) {
    Play(static_cast<float>(kContact + n));
    // Live, the contact's own frame already steps 1/60 s; in playback it steps 0, so frame n
    // matches live_[n - 1]. Both take the same steps in the same order, hence exact equality.
    ASSERT_EQ(Positions(), live_[n - 1]) << n;
  }
}

TEST_F(NetReplayTest, SeekBackwardsRestoresRestAndAppliesTheContactAgain) {
  LiveRun(1);
  const std::vector<float> rest(RMNET_getRest(), RMNET_getRest() + 3 * NETMESH_PARTICLES);
  for (int t = kContact; t <= kContact + 100; ++t) Play(static_cast<float>(t));
  EXPECT_NE(Positions(), rest);
  Play(static_cast<float>(kContact - 10));
  EXPECT_EQ(Positions(), rest);
  // Back to 0, so the same contact tick counts as new when playback reaches it again.
  EXPECT_EQ(RMNET_getState().lastAppliedContactTick, 0);
  EXPECT_EQ(RMNET_getState().motionTime, 0.0f);
  for (int t = kContact - 9; t <= kContact; ++t) Play(static_cast<float>(t));
  EXPECT_EQ(RMNET_getState().lastAppliedContactTick, kContact);
  EXPECT_EQ(RMNET_getState().motionTime, RMNET_MOTIONSECONDS);
  // A fractional playback time steps by its fraction.
  Play(static_cast<float>(kContact) + 0.5f);
  // Playback does not raise a short step to 1/60 s as the live step does.
  EXPECT_FLOAT_EQ(RMNET_getState().frameSeconds, 0.5f / 60.0f);
}

TEST_F(NetReplayTest, OldOrNonNumericRecordsAreNotApplied) {
  LiveRun(1);
  // 600 ticks after the contact: too old. 599: applied.
  Play(static_cast<float>(kContact + 600));
  EXPECT_EQ(RMNET_getState().lastAppliedContactTick, 0);
  // A fresh init, so the second time is judged without anything left from the first.
  RMNET_init(nullptr, nullptr);
  Play(static_cast<float>(kContact + 599));
  EXPECT_EQ(RMNET_getState().lastAppliedContactTick, kContact);

  const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()};
  for (float value : bad) {
    // The first and last floats of the record: position x and velocity z.
    for (int offset : {0, 20}) {
      SCOPED_TRACE(offset);
      RMNET_init(nullptr, nullptr);
      uint8_t record[RMNET_RECORDBYTES];
      std::memcpy(record, record_, sizeof record);
      std::memcpy(record + offset, &value, sizeof value);
      Play(static_cast<float>(kContact), record);
      EXPECT_EQ(RMNET_getState().lastAppliedContactTick, 0);
      // One non-finite particle would spread through the springs to its neighbours, so the whole
      // mesh is checked.
      for (int k = 0; k < 3 * NETMESH_PARTICLES; ++k) ASSERT_TRUE(std::isfinite(Model().Positions()[k]));
    }
  }
}

// The net reads the match and writes none of it: with the net on or off,
// live and in a replay, no contact and no frame moves the match hash.
TEST_F(NetReplayTest, ContactsAndFramesOnOrOffLeaveTheMatchHashAlone) {
  for (const bool disabled : {false, true}) {
    SCOPED_TRACE(disabled ? "off" : "on");
    Settings_SetInt("RMCONFIG_DATA/DISABLE_NET_PHYSICS", disabled ? 1 : 0);
    RMNET_init(nullptr, nullptr);
    BE_setPlayMode(PLAYMODE_LIVE);
    for (int n = 0; n < 200; ++n) {
      AI_clock.matchTick = kContact + n;
      // Hashed after the tick is set, so the test's own change to the clock is not blamed on the
      // net.
      const uint64_t before = AI_hashState();
      // Contacts fall at n = 0, 50, 100 and 150, at the +z and -z goals in turn.
      if (n % 50 == 0) Post(n % 100 ? -40.0f : 40.0f, 64.0f, (n % 100 ? -1.0f : 1.0f) * (D() + 100.0f), 0, 0, 45);
      RMNET_render(nullptr, nullptr);
      ASSERT_EQ(AI_hashState(), before) << n;
    }
    RMNET_saveState(record_);  // the contact at kContact + 150
    for (int n = 0; n < 200; ++n) {
      const uint64_t before = AI_hashState();
      // Starts 19.5 ticks before the recorded contact and passes it at n = 20, on half ticks
      // throughout.
      Play(static_cast<float>(kContact + 130 + n) + 0.5f);
      ASSERT_EQ(AI_hashState(), before) << n;
    }
    if (!disabled) EXPECT_EQ(RMNET_getState().lastAppliedContactTick, kContact + 150);
    RMNET_purge(nullptr, nullptr);
  }
}

TEST_F(NetTest, FramesAndContactsAllocateNothing) {
  RMNET_init(nullptr, nullptr);
  // The draw method makes its dynamic buffers at its first draw.
  Post(0.0f, 64.0f, D() + 100.0f, 0, 0, 40);
  Frame(1000);
  ASSERT_GT(RMNET_getState().netsDrawn, 0);
  const AllocCounts before = ALLOC_counts();
  for (int f = 0; f < 600; ++f) {
    // A contact every 100 frames, about 1.7 s, is well inside the five seconds of motion, so the
    // mesh keeps moving and drawing for all 600 frames.
    if (f % 100 == 0) Post(f % 200 ? -40.0f : 40.0f, 64.0f, (f % 200 ? -1.0f : 1.0f) * (D() + 100.0f), 0, 0, 40);
    rec_->ClearLog();  // the recording device's own log keeps its room
    Frame(1001 + f);
  }
  EXPECT_EQ(ALLOC_counts(), before);
}

}  // namespace
