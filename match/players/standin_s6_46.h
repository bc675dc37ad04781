// What the CPU dribble carry-out asks of the ball-contact share that has no
// answer of its own yet: whether the player on the ball runs a dribble node.
//
// Stand-in until that share names it; each call counts itself in the match
// core's stand-in log (match/core/servicelog.h).
// - PLAYER_isInDribbleNode: his body plays the reception node (controller
//   type 4), or he is the contact stand-in's trap owner (task 28) who holds
//   the ball and plays no kick.
#pragma once

struct MatchPlayer;

bool PLAYER_isInDribbleNode(MatchPlayer* player);
