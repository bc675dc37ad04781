// The main sequence bank as AI_init found it. Without the bank no sequence
// can be played, so the match entry stops the program in order.
#pragma once

// Null when the last AI_init loaded the main sequence bank, else the line
// saying why it could not.
const char* AI_sequenceBankFault();
// Stops the program through the fatal error path ("<caller> - <fault>")
// when the last AI_init had no main sequence bank; the error hook may
// return (tests), and then false is returned.
bool AI_requireSequenceBank(const char* caller);
