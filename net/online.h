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

struct OnlineStandin {
  bool connected = false;
  bool linkStalled = false;
  bool palVsNtsc = false;
  int hostMachineId = 0;
  int checkpoints = 0;
  int samples = 0;
  int32_t lastSample = 0;
  void (*trace)(const char* name) = nullptr;
};
OnlineStandin& ONLINE_standin();
void ONLINE_standinReset();
