// Match presentation services that the shell calls: the camera, the in-match
// director, the presentation script player and the replay manager.
//
// Stand-in until match presentation is built: the calls are counted and
// their answers come from PRESENTATION_standin(). The replay manager keeps a
// frame position so that stepping a replay reaches its ends.
#pragma once

#include <cstdint>

// Camera.
void CAMERA_update(float timeStep);
void CAMERA_setShot(int shot, int argument);
void CAMERA_setStyle(int style);
int CAMERA_getShot();  // 0 without a camera system; 25 blocks hot keys and interrupts
// The style last set; 5 (the camera system's own answer without one) before.
int CAMERA_getStyle();
// Whether the shot's camera looks from the far (east) touch line: the
// stadium effects on the stands behind it are not drawn. The stand-in's
// broadcast camera stays on the west line.
bool CAMERA_isReverseAngle();
// The camera's value of the pitch's render switch (0: none set, the
// pitch's own value holds).
int CAMERA_getPitchKValue();

// In-match director.
void DIRECTOR_init();
void DIRECTOR_reset();
void DIRECTOR_update();
bool DIRECTOR_isSequenceActive();
bool DIRECTOR_isPaused();
// The director holds the screen black from its start (DIRECTOR_init) until
// its first update, and while its black-screen switch is on.
bool DIRECTOR_isScreenBlack();
// Whether the director shows the HUD's player markers and pop-ups.
bool DIRECTOR_isDisplayEnabled();
// The director's debug ticker, drawn over the match picture (nothing yet).
void DIRECTOR_drawDebugTicker();

// Presentation script player.
void PRES_init();
void PRES_shutdown();
void PRES_update();
bool PRES_isBusy();
bool PRES_isRunning();
bool PRES_hasNoSceneOverrides();
// The scripts' figure-scaling switch: figures drawn at their own heights
// (on until a script turns it off).
bool PRES_isFigureScalingOn();

// Replay manager.
void REPLAY_init(int bufferBytes, int unused);
void REPLAY_shutdown();
void REPLAY_reset();
void REPLAY_update();
bool REPLAY_isPlaying();
// Starts playing the replay id (-1: the latest) at its last frame; returns
// its frame count.
int REPLAY_startPlayback(int id);
void REPLAY_stopPlayback(int id);
// Steps the playing replay by frames (negative: backwards); true at an end.
bool REPLAY_step(float frames);
void REPLAY_clearHighlights();
// A saved replay record handed in by the front end's replay screen: the
// stand-in keeps no saved highlights, so it counts the call and refuses
// (false); the replay manager's own issue plays it.
struct ReplayBufferRecord;
bool REPLAY_loadBuffer(const ReplayBufferRecord* record);
// The frame count of the replay playing (REPLAY_startPlayback's), 0 when
// none plays.
int REPLAY_getFrameCount();

// ---- stand-in controls (tests and tools) -----------------------------------
struct PresentationStandin {
  // Answers.
  bool presBusy = false;
  bool presRunning = false;
  bool presNoSceneOverrides = true;
  bool figureScaling = true;
  bool directorSequenceActive = false;
  bool directorPaused = false;
  bool directorBlackSwitch = false;  // the black-screen switch
  bool directorDisplayEnabled = true;
  int cameraShot = 0;
  bool cameraReverseAngle = false;
  int pitchKValue = 0;
  int replayFrames = 100;  // frames of the replay REPLAY_startPlayback starts

  // State and counters.
  bool replayPlaying = false;
  bool directorStarting = false;  // from DIRECTOR_init to the first update
  float replayFrame = 0.0f;
  int replayBufferBytes = 0;
  int cameraUpdates = 0;
  float lastCameraStep = -1.0f;
  int cameraStyle = -1;
  int lastShot = -1, lastShotArgument = -1;
  int directorInits = 0, directorResets = 0, directorUpdates = 0;
  int presUpdates = 0;
  int replayInits = 0, replayShutdowns = 0, replayResets = 0, replayUpdates = 0;
  int replaySteps = 0, replayStops = 0, highlightClears = 0;
  int bufferLoads = 0;

  // Called with the operation's name on every call (null: none).
  void (*trace)(const char* name) = nullptr;
};
PresentationStandin& PRESENTATION_standin();
void PRESENTATION_standinReset();
