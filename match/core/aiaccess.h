// Small accessors of the match AI that the commentary, camera, ball and
// player modules share.
#pragma once

struct MatchPlayer;

// max(|dx|, |dz|) + min(|dx|, |dz|) / 2.
float AI_approxDistance(float dx, float dz);
// |x - the nearest integer| (0 to 0.5).
float AI_distanceToNearestInteger(float x);
// His body's current position (3 floats) and speed; a player without a
// body gives the origin and 0.
const float* AI_getPlayerPosition(const MatchPlayer* player);
float AI_getPlayerSpeed(const MatchPlayer* player);
