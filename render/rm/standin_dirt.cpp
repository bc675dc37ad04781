/*
 * Zeroes a figure's dirt values on request, accepting a null record, while applying them does
 * nothing beyond logging the first call.
 */
#include "render/rm/standin_dirt.h"

#include "render/rm/varblock.h"
#include "shell/standin_log.h"

void RMPLAYER_clearDirtState(RMPlayerRecord* record) {
  static bool noted = false;
  if (!noted) {
    noted = true;
    STANDIN_call("RMPLAYER_clearDirtState");
  }
  if (record)
    for (int32_t& d : record->dirt) d = 0;
}

void RMPLAYER_applyDirtState(RMPlayerRecord*) {
  static bool noted = false;
  if (!noted) {
    noted = true;
    STANDIN_call("RMPLAYER_applyDirtState");
  }
}
