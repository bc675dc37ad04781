// The replay's per-tick frames: on every match tick the 25 figures' state
// records (their root controllers' SaveState, each in a slot of the
// replay's size) and the goal net's record (RMNET_saveState), with what
// the playback state shows besides (the camera's view, the ball, each
// figure's place and heading), kept in a ring that holds the last five
// seconds of ticks.
//
// Stand-in until match presentation is built: it records what the replay
// manager's per-tick snapshot will (presentation/standin_replayplay.h
// plays it back after a goal). The ring is made
// when the replay opens at match start (REPLAY_init) and given back at its
// shutdown; a tick writes into it and allocates nothing. Recording only
// reads: the bodies' SaveState leaves their controllers as they were, so
// the match runs the same with and without it.
#pragma once

#include <cstdint>

#include "anim/staterecord.h"
#include "presentation/standin_cameraview.h"
#include "presentation/standin_replaystate.h"

constexpr int REPLAY_RINGTICKS = 5 * 50;  // five seconds at the match's 50 ticks
constexpr uint32_t REPLAY_SLOTBYTES = Animation::STATE_SLOT_BYTES;

struct ReplayRingFrame {
  int32_t tick;  // the match tick it was taken after
  // Bytes of each entity's record; 0: no body stands for it.
  uint32_t bytes[REPLAY_ENTITIES];
  uint8_t records[REPLAY_ENTITIES][REPLAY_SLOTBYTES];
  uint8_t net[REPLAY_NETRECORDBYTES];
  // The playback state's other parts as the tick left them (the view as it
  // stood, the default one without a camera system).
  CameraView view;
  float ballPosition[3];
  float ballRotation[4];  // quaternion x, y, z, w
  float entities[REPLAY_ENTITIES][3];
  float headings[REPLAY_ENTITIES];  // turns: a record that poses nothing stands turned so
  uint8_t present[REPLAY_ENTITIES];
};

// Makes the ring (once; an open ring is emptied) and gives it back.
void REPLAY_ringOpen();
void REPLAY_ringClose();
// Takes the frame of the current match tick unless it holds it already (a
// paused step calls again without a tick); a tick earlier than the newest
// frame's is a new match and empties the ring first. Nothing without a
// ring.
void REPLAY_ringRecord();
// Frames held (0 to REPLAY_RINGTICKS) and frame `age` back from the newest
// (0 the newest); null past the frames held.
int REPLAY_ringFrames();
const ReplayRingFrame* REPLAY_ringFrame(int age);
// The ring's size in bytes (0 when closed) and the records cut to fit
// their slot since it opened.
uint32_t REPLAY_ringBytes();
uint64_t REPLAY_ringTrimmed();
