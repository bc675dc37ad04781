// fuzz-deps: kivo_shell
//
// A game packet from another machine, fetched by the input system and used
// the way the front end and the match use a frame: side selection, the
// controller table, decoding, pause and plug queries. The first byte picks a
// LAN link (bit 0), the host machine (bits 1-2) and the possessing team
// (bits 3-4); the rest is the packet.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "match/core/matchapi.h"
#include "match/core/ballstate.h"
#include "match/core/matchteam.h"
#include "match/players/standin_seats.h"
#include "net/online.h"
#include "net/standin_gamepackets.h"
#include "shell/inputsys.h"
#include "shell/inputsys_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = false;
  if (!started) {
    MUTEX_init(&INPUTSYS_state().lock);
    started = true;
  }
  if (size < 1) return 0;
  AI_resetRecords();
  ONLINE_standinReset();
  ONLINE_packetStandinReset();
  ONLINE_standin().connected = true;
  ONLINE_standin().hostMachineId = (data[0] >> 1) & 3;
  ONLINE_packetStandin().lanMode = (data[0] & 1) != 0;
  {
    // The side in possession: 0, 1 or nobody.
    static MatchPlayer players[2];
    const int side = (data[0] >> 3) & 3;
    MatchPlayer* p = side < 2 ? &players[side] : nullptr;
    const float spot[3] = {0, 0, 0};
    if (p && !SEATS_find(p)) SEATS_bind(p, side, 1, spot);
    BALL_clearState();
    BALL_state.owner = p;
  }
  const size_t length = size - 1 > ONLINE_PACKETBUFFER ? ONLINE_PACKETBUFFER : size - 1;
  ONLINE_packetStandin().incoming.emplace_back(data + 1, data + 1 + length);

  INPUTSYS_command(INPUTCMD_SETREADY, nullptr, 0);
  if (INPUTSYS_command(INPUTCMD_FETCH) == 0) return 0;
  INPUTSYS_collectActiveDevices();
  INPUTSYS_buildControllerTable(reinterpret_cast<const void*>(&AI_assignController));
  INPUTSYS_decodeFrame();
  uint8_t pause[8] = {};
  INPUTSYS_command(INPUTCMD_TAKEPAUSE, pause);
  INPUTSYS_command(INPUTCMD_HOSTREQUEST);
  for (int d = 0; d < 8; ++d) {
    INPUTSYS_command(INPUTCMD_PLUGEVENT, nullptr, d);
    INPUTSYS_command(INPUTCMD_REMOTEPLUGEVENT, nullptr, d);
    INPUTSYS_command(INPUTCMD_REMOTESTATE2, nullptr, d);
  }
  for (int m = 0; m < 4; ++m) {
    uint32_t released = 0;
    int x = 0, y = 0;
    INPUTSYS_getControllerButtons(m, (pause[1] + m) & 7, &released);
    INPUTSYS_getControllerStick(m, &x, &y);
    INPUTSYS_countActiveEntries(m);
  }
  INPUTSYS_dropInactiveDevices();
  INPUTSYS_clearSideAssignments();
  return 0;
}
