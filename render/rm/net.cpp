/*
 * Steps one spring model of a goal net and draws its mesh at both goals, switching the scene's
 * static nets off and on through the two bEnable variables. RMNET_init builds the model; until
 * then contacts are ignored and frames only enable the static nets. RMNET_onContact pushes the
 * model and restarts motionTime, and RMNET_render steps it by match ticks or playback time,
 * rewrites the vertices when meshDirty is set, and draws them. Particles stay in a net-local
 * frame, so goal distance and mirroring are applied on the way in and again on the way out.
 */
#include "render/rm/net.h"

#include <cmath>
#include <cstring>

#include "match/core/eventbus.h"
#include "match/core/field.h"
#include "match/core/matchstate.h"
#include "platform/memory.h"
#include "platform/settings.h"
#include "presentation/standin_replaystate.h"
#include "render/net/netmesh.h"
#include "render/net/springnet.h"
#include "render/rm/manager.h"
#include "render/rm/varblock.h"
#include "render/sgr/drawarray.h"
#include "render/sgr/grab.h"
#include "render/sgr/immediate.h"
#include "render/sgr/objects.h"
#include "render/sgr/texpool.h"
#include "shell/diag.h"
#include "shell/matchstep.h"

namespace {

constexpr const char* kNetBufferTag = "SGSM::env::RM_NET";
// The first letter goes in the top byte, so the code is 0x6E657474.
constexpr uint32_t kNetTextureCode = ('n' << 24) | ('e' << 16) | ('t' << 8) | 't';
constexpr int kNetAlphaReference = 16;
constexpr uint32_t kNetWhite = 0xFFFFFFFFu;
constexpr float kNetTicksPerSecond = 60.0f;
constexpr float kNetFrameStep = 1.0f / 60.0f;
constexpr float kNetLongestLiveStep = 0.5f;
constexpr int kNetPrimTriangleList = 1;
constexpr int kNetBlendAlpha = 0;
constexpr int kNetContactPayloadBytes = 28;

struct NetContactPayload {
  float velocity[3];
  float position[3];
  int32_t kind;  // the frame part; not read
};
// RMNET_onContact copies this many bytes out of the payload and the subscription names the same
// size, so the struct has to keep the event's layout: 3 + 3 + 1 words of 4 bytes make 28.
static_assert(sizeof(NetContactPayload) == kNetContactPayloadBytes);

// The rest shape and whether its once-per-run scale was applied: both live
// for the whole run (later matches start from the settled shape).
float g_netRest[NETMESH_PARTICLES * 3];
bool g_netRestScaled = false;

// Owns the model. The contact fields are written by live contacts alone, while the playback marks
// what it applied in lastAppliedContactTick. lastTick is shared: live frames leave the match tick
// in it, playback frames the playback tick.
RMNetState g_net{};
// Frames until the trace's bulge line (0: none asked), the seconds the
// model was stepped since the contact that asked for it, and the largest
// move from rest since then with its picture.
int g_bulgeTraceFrames = 0;
float g_bulgeTraceSeconds = 0.0f;
float g_bulgeTracePeak = 0.0f;
int g_bulgeTracePeakShot = 0;
constexpr int kBulgeTraceDelay = 10;
// Null selects the immediate path. The three buffers below belong to this module and are freed
// here; the array itself belongs to the renderer.
SGRDrawArray* g_netArray = nullptr;
float* g_netPositions = nullptr;  // 768 x 4 floats
float* g_netUVs = nullptr;        // 768 x 4 floats
uint32_t* g_netColours = nullptr;  // 768 words
SGRTextureRecord* g_netTexture = nullptr;

void NetSetEnables(int32_t value) {
  RM_vars.net[WV_TEAM_HOME].bEnable = value;
  RM_vars.net[WV_TEAM_AWAY].bEnable = value;
}

bool NetAnyEnabled() { return RM_vars.net[WV_TEAM_HOME].bEnable != 0 || RM_vars.net[WV_TEAM_AWAY].bEnable != 0; }
bool NetBothEnabled() { return RM_vars.net[WV_TEAM_HOME].bEnable == 1 && RM_vars.net[WV_TEAM_AWAY].bEnable == 1; }

// Some of the three can be null here, when one of the allocations in NetBuildDrawArray failed.
void NetFreeBuffers() {
  MEM_free(g_netPositions);
  MEM_free(g_netUVs);
  MEM_free(g_netColours);
  g_netPositions = g_netUVs = nullptr;
  g_netColours = nullptr;
}

// The playback's step can be zero or slightly negative, when its time moves back within one tick;
// the two sums count forward time only.
void NetStep(float seconds) {
  g_net.model->Update(seconds);
  if (seconds > 0.0f) {
    g_net.frameSeconds += seconds;
    g_bulgeTraceSeconds += seconds;
  }
}

void NetPush(const float position[3], const float velocity[3]) {
  g_net.model->ApplyImpulse(position, velocity);
}

// The traces name pictures by the number "SCREENSHOT_FRAME" takes: the
// frame being drawn is saved at its end, which counts it. A contact comes
// between frames; the first picture that shows it is the frame after the
// one already drawn.
int NetShotDrawn() { return SGR_getGrabFrameCount() + 1; }

// Starts the bulge trace at a contact (live or replayed).
void NetStartBulgeTrace() {
  if (!DIAG_traceOn()) return;
  g_bulgeTraceFrames = kBulgeTraceDelay;
  g_bulgeTraceSeconds = 0.0f;
  g_bulgeTracePeak = 0.0f;
  g_bulgeTracePeakShot = 0;
}

// Several vertices share one particle, so each looks its particle up in vertexParticle. The local
// z is negated because behind the goal line it is negative: a particle at z = -20 is written as
// +20, and NetMatrix then adds the goal distance.
void NetRewriteMesh() {
  const NetMeshTables& t = NETMESH_tables();
  const float* x = g_net.model->Positions();
  SGRDA_beginUpdate(g_netArray);
  for (int v = 0; v < NETMESH_VERTICES; ++v) {
    const float* p = x + 3 * t.vertexParticle[v];
    float* out = g_netPositions + 4 * v;
    out[0] = p[0];
    out[1] = p[1];
    out[2] = -p[2];
    out[3] = 1.0f;
  }
  SGRDA_endUpdate(g_netArray);
}

// Returns false with the buffers freed when an allocation or the array's creation fails, which
// leaves g_netArray null. The positions are only zeros here; meshDirty, set by RMNET_init, makes
// the first rendered frame fill them.
bool NetBuildDrawArray() {
  g_netPositions = static_cast<float*>(MEM_allocaligned(kNetBufferTag, NETMESH_VERTICES * 16, 16, 0, 0));
  g_netUVs = static_cast<float*>(MEM_allocaligned(kNetBufferTag, NETMESH_VERTICES * 16, 16, 0, 0));
  g_netColours = static_cast<uint32_t*>(MEM_allocaligned(kNetBufferTag, NETMESH_VERTICES * 4, 16, 0, 0));
  if (!g_netPositions || !g_netUVs || !g_netColours) {
    NetFreeBuffers();
    return false;
  }
  const NetMeshTables& t = NETMESH_tables();
  for (int v = 0; v < NETMESH_VERTICES; ++v) {
    float* uv = g_netUVs + 4 * v;
    uv[0] = t.vertexUV[2 * v];
    uv[1] = t.vertexUV[2 * v + 1];
    uv[2] = 1.0f;
    uv[3] = 1.0f;
    g_netColours[v] = kNetWhite;
    float* p = g_netPositions + 4 * v;
    p[0] = p[1] = p[2] = 0.0f;
    p[3] = 1.0f;
  }
  g_netArray = SGRDA_createTextured(g_netTexture, g_netUVs, g_netPositions, g_netColours);
  if (!g_netArray) {
    NetFreeBuffers();
    return false;
  }
  SGRDA_setPrimType(g_netArray, kNetPrimTriangleList);
  SGRDA_setBlendMode(g_netArray, kNetBlendAlpha);
  SGRDA_setAlphaTest(g_netArray, 1);
  SGRDA_setAlphaCompareValue(g_netArray, kNetAlphaReference);
  return true;
}

// Net 1 at +z (translation (0, 0, D)); net 2 at -z, x and z mirrored.
void NetMatrix(int net, float d, VORN::Matrix44* m) {
  m->SetIdentity();
  // Negating both x and z is a half turn about y, so the triangles keep their winding. With d
  // taken as 1000, a mesh vertex (30, 100, 20) lands at (30, 100, 1020) for net 0 and at (-30,
  // 100, -1020) for net 1.
  if (net == 1) {
    m->m[0][0] = -1.0f;
    m->m[2][2] = -1.0f;
  }
  m->m[3][2] = net == 0 ? d : -d;
}

void NetDrawWithArray(float d) {
  for (int net = 0; net < 2; ++net) {
    const float centre[3] = {0.0f, 0.0f, net == 0 ? d : -d};
    // The sphere is centred on the ground in the middle of the goal line, so its radius has to
    // cover the net at its widest bulge. A culled net is not counted in netsDrawn.
    if (!SGR_isSphereVisible(centre, RMNET_CULLRADIUS)) continue;
    VORN::Matrix44 m;
    NetMatrix(net, d, &m);
    SGRDA_setModelMatrix(g_netArray, m);
    SGRDA_draw(g_netArray, NETMESH_TRIANGLES);
    ++g_net.netsDrawn;
  }
}

// Puts the vertices in world space itself, under an identity matrix: sign * (d - z) gives the same
// place as the negated mesh z followed by NetMatrix. Both nets go into one primitive batch without
// a visibility test.
void NetDrawImmediate(float d) {
  static const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  const NetMeshTables& t = NETMESH_tables();
  const float* x = g_net.model->Positions();
  SGR_setImmediateMatrix(kIdentity);
  SGR_setShapeTexture(g_netTexture ? g_netTexture->image : nullptr);
  SGR_beginPrimitives(kNetPrimTriangleList);
  SGR_setVertexColour(kNetWhite);
  for (int net = 0; net < 2; ++net) {
    const float sign = net == 0 ? 1.0f : -1.0f;
    for (int v = 0; v < NETMESH_VERTICES; ++v) {
      const float* p = x + 3 * t.vertexParticle[v];
      SGR_setVertexTexCoord(t.vertexUV[2 * v], t.vertexUV[2 * v + 1], 1.0f, 1.0f);
      SGR_addVertex(sign * p[0], p[1], sign * (d - p[2]), 1.0f);
    }
  }
  SGR_endPrimitives();
  g_net.netsDrawn = 2;
}

// Assembling the word byte by byte makes the result independent of the host's byte order and of
// the record's alignment. The bytes 00 00 80 3F give 0x3F800000, which is 1.0.
float NetReadFloat(const uint8_t* b) {
  const uint32_t u = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                     static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
  float f;
  std::memcpy(&f, &u, sizeof f);
  return f;
}
int32_t NetReadInt(const uint8_t* b) {
  const uint32_t u = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                     static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
  return static_cast<int32_t>(u);
}
void NetWriteWord(uint8_t* b, uint32_t u) {
  b[0] = static_cast<uint8_t>(u);
  b[1] = static_cast<uint8_t>(u >> 8);
  b[2] = static_cast<uint8_t>(u >> 16);
  b[3] = static_cast<uint8_t>(u >> 24);
}
void NetWriteFloat(uint8_t* b, float f) {
  uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  NetWriteWord(b, u);
}

// Each component is cut on its own, so the direction can change: (100, 10, 0) becomes (50, 10, 0).
// Infinities are cut too, but a NaN fails both comparisons and comes back unchanged.
float NetClamp(float v) {
  return v < -RMNET_MAXCONTACTSPEED ? -RMNET_MAXCONTACTSPEED : v > RMNET_MAXCONTACTSPEED ? RMNET_MAXCONTACTSPEED : v;
}

void NetRenderPlayback() {
  // a.
  if (NetAnyEnabled()) RM_requestAppearanceRefresh();
  // The refresh is asked for before this clears the flags, so only on a frame that finds one set.
  // With both at 0, RMNET_render goes on to draw the mesh on every playback frame, even when the
  // net is at rest.
  NetSetEnables(0);
  // b.
  const float playbackTime = REPLAY_getPlaybackTime();
  const int32_t t = static_cast<int32_t>(playbackTime);
  // Clearing lastAppliedContactTick lets the same contact be applied again after a seek. With
  // motionTime at 0 the model then stays at rest unless the record below is applied.
  if (t < g_net.lastTick || t - g_net.lastTick > RMNET_REPLAYWINDOW) {
    g_net.model->Reset(g_netRest);
    g_net.meshDirty = true;
    g_net.lastTick = 0;
    g_net.lastAppliedContactTick = 0;
    g_net.motionTime = 0.0f;
  }
  // c. Saved highlights are files: a record that does not hold numbers is
  // ignored, and its speed is cut as in live play.
  if (const ReplayState* state = REPLAY_getState()) {
    const uint8_t* record = state->net;
    float position[3], velocity[3];
    bool finite = true;
    for (int k = 0; k < 3; ++k) {
      position[k] = NetReadFloat(record + 4 * k);
      velocity[k] = NetReadFloat(record + 12 + 4 * k);
      finite = finite && std::isfinite(position[k]) && std::isfinite(velocity[k]);
    }
    const int32_t tick = NetReadInt(record + 24);
    // The age limit is strict: a contact 599 ticks old is applied, one 600 old is not. The last
    // test keeps a record repeated in every frame from pushing the net again, and also skips tick
    // 0, as saved before a first contact, while the marker is still 0.
    if (finite && tick <= t && t - tick < RMNET_REPLAYWINDOW && tick != g_net.lastAppliedContactTick) {
      for (float& v : velocity) v = NetClamp(v);
      NetPush(position, velocity);
      // Setting the clock back to the contact makes the step below cover all the time since it. A
      // contact at tick 120 first seen at playback time 122.5 is stepped by 2.5 / 60 seconds at
      // once.
      g_net.lastTick = tick;
      g_net.lastPlaybackTime = static_cast<float>(tick);
      g_net.lastAppliedContactTick = tick;
      g_net.motionTime = RMNET_MOTIONSECONDS;
      NetStartBulgeTrace();
      DIAG_trace("NET_REPLAY tick=%d frame=%d shot=%d playback=%.2f", static_cast<int>(tick),
                 static_cast<int>(RM_framesDrawn), NetShotDrawn(), static_cast<double>(playbackTime));
    }
  }
  // d.
  if (g_net.motionTime > 0.0f) {
    // Whole ticks once, plus the change of the fraction past them.
    const float fraction = playbackTime - static_cast<float>(t);
    const float lastFraction =
        g_net.lastPlaybackTime - static_cast<float>(static_cast<int32_t>(g_net.lastPlaybackTime));
    // From playback time 123.75 to 125.5 this is (2 + (0.5 - 0.75)) / 60, so 1.75 ticks or about
    // 0.029 seconds.
    float step = (static_cast<float>(t - g_net.lastTick) + (fraction - lastFraction)) / kNetTicksPerSecond;
    g_net.motionTime -= step;
    // A seek that lands long after the contact has to catch up in one frame, so the time is fed in
    // pieces of at most a second: 300 ticks make five updates of 1.0.
    while (step > 1.0f) {
      NetStep(1.0f);
      step -= 1.0f;
    }
    NetStep(step);
    g_net.meshDirty = true;
  }
  // e.
  g_net.lastTick = t;
  g_net.lastPlaybackTime = playbackTime;
}

// The step is held between 1/60 and 0.5 seconds. A frame in which the tick has not advanced still
// steps 1/60, and a jump of 120 ticks steps 0.5 instead of 2. lastTick is updated even when the
// net is still, so the first step after a contact counts from the previous frame.
void NetRenderLive() {
  const int32_t tick = AI_getCurrentTick();
  float step = static_cast<float>(tick - g_net.lastTick) / kNetTicksPerSecond;
  if (step < kNetFrameStep) step = kNetFrameStep;
  if (step > kNetLongestLiveStep) step = kNetLongestLiveStep;
  g_net.lastTick = tick;
  g_net.lastPlaybackTime = 0.0f;
  if (g_net.motionTime > 0.0f) {
    NetStep(step);
    g_net.meshDirty = true;
    g_net.motionTime -= step;
  }
}

// With the trace on, the net's bulge ten frames after a contact (live or
// replayed): the particle furthest from its rest place and how far, and the
// frame of the largest move over those ten (the net swings out for a few
// frames, then falls back), so a person looking at those frames' pictures
// knows what to look for and where it is largest.
void NetTraceBulge() {
  if (g_bulgeTraceFrames <= 0 || !g_net.model) return;
  const float* p = g_net.model->Positions();
  int most = -1;
  // Starting below zero lets particle 0 be chosen even when nothing has moved.
  float mostSquared = -1.0f;
  for (int i = 0; i < NETMESH_PARTICLES; ++i) {
    float d2 = 0.0f;
    for (int k = 0; k < 3; ++k) d2 += (p[3 * i + k] - g_netRest[3 * i + k]) * (p[3 * i + k] - g_netRest[3 * i + k]);
    if (d2 > mostSquared) mostSquared = d2, most = i;
  }
  if (most < 0) return;
  const float moved = std::sqrt(mostSquared);
  if (moved > g_bulgeTracePeak) {
    g_bulgeTracePeak = moved;
    g_bulgeTracePeakShot = NetShotDrawn();
  }
  // Counted down after the peak is updated, so the tenth frame takes part in it too.
  if (--g_bulgeTraceFrames > 0) return;
  DIAG_trace("NET_BULGE frame=%d shot=%d stepped=%.3f particle=%d moved=%.1f dx=%.1f dy=%.1f dz=%.1f peak=%.1f "
             "peakshot=%d",
             static_cast<int>(RM_framesDrawn), NetShotDrawn(), static_cast<double>(g_bulgeTraceSeconds), most,
             static_cast<double>(moved), static_cast<double>(p[3 * most] - g_netRest[3 * most]),
             static_cast<double>(p[3 * most + 1] - g_netRest[3 * most + 1]),
             static_cast<double>(p[3 * most + 2] - g_netRest[3 * most + 2]), static_cast<double>(g_bulgeTracePeak),
             g_bulgeTracePeakShot);
}

}  // namespace

float RMNET_goalDistance() { return FIELD_pitch.halfLength - 0.5f * FIELD_pitch.postThickness; }

void RMNET_init(SGRObject* object, void*) {
  // 1.
  g_net.disabled = Settings_GetInt("RMCONFIG_DATA/DISABLE_NET_PHYSICS") != 0;
  // The model stays null when physics is off from the start, and RMNET_render then keeps the
  // static nets enabled.
  if (g_net.disabled) return;
  // 2.
  SGRPageSet* pages = object ? SGR_getObjectPageSet(object, 0) : nullptr;
  g_netTexture = pages ? SGRTEX_getTexture(pages, kNetTextureCode) : nullptr;
  DIAG_trace("NET_INIT page sets=%d texture=%s", object ? object->pageSetCount : -1,
             g_netTexture ? "nett" : "none");
  // 3.
  const NetMeshTables& t = NETMESH_tables();
  if (!g_netRestScaled) {
    for (int i = 0; i < NETMESH_PARTICLES; ++i)
      for (int k = 0; k < 3; ++k) g_netRest[3 * i + k] = t.positions[3 * i + k] * NETMESH_SCALE[k];
    g_netRestScaled = true;
  }
  // With this and lastAppliedContactTick both 0, a replay frame saved before the first contact of
  // the match carries a tick that matches the marker, so it pushes nothing.
  g_net.contactTick = 0;
  g_net.motionTime = 0.0f;
  g_net.lastTick = 0;
  g_net.lastPlaybackTime = 0.0f;
  g_net.lastAppliedContactTick = 0;
  // 4. A scene loaded again without a purge between keeps one model.
  if (g_net.model) Springnet::Destroy(g_net.model);
  g_net.model = NETMESH_createModel(g_netRest);
  // Without a model this init does not subscribe, and frames fall back to the static nets.
  if (!g_net.model) return;
  // 5.
  EVENT_subscribe(RMNET_CONTACTEVENT, kNetContactPayloadBytes, RMNET_onContact);
  // 6.
  // The settled net starts still, as a replay's reset puts it.
  NETMESH_settle(g_net.model);
  // The copy has to come before the Reset, which would otherwise put the model back to the
  // unsettled shape.
  std::memcpy(g_netRest, g_net.model->Positions(), sizeof g_netRest);
  g_net.model->Reset(g_netRest);
  // 7. A draw array the scene freed since (SGRDA_freeAll) is made afresh.
  if (g_netArray && !SGRDA_isLive(g_netArray)) {
    g_netArray = nullptr;
    NetFreeBuffers();
  }
  if (!g_netArray) NetBuildDrawArray();
  g_net.hasDrawArray = g_netArray != nullptr;
  // The array holds zeros when new, or an earlier shape when kept, so the first frame must rewrite
  // it.
  g_net.meshDirty = true;
}

void RMNET_onContact(int, const void* payload) {
  if (g_net.disabled || !g_net.model || !payload) return;
  NetContactPayload contact;
  std::memcpy(&contact, payload, sizeof contact);
  // 1.
  const float d = RMNET_goalDistance();
  float position[3], velocity[3];
  // The sign of z picks the goal; 0 counts as the +z one. With d taken as 1000, a ball at z = 1010
  // moving at +30 and one at z = -1010 moving at -30 both become local z -10 and velocity -30, so
  // either goal pushes the model the same way.
  if (contact.position[2] < 0.0f) {
    position[0] = -contact.position[0];
    position[1] = contact.position[1];
    position[2] = contact.position[2] + d;
    velocity[0] = -contact.velocity[0];
    velocity[1] = contact.velocity[1];
    velocity[2] = contact.velocity[2];
  } else {
    position[0] = contact.position[0];
    position[1] = contact.position[1];
    position[2] = -(contact.position[2] - d);
    velocity[0] = contact.velocity[0];
    velocity[1] = contact.velocity[1];
    velocity[2] = -contact.velocity[2];
  }
  // 2.
  for (float& v : velocity) v = NetClamp(v);
  // 3.
  std::memcpy(g_net.contactPosition, position, sizeof position);
  // Stored after the cut, so that a replay applies the same push as live play did.
  std::memcpy(g_net.contactVelocity, velocity, sizeof velocity);
  g_net.contactTick = AI_getCurrentTick();
  NetPush(position, velocity);
  NetStartBulgeTrace();
  DIAG_trace("NET_CONTACT tick=%d frame=%d shot=%d goal=%cz part=%d x=%.1f y=%.1f z=%.1f vx=%.1f vy=%.1f vz=%.1f",
             static_cast<int>(g_net.contactTick), static_cast<int>(RM_framesDrawn), NetShotDrawn() + 1,
             contact.position[2] < 0.0f ? '-' : '+', static_cast<int>(contact.kind), static_cast<double>(position[0]),
             static_cast<double>(position[1]), static_cast<double>(position[2]), static_cast<double>(velocity[0]),
             static_cast<double>(velocity[1]), static_cast<double>(velocity[2]));
  // 4.
  g_net.motionTime = RMNET_MOTIONSECONDS;
  // Done at the contact so that the next RMNET_render does not return early and draws the moving
  // mesh. A further contact restarts the full five seconds.
  NetSetEnables(0);
  RM_requestAppearanceRefresh();
}

void RMNET_render(SGRObject*, void*) {
  g_net.frameSeconds = 0.0f;
  g_net.netsDrawn = 0;
  if (g_net.disabled || !g_net.model) {
    NetSetEnables(1);
    return;
  }
  const bool playback = BE_isReplayOrHighlights();
  // 1 and 2.
  if (playback)
    NetRenderPlayback();
  else
    NetRenderLive();
  // 3.
  if (g_netArray && g_net.meshDirty) {
    NetRewriteMesh();
    g_net.meshDirty = false;
  }
  NetTraceBulge();
  // 4.
  SGR_setDepthTest(1);
  // Both flags are 1 only when the static nets are showing. This test comes before the flags are
  // raised below; the other way round, the frame that ends the motion would draw no moving mesh.
  if (NetBothEnabled()) return;
  // 5.
  if (!playback && g_net.motionTime <= 0.0f) {
    if (!NetBothEnabled()) RM_requestAppearanceRefresh();
    NetSetEnables(1);
  }
  // 6.
  const float d = RMNET_goalDistance();
  if (g_netArray)
    NetDrawWithArray(d);
  else
    NetDrawImmediate(d);
}

void RMNET_purge(SGRObject*, void*) {
  if (g_net.disabled) return;
  Springnet::Destroy(g_net.model);
  // The null makes a contact that arrives after the purge a no-op in RMNET_onContact.
  g_net.model = nullptr;
  if (g_netArray) {
    // The scene's SGRDA_freeAll takes the array itself.
    g_netArray = nullptr;
    NetFreeBuffers();
  }
  g_net.hasDrawArray = false;
}

// Writes the last live contact however old it is; the playback decides by the tick whether it
// still applies. The offsets must match the reads in NetRenderPlayback.
void RMNET_saveState(uint8_t record[RMNET_RECORDBYTES]) {
  for (int k = 0; k < 3; ++k) {
    NetWriteFloat(record + 4 * k, g_net.contactPosition[k]);
    NetWriteFloat(record + 12 + 4 * k, g_net.contactVelocity[k]);
  }
  NetWriteWord(record + 24, static_cast<uint32_t>(g_net.contactTick));
}

// Refers to the live state, not a copy, so its values change with the next contact or frame.
const RMNetState& RMNET_getState() { return g_net; }
const float* RMNET_getRest() { return g_netRest; }

void RMNET_resetForTests() {
  // The model goes first, because clearing g_net below drops the pointer to it.
  Springnet::Destroy(g_net.model);
  if (g_netArray) NetFreeBuffers();
  g_netArray = nullptr;
  g_netTexture = nullptr;
  g_net = RMNetState{};
  g_netRestScaled = false;
  std::memset(g_netRest, 0, sizeof g_netRest);
}
