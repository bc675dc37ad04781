// Start-up checks: the platform start with a memory budget fitted to the
// machine, the system information, and the refusals of machines that cannot
// run the game (too few desktop colours, a graphics device too old, too
// little mappable memory, an unsupported graphics card).
#pragma once

#include <cstddef>
#include <cstdint>

// The system information record (filled by APP_collectSystemInfo).
struct SystemInfo {
  int processorMHz = 0;
  int processorKind = 0;  // 1 an AMD processor, 2 a Cyrix processor, else 0
  int tscUsable = 0;
  int constant4 = 4;
  int physicalMB = 0;
};
SystemInfo& APP_systemInfo();

// The heap budget for a machine with this much physical memory: 41 MiB plus
// 10 MiB (70 MB or less; then half-size textures and a 6 MiB texture pool)
// or 34 MiB (texture pool 18 MiB).
struct HeapPlan {
  uint32_t budget;
  uint32_t texturePool;
  bool halfSizeTextures;
};
HeapPlan APP_planHeap(int physicalMB);
// What the system libraries in the process (SDL, Mesa and its compiler,
// FreeType) take of the main heap through global new, added to the budget
// so that the game keeps the room its budget gives it. SDL with a GL
// context on Mesa's llvmpipe takes about 0.25 MB; the rest is room for the
// shader compiler and the font engine.
constexpr uint32_t APP_SYSTEMLIBRARYROOM = 16u << 20;
// The budget chosen by APP_startPlatform (the game's part), 0 before.
uint32_t APP_getHeapBudget();

void APP_startupChecks();
void APP_startPlatform();
void APP_collectSystemInfo();
bool APP_checkGraphicsCard();
// Maps megabytes of memory until it works or the user cancels (which leaves
// the program). True when the mapping could be made.
bool APP_checkPageFile(int megabytes);
constexpr int APP_PAGEFILEMEGABYTES = 280;

// Returns the module to its start (tests).
void APP_resetStartupState();
