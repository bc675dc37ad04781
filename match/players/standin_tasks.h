// Task updates of modules not built yet, so that a match on the stand-ins
// moves its players: the dead-ball positioning tasks walk a CPU player to
// his formation home for the game state and a human one toward his stick
// point; the goalkeeper tasks keep him on his goal line at the ball's x
// between the posts; every other task holds the body where it stands.
//
// Stand-in until the rules and set plays, goalkeeping, ball-contact, tackle
// and stumble modules land; each replaces its rows of PLAYER_TASKS.
#pragma once

struct MatchPlayer;

void STANDIN_taskPositioning(MatchPlayer* player);
void STANDIN_taskKeeperLine(MatchPlayer* player);
void STANDIN_taskHold(MatchPlayer* player);
// Exit of the tasks that have one (26, 27, 28, 31, 37, 44): nothing to undo.
void STANDIN_taskExit(MatchPlayer* player);
