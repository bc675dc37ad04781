/*
 * Finds the one-to-one pairing of n rows with n columns that has the least total cost, using a
 * price per column. Column reduction sets the starting prices and a first partial pairing, row
 * reduction then places most leftover rows cheaply, and a shortest-path search places whatever is
 * still free. The three steps share the prices, the pairing and the free-row list in one solver on
 * the stack, so they must run in that order.
 */
#include "match/core/assignment.h"

#include <cstdint>

#include "match/core/tickprofile.h"

namespace {

// Dual values and reduced costs run in 64 bits: sums of two 32-bit costs
// cannot overflow.
constexpr int64_t kBig = INT64_C(1) << 62;

struct Solver {
  const int32_t* cost;
  int n;
  // rowsol and colsol are inverse views of one pairing, -1 meaning unpaired, and must change
  // together.
  int rowsol[MATH_ASSIGNMENT_MAX];
  int colsol[MATH_ASSIGNMENT_MAX];
  // Column prices. A paired row's column has the least cost minus price in that row; the path
  // search depends on this.
  int64_t v[MATH_ASSIGNMENT_MAX];
  int freeRows[MATH_ASSIGNMENT_MAX];
  int numFree = 0;

  int64_t C(int i, int j) const { return cost[i * n + j]; }

  void ColumnReduction() {
    int matches[MATH_ASSIGNMENT_MAX] = {};
    // A row that is cheapest in several columns keeps the first one met, the highest-numbered; the
    // others start free.
    for (int j = n - 1; j >= 0; --j) {
      int64_t min = C(0, j);
      int imin = 0;
      for (int i = 1; i < n; ++i) {
        if (C(i, j) < min) {
          min = C(i, j);
          imin = i;
        }
      }
      v[j] = min;
      if (++matches[imin] == 1) {
        rowsol[imin] = j;
        colsol[j] = imin;
      } else {
        colsol[j] = -1;
      }
    }
    // Reduction transfer: a row holding one column hands it the slack to its
    // second-best column.
    for (int i = 0; i < n; ++i) {
      if (matches[i] == 0) {
        rowsol[i] = -1;
        freeRows[numFree++] = i;
      } else if (matches[i] == 1 && n > 1) {
        // Lowering the price makes the held column dearer to free rows, up to where its owner
        // would be indifferent. With n of 1 there is no second column and the minimum would stay
        // at kBig.
        const int j1 = rowsol[i];
        int64_t min = kBig;
        for (int j = 0; j < n; ++j)
          if (j != j1 && C(i, j) - v[j] < min) min = C(i, j) - v[j];
        v[j1] -= min;
      }
    }
  }

  // Returns false when the step limit stopped it; the free list then holds
  // every row still free.
  bool AugmentingRowReduction(int stepLimit) {
    int steps = 0;
    for (int pass = 0; pass < 2; ++pass) {
      int k = 0;
      const int previous = numFree;
      numFree = 0;
      while (k < previous) {
        // Rows not yet tried are kept for the path search. Writing into the same array is fine
        // because numFree never passes k.
        if (steps >= stepLimit) {
          while (k < previous) freeRows[numFree++] = freeRows[k++];
          return false;
        }
        ++steps;
        const int i = freeRows[k++];
        int64_t umin = C(i, 0) - v[0];
        int64_t usubmin = kBig;
        int j1 = 0, j2 = 0;
        for (int j = 1; j < n; ++j) {
          const int64_t h = C(i, j) - v[j];
          if (h < usubmin) {
            if (h >= umin) {
              usubmin = h;
              j2 = j;
            } else {
              usubmin = umin;
              umin = h;
              j2 = j1;
              j1 = j;
            }
          }
        }
        int i0 = colsol[j1];
        // For costs {1,2} and {3,5}, row 1 sees 3-1=2 and 5-2=3, so column 0's price drops from 1
        // to 0 and row 1 takes it. On a tie no price can drop, so a held first choice gives way to
        // the second.
        if (umin < usubmin) {
          v[j1] -= usubmin - umin;
        } else if (i0 >= 0) {
          j1 = j2;
          i0 = colsol[j2];
        }
        rowsol[i] = j1;
        colsol[j1] = i;
        if (i0 >= 0) {
          rowsol[i0] = -1;
          if (umin < usubmin)
            freeRows[--k] = i0;  // the displaced row is tried again at once
          else
            freeRows[numFree++] = i0;
        }
      }
    }
    return true;
  }

  // Grows a shortest-path tree over reduced costs from the free row to the nearest unpaired
  // column. In collist, entries before low are scanned, low to up wait at distance min, and the
  // rest are farther.
  void Augment(int freeRow) {
    int64_t d[MATH_ASSIGNMENT_MAX];
    int pred[MATH_ASSIGNMENT_MAX];
    int collist[MATH_ASSIGNMENT_MAX];
    for (int j = 0; j < n; ++j) {
      d[j] = C(freeRow, j) - v[j];
      pred[j] = freeRow;
      collist[j] = j;
    }
    int low = 0, up = 0, last = 0, endOfPath = -1;
    int64_t min = 0;
    bool found = false;
    do {
      if (up == low) {
        // The next set of columns at the least distance.
        last = low - 1;
        min = d[collist[up++]];
        for (int k = up; k < n; ++k) {
          const int j = collist[k];
          const int64_t h = d[j];
          if (h <= min) {
            if (h < min) {
              up = low;
              min = h;
            }
            collist[k] = collist[up];
            collist[up++] = j;
          }
        }
        for (int k = low; k < up; ++k) {
          if (colsol[collist[k]] < 0) {
            endOfPath = collist[k];
            found = true;
            break;
          }
        }
      }
      if (!found) {
        const int j1 = collist[low++];
        const int i = colsol[j1];
        const int64_t h = C(i, j1) - v[j1] - min;
        for (int k = up; k < n; ++k) {
          const int j = collist[k];
          const int64_t v2 = C(i, j) - v[j] - h;
          if (v2 < d[j]) {
            pred[j] = i;
            if (v2 == min) {
              if (colsol[j] < 0) {
                endOfPath = j;
                found = true;
                break;
              }
              collist[k] = collist[up];
              collist[up++] = j;
            }
            d[j] = v2;
          }
        }
      }
    } while (!found);
    // Only columns nearer than min are repriced, which keeps the pairs along the path at least
    // cost for the next search.
    for (int k = 0; k <= last; ++k) {
      const int j1 = collist[k];
      v[j1] += d[j1] - min;
    }
    // Walks back along pred, handing each row its new column and releasing its old one, until the
    // free row is paired.
    int i;
    do {
      i = pred[endOfPath];
      colsol[endOfPath] = i;
      const int j1 = endOfPath;
      endOfPath = rowsol[i];
      rowsol[i] = j1;
    } while (i != freeRow);
  }
};

}  // namespace

// result[i] receives row i's column. The step limit caps only the row reduction: false then still
// comes with a complete least-cost result, whereas false for n out of range leaves result
// unwritten.
bool MATH_solveAssignment(const int32_t* costs, int n, int32_t* result, int stepLimit) {
  TickPartScope profile(TICKPART_ASSIGNMENT);
  if (n < 0 || n > MATH_ASSIGNMENT_MAX) return false;
  if (n == 0) return true;
  Solver s;
  s.cost = costs;
  s.n = n;
  s.ColumnReduction();
  const bool withinLimit = s.AugmentingRowReduction(stepLimit);
  for (int f = 0; f < s.numFree; ++f) s.Augment(s.freeRows[f]);
  for (int i = 0; i < n; ++i) result[i] = s.rowsol[i];
  return withinLimit;
}
