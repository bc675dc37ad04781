#include "presentation/standin_presentation.h"

#include "match/core/servicelog.h"
#include "presentation/standin_cameraview.h"
#include "presentation/standin_crowdmood.h"
#include "presentation/standin_replayplay.h"
#include "presentation/standin_replayring.h"
#include "presentation/standin_transitioncues.h"

namespace {

// Allocated on the heap and not freed here, so the record outlives static destruction and late
// calls still find it.
PresentationStandin* g_pres = new PresentationStandin;

void Trace(const char* name) {
  if (g_pres->trace) g_pres->trace(name);
}

}  // namespace

void CAMERA_update(float timeStep) {
  Trace("CAMERA_update");
  ++g_pres->cameraUpdates;
  g_pres->lastCameraStep = timeStep;
  CAMERA_stepView(timeStep);
}

void CAMERA_setShot(int shot, int argument) {
  Trace("CAMERA_setShot");
  g_pres->lastShot = shot;
  g_pres->lastShotArgument = argument;
}

void CAMERA_setStyle(int style) {
  Trace("CAMERA_setStyle");
  g_pres->cameraStyle = style;
}

int CAMERA_getShot() { return g_pres->cameraShot; }
bool CAMERA_isReverseAngle() { return g_pres->cameraReverseAngle; }
int CAMERA_getPitchKValue() { return g_pres->pitchKValue; }
int CAMERA_getStyle() { return g_pres->cameraStyle < 0 ? 5 : g_pres->cameraStyle; }

void DIRECTOR_init() {
  Trace("DIRECTOR_init");
  ++g_pres->directorInits;
  // The screen counts as black from here until DIRECTOR_update clears the flag; DIRECTOR_reset
  // leaves it as it is.
  g_pres->directorStarting = true;
  DIRECTOR_resetCrowdMood();
  REPLAY_resetGoalWatch();
  DIRECTOR_resetTransitionCues();
}
void DIRECTOR_reset() {
  Trace("DIRECTOR_reset");
  ++g_pres->directorResets;
  DIRECTOR_resetCrowdMood();
  REPLAY_resetGoalWatch();
  DIRECTOR_resetTransitionCues();
}
void DIRECTOR_update() {
  Trace("DIRECTOR_update");
  ++g_pres->directorUpdates;
  g_pres->directorStarting = false;
  DIRECTOR_updateCrowdMood();
  REPLAY_watchGoals();
  DIRECTOR_cueTransitions();
}
bool DIRECTOR_isSequenceActive() { return g_pres->directorSequenceActive; }
bool DIRECTOR_isPaused() { return g_pres->directorPaused; }
bool DIRECTOR_isScreenBlack() { return g_pres->directorStarting || g_pres->directorBlackSwitch; }
bool DIRECTOR_isDisplayEnabled() { return g_pres->directorDisplayEnabled; }
void DIRECTOR_drawDebugTicker() { Trace("DIRECTOR_drawDebugTicker"); }

void PRES_init() { Trace("PRES_init"); }
void PRES_shutdown() { Trace("PRES_shutdown"); }
void PRES_update() {
  Trace("PRES_update");
  ++g_pres->presUpdates;
}
bool PRES_isBusy() { return g_pres->presBusy; }
bool PRES_isRunning() {
  STANDINCALLS_note("PRES_isRunning");
  return g_pres->presRunning;
}
bool PRES_hasNoSceneOverrides() { return g_pres->presNoSceneOverrides; }
bool PRES_isFigureScalingOn() { return g_pres->figureScaling; }

void REPLAY_init(int bufferBytes, int) {
  Trace("REPLAY_init");
  ++g_pres->replayInits;
  g_pres->replayBufferBytes = bufferBytes;
  REPLAY_ringOpen();
}
void REPLAY_shutdown() {
  Trace("REPLAY_shutdown");
  ++g_pres->replayShutdowns;
  g_pres->replayPlaying = false;
  REPLAY_ringClose();
}
void REPLAY_reset() {
  Trace("REPLAY_reset");
  ++g_pres->replayResets;
}
void REPLAY_update() {
  Trace("REPLAY_update");
  ++g_pres->replayUpdates;
  REPLAY_ringRecord();
}
bool REPLAY_isPlaying() { return g_pres->replayPlaying || REPLAY_standinPlaying(); }

int REPLAY_startPlayback(int) {
  Trace("REPLAY_startPlayback");
  g_pres->replayPlaying = true;
  // Frames count from 0, so 100 frames start at position 99.
  g_pres->replayFrame = static_cast<float>(g_pres->replayFrames - 1);  // starts at the latest frame
  return g_pres->replayFrames;
}

void REPLAY_stopPlayback(int) {
  Trace("REPLAY_stopPlayback");
  ++g_pres->replayStops;
  g_pres->replayPlaying = false;
}

// Moves the position and clamps it to 0 and the last frame, returning true when it lands on
// either. From 99 of 100 frames, a step of -1.5 gives 97.5 and false, while a step of 0 returns
// true at once. Reaching an end does not stop playback; that takes REPLAY_stopPlayback.
bool REPLAY_step(float frames) {
  Trace("REPLAY_step");
  ++g_pres->replaySteps;
  const float last = static_cast<float>(g_pres->replayFrames - 1);
  g_pres->replayFrame += frames;
  if (g_pres->replayFrame >= last) {
    g_pres->replayFrame = last;
    return true;
  }
  if (g_pres->replayFrame <= 0.0f) {
    g_pres->replayFrame = 0.0f;
    return true;
  }
  return false;
}

void REPLAY_clearHighlights() {
  Trace("REPLAY_clearHighlights");
  ++g_pres->highlightClears;
}

bool REPLAY_loadBuffer(const ReplayBufferRecord*) {
  Trace("REPLAY_loadBuffer");
  ++g_pres->bufferLoads;
  return false;
}

int REPLAY_getFrameCount() { return g_pres->replayPlaying ? g_pres->replayFrames : 0; }

PresentationStandin& PRESENTATION_standin() { return *g_pres; }
// Puts every answer and counter back to its default and drops the trace hook too. The camera view,
// crowd mood and recording ring keep their own state and are untouched.
void PRESENTATION_standinReset() { *g_pres = PresentationStandin{}; }
