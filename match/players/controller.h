// Human controllers: the match's view of one person's pad.
//
// Twenty controllers (0 to 19), each fed by its own input command of the AI
// command stream so that a recorded match replays every controller exactly.
// A controller keeps two 48-byte input blocks (this tick's and last tick's),
// turns the movement stick into a heading and a magnitude, smooths an aim
// heading toward it, watches the second stick for flicks, holds a timed
// heading lock, and runs its action list (match/players/controlaction.h)
// for the player it steers. The link to the player changes during play only
// through CONTROLLER_switchPlayer; the controller set-up (AI command 20)
// makes the first link.
//
// Plain static records, zeroed at AI initialisation; main thread only,
// inside the match tick; nothing allocates.
#pragma once

#include <cstdint>

struct StateHasher;

struct MatchPlayer;

constexpr int CONTROLLER_COUNT = 20;
constexpr int CONTROLLER_CHANNELS = 24;
constexpr int CONTROLLER_LAYOUT_CHANNEL = 23;
constexpr int CONTROLLER_VIEW_CHANNEL = 22;

// The wire format of one tick's input: 24 signed 16-bit little-endian values
// (in memory, host order); values 0 to 22 are channels, value 23 the layout
// (0 to 8) that says how each channel is read. Channels as the input system
// writes them: 0/1 first stick x/y, 2/3 second stick x/y, 6 to 15 and 17
// buttons, 22 the view angle in 1/1024 turn.
struct ControllerInputBlock {
  int16_t field[CONTROLLER_CHANNELS];
};
static_assert(sizeof(ControllerInputBlock) == 48);

struct HumanController {
  int32_t index;
  int32_t activeBlock;  // the block that holds this tick's input
  ControllerInputBlock input[2];
  int32_t lockEnd;  // match tick until which the heading lock applies; 0: none
  float lockValue;
  float stickMagnitude;  // 0, or 0.125 to 1
  float stickHeading;    // raw heading plus the view angle, wrapped
  float rawStickHeading;
  int32_t actionContext;  // -1: no actions; 0 to 13
  MatchPlayer* player;    // null: free
  float aimHeading;
  float aimTarget;
  float previousAimTarget;
  int32_t aimTargetTick;
  int32_t switchTick;   // the last manual switch
  int32_t switchCause;  // its cycle index (the score type it used)
  int32_t lastFlickTick;
  int32_t flickHold;
  int32_t followTick;  // the last tick his stick pointed the automatic positioning's way
};

// Channel kinds of the input layouts.
enum ChannelKind : int {
  CHANNEL_ABSENT = 0,
  CHANNEL_ANALOG_AXIS = 1,
  CHANNEL_DIGITAL_AXIS = 2,
  CHANNEL_ANALOG_BUTTON = 3,
  CHANNEL_DIGITAL_BUTTON = 4,
  CHANNEL_PACKED_ANGLE = 5,
};

// ---- records and links ------------------------------------------------------
// Zeroes all twenty; each keeps its index and a last flick long ago.
void CONTROLLER_initAll();
// Controller n; null outside 0 to 19 (numbers come from recordings and peers).
HumanController* CONTROLLER_get(int n);
// The controller's number; -1 for null.
int CONTROLLER_getNumber(const HumanController* c);
MatchPlayer* CONTROLLER_getPlayer(const HumanController* c);
// The side (0 or 1) of the player it steers; -1 when free.
int CONTROLLER_getSide(const HumanController* c);
void CONTROLLER_setPlayer(HumanController* c, MatchPlayer* player);
int CONTROLLER_getContext(const HumanController* c);
void CONTROLLER_setContext(HumanController* c, int context);
// Zeroes both blocks and the active-block index.
void CONTROLLER_clear(HumanController* c);
// The block the input system writes: the one NOT active. Null out of range.
ControllerInputBlock* CONTROLLER_getInputBlock(int n);
// The block that holds this tick's input (readers of the pad).
const ControllerInputBlock* CONTROLLER_getActiveBlock(const HumanController* c);
void CONTROLLER_toggleInputBlock(int n);
// What AI command n does: flip the active block, then copy the 96-byte
// payload (block 0, block 1, little-endian) over both blocks.
void CONTROLLER_applyInputCommand(int n, const uint8_t* payload);
// The n-th (modulo the team's count) controller steering a player of the
// team, in index order; null when the team has none.
HumanController* CONTROLLER_getForTeam(int n, int team);
void CONTROLLER_assignToPlayer(int n, MatchPlayer* player);
// Every controller moves to his team's free outfield player nearest the ball.
void CONTROLLER_reassignForRestart();
void CONTROLLER_resetActionList(HumanController* c);

// ---- channels -----------------------------------------------------------------
int CONTROLLER_getChannelKind(const HumanController* c, int channel);
int CONTROLLER_readChannel(const HumanController* c, int channel);
int CONTROLLER_readChannelRaw(const HumanController* c, int channel);
bool CONTROLLER_hasChannel(const HumanController* c, int channel);
bool CONTROLLER_isAnalogChannel(const HumanController* c, int channel);
bool CONTROLLER_isDigitalChannel(const HumanController* c, int channel);
bool CONTROLLER_wasChannelReleased(const HumanController* c, int channel);
// The active block's channels from 6 on.
const int16_t* CONTROLLER_getButtonValues(const HumanController* c);

// ---- player-level tests (false without a controller) --------------------------
bool PLAYER_hasController(const MatchPlayer* player);
bool PLAYER_isInputChannel7Held(const MatchPlayer* player);
bool PLAYER_isInputChannel10Held(const MatchPlayer* player);
bool PLAYER_isInputChannel11Held(const MatchPlayer* player);
bool PLAYER_isChallengeHeld(const MatchPlayer* player);
bool PLAYER_wasKickButtonReleased(const MatchPlayer* player);
bool PLAYER_isTacticsChordHeld(const MatchPlayer* player);
bool PLAYER_isInputChannel10HeldNoChord(const MatchPlayer* player);
int PLAYER_getTacticsChordDirection(const MatchPlayer* player, bool horizontal);
bool PLAYER_isInputChannel15Held(const MatchPlayer* player);
// The same tests on the controller that directs the goalkeeper's side.
bool GOALIE_isDirectorChannel11Held(const MatchPlayer* keeper);
bool GOALIE_isDirectorChannel13Held(const MatchPlayer* keeper);

// ---- sticks -------------------------------------------------------------------
void CONTROLLER_readMoveStick(const HumanController* c, int* x, int* y);
void CONTROLLER_readStickAxes(const HumanController* c, int* x, int* y);
// The larger axis over 127 as the magnitude (clamped to 1, dead below 0.125)
// and atan2(a, b) in turns as the heading.
void CONTROLLER_stickToPolar(int a, int b, float* heading, float* magnitude);
float CONTROLLER_applyViewAngle(const HumanController* c, float heading);
bool CONTROLLER_readStick(const HumanController* c, float* heading, float* magnitude);
bool CONTROLLER_readSecondStickHeading(const HumanController* c, float* heading);
bool CONTROLLER_getStickHeading(const HumanController* c, float* heading);
// The stick heading, or the lock's value while a lock runs.
bool CONTROLLER_getHeading(HumanController* c, float* heading);
bool CONTROLLER_getRawStickHeading(const HumanController* c, float* heading);
float CONTROLLER_getStickMagnitude(const HumanController* c);
float CONTROLLER_getAimHeading(const HumanController* c);
void CONTROLLER_lockHeading(HumanController* c, float heading, int ticks);
void CONTROLLER_updateAimHeading(HumanController* c);
void CONTROLLER_processFlick(HumanController* c);
// Whether a human's stick follows the automatic positioning: it pointed
// within 0.0611 turns of the way to his positioning target during the last
// 25 ticks (each call notes a tick on which it does), or he was switched to
// within the last 10. False without a controller.
bool CONTROLLER_isStickFollowingAuto(const MatchPlayer* player);

// ---- feedback -----------------------------------------------------------------
using ControllerInputHook = int (*)(int controller, int strength, float heading, int duration);
void CONTROLLER_setInputHook(ControllerInputHook hook);
void CONTROLLER_rumble(HumanController* c, int strength, float heading, int duration);
void CONTROLLER_rumbleAll(int strength, float heading, int duration);

// Feeds the twenty controllers (inputs, stick, aim, lock, flick, switch
// stamps, context, the player by record index), their action lists (code,
// skip, running or idle, elapsed, previous value) and the switch state to a
// hash, word by word; floats by their bits.
void CONTROLLER_hashState(StateHasher& h);

// ---- per tick -------------------------------------------------------------------
void CONTROLLER_tickAll();
void CONTROLLER_tick(HumanController* c);
// The heading wrapped to [-0.5, 0.5).
float CONTROLLER_wrapHeading(float heading);
