/*
 * Counts the audio calls in one shared record. Each call first passes its name to the optional
 * trace hook, which therefore sees the count before the increment.
 */
#include "audio/standin_audio.h"

namespace {

AudioStandin* g_audio = new AudioStandin;

void Trace(const char* name) {
  if (g_audio->trace) g_audio->trace(name);
}

}  // namespace

void AUDIO_update(int frontEnd) {
  Trace("AUDIO_update");
  ++g_audio->updates;
  g_audio->lastUpdateFlag = frontEnd;
}
void EXCITE_update() {
  Trace("EXCITE_update");
  ++g_audio->exciteUpdates;
}
void AUDIO_resetMatch() {
  Trace("AUDIO_resetMatch");
  ++g_audio->matchResets;
}
void AiAUDIO_init() {
  Trace("AiAUDIO_init");
  ++g_audio->aiInits;
}

AudioStandin& AUDIO_standin() { return *g_audio; }
// Also drops the trace hook.
void AUDIO_standinReset() { *g_audio = AudioStandin{}; }
