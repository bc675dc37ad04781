// Day numbers and calendar dates.
#include "shell/db/dbdate.h"

void DbDate::Set(int32_t year, int32_t month, int32_t day) {
  // Integer divisions truncate toward zero, as the conversion is written.
  int32_t a = (month - 14) / 12;
  // a is -1 for January and February and 0 otherwise, counting them with the year before. For 15
  // October 1582 jdn is 2299161, so day_ is 1.
  int32_t jdn = (1461 * (year + 4800 + a)) / 4 + (367 * (month - 2 - 12 * a)) / 12 -
                (3 * ((year + 4900 + a) / 100)) / 4 + day - 32075;
  day_ = jdn - kJulianOffset;
}

void DbDate::GetYMD(int32_t* year, int32_t* month, int32_t* day) const {
  int32_t l = day_ + kJulianOffset + 68569;
  int32_t n = (4 * l) / 146097;
  l = l - (146097 * n + 3) / 4;
  int32_t i = (4000 * (l + 1)) / 1461001;
  l = l - (1461 * i) / 4 + 31;
  int32_t j = (80 * l) / 2447;
  int32_t d = l - (2447 * j) / 80;
  // l is 1 when j is 11 or more, turning 11 into January of the next year.
  l = j / 11;
  int32_t m = j + 2 - 12 * l;
  int32_t y = 100 * (n - 49) + i + l;
  if (year) *year = y;
  if (month) *month = m;
  if (day) *day = d;
}
