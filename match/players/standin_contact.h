// Services of the ball-contact share of the player actions: first touches,
// trapping (task 28), jostling, shielding, and the challenge
// and tackle helpers the match calls there. (The contact records, the
// reach test, the trap start, the touch reservation and the reception are
// real: contactanim.h, traptouch.h, pendingtouch.h, receive.h.)
//
// Stand-in until that share is built. What the match needs to play:
// - a kick start plays a synthetic kick of the sequence bank on the
//   kicker's body; at its strike frame (event 28) the ball is launched
//   through the launch hook, which the ball-flight work fills;
// - the trap (task 28, match/players/traptask.h) hands the ball over here
//   (CONTACT_standinGiveBall, through the possession hook); with the
//   hand-over hook set an outfield owner goes on in the reception (task 27);
//   otherwise he stays in the trap task and plays on here
//   (CONTACT_runOwnerPlay): a human owner walks to his stick point, a CPU
//   owner asks the action-choice hook (player, 1, 2, none) when it is set
//   and otherwise dribbles toward the goal his side attacks;
// Every other operation answers "nothing under way" (false, -1, null).
// Every call is counted in CONTACT_standin() (fixed table, no allocation).
#pragma once

#include <cstdint>

struct MatchPlayer;
struct PlayerSeat;
namespace Animation {
struct Sequence;
class SequenceBank;
}  // namespace Animation

constexpr int CONTACT_TASK_RECEIVE = 27;
constexpr int CONTACT_TASK_TRAP = 28;

// ---- reserved touch and reception -----------------------------------------
void CONTACT_cancelReception(MatchPlayer* player, int flag);
// Launches at once through the launch hook (the kick to the receiver in the
// ticks); no kick animation of its own.
void CONTACT_kickToReceiver(MatchPlayer* kicker, const float* target, int32_t ticks, MatchPlayer* receiver,
                            int mode);
float PLAYER_getStoredDribbleHeading(MatchPlayer* player);
void PLAYER_setPendingKickPower(MatchPlayer* player, float value);
// The first-touch heading refined toward a pass within [low, high] of it:
// the heading unchanged.
float PASS_refineFirstTouchHeading(MatchPlayer* player, const float* ball, float heading, float low, float high);

// ---- starting kicks and moves ---------------------------------------------
// The kicks that are not first-time kicks (match/players/firstrequest.h):
// a bank kick whose strike frame calls the launch hook.
void CONTACT_standinStartKick(MatchPlayer* player, const float* target, float launchValue, float kickValue,
                              MatchPlayer* receiver);
void CONTACT_standinStartPass(MatchPlayer* player, const float* target, int32_t ticks, MatchPlayer* receiver);
// A shot that is not a first-time shot: the bank's KICK_SHOT, launched
// through SHOT_launch at its strike frame.
void CONTACT_standinStartShot(MatchPlayer* player, float heading, float power);
void PLAYER_startFakeShot(MatchPlayer* player);
void PLAYER_startHeelFlick(MatchPlayer* player, float heading, int flag, const Animation::Sequence* sequence,
                           float value);
void TRAP_queueHeelFlick(MatchPlayer* player, float heading);
void SHIELD_leaveTask(MatchPlayer* player);
void SHIELD_exitToFreePlay(MatchPlayer* player);

// ---- challenges ------------------------------------------------------------
float PLAYER_getClosingSpeed(MatchPlayer* player, MatchPlayer* opponent);

// ---- other -----------------------------------------------------------------

// The stick target point of a seat's human controller: 240 units from the
// seat's body along the stick (the body position when the stick is
// centred), held 16 units inside the pitch.
void SEATS_getStickTargetPoint(const PlayerSeat* seat, float* out);

// ---- tick pieces (the seat tick calls them) -------------------------------
void CONTACT_runKickPlayback(PlayerSeat* seat);
// Drops the player's kick that has not struck the ball yet (play stopped
// while it played; the positioning tasks run no playback to strike it).
void CONTACT_dropPendingKick(MatchPlayer* player);
// The kick playback of a player whose task is not a stand-in's (the
// reception): true while his seat's kick has not struck the ball yet.
bool CONTACT_runKickOf(MatchPlayer* player);
// The trap gave the seat's player the ball: he becomes the stand-in's
// owner, and the possession hook (else BALL_takePossession) takes it.
void CONTACT_standinGiveBall(PlayerSeat* seat);
// The owner's play for a seat in the trap task: true while a kick of his
// plays out or he is (or just stopped being) the owner the trap made;
// false when the trap has not given him the ball.
bool CONTACT_runOwnerPlay(PlayerSeat* seat);

// ---- seams the later issues fill and stand-in controls ---------------------
using ContactLaunchFn = void (*)(MatchPlayer* kicker, const float* target, float launchValue, float kickValue,
                                 MatchPlayer* receiver);
using ContactPossessionFn = void (*)(MatchPlayer* player);
// Ticks a pass over that distance takes: slow enough for the receiver.
int CONTACT_passTicks(const float* from, const float* to);
using ContactCarryFn = void (*)(MatchPlayer* owner, const float* feet);
using ContactChooseActionFn = int (*)(MatchPlayer* player, int force, int mode, MatchPlayer* opponent);

enum ContactOp {
  CONTACTOP_KICK,
  CONTACTOP_PASS,
  CONTACTOP_LAUNCH,
  CONTACTOP_POSSESSION,
  CONTACTOP_OTHER,  // every operation without a behaviour of its own
  CONTACTOP_COUNT
};

struct ContactStandin {
  int calls[CONTACTOP_COUNT] = {};
  const char* lastOther = nullptr;  // the name of the last such call
  MatchPlayer* owner = nullptr;     // who the trap gave the ball to
  int attackDirection[2] = {1, -1};  // +1: the side attacks +z
  float ball[3] = {0, 0, 0};         // where the stand-in trapper runs to
  ContactLaunchFn launch = nullptr;
  ContactPossessionFn possession = nullptr;
  ContactChooseActionFn chooseAction = nullptr;  // CPU_chooseAction once it lands
  bool (*clear)(MatchPlayer* owner) = nullptr;    // the CPU clearance rule, asked first
  ContactCarryFn carry = nullptr;                // keeps the owner's ball at his feet
  ContactPossessionFn trapChosen = nullptr;      // a trap is chosen for the player
  // The trap's hand-over to the reception once it has the ball (outfield
  // players); false: he stays in the trap.
  bool (*trapHandOver)(MatchPlayer* player) = nullptr;
  int heelFlicks = 0;  // heel flicks queued by a trapping player
  int kicksStoppedByStoppage = 0;  // kicks under way dropped when play stopped
  // The last kick or pass started: target, launch value, kick value (the
  // curl of a kick, the ticks of a pass) and receiver.
  float lastTarget[3] = {0, 0, 0};
  float lastLaunch = 0.0f, lastKickValue = 0.0f;
  MatchPlayer* lastReceiver = nullptr;
};
ContactStandin& CONTACT_standin();
void CONTACT_standinReset();
// The player's seat plays a kick that has not ended yet.
bool CONTACT_standinKickUnderWay(MatchPlayer* player);
