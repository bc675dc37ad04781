// The front end's region flag that the shoot-out board reads (which of
// "0" and "X" marks a scored kick).
//
// Stand-in until the front end's region set-up is built: the flag is clear;
// tests set it. Main thread only.
#pragma once

bool gIsROA();
// Tests: the flag to answer with.
void FE_setStandinRegionFlag(bool on);
