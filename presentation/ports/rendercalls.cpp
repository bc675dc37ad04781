// The render calls of presentation: the real functions, and the slot a test
// swaps for a recorder.
#include "platform/settings.h"
#include "presentation/ports/render.h"

namespace port {
namespace {

void SetSmallFlagSwitches(int32_t on) { RM_vars.smallFlags.renderFlags = on ? 1 : 0; }
// Through the key, so that the bound variable and the configuration's
// change callbacks see it as any set of the switch.
void SetCrowdNets(int32_t on) { Settings_SetInt("RMCONFIG_DATA/CROWD_NETS_RENDER", on); }
void SetPitchKValue(int32_t value) { RM_vars.pitch.nPS2KValue = value != 0 ? value : -130; }
void AddSketchShape(const SketchShapeRecord& record) {
  if (SketchPad* pad = SketchPad::Instance()) pad->AddShape(record);
}
int PostHudEvent(MatchPlayer* player, int32_t type, int32_t lifetime, float value) {
  return HUDEVENT_post(player, type, lifetime, value, 0.0f, 0.0f, 0.0f);
}

const RenderCalls kReal = {
    {RM_setCameraShotParam0, RM_setCameraShotParam1, RM_setCameraShotParam2, RM_setCameraShotParam3},
    SetSmallFlagSwitches,
    SetCrowdNets,
    SetPitchKValue,
    RM_setCaption,
    RM_setCaptionMode1,
    RM_setCaptionNoText,
    RMTransitions_play,
    RMTransitions_start,
    RMLIGHT_setScriptLights,
    RMLIGHT_clearScriptLights,
    RMSCREENFX_setTintEnabled,
    RMSCREENFX_setTintColour,
    SGR_setScreenFxLevel,
    RMNET_saveState,
    RMPLAYER_copyDirtState,
    RMPLAYER_applyDirtState,
    RMPLAYER_clearDirtState,
    AddSketchShape,
    PostHudEvent,
    HUDEVENT_cancel,
};

const RenderCalls* g_calls = &kReal;

}  // namespace

const RenderCalls& Render() { return *g_calls; }
const RenderCalls& RealRenderCalls() { return kReal; }

const RenderCalls* SetRenderCalls(const RenderCalls* calls) {
  const RenderCalls* previous = g_calls;
  g_calls = calls ? calls : &kReal;
  return previous;
}

}  // namespace port
