// The variable block written out as text: every name of the render-method
// symbol table (render/rm/symbols.inc) with its value, one a line, in table
// order.
//
// Values are written by their type, as the name's prefix tells it: 32-bit
// integers in decimal, floats with nine significant digits (so the text
// tells two values apart exactly), matrices as their 16 floats row by row,
// a figure's pose as its 51 matrices, float arrays element by element.
// Records named as a whole (`player[3]`, a small flag) are written as
// "record", a pointer slot as "set" or "null", a function as "function":
// their addresses differ between runs and say nothing of the picture.
//
// The setting "RM_DUMP_VARIABLES" = 1 writes "rmvars.txt" in the working
// folder at the first back-end frame of a run (before the frame is drawn),
// so two runs of the same match, drawn or not, can be compared.
// Main thread only.
#pragma once

#include <cstdio>

// Writes the whole block to the open file.
void RM_dumpVariableBlock(std::FILE* file);
// The setting's dump, once per run (the scene update's first frame).
void RM_dumpVariablesOnce();
