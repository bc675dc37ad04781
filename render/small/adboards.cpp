/*
 * Each frame one time reading, the replay's or the match's, goes to the state machine of every
 * board that has both offset pointers, and the new offsets are written straight through those
 * pointers. The pointers are taken from RM_rmad at the start, so its handles must be in place
 * before RM_startAdBoards runs. Before the start and after the purge the advance does nothing and
 * the record getter returns null.
 */
#include "render/small/adboards.h"

#include "match/core/matchstate.h"
#include "platform/tweaker.h"
#include "presentation/standin_presentation.h"
#include "presentation/standin_replaystate.h"
#include "render/rm/varblock.h"
#include "render/sgr/loader.h"

namespace {

constexpr int32_t kFrameCount = 3, kSlideTicks = 120, kHoldTicks = 900;

// The records live as long as the program: starting a scene refills them,
// so no frame and no scene allocates for them.
RMAdBoard g_boards[RM_ADBOARDS];
bool g_started = false;
int32_t g_tweakTransition = 0, g_tweakSwap = 0;

// The lookup comes first so that starting a second scene does not file the item again. The
// callbacks keep the pointer, so value must outlive the tweaker's item, as the file's statics do.
void AddToggleOnce(const char* path, const char* name, int32_t* value) {
  Tweaker* tweaker = Tweaker::Instance();
  if (!tweaker || tweaker->Find(path, name)) return;
  tweaker->AddToggle(path, name, TweakFunction<int32_t>([value](int32_t& v) { *value = v != 0; }),
                     TweakFunction<int32_t>([value](int32_t& v) { v = *value; }));
}

float* FirstOffset(void* handle) {
  return static_cast<float*>(SGR_firstVariable(static_cast<SGRVariableBinding*>(handle)));
}

}  // namespace

void RM_startAdBoards() {
  for (int j = 0; j < RM_ADBOARDS; ++j) {
    RMAdBoard& b = g_boards[j];
    b = RMAdBoard{};
    b.offset0 = FirstOffset(RM_rmad.pVarItarUVOffset0[j]);
    b.offset1 = FirstOffset(RM_rmad.pVarItarUVOffset1[j]);
    b.kind = 1;
    b.frameCount = kFrameCount;
    b.currentFrame = 0;
    b.state = RM_ADBOARD_START;
  }
  g_started = true;
  AddToggleOnce("Rendering/Adboards", "Transition", &g_tweakTransition);
  AddToggleOnce("Rendering/Adboards", "Swap", &g_tweakSwap);
}

void RM_advanceAdBoard(RMAdBoard& b, int32_t now) {
  if (b.state == RM_ADBOARD_START) {
    b.startTime = now;
    b.slideTime = kSlideTicks;
    b.holdTime = kHoldTicks;
    b.offset0[0] = 0.0f;
    b.offset1[0] = 0.0f;
    b.state = RM_ADBOARD_SLIDING;
  }
  // A board that has just started falls through to here in the same call: d is 0 and v is
  // currentFrame / frameCount. With frame 1 of 3 and 60 of 120 ticks gone, v is (0.5 + 1) / 3 =
  // 0.5.
  if (b.state == RM_ADBOARD_SLIDING) {
    const float d = static_cast<float>(now - b.startTime) / static_cast<float>(b.slideTime);
    const float frames = static_cast<float>(b.frameCount);
    b.offset0[1] = (d + static_cast<float>(b.currentFrame)) / frames;
    if (d > 1.0f) {
      // Set before the frame index wraps, so the third slide ends at v = 3/3 = 1 and not at 0; the
      // next slide then starts from 0.
      b.offset0[1] = static_cast<float>(b.currentFrame + 1) / frames;
      b.currentFrame = (b.currentFrame + 1) % b.frameCount;
      b.state = RM_ADBOARD_HOLDING;
    } else if (d < 0.0f) {
      b.offset0[1] = static_cast<float>(b.currentFrame) / frames;
      b.state = RM_ADBOARD_HOLDING;
    }
    b.offset1[1] = b.offset0[1];
    return;
  }
  // The hold time counts from the slide's start, not its end, so a board rests for about 780 of
  // the 900 ticks.
  if (b.state == RM_ADBOARD_HOLDING && now - b.startTime > b.holdTime) b.state = RM_ADBOARD_START;
}

void RM_advanceAdBoards() {
  if (!g_started) return;
  const int32_t now =
      REPLAY_isPlaying() ? static_cast<int32_t>(REPLAY_getPlaybackTime()) : static_cast<int32_t>(AI_getCurrentTick());
  for (RMAdBoard& b : g_boards)
    if (b.offset0 && b.offset1) RM_advanceAdBoard(b, now);
}

void RM_purgeAdBoards() {
  for (RMAdBoard& b : g_boards) b = RMAdBoard{};
  g_started = false;
}

const RMAdBoard* RM_getAdBoard(int j) { return g_started && j >= 0 && j < RM_ADBOARDS ? &g_boards[j] : nullptr; }
