// Online layer services that the main loop and the match stepper call.
//
// Stand-in until networking is built: offline (never connected); the
// answers come from ONLINE_standin() so tests can play an online game.
#pragma once

#include <cstdint>

// True while the comm link is connected (an online game).
bool ONLINE_isConnected();
// True while the link is stalled; the loop then credits no tick.
bool ONLINE_linkHealth();
// The stepper divides by 50 sub-steps a second when set.
bool ONLINE_isPalVsNtsc();
// Waits (at most 3000 ms) until every machine reached the checkpoint.
void ONLINE_waitForCheckPoint();
// Stores the per-sub-step synchronisation sample.
void ONLINE_recordSample(int32_t value);
// 0 offline; else the index (0 to 3) of this machine in the input frame.
int ONLINE_getHostMachineId();

// ---- what match presentation and audio use (each noted in the stand-in
// log, shell/standin_log.h) ---------------------------------------------------
// True in a LAN game (also declared with the game packets,
// net/standin_gamepackets.h); false offline.
bool ONLINE_isLanMode();
// This machine's id; 0 offline.
int ONLINE_getLocalMachineId();
// Exchanges a buffer with the other machine: direction 1 hands this
// machine's value over, direction 0 takes the other machine's, so calls
// with 1 and then 0 on both machines swap the two values. The stand-in's
// other machine is a loopback peer that the test scripts
// (OnlineStandin::peerValue). False, and the buffer untouched, offline, for
// a null buffer, a size outside 1..ONLINE_SENDMAX or a direction other
// than 0 and 1, and for direction 0 before the peer has sent (peerBytes
// below size).
constexpr int ONLINE_SENDMAX = 64;
bool ONLINE_send(void* buffer, int size, int direction);
// Print the report line, set "IS_DISCONNECTED" to 1 and end the online
// game (the link counts as disconnected from then on).
void ONLINE_reportDisconnect();
void ONLINE_reportOutOfSync();

struct OnlineStandin {
  bool connected = false;
  bool linkStalled = false;
  bool palVsNtsc = false;
  int hostMachineId = 0;
  int checkpoints = 0;
  int samples = 0;
  int32_t lastSample = 0;
  int localMachineId = 0;
  // The loopback peer of ONLINE_send: what it has sent (peerBytes of
  // peerValue), and the last value this machine handed over.
  uint8_t peerValue[ONLINE_SENDMAX] = {};
  int peerBytes = 0;
  uint8_t sentValue[ONLINE_SENDMAX] = {};
  int sentBytes = 0;
  int disconnectReports = 0, outOfSyncReports = 0;
  void (*trace)(const char* name) = nullptr;
};
OnlineStandin& ONLINE_standin();
void ONLINE_standinReset();
