// Stand-ins of the career and competition services.
#include "career/career_services.h"

#include "shell/matchsetup.h"

TournamentManager* TournamentManager::Current() {
  static TournamentManager instance;
  return &instance;
}

void TournamentManager::SetStandIn(int32_t mode, bool international, int32_t currentGameNumber) {
  mode_ = mode;
  international_ = international;
  typeByte = international ? 5 : 0;
  currentGameNumber_ = currentGameNumber;
}

int32_t GetCompetitionMode() { return TournamentManager::Current()->mode_; }

bool GuiCareerIsActive() { return GetCompetitionMode() == 2; }

bool GuiCurrentGameIsInternational() {
  const MatchSetup* setup = MatchSetup::Instance();
  if (setup->IsActive()) return setup->international != 0;
  return TournamentManager::Current()->international_;
}

int32_t PackedDate_ToDay(int32_t packed) { return packed >> 10; }
