/*
 * Queries the processor through its own instructions and through what the system reports. For the
 * clock rate, SystemProcessorMhz reads the cpufreq files and then /proc/cpuinfo, and hands the
 * bytes with their length to a parser. Zero from a parser means no usable value, which sends the
 * search on to the next source.
 */
#include "os/cpu.h"

#include <cpuid.h>
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>
#include <x86intrin.h>

#include <cstring>

namespace os {

bool HasCpuid() {
  uint64_t before, after;
  // Flips bit 21 in a copy of the flags, loads it and reads the flags back; the two values differ
  // in that bit only if the change held. The last push and pop restore the original flags.
  asm volatile(
      "pushfq\n\t"
      "popq %0\n\t"
      "movq %0, %1\n\t"
      "xorq $0x200000, %1\n\t"
      "pushq %1\n\t"
      "popfq\n\t"
      "pushfq\n\t"
      "popq %1\n\t"
      "pushq %0\n\t"
      "popfq\n\t"
      : "=&r"(before), "=&r"(after)
      :
      : "cc");
  return ((before ^ after) & 0x200000) != 0;
}

void Cpuid(uint32_t leaf, uint32_t out[4]) {
  unsigned a = 0, b = 0, c = 0, d = 0;
  __cpuid_count(leaf, 0, a, b, c, d);
  out[0] = a;
  out[1] = b;
  out[2] = c;
  out[3] = d;
}

uint64_t Rdtsc() { return __rdtsc(); }

int ProcessorCount() {
  cpu_set_t set;
  // The affinity mask can hold fewer processors than are online, so it is asked first; the online
  // count serves when that call fails.
  if (sched_getaffinity(0, sizeof(set), &set) == 0) {
    int n = CPU_COUNT(&set);
    if (n > 0) return n;
  }
  long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? static_cast<int>(n) : 1;
}

namespace {

// Reads up to cap bytes of a small system file; the count read, or 0.
size_t ReadSmallFile(const char* path, char* buffer, size_t cap) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  size_t total = 0;
  // One read may return less than asked, so reading goes on until the end, an error or a full
  // buffer; bytes read before an error are kept.
  while (total < cap) {
    ssize_t n = read(fd, buffer + total, cap - total);
    if (n <= 0) break;
    total += static_cast<size_t>(n);
  }
  close(fd);
  return total;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

uint32_t ParseCpufreqKhz(const char* text, size_t len) {
  size_t i = 0;
  while (i < len && IsBlank(text[i])) ++i;
  uint64_t khz = 0;
  size_t digits = 0;
  for (; i < len && IsDigit(text[i]); ++i, ++digits) {
    khz = khz * 10 + static_cast<uint64_t>(text[i] - '0');
    // Checking after each digit keeps the 64-bit value from overflowing, however long the number
    // is.
    if (khz > 0xFFFFFFFFull) return 0;
  }
  while (i < len && (IsBlank(text[i]) || text[i] == '\n' || text[i] == '\r')) ++i;
  // Rejects text without digits and text with anything but white space after the number.
  if (digits == 0 || i != len) return 0;
  // Adding 500 rounds to the nearest MHz: 2399600 gives 2400.
  return static_cast<uint32_t>((khz + 500) / 1000);
}

uint32_t ParseCpuinfoMhz(const char* text, size_t len) {
  static const char kKey[] = "cpu MHz";
  const size_t keyLen = sizeof(kKey) - 1;
  size_t line = 0;
  while (line < len) {
    size_t end = line;
    while (end < len && text[end] != '\n') ++end;
    // The first line that starts with the key decides the result, even if it is malformed. With
    // the value 2399.998, whole is 2399 and the first decimal, 9, raises it to 2400.
    if (end - line >= keyLen && std::memcmp(text + line, kKey, keyLen) == 0) {
      size_t i = line + keyLen;
      while (i < end && IsBlank(text[i])) ++i;
      if (i >= end || text[i] != ':') return 0;
      ++i;
      while (i < end && IsBlank(text[i])) ++i;
      uint64_t whole = 0;
      size_t digits = 0;
      for (; i < end && IsDigit(text[i]); ++i, ++digits) {
        whole = whole * 10 + static_cast<uint64_t>(text[i] - '0');
        if (whole > 0xFFFFFFFFull) return 0;
      }
      if (digits == 0) return 0;
      // Round by the first decimal.
      if (i + 1 < end && text[i] == '.' && IsDigit(text[i + 1]) && text[i + 1] >= '5') ++whole;
      // Rounding up can push 4294967295 past 32 bits, so the limit is tested again.
      return whole > 0xFFFFFFFFull ? 0 : static_cast<uint32_t>(whole);
    }
    line = end + 1;
  }
  return 0;
}

uint32_t SystemProcessorMhz() {
  char buffer[64];
  static const char* const kFreqFiles[] = {
      "/sys/devices/system/cpu/cpu0/cpufreq/base_frequency",
      "/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq",
  };
  for (const char* path : kFreqFiles) {
    size_t n = ReadSmallFile(path, buffer, sizeof(buffer));
    // A read that fills the buffer may have been cut short, so it counts as unusable.
    uint32_t mhz = n > 0 && n < sizeof(buffer) ? ParseCpufreqKhz(buffer, n) : 0;
    if (mhz) return mhz;
  }
  // The first processor's block comes first; 16 KiB holds it comfortably.
  static char info[16384];
  size_t n = ReadSmallFile("/proc/cpuinfo", info, sizeof(info));
  return ParseCpuinfoMhz(info, n);
}

}  // namespace os
