/*
 * Holds the single line-up record, zeroed at start and shared by reference.
 */
#include "render/indicator/teams.h"

namespace {
RMIndicatorTeams g_teams;
}  // namespace

RMIndicatorTeams& RMINDICATOR_teams() { return g_teams; }
