// The director's crowd mood until the director itself is built: it tells
// the crowd renderer (match event 138, one int) to cheer when a goal has
// been scored and to go back to its idle swaying a while later. It reads
// the match's score and clock only and changes nothing of the match; the
// game's loop calls it with the director's update, once a loop step.
//
// The mood starts unset (-1) and settles on the first update after an init
// or reset, which also takes the score as it stands (a restarted match or
// a resumed one does not cheer the goals it already holds).
#pragma once

#include <cstdint>

// Mood 0: cheering; 1: idle (the values event 138 carries).
constexpr int32_t DIRECTOR_MOOD_CHEER = 0;
constexpr int32_t DIRECTOR_MOOD_IDLE = 1;
// How long the crowd cheers after a goal, in match ticks (six seconds).
constexpr int32_t DIRECTOR_CHEER_TICKS = 300;

// Once a loop step: a goal since the last update (the match statistics'
// score and shoot-out goals) starts a cheer; the mood posts 138 whenever it changes.
void DIRECTOR_updateCrowdMood();
// Forgets the mood and the score seen (the director's init and reset).
void DIRECTOR_resetCrowdMood();
// The mood last posted (-1 before the first update).
int32_t DIRECTOR_getCrowdMood();
