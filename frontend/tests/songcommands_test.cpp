// The front end's jukebox entries: each of the five game commands runs its
// slot and notes itself, other names run nothing, and the state text is
// never null.
#include <gtest/gtest.h>

#include <string>

#include "frontend/standin_songcommands.h"
#include "shell/standin_log.h"

namespace {

int g_ran[JUKEBOX_COMMANDS];
template <int N>
void RunSlot() {
  ++g_ran[N];
}

TEST(SongCommandsTest, EachCommandRunsItsSlot) {
  STANDIN_reset();
  for (int& n : g_ran) n = 0;
  // Empty slots: the commands are known and run nothing.
  for (const char* name : GUI_JUKEBOXCOMMANDNAMES) EXPECT_TRUE(GUI_runGameCommand(name)) << name;
  GUI_setJukeboxCommand(JUKEBOX_NEXT, RunSlot<0>);
  GUI_setJukeboxCommand(JUKEBOX_PREV, RunSlot<1>);
  GUI_setJukeboxCommand(JUKEBOX_STOP, RunSlot<2>);
  GUI_setJukeboxCommand(JUKEBOX_START, RunSlot<3>);
  GUI_setJukeboxCommand(JUKEBOX_IMPORT, RunSlot<4>);
  GUI_setJukeboxCommand(JUKEBOX_COMMANDS, RunSlot<0>);  // no such slot: ignored
  for (const char* name : {"game_songnext", "game_songprev", "game_songstop", "game_songstart", "game_songimport"})
    EXPECT_TRUE(GUI_runGameCommand(name)) << name;
  for (int i = 0; i < JUKEBOX_COMMANDS; ++i) {
    EXPECT_EQ(g_ran[i], 1) << GUI_JUKEBOXCOMMANDNAMES[i];
    EXPECT_EQ(STANDIN_log().Count(GUI_JUKEBOXCOMMANDNAMES[i]), 2) << GUI_JUKEBOXCOMMANDNAMES[i];
  }
  for (const char* other : {"game_songnex", "GAME_SONGNEXT", "", "game_song"})
    EXPECT_FALSE(GUI_runGameCommand(other)) << other;
  EXPECT_FALSE(GUI_runGameCommand(nullptr));
  for (int i = 0; i < JUKEBOX_COMMANDS; ++i) {
    EXPECT_EQ(g_ran[i], 1);
    GUI_setJukeboxCommand(i, nullptr);
  }
}

TEST(SongCommandsTest, StateTextComesFromTheJukebox) {
  STANDIN_reset();
  EXPECT_STREQ(data_getsongstate(), "");
  GUI_setJukeboxState([] { return "Song 2 of 5"; });
  EXPECT_STREQ(data_getsongstate(), "Song 2 of 5");
  GUI_setJukeboxState([]() -> const char* { return nullptr; });
  EXPECT_STREQ(data_getsongstate(), "");
  GUI_setJukeboxState(nullptr);
  EXPECT_EQ(STANDIN_log().Count("data_getsongstate"), 3);
}

}  // namespace
