#include "render/rm/shottrace.h"

#include "match/core/field.h"
#include "render/rm/kits.h"
#include "render/rm/varblock.h"
#include "render/sgr/frame.h"
#include "render/sgr/grab.h"
#include "render/sgr/immediate.h"
#include "shell/diag.h"

namespace {

// The shirt's front: the figure is 96 high, its chest about two thirds up.
constexpr float kChestHeight = 62.0f;
// Grass inside the centre circle (10 yards, 480 across the radius), clear
// of the spot and of the halfway line through it.
constexpr float kGrassOffset = 170.0f;

void TracePoint(const char* name, float x, float y, float z) {
  const float at[3] = {x, y, z};
  float out[4] = {};
  SGR_projectToScreen(at, out, 1);
  DIAG_trace("RM_SHOT_POINT name=%s x=%.1f y=%.1f depth=%.3f", name, out[0], out[1], out[2]);
}

}  // namespace

bool RM_traceThisFrame() {
  // The frame being drawn is saved at its end, which counts it.
  return DIAG_traceOn() && SGR_framePngPath(SGR_getGrabFrameCount() + 1)[0] != '\0';
}

void RM_traceScreenshotFrame() {
  if (!RM_traceThisFrame()) return;
  const int frame = SGR_getGrabFrameCount() + 1;
  DIAG_trace("RM_SHOT frame=%d width=%.0f height=%.0f", frame, SGR_getScreenWidth(), SGR_getScreenHeight());
  TracePoint("spot", 0.0f, 0.0f, 0.0f);
  const float g = kGrassOffset;
  const float grass[4][2] = {{g, g}, {-g, g}, {g, -g}, {-g, -g}};
  const char* const grassNames[4] = {"grass0", "grass1", "grass2", "grass3"};
  for (int k = 0; k < 4; ++k) TracePoint(grassNames[k], grass[k][0], 0.0f, grass[k][1]);
  TracePoint("touch0", -FIELD_pitch.halfWidth, 0.0f, 0.0f);
  TracePoint("touch1", FIELD_pitch.halfWidth, 0.0f, 0.0f);
  for (int i = 0; i < RM_PLAYER_RECORDS; ++i) {
    const RMPlayerRecord& r = RM_vars.player[i];
    const float at[3] = {r.position.x, r.position.y + kChestHeight, r.position.z};
    float out[4] = {};
    SGR_projectToScreen(at, out, 1);
    const int kit = r.kitIndex >= 0 && r.kitIndex < WV_KIT_COUNT ? r.kitIndex : 0;
    DIAG_trace("RM_SHOT_FIGURE figure=%d team=%d kit=%d onfield=%d visible=%d x=%.1f y=%.1f depth=%.3f shirt=%06x",
               i, static_cast<int>(r.team), static_cast<int>(r.kitIndex), static_cast<int>(r.bOnField),
               static_cast<int>(r.visible), out[0], out[1], out[2], RM_getColour(RM_vars.kit[kit].jerseyColor1) & 0xFFFFFFu);
  }
}
