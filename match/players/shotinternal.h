// What the shot's set-up and its launch share beside the public steps.
#pragma once

// The opposing goalkeeper charges the ball: he is in task 21 within 560 of it.
bool SHOT_keeperCharging();
// Planar distance from the shot's origin to the opposing goalkeeper (the
// distance to goal without one); keeperToGoal gets his distance to the
// centre of his goal line (0 without one).
float SHOT_keeperDistance(float* keeperToGoal);
