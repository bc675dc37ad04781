// The restart state that the controllers' action lists read and change.
//
// Stand-in until the set-play tasks land: the restart-waiting flag, the
// throw-in taker, his candidate triples and the receiver a throw-in request
// chose live in SETPLAY_standin(), which tests set. The set-play requests
// themselves are in match/rules/standin_referee.h.
#pragma once

struct MatchPlayer;

// The AI's restart-waiting flag.
bool SETPLAY_isPending();
void SETPLAY_setPending(bool pending);
// The throw-in taker (null: none) and his candidate receivers for a team.
MatchPlayer* THROWIN_getTaker();
MatchPlayer* THROWIN_getCandidate(int team, int place);
// The receiver a throw-in request chose, and the kind (0 short, 1 long).
MatchPlayer* THROWIN_getRequestedReceiver();
void THROWIN_request(MatchPlayer* receiver, int kind);

struct SetPlayStandin {
  bool pending = false;
  MatchPlayer* throwInTaker = nullptr;
  MatchPlayer* candidates[2][3] = {};
  MatchPlayer* requestedReceiver = nullptr;
  int throwKind = -1;
};
SetPlayStandin& SETPLAY_standin();
void SETPLAY_standinReset();
