/*
 * Holds the single restart record and gives access to it through small getters, setters and a
 * reset.
 */
#include "match/rules/setplaystate.h"

namespace {
SetPlayState g_setplay;
}

bool SETPLAY_isPending() { return g_setplay.pending; }
void SETPLAY_setPending(bool pending) { g_setplay.pending = pending; }
MatchPlayer* THROWIN_getTaker() { return g_setplay.throwInTaker; }
MatchPlayer* THROWIN_getCandidate(int team, int place) {
  // Team must be 0 or 1 and place 0 to 2; anything else gives null.
  if (team < 0 || team > 1 || place < 0 || place > 2) return nullptr;
  return g_setplay.candidates[team][place];
}
MatchPlayer* THROWIN_getRequestedReceiver() { return g_setplay.requestedReceiver; }
void THROWIN_request(MatchPlayer* receiver, int kind) {
  g_setplay.requestedReceiver = receiver;
  g_setplay.throwKind = kind;
}

SetPlayState& SETPLAY_state() { return g_setplay; }
// Assigning a fresh record also puts throwKind back to -1.
void SETPLAY_resetState() { g_setplay = SetPlayState{}; }
