#include "net/online.h"

namespace {

OnlineStandin* g_online = new OnlineStandin;

}  // namespace

bool ONLINE_isConnected() { return g_online->connected; }
bool ONLINE_linkHealth() { return g_online->linkStalled; }
bool ONLINE_isPalVsNtsc() { return g_online->palVsNtsc; }

void ONLINE_waitForCheckPoint() {
  if (g_online->trace) g_online->trace("ONLINE_waitForCheckPoint");
  ++g_online->checkpoints;
}

void ONLINE_recordSample(int32_t value) {
  if (g_online->trace) g_online->trace("ONLINE_recordSample");
  ++g_online->samples;
  g_online->lastSample = value;
}

int ONLINE_getHostMachineId() { return g_online->hostMachineId; }

OnlineStandin& ONLINE_standin() { return *g_online; }
void ONLINE_standinReset() { *g_online = OnlineStandin{}; }
