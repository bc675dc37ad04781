// The processor: identification instruction, time-stamp counter, processor
// count and the clock rate the system reports.
#pragma once

#include <cstddef>
#include <cstdint>

namespace os {

// True when bit 21 of the flags register can be changed (the processor has
// the identification instruction).
bool HasCpuid();
// Runs the identification instruction for the leaf (sub-leaf 0); out holds
// the registers a, b, c, d in that order.
void Cpuid(uint32_t leaf, uint32_t out[4]);
// The 64-bit time-stamp counter.
uint64_t Rdtsc();
// Processors available to the process (at least 1).
int ProcessorCount();

// The processor's clock in MHz as the system reports it: the cpufreq base
// or highest frequency of processor 0, else the first "cpu MHz" line of
// /proc/cpuinfo. 0 when neither can be read.
uint32_t SystemProcessorMhz();

// Parsers of the two sources (text need not end in a zero byte). A cpufreq
// file holds one decimal number of kHz; the result is MHz, 0 for anything
// malformed. The cpuinfo parser takes the first "cpu MHz" line's value,
// rounded to whole MHz; 0 when there is none or it is malformed.
uint32_t ParseCpufreqKhz(const char* text, size_t len);
uint32_t ParseCpuinfoMhz(const char* text, size_t len);

}  // namespace os
