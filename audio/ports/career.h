// Port: what the commentary's match context uses of the career and
// tournament code (not built yet: stand-ins in career/). (Conventions:
// presentation/ports/port.h.)
//
// - GetCompetitionMode (0 none, 1 tournament, 2 career),
//   TournamentManager::Current, its current game (TournamentGame) and
//   stage id; TournamentGame::IsCupGame, IsLeagueGame, IsFinal,
//   IsSemiFinal, IsQuarterFinal, IsRoundOf16, IsLaterStage
//   (career/career_services.h).
// - The career news-flag getter, CAREER_getNewsFlags (bit 0x2000 read; 0
//   from the stand-in).
#pragma once

#include "career/career_services.h"
#include "presentation/ports/port.h"

