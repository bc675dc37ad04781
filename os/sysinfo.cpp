#include "os/sysinfo.h"

#include <SDL.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace os {

namespace {
int g_waveOverride = -1;
}  // namespace

uint64_t PhysicalMemoryBytes() {
  long pages = sysconf(_SC_PHYS_PAGES);
  long size = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || size <= 0) return 0;
  return static_cast<uint64_t>(pages) * static_cast<uint64_t>(size);
}

int WaveOutputDeviceCount() {
  if (g_waveOverride >= 0) return g_waveOverride;
  const bool wasUp = SDL_WasInit(SDL_INIT_AUDIO) != 0;
  if (!wasUp && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return 0;
  int count = SDL_GetNumAudioDevices(0);
  if (count < 0) count = 1;  // the driver cannot count but has a default device
  if (!wasUp) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  return count;
}

void SetWaveOutputDeviceCount(int count) { g_waveOverride = count < 0 ? -1 : count; }

bool CanMapMemory(uint64_t bytes) {
  if (bytes == 0 || bytes > SIZE_MAX) return false;
  const size_t length = static_cast<size_t>(bytes);
  void* view = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (view == MAP_FAILED) return false;
  // The first page is written so that the view is known to be writable.
  static_cast<volatile unsigned char*>(view)[0] = 1;
  munmap(view, length);
  return true;
}

}  // namespace os
