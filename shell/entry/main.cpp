// The game program's entry: the process's arguments go to the game's main
// function, which ends the process through the exit path.
#include "shell/gamemain.h"

int main(int argc, char** argv) { return GAME_entry(argc, argv); }
