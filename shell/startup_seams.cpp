// Switched to SYSMSG_getText / SYSMSG_show and LANG_isDatabaseAvailable once
// the system messages are in the program.
#include "shell/startup_seams.h"

#include <cstdio>

#include "platform/exit.h"
#include "platform/settings.h"

int SystemMessageSeam(int index, int megabytes, int buttons, int kind) {
  std::fprintf(stderr, "KIVO 2005: system message %d (%d MB)\n", index, megabytes);
  (void)buttons;
  const int answer = SettingsStore::Instance()->GetIntDefault("SYSTEM_MESSAGE_ANSWER", 4);
  if (kind == 1 || (kind == 2 && answer == 4)) systemexitcode(1);
  return answer;
}

bool LanguageDatabaseSeam() { return false; }
