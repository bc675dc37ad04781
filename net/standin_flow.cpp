/*
 * Answers the online, matchmaking and LAN calls out of one shared record, g_flow, and does no
 * networking. Tests set that record through FLOW_standin() and read back what the calls stored in
 * it. Putting it back with FLOW_standinReset also drops the installed callbacks.
 */
#include "net/standin_flow.h"

#include "platform/ticks.h"
#include "shell/standin_log.h"

namespace {
FlowStandin* g_flow = new FlowStandin;
}  // namespace

void ONLINE_init() { STANDIN_call("ONLINE_init"); }
void ONLINE_shutdown() { STANDIN_call("ONLINE_shutdown"); }
void COMM_setInMatch(int flag) {
  STANDIN_call("COMM_setInMatch");
  // Tested before the flag is stored: only a change from zero takes the time, so a second call
  // with 1 keeps the first start.
  if (flag && !g_flow->inMatch) g_flow->inMatchSince = static_cast<uint32_t>(TIMER_getticks());
  g_flow->inMatch = flag;
}
void ONLINE_startFlow() { STANDIN_call("ONLINE_startFlow"); }
void ONLINE_endFlow() { STANDIN_call("ONLINE_endFlow"); }
void ONLINE_disconnect() { STANDIN_call("ONLINE_disconnect"); }
void ONLINE_setCallback(OnlineCallbackFn fn) {
  STANDIN_call("ONLINE_setCallback");
  g_flow->callback = fn;
}
void ONLINE_setCallback2(OnlineCallbackFn fn) {
  STANDIN_call("ONLINE_setCallback2");
  g_flow->callback2 = fn;
}
void ONLINE_clearCallback() { g_flow->callback = nullptr; }
void ONLINE_clearCallback2() { g_flow->callback2 = nullptr; }

bool FrontEndEngine_Create() {
  STANDIN_call("FrontEndEngine_Create");
  return g_flow->engineAvailable;
}
void FrontEndEngine_Release() { STANDIN_call("FrontEndEngine_Release"); }
void MM_connect() { STANDIN_call("MM_connect"); }
void MM_applyFrontEndHandoff() {
  STANDIN_call("MM_applyFrontEndHandoff");
  if (g_flow->resultAfterHandoff >= 0) g_flow->resultState = g_flow->resultAfterHandoff;
}
int MM_getResultState() { return g_flow->resultState; }

bool LanSession::IsActive() { return g_flow->lanActive; }
void LanSession::Destroy() {
  STANDIN_call("LanSession::Destroy");
  g_flow->lanActive = false;
}

FlowStandin& FLOW_standin() { return *g_flow; }
void FLOW_standinReset() { *g_flow = FlowStandin{}; }

void FLOW_standinFireCallbacks(int code) {
  // Both pointers are copied first, so a first handler that clears the second slot does not stop
  // the second call.
  OnlineCallbackFn first = g_flow->callback;
  OnlineCallbackFn second = g_flow->callback2;
  if (first) first(code);
  if (second) second(code);
}
