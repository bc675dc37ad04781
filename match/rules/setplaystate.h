// The restart state that the dead-ball tasks and the controllers' action
// lists share: the AI's restart-waiting flag (a taker waits for his kick
// input), the throw-in taker, his candidate receivers and the receiver a
// throw-in request chose (written by the throw-in task, match/rules/
// throwin.h). One record, SETPLAY_state(), cleared by the rules' reset.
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

struct SetPlayState {
  bool pending = false;
  MatchPlayer* throwInTaker = nullptr;
  MatchPlayer* candidates[2][3] = {};
  MatchPlayer* requestedReceiver = nullptr;
  int throwKind = -1;
};
SetPlayState& SETPLAY_state();
void SETPLAY_resetState();
