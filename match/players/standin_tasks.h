// Task updates of modules not built yet, so that a match on the stand-ins
// moves its players: the dead-ball positioning tasks walk a CPU player to
// his formation home for the game state and a human one toward his stick
// point; the goalkeeper tasks keep him on his goal line at the ball's x
// between the posts; every other task holds the body where it stands.
//
// Also two answers of those modules: a goalkeeper holds the ball in his
// hands when the ball says so and he owns it; the sniper window is shut.
//
// Stand-in until the rules and set plays, goalkeeping, ball-contact, tackle,
// stumble and passing modules land; each replaces its rows of PLAYER_TASKS
// and its answer here.
#pragma once

struct MatchPlayer;

void STANDIN_taskPositioning(MatchPlayer* player);
void STANDIN_taskKeeperLine(MatchPlayer* player);
void STANDIN_taskHold(MatchPlayer* player);
// Exit of the tasks that have one (26, 27, 28, 31, 37, 44): nothing to undo.
void STANDIN_taskExit(MatchPlayer* player);

bool GOALIE_hasBallInHands(const MatchPlayer* player);
// The player is a target of the open sniper-pass window.
bool PASS_isSniperTarget(const MatchPlayer* player);
