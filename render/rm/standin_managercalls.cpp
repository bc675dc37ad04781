#include "render/rm/standin_managercalls.h"

#include "platform/asynchloader.h"
#include "match/core/servicelog.h"

void RMFLAG_loadPlacements() { STANDINCALLS_note("RMFLAG_loadPlacements"); }
void RMFLAG_setup() { STANDINCALLS_note("RMFLAG_setup"); }

int RMTROPHY_isDisplayed() { return 0; }

