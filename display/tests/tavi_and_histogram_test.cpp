// The dim-peaks drawing (the mode's strategy, the line rasteriser, the join credit, the dimmed part
// of a column) and the histogram and colour-grade drawing (bar codes, the bar walk with its cache,
// the spread of counts over the grades).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <typeinfo>
#include <vector>

#include "display/histogram_strategies.h"
#include "display/tavi_strategies.h"
#include "display/tests/art_primitives.h"

namespace tavi_and_histogram_test {

using display_test::cArtPrimitives;
using Art = std::vector<std::string>;

TEST(DimPeaks, TheModeChoosesTheStrategy) {
  struct Case {
    int32_t mode;
    const std::type_info& type;
  } cases[] = {{0, typeid(cDispJustLFDTaviAnalog)},   {1, typeid(cDispJustPeakTaviAnalog)},
               {2, typeid(cDispDimPeaks1TaviAnalog)}, {3, typeid(cDispDimPeaks2TaviAnalog)},
               {4, typeid(cDispDimPeaks1TaviAnalog)}, {-1, typeid(cDispDimPeaks1TaviAnalog)}};
  for (const Case& c : cases) {
    auto s = MakeTaviStrategy(c.mode, nullptr);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(typeid(*s), c.type) << c.mode;
  }
}

struct sRun {
  int32_t column, a, b;
  bool operator==(const sRun&) const = default;
};
std::vector<sRun> Runs(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  sLineRunStepper s;
  s.Init(x0, y0, x1, y1);
  std::vector<sRun> out;
  sRun r{};
  while (s.NextRun(&r.column, &r.a, &r.b)) out.push_back(r);
  return out;
}

TEST(DimPeaks, FlatLinesGiveARowAColumnSteepOnesRunsNeverTheEnd) {
  // Flat: one row a column, the end column left out, from either end.
  EXPECT_EQ(Runs(0, 0, 4, 1), (std::vector<sRun>{{0, 0, 0}, {1, 0, 0}, {2, 1, 1}, {3, 1, 1}}));
  EXPECT_EQ(Runs(4, 1, 0, 0), Runs(0, 0, 4, 1));
  // Steep: runs of rows, the last ending on the row before the end row.
  EXPECT_EQ(Runs(0, 0, 1, 6), (std::vector<sRun>{{0, 0, 2}, {1, 3, 5}}));
  EXPECT_EQ(Runs(2, 10, 2, 13), (std::vector<sRun>{{2, 10, 12}}));
  EXPECT_TRUE(Runs(3, 3, 3, 3).empty());
}

TEST(DimPeaks, AJoinCreditsItsRowsToItsTwoEnds) {
  struct Case {
    int32_t a, b;
    sRowSpan toA, toB;
  } cases[] = {
      // Height 4 (even): the middle row 12 goes to the end with the higher row (b).
      {10, 14, {11, 10}, {14, 12}},
      // Height 5 (odd): three rows and three rows.
      {10, 15, {12, 10}, {15, 13}},
      // The same line drawn the other way.
      {14, 10, {14, 12}, {11, 10}},
  };
  for (const Case& c : cases) {
    sRowSpan a, b;
    CreditJoin(c.a, c.b, &a, &b);
    EXPECT_EQ(a.high, c.toA.high) << c.a << "-" << c.b;
    EXPECT_EQ(a.low, c.toA.low) << c.a << "-" << c.b;
    EXPECT_EQ(b.high, c.toB.high) << c.a << "-" << c.b;
    EXPECT_EQ(b.low, c.toB.low) << c.a << "-" << c.b;
  }
}

TEST(DimPeaks, OnlyThePeakBeyondTheBrightSpanIsDimmed) {
  cArtPrimitives art(4, 10);
  art.SetDim(1);
  DrawPeakBeyondBright(art, 0, 6, 4, sRowSpan{7, 2});  // inside: nothing
  DrawPeakBeyondBright(art, 1, 8, 1, sRowSpan{6, 4});  // both ends reach beyond
  DrawPeakBeyondBright(art, 2, 5, 3, sRowSpan{});      // no bright span: all of it
  EXPECT_EQ(art.art, (Art{"....", ".+..", ".+..", ".++.", "..+.", "..+.", "....", ".+..",
                          ".+..", "...."}));
}

TEST(HistogramBars, BarCodesClampAndTakeTheDecade) {
  sHistogramScale linear;
  linear.firstCode = 2;
  EXPECT_EQ(HistogramBarCode(7, linear), 5);
  EXPECT_EQ(HistogramBarCode(0x79000000, linear), HistogramBarCode(0, linear));
  EXPECT_EQ(HistogramBarCode(0x7E000000, linear), HistogramBarCode(0x78000000, linear));
  sHistogramScale log;
  log.logarithmic = true;
  log.logScaleFactor = 10.0;
  log.logOffset = -1.0;  // a count of 0.1 on the base
  log.firstCode = 0;
  EXPECT_EQ(HistogramBarCode(1, log), 10);
  EXPECT_EQ(HistogramBarCode(100, log), 30);
  EXPECT_EQ(HistogramBarCode(0, log), 10);  // trunc(-m x o)
  log.firstCode = 15;
  EXPECT_EQ(HistogramBarCode(1, log), 0);  // below the first code: on the base
}

// Bars along the time axis on a 6 x 8 area, base row 7, a count a row.
struct Bars {
  cArtPrimitives art{6, 8};
  sBarWalk walk;
  std::vector<int32_t> bins;
  explicit Bars(std::vector<int32_t> b, double step = 1.0, bool cache = false) : bins(std::move(b)) {
    walk.bins = bins.data();
    walk.count = static_cast<int32_t>(bins.size());
    walk.lineStep = step;
    walk.base = 7;
    walk.cache = cache;
  }
  void Draw() {
    WalkBars(art, walk, [](int64_t n) { return static_cast<int32_t>(std::max<int64_t>(7 - n, 0)); });
  }
};

TEST(HistogramBars, BinsOfOneColumnMergeIntoTheHighestAndPositiveCountsShow) {
  Bars b({2, 5, 0, 1, 3, 0}, 0.5);
  b.walk.base = 7;
  b.Draw();
  // Columns 0 (2 and 5), 1 (0 and 1), 2 (3 and 0).
  EXPECT_EQ(b.art.art, (Art{"......", "......", "#.....", "#.....", "#.#...", "#.#...", "###...",
                            "###..."}));
  // A count of 1 whose bar would end on the base is raised one row; a 0 stays on the base.
  Bars flatOnBase({1, 0});
  WalkBars(flatOnBase.art, flatOnBase.walk, [](int64_t) { return 7; });
  EXPECT_EQ(flatOnBase.art.art[6], "#.....");
  EXPECT_EQ(flatOnBase.art.art[7], "##....");
}

TEST(HistogramBars, TheCachedUpdateEqualsAFullRedraw) {
  ResetBarCache();
  SizeBarCache(6);
  MarkBarCacheValid();
  ResetBarCache();  // every entry unset
  Bars first({3, 5, 1, 6}, 1.0, true);
  first.Draw();
  MarkBarCacheValid();
  // The next pass on the same picture only writes the changes.
  Bars second({5, 2, 1, 0}, 1.0, true);
  second.art = first.art;
  second.Draw();
  Bars full({5, 2, 1, 0});
  full.Draw();
  EXPECT_EQ(second.art.art, full.art.art);
  // Without the cache every pass draws whole bars: the old bars stay under the new ones.
  ResetBarCache();
  Bars uncached({5, 2, 1, 0});
  uncached.art = first.art;
  uncached.Draw();
  EXPECT_NE(uncached.art.art, full.art.art);
  ResetBarCache();
}

TEST(ColorGrade, FewCountsTakeOneLevelEach) {
  BuildColorGradeLevels(5);
  const sColorGradeLevels& t = ColorGradeLevels();
  ASSERT_EQ(t.map.size(), 6u);
  EXPECT_EQ(t.map, (std::vector<uint8_t>{0, 3, 4, 5, 6, 7}));
  const uint32_t thresholds[8] = {0, 0, 0, 1, 2, 3, 4, 5};
  for (int32_t level = 0; level < 8; ++level) EXPECT_EQ(t.threshold[level], thresholds[level]) << level;
}

TEST(ColorGrade, ManyCountsSpreadOverEveryLevelInOrder) {
  for (uint32_t largest : {8u, 40u, 63u, 64u, 1000u, 65535u}) {
    BuildColorGradeLevels(largest);
    const sColorGradeLevels& t = ColorGradeLevels();
    ASSERT_EQ(t.map.size(), largest + 1) << largest;
    EXPECT_EQ(t.map[0], 0) << largest;
    EXPECT_EQ(t.map[largest], 7) << largest;
    for (uint32_t n = 1; n <= largest; ++n) {
      EXPECT_GE(t.map[n], 1) << largest << " count " << n;
      EXPECT_GE(t.map[n], t.map[n - 1]) << largest << " count " << n;
    }
  }
  // Above the map's reach only the thresholds are kept.
  BuildColorGradeLevels(1u << 20);
  EXPECT_TRUE(ColorGradeLevels().map.empty());
  EXPECT_EQ(ColorGradeLevels().threshold[7], 1u << 20);
  EXPECT_EQ(ColorGradeLevels().threshold[6], 1u << 19);
}

TEST(ColorGrade, CellsTakeTheirGradeByTableOrByThreshold) {
  BuildColorGradeLevels(5);
  struct Case {
    uint32_t count, largest;
    int32_t grade;
  } small[] = {{0, 5, 0}, {1, 5, 3}, {5, 5, 7}, {6, 5, -1}, {70000, 5, -1}};
  for (const Case& c : small) EXPECT_EQ(ColorGradeOf(c.count, c.largest, ColorGradeLevels()), c.grade) << c.count;
  BuildColorGradeLevels(100000);  // thresholds 100000, 50000, 25000, ... from level 7 down
  const Case large[] = {{0, 100000, 0}, {1, 100000, 1}, {30000, 100000, 6}, {60000, 100000, 7},
                        {100000, 100000, -1}};
  for (const Case& c : large) EXPECT_EQ(ColorGradeOf(c.count, c.largest, ColorGradeLevels()), c.grade) << c.count;
}

// A column of cells drawn a run of one grade at a time paints what a pixel a cell paints.
TEST(ColorGrade, AColumnDrawsEveryCellsGrade) {
  BuildColorGradeLevels(5);
  const uint32_t cells[] = {0, 0, 3, 3, 3, 5, 9, 1, 1, 0};
  cArtPrimitives runs(1, 10), pixels(1, 10);
  DrawGradeColumn(runs, 0, cells, 10, 5, ColorGradeLevels());
  for (int32_t j = 0; j < 10; ++j) {
    const int32_t grade = ColorGradeOf(cells[j], 5, ColorGradeLevels());
    if (grade >= 0) pixels.PixelValue(0, j, static_cast<uint32_t>(grade));
  }
  EXPECT_EQ(runs.art, pixels.art);
  EXPECT_EQ(runs.art, (Art{".", ".", "5", "5", "5", "7", ".", "3", "3", "."}));
}

}  // namespace tavi_and_histogram_test
