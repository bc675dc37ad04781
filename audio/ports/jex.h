// Port: what the music uses of the vector-movie UI runtime (not built yet:
// the stand-in in jex/). (Conventions: presentation/ports/port.h.)
//
// - JexRuntime::PostInputEvent (code, character, kind): the music posts
//   code 412, character 0, kind 2 when a song starts
//   (jex/standin_jex.h; recorded by the stand-in).
#pragma once

#include "jex/standin_jex.h"
#include "presentation/ports/port.h"

constexpr int JEX_SONGSTARTCODE = 412;
constexpr int JEX_SONGSTARTKIND = 2;
