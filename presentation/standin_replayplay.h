// The replay after a goal: the director's replay, played from the replay
// ring (presentation/standin_replayring.h).
//
// Stand-in until match presentation is built: two seconds of match ticks
// after a goal in live play, the director asks the play control for a
// replay (match event 139: the shell pauses the match and switches to its
// replay play mode) and plays the ring's last five seconds of ticks back
// once, at the match's own pace (the tick rate's share of a tick every
// loop step), then hands back (event 133: the shell resumes the match
// where it stood). While it plays, the playback state (REPLAY_getState,
// REPLAY_getPlaybackTime) is the ring's frames about the playback time:
// the ball, the figures' places and the camera lerped between the two
// frames, the net record of the earlier one; REPLAY_poseEntity poses each
// figure from his two state records at the fraction between them, and the
// camera follows the replayed ball, given back its live aim at the end.
// A person's button ends it early (the play control takes the interrupt
// while a replay plays and posts match event 15). Analysis marks are drawn
// over it (presentation/standin_replaymarks.h).
//
// The match is paused for the whole replay and nothing of it is written:
// the replay reads the ring, the score and the clock. There is no replay
// online (the peers would have to pause together) or in a penalty
// shoot-out, and none outside live play, or with the setting (ours, for
// checks) "REPLAY_AFTER_GOAL" at 0. Everything it uses is made with
// the ring; playing allocates nothing.
#pragma once

#include <cstdint>

struct ReplayRingFrame;
namespace Animation::Bank {
class PartCache;
}  // namespace Animation::Bank

// Match ticks from a goal to its replay, and the replay's length.
constexpr int32_t REPLAY_GOALDELAYTICKS = 100;
constexpr int REPLAY_GOALREPLAYSECONDS = 5;

// Once a loop step (the director's update): notes a goal, starts its replay
// when its delay has passed, steps a replay that plays and ends it.
void REPLAY_watchGoals();
// Forgets the score seen and a goal waiting (the director's init and
// reset); a replay that plays ends.
void REPLAY_resetGoalWatch();
// Whether a replay after a goal plays (from its start until its end hands
// back).
bool REPLAY_standinPlaying();
// The playback time in match ticks while one plays, else 0.
float REPLAY_standinPlaybackTime();
// The ring's frames about the playback time: a at or before it, b the next
// (null at the replay's last frame), f the fraction from a to b. False
// when no replay plays or its frames are gone.
bool REPLAY_playbackFrames(const ReplayRingFrame** a, const ReplayRingFrame** b, float* f);
// The replayed ball's position at the playback time; false when no
// replay plays.
bool REPLAY_playbackBall(float out[3]);
// The replay's own part caches (four), made with the ring and emptied at
// its close; null while the ring is closed.
Animation::Bank::PartCache* REPLAY_playbackCaches();
// With the ring (REPLAY_ringOpen, REPLAY_ringClose); the open subscribes
// to the skip (event 15).
void REPLAY_playbackOpen();
void REPLAY_playbackClose();

// ---- stand-in control (tests and tools) -------------------------------------
// Shows the ring's frame of the tick as the replay does, without the play
// control, the camera or an end; a negative tick stops showing it.
void REPLAY_standinShowTick(float tick);
