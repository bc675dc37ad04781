/*
 * Counts suspends and resumes in one shared record, whose flag follows the latest call, so calls
 * do not nest.
 */
#include "audio/standin_focus.h"

namespace {
AudioFocusStandin g_standin;
}  // namespace

AudioFocusStandin& AUDIO_focusStandin() { return g_standin; }
void AUDIO_focusStandinReset() { g_standin = AudioFocusStandin{}; }

void AUDIO_suspend() {
  ++g_standin.suspends;
  g_standin.suspended = true;
}

void AUDIO_resume() {
  ++g_standin.resumes;
  g_standin.suspended = false;
}
