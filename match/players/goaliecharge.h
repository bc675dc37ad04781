// The goalkeeper's charge (task 21): off his line at the ball's receiver or
// owner, he strips or tackles him, kicks a loose ball clear outside his box,
// collects it, or else runs at the threat. And the clearance kick it starts.
//
// Settings (integers, 0 when absent): "CHARGE_STRIP_RANGE" (feet; the
// pull-back is 3.2 x the value in units), "CHARGE_STRIP_ANGLE" and
// "CHARGE_TACKLE_ANGLE" (degrees), "CHARGE_FULLSPEED_RANGE" (feet),
// "CHARGE_COMMIT_TIME" (ticks), with the strip box of the collection.
#pragma once

#include <cstdint>

struct MatchPlayer;

constexpr int TASK_KEEPER_CHARGE = 21;
// The clearance kicks: kind 1, group 11 of the sequence bank.
constexpr int GOALIE_CLEARANCE_KIND = 1;
constexpr int GOALIE_CLEARANCE_GROUP = 11;

void GOALIE_taskCharge(MatchPlayer* keeper);
// Among the clearance kicks (both mirrors, in bank order) the last whose
// contact point comes within 96 sqrt 2 + 160 of the predicted ball; refused
// when its miss is 16 or more in height or 96 or more across. Started: he
// owns the ball, plays the kick sliding onto the contact, distribution kind
// 11, task 22.
bool GOALIE_tryClearanceKick(MatchPlayer* keeper);

// Counts for the headless runner (outside the hash): the ticks a charge
// looked for a clearance kick, the kicks started, the kicks the
// distribution task let go, and those of them sent to the player nearest
// their landing point.
struct GoalieChargeStats {
  int32_t clearanceSearches, clearanceKicks, clearanceReleases, clearanceToPlayer;
};
GoalieChargeStats& GOALIE_chargeStats();
