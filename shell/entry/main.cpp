// The game program's entry: the process's arguments go to the game's main
// function, which ends the process through the exit path. The game draws:
// the stand-in renderer gets its screen device first.
#include "render/draw/device.h"
#include "shell/gamemain.h"

int main(int argc, char** argv) {
  RENDER_installDevice();
  return GAME_entry(argc, argv);
}
