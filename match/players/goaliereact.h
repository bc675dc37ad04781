// How the goalkeeper meets a first-time shot, read the moment the shot has
// left the foot. The shot's launch has already alerted him: the alert
// judged the shot and, when it threatens his goal, planned his save against
// the shot's kick serial (match/core/shotalert.h). The reaction only reads
// that plan; it judges nothing again, draws no random number and moves no
// ball, so asking it changes nothing in the match.
// Main thread only; nothing allocates.
#pragma once

#include <cstdint>

struct MatchPlayer;

// Reactions, and the keeper flags the first-time strike posts for them
// with match event 82.
constexpr int GOALIE_REACT_SAVE = 0;    // a catch, parry or punch is planned
constexpr int GOALIE_REACT_NONE = 1;    // no plan: the shot does not threaten him
constexpr int GOALIE_REACT_BEATEN = 2;  // he goes for it with no chance of reaching it
constexpr int32_t GOALIE_KEEPERFLAG_SAVE = 0x4;
constexpr int32_t GOALIE_KEEPERFLAG_BEATEN = 0x10;

// The reaction of the goalkeeper whose save is planned against the ball's
// current kick (the opponents' keeper, or the shooter's own when the alert
// chose him): GOALIE_REACT_SAVE, or GOALIE_REACT_BEATEN when the plan is a
// no-chance one; GOALIE_REACT_NONE when no keeper planned anything for this
// kick or there is no shooter.
int GOALIE_reactToFirstTimeShot(const MatchPlayer* shooter);

// The keeper flags of a reaction: 0x4 for a save, 0x10 beaten, else 0.
int32_t GOALIE_keeperFlagsFor(int reaction);
