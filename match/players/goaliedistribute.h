// The goalkeeper with the ball in his hands: the holding task (20), the
// three distributions (throw or roll, punt, drop to his feet) and the
// distribution task (22) that lets the ball go at the animation's release
// event; with the receiver choice, the aim spoiling and the pressure and
// sequence-event queries they read.
//
// Settings (integers, 0 when absent): "GOALIE_THROW_SPEED", "GOALIE_ROLL_SPEED",
// "GOALIE_PUNT_SPEED", "GOALIE_DROP_KICK_SPEED" (units a tick),
// "GOALIE_THROW_YV", "GOALIE_OVERHEAD_THROW_YV", "GOALIE_PUNT_YV",
// "GOALIE_DROP_KICK_YV", "GOALIE_THROW_THRESHOLD" (feet),
// "GOALIE_TIME_BEFORE_CPU_KICK" and "GOALIE_TIME_BEFORE_USER_KICK" (ticks of
// the task timer).
#pragma once

#include <cstdint>

#include "anim/seqfwd.h"

struct MatchPlayer;

constexpr int TASK_KEEPER_DISTRIBUTE = 22;

// Queued requests of a goalkeeper outside his area.
constexpr int32_t GOALIE_QUEUED_THROW = 1;
constexpr int32_t GOALIE_QUEUED_PUNT = 2;
constexpr int32_t GOALIE_QUEUED_DROP = 3;

// Distribution kinds: 0-2 overarm throws, 3-5 low throws, 6-8 rolls, 9 drop
// kick, 10 punt, 11 clearance kick, 12 overhead throw.
constexpr int32_t GOALIE_KIND_PUNT = 10;
constexpr int32_t GOALIE_KIND_CLEARANCE = 11;
constexpr int32_t GOALIE_KIND_OVERHEAD = 12;

// The record a distribution keeps in the goalkeeper's 40-byte target slot.
struct DistributionTarget {
  int32_t ownChoice;  // 1: his own receiver search chose it
  MatchPlayer* receiver;
  float x, z;
  float distance;
};

// Task updates.
void GOALIE_taskHoldBall(MatchPlayer* keeper);
void GOALIE_taskDistribute(MatchPlayer* keeper);
// A goalkeeper letting the ball go from his hands (task 22).
bool GOALIE_isDistributing(const MatchPlayer* player);

// The distributions: the control actions of a goalkeeper holding the ball
// and the CPU's calls. Outside his area each walks him back and queues
// itself; a later request replaces a queued one.
void GOALIE_actionThrow(MatchPlayer* keeper, int argument);
void GOALIE_actionPunt(MatchPlayer* keeper, int argument);
void GOALIE_actionDrop(MatchPlayer* keeper);
// The control actions bound to the holding context (argument unused by drop).
void GOALIE_actionDropControl(MatchPlayer* keeper, int argument);

// He counts as in his area when |z| >= L/2 - 768.
bool GOALIE_isInsideDistributionBox(const MatchPlayer* keeper);
// At his own end, in a penalty area and within 32 of one of its edges.
bool GOALIE_isNearAreaEdge(const MatchPlayer* keeper);
// The teammate farther up the pitch among his neighbours in the combined
// set with goalkeepers, between dmin and dmax away, whose nearest opponent
// is farthest (at least free away); refused when that opponent is within
// 720 (octagonal). Fills out on success.
bool GOALIE_findThrowReceiver(MatchPlayer* keeper, DistributionTarget* out, float dmin, float dmax, float free);
// The aim point spoiled by his handling and kicking.
void GOALIE_spoilTarget(const MatchPlayer* keeper, float* out, const float* point);
// 2: an opponent within 160; 1: one in front of him within 160 across and
// 320 along; 0: none.
int GOALIE_getPressureLevel(const MatchPlayer* keeper);

// The throw's animation and kind (0-8) toward T: by his depth in the area,
// the target's side, the record's distance against the threshold and its
// own-choice word.
const char* GOALIE_chooseThrowAnimation(const MatchPlayer* keeper, const float* T, const DistributionTarget& target,
                                        int32_t* kind);
// The kind's release speed and vertical velocity from the settings (the
// punt's speed less a draw of 0 to 3).
void GOALIE_getDistributionLaunch(int32_t kind, float* speed, float* vy);

// Sequence-event queries of the distribution animations.
int GOALIE_getReleaseEventTime(const Animation::Bank::Sequence* s);
int GOALIE_getDropEventTime(const Animation::Bank::Sequence* s);
bool GOALIE_hasDropEvent(const Animation::Bank::Sequence* s);
// From event 0 (B) to event 1 (A): distance and heading of A's point less
// B's, A's height as speed; the ticks between them. 0 with all outputs 0
// when either event is missing.
int GOALIE_getDropVector(const Animation::Bank::Sequence* s, bool mirror, float* distance, float* heading, float* speed);
