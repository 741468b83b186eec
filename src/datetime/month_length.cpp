// Length of a month, by the library's own leap rule: every year divisible by 4
// is a leap year (no century exception), from 1960 on.
#include "qzutil.h"

extern "C" {

QZ_API int QZ_QueryDays(WORD year, WORD month) {
  static const int kLengths[2][12] = {
      {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
      {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
  };
  if (year < 1960) return -1;
  if (month == 0 || month > 12) return -1;
  return kLengths[year % 4 == 0 ? 1 : 0][month - 1];
}

}  // extern "C"
