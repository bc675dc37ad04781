/*
 * The init places the flags and sets the first page, then each render moves all four to the next
 * page together once the timer reaches the due tick. Rendering before an init does nothing,
 * because the animation starts out frozen. The cover map's extent is read back from flag 0's
 * transform, so it has to be handed over again whenever that position changes.
 */
#include "render/small/cornerflags.h"

#include "platform/math.h"
#include "platform/settings.h"
#include "render/rm/rmtimer.h"
#include "render/rm/lightman.h"
#include "render/rm/sceneupdate.h"
#include "render/rm/varblock.h"
#include "render/rm/worldview.h"

namespace {

constexpr int kFrames = 4;
constexpr int32_t kTicksPerFrame = 10;
// Flag i's corner: (+x, +z) first, then round the pitch.
constexpr float kSigns[4][2] = {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}};
// The stands' rows lie beyond the touch line: the cover map reaches that far.
constexpr float kCoverBeyondTouchLine = 300.0f;

struct CornerAnimation {
  int frame;
  int32_t nextChange;  // timer ticks
  uint8_t frozen;      // no waving until placed flags are allowed to
};
CornerAnimation g_corner = {0, 0, 1};

// Row 3 of the matrix holds the position. Flag 0 stands at (+x, +z), so its coordinates are the
// pitch's half width and half length, both positive.
void HandCoverExtent() {
  const MathMat4& flag0 = RM_vars.cornerFlags[0].transform;
  RM::TheLightMan().SetCoverExtent(flag0.m[3][0] + kCoverBeyondTouchLine, flag0.m[3][2]);
}

void SetFrame(int frame) {
  const int32_t code = RMCORNER_frameCode(frame);
  for (RMCornerFlagVars& flag : RM_vars.cornerFlags) flag.nAnimationFrame = code;
}

}  // namespace

int32_t RMCORNER_frameCode(int frame) { return RM_fourCC('f', 'l', 'g', static_cast<char>('a' + (frame & 3))); }

void RMCORNER_init(SGRObject*, void*) {
  SettingsStore* settings = SettingsStore::Instance();
  // Returning here leaves the transforms, the page codes and the cover extent as they were.
  if (settings && settings->IsInitialised() && settings->GetInt("RMCONFIG_DATA/CORNERFLAGS_DISABLED") != 0) {
    g_corner.frozen = 1;
    return;
  }
  const float hw = WV_state.pitchDims[0] * 0.5f, hl = WV_state.pitchDims[1] * 0.5f;
  g_corner.frame = 0;
  g_corner.nextChange = 0;
  g_corner.frozen = 0;
  MathMat4 identity = {};
  for (int k = 0; k < 4; ++k) identity.m[k][k] = 1.0f;
  MathMat4 upright;
  // The angle is in turns, so -0.25 is the quarter turn.
  MATH_mat4rotatex(&identity, -0.25f, &upright);
  for (int i = 0; i < 4; ++i) {
    const MathVec4 at = {hw * kSigns[i][0], 0.0f, hl * kSigns[i][1], 1.0f};
    MATH_mat4translate(&upright, &at, &RM_vars.cornerFlags[i].transform);
  }
  SetFrame(0);
  // Must follow the loop above, which writes the flag 0 position this reads.
  HandCoverExtent();
}

void RMCORNER_clearPosition(int flag) {
  if (flag < 0 || flag >= 4) return;
  MathMat4& t = RM_vars.cornerFlags[flag].transform;
  t.m[3][0] = t.m[3][1] = t.m[3][2] = 0.0f;
  if (flag == 0) HandCoverExtent();
}

void RMCORNER_render(SGRObject*, void*) {
  if (g_corner.frozen) return;
  const int32_t now = RM_timerTicks();
  if (now < g_corner.nextChange) return;
  // The next step is counted from now, not from the missed due tick, so a long frame gives one
  // page step and no burst of catching up. After the init the due tick is 0, so a render at tick 0
  // already moves to "flgb".
  g_corner.nextChange = now + kTicksPerFrame;
  g_corner.frame = (g_corner.frame + 1) % kFrames;
  SetFrame(g_corner.frame);
}
