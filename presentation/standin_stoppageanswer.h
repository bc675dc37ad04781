// The in-match director's answers to the rules, which the rules wait for
// before the match presentation is built: the director plays a sequence at
// every period start and stoppage and then continues the rules' flow with
// REFEREE_addTime(0). Here the answer comes on the next tick, never inside
// the post: to a period start (game state 12, the period's kick-off or the
// shoot-out's first kick), a stoppage ready (137), a substitution stoppage
// (5) and substitutions done (7). Every call is counted in the stand-in log
// (match/core/servicelog.h).
//
// With DIRECTOR_setPlaying(true) (the game's match entry and tools/matchrun)
// the period-start sequence lasts three seconds: the players leave their
// stoppage reactions for the dead-ball wait (the goalkeepers their
// positioning) and walk toward their places, then the answer sets the
// kick-off up. DIRECTOR_setPlaying(false), the default, kept by the frame's
// tests, plays no period-start sequence: a period starts with the ball left
// where it lies, in play after 25 ticks of positioning.
#pragma once

// Subscribes the director's answer to 137, 5 and 7 (the rules' event
// registration).
void DIRECTOR_listenForStoppages();
// Once a tick (the rules' tick, before the referee's state): answers the
// period start or the stoppage noted on an earlier tick.
void DIRECTOR_answerStoppage();
// Forgets a noted stoppage (the rules' reset).
void DIRECTOR_forgetStoppage();
// Whether the director answers period starts with the kick-off set-up.
void DIRECTOR_setPlaying(bool on);
// The set-play menu's answer when a corner or a free kick in a set-play zone
// asks the library for its play (counted in the stand-in log): the team's
// set-piece choice. A team without a human controller draws it from the
// match generator (SIMRAND_next() % 3); the menu a person steers is not
// shown yet, so a team with one takes its first option (0).
void DIRECTOR_answerSetPlayMenu(int team);
