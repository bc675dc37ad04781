// Who put the ball out of play, for the throw-ins, corners and goal kicks a
// run of matchrun gives: the last touch before the ball crossed a line, by
// the player's role (goalkeeper or outfield) and the kind of touch.
//
// OUTOFPLAY_tick runs after every AI tick and follows the ball: a new kick
// serial is a kick by the last kicker (its kind and the kicker's task kept),
// a body hit (events 74, 124, 125, 126, seen by OUTOFPLAY_event) a
// deflection, and a ball owned at the line a dribble out. The touch kept when
// the ball goes out is booked to the restart the rules then count.
//
// A shot that meets an outfield body of the defending side is counted once:
// the body test posts such a hit as a plain deflection (event 74) unless the
// player lies in a block slide (125), so the blocks of standing defenders
// show only here.
#pragma once

// Kinds of last touch.
enum OutTouch : int {
  OUTTOUCH_KEEPER_BODY,   // a save, parry or block off a goalkeeper's body
  OUTTOUCH_KEEPER_KICK,   // a goalkeeper's kick or throw
  OUTTOUCH_BODY,          // an outfield player's body: deflection or block
  OUTTOUCH_TACKLE,        // a kick in the tackle or challenge task
  OUTTOUCH_SHOT,          // kick kind 4
  OUTTOUCH_PASS,          // a kick of the pass kinds (bit 1)
  OUTTOUCH_OTHER_KICK,    // any other kick of an outfield player
  OUTTOUCH_DRIBBLE,       // owned at the line
  OUTTOUCH_NONE,          // nobody touched it since the restart
  OUTTOUCH_KINDS
};

// Restarts the touches are booked to.
enum OutRestart : int { OUTRESTART_THROWIN, OUTRESTART_CORNER, OUTRESTART_GOALKICK, OUTRESTARTS };

constexpr int OUTOFPLAY_TASKS = 48;

struct OutOfPlayCounts {
  int byTouch[OUTRESTARTS][OUTTOUCH_KINDS];
  int byTask[OUTRESTARTS][OUTTOUCH_KINDS][OUTOFPLAY_TASKS];  // by the toucher's task at the touch
  int bodyHits[4];  // events 74 (deflection), 124 (keeper), 125 (blocked shot), 126 (lying player)
  int shots;         // shots struck (kick kind 4)
  int shotsMet;      // of them, met by an outfield body of the defending side
};

// Starts a match: the counts of the match are cleared, the run's kept.
void OUTOFPLAY_start();
// An event posted in the tick (called by the tool's event observer).
void OUTOFPLAY_event(int id);
// After each AI tick.
void OUTOFPLAY_tick();
const OutOfPlayCounts& OUTOFPLAY_match();
const OutOfPlayCounts& OUTOFPLAY_run();
// Prints the counts as one line per restart, each kind with its tasks.
void OUTOFPLAY_print(const char* title, const OutOfPlayCounts& c);
