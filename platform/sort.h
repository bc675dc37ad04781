// Shell sort of integer keys with a parallel value array, used to rank
// candidates (formations, ball, rules and player actions).
#pragma once

// Sorts keys into descending order (largest first, signed) and moves each
// value with its key. Gaps 1, 4, 13, 40, ... (3h + 1), every gap below the
// count from the largest down, insertion by gap; equal keys keep their order
// within one gap chain, so the result is the same on every machine.
void SORT_shellsortpairs(int count, int* keys, int* values);
