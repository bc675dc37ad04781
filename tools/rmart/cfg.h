// rmart cfg: a render configuration file from its source text.
//
// The source (a settings text, rmart.h) holds "KEY VALUE" lines; KEY is a
// name of render/rm/configkeys.inc without its "RMCONFIG_DATA/" prefix. The
// source is named for the configuration it makes (cfg_def.txt, cfg_ps2.txt
// ... cfg_pc_h.txt, after the configuration table of render/rm/config.h)
// and becomes the settings file of that name (cfg_def.ini ...): the section
// RMCONFIG_DATA with one "KEY = VALUE" line a key, in the source's order.
// Int values are written as they stand; float values keep their decimal
// point, which is what makes the settings store type them as floats.
#pragma once

#include <string>

#include "tools/rmart/rmart.h"

namespace rmart {

// Every key must be one the renderer reads, with one value of its type; the
// common source (cfg_def) must name every key; a key that the shell sets
// must not be named. False with the first fault, "NAME:LINE: what" (line 0
// for the file as a whole).
bool MakeRenderConfig(Settings& settings, Outputs* out, std::string* error);

}  // namespace rmart
