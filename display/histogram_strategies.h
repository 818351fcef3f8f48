// Histogram and colour-grade display strategies. A histogram is drawn as bars: along the time
// axis one bin a column growing upwards from the bottom of its area (kind 6), along the value
// axis one bin a row growing to the right from the left edge (kind 5). The colour-grade database
// is drawn as a map of grades, one plane value a database cell.
//
// Bars are updated through a cache of the last drawn bar ends (only the difference is written)
// while one histogram owns its colour slot; any other pass draws whole bars.
#pragma once
#include <algorithm>
#include <cstdint>
#include <vector>

#include "display/analog_strategies.h"

// Forgets the cached bar ends (the plane under them was cleared or is shared).
void ResetBarCache();
// The cached bar end of a column or row (null outside the cache), the cache grown to cover a
// number of lines, and the cache marked as holding the last pass.
constexpr uint16_t kNoBar = 64000;
uint16_t* BarCacheEntry(int32_t line);
void SizeBarCache(int32_t lines);
void MarkBarCacheValid();

// How a bin's count becomes a scale code: counts above the highest become 0 up to the limit and
// the highest beyond it; logarithmic scales take the decade.
struct sHistogramScale {
  int32_t firstCode = 0;
  int64_t highest = 0x78000000;
  int64_t limit = 0x7E000000;
  bool logarithmic = false;
  double logScaleFactor = 0.0;
  double logOffset = 0.0;
};
int32_t HistogramBarCode(int64_t count, const sHistogramScale& s);

// One pass of bars: the bins merged per line (column or row) into the largest, each line's bar
// drawn from the base to its end, or only its change through the cache. Along the time axis the
// lines are columns and bars grow to smaller rows; along the value axis rows, growing right.
struct sBarWalk {
  const int32_t* bins = nullptr;
  int32_t count = 0;
  double firstLine = 0.0;
  double lineStep = 1.0;
  int32_t base = 0;
  bool valueAxis = false;
  bool cache = false;
  int64_t highest = 0x78000000;
};
template <class BarEnd>
void WalkBars(cBaseDrawPrimitives& p, const sBarWalk& w, BarEnd barEnd) {
  constexpr uint32_t kDraw = 0xFFFF, kErase = 0;
  const bool towardLarger = w.valueAxis;
  auto segment = [&](int32_t line, int32_t from, int32_t to, uint32_t value) {
    if (w.valueAxis)
      p.LineColor(from, line, to, line, value);
    else
      p.LineColor(line, from, line, to, value);
  };
  int32_t i = 0;
  while (i < w.count) {
    auto lineOf = [&](int32_t k) { return static_cast<int32_t>(w.firstLine + k * w.lineStep); };
    const int32_t at = lineOf(i);
    int64_t largest = w.bins[i];
    for (++i; i < w.count && lineOf(i) == at; ++i) largest = std::max<int64_t>(largest, w.bins[i]);
    int32_t e = barEnd(largest);
    // A positive count whose bar would end on the base still shows.
    if (largest > 0 && largest <= w.highest && e == w.base) e += towardLarger ? 1 : -1;
    uint16_t* entry = w.cache ? BarCacheEntry(at) : nullptr;
    if (entry != nullptr && *entry != kNoBar) {
      const int32_t c = *entry;
      // Erase what the shorter bar no longer covers, or extend it.
      if (towardLarger ? e < c : c < e)
        segment(at, c, towardLarger ? e + 1 : e - 1, kErase);
      else
        segment(at, c, e, kDraw);
    } else {
      segment(at, w.base, e, kDraw);
    }
    if (entry != nullptr) *entry = static_cast<uint16_t>(std::clamp<int32_t>(e, 0, kNoBar - 1));
  }
}

class cDispHistogram : public cDisplayStrategy {
 public:
  using cDisplayStrategy::cDisplayStrategy;
  void Draw(int32_t incremental) override;
  bool IsDigitalStyle() const override { return false; }
  virtual void DrawBars(cBaseDrawPrimitives& p) = 0;
  // Whether the cache may serve this pass: no other signal of the colour slot is shown.
  bool CacheUsable() const;

 protected:
  // The scale of the signal's counts in the current window.
  sHistogramScale Scale() const;
  // The bins of the visible part: the window's first bin and how many (none without data).
  const int32_t* Bins(int32_t* count) const;
};

class cDispVertHistogram final : public cDispHistogram {
 public:
  using cDispHistogram::cDispHistogram;
  void DrawBars(cBaseDrawPrimitives& p) override;
};

class cDispHorzHistogram final : public cDispHistogram {
 public:
  using cDispHistogram::cDispHistogram;
  void DrawBars(cBaseDrawPrimitives& p) override;
};

// The colour grades of the database's hit counts: the lowest count of each of the eight levels
// (its threshold) and the level of every count up to the largest (while that is below 65536).
struct sColorGradeLevels {
  static constexpr int32_t kLevels = 8;
  static constexpr uint32_t kMapLimit = 65536;
  uint32_t threshold[kLevels] = {};
  std::vector<uint8_t> map;  // count -> level
};
sColorGradeLevels& ColorGradeLevels();
// Spreads the counts 1..largest over the levels 7 downwards: one count a level up to 7, by a
// geometric ratio up to 63, by halving above.
void BuildColorGradeLevels(uint32_t largest);

// The grade of a cell's count (-1: left unwritten): above a largest count of 65535 by the
// thresholds (an empty cell 0, a count at or above the top threshold unwritten), else by the map
// (a count beyond it unwritten).
int32_t ColorGradeOf(uint32_t count, uint32_t largest, const sColorGradeLevels& levels);

// One database column's grades into the plane: a run of cells of one grade as one vertical line.
void DrawGradeColumn(cBaseDrawPrimitives& p, int32_t x, const uint32_t* cells, int32_t rows,
                     uint32_t largest, const sColorGradeLevels& levels);

class cDispColorGrade final : public cDisplayStrategy {
 public:
  using cDisplayStrategy::cDisplayStrategy;
  void Draw(int32_t incremental) override;
  bool IsDigitalStyle() const override { return false; }
};
