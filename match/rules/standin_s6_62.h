// What the stoppage reactions read of the rules' foul record until the rules
// module's own record lands: the offender of the current foul or offside.
// Counted in the stand-in table (match/core/standin_calls.h).
#pragma once

struct MatchPlayer;

// The current foul's offender, or null.
MatchPlayer* RULES_getFoulOffender();
