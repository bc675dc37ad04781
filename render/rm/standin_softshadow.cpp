/*
 * Answers the shadow queries from three plain globals that tests can set, and logs the first call
 * of each function.
 */
#include "render/rm/standin_softshadow.h"

#include "shell/standin_log.h"

int RMSOFTSHADOW_standinPlayerShadowCount = 0;
float RMSOFTSHADOW_standinLightPositions[4][3] = {};
int RMSOFTSHADOW_standinFootShadows = 0;

namespace {
// Noted once: the log's key is text, and a frame allocates nothing.
void NoteOnce(bool& noted, const char* name) {
  // The flag is the calling function's own static, passed by reference, so each function is noted
  // separately.
  if (noted) return;
  noted = true;
  STANDIN_call(name);
}
}  // namespace

int RMSOFTSHADOW_getPlayerShadowCount() {
  static bool noted = false;
  NoteOnce(noted, "RMSOFTSHADOW_getPlayerShadowCount");
  return RMSOFTSHADOW_standinPlayerShadowCount;
}

void RMSOFTSHADOW_getHardLightPosition(int shadow, float out[3]) {
  static bool noted = false;
  NoteOnce(noted, "RMSOFTSHADOW_getHardLightPosition");
  // The range is tested before the table is read, so an index such as 4 gives 0 in all three
  // components.
  for (int k = 0; k < 3; ++k) out[k] = shadow >= 0 && shadow < 4 ? RMSOFTSHADOW_standinLightPositions[shadow][k] : 0.0f;
}

int RMSOFTSHADOW_getFootShadowSwitch() {
  static bool noted = false;
  NoteOnce(noted, "RMSOFTSHADOW_getFootShadowSwitch");
  return RMSOFTSHADOW_standinFootShadows;
}

void RMSOFTSHADOW_applyConfig() {
  static bool noted = false;
  NoteOnce(noted, "RMSOFTSHADOW_applyConfig");
}
