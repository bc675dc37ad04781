#include "match/core/standin_s5_50.h"

#include "match/core/standin_calls.h"

void TEAM_chooseCornerTaker(int, int) { STANDINCALLS_note("TEAM_chooseCornerTaker"); }
