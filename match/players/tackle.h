// Tackles: player task 36.
//
// The tackler plays a slide-tackle or strip animation chosen by the side
// from which he meets the ball's path (head-on, across, from behind; the
// animations are authored for the left side and mirrored by a sign), aims
// it so that its contact frame (event 27: frame, angle, distance) meets the
// ball predicted for that frame; the animation's root motion alone carries
// his body through it. The task then, every tick:
// - moves on to the animation's first link when its part ends (or ends the
//   task at the end tick without links, posting the miss events when
//   nothing was touched);
// - tests the ball against his body; a ball won by a sequence with a
//   ball-contact event (28: the goalkeeper's strips) is kicked to the
//   contact point and ends in his hands (step 2, then goalkeeper task 20);
// - during the foul window (event 45: time .. end time) tests his limbs
//   against the victim's legs: a hit knocks the victim down (task 7, with a
//   fall chosen by the direction of the hit) and is a foul when the ball
//   was not won first and the tackle may foul (a slide always, a strip one
//   time in ten), else a clean tackle.
// A sequence without a foul-window event has no window; a tackle animation
// the bank lacks ends the task at once (task 3) with nothing posted.
//
// Tackles start through TACKLE_startFromAction (match/players/tacklestart.h:
// the human action, kind 1; the goalkeeper's strip at the feet, kind 4) or by switching a player to task
// 36 with his challenge target set (the CPU). Main thread, inside the AI
// tick; nothing allocates.
#pragma once

#include <cstdint>

#include "anim/seqfwd.h"

struct MatchPlayer;

constexpr int TASK_TACKLE = 36;
constexpr int TASK_HURT_DOWN = 7;
constexpr int TASK_KEEPER_HOLDING = 20;
// Task parameter 1 of a tackle: 0 a CPU tackle, 1 the human action, 3 a
// strip at the feet.
constexpr int TACKLE_PARAM_STRIP = 3;
constexpr uint16_t SEQEVENT_FOUL_WINDOW = 45;  // time .. end time
constexpr int TACKLE_REACTION_KIND = 1;        // the falls: kind 1, group 23, flag 1
constexpr int TACKLE_REACTION_GROUP = 23;
constexpr float TACKLE_FACING_LIMIT = 0.083333336f;  // a twelfth of a turn
constexpr float TACKLE_AIM_TURN = 0.091666669f;      // largest turn of the aim

// The task's state in the tackler's task scratch (zero on entry). Players
// and sequences are kept as indices so that the scratch hashes the same in
// every build.
struct TackleState {
  int32_t sequence;  // bank index, -1 none
  int32_t victim;    // player record index, -1 none
  int32_t endTick;
  int32_t foulStart, foulEnd;  // -1 without a window
  int32_t contactTick;
  int32_t handsTick;
  int32_t startSerial;
  int32_t nextPartTick;
  int32_t injuryKind, injuryValue, injuryExtra;
  float mirror;
  float kickTarget[3];
  uint8_t ballWon, victimHit, fouled, strip, mayTouch, foulAllowed, hasContact;
};
static_assert(sizeof(TackleState) <= 756, "tackle state fits the task scratch");

// The tackle state of a player (his task scratch).
TackleState* TACKLE_state(MatchPlayer* player);

// Task 36's update.
void TACKLE_update(MatchPlayer* player);
// |wrap(body heading - heading to the ball)| below a twelfth of a turn.
bool TACKLE_isFacingBall(const MatchPlayer* player);
// The slide or strip animation for the side from which the tackler meets
// the ball's path, and its mirror sign (+1, -1, 0 exactly straight). The
// sequence is null when the bank lacks it.
void TACKLE_chooseAnimation(const Animation::Bank::Sequence** sequence, float* mirror, MatchPlayer* tackler,
                            MatchPlayer* victim, bool strip);
// The heading the tackle starts on: toward the owned ball, corrected so that
// the contact frame's point meets the ball predicted for it; the body's
// heading turned toward it by at most TACKLE_AIM_TURN.
float TACKLE_aimAtBall(MatchPlayer* tackler, const Animation::Bank::Sequence* sequence, float mirror);
// The victim's fall (kind 1, group 23, flag 1, variant by the ball won and
// the injury) whose event-20 direction best meets the direction of the
// hit; returns the reaction kind (2, or 3 when injured). Null sequence when
// the bank has none.
int TACKLE_chooseVictimReaction(const Animation::Bank::Sequence** sequence, MatchPlayer* tackler,
                                MatchPlayer* victim);
// The first event of type 45 of the sequence; false (out null) without one.
bool SEQUENCE_findFoulWindowEvent(const Animation::Bank::Sequence* sequence,
                                  const Animation::SequenceEvent** event);
// How serious a tackle's foul is: 2 (a booking offence) from behind, the
// victim facing the ball more than 1/3 turn away from the tackler; else 1.
int TACKLE_foulGrade(const MatchPlayer* tackler, const MatchPlayer* victim);

// What the tackles of a match came to, by the tackler's side (cleared at
// match start; read by tools/matchrun and the tests).
struct TackleCounts {
  int32_t started[2];
  int32_t ballsWon[2];
  int32_t fouls[2];
  int32_t clean[2];
  int32_t missed[2];
};
TackleCounts& TACKLE_counts();
void TACKLE_resetCounts();
