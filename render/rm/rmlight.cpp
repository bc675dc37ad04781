// The light manager's loads and its answer at a position (rmlight.h).
#include "render/rm/rmlight.h"

#include <cstdio>

#include "platform/asynchloader.h"
#include "platform/settings.h"
#include "platform/tweaker.h"
#include "presentation/standin_cameraview.h"
#include "render/rm/lightman.h"
#include "render/rm/varblock.h"
#include "render/rm/worldview.h"
#include "render/sgr/frame.h"
#include "render/sgr/lighting.h"
#include "shell/diag.h"
#include "vorn/gfx/matrix.h"

namespace {

constexpr const char* kTag = "Effects";
constexpr int kPriority = 10;
// Text files go to the memory layer's top of heap, as the other per-match
// texts do: they are released in their own callbacks.
constexpr uint32_t kTextFlags = 0x100;

// An accepted map's file stays loaded, since the light manager goes on holding it; it goes back
// when another map replaces it or in RMLIGHT_freeCoverMap. A refused one goes back at once.
void OnCoverMap(void* data, uint32_t bytes, int32_t, uintptr_t) {
  if (!data) return;
  RM::LightMan& lm = RM::TheLightMan();
  AsynchLoader* loader = AsynchLoader::Instance();
  // A second map (a load asked twice) replaces the first, which goes back.
  if (const void* old = lm.CoverFile(); old && old != data && loader) loader->ReleaseFile(old);
  const bool taken = lm.SetCoverMap(data, bytes);
  DIAG_trace("LIGHTING cover map %s", taken ? "taken" : "refused");
  if (!taken) {
    std::fprintf(stderr, "lighting: cover map refused (not a plain 8-bit shape)\n");
    if (loader) loader->ReleaseFile(data);
  }
}

void OnColours(void* data, uint32_t bytes, int32_t, uintptr_t) {
  if (!data) return;
  // The text is released at the end of this callback, so whatever is needed from it has to be
  // taken out here.
  if (SettingsStore* store = SettingsStore::Instance())
    RM::TheLightMan().LoadColourText(*store, static_cast<const char*>(data), bytes);
  DIAG_trace("LIGHTING colours read");
  if (AsynchLoader* loader = AsynchLoader::Instance()) loader->ReleaseFile(data);
}

void OnIrradiance(void* data, uint32_t bytes, int32_t, uintptr_t) {
  if (!data) return;
  const bool whole = RM::TheLightMan().ParseIrradiance(static_cast<const char*>(data), bytes);
  DIAG_trace("LIGHTING irradiance %s", whole ? "read" : "cut short");
  if (!whole)
    if (Tweaker* tweaker = Tweaker::Instance()) tweaker->ShowMessage("Could not load irradiance file");
  if (AsynchLoader* loader = AsynchLoader::Instance()) loader->ReleaseFile(data);
}

}  // namespace

void RMLIGHT_loadLighting() { RMLIGHT_loadLightingFor(RM_vars.stadium.nWhichStadium, WV_state.lighting); }

// The defaults go in before any request, so a file that never arrives leaves them standing. The
// loads finish later, in the callbacks above.
void RMLIGHT_loadLightingFor(int stadium, int condition) {
  RM::LightMan& lm = RM::TheLightMan();
  // 1.
  lm.ResetDefaults();
  AsynchLoader* loader = AsynchLoader::Instance();
  char name[48];
  if (loader) {
    // 2.
    std::snprintf(name, sizeof name, "covmap%02d.fsh", stadium);
    // The cover map is optional and asked for only when it exists: stadium 3 looks for
    // covmap03.fsh.
    if (loader->FileExists(name)) loader->LoadFile(kTag, name, kPriority, 0, OnCoverMap, 0, false);
    // 3.
    if (SGR_getBakedLighting())
      std::snprintf(name, sizeof name, "baked.ini");
    else
      std::snprintf(name, sizeof name, "direct_%s.ini", RM::LightConditionCode(condition));
    loader->LoadFile(kTag, name, kPriority, kTextFlags, OnColours, 0, false);
    // 4.
    std::snprintf(name, sizeof name, "i_%d_%d.irr", stadium, condition);
    // A stadium without its own file shares the condition's: stadium 5 in condition 2 tries
    // i_5_2.irr, then takes i_xx_2.irr, which is requested without a test.
    if (!loader->FileExists(name)) std::snprintf(name, sizeof name, "i_xx_%d.irr", condition);
    loader->LoadFile(kTag, name, kPriority, kTextFlags, OnIrradiance, 0, false);
    DIAG_trace("LIGHTING stadium=%d condition=%d irradiance=%s", stadium, condition, name);
  }
  // Marks the loads as asked for, not as arrived, and does so even without a loader.
  lm.MarkRequested();
}

void RMLIGHT_freeCoverMap() {
  RM::LightMan& lm = RM::TheLightMan();
  // The pointer is fetched before the clearing loses it, and the manager lets go of the map before
  // its memory is released.
  const void* file = lm.CoverFile();
  lm.ClearCoverMap();
  if (file)
    if (AsynchLoader* loader = AsynchLoader::Instance()) loader->ReleaseFile(file);
}

const float* RMLIGHT_getLighting(const float position[3], float, int useCover) {
  RM::LightMan& lm = RM::TheLightMan();
  // With the override on, the answer needs neither cover, view rotation nor camera height, and the
  // light colours below are not sent.
  if (lm.Override()) return lm.GetLighting(position, false, nullptr, 0.0f);
  // 2.
  for (int s = 0; s < 2; ++s) {
    const RM::LightMan::LightSet& set = lm.Set(s);
    // Both sets' four colours are sent again at each call, so colours that loaded late are picked
    // up by the next one.
    for (int i = 0; i < 4; ++i) SGR_setLightColour(s, i, 0, set.colour[i]);
  }
  // The view matrix takes row directions to view space (d x V): the
  // rotation of column directions is its transpose.
  VORN::Matrix44 v;
  SGR_getViewMatrix(&v);
  // Row r is column r of the view matrix's upper 3 x 3 part: rotation[0][1] takes v.m[1][0]. The
  // translation is left out, as directions only turn.
  const float rotation[3][3] = {{v.m[0][0], v.m[1][0], v.m[2][0]},
                                {v.m[0][1], v.m[1][1], v.m[2][1]},
                                {v.m[0][2], v.m[1][2], v.m[2][2]}};
  const CameraView* camera = CAMERA_getView();
  // Without a camera view the eye height is taken as 10.
  const float height = camera ? camera->eye[1] : 10.0f;
  return lm.GetLighting(position, useCover != 0, rotation, height);
}
