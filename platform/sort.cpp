/*
 * Ranks pairs in place by Shell sort, shifting both arrays in step so that a value stays with its
 * key.
 */
#include "platform/sort.h"

namespace {

// The first thirteen terms of h = 3h + 1, ended by a stop value.
constexpr int kGaps[14] = {1,    4,    13,    40,    121,    364,    1093,
                           3280, 9841, 29524, 88573, 265720, 797161, 0x7FFFFFFF};

}  // namespace

void SORT_shellsortpairs(int count, int* keys, int* values) {
  if (count < 2 || !keys || !values) return;
  int g = 0;
  while (kGaps[g + 1] < count && g + 1 < 13) ++g;
  // With 50 pairs g starts at 3, as the next gap, 121, is not below 50; the passes use 40, 13, 4
  // and 1.
  for (; g >= 0; --g) {
    const int h = kGaps[g];
    for (int i = h; i < count; ++i) {
      const int key = keys[i];
      const int value = values[i];
      int j = i;
      while (j >= h && keys[j - h] < key) {
        keys[j] = keys[j - h];
        values[j] = values[j - h];
        j -= h;
      }
      keys[j] = key;
      values[j] = value;
    }
  }
}
