// Services of the tackling module that the CPU's tactical foul asks before
// it sends a defender in. Stand-in until that module lands: the answer the
// tackle check gives, counted in the stand-in table (standin_calls.h).
#pragma once

struct MatchPlayer;

// He faces the ball: |wrap(body heading - heading to the ball)| below a
// twelfth of a turn.
bool TACKLE_isFacingBall(MatchPlayer* player);
