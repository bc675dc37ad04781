// Stand-in for the front-end service that the post-match write-back calls
// beside those of frontend/frontend_services.h. The front-end bridge
// replaces it.
#pragma once

#include <cstdint>

// Nothing when "ENABLE_FECRAWLER" is 1 or the setting named key is already
// set; otherwise, when the "accomp" table has a row whose "varname" equals
// key, sets the setting key and "GUI/NEW_ACCOMP" to 1.
void GuiSetNewAccomplishment(const char* key);
