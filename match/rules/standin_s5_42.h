// What the goalkeeper's positioning reads of the penalties before the rules
// module records it: the recorded penalty taker.
//
// Stand-in until the rules module lands: the taker is the match's restart
// taker. The call is counted in the stand-in table.
#pragma once

struct MatchPlayer;

MatchPlayer* PENALTY_getRecordedTaker();
