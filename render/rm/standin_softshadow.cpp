#include "render/rm/standin_softshadow.h"

#include "shell/standin_log.h"

int RMSOFTSHADOW_standinPlayerShadowCount = 0;

int RMSOFTSHADOW_getPlayerShadowCount() {
  static bool noted = false;
  if (!noted) {
    noted = true;
    STANDIN_call("RMSOFTSHADOW_getPlayerShadowCount");
  }
  return RMSOFTSHADOW_standinPlayerShadowCount;
}
