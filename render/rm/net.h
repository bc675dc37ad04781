// The goal nets: the render manager's sub-module that makes the nets bulge
// when the ball goes in, and hands drawing back to the scene's static nets
// while they hang at rest.
//
// One spring model (render/net/springnet.h) serves both goals: a contact at
// either end moves the single net, drawn at both. The ball's contact with
// the goal frame (match event 65) is turned into the net's own frame (x
// across the mouth, z from the goal line back, mirrored for the -z goal),
// its velocity cut to 50 a component, and pushed into the model; for five
// seconds after it the model steps every frame and the moving mesh is drawn
// at both goals, with the render variables net[WV_TEAM_HOME].bEnable and
// net[WV_TEAM_AWAY].bEnable at 0 so that the scene's static nets stay
// hidden. Then both go back to 1: that frame still draws the moving mesh,
// the next shows the static nets.
//
// During a replay or highlights the net follows the playback: every replay
// frame carries the last contact (RMNET_saveState), and the playback
// re-applies it at its tick, stepping the net by the playback's own time;
// a seek backwards, or over more than 600 ticks, puts the net back at rest
// first. A record more than 600 ticks old, or one holding a value that is
// not a number, is not applied.
//
// The module reads the match (its tick, the field record, the ball's
// contact) and writes none of it: only its own state and the two bEnable
// variables. It draws no random numbers. Everything is made at init; a
// frame allocates nothing. Main thread only.
#pragma once

#include <cstdint>

struct SGRObject;
class Springnet;

constexpr int RMNET_RECORDBYTES = 28;
constexpr int RMNET_CONTACTEVENT = 65;
constexpr int RMNET_REPLAYWINDOW = 600;  // ticks
constexpr float RMNET_MOTIONSECONDS = 5.0f;
constexpr float RMNET_MAXCONTACTSPEED = 50.0f;
constexpr float RMNET_CULLRADIUS = 240.0f;

// The scene's net object: init at its second load pass, render in its
// render group, purge with the scene. The object's first page set holds
// the texture "nett"; the argument is not read.
//
// Init: nothing but remembering it when "RMCONFIG_DATA/DISABLE_NET_PHYSICS"
// is non-zero. Otherwise it scales the rest shape (once per run), builds
// the model, subscribes to event 65, settles the model and keeps the
// settled shape as the rest shape, and makes the textured draw array (alpha
// blending, alpha test at 16). Without a draw array the net is drawn
// through the immediate path.
void RMNET_init(SGRObject* object, void* argument);
void RMNET_render(SGRObject* object, void* argument);
// Nothing when disabled; else the model is destroyed and the vertex
// buffers freed (the scene frees the draw array itself).
void RMNET_purge(SGRObject* object, void* argument);

// The replay frame's net record: the last contact's net-local position x,
// y, z and velocity x, y, z (little-endian floats) and its match tick
// (little-endian int32), at offsets 0, 12 and 24.
void RMNET_saveState(uint8_t record[RMNET_RECORDBYTES]);

// The contact handler (event 65: ball velocity, ball position, contact
// kind). A contact with no model (disabled, or after a purge) is ignored.
void RMNET_onContact(int id, const void* payload);

// ---- ours, for tests and tools ---------------------------------------------------
struct RMNetState {
  bool disabled;
  Springnet* model;
  bool hasDrawArray;
  float contactPosition[3];
  float contactVelocity[3];
  int32_t contactTick;
  float motionTime;
  int32_t lastTick;
  float lastPlaybackTime;
  int32_t lastAppliedContactTick;
  bool meshDirty;
  float frameSeconds;  // what the last RMNET_render stepped the model by
  int netsDrawn;       // nets the last RMNET_render drew (0 to 2)
};
const RMNetState& RMNET_getState();
// The rest shape (149 x 3 floats) the model starts from and resets to.
const float* RMNET_getRest();
// The goal distance D: half the pitch's length less half the frame's 9.6.
float RMNET_goalDistance();
// Everything back to its state at program start (the once-per-run scale
// included); a live model is destroyed.
void RMNET_resetForTests();
