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

  // The kind and stage queries the commentary's match context reads. The
  // stand-in reads them from the record as IsFinal does: kind 0 cup, 1
  // league; in a knockout stage (type 2) rounds 0, 1, 2 and 3 are the
  // final, the semi-finals, the quarter-finals and the round of 16, and a
  // later stage is any of them. Each call is noted in the stand-in log.
  bool IsCupGame() const;
  bool IsLeagueGame() const;
  bool IsSemiFinal() const;
  bool IsQuarterFinal() const;
  bool IsRoundOf16() const;
  bool IsLaterStage() const;
};

// The career news flags of the current match (the commentary reads bit
// 0x2000); the stand-in has no career news: 0. Noted in the stand-in log.
uint32_t CAREER_getNewsFlags();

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
