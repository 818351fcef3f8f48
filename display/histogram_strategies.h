// Histogram and colour-grade display strategies. A histogram is drawn as bars: along the time
// axis one bin a column growing upwards from the bottom of its area (kind 6), along the value
// axis one bin a row growing to the right from the left edge (kind 5). The colour-grade database
// is drawn as a map of grades, one plane value a database cell.
//
// Bars are updated through a cache of the last drawn bar ends (only the difference is written)
// while one histogram owns its colour slot; any other pass draws whole bars.
#pragma once
#include <cstdint>
#include <vector>

#include "display/analog_strategies.h"

// Forgets the cached bar ends (the plane under them was cleared or is shared).
void ResetBarCache();

class cDispHistogram : public cDisplayStrategy {
 public:
  using cDisplayStrategy::cDisplayStrategy;
  void Draw(int32_t incremental) override;
  bool IsDigitalStyle() const override { return false; }
  virtual void DrawBars(cBaseDrawPrimitives& p) = 0;

 protected:
  // The scale code of a bin's count (clamped, logarithmic where the signal says so).
  int32_t BarCode(int64_t count) const;
  // The bins of the visible part: the window's first bin and how many (none without data).
  const int32_t* Bins(int32_t* count) const;
  // Whether the cache may serve this pass: no other signal of the colour slot is shown.
  bool CacheUsable() const;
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

class cDispColorGrade final : public cDisplayStrategy {
 public:
  using cDisplayStrategy::cDisplayStrategy;
  void Draw(int32_t incremental) override;
  bool IsDigitalStyle() const override { return false; }
};
