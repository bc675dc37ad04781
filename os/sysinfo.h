// Machine facts the start-up checks read: physical memory, the count of
// sound output devices, and whether a large anonymous mapping can be made.
#pragma once

#include <cstddef>
#include <cstdint>

namespace os {

// Physical memory in bytes (0 when unknown).
uint64_t PhysicalMemoryBytes();

// The number of sound output devices SDL's audio finds; 0 when audio cannot
// start. A driver that cannot count its devices but opens a default one
// counts as 1.
int WaveOutputDeviceCount();
// Tests: a fixed answer for WaveOutputDeviceCount (-1: ask SDL again).
void SetWaveOutputDeviceCount(int count);

// Maps bytes of anonymous shared read-write memory, writes to the view and
// releases it again; true when both the mapping and the view could be made.
bool CanMapMemory(uint64_t bytes);

}  // namespace os
