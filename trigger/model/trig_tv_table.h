// The TV line tables: for each standard, field and line range, how the trigger reaches a line
// (an event count base + line x step) and the two qualifier times of the sync pulse.
#pragma once
#include <cstdint>

struct sTvLineRow {
  int32_t standard;  // 0 525/60, 1 625/50, 2 875/60
  int32_t field;     // 0 field 1, 1 field 2
  uint16_t firstLine, lastLine;
  int16_t countBase;
  uint8_t countStep;
  double firstQualTime, secondQualTime;
  int32_t useTime;  // non-zero: the line is reached by a delay time
  double delayTime;
};

// The table in use: 15 rows with the secondary trigger chip, 18 without.
struct sTvLineTable {
  const sTvLineRow* rows;
  int32_t count;
};
sTvLineTable TvLineTable(bool secondaryChip);

// The first row covering the line, or null.
const sTvLineRow* FindTvRow(const sTvLineTable& table, int32_t standard, int32_t field,
                            int32_t line);
// The smallest first line and largest last line of the rows of (standard, field); false when no
// row matches.
bool TvLineRange(const sTvLineTable& table, int32_t standard, int32_t field, int32_t* first,
                 int32_t* last);
// How a line is reached: the event count (useTime 0) or the delay time; without a row a time of
// 0.
struct sTvLineProgram {
  bool useTime;
  int32_t count;
  double time;
};
sTvLineProgram TvLineProgram(const sTvLineRow* row, int32_t line);
