/*
 * Renumbers a control by a linear search of one constant table that serves both directions: the
 * direction only decides which half of a row is compared and which half is returned. The first
 * matching row wins, so the order of the rows is part of the data.
 */
#include "services/legacy_control_map.h"

namespace legacy_control_map {

struct sQuad {
  int32_t group, control, first, last;
};
struct sRow {
  sQuad legacy, current;
};

constexpr sRow Pair(int32_t lg, int32_t lc, int32_t g, int32_t c) {
  return {{lg, lc, -1, -1}, {g, c, -1, -1}};
}

// Channel rows: the seven pairs every channel group shares.
#define VANTOR_CHANNEL_ROWS(lg, g) \
  Pair(lg, 17, g, 14), Pair(lg, 18, g, 15), Pair(lg, 4, g, 4), Pair(lg, 3, g, 3), \
      Pair(lg, 0, g, 0), Pair(lg, 19, g, 17), Pair(lg, 20, g, 16)

// The three range rows for legacy (2, 7) must stay above the plain pair for (2, 7), which takes
// any value and would hide them. Legacy (2, 7, 9) fails 0..3 and 8..8, matches 9..9 and becomes
// (3, 7, 37), while (2, 7, 12) falls through to the pair and becomes (3, 7, 12).
constexpr sRow kRows[kLegacyMapRows] = {
    VANTOR_CHANNEL_ROWS(4, 9),
    VANTOR_CHANNEL_ROWS(5, 10),
    VANTOR_CHANNEL_ROWS(6, 11),
    Pair(7, 17, 12, 14), Pair(7, 18, 12, 15), Pair(7, 4, 12, 4), Pair(7, 3, 12, 3),
    Pair(7, 0, 12, 0), Pair(7, 64, 12, 47), Pair(7, 19, 12, 17), Pair(7, 20, 12, 16),
    Pair(22, 0, 35, 0), Pair(22, 91, 35, 89), Pair(22, 75, 35, 75), Pair(22, 90, 35, 88),
    Pair(22, 92, 35, 90),
    Pair(31, 5, 43, 5), Pair(31, 4, 43, 4), Pair(31, 0, 43, 0), Pair(31, 1, 43, 1),
    Pair(31, 6, 43, 6), Pair(31, 17, 43, 18),
    Pair(3, 10, 4, 10), Pair(3, 9, 4, 9), Pair(3, 2, 4, 2), Pair(3, 5, 4, 5), Pair(3, 4, 4, 4),
    Pair(2, 65, 3, 104), Pair(2, 64, 3, 103),
    {{2, 7, 0, 3}, {3, 7, 0, 3}},
    {{2, 7, 8, 8}, {3, 7, 36, 36}},
    {{2, 7, 9, 9}, {3, 7, 37, 37}},
    Pair(2, 7, 3, 7), Pair(2, 71, 3, 110), Pair(2, 9, 3, 9), Pair(2, 0, 3, 0),
    Pair(2, 63, 3, 102), Pair(2, 2, 3, 2),
    Pair(24, 1, 37, 8), Pair(24, 24, 37, 16),
    Pair(12, 31, 18, 25),
};
#undef VANTOR_CHANNEL_ROWS

}  // namespace legacy_control_map

sLegacyControl TranslateLegacyControl(sLegacyControl in, eLegacyDirection direction) {
  using namespace legacy_control_map;
  for (const sRow& row : kRows) {
    const sQuad& from = direction == kLegacyToCurrent ? row.legacy : row.current;
    const sQuad& to = direction == kLegacyToCurrent ? row.current : row.legacy;
    if (from.group != in.group || from.control != in.control) continue;
    // Tested before the ranges, since -1 lies in none of them.
    if (in.value == -1) return {to.group, to.control, -1};
    if (from.first == -1) return {to.group, to.control, in.value};
    if (from.first <= in.value && in.value <= from.last)
      return {to.group, to.control, in.value + (to.first - from.first)};
  }
  return in;
}
