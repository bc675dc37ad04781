// The seams' stand-in bodies. Each says what replaces it.
#include "shell/entry_seams.h"

#include <cstdio>

#include "os/window.h"
#include "platform/allocator.h"
#include "platform/cpu.h"
#include "platform/exit.h"
#include "platform/file.h"
#include "platform/filedevice.h"
#include "platform/memory.h"
#include "platform/print.h"
#include "platform/settings.h"
#include "platform/thread.h"
#include "platform/ticks.h"
#include "platform/timer.h"
#include "platform/window.h"
#include "shell/diag.h"
#include "shell/gamemain.h"
#include "shell/langchoice.h"
#include "shell/loop_input.h"

namespace entryseam {

// ---- input system: switched to INPUTSYS_command and the ControllerSideTable
// (shell/inputsys) once the input system lands -----------------------------
namespace {
int g_deviceSides[8] = {2, 2, 2, 2, 2, 2, 2, 2};
}  // namespace

void CreateSideTable() {}
void RefreshSideTable() {}
void FreeSideTable() {}
int InputCommand(int command, int) {
  // 2 samples the local record, 5 asks whether the input frame is complete:
  // the loop's input object answers both.
  if (command == 2) return LOOP_getInput()->SampleTick() ? 1 : 0;
  if (command == 5) return LOOP_getInput()->FrameComplete() ? 1 : 0;
  return 0;
}
void ClearSideAssignments() {
  for (int& side : g_deviceSides) side = 2;
}
void AssignLocalDeviceSide(int device, int side) {
  if (device >= 0 && device < 8) g_deviceSides[device] = side;
}
int LocalDeviceSide(int device) { return device >= 0 && device < 8 ? g_deviceSides[device] : 2; }
bool MachineDevicePlugged(int, int) { return false; }
void ClearIterationFlag() {}
void SetRandomInput(bool) {}

// ---- asynchronous loader: switched to AsynchLoader's requests
// (platform/asynchloader) once they land; until then loads run at once ------
bool LoaderRunning() { return false; }
void LoaderInitRequests(int) {}
void LoaderFreeRequests() {}
void LoaderFlush(ProgressFn progress) {
  if (progress) progress();
}

bool LoaderLoadFileAt(const char* path, void* block, uint32_t size, int) {
  return FILE_loadatquiet(path, block, static_cast<int32_t>(size)) == size;
}

void* AllocPrefixed(const char* prefix, const char* name, uint32_t size, uint32_t flags) {
  char tag[128];
  std::snprintf(tag, sizeof tag, "%s::%s", prefix ? prefix : "", name ? name : "");
  return MEM_alloc(tag, size, flags);
}

}  // namespace entryseam
