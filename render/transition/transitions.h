// Screen transitions: short pre-built 3-D animations played over the match
// picture (fades to and from black, a cross-fade from a grab of the last
// picture, logo sweeps), each a transition viewer file (tvbfile.h).
//
// RMTransitions_load (back-end enter) queues the files of the 17 x 2 table
// of types and variants; the loader's callbacks store each file in its
// cells. RMTransitions_start grabs the screen (unless an in-game menu is
// open), stops the running transition, and, when the cell holds a file,
// unpacks it (when packed) under "PRES::transition", fixes its tree up,
// checks it, posts match event 145 {sound parameter, duration truncated}
// (heard by the audio's stings; no match module listens) and creates the
// viewer, which RMTransitions_update (every back-end frame) advances at 60
// animation frames a second by the render side's timer (render/rm/rmtimer.h:
// on the loop's virtual clock, one frame a loop frame) and draws. Without hold a
// transition ends by itself on the update after one that asked for a frame
// at or past its frame count; with hold it keeps its last frame until the
// next start or the back-end leave.
//
// Nothing here reads or writes match state: the match hash does not depend
// on transitions. After a start, updates allocate nothing. Main thread
// only; the load callbacks run in the loader's service on the main thread.
#pragma once

#include <cstdint>

constexpr int RMTRANSITION_TYPES = 17;
constexpr int RMTRANSITION_VARIANTS = 2;
// The match event a start posts, and its payload.
constexpr int RMTRANSITION_EVENT = 145;
struct RMTransitionEvent {
  int32_t soundParameter;
  int32_t duration;  // the start's duration, truncated
};

void RMTransitions_load();
// type 0..16, variant 0 or 1; duration only passes into the event; hold
// non-zero keeps the last frame. A type or variant outside the table only
// stops the running transition.
void RMTransitions_start(int type, int variant, float duration, uint8_t hold);
void RMTransitions_play(int type, float duration, uint8_t hold);
// The running viewer's frame count, -1 when none runs.
int RMTransitions_getState();
void RMTransitions_update();
// Releases every loaded file, stops the running transition.
void RMTransitions_leave();
// Stops the running transition (the scene's completion: nothing started
// before the scene was whole keeps running over it).
void RMTransitions_clearPending();

// ---- ours: tests and diagnostics ---------------------------------------------------
// The file name queued for a cell (null for none) and its sound parameter.
const char* RMTransitions_cellFile(int type, int variant);
int RMTransitions_soundParameter(int type, int variant);
// Whether the cell's file has arrived.
bool RMTransitions_cellLoaded(int type, int variant);
// A cell's file handed over directly (tests; the loader's callback does the
// same): null empties it.
void RMTransitions_setCellData(int type, int variant, void* data, uint32_t bytes);
// The running transition's last frame drawn, -1 when none runs.
int RMTransitions_lastFrameDrawn();
// Meshes drawn by the last update (after the reader's checks).
int RMTransitions_meshesDrawn();
