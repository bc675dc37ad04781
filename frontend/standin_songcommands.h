// The front end's jukebox entries: the game commands "game_songnext",
// "game_songprev", "game_songstop", "game_songstart" and "game_songimport"
// of its command table, which run the jukebox's commands, and the
// registered function data_getsongstate, which gives the jukebox's state
// text to the menus.
//
// Stand-in until the front end is built: GUI_runGameCommand finds the five
// entries by name, notes each call in the stand-in log
// (shell/standin_log.h) and runs the slot the audio layer fills
// (GUI_setJukeboxCommand); until the jukebox exists the slots are empty and
// a command does nothing. data_getsongstate answers the slot's text, ""
// without one. Main thread only.
#pragma once

enum JukeboxCommand {
  JUKEBOX_NEXT = 0,  // "game_songnext"
  JUKEBOX_PREV,      // "game_songprev"
  JUKEBOX_STOP,      // "game_songstop"
  JUKEBOX_START,     // "game_songstart"
  JUKEBOX_IMPORT,    // "game_songimport"
  JUKEBOX_COMMANDS
};

extern const char* const GUI_JUKEBOXCOMMANDNAMES[JUKEBOX_COMMANDS];

// Runs the named game command: true when the table has it (whether or not
// its slot is filled); false, and nothing run, for any other name or null.
bool GUI_runGameCommand(const char* name);
// The jukebox's state text ("" until the jukebox fills its slot; never null).
const char* data_getsongstate();

using JukeboxCommandFn = void (*)();
using JukeboxStateFn = const char* (*)();
// Fills a command's slot (null empties it); other commands are ignored.
void GUI_setJukeboxCommand(int command, JukeboxCommandFn fn);
void GUI_setJukeboxState(JukeboxStateFn fn);
