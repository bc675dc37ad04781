// Small helpers the jostle, duel and settle files share.
#pragma once

#include <cstdint>

#include "match/core/geometry.h"
#include "match/core/matchteam.h"

namespace Animation {
namespace Bank {
class AnimationControllerType13;
}
}  // namespace Animation

namespace jostle {

int32_t Now();
// Heading from one point to another (turns).
float Heading(const float* from, const float* to);
// The jostle controller the player's body plays, or null.
Animation::Bank::AnimationControllerType13* JostleNode(const MatchPlayer* p);
int PlayerIndex(const MatchPlayer* p);
MatchPlayer* PlayerAt(int32_t i);
// z below -L/6 for a team attacking +z, at or above +L/6 for the other.
bool InOwnDefensiveThird(const MatchPlayer* p);
void OwnGoalCentre(const MatchPlayer* p, float* out);
bool TeamHasHumans(const MatchPlayer* p);
bool TryBlockingFall(MatchPlayer* p, bool fakeShot);
bool StartStumble(MatchPlayer* p);

}  // namespace jostle
