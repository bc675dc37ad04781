/*
 * Plays this machine's end of an online link from one record, g_online, that tests script through
 * ONLINE_standin(). ONLINE_send exchanges a value with the peer held in that record, and either
 * report ends the game by clearing the connected flag, after which sends are refused until it is
 * set again.
 */
#include "net/online.h"

#include <cstdio>
#include <cstring>

#include "platform/settings.h"
#include "shell/standin_log.h"

namespace {

OnlineStandin* g_online = new OnlineStandin;

}  // namespace

bool ONLINE_isConnected() { return g_online->connected; }
// True means the link is stalled, despite the name.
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

int ONLINE_getLocalMachineId() {
  STANDIN_call("ONLINE_getLocalMachineId");
  return g_online->localMachineId;
}

bool ONLINE_send(void* buffer, int size, int direction) {
  STANDIN_call("ONLINE_send");
  OnlineStandin& o = *g_online;
  if (!o.connected || !buffer || size <= 0 || size > ONLINE_SENDMAX) return false;
  if (direction == 1) {
    std::memcpy(o.sentValue, buffer, static_cast<size_t>(size));
    o.sentBytes = size;
    return true;
  }
  // The peer must hold at least the bytes asked for: with 4 held, asking for 8 fails and leaves
  // the buffer alone. A successful take does not use the value up.
  if (direction != 0 || o.peerBytes < size) return false;
  std::memcpy(buffer, o.peerValue, static_cast<size_t>(size));
  return true;
}

namespace {
// The link is gone either way: the game goes on offline.
void EndOnlineGame(const char* line) {
  std::fprintf(stderr, "%s\n", line);
  Settings_SetInt("IS_DISCONNECTED", 1);
  g_online->connected = false;
}
}  // namespace

void ONLINE_reportDisconnect() {
  STANDIN_call("ONLINE_reportDisconnect");
  ++g_online->disconnectReports;
  EndOnlineGame("online: the other machine disconnected; the online game ends");
}

void ONLINE_reportOutOfSync() {
  STANDIN_call("ONLINE_reportOutOfSync");
  ++g_online->outOfSyncReports;
  EndOnlineGame("online: the machines are out of sync; the online game ends");
}

OnlineStandin& ONLINE_standin() { return *g_online; }
void ONLINE_standinReset() { *g_online = OnlineStandin{}; }
