/*
 * Detects the processor's vendor, features and clock rate, and publishes them in CPU_features and
 * in a record returned by CPU_getinfo. Detect gathers the facts through a CpuProbe, a set of
 * function pointers, so the same logic runs on the real machine or on supplied answers. FillRecord
 * then copies the results into the record and returns the clock rate. CPU_detect probes on its
 * first call and reuses the results later, while CPU_detectwith probes on each call. The timer
 * functions at the end supply the clock measurement.
 */
#include "platform/cpu.h"

#include "platform/vertexpipe.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "os/clock.h"
#include "os/cpu.h"

CpuFeatures CPU_features;

namespace {

CpuInfo g_info;
bool g_detected = false;
uint64_t g_clockHz = 0;
int32_t g_family = 0, g_model = 0, g_stepping = 0;
char g_vendor[16];
const char* g_name = "Pentium";

int SystemProcessors() { return os::ProcessorCount(); }
const char* Environment(const char* name) { return std::getenv(name); }

// A set environment variable read as a decimal number.
void Override(const CpuProbe& probe, const char* name, int32_t* flag) {
  const char* text = probe.getenv ? probe.getenv(name) : nullptr;
  // Text that is not a number reads as 0, so it switches the feature off.
  if (text) *flag = static_cast<int32_t>(std::strtol(text, nullptr, 10));
}

uint32_t FillRecord() {
  if (g_clockHz == 0) {
    std::memset(&g_info, 0, sizeof(g_info));
    return 0;
  }
  const CpuFeatures& f = CPU_features;
  g_info.clockHz = g_clockHz;
  std::memset(g_info.name, 0, sizeof(g_info.name));
  std::strncpy(g_info.name, CPU_name(), sizeof(g_info.name) - 1);
  g_info.processors = f.processors;
  std::memcpy(g_info.vendor, g_vendor, sizeof(g_vendor));
  g_info.family = g_family;
  g_info.model = g_model;
  g_info.stepping = g_stepping;
  g_info.family6 = f.family6;
  g_info.intel = f.intel;
  g_info.amd = f.amd;
  g_info.cyrix = f.cyrix;
  g_info.centaur = f.centaur;
  g_info.tsc = f.tsc;
  g_info.cmov = f.cmov;
  g_info.movnt = f.movnt;
  g_info.mmx = f.mmx;
  g_info.sse = f.sse;
  g_info.sse2 = f.sse2;
  g_info.k3d = f.k3d;
  uint32_t high = static_cast<uint32_t>(g_clockHz >> 32);
  uint32_t low = static_cast<uint32_t>(g_clockHz);
  // The rate is capped to fit 32 bits: 3 GHz returns 3000000000, while 5 GHz returns 0xFFFFFFFF.
  // The record keeps the full 64-bit value.
  return high != 0 || low == 0xFFFFFFFFu ? 0xFFFFFFFFu : low;
}

void Detect(const CpuProbe& probe) {
  CpuFeatures& f = CPU_features;
  std::memset(&f, 0, sizeof(f));
  std::memset(g_vendor, 0, sizeof(g_vendor));
  g_family = g_model = g_stepping = 0;

  if (!probe.hascpuid()) {
    f.cyrix = probe.iscyrix() ? 1 : 0;
  } else {
    f.processors = probe.processors();
    uint32_t r[4];
    probe.cpuid(r, 0);
    uint32_t highest = r[0];
    // The 12 bytes spell the vendor only in the order b, d, c, which is how CPU_cpuid stores them.
    // The buffer was zeroed and has 16 bytes, so the text stays terminated for strcmp.
    std::memcpy(g_vendor, &r[1], 12);  // b, d, c
    if (highest != 0) {
      if (std::strcmp(g_vendor, "GenuineIntel") == 0) f.intel = 1;
      if (std::strcmp(g_vendor, "AuthenticAMD") == 0) f.amd = 1;
      if (std::strcmp(g_vendor, "CyrixInstead") == 0) f.cyrix = 1;
      if (std::strcmp(g_vendor, "CentaurHauls") == 0) f.centaur = 1;

      probe.cpuid(r, 1);
      uint32_t a = r[0], d = r[2];
      // A signature of 0x673 gives family 6, model 7 and stepping 3, and so sets family6.
      g_family = static_cast<int32_t>((a >> 8) & 15);
      g_model = static_cast<int32_t>((a >> 4) & 15);
      g_stepping = static_cast<int32_t>(a & 15);
      if (g_family > 5) f.family6 = 1;

      if (f.amd) {
        uint32_t e[4];
        probe.cpuid(e, 0x80000000u);
        // The extended feature leaf is asked for only when the processor reports one above
        // 0x80000000. Index 2 is edx here, as in r above.
        if (e[0] > 0x80000000u) {
          probe.cpuid(e, 0x80000001u);
          if (e[2] & (1u << 31)) f.k3d = 1;
          if (e[2] & (1u << 22)) f.movnt = 1;
        }
      }
      if (d & (1u << 26)) f.sse2 = 1;
      if (d & (1u << 23)) f.mmx = 1;
      if (d & (1u << 25)) {
        f.sse = 1;
        f.movnt = 1;
      }
      if (d & (1u << 4)) f.tsc = 1;
      if (d & (1u << 15)) f.cmov = 1;

      // The overrides come after detection so that they win. Each changes one flag: ISSSE=0 clears
      // sse but leaves the movnt that SSE support set, which needs ISMOVNT=0.
      Override(probe, "ISMMX", &f.mmx);
      Override(probe, "ISK3D", &f.k3d);
      Override(probe, "ISSSE", &f.sse);
      Override(probe, "ISSSE2", &f.sse2);
      Override(probe, "ISMOVNT", &f.movnt);
      if (highest > 1) probe.cpuid(r, 2);  // read, as the original did; the result is not used
    }
  }

  g_clockHz = static_cast<uint64_t>(probe.registrymhz()) * 1000000ull;
  // measuremhz returns the ticks counted in a fifth of a second, so 600000000 ticks become 3 GHz.
  if (g_clockHz == 0) g_clockHz = probe.measuremhz() * 5;
  g_detected = true;
}

}  // namespace

CpuProbe CPU_systemprobe() {
  return CpuProbe{CPU_hascpuid,    CPU_cpuid,      CPU_iscyrix, SystemProcessors,
                  CPU_registrymhz, CPU_measuremhz, Environment};
}

uint32_t CPU_detectwith(const CpuProbe& probe) {
  Detect(probe);
  return FillRecord();
}

uint32_t CPU_detect() {
  if (!g_detected) {
    Detect(CPU_systemprobe());
    // The vertex pipeline picks its processor-specific bodies once.
    MATH_setcpufeatures(CPU_features.sse, CPU_features.k3d);
  }
  return FillRecord();
}

const CpuInfo* CPU_getinfo() { return &g_info; }

uint32_t CPU_registrymhz() { return os::SystemProcessorMhz(); }

uint64_t CPU_measuremhz() {
  uint64_t interval = TIMER_perffrequency() / 5;
  uint64_t diffs[5];
  for (auto& diff : diffs) {
    // Waiting for the clock to advance starts each sample close to a fresh reading.
    TIMER_perfwait(1);
    uint64_t start = TIMER_readtsc();
    TIMER_perfwait(interval);
    diff = TIMER_readtsc() - start;
  }
  uint64_t kept[4];
  int n = 0;
  // The first sample is dropped, as are zero ones, and the second smallest of the rest is used:
  // 610, 600, 900 and 605 give 605, so one sample stretched by an interruption does not count.
  for (int i = 1; i < 5; ++i)
    if (diffs[i] != 0) kept[n++] = diffs[i];
  for (int i = 1; i < n; ++i)
    for (int j = i; j > 0 && kept[j] < kept[j - 1]; --j) std::swap(kept[j], kept[j - 1]);
  if (n >= 2) return kept[1];
  return n == 1 ? kept[0] : 0;
}

uint64_t TIMER_readtsc() { return os::Rdtsc(); }
uint64_t TIMER_perfcount() { return os::MonotonicNanos(); }
uint64_t TIMER_perffrequency() { return 1000000000ull; }

void TIMER_perfwait(uint64_t count) {
  uint64_t start = TIMER_perfcount();
  uint64_t last = start;
  int same = 0;
  for (;;) {
    uint64_t now = TIMER_perfcount();
    if (now - start >= count) return;
    if (now == last) {
      // A clock that shows the same value 1000000 times in a row ends the wait early, so a stalled
      // clock cannot hang the caller.
      if (++same >= 1000000) return;
    } else {
      same = 0;
      last = now;
    }
  }
}

int CPU_hascpuid() { return os::HasCpuid() ? 1 : 0; }

void CPU_cpuid(uint32_t out[4], uint32_t leaf) {
  uint32_t r[4];
  os::Cpuid(leaf, r);  // a, b, c, d
  // Registers are stored as a, b, d, c; Detect relies on this order for the vendor text and the
  // feature bits.
  out[0] = r[0];
  out[1] = r[1];
  out[2] = r[3];
  out[3] = r[2];
}

int CPU_iscyrix() {
  // Clear the arithmetic flags, divide 5 by 2 and look at the flags: a Cyrix
  // processor leaves them as they were, so only the always-set bit shows.
  unsigned char flags;
  asm volatile(
      "xorl %%eax, %%eax\n\t"
      "sahf\n\t"
      "movl $5, %%eax\n\t"
      "movb $2, %%cl\n\t"
      "divb %%cl\n\t"
      "lahf\n\t"
      "movb %%ah, %0\n\t"
      : "=q"(flags)
      :
      : "eax", "ecx", "cc");
  return flags == 0x02 ? 1 : 0;
}

// Each nested test refines the name, so a later model needs all the features tested before it: an
// AMD processor is an Athlon only with both k3d and family6. Intel's sse2 test stands apart and
// overrides the family result. The names are string literals, so the caller must not free them.
const char* CPU_name() {
  const CpuFeatures& f = CPU_features;
  if (f.intel) {
    g_name = "Pentium";
    if (f.family6) {
      g_name = "PentiumPro";
      if (f.mmx) {
        g_name = "Pentium2";
        if (f.sse) g_name = "Pentium3";
      }
    }
    if (f.sse2) g_name = "Pentium4";
  } else if (f.amd) {
    g_name = "K6";
    if (f.k3d) {
      g_name = "K6-2";
      if (f.family6) {
        g_name = "Athlon";
        if (f.sse) {
          g_name = "AthlonXP";
          if (f.processors >= 2) g_name = "AthlonMP";
        }
      }
    }
  } else if (f.cyrix) {
    g_name = "Cyrix";
  } else if (f.centaur) {
    g_name = "WinChip";
  }
  return g_name;
}
