// The restart state that the controllers' action lists read and change,
// and the choice of a library play that the restart roles make.
//
// Stand-in until the set-play issue lands: the restart-waiting flag, the
// throw-in taker, his candidate triples and the receiver a throw-in request
// chose live in SETPLAY_standin(), which tests set. The play choice counts
// its calls in the stand-in log (match/core/standin_calls.h); the library
// offers the stand-in's play (none unless a test sets one). The set-play
// requests themselves are in match/rules/standin_referee.h.
#pragma once

struct MatchPlayer;
struct SetPlay;  // a play of the set-play library

// The AI's restart-waiting flag.
bool SETPLAY_isPending();
void SETPLAY_setPending(bool pending);
// The throw-in taker (null: none) and his candidate receivers for a team.
MatchPlayer* THROWIN_getTaker();
MatchPlayer* THROWIN_getCandidate(int team, int place);
// The receiver a throw-in request chose, and the kind (0 short, 1 long).
MatchPlayer* THROWIN_getRequestedReceiver();
void THROWIN_request(MatchPlayer* receiver, int kind);

// The library play for the current restart (spot, state, restart team),
// or null when the library has none.
const SetPlay* SETPLAY_selectPlayForRestart();
// Builds the play's roles at the restart spot and makes it current.
void SETPLAY_choosePlay(const SetPlay* play, const float* spot);
// Matches both teams' players to the current play's roles.
void SETPLAY_assignRoles(int restartTeam);
// Starts every assigned player's role task.
void SETPLAY_update();

struct SetPlayStandin {
  bool pending = false;
  MatchPlayer* throwInTaker = nullptr;
  MatchPlayer* candidates[2][3] = {};
  MatchPlayer* requestedReceiver = nullptr;
  int throwKind = -1;
  const SetPlay* play = nullptr;  // what the library offers
};
SetPlayStandin& SETPLAY_standin();
void SETPLAY_standinReset();
