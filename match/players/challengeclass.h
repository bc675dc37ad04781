// A first verdict on a challenge between a player P and an opponent Q,
// asked by the CPU's challenge decision and by the jostle and duel
// decisions before they commit:
//   0  a clean challenge: P's contact animation wins the ball (sequence flag
//      0x20), or P's poke meets the ball from in front of Q;
//   1  a risky one: P's contact animation fouls (flag 0x40), or his poke
//      comes in from the side;
//   3  no challenge.
// (2 is never answered.) It starts nothing: a poke is only planned
// (STUMBLE_tryStart) and its contact point read from the plan; the caller
// starts the stumble after a 0.
//
// With P's contact animation against Q (CONTACT_chooseSequence with the
// choice argument): 0 or 1 by its flags when it has no strike event or the
// ball predicted for the strike frame is no higher than 32, else 3. Without
// one, with a poke planned: 0 when the reserved touch is past and Q owns
// the ball in task 27 running slower than 3; else, S the poke's contact
// point, a = |heading Q->P - heading Q->S| and b = |heading Q->S - heading
// Q->ball|: 0 when a <= 80 degrees, b <= a quarter turn and P and Q stand at
// least 24 apart (in space); 1 when a <= 110 degrees; else 3. No P: 3; no Q:
// 0 when a poke is planned, else 3. Main thread, inside the AI tick.
#pragma once

struct MatchPlayer;

constexpr int CHALLENGE_CLEAN = 0;
constexpr int CHALLENGE_RISKY = 1;
constexpr int CHALLENGE_NONE = 3;

int CONTACT_classifyChallenge(MatchPlayer* player, MatchPlayer* opponent, int choiceArgument, bool stumbleArgument);

// The older name, forwarding to the above.
int CONTACT_getChallengeOutcome(MatchPlayer* player, MatchPlayer* opponent, int choiceArgument, int stumbleArgument);
