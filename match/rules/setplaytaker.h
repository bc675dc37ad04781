// The single free-kick taker (task 40): a free kick without a library play
// and a goalkeeper's restart are taken by one player who steps up behind the
// ball, has the kick aimed (by the stick and kick buttons, or by the CPU),
// runs up on a kick animation and strikes the ball at its contact frame.
//
// The task works in the player's task scratch (TakerScratch). Players are
// kept there by record index so that the scratch hashes alike in every
// build. Nothing allocates; random draws are the match's SIMRAND only.
#pragma once

#include <cstdint>

#include "anim/seqfwd.h"

struct MatchPlayer;

constexpr int TASK_FREEKICK_TAKER = 40;
constexpr int TAKER_KIND_LONG = 1;
constexpr int TAKER_KIND_PASS = 2;

// Match events the taker posts.
constexpr int EVENT_TAKER_STARTED = 90;
constexpr int EVENT_TAKER_DECIDED = 95;
constexpr int EVENT_BALL_PLAYED = 46;
constexpr int EVENT_RESTART_KICK = 82;
constexpr int EVENT_FREEKICK_TAKEN = 96;
constexpr int EVENT_GOALKICK_TAKEN = 98;

struct TakerScratch {
  int32_t animation;  // bank index of the kick animation, -1 none
  float runUp[3];     // where the body stands before the run-up
  float bodyHeading;
  int32_t footed;  // 1 mirrors the kick animation
  int32_t kind;    // TAKER_KIND_*
  float target[3];
  int32_t launch;  // ticks to the target (long kick: solved; pass: 60 + 30 x power)
  float power;     // 0 .. 1
  float aim;       // heading of the kick from the ball, turns
  float startAim;
  int32_t aimed;
  int32_t receiver;  // record index, -1 none
  int32_t contactFrame;
};
static_assert(sizeof(TakerScratch) <= 756);

TakerScratch* SETPLAY_takerScratch(MatchPlayer* player);

// Each match starts the teams' set-piece controller counters afresh (and
// the direct shot's kick profile and the wall's side step with them).
void SETPLAY_resetTakers();
void SETPLAY_startTakerTask(MatchPlayer* player);
void SETPLAY_updateTakerTask(MatchPlayer* player);
// Aims a long kick / a pass with power 0-1, once (nothing when aimed).
void SETPLAY_aimTakerKick(MatchPlayer* player, float power);
void SETPLAY_aimTakerPass(MatchPlayer* player, float power);
// The aim heading while the player is in task 40, else 0.
float SETPLAY_getTakerHeading(const MatchPlayer* player);

// The steps the task is built from, open for tests.
void SETPLAY_placeTaker(MatchPlayer* player);
bool SETPLAY_takerInput(MatchPlayer* player);
const Animation::Bank::Sequence* SETPLAY_chooseTakerAnimation(MatchPlayer* player);
void SETPLAY_chooseCpuKick(MatchPlayer* player);
// The most open short target within 1/12 turn of the aim (null: none) and
// its rating.
MatchPlayer* SETPLAY_findShortTarget(MatchPlayer* player, float* rating);
void SETPLAY_chooseLongTarget(MatchPlayer* player);
void SETPLAY_takerAnimationEnd(MatchPlayer* player);

// What the set-play takers share: the body faces the ball; the kick's
// match events carry the words {kind, 50}; before the run-up the body plays
// "SP_KICKOFF_DEFFK_STAND" (blended over 10) when it plays anything else.
void SETPLAY_faceBall(MatchPlayer* player);
void SETPLAY_postKickEvent(int id, MatchPlayer* player, int32_t kind);
void SETPLAY_standStill(MatchPlayer* player);
// Starts the kick animation (bank index; none: nothing) from its start at
// rate 1, blended over 6, ending in onEnd (player); the run-up closes what
// is left between the body and the run-up point by the contact frame.
void SETPLAY_startKickAnimation(MatchPlayer* player, int32_t animation, float heading, bool mirrored,
                                const float* runUp, int32_t contactFrame, void (*onEnd)(void* player));

// The turn the human stick gives the aim for a stick heading (0: none).
float SETPLAY_takerAimStep(float stickHeading, float aim);
// The ticks a human taker may wait before the automatic long kick.
int SETPLAY_takerWaitTicks();
