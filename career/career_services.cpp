// Stand-ins of the career and competition services.
#include "career/career_services.h"

TournamentManager* TournamentManager::Current() {
  static TournamentManager instance;
  return &instance;
}

void TournamentManager::SetStandIn(int32_t mode, bool international, int32_t currentGameNumber) {
  mode_ = mode;
  international_ = international;
  currentGameNumber_ = currentGameNumber;
}

int32_t GetCompetitionMode() { return TournamentManager::Current()->mode_; }

bool GuiCareerIsActive() { return GetCompetitionMode() == 2; }

bool GuiCurrentGameIsInternational() { return TournamentManager::Current()->international_; }

int32_t PackedDate_ToDay(int32_t packed) { return packed >> 10; }
