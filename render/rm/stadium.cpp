/*
 * Sets up and steps the stadium object and the pitch's detail variables through the scene's init,
 * render and purge calls. Set-up binds the light multipliers and, when the setting asks for it,
 * sorts tagged model parts into cull groups. Each render call then refreshes a cached frustum,
 * turns one visibility answer per group into its parts' draw flags, and writes the multipliers
 * again. File-wide state carries all this between calls, so set-up must come first. The groups
 * hold raw pointers into the models' part arrays, so they are valid only while those models live.
 */
#include "render/rm/stadium.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/settings.h"
#include "presentation/standin_presentation.h"
#include "render/rm/sceneupdate.h"
#include "render/rm/varblock.h"
#include "render/rm/worldview.h"
#include "render/sgr/frame.h"
#include "render/sgr/loader.h"
#include "render/sgr/objects.h"
#include "render/sgr/texpool.h"
#include "render/small/adboards.h"
#include "vorn/gfx/context.h"
#include "vorn/gfx/model.h"

namespace {

struct StadiumState {
  int cullEnabled = 0;
  // The first index is the model, the second picks LightMul0 or LightMul1. Null entries are
  // allowed; the writer skips them.
  SGRVariableBinding* multipliers[2][2] = {};
  float blend = 0.0f;  // the stadium light blend: nothing changes it
  float detailScale = 1.0f;
  SGRTextureRecord* detail[2] = {};
};
StadiumState g_stadium;

// A code's position is its group number. kGroupL and kGroupX below index into this order, so
// reordering the list means changing them too.
const char* const kCullCodes[RMSTADIUM_CULLGROUPS] = {"NE", "NW", "SE", "SW", "N", "S", "E", "W", "L", "X"};
constexpr char kCullTag[] = "STDCULL";
constexpr int kGroupL = 8, kGroupX = 9;

StadiumCullGroup g_groups[RMSTADIUM_CULLGROUPS];

// The frustum cache lives for the whole run; the first update rebuilds.
struct CullCache {
  VORN::Frustum frustum{};
  float rect[4] = {};
  float aspect = 0.0f;
  float target[2] = {};
  // These are the upper edges of the hysteresis bands kept by Creep, not the values last seen.
  float bounds[3] = {};  // field of view, near, far
  // Starts true so that a zeroed cache is not mistaken for a match with the current view port.
  bool rebuild = true;
};
CullCache g_cache;

bool NameHasSky(const SGRModel* m) {
  if (m->fullName) return std::strstr(m->fullName, "Sky") != nullptr;
  // The short name is four characters with no room for a terminator, so it is copied into a zeroed
  // five-byte buffer before the text search.
  char shortName[5] = {};
  std::memcpy(shortName, m->shortName, 4);
  return std::strstr(shortName, "Sky") != nullptr;
}

// The part's box: the model's "Box::NAME" variable, else the model's own.
void PartBox(const VORN::Model* model, const char* part, float min[3], float max[3]) {
  char wanted[64];
  std::snprintf(wanted, sizeof wanted, "Box::%s", part);
  for (uint32_t i = 0; i < model->nameCount; ++i) {
    const VORN::ModelName& n = model->names.get()[i];
    const char* name = n.name.get();
    if (!name || std::strcmp(name, wanted) != 0) continue;
    // Eight floats take 32 bytes. A variable that is smaller or has no data is passed over and the
    // search goes on, ending at the model's own box.
    if (n.elementSize >= 32 && n.count >= 1 && n.data) {
      const auto* f = static_cast<const float*>(n.data.get());
      std::memcpy(min, f, 3 * sizeof(float));
      // The maximum starts at the fifth float because the fourth is the minimum's pad.
      std::memcpy(max, f + 4, 3 * sizeof(float));
      return;
    }
  }
  std::memcpy(min, model->boxMin, 3 * sizeof(float));
  std::memcpy(max, model->boxMax, 3 * sizeof(float));
}

// The hysteresis of one projection value against its bound; true on a change.
bool Creep(float value, float width, float* bound) {
  // The bound is the top of a band of the given width. With width 6 and bound 0, a value of 45
  // sets the bound to 51; values from 45 to 51 then count as unchanged, while 44 sets the bound to
  // 44 and the band to 38..44.
  if (value > *bound) {
    *bound = value + width;
    return true;
  }
  if (value < *bound - width) {
    *bound = value;
    return true;
  }
  return false;
}

}  // namespace

void RMSTADIUM_clearColour(int condition, float out[3]) {
  // These defaults stand for condition 4 and for any value outside 0..5.
  float r = 0.3f, g = 0.3f, b = 0.5f;
  if (condition == 0 || condition == 2) {
    r = g = 0.6f;
    b = 0.62f;
  } else if (condition == 1) {
    r = g = 0.6f;
    b = 1.0f;
  } else if (condition == 3 || condition == 5) {
    r = g = 0.1f;
    b = 0.15f;
  }
  out[0] = r;
  out[1] = g;
  out[2] = b;
}

void RMSTADIUM_setLightMultipliers(float a, float b, float c, float d, float e, float f) {
  const float values[2][4] = {{a, b, c, 1.0f}, {d, e, f, 0.0f}};
  for (auto& model : g_stadium.multipliers)
    for (int k = 0; k < 2; ++k) {
      if (!model[k]) continue;
      // One binding may lead to several variables; each receives all four floats, the fixed fourth
      // component included.
      for (void* v = SGR_firstVariable(model[k]); v; v = SGR_nextVariable(model[k]))
        std::memcpy(v, values[k], sizeof values[k]);
    }
}

void RMSTADIUM_init(SGRObject* object, void*) {
  g_stadium.cullEnabled = 0;
  // Old bindings are dropped before the early return below, so a null object leaves no pointer
  // from a previous stadium for the writer to follow.
  std::memset(g_stadium.multipliers, 0, sizeof g_stadium.multipliers);
  // 1.
  RM_startAdBoards();
  // 2.
  SettingsStore* settings = SettingsStore::Instance();
  if (settings && settings->IsInitialised()) g_stadium.cullEnabled = settings->GetInt("STADIUM_CULL_ENABLED");
  // Runs before the null test because building with a null object still empties the groups.
  if (g_stadium.cullEnabled) RMSTADIUM_buildCullGroups(object);
  // 3.
  if (RM_vars.stadium.nSkyEnable == 0) {
    float c[3];
    RMSTADIUM_clearColour(WV_state.lighting, c);
    SGR_setClearColour(c[0], c[1], c[2]);
  }
  if (!object) return;
  // 4, 5.
  for (int i = 0; i < 2 && i < object->modelCount; ++i) {
    g_stadium.multipliers[i][0] = SGR_bindVariable(object->models[i], "Coordinate4::LightMul0");
    g_stadium.multipliers[i][1] = SGR_bindVariable(object->models[i], "Coordinate4::LightMul1");
  }
  RMSTADIUM_setLightMultipliers(1, 1, 1, 0, 0, 0);
  // 6.
  for (int i = 0; i < object->modelCount; ++i) {
    SGRModel* m = object->models[i];
    // Sky models are left out of the state change, recognised by "Sky" anywhere in the name.
    if (m && !NameHasSky(m)) SGR_setStadiumStates(m, 1, 1, 0, 5, 4);
  }
}

void RMSTADIUM_render(SGRObject*, void*) {
  // 1.
  RM_advanceAdBoards();
  // 2.
  if (g_stadium.cullEnabled) {
    // The frustum has to be current before the groups are tested against it. The result is not
    // needed, since the draw flags are written on every call either way.
    RMSTADIUM_updateCullFrustum();
    RMSTADIUM_applyCullGroups();
  }
  // 3.
  const float x = std::clamp(g_stadium.blend, 0.0f, 1.0f);
  // The two sets add up to 1 in each colour: a blend of 0 gives LightMul0 (0, 0, 0, 1) and
  // LightMul1 (1, 1, 1, 0), replacing what set-up wrote.
  RMSTADIUM_setLightMultipliers(x, x, x, 1 - x, 1 - x, 1 - x);
}

void RMSTADIUM_purge(SGRObject*, void*) { RM_purgeAdBoards(); }

void RMPITCH_init(SGRObject* object, void*) {
  g_stadium.detail[0] = g_stadium.detail[1] = nullptr;
  if (!object || object->pageSetCount < 1 || !object->pageSets[0]) return;
  g_stadium.detail[0] = SGRTEX_getTexture(object->pageSets[0], static_cast<uint32_t>(RM_fourCC('d', 'e', 't', 'l')));
  g_stadium.detail[1] = SGRTEX_getTexture(object->pageSets[0], static_cast<uint32_t>(RM_fourCC('d', 't', 'l', '2')));
}

void RMPITCH_updateDetail() {
  MathMat4& t = RM_vars.pitch.detailtransform;
  // Only the first three diagonal elements and one element of the last row are written; the others
  // keep what the block holds.
  for (int i = 0; i < 3; ++i) t.m[i][i] = g_stadium.detailScale;
  t.m[3][1] = 0.5f;
  const int k = CAMERA_getPitchKValue();
  RM_vars.pitch.nPS2KValue = k != 0 ? k : -130;
}

bool RMSTADIUM_cullEnabled() { return g_stadium.cullEnabled != 0; }

int RMSTADIUM_boundMultiplierModels() {
  int n = 0;
  for (auto& model : g_stadium.multipliers) n += model[0] || model[1] ? 1 : 0;
  return n;
}

// ---- part culling ---------------------------------------------------------------

const char* RMSTADIUM_cullCode(int group) {
  return group >= 0 && group < RMSTADIUM_CULLGROUPS ? kCullCodes[group] : "";
}

void RMSTADIUM_buildCullGroups(SGRObject* object) {
  // 1.
  for (StadiumCullGroup& g : g_groups) {
    g.count = 0;
    for (int c = 0; c < 3; ++c) {
      // The box starts inside out, so the first part's corners replace both ends.
      g.min[c] = 1e10f;
      g.max[c] = -1e10f;
    }
  }
  if (!object) return;
  // 2.
  bool full[RMSTADIUM_CULLGROUPS] = {};
  for (int i = 0; i < object->modelCount; ++i) {
    const SGRModel* instance = object->models[i];
    VORN::Model* model = instance ? instance->model : nullptr;
    if (!model) continue;
    for (uint32_t p = 0; p < model->groupCount; ++p) {
      const char* name = model->groupNames ? model->groupNames.get()[p].get() : nullptr;
      const char* tag = name ? std::strstr(name, kCullTag) : nullptr;
      if (!tag) continue;
      // sizeof counts the terminator, so 8 - 1 = 7 characters are stepped over to reach the code.
      const char* code = tag + sizeof kCullTag - 1;
      float min[3], max[3];
      bool boxRead = false;
      // The loop does not stop at the first match, as a two-letter code also joins the group of
      // its first letter.
      for (int k = 0; k < RMSTADIUM_CULLGROUPS; ++k) {
        if (std::strncmp(code, kCullCodes[k], std::strlen(kCullCodes[k])) != 0) continue;
        StadiumCullGroup& g = g_groups[k];
        // A group holds a fixed number of parts; the rest keep their own
        // draw flags rather than run past the group's record.
        if (g.count >= RMSTADIUM_CULLPARTS) {
          if (!full[k]) std::fprintf(stderr, "render: stadium cull group %s holds %d parts, the rest are not culled\n",
                                     kCullCodes[k], RMSTADIUM_CULLPARTS);
          full[k] = true;
          continue;
        }
        if (!boxRead) {
          PartBox(model, name, min, max);
          boxRead = true;
        }
        g.parts[g.count++] = model->groups.get() + p;
        for (int c = 0; c < 3; ++c) {
          g.min[c] = std::min(g.min[c], min[c]);
          g.max[c] = std::max(g.max[c], max[c]);
        }
      }
    }
  }
}

bool RMSTADIUM_updateCullFrustum() {
  VORN::RenderTarget* target = VORN::GetCurrentRenderTarget();
  VORN::ViewPort* port = target ? target->GetCurrentViewPort() : nullptr;
  if (!port) return false;
  // 1.
  float rect[4], p[4], size[2];
  port->GetRequestedRectangle(&rect[0], &rect[1], &rect[2], &rect[3]);
  port->GetProjectionParams(&p[0], &p[1], &p[2], &p[3]);
  target->GetSize(&size[0], &size[1]);
  // 2.
  CullCache& c = g_cache;
  bool changed = Creep(p[0], 6.0f, &c.bounds[0]);
  // Creep stands to the left of || so that each bound is brought up to date even when an earlier
  // one has already changed; the other way round, short-circuiting would skip it.
  changed = Creep(p[3], 100.0f, &c.bounds[2]) || changed;
  changed = Creep(p[2], 200.0f, &c.bounds[1]) || changed;
  // 3.
  if (!changed && !c.rebuild && std::memcmp(rect, c.rect, sizeof rect) == 0 && p[1] == c.aspect &&
      size[0] == c.target[0] && size[1] == c.target[1])
    return false;
  // 4.
  c.frustum.BuildFromViewPort();
  std::memcpy(c.rect, rect, sizeof rect);
  c.aspect = p[1];
  c.target[0] = size[0];
  c.target[1] = size[1];
  c.rebuild = false;
  return true;
}

void RMSTADIUM_applyCullGroups() {
  const int shot = CAMERA_getShot();
  for (int k = 0; k < RMSTADIUM_CULLGROUPS; ++k) {
    const StadiumCullGroup& g = g_groups[k];
    // An empty group still has its inside-out box, so it must not reach the visibility test.
    if (g.count < 1) continue;
    uint8_t drawn;
    if (k == kGroupX)
      drawn = 1;
    else if (k == kGroupL && shot == 0)
      drawn = 0;
    else
      drawn = VORN::ViewPort::IsBoxVisible(g_cache.frustum, g.min, g.max) ? 1 : 0;
    // A part in two groups ends with the later group's answer: for "STDCULLNE", NE is group 0 and
    // N is group 4, so N's flag stands.
    for (int i = 0; i < g.count; ++i) g.parts[i]->flags[2] = drawn;
  }
}

const StadiumCullGroup& RMSTADIUM_cullGroup(int group) {
  // Numbers out of range give the nearest group: -1 gives NE, 12 gives X.
  return g_groups[std::clamp(group, 0, RMSTADIUM_CULLGROUPS - 1)];
}
const VORN::Frustum& RMSTADIUM_cullFrustum() { return g_cache.frustum; }
void RMSTADIUM_cullBounds(float out[3]) { std::memcpy(out, g_cache.bounds, sizeof g_cache.bounds); }
void RMSTADIUM_resetCullCache() { g_cache = CullCache{}; }
