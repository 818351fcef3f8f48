/*
 * Looks up a measurement type by position, so inserting or dropping an entry shifts every later
 * header value; 14 reads the fifth entry of the second row, 34.
 */
#include "measure/meas_keyword_types.h"

namespace {

// clang-format off
constexpr int16_t kTypes[kMeasKeywordCount] = {
    53, 29, 31, 50, 51, 30, 52, 49, 28, 39,   //  0- 9
    54, 38, 33, 32, 34, 46, 37, 35, 36, 60,   // 10-19
    61, 62, 93, 64, 65, 66, 67, 68, 70, 72,   // 20-29
    73, 74, 75, 76, 77, 78, 79, 80, 95, 96,   // 30-39
    97, 98, 99, 100, 118, 150, 139, 151, 152, 141,  // 40-49
    43, 142, 158, 161, 146, 147, 154, 153, 140, 192,  // 50-59
    166, 167,                                 // 60-61
};
// clang-format on

}  // namespace

int32_t MeasKeywordType(int32_t value) {
  return value >= 0 && value < kMeasKeywordCount ? kTypes[value] : -1;
}
