// The phase changes' and the game main's calls into the input system and
// the asynchronous loader, in one place. Most pass straight on to
// INPUTSYS_command and its functions and to System::AsynchLoader; one is a
// seam over an entry point the input system does not have yet (marked
// below). Each seam names the call it stands for;
// it is switched to that call once the module is in the program, and until
// then gives the least behaviour the game needs to run.
#pragma once

#include <cstdint>

namespace entryseam {

// ---- input system ------------------------------------------------------------
// ControllerSideTable: created at start-up, refreshed before each tick of
// both loops, freed at shutdown.
void CreateSideTable();
void RefreshSideTable();
void FreeSideTable();
// INPUTSYS_command (command, argument).
int InputCommand(int command, int argument);
void ClearSideAssignments();  // INPUTSYS_clearSideAssignments
// INPUTSYS_assignLocalDeviceSide (device, side: 0 home, 1 away).
void AssignLocalDeviceSide(int device, int side);
// The side of a local device (2: none), as INPUTSYS_getDeviceSide.
int LocalDeviceSide(int device);
// SEAM: the input system's per-iteration flag (cleared by the match loop).
void ClearIterationFlag();
// The input system's random-input flag (INPUTSYS_setRandomInput).
void SetRandomInput(bool on);

// ---- asynchronous loader -----------------------------------------------------
// Whether the loader is in its running state (3).
bool LoaderRunning();
void LoaderInitRequests(int count);  // AsynchLoader::InitRequests
void LoaderFreeRequests();           // AsynchLoader::FreeRequests
using ProgressFn = void (*)();
// AsynchLoader::Flush: completes every queued load, calling the progress
// function between them; the index's first archive held in memory
// meanwhile when asked.
void LoaderFlush(ProgressFn progress, bool holdFirstArchive);
// AsynchLoader::LoadFileAt: queues the load of a data file into the block
// (priority: smaller is more urgent). False when it cannot be queued.
bool LoaderLoadFileAt(const char* path, void* block, uint32_t size, int priority);
// MEM_allocprefixed: a block tagged prefix "::" name.
void* AllocPrefixed(const char* prefix, const char* name, uint32_t size, uint32_t flags);

}  // namespace entryseam
