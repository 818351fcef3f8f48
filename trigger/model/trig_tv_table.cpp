/*
 * Turns a TV line number into the count or delay with which the trigger reaches it, using constant
 * tables. A caller takes a table from TvLineTable, finds the covering row with FindTvRow and
 * passes row and line to TvLineProgram; TvLineRange gives the limits of a field. Lines of the
 * second field start again at 1 in standards 0 and 2 but continue at 314 in standard 1.
 */
#include "trigger/model/trig_tv_table.h"

#include <iterator>

namespace {

constexpr double kSync60 = 6e-5;
// The rows of standard 2 are the same in both tables and share these two times.
constexpr double kSync875First = 1.53e-5, kSync875Second = 1.73e-5;
constexpr double kSyncFirst = 2.6e-5, kSyncSecond = 2.8e-5;

// With the secondary trigger chip.
constexpr sTvLineRow kKrnRows[] = {
    {0, 0, 1, 10, 251, 2, kSync60, 0.0, 0, 0.0},
    {0, 0, 11, 263, 261, 1, kSync60, 0.0, 0, 0.0},
    {0, 1, 1, 9, 524, 2, kSync60, 0.0, 0, 0.0},
    {0, 1, 10, 262, -10, 1, kSync60, 0.0, 0, 0.0},
    {1, 0, 1, 6, 308, 2, kSync60, 0.0, 0, 0.0},
    {1, 0, 7, 311, 314, 1, kSync60, 0.0, 0, 0.0},
    {1, 0, 312, 313, 3, 2, kSync60, 0.0, 0, 0.0},
    {1, 1, 314, 318, 3, 2, kSync60, 0.0, 0, 0.0},
    {1, 1, 319, 623, -319, 1, kSync60, 0.0, 0, 0.0},
    {1, 1, 624, 625, -942, 2, kSync60, 0.0, 0, 0.0},
    {2, 0, 1, 10, 443, 2, kSync875First, kSync875Second, 0, 0.0},
    {2, 0, 11, 438, 453, 1, kSync875First, kSync875Second, 0, 0.0},
    {2, 1, 1, 1, 0, 0, kSync875First, kSync875Second, 0, 0.0},
    {2, 1, 2, 9, -2, 2, kSync875First, kSync875Second, 0, 0.0},
    {2, 1, 10, 437, 7, 1, kSync875First, kSync875Second, 0, 0.0},
};

// Without it.
constexpr sTvLineRow kPrimaryRows[] = {
    {0, 0, 1, 10, 268, 2, kSyncFirst, kSyncSecond, 0, 0.0},
    {0, 0, 11, 263, 278, 1, kSyncFirst, kSyncSecond, 0, 0.0},
    {0, 1, 1, 1, 0, 0, kSyncFirst, kSyncSecond, 0, 0.0},
    {0, 1, 2, 9, -2, 2, kSyncFirst, kSyncSecond, 0, 0.0},
    {0, 1, 10, 262, 7, 1, kSyncFirst, kSyncSecond, 0, 0.0},
    {1, 0, 1, 6, 2, 2, kSyncFirst, kSyncSecond, 0, 0.0},
    {1, 0, 7, 311, 8, 1, kSyncFirst, kSyncSecond, 0, 0.0},
    {1, 0, 312, 312, 321, 0, kSyncFirst, kSyncSecond, 0, 0.0},
    {1, 0, 313, 313, 323, 0, kSyncFirst, kSyncSecond, 0, 0.0},
    {1, 1, 314, 318, -303, 2, kSyncFirst, kSyncSecond, 0, 0.0},
    {1, 1, 319, 623, 15, 1, kSyncFirst, kSyncSecond, 0, 0.0},
    {1, 1, 624, 624, 0, 0, kSyncFirst, kSyncSecond, 0, 0.0},
    {1, 1, 625, 625, 2, 0, kSyncFirst, kSyncSecond, 0, 0.0},
    {2, 0, 1, 10, 443, 2, kSync875First, kSync875Second, 0, 0.0},
    {2, 0, 11, 438, 453, 1, kSync875First, kSync875Second, 0, 0.0},
    {2, 1, 1, 1, 0, 0, kSync875First, kSync875Second, 0, 0.0},
    {2, 1, 2, 9, -2, 2, kSync875First, kSync875Second, 0, 0.0},
    {2, 1, 10, 437, 7, 1, kSync875First, kSync875Second, 0, 0.0},
};

}  // namespace

sTvLineTable TvLineTable(bool secondaryChip) {
  if (secondaryChip) return {kKrnRows, static_cast<int32_t>(std::size(kKrnRows))};
  return {kPrimaryRows, static_cast<int32_t>(std::size(kPrimaryRows))};
}

const sTvLineRow* FindTvRow(const sTvLineTable& table, int32_t standard, int32_t field,
                            int32_t line) {
  for (int32_t i = 0; i < table.count; ++i) {
    const sTvLineRow& r = table.rows[i];
    if (r.standard == standard && r.field == field && r.firstLine <= line && line <= r.lastLine)
      return &r;
  }
  return nullptr;
}

bool TvLineRange(const sTvLineTable& table, int32_t standard, int32_t field, int32_t* first,
                 int32_t* last) {
  bool found = false;
  for (int32_t i = 0; i < table.count; ++i) {
    const sTvLineRow& r = table.rows[i];
    if (r.standard != standard || r.field != field) continue;
    // The first match overwrites whatever the outputs held; without a match they stay untouched.
    // Standard 1, field 1 widens to 314 and 625.
    if (!found || r.firstLine < *first) *first = r.firstLine;
    if (!found || r.lastLine > *last) *last = r.lastLine;
    found = true;
  }
  return found;
}

sTvLineProgram TvLineProgram(const sTvLineRow* row, int32_t line) {
  if (!row) return {true, 0, 0.0};
  if (row->useTime) return {true, 0, row->delayTime};
  return {false, row->countBase + line * row->countStep, 0.0};
}
