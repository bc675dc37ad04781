// What the CPU dribble carry-out asks of the ball-contact share that is not
// built yet: whether the player on the ball runs a dribble node (the
// reception controller carrying the ball at his feet).
//
// Stand-in until that share lands; each call counts itself in the match
// core's stand-in log (match/core/standin_calls.h).
// - PLAYER_isInDribbleNode: the contact stand-in's trap owner (task 28) who
//   holds the ball and plays no kick.
#pragma once

struct MatchPlayer;

bool PLAYER_isInDribbleNode(MatchPlayer* player);
