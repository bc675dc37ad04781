// Port: what presentation and audio use of the front-end bridge and its
// menu functions (not built yet: stand-ins in frontend/).
// (Conventions: presentation/ports/port.h.)
//
// - The game command table's "game_songnext", "game_songprev",
//   "game_songstop", "game_songstart", "game_songimport" and the registered
//   function data_getsongstate: frontend/standin_songcommands.h; the
//   jukebox fills their slots (GUI_setJukeboxCommand, GUI_setJukeboxState).
// - The front end's song and sound functions call the AUDIO_* song and
//   sound operations; they come with the audio facade.
// - The saved replay record: the replay screen hands it to
//   REPLAY_loadBuffer and reads REPLAY_isPlaying, REPLAY_getPlaybackTime
//   and REPLAY_getFrameCount (frontend/standin_replayscreen.h; the replay
//   manager's side: presentation/standin_presentation.h,
//   presentation/standin_replaystate.h).
#pragma once

#include "frontend/standin_replayscreen.h"
#include "frontend/standin_songcommands.h"
#include "presentation/ports/port.h"
#include "presentation/standin_presentation.h"
#include "presentation/standin_replaystate.h"
