/*
 * Keeps a fixed circular buffer of match frames that the replay reads back by age. A step writes
 * at most one frame, into the place after the newest, so once the buffer is full each new tick
 * overwrites the oldest. The index of the newest frame and the number held describe the whole
 * content; emptying resets those two and leaves the frames' memory as it is.
 */
#include "presentation/standin_replayring.h"

#include <cstring>
#include <memory>

#include "anim/body.h"
#include "match/core/ballstate.h"
#include "match/core/matchstate.h"
#include "match/core/servicelog.h"
#include "presentation/standin_replayplay.h"
#include "render/rm/net.h"

static_assert(REPLAY_NETRECORDBYTES == RMNET_RECORDBYTES, "the replay frame carries the net's record whole");

namespace {

std::unique_ptr<ReplayRingFrame[]> g_ring;
int g_newest = -1;  // index of the newest frame
int g_held = 0;
uint64_t g_trimmed = 0;

}  // namespace

void REPLAY_ringOpen() {
  if (!g_ring) g_ring = std::make_unique<ReplayRingFrame[]>(REPLAY_RINGTICKS);
  // This closes any earlier playback first, so a replay still running ends before its frames are
  // dropped below.
  REPLAY_playbackOpen();
  g_newest = -1;
  g_held = 0;
  g_trimmed = 0;
}

void REPLAY_ringClose() {
  REPLAY_playbackClose();
  g_ring.reset();
  g_newest = -1;
  g_held = 0;
}

void REPLAY_ringRecord() {
  if (!g_ring) return;
  const int32_t tick = AI_clock.matchTick;
  if (g_held > 0) {
    const int32_t newest = g_ring[g_newest].tick;
    if (tick == newest) return;
    if (tick < newest) {  // the match started again
      g_newest = -1;
      g_held = 0;
    }
  }
  STANDINCALLS_note("REPLAY_update");
  // From -1, the empty state, the first frame lands at 0; after index 249 the next is 0 again.
  g_newest = (g_newest + 1) % REPLAY_RINGTICKS;
  if (g_held < REPLAY_RINGTICKS) ++g_held;
  ReplayRingFrame& f = g_ring[g_newest];
  f.tick = tick;
  PlayerBody* bodies[REPLAY_ENTITIES];
  REPLAY_entityBodies(bodies);
  const CameraView* view = CAMERA_getView();
  f.view = view ? *view : CameraView{};
  std::memcpy(f.ballPosition, BALL_state.position, sizeof f.ballPosition);
  std::memcpy(f.ballRotation, BALL_state.orientation, sizeof f.ballRotation);
  for (int e = 0; e < REPLAY_ENTITIES; ++e) {
    PlayerBody* body = bodies[e];
    // The place still holds the overwritten frame's data, so a figure without a body or root
    // controller must get 0 here or his old record would be posed.
    f.bytes[e] = 0;
    f.present[e] = body ? 1 : 0;
    for (int k = 0; k < 3; ++k) f.entities[e][k] = body ? body->GetPosition()[k] : 0.0f;
    f.headings[e] = body ? body->GetHeading() : 0.0f;
    if (!body || !body->Root()) continue;
    uint8_t* cursor = f.records[e];
    // The trim count is shared by all records, so comparing it round the call tells whether this
    // one was cut.
    const uint64_t before = Animation::StateRecordStats().trimmed;
    const uint32_t n = body->SaveState(&cursor, nullptr, REPLAY_SLOTBYTES);
    if (Animation::StateRecordStats().trimmed != before) ++g_trimmed;
    // SaveState keeps within the slot; a count past it would mean a record
    // that cannot be read back, so the frame holds none for the figure.
    f.bytes[e] = n <= REPLAY_SLOTBYTES ? n : 0;
  }
  RMNET_saveState(f.net);
}

int REPLAY_ringFrames() { return g_held; }

const ReplayRingFrame* REPLAY_ringFrame(int age) {
  if (!g_ring || age < 0 || age >= g_held) return nullptr;
  // Adding the ring's length keeps the index from going negative: newest 3, age 5 gives (3 - 5 +
  // 250) % 250 = 248.
  return &g_ring[(g_newest - age + REPLAY_RINGTICKS) % REPLAY_RINGTICKS];
}

uint32_t REPLAY_ringBytes() {
  return g_ring ? static_cast<uint32_t>(REPLAY_RINGTICKS * sizeof(ReplayRingFrame)) : 0;
}

uint64_t REPLAY_ringTrimmed() { return g_trimmed; }
