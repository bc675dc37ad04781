// The player figures: the render manager's sub-module for the 25 figures on
// the pitch (RM_vars.player[i]: 0..10 home, 11..21 away, 22 the referee,
// 23 and 24 the linesmen).
//
// The match scene has one object per figure whose post-load and render
// functions are RMPLAYER_init and RMPLAYER_render and whose argument is the
// figure's record. When the scene's first pass creates such an object the
// scene renderer hands it to RMPLAYER_registerModel, which keeps it as
// figure i's model (i = the record's place in RM_vars.player). The init
// finds the figure's levels of detail (four body levels in level group 0,
// three head levels in group 1) and sets each model's bone count: 51 for
// the high body and the front end's figure, 26 for the others.
//
// Each frame RMPLAYER_beginFrame takes the view-projection and projects the
// ball to the virtual screen; RMPLAYER_render then, for a visible figure,
// projects its hard shadows, decides whether to pose it this frame (the
// throttle, RMPLAYER_shouldPose), poses it through RM_poseFigure into the
// animation system's shared pose buffer and turns that into the record's
// `pose` (the skinning matrices, transposed: column 3 holds a bone's
// translation), and lights it from the lighting cache. Posing reads the
// match and never writes it: the pose buffer is evaluated from a copy of a
// body's state (REPLAY_poseEntity), so the match hash does not depend on
// what is drawn or how often.
//
// The throttle: a figure at its super-low body level that is not running
// (speed above 4.0) near the ball on screen is a candidate; a candidate
// skipped last frame is always posed, one posed last frame only once this
// frame has skipped half of last frame's candidates (a half rounds to the
// even neighbour). Everyone else visible is posed every frame, and everyone
// is while an online connection existed at set-up or in the front end.
//
// Lighting: each figure's irradiance block comes from a 25-entry cache keyed
// by its record, computed on every second frame and reused in between; a
// camera style or shot change makes every entry stale.
//
// Main thread only. Nothing here allocates: a frame only writes the
// records and the module's fixed state.
#pragma once

#include <cstdint>

#include "platform/math.h"
#include "render/rm/varblock.h"

struct SGRObject;
struct SGSMScene;
namespace Animation {
struct RestBone;
}

constexpr int RMPLAYER_FIGURES = RM_PLAYER_RECORDS;
constexpr int RMPLAYER_BODY_LEVELS = 4;  // high, medium, low, super low
constexpr int RMPLAYER_HEAD_LEVELS = 3;  // high, medium, low
constexpr int RMPLAYER_LOD_PAIRS = 9;
constexpr int RMPLAYER_LIGHT_FLOATS = 40;

// The pose callback of the front end's player screens: figure index, pose
// buffer (two pose records), full flag (all 51 bones).
using RMPoseCallback = void (*)(int figure, void* poseBuffer, int full);

struct RMPlayerLightEntry {
  const RMPlayerRecord* key;
  float block[RMPLAYER_LIGHT_FLOATS];
  uint8_t fresh;
};

struct RMPlayerState {
  SGRObject* models[RMPLAYER_FIGURES];
  int bodyLevels[RMPLAYER_FIGURES][RMPLAYER_BODY_LEVELS];
  int headLevels[RMPLAYER_FIGURES][RMPLAYER_HEAD_LEVELS];
  MathVec4 screen[RMPLAYER_FIGURES];
  float halfWidth, halfHeight;
  MathMat4 viewProjection;
  MathVec4 ballScreen;
  // The throttle's constants: radius round the ball, the two margins, the
  // speed a running figure exceeds.
  float nearRadius, marginX, marginY, speedThreshold;
  int candidates, candidatesLast, skipped;
  int alwaysPose;
  RMPlayerLightEntry light[RMPLAYER_FIGURES];
  int lightCount;
  int cameraStyle, cameraShot;
  uint8_t overrideOn;
  uint8_t overrideSaved;  // the saved pairs hold the pairs of the first call
  RMLodRange savedPairs[RMPLAYER_LOD_PAIRS];
  RMPoseCallback poseCallback;
  // The foot bones' bind places and the rest pose they came from.
  MathVec3 footBinds[2];
  const void* footBindsFrom;
};

// The module's state (tests read and set it).
RMPlayerState& RMPLAYER_state();
// Everything back to its start, the lighting cache and callback included.
void RMPLAYER_reset();

// ---- the render manager's calls ---------------------------------------------
// The back-end enter: the soft shadows' configuration callback, the 18 level
// settings bound (a missing key keeps the world view's value), the
// throttle's constants from the virtual screen, the always-pose flag
// (ONLINE_isConnected), the level override's events (88 off, 166 on).
void RMPLAYER_setup();
// The enter makes the jersey numbers and queues every dirty game face
// (render/face/gameface.h, keeping the old pages); the leave frees both;
// nothing else is kept between matches.
void RMPLAYER_enter();
void RMPLAYER_leave();
// Puts the figure's face on figure i's model: while the front end runs,
// the front end's composed face; otherwise the match face, when it is
// finished and dirty (a figure without a game face keeps its head's own).
void RMPLAYER_applyFigureFace(RMPlayerRecord* record, int figure);
// Before the scene is drawn: the replay system's pose parameter (0.02 while
// the ball is in play and no replay plays, else 0), the view-projection and
// the ball's screen position; this frame's throttle counters start.
void RMPLAYER_beginFrame();
// For each record without a game face: when the scene has no model file for
// its (head, hair, nHighLOD) arguments, or the record asks for the generic
// head, its generic head set replaces the six head and hair ids.
void RMPLAYER_queryHeadAssets(SGSMScene* scene);

// ---- the scene's calls ---------------------------------------------------------
// The first pass: the object becomes the model of the figure whose record
// is the argument (an argument that is no figure record is ignored).
void RMPLAYER_registerModel(SGRObject* object, void* record);
void RMPLAYER_init(SGRObject* object, void* record);
void RMPLAYER_render(SGRObject* object, void* record);

// ---- the steps, for their callers and tests -------------------------------------
// Whether the figure is posed this frame (see the throttle above); counts a
// candidate, and reads the figure's match speed through RMPLAYER_figureSpeed.
bool RMPLAYER_shouldPose(RMPlayerRecord* record, int figure, int bodyLevel);
// The speed the throttle reads: 5.0 for the officials, else the speed of the
// root controller of the player's match body (0 without a body). Tests may
// point it elsewhere.
extern float (*RMPLAYER_figureSpeed)(int figure);
// Figure i posed into the pose buffer: through the pose callback when one is
// set, else from its match body (players by team and place, the referee
// from the playback state's entity 24, the linesmen from 22 and 23); the
// record's four card flags cleared unless a presentation script runs.
void RM_poseFigure(int figure, void* poseBuffer, int full);
void RM_setPoseCallback(RMPoseCallback callback);
// The hard shadow k's flattening matrix for a figure (or the ball) at
// `position`: a figure-local point lands on the ground (y = 0) along the
// light, moved to the position. At night the light is a point light (the
// direction from the position to it), by day a direction.
void RM_computeShadowMatrix(int shadow, const MathVec3& position, MathMat4* out);
// A figure's pose is in its own frame: the shadow body is turned and scaled
// by the figure's transform (its 3 x 3 part) before the shadow matrix
// flattens it, so `shadow` becomes that part times `shadow`.
void RMPLAYER_orientShadow(const MathMat4& transform, MathMat4* shadow);
// The bind places (model space) of the foot bones 21 and 25 in a rest pose
// of the body's 26 bones.
void RMPLAYER_footBindPlaces(const Animation::RestBone* rest, MathVec3 out[2]);
// A foot point: the joint at `bind` carried by the bone's skinning matrix
// (transposed: column 3 its translation), then placed by `transform`. With
// matrices that carry the skeleton's inverse binds `bind` is the bone's
// bind place; with plain bone matrices it is the origin.
MathVec3 RMPLAYER_footPoint(const MathMat4& bone, const MathVec3& bind, const MathMat4& transform);
// The decal meshes ("decal_...", drawn by the skinned decal method) of the
// figure object's models blend by alpha over the kit, with an alpha test
// (texels above RMPLAYER_DECAL_ALPHA), so they show only the lit texels of
// the name, number and dirt pages put over them.
constexpr int RMPLAYER_DECAL_ALPHA = 0x10;
void RMPLAYER_allowDecalsClear(SGRObject* object);
// Lights the object from the cache entry of `key` (see above).
void RMPLAYER_applyCachedLighting(SGRObject* object, const RMPlayerRecord* key, const MathVec3& position,
                                  float scale);
// The level override (events 166 on, 88 off): on saves the nine level
// pairs once and puts the near pairs of the close-up camera in force; off
// puts the saved ones back; each change sets every model's levels again.
void RMPLAYER_setLodOverride(uint8_t on);

// ---- getters ---------------------------------------------------------------------
SGRObject* RMPLAYER_getModel(int figure);
SGRObject* const* RMPLAYER_getModels();
// k of the first body level equal to the model's selected level of group
// 0, or 3 when none is (a figure without a model reads 3).
int RMPLAYER_getLodIndex(int figure);
// The figure index of a record, or -1 for an address that is none.
int RMPLAYER_figureOf(const void* record);
