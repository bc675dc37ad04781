/*
 * Checks processor detection by giving CPU_detectwith a probe made of plain functions that answer
 * from one global fake processor. A test sets fields of that global, calls Detect and reads the
 * outcome through CPU_getinfo, CPU_features or CPU_name. Some tests go a step further and check
 * which copy path MEM_copypath picks from the detected features. The fixture restores the fake
 * before a test and clears the features after it, but the model name can outlive a detection. Two
 * tests touch the real machine: one runs the system probe, the other calls the identification and
 * timer functions directly.
 */
#include "platform/cpu.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "platform/memcopy.h"

namespace {

// A processor described by its identification leaves.
struct FakeCpu {
  bool hasCpuid = true;
  bool cyrixDivision = false;
  // Needs at least 12 characters, since FakeCpuid copies exactly 12 bytes and no terminator.
  const char* vendor = "GenuineIntel";
  uint32_t highest = 2;
  uint32_t leaf1a = 0;
  uint32_t leaf1d = 0;
  uint32_t extHighest = 0;
  uint32_t ext1d = 0;
  int processors = 1;
  uint32_t systemMhz = 2400;
  uint64_t measured = 0;
  std::map<std::string, std::string> env;
};
// Global because the probe's functions get no context argument to find the fake through.
FakeCpu g_cpu;
int g_leaf2Reads;

int FakeHasCpuid() { return g_cpu.hasCpuid; }
int FakeIsCyrix() { return g_cpu.cyrixDivision; }
int FakeProcessors() { return g_cpu.processors; }
uint32_t FakeMhz() { return g_cpu.systemMhz; }
uint64_t FakeMeasure() { return g_cpu.measured; }
const char* FakeEnv(const char* name) {
  auto it = g_cpu.env.find(name);
  return it == g_cpu.env.end() ? nullptr : it->second.c_str();
}
// The words come in the order a, b, d, c, which is why the feature bits go to index 2. A leaf not
// handled here reads as four zeros.
void FakeCpuid(uint32_t out[4], uint32_t leaf) {
  std::memset(out, 0, 16);
  if (leaf == 0) {
    out[0] = g_cpu.highest;
    std::memcpy(&out[1], g_cpu.vendor, 12);  // b, d, c as the instruction's words in a, b, d, c order
  } else if (leaf == 1) {
    out[0] = g_cpu.leaf1a;
    out[2] = g_cpu.leaf1d;
  } else if (leaf == 2) {
    ++g_leaf2Reads;
  } else if (leaf == 0x80000000u) {
    out[0] = g_cpu.extHighest;
  } else if (leaf == 0x80000001u) {
    out[2] = g_cpu.ext1d;
  }
}

constexpr uint32_t kMMX = 1u << 23, kSSE = 1u << 25, kSSE2 = 1u << 26, kTSC = 1u << 4, kCMOV = 1u << 15;
// Packs the leaf 1 signature without masking, so model and stepping must stay below 16: family 6,
// model 8, stepping 3 give 0x683.
uint32_t Signature(uint32_t family, uint32_t model, uint32_t stepping) {
  return family << 8 | model << 4 | stepping;
}

uint32_t Detect() {
  CpuProbe probe{FakeHasCpuid, FakeCpuid, FakeIsCyrix, FakeProcessors, FakeMhz, FakeMeasure, FakeEnv};
  return CPU_detectwith(probe);
}

class CpuDetectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_cpu = FakeCpu{};
    g_leaf2Reads = 0;
  }
  // The features are global and would otherwise describe the fake processor to later tests.
  void TearDown() override { std::memset(&CPU_features, 0, sizeof(CPU_features)); }
};

TEST_F(CpuDetectTest, ReadsVendorSignatureAndFeatures) {
  g_cpu.leaf1a = Signature(6, 8, 3);
  g_cpu.leaf1d = kMMX | kSSE | kTSC | kCMOV;
  g_cpu.processors = 2;
  EXPECT_EQ(Detect(), 2400000000u);
  const CpuInfo* info = CPU_getinfo();
  EXPECT_STREQ(info->vendor, "GenuineIntel");
  EXPECT_EQ(info->clockHz, 2400000000ull);
  EXPECT_EQ(info->family, 6);
  EXPECT_EQ(info->model, 8);
  EXPECT_EQ(info->stepping, 3);
  EXPECT_EQ(info->processors, 2);
  EXPECT_EQ(info->intel, 1);
  EXPECT_EQ(info->amd, 0);
  EXPECT_EQ(info->family6, 1);
  EXPECT_EQ(info->mmx, 1);
  EXPECT_EQ(info->sse, 1);
  EXPECT_EQ(info->movnt, 1);  // any processor with SSE
  EXPECT_EQ(info->sse2, 0);
  EXPECT_EQ(info->tsc, 1);
  EXPECT_EQ(info->cmov, 1);
  EXPECT_STREQ(info->name, "Pentium3");
  EXPECT_EQ(g_leaf2Reads, 1);
}

TEST_F(CpuDetectTest, ClockFromSystemOrMeasurement) {
  g_cpu.systemMhz = 5000;  // does not fit in 32 bits
  // 5000 MHz is 5,000,000,000 Hz; the 32-bit result stops at its maximum while clockHz keeps the
  // full value.
  EXPECT_EQ(Detect(), 0xFFFFFFFFu);
  EXPECT_EQ(CPU_getinfo()->clockHz, 5000000000ull);
  // A system clock of 0 means unknown and hands over to the measurement: 600,000,000 ticks times 5
  // give 3,000,000,000 Hz.
  g_cpu.systemMhz = 0;
  g_cpu.measured = 600000000;  // ticks in a fifth of a second
  EXPECT_EQ(Detect(), 3000000000u);
  // With no clock from either source detection gives up: it returns 0 and leaves the record empty,
  // although the fake still names a vendor.
  g_cpu.measured = 0;
  EXPECT_EQ(Detect(), 0u);
  const CpuInfo* info = CPU_getinfo();
  EXPECT_EQ(info->clockHz, 0u);
  EXPECT_EQ(info->vendor[0], 0);
  EXPECT_EQ(info->intel, 0);
}

TEST_F(CpuDetectTest, AmdExtendedLeaves) {
  g_cpu.vendor = "AuthenticAMD";
  g_cpu.leaf1a = Signature(6, 4, 2);
  g_cpu.leaf1d = kMMX;
  // Bit 31 reports 3DNow! and bit 22 AMD's MMX extensions, which turn movnt on here without SSE.
  g_cpu.ext1d = (1u << 31) | (1u << 22);
  g_cpu.extHighest = 0x80000000u;  // no extended leaves: 3DNow! stays 0
  Detect();
  EXPECT_EQ(CPU_features.amd, 1);
  EXPECT_EQ(CPU_features.k3d, 0);
  EXPECT_EQ(CPU_features.movnt, 0);
  g_cpu.extHighest = 0x80000008u;
  Detect();
  EXPECT_EQ(CPU_features.k3d, 1);
  EXPECT_EQ(CPU_features.movnt, 1);
  EXPECT_STREQ(CPU_getinfo()->name, "Athlon");
  // Another vendor's extended leaves are not read.
  g_cpu.vendor = "GenuineIntel";
  Detect();
  EXPECT_EQ(CPU_features.k3d, 0);
}

TEST_F(CpuDetectTest, EnvironmentOverridesTheFeatures) {
  g_cpu.leaf1a = Signature(15, 2, 9);
  g_cpu.leaf1d = kMMX | kSSE | kSSE2;
  g_cpu.env = {{"ISSSE", "0"}, {"ISMOVNT", "0"}, {"ISK3D", "1"}, {"ISSSE2", "junk"}};
  Detect();
  EXPECT_EQ(CPU_features.sse, 0);
  EXPECT_EQ(CPU_features.movnt, 0);
  EXPECT_EQ(CPU_features.sse2, 0);  // read as a decimal number
  EXPECT_EQ(CPU_features.k3d, 1);
  EXPECT_EQ(CPU_features.mmx, 1);
  // SSE and movnt are off, so the MMX copy is next in line. The checks below cover the rest of the
  // order: streaming first, then SSE, then MMX, then the plain copy.
  EXPECT_EQ(MEM_copypath(), MEMPATH_MMX);
  g_cpu.env["ISMMX"] = "0";
  Detect();
  EXPECT_EQ(MEM_copypath(), MEMPATH_PLAIN);
  g_cpu.env.clear();
  Detect();
  EXPECT_EQ(MEM_copypath(), MEMPATH_STREAM);
  g_cpu.env = {{"ISMOVNT", "0"}};
  Detect();
  EXPECT_EQ(MEM_copypath(), MEMPATH_SSE);
}

TEST_F(CpuDetectTest, RealEnvironmentReachesTheSystemProbe) {
  // The system probe reads the process environment.
  setenv("ISSSE", "0", 1);
  setenv("ISMOVNT", "0", 1);
  CpuProbe probe = CPU_systemprobe();
  probe.registrymhz = FakeMhz;  // keep the test from measuring
  CPU_detectwith(probe);
  // Detection has read the variables by now; removing them keeps later tests in this process
  // unaffected.
  unsetenv("ISSSE");
  unsetenv("ISMOVNT");
  EXPECT_EQ(CPU_features.sse, 0);
  EXPECT_EQ(CPU_features.movnt, 0);
  EXPECT_TRUE(MEM_copypath() == MEMPATH_MMX || MEM_copypath() == MEMPATH_PLAIN);
  EXPECT_GE(CPU_features.processors, 1);
}

TEST_F(CpuDetectTest, WithoutIdentificationOnlyTheCyrixTestRuns) {
  g_cpu.hasCpuid = false;
  g_cpu.cyrixDivision = true;
  g_cpu.leaf1d = kMMX | kSSE;
  Detect();
  EXPECT_EQ(CPU_features.cyrix, 1);
  EXPECT_EQ(CPU_features.mmx, 0);
  // The fake has one processor, but without the identification instruction the count is not filled
  // in.
  EXPECT_EQ(CPU_features.processors, 0);
  EXPECT_STREQ(CPU_name(), "Cyrix");
  g_cpu.hasCpuid = true;
  g_cpu.highest = 0;  // no leaves beyond 0: the vendor text only
  g_cpu.vendor = "CentaurHauls";
  g_cpu.leaf1d = kMMX;
  Detect();
  EXPECT_EQ(CPU_features.centaur, 0);
  EXPECT_EQ(CPU_features.mmx, 0);
  EXPECT_STREQ(CPU_getinfo()->vendor, "CentaurHauls");
}

TEST_F(CpuDetectTest, ModelNames) {
  struct Case {
    const char* vendor;
    uint32_t family;
    uint32_t d;
    uint32_t ext;
    int processors;
    const char* name;
  };
  // WinChip has to stay last, because the check after the loop expects that name to survive an
  // unknown vendor.
  const Case cases[] = {
      {"GenuineIntel", 5, 0, 0, 1, "Pentium"},
      {"GenuineIntel", 6, 0, 0, 1, "PentiumPro"},
      {"GenuineIntel", 6, kMMX, 0, 1, "Pentium2"},
      {"GenuineIntel", 6, kMMX | kSSE, 0, 1, "Pentium3"},
      {"GenuineIntel", 5, kSSE2, 0, 1, "Pentium4"},  // SSE2 wins whatever the family
      {"AuthenticAMD", 5, kMMX, 0, 1, "K6"},
      {"AuthenticAMD", 5, kMMX, 1u << 31, 1, "K6-2"},
      {"AuthenticAMD", 6, kMMX, 1u << 31, 2, "Athlon"},
      {"AuthenticAMD", 6, kMMX | kSSE, 1u << 31, 1, "AthlonXP"},
      {"AuthenticAMD", 6, kMMX | kSSE, 1u << 31, 2, "AthlonMP"},
      {"AuthenticAMD", 15, kMMX | kSSE, 0, 2, "K6"},
      {"CyrixInstead", 5, kMMX, 0, 1, "Cyrix"},
      {"CentaurHauls", 5, kMMX, 0, 1, "WinChip"},
  };
  for (const Case& c : cases) {
    g_cpu = FakeCpu{};
    g_cpu.vendor = c.vendor;
    g_cpu.leaf1a = Signature(c.family, 1, 1);
    g_cpu.leaf1d = c.d;
    g_cpu.extHighest = 0x80000001u;
    g_cpu.ext1d = c.ext;
    g_cpu.processors = c.processors;
    Detect();
    EXPECT_STREQ(CPU_name(), c.name) << c.vendor << " family " << c.family;
  }
  // An unknown vendor keeps the name as it was.
  g_cpu = FakeCpu{};
  g_cpu.vendor = "SomeoneElse!";
  Detect();
  EXPECT_STREQ(CPU_name(), "WinChip");
}

TEST(CpuSystemTest, DetectsThisMachine) {
  EXPECT_EQ(CPU_hascpuid(), 1);
  uint32_t r[4];
  CPU_cpuid(r, 0);
  char vendor[13] = {};
  // Copies 12 bytes into a zeroed array of 13, which leaves the terminator strlen needs.
  std::memcpy(vendor, &r[1], 12);
  EXPECT_EQ(std::strlen(vendor), 12u);
  uint64_t t0 = TIMER_readtsc();
  TIMER_perfwait(1000000);  // 1 ms
  EXPECT_GT(TIMER_readtsc(), t0);
  EXPECT_EQ(TIMER_perffrequency(), 1000000000u);
  CPU_registrymhz();  // may be 0 in a container
  std::memset(&CPU_features, 0, sizeof(CPU_features));
}

}  // namespace
