/*
 * Turns pad input into a heading, an aim and button actions for the steered player. Each
 * controller holds two input blocks: one is active, and the other is kept so that button releases
 * can be found by comparison. CONTROLLER_tickAll runs the linked controllers in index order. Each
 * tick stores the movement stick first, because the aim is built from it, and chooses the action
 * context before the action list runs under it. Channel values are read according to the layout
 * number carried in the same block. All state sits in one static array, which CONTROLLER_hashState
 * feeds to a hash.
 */
#include "match/players/controller.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "anim/angle.h"
#include "anim/body.h"
#include "match/core/ballstate.h"
#include "match/core/controlswitch.h"
#include "match/core/hashstate.h"
#include "match/core/matchstate.h"
#include "match/core/matchteam.h"
#include "match/core/positioning_access.h"
#include "match/core/matchapi.h"
#include "match/core/vibration.h"
#include "match/players/playerquery.h"
#include "match/core/teamquery.h"
#include "match/players/controlaction.h"
#include "match/players/handover.h"
#include "match/players/playerquery.h"
#include "match/players/skill.h"
#include "match/players/sniper.h"
#include "match/players/goaliestate.h"
#include "match/players/lookat.h"
#include "match/players/pendingtouch.h"
#include "match/players/playerquery.h"
#include "match/players/goaliestate.h"
#include "match/players/supportrun.h"
#include "platform/byteorder.h"
#include "platform/math.h"
#include "platform/settings.h"

namespace {

// A controller's position in this array equals its index field, and CONTROLLER_getForTeam and the
// tick walk it in that order.
HumanController g_controllers[CONTROLLER_COUNT];

// Until the shell installs its own hook, the vibration callback it gave the
// match (direction in 1/1024 turn) carries the effect.
int DefaultHook(int controller, int strength, float heading, int duration) {
  // The callback is looked up on each call, so one installed later takes effect at once. The cast
  // truncates toward zero: a heading of -0.35 turns is passed as -358.
  if (AiVibrationFn fn = AI_getVibrationCallback())
    fn(controller, strength, static_cast<int>(heading * 1024.0f), duration);
  return 0;
}
ControllerInputHook g_hook = DefaultHook;

// Channel kinds of the nine layouts, built from their column groups.
struct LayoutRow {
  // Each member after the stick covers a run of channels that share one kind, so KindOf must use
  // the same boundaries.
  uint8_t stick[4], ch45, ch6to11, ch12to13, ch14to15, ch16, ch17;
};
// Rows are indexed by the layout number, and the digits are ChannelKind values. In layout 0,
// channel 7 falls in ch6to11 and is 3, an analog button; in layout 2 the second stick (channels 2
// and 3) is absent.
constexpr LayoutRow kLayoutRows[9] = {
    {{1, 1, 1, 1}, 2, 3, 3, 4, 4, 4}, {{1, 1, 1, 1}, 2, 4, 4, 4, 4, 4}, {{2, 2, 0, 0}, 2, 4, 4, 4, 4, 4},
    {{2, 2, 2, 2}, 0, 4, 4, 0, 4, 4}, {{1, 1, 1, 1}, 0, 4, 4, 0, 4, 4}, {{1, 1, 1, 1}, 2, 4, 4, 4, 4, 4},
    {{2, 2, 2, 2}, 0, 4, 4, 0, 4, 0}, {{1, 1, 1, 1}, 2, 4, 3, 4, 4, 4}, {{1, 1, 1, 1}, 2, 4, 4, 4, 4, 4},
};

// Channel 22 is a packed angle in every layout. Channels 18 to 21 and the layout channel 23 come
// out absent, so the layout number has to be read from the field directly.
constexpr int KindOf(const LayoutRow& row, int channel) {
  if (channel < 4) return row.stick[channel];
  if (channel < 6) return row.ch45;
  if (channel < 12) return row.ch6to11;
  if (channel < 14) return row.ch12to13;
  if (channel < 16) return row.ch14to15;
  if (channel == 16) return row.ch16;
  if (channel == 17) return row.ch17;
  if (channel == 22) return CHANNEL_PACKED_ANGLE;
  return CHANNEL_ABSENT;
}

int32_t Now() { return AI_clock.matchTick; }

// The mask keeps the index within the two blocks whatever activeBlock holds.
const ControllerInputBlock& Active(const HumanController* c) { return c->input[c->activeBlock & 1]; }
const ControllerInputBlock& Previous(const HumanController* c) { return c->input[(c->activeBlock & 1) ^ 1]; }

bool IsAnalogKind(int kind) {
  return kind == CHANNEL_ANALOG_AXIS || kind == CHANNEL_ANALOG_BUTTON || kind == CHANNEL_PACKED_ANGLE;
}
bool IsDigitalKind(int kind) { return kind == CHANNEL_DIGITAL_AXIS || kind == CHANNEL_DIGITAL_BUTTON; }
bool IsButtonKind(int kind) { return kind == CHANNEL_ANALOG_BUTTON || kind == CHANNEL_DIGITAL_BUTTON; }

// False for a null player or one without a controller, which lets the player-level tests call it
// without checks of their own.
bool Held(const MatchPlayer* player, int channel) {
  return player && player->controller && CONTROLLER_readChannel(player->controller, channel) != 0;
}

float BodyHeading(const MatchPlayer* p) { return p && p->body ? p->body->GetHeading() : 0.0f; }

}  // namespace

// Subtracts the nearest whole number of turns: 0.75 becomes -0.25, and exactly 0.5 becomes -0.5.
float CONTROLLER_wrapHeading(float heading) { return heading - std::floor(heading + 0.5f); }

// ---- records and links ------------------------------------------------------

void CONTROLLER_initAll() {
  std::memset(g_controllers, 0, sizeof g_controllers);
  CONTROL_clearAll();
  for (int i = 0; i < CONTROLLER_COUNT; ++i) {
    g_controllers[i].index = i;
    // Ticks count from the match clock, so a zero here would look like a recent flick during the
    // first ticks. The large negative value keeps both this stamp and followTick outside their
    // windows of 4 and 25 ticks.
    g_controllers[i].lastFlickTick = -10000;
    g_controllers[i].followTick = -10000;
  }
}

HumanController* CONTROLLER_get(int n) {
  if (n < 0 || n >= CONTROLLER_COUNT) return nullptr;
  return &g_controllers[n];
}

int CONTROLLER_getNumber(const HumanController* c) { return c ? c->index : -1; }
MatchPlayer* CONTROLLER_getPlayer(const HumanController* c) { return c ? c->player : nullptr; }
int CONTROLLER_getSide(const HumanController* c) {
  return c && c->player && c->player->team ? c->player->team->side : -1;
}
// Writes only the controller's half of the link. The PLAYER_ tests go through player->controller,
// which this leaves alone, so the caller has to keep the two in step.
void CONTROLLER_setPlayer(HumanController* c, MatchPlayer* player) {
  if (c) c->player = player;
}
int CONTROLLER_getContext(const HumanController* c) { return c ? c->actionContext : CONTEXT_NONE; }
void CONTROLLER_setContext(HumanController* c, int context) {
  if (c) c->actionContext = context;
}

// Only the input goes: the link, heading lock, stored stick and aim stay. The zeroed layout field
// selects layout 0, so channels still exist but read as zero.
void CONTROLLER_clear(HumanController* c) {
  if (!c) return;
  std::memset(c->input, 0, sizeof c->input);
  c->activeBlock = 0;
}

// The writer fills this block and then calls CONTROLLER_toggleInputBlock. After the flip the same
// pointer refers to the active block, so it must be fetched again for the next tick.
ControllerInputBlock* CONTROLLER_getInputBlock(int n) {
  HumanController* c = CONTROLLER_get(n);
  return c ? &c->input[(c->activeBlock & 1) ^ 1] : nullptr;
}

const ControllerInputBlock* CONTROLLER_getActiveBlock(const HumanController* c) {
  return c ? &Active(c) : nullptr;
}

void CONTROLLER_toggleInputBlock(int n) {
  if (HumanController* c = CONTROLLER_get(n)) c->activeBlock ^= 1;
}

void CONTROLLER_applyInputCommand(int n, const uint8_t* payload) {
  HumanController* c = CONTROLLER_get(n);
  if (!c || !payload) return;
  c->activeBlock ^= 1;
  // The payload must hold 96 bytes. Block 1 starts at byte 48, so its channel 3 is read from bytes
  // 54 and 55. Both halves are copied by block number, not by role; activeBlock alone decides
  // which is current.
  for (int half = 0; half < 2; ++half)
    for (int f = 0; f < CONTROLLER_CHANNELS; ++f)
      c->input[half].field[f] = static_cast<int16_t>(BYTES_getle16(payload + 48 * half + 2 * f));
}

HumanController* CONTROLLER_getForTeam(int n, int team) {
  if (team < 0 || team > 1) return nullptr;
  const int k = AI_teams[team].humanControllers;
  // Returning here also keeps the modulo below from dividing by zero.
  if (k < 1) return nullptr;
  n %= k;
  // The remainder of a negative number is negative in C++: with two controllers, n = -1 gives -1
  // and becomes 1.
  if (n < 0) n += k;
  int seen = 0;
  for (HumanController& c : g_controllers) {
    if (!c.player || !c.player->team || c.player->team->side != team) continue;
    if (seen++ == n) return &c;
  }
  return nullptr;
}

void CONTROLLER_assignToPlayer(int n, MatchPlayer* player) {
  if (!player || !player->team) return;
  // The controller is picked among those steering the player's own team, so c->player is set
  // whenever c is found. Nothing happens if it already steers this player.
  HumanController* c = CONTROLLER_getForTeam(n, player->team->side);
  if (c && c != player->controller) CONTROLLER_switchPlayer(c->player, player, 1, 0, -1);
}

void CONTROLLER_reassignForRestart() {
  for (HumanController& c : g_controllers) {
    MatchPlayer* p = c.player;
    if (!p || !p->team) continue;
    MatchPlayer* found = TEAM_findNearestPlayerOrFallback(BALL_getState().position, p->team->side, 255);
    // A controller stays where it is when the player found is already steered by someone; no
    // second choice is looked for here. This keeps two controllers off one player.
    if (found && found != p && !found->controller) CONTROLLER_switchPlayer(p, found, 1, 0, -1);
  }
}

void CONTROLLER_resetActionList(HumanController* c) {
  if (c) CONTROL_resetActionList(CONTROL_getActionList(c->index));
}

// ---- channels -----------------------------------------------------------------

int CONTROLLER_getChannelKind(const HumanController* c, int channel) {
  if (!c || channel < 0 || channel >= CONTROLLER_CHANNELS) return CHANNEL_ABSENT;
  const int layout = Active(c).field[CONTROLLER_LAYOUT_CHANNEL];
  // The layout number comes from the input data, so it is checked before it indexes the nine rows.
  // Any other value makes every channel absent.
  if (layout < 0 || layout > 8) return CHANNEL_ABSENT;
  return KindOf(kLayoutRows[layout], channel);
}

int CONTROLLER_readChannel(const HumanController* c, int channel) {
  const int kind = CONTROLLER_getChannelKind(c, channel);
  if (kind == CHANNEL_ABSENT) return 0;
  const int v = Active(c).field[channel];
  // Analog values are reduced to a sign or to 0 and 1, so callers can test any layout alike; an
  // analog axis at -90 reads -1. Use CONTROLLER_readChannelRaw where the amount matters. Digital
  // kinds pass through unchanged.
  switch (kind) {
    case CHANNEL_ANALOG_AXIS:
      return v < 0 ? -1 : v > 0 ? 1 : 0;
    case CHANNEL_ANALOG_BUTTON:
      return v > 0 ? 1 : 0;
    case CHANNEL_PACKED_ANGLE:
      return v >> 8;
    default:
      return v;
  }
}

int CONTROLLER_readChannelRaw(const HumanController* c, int channel) {
  return CONTROLLER_hasChannel(c, channel) ? Active(c).field[channel] : 0;
}
bool CONTROLLER_hasChannel(const HumanController* c, int channel) {
  return CONTROLLER_getChannelKind(c, channel) != CHANNEL_ABSENT;
}
bool CONTROLLER_isAnalogChannel(const HumanController* c, int channel) {
  return IsAnalogKind(CONTROLLER_getChannelKind(c, channel));
}
bool CONTROLLER_isDigitalChannel(const HumanController* c, int channel) {
  return IsDigitalKind(CONTROLLER_getChannelKind(c, channel));
}
// Compares the two blocks, so it is true only while the last tick's block still shows the press.
// Both values are judged by the active block's layout, and axes never count as released.
bool CONTROLLER_wasChannelReleased(const HumanController* c, int channel) {
  if (!IsButtonKind(CONTROLLER_getChannelKind(c, channel))) return false;
  return Previous(c).field[channel] != 0 && Active(c).field[channel] == 0;
}
// The pointer leads into the active block. After the next flip it shows the previous input, so it
// should not be kept across ticks.
const int16_t* CONTROLLER_getButtonValues(const HumanController* c) {
  return c ? &Active(c).field[6] : nullptr;
}

// ---- player-level tests -------------------------------------------------------

bool PLAYER_hasController(const MatchPlayer* player) { return player && player->controller; }
bool PLAYER_isInputChannel7Held(const MatchPlayer* player) { return Held(player, 7); }
bool PLAYER_isInputChannel10Held(const MatchPlayer* player) { return Held(player, 10); }
bool PLAYER_isInputChannel11Held(const MatchPlayer* player) { return Held(player, 11); }
bool PLAYER_isChallengeHeld(const MatchPlayer* player) {
  if (!PLAYER_hasController(player)) return false;
  // A recent challenge counts as holding the button: one at tick 100 keeps this true through tick
  // 114.
  return Held(player, 9) || Now() - player->lastChallengeTick < 15;
}
bool PLAYER_wasKickButtonReleased(const MatchPlayer* player) {
  if (!PLAYER_hasController(player)) return false;
  for (int channel : {7, 8, 9})
    if (CONTROLLER_wasChannelReleased(player->controller, channel)) return true;
  return false;
}
// Needs channels 12 and 13 together, in one of three game states and outside sniper mode. The
// direction and no-chord tests below depend on it.
bool PLAYER_isTacticsChordHeld(const MatchPlayer* player) {
  if (!PLAYER_hasController(player)) return false;
  const int state = AI_state.gameState;
  if (state != 1 && state != 3 && state != GAMESTATE_INPLAY) return false;
  if (PASS_isSniperMode()) return false;
  return Held(player, 12) && Held(player, 13);
}
bool PLAYER_isInputChannel10HeldNoChord(const MatchPlayer* player) {
  return PLAYER_hasController(player) && !PLAYER_isTacticsChordHeld(player) && Held(player, 10);
}
int PLAYER_getTacticsChordDirection(const MatchPlayer* player, bool horizontal) {
  if (!PLAYER_isTacticsChordHeld(player)) return 0;
  const HumanController* c = player->controller;
  // Channels 4 and 5 are asked first and win when they are not zero. Otherwise the first stick
  // decides, and if it is analog it must pass 64, about half its travel, so a slight lean gives no
  // direction.
  const int first = horizontal ? 4 : 5, second = horizontal ? 0 : 1;
  if (CONTROLLER_isDigitalChannel(c, first)) {
    const int v = CONTROLLER_readChannel(c, first);
    if (v > 0) return 1;
    if (v < 0) return -1;
  }
  if (CONTROLLER_isAnalogChannel(c, second)) {
    const int raw = CONTROLLER_readChannelRaw(c, second);
    return raw > 64 ? 1 : raw < -64 ? -1 : 0;
  }
  const int v = CONTROLLER_readChannel(c, second);
  return v > 0 ? 1 : v < 0 ? -1 : 0;
}
bool PLAYER_isInputChannel15Held(const MatchPlayer* player) {
  if (!PLAYER_hasController(player)) return false;
  float heading;
  // A second stick pushed out of its dead zone suppresses channel 15, even while the button is
  // down.
  if (CONTROLLER_readSecondStickHeading(player->controller, &heading)) return false;
  return CONTROLLER_hasChannel(player->controller, 15) && Held(player, 15);
}

bool GOALIE_isDirectorChannel11Held(const MatchPlayer* keeper) {
  const HumanController* c = keeper && keeper->team ? GOALIE_getDirectingController(keeper) : nullptr;
  return c && CONTROLLER_readChannel(c, 11) != 0;
}
bool GOALIE_isDirectorChannel13Held(const MatchPlayer* keeper) {
  const HumanController* c = keeper && keeper->team ? GOALIE_getDirectingController(keeper) : nullptr;
  return c && CONTROLLER_readChannel(c, 13) != 0;
}

// ---- sticks -------------------------------------------------------------------

void CONTROLLER_readMoveStick(const HumanController* c, int* x, int* y) {
  *x = *y = 0;
  if (!c) return;
  const ControllerInputBlock& b = Active(c);
  // The kind of channel 4 also stands for channel 5, as they share a layout column. This pair
  // overrides the first stick unless both of its values are zero.
  if (IsDigitalKind(CONTROLLER_getChannelKind(c, 4))) {
    *x = b.field[5] * 128;
    *y = b.field[4] * 128;
  }
  if (*x != 0 || *y != 0) return;
  const int kind = CONTROLLER_getChannelKind(c, 0);
  // Digital axes are scaled by 128 to reach full magnitude on the analog range, and an absent
  // stick is scaled to zero. The first output takes channel 1 and the second channel 0, so heading
  // 0 points along positive channel 0.
  const int scale = IsAnalogKind(kind) ? 1 : IsDigitalKind(kind) ? 128 : 0;
  *x = b.field[1] * scale;
  *y = b.field[0] * scale;
}

void CONTROLLER_readStickAxes(const HumanController* c, int* x, int* y) {
  *x = *y = 0;
  if (!c) return;
  const ControllerInputBlock& b = Active(c);
  const int kind = CONTROLLER_getChannelKind(c, 2);
  const int scale = IsAnalogKind(kind) ? 1 : IsDigitalKind(kind) ? 128 : 0;
  *x = b.field[3] * scale;
  *y = b.field[2] * scale;
}

void CONTROLLER_stickToPolar(int a, int b, float* heading, float* magnitude) {
  *heading = *magnitude = 0.0f;
  if (a == 0 && b == 0) return;
  // Using the larger axis gives a full diagonal (127, 127) magnitude 1, the same as a straight
  // push.
  const int larger = std::abs(a) > std::abs(b) ? std::abs(a) : std::abs(b);
  float m = static_cast<float>(larger) * 0.007874016f;
  float h = MATH_atan2rev(static_cast<float>(a), static_cast<float>(b));
  if (m > 1.0f) m = 1.0f;
  // The heading is cleared along with the magnitude. On an axis, 15 gives about 0.118 and is dead,
  // while 16 gives about 0.126 and counts.
  if (m < 0.125f) m = h = 0.0f;
  *heading = h;
  *magnitude = m;
}

float CONTROLLER_applyViewAngle(const HumanController* c, float heading) {
  // Reads the field directly, because CONTROLLER_readChannel would shift this channel right by 8.
  // A view of 256 adds a quarter turn: heading 0.4 becomes 0.65 and wraps to -0.35.
  const int view = c ? Active(c).field[CONTROLLER_VIEW_CHANNEL] : 0;
  return CONTROLLER_wrapHeading(heading + static_cast<float>(view) / 1024.0f);
}

// Reads the second stick live from the active block, while CONTROLLER_getStickHeading returns the
// movement stick as stored by the last tick.
bool CONTROLLER_readStick(const HumanController* c, float* heading, float* magnitude) {
  *heading = *magnitude = 0.0f;
  if (!c) return false;
  int x, y;
  CONTROLLER_readStickAxes(c, &x, &y);
  CONTROLLER_stickToPolar(x, y, heading, magnitude);
  if (*magnitude == 0.0f) {
    *heading = 0.0f;
    return false;
  }
  *heading = CONTROLLER_applyViewAngle(c, *heading);
  return true;
}

bool CONTROLLER_readSecondStickHeading(const HumanController* c, float* heading) {
  float magnitude;
  return CONTROLLER_readStick(c, heading, &magnitude);
}

bool CONTROLLER_getStickHeading(const HumanController* c, float* heading) {
  *heading = 0.0f;
  if (!c || c->stickMagnitude == 0.0f) return false;
  *heading = c->stickHeading;
  return true;
}

bool CONTROLLER_getHeading(HumanController* c, float* heading) {
  // A lock takes priority even with the stick at rest. The first call after it has run out clears
  // it, which is why the controller is not const here.
  if (c && c->lockEnd != 0) {
    if (c->lockEnd > Now()) {
      *heading = c->lockValue;
      return true;
    }
    c->lockEnd = 0;
  }
  return CONTROLLER_getStickHeading(c, heading);
}

bool CONTROLLER_getRawStickHeading(const HumanController* c, float* heading) {
  *heading = 0.0f;
  if (!c || c->stickMagnitude == 0.0f) return false;
  *heading = c->rawStickHeading;
  return true;
}
float CONTROLLER_getStickMagnitude(const HumanController* c) { return c ? c->stickMagnitude : 0.0f; }
float CONTROLLER_getAimHeading(const HumanController* c) { return c ? c->aimHeading : 0.0f; }

void CONTROLLER_lockHeading(HumanController* c, float heading, int ticks) {
  if (!c) return;
  // The end tick is exclusive: a lock of 1 set at tick 100 holds for tick 100 only.
  c->lockEnd = Now() + ticks;
  c->lockValue = heading;
}

// "DIGITAL_SNAPTOANGLE" is read at each use, so a changed key takes effect
// at once, as a bound value would.
void CONTROLLER_updateAimHeading(HumanController* c) {
  float h;
  // With neither stick nor lock, the aim rests on the body's heading, so the next push starts
  // turning from where the player faces. The controller must not be null.
  if (!CONTROLLER_getHeading(c, &h)) {
    const float body = BodyHeading(c->player);
    c->aimHeading = c->aimTarget = c->previousAimTarget = body;
    c->aimTargetTick = Now();
    return;
  }
  if (h != c->aimTarget) {
    c->previousAimTarget = c->aimTarget;
    c->aimTargetTick = Now();
    c->aimTarget = h;
  }
  const float turn = c->previousAimTarget - h;
  // The distance to the nearest whole turn cannot exceed 0.5, so this catches only an exact
  // reversal, such as 0.25 to -0.25. Neither way round is shorter then, and the aim jumps.
  if (std::fabs(turn - std::nearbyint(turn)) >= 0.5f) {
    c->aimHeading = c->aimTarget = h;
    return;
  }
  const float d = CONTROLLER_wrapHeading(h - c->aimHeading);
  const float m = std::fabs(d);
  const float sign = d > 0.0f ? 1.0f : d < 0.0f ? -1.0f : 0.0f;
  float step = d;
  // The three bands turn the aim by 1, 3 or 4 degrees a tick; from 0.375 turns on, the whole
  // difference is taken at once.
  if (m < 0.125f)
    step = sign * 0.0027777778f;
  else if (m < 0.25f)
    step = sign * 0.008333334f;
  else if (m < 0.375f)
    step = sign * 0.011111111f;
  c->aimHeading += step;
  // The setting is in degrees. At 30 the limit is 0.083 turns: a difference of 0.05 moves one
  // degree this tick, while 0.1 lands on the heading at once. With the default 0 every difference
  // reaches the limit, so the aim follows the heading directly.
  const float snap = static_cast<float>(SettingsStore::Instance()->GetInt("DIGITAL_SNAPTOANGLE", 0)) / 360.0f;
  if (m >= snap) {
    c->aimHeading = c->aimTarget = c->previousAimTarget = h;
    c->aimTargetTick = Now();
  }
}

void CONTROLLER_processFlick(HumanController* c) {
  const ControllerInputBlock& b = Active(c);
  int x = b.field[3], y = b.field[2];
  // Digital values of 1 become 128, which CONTROLLER_stickToPolar clamps to full magnitude.
  if (!IsAnalogKind(CONTROLLER_getChannelKind(c, 3)) || !IsAnalogKind(CONTROLLER_getChannelKind(c, 2))) {
    x *= 128;
    y *= 128;
  }
  float heading, magnitude;
  CONTROLLER_stickToPolar(x, y, &heading, &magnitude);
  if (magnitude > 0.5f) {
    // The lock makes CONTROLLER_getHeading answer with the flick's direction while
    // PLAYER_flickAction runs. It is dropped right after, so the action list later in the tick
    // does not see it; a lock set earlier is lost too.
    CONTROLLER_lockHeading(c, CONTROLLER_applyViewAngle(c, heading), 1);
    PLAYER_flickAction(c->player, 0);
    c->lastFlickTick = Now();
    ++c->flickHold;
    c->lockEnd = 0;
    return;
  }
  c->flickHold = 0;
  // For a few ticks after the stick returns, a player in task 27 gets the action again: with the
  // last flick at tick 100, through tick 103. No flick lock is set for these calls.
  if (c->player && c->player->task == 27 && Now() - c->lastFlickTick < 4) PLAYER_flickAction(c->player, 0);
}

// ---- feedback -----------------------------------------------------------------

void CONTROLLER_setInputHook(ControllerInputHook hook) {
  // Ignoring null keeps g_hook callable, and CONTROLLER_rumble relies on that.
  if (hook) g_hook = hook;
}

void CONTROLLER_rumble(HumanController* c, int strength, float heading, int duration) {
  // The hook receives the heading a quarter turn further on, wrapped again: 0.4 arrives as -0.35.
  if (c) g_hook(c->index, strength, CONTROLLER_wrapHeading(heading + 0.25f), duration);
}

void CONTROLLER_rumbleAll(int strength, float heading, int duration) {
  for (HumanController& c : g_controllers)
    if (c.player) PLAYER_rumbleController(c.player, strength, heading, duration);
}

// ---- the stick against the automatic positioning -----------------------------------

namespace {
constexpr float kFollowTolerance = 0.0611f;  // turns
constexpr int32_t kFollowTicks = 25;
constexpr int32_t kSwitchFollowTicks = 10;
}  // namespace

// This is more than a query: it stamps followTick, which is part of the hashed state. The stick's
// direction is noted only on ticks when someone calls it, so adding or dropping calls can change
// later answers.
bool CONTROLLER_isStickFollowingAuto(const MatchPlayer* player) {
  HumanController* c = player ? player->controller : nullptr;
  if (!c) return false;
  const int32_t now = AI_clock.matchTick;
  if (c->stickMagnitude > 0.0f && player->team && player->formationSlot >= 0) {
    float target[3];
    TEAM_getPositioningTarget(player->team->side, player->formationSlot, target);
    const float toTarget = PLAYER_getHeadingTo(player, target);
    if (std::fabs(Animation::WrapTurn(c->stickHeading - toTarget)) <= kFollowTolerance) c->followTick = now;
  }
  return now - c->followTick < kFollowTicks || now - c->switchTick < kSwitchFollowTicks;
}

// ---- hash -----------------------------------------------------------------------

void CONTROLLER_hashState(StateHasher& h) {
  auto f = [&](float v) { h.Float(v); };
  auto i = [&](int32_t v) { h.Int(v); };
  for (const HumanController& c : g_controllers) {
    i(c.activeBlock);
    for (const ControllerInputBlock& b : c.input)
      for (int16_t v : b.field) i(v);
    i(c.lockEnd), f(c.lockValue), f(c.stickMagnitude), f(c.stickHeading), f(c.rawStickHeading);
    i(c.actionContext);
    // The record index replaces the pointer, because addresses can differ between runs. The
    // entries' handlers are reduced to bound or not for the same reason.
    i(c.player ? static_cast<int32_t>(c.player - AI_players) : -1);
    f(c.aimHeading), f(c.aimTarget), f(c.previousAimTarget), i(c.aimTargetTick);
    i(c.switchTick), i(c.switchCause), i(c.lastFlickTick), i(c.flickHold), i(c.followTick);
    const ControlActionList* list = CONTROL_getActionList(c.index);
    i(list->count);
    for (int e = 0; e < list->count; ++e) {
      const ControlActionEntry& entry = list->entries[e];
      i(entry.code), i(entry.skip), i(entry.update ? 1 : 0), i(entry.elapsed), i(entry.previous);
    }
  }
  const SwitchState& s = CONTROLLER_switchState();
  i(s.lastSwitchTick), f(s.stickHeadingAtSwitch), f(s.autoSwitchScale);
}

// ---- per tick -------------------------------------------------------------------

void CONTROLLER_tick(HumanController* c) {
  MatchPlayer* player = c->player;
  int x, y;
  CONTROLLER_readMoveStick(c, &x, &y);
  CONTROLLER_stickToPolar(x, y, &c->rawStickHeading, &c->stickMagnitude);
  c->stickHeading = CONTROLLER_applyViewAngle(c, c->rawStickHeading);
  CONTROLLER_updateAimHeading(c);
  CONTROL_updateContext(player);
  if (player) TRICK_stickRequest(player);
  CONTROLLER_processFlick(c);
  CONTROL_runActionList(c->actionContext, player);
  if (!player) return;
  if (BALL_getOwner() == player) PLAYER_rollSupportRun(player, 0);
  MatchPlayer* kicker = BALL_state.lastKicker;
  // Testing for exactly 3 picks a single count after the launch instead of repeating the roll
  // while the ball travels. The roll is for this controller's own player, who need not be the
  // kicker.
  if (BALL_state.ticksSinceLaunch == 3 && kicker && kicker->team == player->team &&
      BALL_getKickReceiverValue() == 1)
    PLAYER_rollSupportRun(player, 1);
}

// All goalkeepers are released before the first controller runs; clearing inside the loop would
// undo what an earlier controller had just claimed. Free controllers are skipped and keep their
// last stick and aim.
void CONTROLLER_tickAll() {
  // A goalkeeper is directed only while a controller holds channel 6 this tick.
  for (GoalkeeperState& r : GOALIE_state) r.directingController = nullptr;
  for (HumanController& c : g_controllers)
    if (c.player) CONTROLLER_tick(&c);
}
