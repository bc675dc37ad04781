// Processor detection: vendor, family, model and stepping, the instruction-set
// features that the fast copy, fill and math paths use, and the clock rate.
//
// The environment variables ISMMX, ISK3D, ISSSE, ISSSE2 and ISMOVNT override
// the detected features (a decimal number each), so a tester can force the
// plain paths.
#pragma once

#include <cstdint>

// Feature flags: 0 or 1 (the processor count excepted), all 0 until
// CPU_detect runs; read-only afterwards.
struct CpuFeatures {
  int32_t mmx;
  int32_t sse;
  int32_t sse2;
  int32_t k3d;    // 3DNow!
  int32_t movnt;  // non-temporal copy: the MMX extensions, or any processor with SSE
  int32_t tsc;
  int32_t cmov;
  int32_t family6;  // family 6 or later
  int32_t intel;
  int32_t amd;
  int32_t cyrix;
  int32_t centaur;
  int32_t processors;
};
extern CpuFeatures CPU_features;

// The processor record that CPU_detect fills (all zeros while the clock is
// unknown).
struct CpuInfo {
  uint64_t clockHz;
  char name[16];
  int32_t processors;
  char vendor[16];
  int32_t family;
  int32_t model;
  int32_t stepping;
  int32_t family6;
  int32_t intel;
  int32_t amd;
  int32_t cyrix;
  int32_t centaur;
  int32_t tsc;
  int32_t cmov;
  int32_t movnt;
  int32_t mmx;
  int32_t sse;
  int32_t sse2;
  int32_t k3d;
};

// Detects once (later calls only refill the record). Returns the clock in Hz
// as a 32-bit value: 0xFFFFFFFF when it does not fit, 0 when unknown.
uint32_t CPU_detect();
const CpuInfo* CPU_getinfo();
// The clock in MHz that the system reports (cpufreq or /proc/cpuinfo), 0 when
// it cannot be read.
uint32_t CPU_registrymhz();
// Time-stamp counter ticks in a fifth of a second (second-smallest of four
// measured rounds).
uint64_t CPU_measuremhz();

uint64_t TIMER_readtsc();
uint64_t TIMER_perfcount();
uint64_t TIMER_perffrequency();
// Busy-waits until the performance counter has advanced by count; gives up
// after 1,000,000 equal readings.
void TIMER_perfwait(uint64_t count);

// Identification probes.
int CPU_hascpuid();
// Stores the four results of the identification instruction for the leaf in
// the order a, b, d, c (leaf 0 gives the vendor text in words 1 to 3).
void CPU_cpuid(uint32_t out[4], uint32_t leaf);
int CPU_iscyrix();
// The model name from the detected flags; starts as "Pentium".
const char* CPU_name();

// Where detection reads its facts. CPU_detect uses the system's; tests pass
// their own to CPU_detectwith, which always detects afresh.
struct CpuProbe {
  int (*hascpuid)();
  void (*cpuid)(uint32_t out[4], uint32_t leaf);
  int (*iscyrix)();
  int (*processors)();
  uint32_t (*registrymhz)();
  uint64_t (*measuremhz)();
  const char* (*getenv)(const char* name);
};
CpuProbe CPU_systemprobe();
uint32_t CPU_detectwith(const CpuProbe& probe);
