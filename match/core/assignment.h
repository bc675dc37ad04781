// Minimum-cost assignment of rows to columns (players to formation places),
// by the shortest augmenting path method in its four phases: column
// reduction, reduction transfer, augmenting row reduction (at most two passes
// over the free rows) and augmentation along shortest alternating paths.
#pragma once

#include <cstdint>

constexpr int MATH_ASSIGNMENT_MAX = 50;

// costs: n x n signed integers in row order, n 0 to 50. result[row] = the
// column of each row; the assignment is always complete and of least total
// cost. False when the row reduction stopped at stepLimit steps (callers pass
// 5000 and treat false as a failure) or when n is out of range (result
// untouched then). Works on fixed arrays: nothing is allocated.
bool MATH_solveAssignment(const int32_t* costs, int n, int32_t* result, int stepLimit);
