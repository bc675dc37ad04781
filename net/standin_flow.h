// Networking and online front-end services that the start-up, the shutdown
// and the phase changes call: the comm layer's start and end, the in-match
// flag, the online notification callbacks, the online flow around a match,
// the external online front-end engine, matchmaking and the LAN session.
//
// Stand-in until networking is built: offline, no engine can be created,
// no LAN session exists; the calls are counted in the shared stand-in log
// (shell/standin_log.h). Tests steer the answers through FLOW_standin() and
// can fire the installed callbacks as the comm poll would.
#pragma once

#include <cstdint>

// An online notification callback (the argument is the notification's
// code); the shell's handler returns 0.
using OnlineCallbackFn = int (*)(int code);

void ONLINE_init();
void ONLINE_shutdown();
void COMM_setInMatch(int flag);
void ONLINE_startFlow();
void ONLINE_endFlow();
void ONLINE_disconnect();
void ONLINE_setCallback(OnlineCallbackFn fn);
void ONLINE_setCallback2(OnlineCallbackFn fn);
void ONLINE_clearCallback();
void ONLINE_clearCallback2();

// The external online front-end engine: created and run; false when it
// cannot be.
bool FrontEndEngine_Create();
void FrontEndEngine_Release();
// Matchmaking while the engine is shown, and the set-up it agreed.
void MM_connect();
void MM_applyFrontEndHandoff();
// The engine's result state: 1 matched, 2 side selection, else nothing.
int MM_getResultState();

class LanSession {
 public:
  static bool IsActive();
  static void Destroy();
};

// ---- stand-in controls (tests and tools) -----------------------------------
struct FlowStandin {
  bool engineAvailable = false;
  int resultState = 0;          // MM_getResultState before MM_applyFrontEndHandoff
  int resultAfterHandoff = -1;  // the state after it (-1: unchanged)
  bool lanActive = false;
  int inMatch = 0;
  uint32_t inMatchSince = 0;  // platform ticks when the flag was last set
  OnlineCallbackFn callback = nullptr;
  OnlineCallbackFn callback2 = nullptr;
};
FlowStandin& FLOW_standin();
void FLOW_standinReset();
// Calls both installed callbacks with the code, as the comm poll does on a
// lost link (from any thread).
void FLOW_standinFireCallbacks(int code);
