// The seams' stand-in bodies. Each says what replaces it.
#include "shell/entry_seams.h"

#include <cstdio>

#include "net/online.h"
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
#include "shell/inputsys.h"
#include "shell/langchoice.h"

namespace entryseam {

// ---- input system ------------------------------------------------------------

// The input system makes its side table at command 0 and frees it at
// command 1; these steps of the game main have nothing more to do.
void CreateSideTable() {}
void FreeSideTable() {}
void RefreshSideTable() {
  if (ControllerSideTable* table = INPUTSYS_getSideTable()) table->Update();
}
int InputCommand(int command, int argument) { return INPUTSYS_command(command, nullptr, argument); }
void ClearSideAssignments() { INPUTSYS_clearSideAssignments(); }
void AssignLocalDeviceSide(int device, int side) { INPUTSYS_assignLocalDeviceSide(device, side); }
int LocalDeviceSide(int device) { return INPUTSYS_getDeviceSide(ONLINE_getHostMachineId(), device); }

// Not yet an entry point of the input system: the per-iteration flag.
void ClearIterationFlag() {}
void SetRandomInput(bool on) { INPUTSYS_setRandomInput(on); }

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
