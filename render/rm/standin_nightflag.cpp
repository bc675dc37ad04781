/*
 * Reads the lighting setting afresh on each call, so no flag can go stale.
 */
#include "render/rm/standin_nightflag.h"

#include "platform/settings.h"
#include "shell/standin_log.h"

bool WV_isNight() {
  static bool noted = false;
  if (!noted) {
    noted = true;
    STANDIN_call("WV_isNight");
  }
  return Settings_GetInt("LIGHTING") == 2;
}
