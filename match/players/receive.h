// The reception (player task 27): the player who is to play the ball next
// runs to meet it with his touch reserved and plays it on at his feet with
// the dribble controller (anim/dribblectrl.h), until he kicks it, hands it
// on or loses it. Its state is the shared reception scratch
// (match/players/receivescratch.h); tasks 27 and 28 (the trap) share it.
//
// Each tick (RECEIVE_update): a new kick serial or any contact bit of the
// ball's status word (0xFFF000) ends the reception through
// RECEIVE_end (player, false); at a stoppage (game states 8 and 13 with the
// ball placed) it ends at the wait tick. Otherwise the per-tick checks run
// (RECEIVE_tick: a loose ball sends a ball chaser into his trap, the
// receiver support, the steering, the jostle), then the step: 1 approach
// (the dribble's next touch is reserved), 2 first-time kick wait,
// 3 aerial kick wait, 4 two-touch play (a juggle), 5 trick; then the look.
//
// The dribble's touches strike the ball at their contact frames through the
// match's services (match/players/dribbleservices.h) and take it
// (RECEIVE_onContact): the touch count rises, the player owns the ball, and
// the jostle controllers hear of the touch. Between touches the ball rolls
// on the flight the last touch gave it.
//
// Main thread only; nothing allocates.
#pragma once

#include <cstdint>

#include "anim/seqfwd.h"

struct MatchPlayer;
struct StateHasher;
namespace Animation {
class AnimationController;
class SequenceBank;
namespace Bank {
class AnimationControllerType4;
}  // namespace Bank
}  // namespace Animation

constexpr int RECEIVE_STEP_APPROACH = 1;
constexpr int RECEIVE_STEP_KICKWAIT = 2;
constexpr int RECEIVE_STEP_AERIALWAIT = 3;
constexpr int RECEIVE_STEP_JUGGLE = 4;
constexpr int RECEIVE_STEP_TRICK = 5;

// What starts a reception: the sequence the caller had in mind (the
// dribble chooses its own sets), the run speed and the stride's phase
// (0-1); when a previous node hands over, its phase is kept.
struct ReceiveRequest {
  const Animation::Bank::Sequence* sequence;
  float speed;
  float phase;
  float rate;
};

// A play-sequence request handed to the ball-at-feet start: the sequence
// the body plays, its speed, phase (0-1) and rate, the bank it comes from,
// and the player whose feet the ball is at (the request is his; without a
// player nothing starts).
struct ContactPlayRequest {
  const Animation::Bank::Sequence* sequence;
  float speed;
  float phase;
  float rate;
  const Animation::SequenceBank* bank;
  MatchPlayer* player;
};

// ---- entry and exit ----------------------------------------------------------
// Starts a reception's dribble controller for the request (enters task 27, stops the
// chooser, takes the run speed and heading: a human's stick heading, else
// his body's; speed 0 below stick magnitude 0.5; sprint and 9.0 with channel
// 11 held, a CPU player 9.0 when the sprint flag is set); blend 6.0, or the
// phase of the previous node. Step 1. The controller through out (null when
// the pool is exhausted: the player is then in task 27 without one and the
// approach step finishes him).
void RECEIVE_start(Animation::AnimationController** out, MatchPlayer* player, const ReceiveRequest* request,
                   const Animation::AnimationController* previous);
// The ball-at-feet control: a reception (RECEIVE_start) for the request's
// player at its speed and phase (the dribble chooses its own sets); without
// a player, or without the dribbling run's set in the bank, nothing starts.
void CONTACT_startFootControl(const ContactPlayRequest* request);
// Enters task 27 (a player already in it is left alone; from task 28 the
// reception's part of the scratch is kept and the release byte cleared).
// Always true.
bool RECEIVE_enterTask(MatchPlayer* player);
// A reception or trap meeting a ball in flight: notes whether it is a
// team-mate's pass (kicked as a pass, nobody on it) for the pass history.
void RECEIVE_notePassInFlight(MatchPlayer* player);
// The reception's first contact with a team-mate's pass it answers: the
// pass goes into the pass history (match/players/leadpass.h) once, one-touch
// when the contact plays the ball on before any touch of his (a first-time
// kick), not when it is a touch that controls it. Anything else: nothing.
void RECEIVE_recordPass(MatchPlayer* player);
void RECEIVE_update(MatchPlayer* player);
void RECEIVE_exitTask(MatchPlayer* player);
// Ends the reception: into settling (continue) only when the body plays a
// sequence node, a contact node or a variant player that is not
// "TRAP_STAND"; otherwise with no continuation.
void RECEIVE_end(MatchPlayer* player, bool collide);
// The task after the reception: task 26 at a stoppage (not in practice),
// task 3 without a continuation, else settling; always releases the touch.
void RECEIVE_finish(MatchPlayer* player, bool continueOn, bool collide);
// Task exit: the dribble hands its motion over to the body, the body is sent 320 ahead
// toward the ball, the ball-in-control flag is set and the touch released.
void RECEIVE_leaveAnimation(MatchPlayer* player);
// Task 3, then the settle node at the body's speed (blend 8.0).
void RECEIVE_settle(MatchPlayer* player);
// The stoppage's end tick, once per reception: now + 15, or now + 5 when the
// touch is missing, more than 30 ticks ahead, more than 32 outside a line,
// or just over a touch line while he faces across it.
void RECEIVE_setWaitTick(MatchPlayer* player);

// ---- per tick ----------------------------------------------------------------
// False when a chaser took the ball over from this very player.
bool RECEIVE_tick(MatchPlayer* player);
void RECEIVE_steer(MatchPlayer* player);
float RECEIVE_runSpeed(MatchPlayer* player, bool sprint);
void RECEIVE_approachStep(MatchPlayer* player);
void RECEIVE_setAnimationGrades(MatchPlayer* player, int* grades);
void RECEIVE_juggleStep(MatchPlayer* player);
void RECEIVE_lookAt(MatchPlayer* player);
// Keeps the run on the pitch (before and after the first touch).
void RECEIVE_keepOnPitch(MatchPlayer* player);
// A CPU receiver with no kick requested asks his action choice now: at once
// with a challenger or a touch made; otherwise once the ball has flown 5
// ticks, the pending touch lies within the window (25 ticks, 35 for a ball
// above 80) and the ball within the radius (320, 640 above 80).
bool RECEIVE_cpuAsksChoice(MatchPlayer* player);
// The steering's first-touch request to a trapping player (task 28) before
// his touch: a human's stick pushed past half, a CPU player's dribble chosen
// on the way (TRAP_requestFirstTouch keeps its own rules).
void RECEIVE_requestFirstTouch(MatchPlayer* player, float heading);

// ---- a human's first-time pass, steered (receiveaim.cpp) ---------------------
// The stick re-aims the requested kick, at most every second tick, from
// where the ball will be struck (8 ticks ahead for the owner, else the
// reserved touch still to come, else 8 ticks ahead): a pass to feet or into
// space to a receiver is solved again as a leading or through pass, one
// into space without a receiver goes 160 along its heading in 9 ticks (the
// heading stays); a lofted kick to a point with a receiver becomes a lob to
// him, a quick one a clearance along the heading. Target, ticks (kept for
// the lob and the clearance, whose solvers give a launch speed) and the
// heading from the start point change; the solver's spoiled flag is the aim
// flag (not for the clearance). Human receivers in tasks 27 and 28 only.
void RECEIVE_reaimPass(MatchPlayer* player);
// A human's pass to feet (action 2, kind 1) goes to the teammate the stick
// points at (smart-pass scoring, weights 1, 1, 0.1, 0.1, 0.1), at most
// every second tick and not after the close-ball tick; a centred stick
// changes nothing, a heading lock keeps the controller's aim.
void RECEIVE_retargetPass(MatchPlayer* player);

// ---- the dribble's callbacks ------------------------------------------------
// A planned touch that turns him more than an eighth of a turn, `ticks` to
// its contact.
void RECEIVE_onTurn(void* unused, MatchPlayer* player, int ticks);
// A touch has struck the ball (the touch node, null for a touch without
// animation).
void RECEIVE_onContact(void* unused, MatchPlayer* player, const float* target, float heading, int ticks,
                       Animation::AnimationController* node);
// The dribble controller the player's body plays, else null.
Animation::Bank::AnimationControllerType4* RECEIVE_dribble(const MatchPlayer* player);

// ---- duels and queries -------------------------------------------------------
bool RECEIVE_setJostled(MatchPlayer* player, bool jostled, int side, MatchPlayer* duellist);
bool RECEIVE_isInTurn(MatchPlayer* player);
// True with no challenger; else a drawn strength, raised for the player's
// advantages, against the challenger's.
bool CONTEST_winsAgainstChallenger(MatchPlayer* player);
bool RECEIVE_getSprint(MatchPlayer* player);
float RECEIVE_getRunHeading(MatchPlayer* player);
int RECEIVE_getTouchCount(MatchPlayer* player);
bool RECEIVE_hasChallenger(MatchPlayer* player);
bool RECEIVE_getFirstTimeKick(MatchPlayer* player, int32_t* contactTick, float* heading, int32_t* action);
void RECEIVE_setSprint(MatchPlayer* player, bool sprint);
void RECEIVE_setAimFlag(MatchPlayer* player, uint8_t flag);
void RECEIVE_setKickPower(MatchPlayer* player, int32_t power);
void RECEIVE_setJostler(MatchPlayer* player, MatchPlayer* jostler);
// The team's current ball chaser (the off-ball marking's chaser), or null.
MatchPlayer* TEAM_getBallChaser(int team);

// The camera's flag: a reception started in this tick.
extern bool RECEIVE_cameraFlag;

// Receptions started, the receptions the receiver ended by playing the
// ball on himself (a new flight with nobody owning the ball), and their
// dribbles and the dribbles' touches, since match start: a read-out for the
// headless runner, outside the state hash. (The teammates' passes a
// reception or a trap took are the statistics' completed passes; matchrun
// books them to the receiver's task as the statistics count them.)
struct ReceiveStats {
  int32_t started;
  int32_t kept;
  int32_t dribbles;  // receptions whose dribble controller was made
  int32_t touches;   // the balls their dribbles struck
};
ReceiveStats& RECEIVE_stats();
void RECEIVE_resetStats();
// The scratch of every player in task 27 and the reception's words of the
// player record.
void RECEIVE_hashState(StateHasher& h);
// A receiving or trapping player's task scratch, as the players' hash takes
// it: its bytes with every pointer in it turned into what it stands for (a
// player by record index, a record by whether it is set), so two builds that
// lay their records out at other addresses hash the same.
void RECEIVE_hashScratch(StateHasher& h, const MatchPlayer* player);
