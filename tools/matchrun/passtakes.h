// The teammates' passes the match statistics count completed, booked to the
// task the receiver was in when he took the ball: matchrun's "passes met"
// (receptions, task 27) and the traps' "passes completed" (task 28).
//
// The statistics count a completed pass where the ball changes owner: the
// new owner is a teammate of the one before and the last kick was a pass.
// Event 27 is posted at every change of owner, so PASSTAKES_event books each
// rise of the two sides' completed passes seen at it to the new owner's
// task. Asking the ball afterwards (as the reception's and the trap's own
// counts once did) finds the receiver's own touch as its last kick: they
// read 0 while the statistics counted a hundred.
#pragma once

constexpr int PASSTAKES_TASKS = 48;

struct PassTakes {
  int byTask[PASSTAKES_TASKS];  // completed passes by the receiver's task at the take
  int other;                    // a receiver in a task beyond the table, or no owner
  int total;                    // every completed pass booked
};

// Starts a match: nothing booked, the statistics' count taken as it stands.
void PASSTAKES_start();
// An event posted in the tick (the tool's event observer).
void PASSTAKES_event(int id);
const PassTakes& PASSTAKES_match();
