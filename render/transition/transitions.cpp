/*
 * Plays prepared 3-D animations over the match picture, with its state in the one static g.
 * Loading names the file of each table cell and the data arrives later by callback, so a start on
 * a cell still empty shows nothing. A start checks the file and keeps a viewer whose pointers lead
 * into the cell's data or the unpacked block; each update turns elapsed timer ticks into a frame
 * number and draws it. The viewer has to go before the memory it reads, so starting, clearing and
 * leaving all go through Stop.
 */
#include "render/transition/transitions.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "match/core/eventbus.h"
#include "platform/asynchloader.h"
#include "platform/lz.h"
#include "platform/memory.h"
#include "platform/relocnode.h"
#include "platform/settings.h"
#include "render/rm/rmtimer.h"
#include "presentation/standin_presentation.h"
#include "render/sgr/frame.h"
#include "render/sgr/grab.h"
#include "render/sgr/immediate.h"
#include "render/sgr/texpool.h"
#include "render/transition/tvbfile.h"
#include "render/transition/tvtextures.h"
#include "shell/diag.h"
#include "shell/matchsetup.h"
#include "vorn/gfx/matrix.h"

namespace {

constexpr int kLoadPriority = 10;
constexpr int32_t kDefaultSound = 6;
// The data set's rest-of-the-world league has no logo of its own.
constexpr int32_t kNoLogoLeague = 78;
constexpr uint32_t kUnpackFlags = 0x500;

const char kFadeFromBlack[] = "Fade_From_Black.tvb";
const char kFadeToBlack[] = "Fade_To_Black.tvb";
const char kCrossFade[] = "CrossFade.tvb";
const char kGameSweep[] = "GBW_KIVOlogo.tvb";
const char kGameLogo[] = "kivo_logo.tvb";

// A cell frees neither pointer: the name is a constant or g.logoFile, and RMTransitions_leave
// gives the data back to the loader.
struct Cell {
  const char* file;  // queued name, or null
  void* data;        // arrived file, or null
  uint32_t bytes;
  int32_t sound;
};

// The viewer of the running transition: the checked file and where it is.
struct TransitionViewer {
  TvbFile file;
  // Starts at 1 so that the first update draws instead of taking the transition for finished.
  uint8_t running = 1;
  int32_t lastFrame = 0;
};

struct TransitionState {
  Cell cells[RMTRANSITION_TYPES][RMTRANSITION_VARIANTS];
  char logoFile[32];
  TransitionViewer* viewer;
  // Set only for a packed file; any other is read in place from its cell.
  void* unpacked;
  uint8_t hold, reachedEnd;
  int32_t startTick;
  int32_t meshesDrawn;
};
TransitionState g = {};

bool InTable(int type, int variant) {
  return type >= 0 && type < RMTRANSITION_TYPES && variant >= 0 && variant < RMTRANSITION_VARIANTS;
}

void OnFile(void* data, uint32_t bytes, int32_t, uintptr_t user) {
  // Undoes the number RMTransitions_load packs: type 7, variant 1 was sent as 7 * 2 + 1 = 15, and
  // 15 / 2 = 7, 15 % 2 = 1.
  const int type = static_cast<int>(user / RMTRANSITION_VARIANTS), variant = static_cast<int>(user % RMTRANSITION_VARIANTS);
  if (!InTable(type, variant)) return;
  Cell& c = g.cells[type][variant];
  c.data = bytes > 0 ? data : nullptr;
  c.bytes = c.data ? bytes : 0;
}

// May be called when nothing runs. The viewer and the shape textures go first because the meshes
// and embedded images behind them may lie in the unpacked block freed last.
void Stop() {
  delete g.viewer;
  g.viewer = nullptr;
  SGR_flushShapeTextures();
  if (g.unpacked) MEM_free(g.unpacked);
  g.unpacked = nullptr;
}

// ---- drawing --------------------------------------------------------------------------

VORN::Matrix44 ToMatrix(const float* m) {
  VORN::Matrix44 out;
  std::memcpy(out.m, m, sizeof out.m);
  return out;
}

// The first source that exists wins. A name the TV set does not know still leaves the mesh drawn,
// with a null shape.
void ChooseTexture(const TvbMesh& m) {
  if (m.grab) {
    SGR_setGrabTexture();
  } else if (m.embedded) {
    SGR_setShapeTexture(m.embedded);
  } else if (SGRTextureRecord* found = m.textureName ? RMTV_findTexture(m.textureName) : nullptr) {
    SGR_setShapeTextureRef(&found->image);
  } else {
    SGR_setShapeTexture(nullptr);
  }
}

void DrawMesh(const TvbFile& f, const TvbMesh& m, int frame) {
  ChooseTexture(m);
  const float* vt = f.Vertices(m, frame);
  uint32_t alphaByte = 0;
  if (m.alpha) {
    // A curve below 0 draws nothing rather than wrapping round to opaque.
    const float a = std::clamp(m.alpha[frame], 0.0f, 1.0f);
    alphaByte = static_cast<uint32_t>(a * 255.0f);
  }
  SGR_beginPrimitives(1);
  // Positions, texture coordinates and colours have separate index arrays, so each corner is sent
  // in full: triangle 2 takes corners 6, 7 and 8.
  for (int c = 0; c < m.triangles * 3; ++c) {
    if (m.hasUV) {
      const float* uv = m.uv + 2 * m.uvIndex[c];
      SGR_setVertexTexCoord(uv[0], uv[1], 1.0f, 1.0f);
    } else {
      SGR_setVertexTexCoord(0.0f, 0.0f, 1.0f, 1.0f);
    }
    uint32_t colour = 0xFFFFFFFFu;
    if (m.hasColour) colour = m.colours[m.colourIndex[c]];
    // White keeps vertex colours from tinting the grab. This comes before the alpha step so that a
    // grab can still fade.
    if (m.grab) colour = 0xFFFFFFFFu;
    // Only the top byte changes: alpha 0.5 gives 127, so 0xFF102030 becomes 0x7F102030.
    if (m.alpha) colour = (colour & 0x00FFFFFFu) | alphaByte << 24;
    SGR_setVertexColour(colour);
    const float* p = vt + 3 * m.vertexIndex[c];
    SGR_addVertex(p[0], p[1], p[2], 1.0f);
  }
  SGR_endPrimitives();
}

void DrawFrame(TransitionViewer& v, int frame) {
  const TvbFile& f = v.file;
  g.meshesDrawn = 0;
  if (frame < f.frameCount) {
    const bool wide = Settings_GetInt("OPTIONS/WIDESCREEN") != 0;
    VORN::Matrix44 saved;
    SGR_getViewMatrix(&saved);
    SGR_setViewMode(false);
    if (wide) SGR_setWidescreen(false);
    SGR_setPerspective(f.camera.fov, f.camera.nearZ, f.camera.farZ);
    static const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    SGR_setImmediateMatrix(kIdentity);
    SGR_setDepthWrite(1);
    SGR_setDepthTest(1);
    SGR_setAlphaTest(1);
    SGR_setBlendMode(0);
    SGR_setCullEnable(1);
    SGR_setCullDirection(0);
    SGR_setTextureFilter(1);
    const VORN::Matrix44 camera = ToMatrix(f.camera.view);
    for (size_t i = 0; i < f.objects.size(); ++i) {
      const TvbObject& o = f.objects[i];
      if (!f.objectUsable[i]) continue;
      VORN::Matrix44 view = camera;
      // The object's matrix for this frame is applied before the camera's: firstMatrix 60 at frame
      // 5 reads matrix 65. With vertex animation the list holds no matrices, and the vertices
      // themselves carry the movement.
      if (!f.vertexAnimated) {
        view = ToMatrix(f.matrices[static_cast<size_t>(o.firstMatrix + frame)]);
        view.MultiplyBy(camera);
      }
      SGR_setViewMatrix(view);
      for (int j = 0; j < o.meshCount; ++j) {
        DrawMesh(f, f.meshes[static_cast<size_t>(o.firstMesh + j)], frame);
        ++g.meshesDrawn;
      }
    }
    SGR_setCullEnable(0);
    if (wide) SGR_setWidescreen(true);
    SGR_setViewMatrix(saved);
  }
  // Kept even when nothing was drawn. With 30 frames, frame 30 draws no mesh and clears running,
  // and the next update without hold stops the transition.
  v.lastFrame = frame;
  v.running = frame < f.frameCount;
}

// The device textures of the file's embedded images made now, inside the
// start's frame, so that no update makes one.
void WarmTextures(const TvbFile& f) {
  for (const TvbMesh& m : f.meshes)
    if (m.embedded && !m.grab) SGR_setShapeTexture(m.embedded);
  SGR_setShapeTexture(nullptr);
}

}  // namespace

void RMTransitions_load() {
  // RMTransitions_leave has to come before a second load, since this reset forgets arrived files
  // without releasing them.
  for (auto& row : g.cells)
    for (Cell& c : row) c = Cell{nullptr, nullptr, 0, kDefaultSound};
  // The logo: the league's own when both teams play in it.
  const MatchSetup* setup = MatchSetup::Instance();
  AsynchLoader* loader = AsynchLoader::Instance();
  const int32_t home = setup ? setup->teams[0].leagueId : 0, away = setup ? setup->teams[1].leagueId : 0;
  bool league = false;
  // Two teams of league 13 look for league_logo_013.tvb. Without a match setup both ids are 0, so
  // league_logo_000.tvb is tried before the general logo.
  if (home == away && home != kNoLogoLeague) {
    std::snprintf(g.logoFile, sizeof g.logoFile, "league_logo_%03d.tvb", home);
    league = loader && loader->FileExists(g.logoFile);
  }
  if (!league) std::snprintf(g.logoFile, sizeof g.logoFile, "%s", kGameLogo);

  // Stores the pointer, not a copy, which is why the logo's name is built in g and not in a local
  // buffer. Types 0 and 5 get no file.
  auto set = [](int type, int variant, const char* file) { g.cells[type][variant].file = file; };
  set(1, 0, kFadeFromBlack);
  for (int t : {2, 3, 6, 12}) set(t, 0, kFadeToBlack);
  set(4, 0, kCrossFade);
  for (int t : {8, 9, 10}) set(t, 0, kGameSweep);
  set(14, 0, kFadeFromBlack);
  for (int t : {7, 13}) {
    set(t, 0, g.logoFile);
    set(t, 1, g.logoFile);
  }
  for (int t : {11, 15, 16}) set(t, 0, g.logoFile);
  g.cells[7][0].sound = 4;
  g.cells[7][1].sound = 5;
  g.cells[13][0].sound = 4;
  g.cells[13][1].sound = 5;
  g.cells[15][0].sound = 4;
  g.cells[16][0].sound = 5;
  g.cells[11][0].sound = league ? 1 : 0;

  if (!loader) return;
  for (int t = 0; t < RMTRANSITION_TYPES; ++t)
    for (int v = 0; v < RMTRANSITION_VARIANTS; ++v)
      if (const char* file = g.cells[t][v].file)
        loader->LoadFile("Effects", file, kLoadPriority, 0, OnFile,
                         static_cast<uintptr_t>(t * RMTRANSITION_VARIANTS + v), false);
}

void RMTransitions_start(int type, int variant, float duration, uint8_t hold) {
  // 1.
  if (Settings_GetInt("DISABLE_TRANSITIONS") != 0) return;
  // 2.
  SGR_flushShapeTextures();
  if (!DIRECTOR_isPaused()) SGR_requestScreenGrab();
  // 3.
  Stop();
  // 4.
  if (!InTable(type, variant)) return;
  const Cell& cell = g.cells[type][variant];
  if (!cell.data) return;
  // 5.
  g.hold = hold;
  g.reachedEnd = 0;
  // 6.
  uint8_t* data = static_cast<uint8_t*>(cell.data);
  size_t size = cell.bytes;
  const char* name = cell.file ? cell.file : "?";
  // A size of 0 means the file is not packed, and it is then used where it lies.
  if (const size_t unpacked = LZ_unpackedsize(data, size)) {
    g.unpacked = MEM_alloc("PRES::transition", unpacked, kUnpackFlags);
    if (!g.unpacked || LZ_unpack(data, size, g.unpacked, unpacked) != unpacked) {
      std::fprintf(stderr, "TVB: %s not started: its packed data is malformed\n", name);
      Stop();
      return;
    }
    data = static_cast<uint8_t*>(g.unpacked);
    size = unpacked;
  }
  RelocNode* root =
      size >= sizeof(RelocNode) ? RelocNode::Fixup(reinterpret_cast<RelocNode*>(data), 1, data, size) : nullptr;
  auto* viewer = new (std::nothrow) TransitionViewer;
  if (!root || !viewer || !viewer->file.Open(root, data + size, name)) {
    // Open reports its own refusals, so only a bad tree is named here.
    if (!root) std::fprintf(stderr, "TVB: %s not started: its tree is malformed\n", name);
    delete viewer;
    Stop();
    return;
  }
  // 7.
  const RMTransitionEvent payload{cell.sound, static_cast<int32_t>(duration)};
  const EventPresentationScope drawing;  // heard by presentation and audio only
  // Posted after the checks, so a refused file sends no event. The viewer is not yet in g, so a
  // listener calling RMTransitions_getState gets -1.
  EVENT_post(RMTRANSITION_EVENT, &payload, sizeof payload);
  // 8.
  g.viewer = viewer;
  // 9.
  SGR_beginFrame(false);
  WarmTextures(viewer->file);
  SGR_endFrame();
  // 10.
  g.startTick = RM_timerTicks();
  DIAG_trace("TRANSITION type=%d variant=%d file=%s frames=%d hold=%d frame=%d", type, variant, name,
             viewer->file.frameCount, hold ? 1 : 0, SGR_getGrabFrameCount());
}

void RMTransitions_play(int type, float duration, uint8_t hold) { RMTransitions_start(type, 0, duration, hold); }

int RMTransitions_getState() { return g.viewer ? g.viewer->file.frameCount : -1; }

void RMTransitions_update() {
  // 1.
  if (!g.viewer) return;
  TransitionViewer& v = *g.viewer;
  // 2.
  if (!g.hold && !v.running) {
    Stop();
    return;
  }
  // 3.
  SGR_clearDepth();
  // 4. Without a running timer the frames go at the timer's usual 60 a
  // second rather than dividing by zero.
  const int32_t frequency = RM_timerFrequency();
  const float k = 60.0f / static_cast<float>(frequency > 0 ? frequency : 60);
  // 5.
  if (v.lastFrame >= v.file.frameCount - static_cast<int32_t>(k + 0.9999f)) g.reachedEnd = 1;
  // 6.
  int32_t frame;
  if (g.hold && g.reachedEnd) {
    frame = v.file.frameCount - 1;
  } else {
    // Unsigned subtraction keeps the difference right when the tick counter wraps.
    const uint32_t elapsed = static_cast<uint32_t>(RM_timerTicks()) - static_cast<uint32_t>(g.startTick);
    const double f = static_cast<double>(k) * static_cast<double>(elapsed);
    // Converting a double beyond the int range is undefined, so the frame stops at the largest
    // int.
    frame = f >= 2147483647.0 ? 2147483647 : static_cast<int32_t>(f);
  }
  // 7.
  DrawFrame(v, frame);
}

void RMTransitions_clearPending() { Stop(); }

void RMTransitions_leave() {
  AsynchLoader* loader = AsynchLoader::Instance();
  // Comes first, as the running viewer may read straight from a cell's data released below.
  Stop();
  for (auto& row : g.cells)
    for (Cell& c : row) {
      if (c.data && loader) loader->ReleaseFile(c.data);
      c.data = nullptr;
      c.bytes = 0;
    }
  RMTV_forgetTextures();
}

const char* RMTransitions_cellFile(int type, int variant) {
  return InTable(type, variant) ? g.cells[type][variant].file : nullptr;
}
int RMTransitions_soundParameter(int type, int variant) {
  return InTable(type, variant) ? g.cells[type][variant].sound : 0;
}
bool RMTransitions_cellLoaded(int type, int variant) {
  return InTable(type, variant) && g.cells[type][variant].data != nullptr;
}
void RMTransitions_setCellData(int type, int variant, void* data, uint32_t bytes) {
  OnFile(data, bytes, 0, static_cast<uintptr_t>(type * RMTRANSITION_VARIANTS + variant));
}
int RMTransitions_lastFrameDrawn() { return g.viewer ? g.viewer->lastFrame : -1; }
int RMTransitions_meshesDrawn() { return g.meshesDrawn; }
