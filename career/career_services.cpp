// Stand-ins of the career and competition services.
#include "career/career_services.h"

#include "shell/matchsetup.h"
#include "shell/standin_log.h"

// The function-local static is built on the first call and lives until the program ends, so the
// pointer is never null and every caller shares one set of state.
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
  // An active match set-up takes precedence: the flag given to SetStandIn is read only when none
  // is active.
  if (setup->IsActive()) return setup->international != 0;
  return TournamentManager::Current()->international_;
}

// The low 10 bits drop out: (5 << 10) | 3 is 5123, and 5123 >> 10 gives 5.
int32_t PackedDate_ToDay(int32_t packed) { return packed >> 10; }

namespace {
// The kind is not tested, so a record of kind 1 in stage type 2 matches as well, whereas IsFinal
// also requires kind 0.
bool KnockoutRound(const TournamentGame& g, int32_t round) { return g.stageType == 2 && g.round == round; }
}  // namespace

bool TournamentGame::IsCupGame() const {
  STANDIN_call("TournamentGame::IsCupGame");
  return kind == 0;
}
bool TournamentGame::IsLeagueGame() const {
  STANDIN_call("TournamentGame::IsLeagueGame");
  return kind == 1;
}
bool TournamentGame::IsSemiFinal() const {
  STANDIN_call("TournamentGame::IsSemiFinal");
  return KnockoutRound(*this, 1);
}
bool TournamentGame::IsQuarterFinal() const {
  STANDIN_call("TournamentGame::IsQuarterFinal");
  return KnockoutRound(*this, 2);
}
bool TournamentGame::IsRoundOf16() const {
  STANDIN_call("TournamentGame::IsRoundOf16");
  return KnockoutRound(*this, 3);
}
bool TournamentGame::IsLaterStage() const {
  STANDIN_call("TournamentGame::IsLaterStage");
  // Rounds 0 to 3 pass whatever the kind; round 4 and negative rounds do not.
  return stageType == 2 && round >= 0 && round <= 3;
}

uint32_t CAREER_getNewsFlags() {
  STANDIN_call("CAREER_getNewsFlags");
  return 0;
}
