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

namespace {
// The heap budget until the start-up checks fit it to the machine: 41 MiB
// plus 34 MiB, with room for the system libraries that share global new.
constexpr uint32_t kHeapBudget = (41u + 34u + 48u) << 20;
uint32_t g_heapBudget = 0;
}  // namespace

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
void InstallVibrationCallback() {}

// ---- application shell: switched to shell/config, shell/app, shell/display
// and shell/startup once they land --------------------------------------------
void CreateSettingsStore() {
  SettingsStore* store = SettingsStore::Instance();
  if (!store->IsInitialised()) store->Init(SETTINGS_MAXKEYS, SETTINGS_block, SETTINGS_BLOCKSIZE);
}

void LoadStartupSettings() {
  SettingsStore::Instance()->SetFromArgs(GAME_argumentCount() - 1,
                                         const_cast<const char* const*>(GAME_argumentVector() + 1), nullptr);
  // The platform start (the start-up checks' part).
  PRINT_init();
  THREAD_setmainthread();
  SYNCTASK_init();
  CPU_detect();
  if (NuvelMemory::Instance() == nullptr && !NuvelMemory::Startup(kHeapBudget))
    fatalerror("APP_startPlatform - CANNOT MAP THE MAIN HEAP\n");
  g_heapBudget = kHeapBudget;
  MEMLOG_init(false);
  TIMER_init(0);
  FILESYS_setallochooks(MEM_allocsystemfile, MEM_free);
  if (!FILESYS_isinitialized()) FILESYS_init(0, 0, 0);
  // The heaps outlive the exit handlers: static objects (the language
  // database's strings) give their blocks back after them.
  removeexithandler(MEM_shutdown);
}

void StoreHeapBudget() { Settings_SetInt("MEM_TOTAL_ALLOC", static_cast<int>(g_heapBudget)); }

void LoadIniArchives() {
  SettingsStore::Instance()->LoadIniArchive("data\\cmn\\ini.big");
  SettingsStore::Instance()->LoadIniArchive("data\\cmn\\ini_pc.big");
}

void LoadIniFiles() {}

void FinishStartupSettings() {
  SettingsStore::Instance()->SetFromArgs(GAME_argumentCount() - 1,
                                         const_cast<const char* const*>(GAME_argumentVector() + 1), nullptr);
  // The main window: the window layer's own (SDL's dummy driver without a
  // display).
  if (!os::IsVideoUp()) os::InitVideo();
  openmainwindow(640, 480, 0);
}

void ApplySoakPresets() {}
void ChooseTextLanguage() { LANG_chooseTextLanguage(); }
void BindOptions() {}
void AppStartup() {}
void EnterFrontEndPresentation() {}
void EnterMatchPresentation() {}
void MatchCursorAndDisplay() {}
void ApplyRenderConfig() {}
void ShowCursor(bool shown) {
  if (os::IsVideoUp()) os::ShowPointer(shown);
}
void ScoreSubmissionTick() {}
void AddCommFocusCallback() {}
void RemoveCommFocusCallback() {}
void SetLocaleOptions() {}
void RemoveFocusTask() {}
void RemoveShellFocusCallback() {}
void RestoreSystemParameters() {}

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
