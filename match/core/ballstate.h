// The ball: one global record that every match module reads directly, and
// the possession chain that only BALL_takePossession and
// BALL_releasePossession change.
//
// BallState holds the kinematic state (position, velocity, spin, travel
// heading, visual orientation), the prediction ring of its future path
// (BallPrediction, match/core/ballpredict.h), the possession chain (owner,
// intended receiver, the two owners before, last kicker), kick bookkeeping
// (serial, kind, contact kind, target point and tick), the latest predicted
// events and a flag word (BALLF_*). Units: 48 a yard, x across, y up, z
// along, velocities in units an AI tick; the position is the point under
// the ball's centre (y = 0 on the grass), the centre lies 6.75 higher.
//
// Possession changes post the match events 89 (side change: {player;
// flags 0x400 own defensive third, 0x800 the old owner in his, 0x1000 in
// play; side; body position}), 102 {player; side} and 103, 27 {player} on
// every take; 52 {player} and 28 {player} on a release. Events 53/54 of a
// holder's playing sequence put the ball in his hands (BALL_attachToHolder).
//
// Main thread only; nothing here allocates.
#pragma once

#include <cstdint>

#include "anim/seqfwd.h"
#include "match/core/ballpredict.h"

struct MatchPlayer;

constexpr float BALL_RADIUS = 6.75f;

// Flag word bits (BallState::flags).
constexpr uint32_t BALLF_OUT_OF_PLAY = 0x01;
constexpr uint32_t BALLF_GOAL = 0x02;            // out after the goal tick was predicted
constexpr uint32_t BALLF_GOAL_FOR_KICKER = 0x04;  // the goal counts for the last kicker's team
constexpr uint32_t BALLF_AT_FEET = 0x20;
constexpr uint32_t BALLF_KEEP_TARGET = 0x80;  // the first bounce leaves the target alone

struct BallState {
  float curl;
  float backspin;
  float bounceOffset[3];  // {length (approximate), dx, dz} to the first predicted bounce
  float velocity[3];
  float horizontalSpeed;
  float apexHeight;   // next predicted apex; -1 at launch, 0 on the ground
  int32_t targetTick;  // ticks since launch at the target position; -1 at launch
  int32_t ticksSinceLaunch;
  int32_t descentTick;  // first or second downward crossing of 120 units; -1
  int32_t kickSerial;
  int32_t launchRandom;
  BallPrediction prediction;
  float position[3];
  float previousPosition[3];
  float placedPosition[3];
  float targetPosition[3];
  float outOfPlayPoint[3];
  float descentPosition[3];
  float restartSpot[3];  // the rules' and referee's; a ball resting there meets no body
  MatchPlayer* lastKickerBySide[2];
  float radius;
  float travelHeading;
  float orientation[4];   // x, y, z, w
  float spinRotation[4];  // applied to the orientation every tick
  int32_t bounceCounter;  // bounces consumed since launch
  float aimTarget[3];
  int32_t aimTick;
  int32_t aimSet;
  int32_t aimSerial;
  // Bounce coefficient xz, rolling coefficient, bounce damping, non-linear
  // bounce damping speed, linear bounce damping.
  float weather[5];
  float maxKickVelocityXZ, maxKickVelocityY;
  float airResistanceXZ, airResistanceY, gravity;
  uint32_t stepFlags;  // the ring flags of the tick last consumed
  int32_t possessionChangeTick;
  int32_t frameContactState;  // 0 none, 1 touched the frame or net, 2 in the net
  int32_t framePart;          // 1 to 8, 0 none
  MatchPlayer* holder;        // the goalkeeper with the ball in his hands
  int32_t kickTag;
  int32_t lastKickKind;  // bit 1: a pass; bit 3: read by the team module
  uint8_t opponentNearLastKick;
  int32_t contactKind;
  int32_t kickKindAtContact;
  uint32_t flags;  // BALLF_*
  MatchPlayer* lastKicker;
  MatchPlayer* owner;
  MatchPlayer* intendedReceiver;
  MatchPlayer* previousOwner;
  MatchPlayer* ownerBeforeThat;
  int32_t possessingSide;  // -1 after a period reset
  int32_t receptionRecords[11];
  // The receptions the statistics counted of one kick: its serial and a bit
  // per player record (AI_players), so that nobody receives a kick twice.
  int32_t receivedSerial;
  uint32_t receivedBy;
};

// The one ball. Cleared to zero by the AI init before the modules' inits.
extern BallState BALL_state;
// Beside the record: the player whose animation carries the ball this tick,
// whether a holder had it this tick, and the rolling angle factor 1/6.75.
extern MatchPlayer* BALL_carrier;
extern uint8_t BALL_heldThisTick;
extern float BALL_rollingAngleFactor;

// The record as the shell reads it (the online check samples the position).
const BallState& BALL_getState();
// Zeroes the record and the globals beside it (the AI init's step).
void BALL_clearState();

// Match start: clears the owner chain, the override, the held and carrier
// fields, the aim and the kick serial and flag bit 5; radius 6.75; loads the
// weather coefficients for "OPTIONS/WEATHER" and the flight constants.
void BALL_init();
// Period start: possessing side -1, the owner chain cleared, the ball placed
// where it is (at the centre spot in a shoot-out period), orientation and
// spin identity, the net bookkeeping reset.
void BALL_resetForPeriod();
// Puts the ball still at the position: clears flag bits 1 and 7, spin and
// velocity, the last kicker and the frame contact; the holder stays only
// when keepHolder; then a launch with no velocity (the serial advances, the
// ring restarts, at rest on the ground). Bits 0, 2 and 5 stay.
void BALL_place(const float* position, bool keepHolder);

void BALL_takePossession(MatchPlayer* player, bool atFeet);
// Does nothing unless the player is the owner.
void BALL_releasePossession(MatchPlayer* player, bool clearTeamMarkers, bool postEvent52);
void BALL_releasePossessionQuiet(MatchPlayer* player);
// Side of the owner, else of the intended receiver, else 2.
int BALL_getPossessingTeam();
// Owner, else previous owner, else last kicker.
MatchPlayer* BALL_getLastPlayer();
void BALL_setIntendedReceiver(MatchPlayer* player);
void BALL_setContactType(int kind);
int BALL_getContactType();
// Records the kicker (by side too) and the kind; notes whether the nearest
// opponent was under 80 from the ball (not in game state 8) and appends the
// kick to the statistics' five-entry history.
void BALL_setLastKicker(MatchPlayer* player, int kind);
float BALL_getRadius();
// Length of the whole velocity (x, y and z).
float BALL_getSpeed();
// Heading from the ball to the point; 0 when both planar differences are 0.
float BALL_getHeadingFrom(const float* point);

// Per tick after team positioning: clears held this tick and attaches the
// ball to a holder or carrier; without one the ball meets the bodies.
void BALL_tick();
// Puts the ball in the holder's (else the carrier's) hands from his playing
// sequence's hand events; false with neither.
bool BALL_attachToHolder();
// The sequence the player's body plays when it reports kind 1, else null.
const Animation::Bank::Sequence* PLAYER_getPlayingSequence(MatchPlayer* player);
// max(next apex height, current height).
float AI_getMaxOfPair();
// The ball's height measure the control actions and the shots read: the
// larger of its height and the next apex its prediction keeps.
float BALL_getHeightMeasure();
// The receiver value recorded for the current kick: the kind of the kick's
// note when its serial is the ball's (1 or 2 a pass to a receiver, 2 when
// he runs onto it; 3 or 4 a kick to a point, 4 lofted), else 0.
int BALL_getKickReceiverValue();

// The frame's view of the ball.
MatchPlayer* BALL_getOwner();
MatchPlayer* BALL_getIntendedReceiver();
bool BALL_isInHands();  // a goalkeeper holds it
// Makes the player the ball's holder when, and only when, he owns it (the
// goalkeeper and the contact tasks call it as the ball reaches the hands or
// the body); taking or releasing possession clears the holder.
void BALL_markHeldByOwner(MatchPlayer* player);
int32_t BALL_ticksSinceLaunch();
// The restart direction value (the pitch's half length, signed by the
// restarting team's end), kept for the rules.
void BALL_setRestartDirection(float value);
extern float BALL_restartDirection;
// BALL_place (position, false).
void BALL_place(const float* position);
// The owner lets the ball go (events 52 and 28); nothing without one.
void BALL_releasePossession();
// The flight's advance over the step's ticks (BALL_update).
void BALL_advance(int32_t ticks);
