// What the shield's two sources share: the steps, the distances and the
// small helpers over the scratch (match/players/shield.h).
#pragma once

#include <cstdint>

#include "anim/seqfwd.h"
#include "match/core/matchteam.h"
#include "match/players/shield.h"

namespace shield {

// Holder steps.
constexpr int kHolderStart = 0;
constexpr int kHolderTouch = 1;
constexpr int kHolderAfterTouch = 2;
constexpr int kHolderShield = 3;
constexpr int kHolderAccept = 4;
constexpr int kHolderPush = 5;
constexpr int kHolderPause = 6;
constexpr int kHolderFinish = 7;
// Challenger steps.
constexpr int kChallengerStart = 0;
constexpr int kChallengerApproach = 1;
constexpr int kChallengerPush = 2;
constexpr int kChallengerWon = 4;
constexpr int kChallengerFailed = 5;
// Duel steps.
constexpr int kDuelApproach = 0;
constexpr int kDuelContact = 1;
constexpr int kDuelRunning = 2;
constexpr int kDuelPassWait = 3;
constexpr int kDuelPass = 4;
constexpr int kDuelReaction = 5;
constexpr int kDuelPause = 6;

constexpr int kTaskJostle = 31;
constexpr int kTaskDown = 6;
constexpr uint16_t kEventTackleStrike = 52;
constexpr float kSlowHolder = 4.0f;
constexpr float kChallengeReach = 48.0f;
constexpr float kTurnReach = 64.0f;
constexpr float kMoveReach = 48.0f;
constexpr float kGuardBack = 32.0f;
constexpr float kGuardSpeed = 7.0f;
constexpr float kGuardEase = 96.0f;
constexpr float kGuardLead = 160.0f;
constexpr int kGuardTouchTicks = 8;
constexpr float kEighthTurn = 0.125f;
constexpr float kSixthTurn = 1.0f / 6.0f;
constexpr float kOrbitRadius = 32.0f;
constexpr float kOrbitStep = 0.2f;
constexpr float kOrbitTurn = 0.005f;
constexpr float kOrbitFace = 0.02f;
constexpr float kHalfPush = 5.0f;
constexpr float kFullPush = 10.0f;
constexpr float kPushStep = 0.1f;
constexpr float kPushPerPoint = 0.02f;
constexpr float kContestBlend = 20.0f;
constexpr float kMoveBlend = 8.0f;
constexpr float kPhaseBlend = 10.0f;
constexpr int kLinkWindow = 10;
constexpr float kReactionReach = 80.0f;
constexpr float kReactionCone = 0.06944445f;
constexpr float kReactionFacing = 150.0f / 360.0f;
constexpr float kForwardPass = 0.125f;
constexpr float kBackPass = 0.43611112f;
constexpr float kBackPassReach = 450.0f;
constexpr int32_t kBackPassPower = 60;
constexpr int kAttributeStrength = 18;

extern ShieldStats g_stats;
extern int32_t g_reengage[MATCH_PLAYERS];

int32_t Now();
int32_t Index(const MatchPlayer* p);
MatchPlayer* At(int32_t index);
int32_t SeqIndex(const Animation::Bank::Sequence* s);
const Animation::Bank::Sequence* SeqAt(int32_t index);
const Animation::Bank::Sequence* Find(const char* name);
float HeadingTo(const MatchPlayer* p, const float* point);
float Flat(const float* a, const float* b);
void GoalCentre(const MatchPlayer* p, bool own, float* out);
bool PlayMoveGroup(MatchPlayer* p, const char* name, float blend);
void PlayContest(MatchPlayer* p, float heading, float push);
bool PlaysContest(const MatchPlayer* p);
void SteerContest(MatchPlayer* p, float heading);
// A sequence node (rate 1) at the heading with the end chooser (may be null).
bool PlayNode(MatchPlayer* p, const Animation::Bank::Sequence* s, float heading, float blend, void (*chooser)(void*));
const Animation::Bank::Sequence* Reaction(const Animation::Bank::Sequence* s);
// Switches the player into task 38 or 39 with the role and the other player
// (keepAnimation: leaving task 39 leaves the duel's animation playing); the
// scratch's sequence and player words start at none.
ShieldScratch* Enter(MatchPlayer* p, int task, int role, const MatchPlayer* other, bool keepAnimation);

}  // namespace shield

// The paired pass: the passer into duel step 4 with the request, the
// opponent into step 5 with the pass's reaction; one duel update each.
void SHIELD_beginPassDuel(MatchPlayer* passer, MatchPlayer* opponent, const Animation::Bank::Sequence* pass,
                          const float* target, int32_t power, int32_t receiver, bool hold);
