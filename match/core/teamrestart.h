// The team module's side of a change of game state: who does what at a
// restart, where the players go for it and how their bodies are snapped
// into place by the rules' restart set-up.
//
// AI_setGameState runs TEAM_assignRestartRoles for each team with players
// after every change of state. By the new state (R is the restart team):
//   0 kick-off      all to task 3 (a goalkeeper takes 13); R's two centre
//                   players (FORMATION_findCentrePlayers) tasks 8 and 9
//   1 throw-in      the deflector cleared; outfield players task 1; R's
//                   thrower task 10
//   2 set play      R: the library play for the restart spot
//   3 goal kick     R's goalkeeper takes the ball (GOALIE_takeRestart)
//   4 penalty       outfield players task 0; R's set-up slot 3 player task
//                   11, the other side's goalkeeper on his goal line and
//                   his penalty save
//   5 free kick     R: the taker nearest the restart spot, both teams placed
//                   (the other first); a library play only for a spot in
//                   the defending team's own half inside a set-play zone
//                   while neither team has forfeited, else every outfield
//                   player task 0 and the taker's free-kick task
//   6 shoot-out     outfield players task 0; R's current kicker task 12, the
//                   other side's goalkeeper on his goal line and his
//                   penalty save
//   8               the stoppage reaction (task 26) for every outfield
//                   player not already in task 26, 27 or 28
//   10, 12, 14-17, 19   the same, and for a goalkeeper idle in task 13
//   11 offside      the same, sparing the position of the player the
//                   referee's restart record names when he is of this team
//                   (else sparing the goalkeeper)
//   7, 9, 13, 18    nothing
// Before that, every change clears the restart word (the restart-waiting
// flag that the takers' set-ups raise again) and, but for the free kick,
// the team's marking links. A free kick places the players for the restart
// kind: 6 in a shoot-out period, else 5.
//
// Main thread only, inside the tick or the rules' set-up; nothing allocates.
#pragma once

// Gives the team its restart tasks for the current game state (above),
// after its position swaps of open play are undone.
void TEAM_assignRestartRoles(int team);
// Sends every player's body to his restart position: for kind 1 (throw-in)
// his entry of the team positioning's target table, else his formation
// target for the kind. With settle set he also turns and walks into place
// facing the play (PLAYER_faceRestart).
void TEAM_placeForRestart(int team, int kind, int settle);
// Every body restarts on the standing sequence ("STAND_IDLE", at the rate
// its current controller plays; none when the pool or the bank has none)
// and stands on its planned position (the move target, else where it is).
// A kick-off taker in task 8 keeps his heading; everybody else faces the
// ball.
void TEAM_snapBodiesForRestart(int team);
// Clears every player's marked opponent and marked-by links, and the
// opposite end of each link on the other team.
void TEAM_clearMarkLinks(int team);
