/*
 * Finds a command by comparing names in turn, then uses the matching index for its slot too, so
 * the name table must keep the order of the JukeboxCommand values.
 */
#include "frontend/standin_songcommands.h"

#include <cstring>

#include "shell/standin_log.h"

const char* const GUI_JUKEBOXCOMMANDNAMES[JUKEBOX_COMMANDS] = {
    "game_songnext", "game_songprev", "game_songstop", "game_songstart", "game_songimport",
};

namespace {
JukeboxCommandFn g_commands[JUKEBOX_COMMANDS];
JukeboxStateFn g_state = nullptr;
}  // namespace

bool GUI_runGameCommand(const char* name) {
  if (!name) return false;
  for (int i = 0; i < JUKEBOX_COMMANDS; ++i) {
    if (std::strcmp(name, GUI_JUKEBOXCOMMANDNAMES[i]) != 0) continue;
    // Noted before the slot is tested, so a command with an empty slot still counts.
    STANDIN_call(GUI_JUKEBOXCOMMANDNAMES[i]);
    if (g_commands[i]) g_commands[i]();
    return true;
  }
  return false;
}

const char* data_getsongstate() {
  STANDIN_call("data_getsongstate");
  const char* text = g_state ? g_state() : nullptr;
  // A callback may itself return null; that also becomes "".
  return text ? text : "";
}

void GUI_setJukeboxCommand(int command, JukeboxCommandFn fn) {
  if (command >= 0 && command < JUKEBOX_COMMANDS) g_commands[command] = fn;
}

void GUI_setJukeboxState(JukeboxStateFn fn) { g_state = fn; }
