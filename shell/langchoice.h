// The choice of the text language from the settings and the system.
#pragma once

// The three-letter code of the user's language ("eng" when the language is
// not one the game knows).
const char* LANG_userLanguage();
// The same for the system's language; null when it is not known.
const char* LANG_systemLanguage();
// End of start-up: "TEXT_LANGUAGE_OVERRIDE" when set, else the user's
// language when it is available.
void LANG_chooseTextLanguage();
// Sets the defaults of "AVAILABLE_LANGS", "FE_DIR" and "DB_NAME", starts the
// databases and tells whether any language is available.
bool LANG_isDatabaseAvailable();

// The language's code from a locale name ("fr_FR.UTF-8" -> "fre"); null for
// an unknown language.
const char* LANG_codeOfLocale(const char* locale);
