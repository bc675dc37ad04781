// The main sequence bank as AI_init found it. Without the bank no sequence
// can be played, so the match entry stops the program in order.
#pragma once

// Stops the program through the fatal error path ("<caller> - <why>") when
// the last AI_init could not load the main sequence bank (AI_init keeps the
// line that says why); the error hook may return (tests), and then false is
// returned.
bool AI_requireSequenceBank(const char* caller);
