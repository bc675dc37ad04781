// The rules of the post-match write-back that depend only on numbers: the
// morale keys of the fatigue bands, the team's run and the result, the card
// limits and the form formula. The write-back itself is a set of MatchSetup,
// MatchSetupTeam and MatchSetupPlayer operations (shell/matchsetup.h).
#pragma once

// "CAREER/MORALE_ADD_FATIGUE_0_5" for up to 5, "..._5_10" up to 10,
// "..._10_20" up to 20 and so on to "..._80_90"; "..._90_100" above 90.
const char* WRITEBACK_fatigueBandKey(int fatigue);
// The streak key of a run (null for -2 to 2).
const char* WRITEBACK_streakKey(int streak);
// "CAREER/MORALE_ADD_WON_GAME", "..._LOST_GAME", "..._DRAW_GAME" for +1, -1, 0.
const char* WRITEBACK_resultKey(int result);

struct WritebackCards {
  int yellow = 0;  // the new yellow column
  int ban = 0;     // the new red column (matches banned)
};
// A player who reaches the limit (5 league, 3 international) with a yellow
// card of this match starts again at 0 and is banned once; otherwise this
// match's yellows are added and his red cards are his ban.
WritebackCards WRITEBACK_cards(int earlierYellows, int yellowCards, int redCards, int yellowLimit);
// (old form x percentOld + match level x (100 - percentOld) x 10) / 100.
int WRITEBACK_newForm(int oldForm, int matchLevel, int percentOld);
