// Services of the career and competition code that the shell calls.
// Stand-ins with the least behaviour the callers need, until that code is
// built: no competition runs unless a test sets one up.
#pragma once

#include <cstdint>

// 0 no competition, 1 tournament, 2 career.
int32_t GetCompetitionMode();
// GetCompetitionMode() is 2.
bool GuiCareerIsActive();
// Whether the current game is an international one.
bool GuiCurrentGameIsInternational();
// The day number of a packed competition date: packed >> 10.
int32_t PackedDate_ToDay(int32_t packed);

// The running competition.
class TournamentManager {
 public:
  static TournamentManager* Current();
  // The current game number: the day number of the game's date above bit 10.
  int32_t GetCurrentGameNumber() const { return currentGameNumber_; }

  // Stand-in controls (tests): the competition mode, the international flag
  // and the current game number.
  void SetStandIn(int32_t mode, bool international, int32_t currentGameNumber);

 private:
  int32_t mode_ = 0;
  bool international_ = false;
  int32_t currentGameNumber_ = 0;
  friend int32_t GetCompetitionMode();
  friend bool GuiCurrentGameIsInternational();
};
