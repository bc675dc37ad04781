// The director's answer to a stoppage, which the rules wait for before the
// match presentation has one. Counted in the stand-in log
// (match/core/standin_calls.h): a stoppage ready (137), a substitution
// stoppage (5) or substitutions done (7) is answered with
// REFEREE_addTime(0) on the next tick (DIRECTOR_standinTick), never inside
// the post.
#pragma once

// Subscribes the director's stand-in to 137, 5 and 7.
void DIRECTOR_standinRegister();
// Answers the stoppage noted on an earlier tick.
void DIRECTOR_standinTick();
// Forgets a noted stoppage (match start).
void DIRECTOR_standinReset();
