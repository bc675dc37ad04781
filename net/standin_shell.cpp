/*
 * Records calls into the online front end as counts and, when a trace function is set, reports
 * their names to it. It also links the audio options to the audio code: BindSettings has
 * CreateAudioKeys put OnAudioKeyChange on the five keys, and that handler passes a changed value
 * to the function SetAudioCallback stored.
 */
#include "net/standin_shell.h"

#include <strings.h>

#include <cstring>

#include "platform/settings.h"
#include "shell/standin_log.h"

namespace {

OnlineShellStandin g_standin;

void Trace(const char* name) {
  if (g_standin.trace) g_standin.trace(name);
}

}  // namespace

OnlineShellStandin& ONLINE_shellStandin() { return g_standin; }
void ONLINE_shellStandinReset() { g_standin = OnlineShellStandin{}; }

void ONLINE_flagFocusLost() {
  ++g_standin.focusLostFlags;
  Trace("ONLINE_flagFocusLost");
}

void ONLINE_prepareTexts() {
  ++g_standin.textPreparations;
  Trace("ONLINE_prepareTexts");
}

int FrontEnd_IsActive() { return g_standin.frontEndState; }

void FrontEnd_SubmitScore() {
  ++g_standin.scoreSubmissions;
  Trace("FrontEnd_SubmitScore");
}

os::WindowHandle FrontEnd_GetWindow() { return g_standin.frontEndWindow; }

namespace OptionsManager {

void BindSettings() {
  ++g_standin.bindSettings;
  Trace("OptionsManager::BindSettings");
  CreateAudioKeys();
}

const char* const OPTIONS_AUDIOKEYNAMES[OPTIONS_AUDIOKEYS] = {
    "OPTIONS/COMMENTARYVOLUME", "OPTIONS/GAMESFXVOLUME", "OPTIONS/MENUSFXVOLUME",
    "OPTIONS/MUSICVOLUME",      "OPTIONS/SFXMIX",
};

namespace {
// Separate from g_standin, so ONLINE_shellStandinReset leaves the stored functions in place.
OptionsAudioFn g_audioSlots[OPTIONS_AUDIOKEYS];

// One dispatch for the five keys: the key names its slot.
int OnAudioKeyChange(const char* key, uint32_t*, uint32_t newvalue, int type) {
  for (int i = 0; i < OPTIONS_AUDIOKEYS; ++i) {
    if (!key || strcasecmp(key, OPTIONS_AUDIOKEYNAMES[i]) != 0) continue;  // the set passes the key as given
    // A float set of the key hands its bit pattern: the slot takes the value.
    int value = static_cast<int>(newvalue);
    if (type == SETTINGS_FLOAT) {
      float f;
      // Copying the bits recovers the float: 0x42280000 gives 42.0 and the slot gets 42. The cast
      // drops any fraction.
      std::memcpy(&f, &newvalue, sizeof f);
      value = static_cast<int>(f);
    }
    if (g_audioSlots[i]) g_audioSlots[i](value);
    break;
  }
  return 0;
}
}  // namespace

void CreateAudioKeys() {
  STANDIN_call("OptionsManager::CreateAudioKeys");
  SettingsStore* store = SettingsStore::Instance();
  for (const char* key : OPTIONS_AUDIOKEYNAMES) {
    // Created before the callback goes on, so a new key's initial 0 does not reach a slot.
    if (!store->Exists(key)) store->SetInt(key, 0);
    store->SetChangeCallback(key, OnAudioKeyChange);
  }
}

void SetAudioCallback(int slot, OptionsAudioFn fn) {
  STANDIN_call("OptionsManager::SetAudioCallback");
  if (slot >= 0 && slot < OPTIONS_AUDIOKEYS) g_audioSlots[slot] = fn;
}

void SaveStartSnapshot() {
  ++g_standin.startSnapshots;
  Trace("OptionsManager::SaveStartSnapshot");
}

}  // namespace OptionsManager
