// The seams' stand-in bodies. Each says what replaces it.
#include "shell/entry_seams.h"

#include <cstdio>

#include "os/window.h"
#include "platform/allocator.h"
#include "platform/asynchloader.h"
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

// ---- asynchronous loader -----------------------------------------------------
// (the loader's requests are in the program: these pass straight on)

bool LoaderRunning() { return AsynchLoader::Instance() && AsynchLoader::Instance()->State() == 3; }
void LoaderInitRequests(int count) {
  if (AsynchLoader* loader = AsynchLoader::Instance()) loader->InitRequests(count);
}
void LoaderFreeRequests() {
  if (AsynchLoader* loader = AsynchLoader::Instance()) loader->FreeRequests();
}
void LoaderFlush(ProgressFn progress, bool holdFirstArchive) {
  if (AsynchLoader* loader = AsynchLoader::Instance()) loader->Flush(progress, !holdFirstArchive);
}

bool LoaderLoadFileAt(const char* path, void* block, uint32_t size, int priority) {
  AsynchLoader* loader = AsynchLoader::Instance();
  return loader && loader->LoadFileAt(path, block, size, priority, nullptr, 0) != 0;
}

void* AllocPrefixed(const char* prefix, const char* name, uint32_t size, uint32_t flags) {
  return MEM_allocprefixed(prefix, name, size, flags, 0, 0);
}

}  // namespace entryseam
