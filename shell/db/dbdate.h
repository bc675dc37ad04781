// The database's date: a day number, the Julian Day Number minus 2299160, so
// that 15 October 1582 (the first day of the Gregorian calendar) is day 1.
#pragma once

#include <cstdint>

class DbDate {
 public:
  DbDate() = default;
  explicit DbDate(int32_t day) : day_(day) {}
  DbDate(int32_t year, int32_t month, int32_t day) { Set(year, month, day); }

  // The calendar date (month 1-12) by the Fliegel and Van Flandern integer
  // conversion to a Julian Day Number.
  void Set(int32_t year, int32_t month, int32_t day);
  void GetYMD(int32_t* year, int32_t* month, int32_t* day) const;

  int32_t Day() const { return day_; }
  int32_t operator-(const DbDate& other) const { return day_ - other.day_; }
  DbDate operator+(int32_t days) const { return DbDate(day_ + days); }
  bool operator==(const DbDate& other) const { return day_ == other.day_; }

  static constexpr int32_t kJulianOffset = 2299160;

 private:
  int32_t day_ = 0;
};
