// The kick-off pair (tasks 8 and 9): the taker stands by the centre spot
// facing his partner, waits for the teams (and for a human's kick input, or
// the time limit), plays the kick-off animation and strikes the ball to his
// partner at its contact frame, which puts the ball in play.
//
// Both tasks keep their state in the player's task step, task timer and
// task scratch (KickOffScratch); nothing allocates, nothing is drawn.
#pragma once

#include <cstdint>

#include "anim/seqfwd.h"

struct MatchPlayer;

constexpr int TASK_KICKOFF_TAKER = 8;
constexpr int TASK_KICKOFF_PARTNER = 9;
constexpr int EVENT_KICKOFF = 86;  // payload int32: 1 on the period's first second

// The kick-off's sequences, by name; the bank must hold every one.
constexpr const char* KICKOFF_SEQUENCE_NAMES[] = {"KICKOFF_01", "KICKOFF_01_2", "FK_STAND", "M_STAND"};

// The frame of the sequence's ball-contact event (type 28: where a player
// strikes or receives the ball); false when it has none.
bool SEQUENCE_findContactEvent(const Animation::Bank::Sequence* sequence, int32_t* frame);

struct KickOffScratch {
  int32_t kickSerial;   // the ball's kick serial he last saw
  int32_t contactTick;  // AI tick of the strike
  int32_t flightTicks;  // the ball's ticks to the target
  float target[3];
  int32_t ready;  // the teams are set: a human's input is awaited
};

// Set by the match options: a human taker's wait before the automatic
// kick-off is 10 seconds instead of 30.
extern bool KICKOFF_quickRestart;
// Kick-offs the taker struck since the match began (headless runs print it).
extern int32_t KICKOFF_taken;

struct KickOffPlaces {
  float taker[3], partner[3], target[3];
  float takerHeading, partnerHeading;  // turns, wrapped to [-0.5, 0.5)
};
// Where the pair stand for a kick-off from the ball toward a goal, from the
// two sequences' offsets, and where the kick goes. A bank without the
// sequences gets the shipped places (taker 24 behind the ball facing his
// partner 96 beyond it, across the attacking direction).
void KICKOFF_computePlaces(const float* ball, float attackHeading, KickOffPlaces* out);

// The ticks a taker waits, after the teams are set, before he kicks off
// unprompted: 100 for a CPU taker, 30 seconds (10 with quick restarts) for a
// human.
int32_t KICKOFF_waitTicks(const MatchPlayer* taker);

// The strike frame of the sequence (event 28); a sequence without one
// strikes at frame 0, with one alert line per sequence name.
int32_t KICKOFF_contactFrame(const Animation::Bank::Sequence* sequence);

void KICKOFF_takerTask(MatchPlayer* player);
void KICKOFF_partnerTask(MatchPlayer* player);
// The partner's stand ends: with the tapped ball on its way to him he
// traps it (TRAP_startDeadBallTrap); before the strike he keeps facing the
// ball. His stand ends as the trap must start to meet the ball on arrival.
void KICKOFF_partnerAction(void* player);
KickOffScratch* KICKOFF_scratch(MatchPlayer* player);

// The kick-off's receiving player (the partner the tap goes to) is not
// judged for offside at that pass: true for him while the ball's kick serial
// is still the kick-off's. KICKOFF_reset forgets him (match start).
bool KICKOFF_isReceiver(const MatchPlayer* player);
MatchPlayer* KICKOFF_receiver();
// The strike's receiver, for the ball's current kick serial.
void KICKOFF_setReceiver(MatchPlayer* receiver);
void KICKOFF_reset();
