// Port: what presentation and audio use of networking and the online front
// end (not built yet: stand-ins in net/). (Conventions:
// presentation/ports/port.h.)
//
// - ONLINE_isConnected, ONLINE_isLanMode, ONLINE_getHostMachineId,
//   ONLINE_getLocalMachineId, ONLINE_send, ONLINE_waitForCheckPoint,
//   ONLINE_reportDisconnect, ONLINE_reportOutOfSync (net/online.h).
// - ONLINE_setCallback, ONLINE_setCallback2, COMM_setInMatch
//   (net/standin_flow.h).
// - The options module's audio keys "OPTIONS/COMMENTARYVOLUME",
//   "OPTIONS/GAMESFXVOLUME", "OPTIONS/MENUSFXVOLUME", "OPTIONS/MUSICVOLUME",
//   "OPTIONS/SFXMIX" and their callback slots
//   (OptionsManager::CreateAudioKeys, SetAudioCallback;
//   net/standin_shell.h).
#pragma once

#include "net/online.h"
#include "net/standin_flow.h"
#include "net/standin_shell.h"
#include "presentation/ports/port.h"
