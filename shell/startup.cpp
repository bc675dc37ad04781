/*
 * Fits the heap to the machine's physical memory, starts the platform services on it and puts up a
 * system message when a check on the machine fails. APP_startupChecks drives the first part:
 * display modes, APP_startPlatform, video, then the colour depth, DirectX and page file checks.
 * APP_collectSystemInfo fills the shared SystemInfo record and ends with the graphics card check.
 * The chosen budget stays in g_budget for APP_getHeapBudget until APP_resetStartupState clears it.
 */
#include "shell/startup.h"

#include <cstdio>
#include <iterator>

#include "os/glprobe.h"
#include "os/sysinfo.h"
#include "os/window.h"
#include "platform/allocator.h"
#include "platform/cpu.h"
#include "platform/exit.h"
#include "platform/filedevice.h"
#include "platform/font.h"
#include "platform/memory.h"
#include "platform/print.h"
#include "platform/settings.h"
#include "platform/thread.h"
#include "platform/timer.h"
#include "platform/window.h"
#include "render/sgr/display.h"
#include "render/sgr/quirks.h"
#include "shell/diag.h"
#include "shell/display.h"
#include "shell/langchoice.h"
#include "shell/sysmsg.h"

namespace {

SystemInfo g_info;
uint32_t g_budget = 0;

SettingsStore* S() { return SettingsStore::Instance(); }

// Shows system message index; "{0}" in its text becomes the number.
int SystemMessage(int index, int number, int buttons, int kind) {
  const char16_t* text = SYSMSG_getText(index, nullptr);
  char16_t filled[1024];
  size_t out = 0;
  char digits[16];
  std::snprintf(digits, sizeof(digits), "%d", number);
  // The bound keeps one place for the terminator, so a text is cut at 1023 characters; a null text
  // gives an empty message.
  for (const char16_t* p = text; p && *p && out + 1 < std::size(filled); ++p) {
    if (p[0] == u'{' && p[1] == u'0' && p[2] == u'}') {
      for (const char* d = digits; *d && out + 1 < std::size(filled); ++d)
        filled[out++] = static_cast<char16_t>(*d);
      // Skips two characters here and the third with the loop's ++p, so with number 280 "{0} MB"
      // becomes "280 MB".
      p += 2;
    } else {
      filled[out++] = *p;
    }
  }
  filled[out] = 0;
  return SYSMSG_show(nullptr, filled, buttons, kind);
}

}  // namespace

SystemInfo& APP_systemInfo() { return g_info; }

HeapPlan APP_planHeap(int physicalMB) {
  HeapPlan plan;
  if (physicalMB <= 70) {
    plan.budget = 0x2900000u + 0xA00000u;
    plan.texturePool = 0x600000u;
    plan.halfSizeTextures = true;
  } else {
    plan.budget = 0x2900000u + 0x2200000u;
    plan.texturePool = 0x1200000u;
    plan.halfSizeTextures = false;
  }
  return plan;
}

uint32_t APP_getHeapBudget() { return g_budget; }

void APP_startPlatform() {
  PRINT_init();
  THREAD_setmainthread();
  const int physicalMB = static_cast<int>(os::PhysicalMemoryBytes() >> 20);
  const HeapPlan plan = APP_planHeap(physicalMB);
  // Set for small machines only; otherwise the setting keeps whatever value it had.
  if (plan.halfSizeTextures) S()->SetInt("HALFSIZE_TEXTURES", 1);
  SGR_setTexturePoolSize(plan.texturePool);
  g_budget = plan.budget;
  // The mapping is larger than the budget: a 64 MB machine gets 51 MiB for the game plus 16 MiB of
  // library room, 67 MiB in all, while g_budget keeps the 51.
  if (!NuvelMemory::Startup(static_cast<size_t>(plan.budget) + APP_SYSTEMLIBRARYROOM)) {
    fatalerror("APP_startPlatform - CANNOT MAP THE MAIN HEAP\n");
  }
  MEMLOG_init(false);
  TIMER_init(0);
  // The file system allocates through the platform's system-file tags
  // ("SYSTEM::FILE::" for tags without "::") and MEM_free.
  FILESYS_setallochooks(MEM_allocsystemfile, MEM_free);
  FILESYS_init(0, 0, 0);
  removeexithandler(MEM_shutdown);
  removeexithandler(FONT_unregistertype);
}

void APP_startupChecks() {
  APP_initDisplayModes();
  APP_startPlatform();
  APP_setFocusLost(0);
  setkeyhookcallback(1, nullptr);
  if (!os::IsVideoUp()) os::InitVideo();
  const int depth = os::DesktopColourDepth();
  // A depth of 0 or less passes, as do 8 bits and up; 1 to 7 bits are refused.
  if (depth >= 1 && depth <= 7) SystemMessage(SYSMSG_COLOURDEPTH, 0, SYSMSG_BUTTONS_OK, SYSMSG_KIND_FATAL);
  if (APP_getDirectXVersion() <= 2048) SystemMessage(SYSMSG_DIRECTX, 0, SYSMSG_BUTTONS_OK, SYSMSG_KIND_FATAL);
  APP_checkPageFile(APP_PAGEFILEMEGABYTES);
}

bool APP_checkPageFile(int megabytes) {
  if (megabytes <= 0) return true;
  for (;;) {
    // Widened before the shift, since 2048 MB or more would overflow an int.
    if (os::CanMapMemory(static_cast<uint64_t>(megabytes) << 20)) return true;
    // Retry or cancel; cancel leaves the program.
    if (SystemMessage(SYSMSG_PAGEFILE, megabytes, SYSMSG_BUTTONS_RETRYCANCEL, SYSMSG_KIND_CANCELEXITS) !=
        SYSMSG_RETRY) {
      return false;
    }
  }
}

void APP_collectSystemInfo() {
  CPU_detect();
  const CpuInfo* cpu = CPU_getinfo();
  g_info.processorMHz = static_cast<int>(cpu->clockHz / 1000000u);
  g_info.processorKind = cpu->amd ? 1 : cpu->cyrix ? 2 : 0;
  g_info.tscUsable = cpu->tsc ? 1 : 0;
  g_info.constant4 = 4;
  g_info.physicalMB = static_cast<int>(os::PhysicalMemoryBytes() >> 20);
  SGR_setWindowed(S()->GetInt("WINDOWED"));
  SGR_applyCardQuirks();
  APP_checkGraphicsCard();
}

bool APP_checkGraphicsCard() {
  if (SGR_isCardSupported()) return true;
  // Without the language database no message is shown and the caller just gets false.
  if (LANG_isDatabaseAvailable()) {
    SystemMessage(SYSMSG_GRAPHICSCARD, 0, SYSMSG_BUTTONS_OK, SYSMSG_KIND_FATAL);
  }
  return false;
}

void APP_resetStartupState() {
  g_info = SystemInfo{};
  g_budget = 0;
}
