// What the goalkeeper's holding task needs of the ball-contact share that is
// not built yet: the start of play with the ball at his feet.
//
// Stand-in until that share lands; each call counts itself in the match
// core's stand-in log (match/core/servicelog.h).
// - STANDIN_keeperTrap: TRAP_chooseStandAnimation on the goalkeeper, whose
//   seat of the contact stand-in is bound first; a trap it starts switches
//   him to the trap task (28) at once.
// - STANDIN_keeperBallAtFeet: the ball at his feet, not in his hands: while
//   his body plays a play-sequence controller, CONTACT_startFootControl with
//   its sequence, speed, phase and rate; then, and also when his body plays
//   nothing at all (a goal kick the rules' stand-in hands him at his feet),
//   STANDIN_keeperTrap plays the ball on. True when it took the tick (any
//   other controller: false, the holding task goes on).
#pragma once

struct MatchPlayer;

void STANDIN_keeperTrap(MatchPlayer* keeper);
bool STANDIN_keeperBallAtFeet(MatchPlayer* keeper);
