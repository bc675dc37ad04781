// Stand-ins for the front-end services that the post-match write-back calls.
// The front-end bridge replaces them.
#pragma once

#include <cstdint>

// Nothing when "ENABLE_FECRAWLER" is 1 or the setting named key is already
// set; otherwise, when the "accomp" table has a row whose "varname" equals
// key, sets the setting key and "GUI/NEW_ACCOMP" to 1.
void GuiSetNewAccomplishment(const char* key);
// 0 goalkeeper, 1 defender (1-8), 2 midfielder (9-25), 3 attacker (26-31),
// 4 for 32 and above.
int32_t PositionToCategory(int32_t position);
