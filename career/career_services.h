// Services of the career and competition code that the shell calls.
// Stand-ins with the least behaviour the callers need, until that code is
// built: no competition runs unless a test sets one up. The stand-ins the
// match set-up and the write-back call besides these are in
// career/standin_queries.h.
#pragma once

#include <cstdint>

// 0 no competition, 1 tournament, 2 career.
int32_t GetCompetitionMode();
// GetCompetitionMode() is 2.
bool GuiCareerIsActive();
// While a match set-up is active its international byte; otherwise whether
// the running competition is an international one.
bool GuiCurrentGameIsInternational();
// The day number of a packed competition date: packed >> 10.
int32_t PackedDate_ToDay(int32_t packed);

// A game of a competition (the current game of the manager).
class TournamentGame {
 public:
  int32_t round = 0;
  int32_t stageType = 0;  // 2 knockout stage
  int32_t kind = 0;       // 0 cup, 1 league
  int32_t decidingMode = 0;
  int32_t carriedGoalsHome = -1;  // negative when absent
  int32_t carriedGoalsAway = -1;

  // Kind 0, stage type 2 and round 0.
  bool IsFinal() const { return kind == 0 && stageType == 2 && round == 0; }
};

// The running competition.
class TournamentManager {
 public:
  static TournamentManager* Current();
  // The current game number: the day number of the game's date above bit 10.
  int32_t GetCurrentGameNumber() const { return currentGameNumber_; }

  // Stand-in controls (tests): the competition mode, the international flag
  // (type byte 5) and the current game number.
  void SetStandIn(int32_t mode, bool international, int32_t currentGameNumber);

  uint8_t typeByte = 0;  // 5 international competition
  int32_t currentRtsg = 0;
  TournamentGame currentGame;

 private:
  int32_t mode_ = 0;
  bool international_ = false;
  int32_t currentGameNumber_ = 0;
  friend int32_t GetCompetitionMode();
  friend bool GuiCurrentGameIsInternational();
};
