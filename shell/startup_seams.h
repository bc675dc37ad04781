// The start-up checks' calls into the system messages and the language
// database.
#pragma once

// Shows system message index (3: "{0}" is the megabytes) with the button
// set and kind; returns the answer (1 retry, 3 OK, 4 cancel); fatal kinds
// leave the program.
int SystemMessageSeam(int index, int megabytes, int buttons, int kind);
// True when the language database can be used for the message texts.
bool LanguageDatabaseSeam();
