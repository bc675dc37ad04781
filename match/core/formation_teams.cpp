// The formation services that read the match's team records.
#include "match/core/formation.h"
#include "match/core/standin_team.h"

void FORMATION_syncTeamSides() { FORMATION_syncSides(AI_teams[0].attackDir, AI_teams[1].attackDir); }
