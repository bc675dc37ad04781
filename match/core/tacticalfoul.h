// The CPU's tactical foul: a CPU defending side that is not far ahead or
// behind, well into the match and not in card trouble, may send the
// defender nearest the ball in on an attacker who is getting away, when the
// geometry says he would arrive from the side or behind. One such foul at
// most every 90 ticks in the whole match. Considered once a tick, however
// many players ask in their positioning step; draws one value of the match
// generator per consideration that passes the first gates. Nothing
// allocates; main thread only.
#pragma once

#include <cstdint>

struct MatchPlayer;
struct StateHasher;

constexpr int TACTICALFOUL_SPACING = 90;  // ticks; the next needs more than 89 since the last

// May start the tackle task (36, parameter 0, run now) of a CPU defender on
// the ball's owner; true when it did. The defender's challenge target
// becomes the owner. Only the first call of a match tick considers it;
// later calls in the same tick answer false and draw nothing.
bool CPU_considerTacticalFoul();
// The defending side (the owner's opponents) and the owner's side: how many
// of each's outfield players stand nearer the defenders' goal line than the
// ball (in z).
void CPU_countGoalSide(const MatchPlayer* owner, const float* ball, int* defenders, int* attackers);

// Match start: no foul yet, none considered.
void CPU_resetTacticalFoul();
int32_t CPU_getLastTacticalFoulTick();
void CPU_hashTacticalFoul(StateHasher& h);
