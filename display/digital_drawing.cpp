/*
 * Draws bus cells as two level runs joined by slanted crossover ends, and turns bus values into
 * hexadecimal text. The cell methods take the columns where slants meet runs from one shared
 * table. BuildCrossoverTable has to run before cells are drawn, since the lookups also hold
 * columns to the area it stores.
 */
#include "display/digital_drawing.h"

#include <algorithm>
#include <bit>

namespace {

constexpr int32_t kCrossoverReach = 3;
constexpr int32_t kNarrowCell = 10;      // a closed cell narrower than this is a block
constexpr int32_t kNarrowOpenCell = 4;   // an open cell narrower than this is a block
constexpr uint32_t kCountedBits = 0x1FFFF;  // bits 0-16

struct sCrossover {
  sScreenRect area;
  std::vector<int32_t> right, left;
};

sCrossover& Table() {
  static sCrossover t;
  return t;
}

}  // namespace

void BuildCrossoverTable(const sScreenRect& area) {
  sCrossover& t = Table();
  t.area = area;
  // One entry per column from 0 through area.right; a negative right edge still leaves one entry.
  const int32_t columns = std::max<int32_t>(area.right, 0) + 1;
  t.right.resize(static_cast<size_t>(columns));
  t.left.resize(static_cast<size_t>(columns));
  for (int32_t c = 0; c < columns; ++c) {
    t.right[static_cast<size_t>(c)] = std::min<int32_t>(area.right, c + kCrossoverReach);
    t.left[static_cast<size_t>(c)] = std::max<int32_t>(area.left, c - kCrossoverReach);
  }
}

int32_t CrossoverRight(int32_t column) {
  const sCrossover& t = Table();
  if (column >= 0 && static_cast<size_t>(column) < t.right.size())
    return t.right[static_cast<size_t>(column)];
  return std::min<int32_t>(t.area.right, column + kCrossoverReach);
}

int32_t CrossoverLeft(int32_t column) {
  const sCrossover& t = Table();
  if (column >= 0 && static_cast<size_t>(column) < t.left.size())
    return t.left[static_cast<size_t>(column)];
  return std::max<int32_t>(t.area.left, column - kCrossoverReach);
}

// With x0 = 100 and x1 = 120 well inside the area, the runs go from 103 to 117 and the slants take
// up the three columns at each end.
void cDigitalBusDrawing::Cell(int32_t x0, int32_t x1) {
  if (x1 - x0 < kNarrowCell) return Block(x0, x1);
  const int32_t a = CrossoverRight(x0), b = CrossoverLeft(x1);
  BothRuns(a, b);
  Crossover(x0, a);
  Crossover(x1, b);
}

void cDigitalBusDrawing::LeftOpenCell(int32_t x0, int32_t x1) {
  // Only one end has a crossover, so a width of 4 is enough: the slant takes 3 columns and leaves
  // one for the runs.
  if (x1 - x0 < kNarrowOpenCell) return Block(x0, x1);
  const int32_t b = CrossoverLeft(x1);
  BothRuns(x0, b);
  Crossover(x1, b);
}

void cDigitalBusDrawing::RightOpenCell(int32_t x0, int32_t x1) {
  if (x1 - x0 < kNarrowOpenCell) return Block(x0, x1);
  const int32_t a = CrossoverRight(x0);
  BothRuns(a, x1);
  Crossover(x0, a);
}

void sHexFormatter::Init(int32_t mask) {
  // Set bits are counted, not the highest position: 8 bits give 2 digits, 9 give 3, and an empty
  // mask gives 1 because (0 - 1) / 4 truncates to 0.
  const int32_t bits = std::popcount(static_cast<uint32_t>(mask) & kCountedBits);
  digits = (bits - 1) / 4 + 1;
  std::fill(std::begin(buffer), std::end(buffer), '\0');
}

const char* sHexFormatter::Format(uint32_t value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  const int32_t n = std::clamp(digits, 1, kBufferSize - 1);
  // Fills from the right, lowest digit first, and drops higher ones: 0x12A5 in 3 digits gives 2A5.
  // Places beyond 32 bits get 0, as a shift that wide is undefined.
  for (int32_t i = 0; i < n; ++i)
    buffer[n - 1 - i] = kDigits[4 * i < 32 ? (value >> (4 * i)) & 0xF : 0];
  buffer[n] = '\0';
  return buffer;
}
