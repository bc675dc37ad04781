// Set-play services that the controllers' action lists call.
//
// Stand-in until the set-play issue lands: the requests count themselves in
// the match core's stand-in log (match/core/standin_calls.h); the restart
// state the actions read (pending, throw-in taker and candidates, the
// chosen receiver, the waiting set-play receiver) lives in
// SETPLAY_standin(), which tests set.
#pragma once

struct MatchPlayer;

bool SETPLAY_isReceiverWaiting(const MatchPlayer* player);
void SETPLAY_chooseReceiver(MatchPlayer* player, int which);
void SETPLAY_requestTakerKick(MatchPlayer* player);
void SETPLAY_aimTakerKick(MatchPlayer* player, float level);
void SETPLAY_aimTakerShortKick(MatchPlayer* player, float level);
void SETPLAY_orderWall(MatchPlayer* player, int order);
void CORNER_requestKick(MatchPlayer* player, float heading);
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
  MatchPlayer* receiverWaiting = nullptr;
  MatchPlayer* throwInTaker = nullptr;
  MatchPlayer* candidates[2][3] = {};
  MatchPlayer* requestedReceiver = nullptr;
  int throwKind = -1;
};
SetPlayStandin& SETPLAY_standin();
void SETPLAY_standinReset();
