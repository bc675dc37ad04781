// Touch reservation: which player touches the ball next, at which tick and
// where (PendingTouch), and when the intended receiver turns and touches
// (ReceiverSchedule, told to the jostle controllers of the defenders around
// him); the resolution of a touch at the contact frame (match events 129,
// 130 and 131); pass and lob tick estimates; the reach search along the
// predicted ball path; and the reaction of the player who loses a
// two-player contest.
//
// Every contact, trap, set-play and jostle module reserves and reads touches
// here. A reservation by a receiving player (task 27 or 28) is also kept in
// his task scratch; the earlier of the two teams' receivers beats a later
// caller, and on equal ticks the caller wins. While the record is valid the
// ball's intended receiver is its player.
//
// Ticks are absolute AI ticks unless a name says "ticks" (a count from now).
// Main thread only; nothing allocates but JOSTLE_init at AI init.
#pragma once

#include <cstdint>

#include "anim/seqfwd.h"
#include "platform/ptr32.h"

struct MatchPlayer;
namespace AI {
class SequenceDataSet;
}

struct PendingTouch {
  int32_t valid;
  int32_t tick;
  float position[3];
  MatchPlayer* player;
};

struct ReceiverSchedule {
  int32_t turnPending;  // 1 after a turn was scheduled, 0 after a touch
  int32_t turnTick;
  int32_t touchTick;
  float ballPosition[3];  // when the touch was scheduled
  float touchTarget[3];
  float receiverHeading;  // the intended receiver's target heading at the turn
  float touchHeading;     // from the ball to the touch target
};

// What the first-time kick notes about itself (it counts only while its
// serial is the ball's kick serial): kind 1 or 2 a pass sent to arrive at a
// tick (2 with the run flag), 3 or 4 a kick to a point (4 lofted).
// The kinds of a first-time kick's note: a pass sent to arrive at a tick
// (2 when the receiver runs onto it), a kick to a point (4 lofted).
constexpr int KICKNOTE_PASS = 1;
constexpr int KICKNOTE_PASS_RUN = 2;
constexpr int KICKNOTE_POINT = 3;
constexpr int KICKNOTE_POINT_LOFTED = 4;

struct KickAnnotation {
  int32_t serial;
  MatchPlayer* receiver;
  float target[3];
  int32_t arrivalTick;
  int32_t kind;
};

// The last shot: its kick serial and the shooter.
struct ShotNote {
  int32_t serial;
  MatchPlayer* shooter;
};

// Event payloads.
constexpr int EVENT_SHOT_TOUCHED = 129;
constexpr int EVENT_FIRSTTIME_KICK = 130;
constexpr int EVENT_DEEP_BALL_TOUCHED = 131;
struct ContactTouchEvent {  // 129 and 131
  Ptr32<MatchPlayer> player;
  uint8_t a, b;
  uint8_t pad[2];
};
struct ContactKickEvent {  // 130
  Ptr32<MatchPlayer> kicker;
  Ptr32<MatchPlayer> receiver;
  uint8_t a, b;
  uint8_t pad[2];
};
static_assert(sizeof(ContactTouchEvent) == 8 && sizeof(ContactKickEvent) == 12);

extern PendingTouch CONTACT_pendingTouch;
extern ReceiverSchedule CONTACT_receiverSchedule;
extern KickAnnotation CONTACT_kickAnnotation;
extern ShotNote CONTACT_lastShot;

// Clears the pending touch, the schedule and the notes (the ball's reset at
// match start).
void CONTACT_resetTouches();
// The pending touch, the receiver's schedule and the two notes, as the
// match's state hash takes them.
struct StateHasher;
void CONTACT_hashState(StateHasher& h);

// Notes the ball's current kick as the shooter's shot (called where a shot
// is counted, after the keeper's alert has re-aimed it): a touch of this kick
// is then resolved as a touch of the shot.
void CONTACT_noteShot(MatchPlayer* shooter);

// Reserves a touch for player at tick and position (see the header).
void CONTACT_setPendingTouch(MatchPlayer* player, int32_t tick, const float* position);
// The player gives up his reservation: he stops being the intended
// receiver; when he held the pending touch it ends, he releases the ball,
// and the owner, or else the earliest receiver, takes over.
void CONTACT_releasePendingTouch(MatchPlayer* player);
// True while the record is valid and its tick not past; outs may be null.
bool CONTACT_getPendingTouch(MatchPlayer** player, int32_t* tick, float* position);
// The earlier reservation of the two teams' receiving players (a past tick
// counts); false when neither holds one.
bool CONTACT_findEarliestReceiverTouch(MatchPlayer** player, int32_t* tick, float* position);
// True for a player in task 27 or 28 whose reserved tick is set and not
// past.
bool PLAYER_getReservedTouch(const MatchPlayer* player, int32_t* tick, float* position);
// The first player of the team's line-up in task 27 or 28, or null.
MatchPlayer* TEAM_findReceivingPlayer(int team);
// The player is receiving the current kick and its flight is still
// playable (no bit of 0xFFF000 in the ball's flag word).
bool CONTACT_getReceiveState(const MatchPlayer* player);
// At the contact frame, before the ball is launched: events 129 and 131.
void CONTACT_resolveTouch(MatchPlayer* player);
// The kick controller's contact frame: only while the player receives the
// current kick (CONTACT_getReceiveState), the receiver's turn is scheduled
// now, the touch resolved, the ball launched (launch (player, context)), the
// contact type set to 30 and the receiver's touch scheduled (ticks, target,
// heading). False when nothing was done.
bool CONTACT_strikeAtContact(MatchPlayer* player, void (*launch)(MatchPlayer* player, void* context), void* context,
                             int32_t ticks, const float* target, float heading);
// After a first-time kick has been launched and annotated: event 130.
void CONTACT_announceKick(MatchPlayer* kicker);
// Fill the schedule and notify the opposing jostle controllers; nothing
// without an intended receiver.
void CONTACT_scheduleReceiverTouch(int32_t ticks, const float* target, float heading);
void CONTACT_scheduleReceiverTurn(int32_t ticks);
bool CONTACT_isScheduledTouchPast();
// The first tick (0 .. count - 1) at which the predicted ball comes within
// the contact distance of the point, or stops nearing it (its closest
// pass); stepped back one tick when the tick before is nearer the contact
// distance. False when the prediction fails, neither happens, or the ball
// moves away from the first tick on without being within reach.
bool CONTACT_findReachTick(const float* point, const Animation::SequenceEvent* contact, float* position, int32_t* tick,
                           int count);
// Pass ticks over a distance at the speed the ball's height and the
// distance give, scaled by "PASS_SPEED".
int PASS_estimateTicks(float distance, const float* ball);
// Ticks of a lob whose apex reaches a fifth of its length; at most 480
// ticks are searched.
int PASS_estimateLobTicks(const float* from, const float* to);
// The challenger of a contest the winner won plays his losing reaction
// (contactOffset may be null).
void CONTACT_playContestLoserReaction(MatchPlayer* winner, float contactAngle, const float* contactOffset,
                                      int32_t ticksToContact, float ballHeight);
// AI init and exit steps: the jostle controller's two data sets (kind 27
// with flag mask 2, kind 1 with flag mask 0x400000) and the schedule.
void JOSTLE_init();
void JOSTLE_exit();
// The jostle data set 0 or 1 (null before init or when empty).
const AI::SequenceDataSet* JOSTLE_getDataSet(int index);
// The match's answers to the jostle controller (anim/jostlectrl.h): the
// ball, bodies, pitch, stick, contact plan, the two data sets as its move
// sets and the turn set, and its two locomotion sets (the marking shuffle
// "LOCO_MARKING_DS" and the run "LOCO_PHASE_DS"). JOSTLE_init installs them
// after building the data sets; JOSTLE_exit removes them.
void JOSTLE_installWorld();
void JOSTLE_removeWorld();
