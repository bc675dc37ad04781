// What the positioning tasks read of team positioning and the off-ball runs,
// under the names the rules' tasks call them by. The team positioning
// (match/core/positioning.h) keeps the targets by side and formation slot;
// the values a player follows in open play (target, look target, speed and
// follow rate) are his off-ball run (RunRecord, match/core/offball.h),
// rewritten every tick of open play, so these look the player up by slot and
// forward to the run record's accessors. Before a player's first run (its
// record not valid yet) he walks to the team positioning's target of his
// slot, facing the ball; a slot nobody holds reads as standing there.
#pragma once

struct MatchPlayer;

void TEAM_getPositioningTarget(int side, int slot, float* out);
void TEAM_getPositioningLookTarget(int side, int slot, float* out);
float TEAM_getPositioningSpeed(int side, int slot);
float TEAM_getPositioningFollowRate(int side, int slot);
// The close-down order: the off-ball update sent him at the ball (marking
// state 1, chasing it).
bool TEAM_hasPositioningOrder(const MatchPlayer* player);
bool TEAMSHEET_hasFlaggedPlayer(int side, int slot);
// He and the ball's owner are running into each other
// (PLAYER_isOnCollisionCourseWithOwner); false without an owner.
bool TEAM_isInOwnersWay(const MatchPlayer* player);
