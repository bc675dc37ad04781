// The replay system's posing of a figure, as the player figures' renderer
// calls it: entity n (the playback state's order: 0-10 the home side, 11-21
// the away side, 22 and 23 the linesmen, 24 the referee) posed into the
// shared pose buffer, and the pose parameter the replay system passes on
// when it poses entities again.
//
// Stand-in until match presentation is built: while the replay after a
// goal plays (presentation/standin_replayplay.h) an entity is posed from
// his state records in the ring's two frames about the playback time
// (Animation::PoseRecordFromStateRecords at the fraction between them,
// the pose parameter its tolerance; a figure whose record plays nothing
// stands at rest turned to his recorded heading; one without a record at
// rest). Otherwise an entity is posed from its live body. The body's pose is read as the
// renderers look at it (AnimatedBody::ViewPoseMatrices, which leaves the
// body and everything the match reads as it was) and written back into the
// first pose record of the buffer as bone records: scale 1, each body bone's
// rotation and translation relative to its parent, the root's translation
// relative to the body's position (the renderer places the figure there).
// With the full flag the face and hands stand at the figure's rest pose.
// Without a body every bone stands at rest. The first call is noted in the
// stand-in log.
#pragma once

#include "anim/bodyfwd.h"

void REPLAY_poseEntity(int entity, void* poseBuffer, PlayerBody* body, int full);
// Stored; 0.02 until set.
void REPLAY_setPoseParameter(float value);
float REPLAY_getPoseParameter();
