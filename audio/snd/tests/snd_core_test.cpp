// The sound library's core: configuration, life cycle, heap, clocks, random
// generator, lock and processor features.
#include "audio/snd/core.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "audio/snd/snd.h"
#include "shell/standin_log.h"

namespace {

// An output device the tests script: what its probe reports and what its
// start answers.
struct FakeDevice {
  SndProbe probe;
  int startResult = 0;
  int starts = 0, stops = 0;
};
FakeDevice g_fake;
const SndOutputDevice kFake = {
    [](SndProbe* out) {
      *out = g_fake.probe;
      return 0;
    },
    [] {
      ++g_fake.starts;
      return g_fake.startResult;
    },
    [] { ++g_fake.stops; },
    [] { return 0; }};

class SndCoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_fake = FakeDevice{};
    SND_setOutputDevice(&kFake);
    SND_resetForTests();
    SND_setFeaturesForTests(3);
  }
  void TearDown() override {
    SND_resetForTests();
    SND_setOutputDevice(nullptr);
  }
  // The record as SND_setConfig leaves it.
  SoundConfig Apply(void (*edit)(SoundConfig&)) {
    SoundConfig c;
    SND_getDefaultConfig(&c);
    edit(c);
    SND_setConfig(&c);
    return SND_liveConfig();
  }
  alignas(16) uint8_t heap_[0x40000];
};

TEST_F(SndCoreTest, DefaultsAreTheLibrarysAndTheProbeRunsOnce) {
  SoundConfig c;
  EXPECT_EQ(SND_getDefaultConfig(&c), 0);
  EXPECT_EQ(c.lowestRate, 11025);
  EXPECT_EQ(c.highestRate, 48000);
  EXPECT_EQ(c.mostChannels, 2);
  EXPECT_EQ(c.mostSoftwareVoices, 128);
  EXPECT_EQ(c.bankSlots, 16);
  EXPECT_EQ(c.rate, 44100);
  EXPECT_EQ(c.softwareVoices, 32);
  EXPECT_EQ(c.hardwareVoices, 0);
  EXPECT_EQ(c.eventPeriod, -1.0f);
  EXPECT_EQ(c.stealEqual, 1);
  EXPECT_EQ(c.useSse, 1);
  EXPECT_EQ(c.quality, 25);
  EXPECT_EQ(c.streamSlots, 16);
  EXPECT_EQ(c.channels, 2);
  EXPECT_EQ(c.unusedByte, 90);
  EXPECT_EQ(c.kindCount, 1);
  EXPECT_EQ(c.kinds[0], SND_KIND_DEFAULT);
  EXPECT_EQ(c.availableKindCount, 1);
  EXPECT_EQ(c.speakerAngles[2][2], 0xD555);
  EXPECT_EQ(c.speakerAngles[5][4], 0xE000);
  // A device with hardware 3-D buffers offers the hardware kinds too; the
  // probe ran once, so a later device changes nothing.
  g_fake.probe.hardwareBuffers = 8;
  SND_getDefaultConfig(&c);
  EXPECT_EQ(c.availableKindCount, 1);
}

TEST_F(SndCoreTest, SetConfigNormalisesTheRecord) {
  // A six-channel device: five channels plus the low-frequency one.
  g_fake.probe.channels = 5;
  g_fake.probe.hardwareBuffers = 100;
  SoundConfig c = Apply([](SoundConfig& r) { r.channels = 6; });
  EXPECT_EQ(c.channels, 5);
  EXPECT_EQ(c.lowFrequency, 1);
  for (int channels : {2, 4}) {
    SoundConfig r = SND_liveConfig();
    r.channels = static_cast<uint8_t>(channels);
    r.lowFrequency = 1;
    SND_setConfig(&r);
    EXPECT_EQ(SND_liveConfig().channels, channels);
    EXPECT_EQ(SND_liveConfig().lowFrequency, 0);
  }
  // 200 software and 100 hardware voices with the limits raised: 256 in all.
  SND_liveConfig().mostSoftwareVoices = 255;
  SND_liveConfig().mostHardwareVoices = 255;
  c = Apply([](SoundConfig& r) {
    r.softwareVoices = 200;
    r.hardwareVoices = 100;
    r.kindCount = 2;
    r.kinds[0] = 0x91;
    r.kinds[1] = SND_KIND_DEFAULT;
  });
  EXPECT_EQ(c.softwareVoices + c.hardwareVoices, 256);
  EXPECT_EQ(c.kindCount, 2);
  // Without hardware voices the hardware kinds go.
  c = Apply([](SoundConfig& r) {
    r.hardwareVoices = 0;
    r.kindCount = 2;
    r.kinds[0] = 0x91;
    r.kinds[1] = SND_KIND_DEFAULT;
  });
  EXPECT_EQ(c.kindCount, 1);
  EXPECT_EQ(c.kinds[0], SND_KIND_DEFAULT);
  // Event periods, stream slots and the rate's bounds.
  const float periods[][2] = {{5, 10}, {-1, 20}, {250, 100}, {40, 40}};
  for (const auto& p : periods) {
    c = Apply([](SoundConfig&) {});
    SoundConfig r = SND_liveConfig();
    r.eventPeriod = p[0];
    SND_setConfig(&r);
    EXPECT_EQ(SND_liveConfig().eventPeriod, p[1]) << p[0];
    EXPECT_FLOAT_EQ(SND_eventIncrement(), 10.0f / p[1]);
  }
  c = Apply([](SoundConfig& r) {
    r.streamSlots = 40;
    r.rate = 8000;
  });
  EXPECT_EQ(c.streamSlots, 32);
  EXPECT_EQ(c.rate, 11025);
}

TEST_F(SndCoreTest, SseStaysOnlyWithTheProcessorsSse) {
  SND_setFeaturesForTests(1);
  EXPECT_EQ(Apply([](SoundConfig& r) { r.useSse = 1; }).useSse, 0);
  SND_setFeaturesForTests(3);
  EXPECT_EQ(Apply([](SoundConfig& r) { r.useSse = 1; }).useSse, 1);
  EXPECT_EQ(Apply([](SoundConfig& r) { r.useSse = 0; }).useSse, 0);
}

TEST_F(SndCoreTest, AfterInitOnlyTheResamplingQualityChanges) {
  Apply([](SoundConfig& r) {
    r.rate = 22050;
    r.channels = 2;
  });
  ASSERT_EQ(SND_init(heap_, sizeof heap_), 0);
  SoundConfig r = SND_liveConfig();
  r.rate = 32000;
  r.channels = 1;
  r.softwareVoices = 8;
  r.quality = 60;
  EXPECT_EQ(SND_setConfig(&r), 0);
  EXPECT_EQ(SND_liveConfig().rate, 22050);
  EXPECT_EQ(SND_liveConfig().channels, 2);
  EXPECT_EQ(SND_liveConfig().softwareVoices, 32);
  EXPECT_EQ(SND_liveConfig().quality, 60);
}

TEST_F(SndCoreTest, LifeCycle) {
  EXPECT_EQ(SND_isInitialized(), 0);
  EXPECT_EQ(SND_shutdown(), SND_ERR_NOTRUNNING);
  EXPECT_EQ(SND_getOutputLatency(), 0);
  // Operations of the library before it starts, and after.
  SoundPlayRequest request;
  SND_initPlayRequest(&request);
  int bank = -1;
  EXPECT_EQ(SND_registerBank(&bank, heap_), SND_ERR_NOTINIT);
  EXPECT_EQ(SND_playPatch(0, 0, &request), SND_ERR_NOTINIT);
  const int noted = STANDIN_log().Count("SND_playPatch");
  ASSERT_EQ(SND_init(heap_, sizeof heap_), 0);
  EXPECT_EQ(SND_isInitialized(), 1);
  EXPECT_EQ(g_fake.starts, 1);
  EXPECT_EQ(SND_init(heap_, sizeof heap_), 0);
  EXPECT_EQ(g_fake.starts, 1);
  EXPECT_EQ(SND_playPatch(0, 0, &request), SND_ERR_NOSLOT);
  EXPECT_EQ(STANDIN_log().Count("SND_playPatch"), noted + 1);
  // The voice array and the bank table came from the heap.
  EXPECT_EQ(SND_heapEntryCount(), 2);
  // Stereo output: the two channels of a sound go left and right.
  EXPECT_EQ(SND_channelDirection(2, 0), 0xC000);
  EXPECT_EQ(SND_channelDirection(3, 0), 0xD555);
  EXPECT_EQ(SND_channelDirection(6, 5), 0);
  const int peak = SND_shutdown();
  EXPECT_GE(peak, 0);
  EXPECT_LE(peak, 100);
  EXPECT_EQ(g_fake.stops, 1);
  EXPECT_EQ(SND_shutdown(), SND_ERR_NOTRUNNING);
  EXPECT_EQ(SND_isInitialized(), 0);
}

// The later parts' hooks: the panning table at the end of start-up; at
// shutdown, the event banks, event streams, streams, panning table, voices
// and banks in that order, before the output stops.
TEST_F(SndCoreTest, StartUpAndShutdownRunTheInstalledHooksInOrder) {
  static std::vector<int> order;
  order.clear();
  static int stopsSeen = -1;
  SND_setHook(SND_HOOK_BUILDPANNING, [] { order.push_back(SND_HOOK_BUILDPANNING); });
  SND_setHook(SND_HOOK_UNREGISTERBANKS, [] {
    order.push_back(SND_HOOK_UNREGISTERBANKS);
    stopsSeen = g_fake.stops;
  });
  SND_setHook(SND_HOOK_UNLOADEVENTBANKS, [] { order.push_back(SND_HOOK_UNLOADEVENTBANKS); });
  SND_setHook(SND_HOOK_STOPVOICES, [] { order.push_back(SND_HOOK_STOPVOICES); });
  SND_setHook(SND_HOOK_DESTROYSTREAMS, [] { order.push_back(SND_HOOK_DESTROYSTREAMS); });
  ASSERT_EQ(SND_init(heap_, sizeof heap_), 0);
  EXPECT_EQ(order, std::vector<int>{SND_HOOK_BUILDPANNING});
  SND_shutdown();
  EXPECT_EQ(order, (std::vector<int>{SND_HOOK_BUILDPANNING, SND_HOOK_UNLOADEVENTBANKS, SND_HOOK_DESTROYSTREAMS,
                                     SND_HOOK_STOPVOICES, SND_HOOK_UNREGISTERBANKS}));
  EXPECT_EQ(stopsSeen, 0);  // before the output stopped
  EXPECT_EQ(g_fake.stops, 1);
}

TEST_F(SndCoreTest, AFailingDeviceLeavesTheLibraryStoppedAndItsLockFree) {
  for (int error : {SND_ERR_NOTINIT, SND_ERR_BUSY}) {
    SCOPED_TRACE(error);
    g_fake.startResult = error;
    EXPECT_EQ(SND_init(heap_, sizeof heap_), error);
    EXPECT_EQ(SND_isInitialized(), 0);
    EXPECT_EQ(SND_lockDepth(), 0);
    bool taken = false;
    std::thread other([&taken] {
      SND_lock();
      taken = true;
      SND_unlock();
    });
    other.join();
    EXPECT_TRUE(taken);
  }
  // A block too small for the library's tables is refused.
  g_fake.startResult = 0;
  EXPECT_EQ(SND_init(heap_, 256), SND_ERR_NOSLOT);
  EXPECT_EQ(SND_isInitialized(), 0);
}

TEST_F(SndCoreTest, HeapIsFirstFitInSixteenByteUnitsWithATableFromTheEnd) {
  SND_heapSetUp(heap_, sizeof heap_);
  const uint32_t limit = SND_heapLimit();
  EXPECT_EQ(limit, sizeof heap_ - 47);
  // 1 byte takes a 16-byte unit and one table entry.
  uint8_t* a = static_cast<uint8_t*>(SND_heapAlloc(1));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, SND_heapBase());
  EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 16, 0u);
  EXPECT_EQ(SND_heapEntryCount(), 1);
  EXPECT_EQ(SND_heapLimit(), limit - 8);
  uint8_t* b = static_cast<uint8_t*>(SND_heapAlloc(48));
  uint8_t* c = static_cast<uint8_t*>(SND_heapAlloc(16));
  EXPECT_EQ(b, a + 16);
  EXPECT_EQ(c, b + 48);
  // A freed middle gap is taken by the first allocation that fits.
  SND_heapFree(b);
  EXPECT_EQ(SND_heapEntryCount(), 2);
  EXPECT_EQ(SND_heapAlloc(64), c + 16);
  EXPECT_EQ(SND_heapAlloc(32), b);
  EXPECT_EQ(SND_heapAlloc(16), b + 32);
  // A second free, and an address the heap never gave, change nothing.
  SND_heapFree(a);
  const int entries = SND_heapEntryCount();
  SND_heapFree(a);
  SND_heapFree(a + 8);
  SND_heapFree(heap_ + sizeof heap_ + 64);
  EXPECT_EQ(SND_heapEntryCount(), entries);
}

TEST_F(SndCoreTest, HeapFillsUpToTheLimitItsTableLeaves) {
  SND_heapSetUp(heap_, sizeof heap_);
  // Allocation k fits while 16 (k + 1) <= size - 47 - 8 k.
  const int expected = static_cast<int>((sizeof heap_ - 63) / 24) + 1;
  int count = 0;
  while (SND_heapAlloc(16)) ++count;
  EXPECT_EQ(count, expected);
  EXPECT_EQ(SND_heapAlloc(16), nullptr);
  // The last entry took the room its own table entry then covered: nothing
  // was left free.
  EXPECT_EQ(SND_heapPeakPercent(), 100);
  // One allocation: the lowest free space is the limit left after it, less
  // what it took.
  SND_heapSetUp(heap_, sizeof heap_);
  ASSERT_NE(SND_heapAlloc(0x10000), nullptr);
  const uint64_t lowestFree = (sizeof heap_ - 47 - 8) - 0x10000;
  EXPECT_EQ(SND_heapPeakPercent(), static_cast<int>((sizeof heap_ - lowestFree) * 100 / sizeof heap_));
}

TEST_F(SndCoreTest, RandomGeneratorAndDeviation) {
  SND_randomSeed(0);
  EXPECT_EQ(SND_randomNext(), 0x559A51EDu);
  // The counter word's wrap carries into the word above it.
  uint32_t* w = SND_randomWords();
  w[0] = w[1] = w[2] = w[3] = 0;
  w[4] = 7;
  w[5] = 0xFFFFFFFFu;
  SND_randomNext();
  EXPECT_EQ(w[5], 0u);
  EXPECT_EQ(w[4], 7u + 0xFFFFFFFFu + 1u);  // added, then carried into
  // Deviations: a range past 0x10000 is 0x10000, a negative one 0.
  SND_randomSeed(5);
  std::vector<int32_t> wide, full;
  for (int i = 0; i < 50; ++i) wide.push_back(SND_randomDeviation(0x20000));
  SND_randomSeed(5);
  for (int i = 0; i < 50; ++i) full.push_back(SND_randomDeviation(0x10000));
  EXPECT_EQ(wide, full);
  for (int32_t d : full) {
    EXPECT_GE(d, -0x10000);
    EXPECT_LT(d, 0x10000);
  }
  EXPECT_EQ(SND_randomDeviation(-5), 0);
}

TEST_F(SndCoreTest, ServiceAndEventTicksKeepTimeWhateverTheBlocks) {
  struct Case {
    float period;
    uint64_t eventTicks;
  };
  for (const Case& t : {Case{20, 50000}, Case{10, 100000}}) {
    SCOPED_TRACE(t.period);
    SND_resetForTests();
    Apply([](SoundConfig& r) { r.rate = 22050; });
    SoundConfig r = SND_liveConfig();
    r.eventPeriod = t.period;
    SND_setConfig(&r);
    // The first service tick falls at frame 208 (220.5 rounded down to 16).
    SND_advanceClock(207);
    EXPECT_EQ(SND_serviceTicksTotal(), 0u);
    SND_advanceClock(1);
    EXPECT_EQ(SND_serviceTicksTotal(), 1u);
    std::mt19937 pick(7);
    std::uniform_int_distribution<uint32_t> block(1, 256);
    uint64_t frames = 208;
    const uint64_t total = 22050ull * 1000;
    while (frames < total) {
      const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(16u * block(pick), total - frames));
      SND_advanceClock(n);
      frames += n;
    }
    EXPECT_NEAR(static_cast<double>(SND_serviceTicksTotal()), 100000.0, 1.0);
    EXPECT_NEAR(static_cast<double>(SND_eventTicksTotal()), static_cast<double>(t.eventTicks), 1.0);
  }
}

TEST_F(SndCoreTest, TickListenersAndServicesRunInOrder) {
  static std::vector<int> order;
  order.clear();
  SndTickListener first, second;
  first.callback = [](void* a) { order.push_back(*static_cast<int*>(a)); };
  second.callback = first.callback;
  int one = 1, two = 2;
  first.argument = &one;
  second.argument = &two;
  Apply([](SoundConfig& r) {
    r.rate = 22050;
    r.eventPeriod = 10;
  });
  SND_addTickListener(&first);
  SND_addTickListener(&second);
  SND_advanceClock(208);
  ASSERT_EQ(order.size(), 2u);
  SND_removeTickListener(&second);
  SND_advanceClock(224);
  EXPECT_EQ(order.size(), 3u);
  EXPECT_EQ(order.back(), 1);
  SND_removeTickListener(&first);
  // Services run only while the library runs, in the order added.
  static int runs = 0;
  runs = 0;
  ASSERT_TRUE(SND_addService([] { ++runs; }));
  SND_serviceTask(0, 0);
  EXPECT_EQ(runs, 0);
  ASSERT_EQ(SND_init(heap_, sizeof heap_), 0);
  ASSERT_TRUE(SND_addService([] { runs += 10; }));
  SND_serviceTask(0, 0);
  EXPECT_EQ(runs, 10);
}

TEST_F(SndCoreTest, LockNestingCountsAndAHostPairReplacesTheOwnLock) {
  SND_lock();
  SND_lock();
  EXPECT_EQ(SND_lockDepth(), 2);
  SND_unlock();
  SND_unlock();
  EXPECT_EQ(SND_lockDepth(), 0);
  static std::recursive_mutex host;
  static std::atomic<int> hostLocks{0};
  hostLocks = 0;
  SND_setHostLockPair(
      [] {
        host.lock();
        ++hostLocks;
      },
      [] { host.unlock(); });
  EXPECT_EQ(SND_useHostLock(), 0);
  SND_lock();
  EXPECT_EQ(hostLocks, 1);
  SND_unlock();
}

// A second thread takes the host's pair while the main thread uses the
// library lock: one lock, counted, for both.
TEST_F(SndCoreTest, HostLockPairSharedWithASecondThread) {
  static std::recursive_mutex host;
  SND_setHostLockPair([] { host.lock(); }, [] { host.unlock(); });
  SND_useHostLock();
  static int shared = 0;
  shared = 0;
  std::thread other([] {
    for (int i = 0; i < 2000; ++i) {
      SND_lock();
      ++shared;
      SND_unlock();
    }
  });
  for (int i = 0; i < 2000; ++i) {
    SND_lock();
    SND_lock();
    ++shared;
    SND_unlock();
    SND_unlock();
  }
  other.join();
  EXPECT_EQ(shared, 4000);
  EXPECT_EQ(SND_lockDepth(), 0);
}

TEST_F(SndCoreTest, FeatureFlagsFromTheIdentificationLeaves) {
  struct Case {
    bool cpuid;
    uint32_t highest, leaf1d, extended, ext1d;
    uint8_t flags;
  };
  static const Case* now = nullptr;
  const Case cases[] = {
      {false, 0, 0, 0, 0, 1},
      {true, 0, 1u << 25, 0, 0, 1},
      {true, 1, 0, 0, 0, 1},
      {true, 1, 1u << 25, 0, 0, 3},
      {true, 1, 1u << 25, 0x80000001u, 1u << 31, 7},
      {true, 1, 0, 0x80000000u, 1u << 31, 1},
  };
  for (const Case& c : cases) {
    now = &c;
    const uint8_t flags = SND_featureFlags([] { return now->cpuid ? 1 : 0; },
                                           [](uint32_t out[4], uint32_t leaf) {
                                             out[0] = out[1] = out[2] = out[3] = 0;
                                             if (leaf == 0) out[0] = now->highest;
                                             if (leaf == 1) out[2] = now->leaf1d;
                                             if (leaf == 0x80000000u) out[0] = now->extended;
                                             if (leaf == 0x80000001u) out[2] = now->ext1d;
                                           });
    EXPECT_EQ(flags, c.flags);
  }
}

TEST(SndContract, PlayRequestParametersAndHandles) {
  SoundPlayRequest r;
  EXPECT_EQ(SND_initPlayRequest(&r), 0);
  EXPECT_EQ(r.volume, 127);
  EXPECT_EQ(r.bend, 64);
  EXPECT_EQ(r.note, 60);
  EXPECT_EQ(r.velocity, 127);
  EXPECT_EQ(r.dry, 127);
  EXPECT_EQ(r.send, 127);
  EXPECT_EQ(r.azimuth, 0);
  EXPECT_EQ(r.elevation, 0);
  EXPECT_EQ(r.pitch, 4096);
  EXPECT_EQ(r.speed, 4096);
  EXPECT_EQ(r.lowpass, 65535);
  EXPECT_EQ(r.highpass, 0);
  const int32_t scaled[][3] = {
      {SND_PARAM_PITCH, 70000, 65535},   {SND_PARAM_LOWPASS, -3, 0},
      {SND_PARAM_VOLUME, 32767, 127},    {SND_PARAM_SEND, 40000, 127},
      {SND_PARAM_DRY, 256, 1},           {SND_PARAM_AZIMUTH, 0x12345, 0x12345},
      {SND_PARAM_ELEVATION, -0x5000, -0x4000}, {SND_PARAM_ELEVATION, 0x4000, 0x3FFF},
      {9, 5, 0},
  };
  for (const auto& s : scaled) EXPECT_EQ(SND_scaleParam(s[0], s[1]), s[2]) << s[0] << " " << s[1];
  EXPECT_EQ(SND_nextSerial(0), 256);
  EXPECT_EQ(SND_nextSerial(INT32_MAX - 255), 0);
  EXPECT_EQ(SND_handleSlot(SND_makeHandle(7, 512)), 7);
}

}  // namespace
