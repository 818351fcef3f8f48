// The colour-grade database routines (accumulation, row and column profiles, statistics,
// scaling), the histogram buffer routines and the profile routines over count arrays.
#include "measure/db_profiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "measure/db_neighbours.h"
#include "measure/histogram_results.h"
#include "measure/mask_region_map.h"
#include "measure/meas_instances.h"
#include "measure/profile_routines.h"
#include "measure/tests/meas_record_fixture.h"
#include "signals/signal_classes.h"
#include "signals/signal_display.h"

namespace db_profiles_test {

constexpr uint32_t kMaxCount = 0x1FFFFF;  // the database format's largest count

// A display whose iterator yields scripted points.
std::vector<std::pair<int32_t, int32_t>> g_points;
class cScriptedDisplay : public cSignalDisplay {
 public:
  using cSignalDisplay::cSignalDisplay;
  void RestartPoints() override { next_ = 0; }
  bool NextPoint(int32_t* column, int32_t* row) override {
    if (next_ >= g_points.size()) return false;
    *column = g_points[next_].first;
    *row = g_points[next_].second;
    ++next_;
    return true;
  }

 private:
  size_t next_ = 0;
};
class cScriptedFactory : public cSignalDisplayFactory {
 public:
  std::unique_ptr<cSignalDisplay> Create(cBaseSignal* s) override {
    return std::make_unique<cScriptedDisplay>(s);
  }
};

class cTwoChannels : public cDatabaseAnalysisNeighbours {
 public:
  int32_t DatabaseChannels(int32_t* channel) override {
    *channel = 0;
    return 2;
  }
};

class DbProfiles : public cMeasRecordTest {
 protected:
  void SetUp() override {
    cMeasRecordTest::SetUp();
    db_ = g_pSignalMgr->Database();
    ASSERT_NE(db_, nullptr);
  }
  void TearDown() override {
    InstallSignalDisplayFactory(nullptr);
    InstallDatabaseAnalysisNeighbours(nullptr);
    g_DatabaseMinimumHits = 0;
    g_HistogramResults = sHistogramResults();
    g_points.clear();
    cMeasRecordTest::TearDown();
  }
  // A database of the given size with every cell of display row r of column c set by `cell`.
  void Make(int32_t columns, int32_t rows) {
    ASSERT_TRUE(db_->SetDatabaseSize(columns, rows));
    for (int32_t w = 0; w < 2; ++w) db_->SetKind(7, w);
    db_->SetCurrentContext(0);
  }
  uint32_t& Cell(int32_t c, int32_t r) {
    return db_->Cells()[c * db_->Rows() + (db_->Rows() - 1 - r)];
  }
  cDatabaseSignal* db_ = nullptr;
};

TEST_F(DbProfiles, AccumulationCountsPointsInCellsAndTheTallyInRegions) {
  Make(4, 3);
  cScopeSignal* src = Record(0, {0});
  InstallSignalDisplayFactory(std::make_unique<cScriptedFactory>());
  src->RecreateDisplay();
  db_->RegionMap()[1 * 3 + 2] = 0x5;  // column 1, storage row 2 lies in regions 0 and 2
  Cell(0, 2) = kMaxCount;             // storage row 0 at the maximum
  g_points = {{1, 2}, {1, 2}, {0, 0}, {9, 1}, {2, -1}, {2, 3}, {-1, 0}};
  uint32_t largest = 0;
  EXPECT_EQ(AccumulateDatabaseHits(0, &largest), 4);
  EXPECT_EQ(db_->Cells()[1 * 3 + 2], 2u);
  EXPECT_EQ(db_->Cells()[0], kMaxCount);   // a full cell stays full
  EXPECT_EQ(db_->Cells()[4 * 3 + 1], 1u);  // beyond the last column: the spare column
  EXPECT_EQ(largest, kMaxCount);
  EXPECT_EQ(db_->RegionCounters().total, 0u);  // the regions are the tally's
  EXPECT_EQ(TallyRegionMaskBits(0), 4);
  EXPECT_EQ(db_->RegionCounters().total, 2u);
  EXPECT_EQ(db_->RegionCounters().region[0], 2u);
  EXPECT_EQ(db_->RegionCounters().region[1], 0u);
  EXPECT_EQ(db_->RegionCounters().region[2], 2u);
  // The spare column is in no profile.
  std::vector<uint32_t> out(5);
  const sProfileTotals t = SumDatabaseColumns(DatabaseViewOf(db_), 0, 5, 0, 3, 0, out.data());
  EXPECT_EQ(out[4], 0u);
  EXPECT_EQ(t.flag, 1);
}

// A point repeated in a row is counted as a run; the counts must equal one hit a point made
// point by point here, whatever breaks the run (another cell, a point without a cell, the end of
// a batch of the iterator) and with a cell near the largest count.
TEST_F(DbProfiles, RepeatedPointsCountAsOneHitEach) {
  constexpr int32_t kColumns = 4, kRows = 3;
  constexpr int32_t kBatchAndMore = 1300;  // longer than the accumulation's batches
  std::vector<std::pair<int32_t, int32_t>> longRun(kBatchAndMore, {2, 1});
  longRun.insert(longRun.begin() + 700, {2, -1});  // no cell in the middle of the run
  const struct {
    const char* what;
    std::vector<std::pair<int32_t, int32_t>> points;
    uint32_t before;  // the starting count of cell (2, 1)
  } cases[] = {
      {"a run, another cell, the run again", {{2, 1}, {2, 1}, {0, 0}, {2, 1}}, 0},
      {"runs of points without a cell", {{-1, -1}, {-1, -1}, {2, 3}, {2, 3}, {-1, 0}, {2, 1}}, 0},
      {"beyond the last column, twice", {{7, 1}, {7, 1}, {9, 1}, {4, 1}}, 0},
      {"a run stops at the largest count", {{2, 1}, {2, 1}, {2, 1}}, kMaxCount - 1},
      {"a run longer than a batch", longRun, 5},
  };
  InstallSignalDisplayFactory(std::make_unique<cScriptedFactory>());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Make(kColumns, kRows);
    Record(0, {0})->RecreateDisplay();
    std::vector<uint32_t> expected(static_cast<size_t>((kColumns + 1) * kRows), 0);
    std::fill(db_->Cells(), db_->Cells() + expected.size(), 0u);
    db_->Cells()[2 * kRows + 1] = expected[2 * kRows + 1] = c.before;
    int32_t hits = 0;
    for (const auto& [x, y] : c.points) {
      if (x < 0 || y < 0 || y >= kRows) continue;
      ++hits;
      uint32_t& e = expected[static_cast<size_t>(std::min(x, kColumns) * kRows + y)];
      if (e < kMaxCount) ++e;
    }
    g_points = c.points;
    uint32_t largest = 0;
    EXPECT_EQ(AccumulateDatabaseHits(0, &largest), hits);
    EXPECT_EQ(std::vector<uint32_t>(db_->Cells(), db_->Cells() + expected.size()), expected);
    EXPECT_EQ(largest, *std::max_element(expected.begin(), expected.end()));
  }
}

// Crossing-number test of a cell centre against a polygon of cell corners.
bool DbProfilesInside(const std::vector<std::pair<double, double>>& poly, double x, double y) {
  bool in = false;
  for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
    const auto [xi, yi] = poly[i];
    const auto [xj, yj] = poly[j];
    if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) in = !in;
  }
  return in;
}

TEST_F(DbProfiles, RegionTallyMatchesAPointInPolygonCount) {
  constexpr int32_t kColumns = 60, kRows = 40;
  Make(kColumns, kRows);
  cScopeSignal* src = Record(0, {0});
  InstallSignalDisplayFactory(std::make_unique<cScriptedFactory>());
  src->RecreateDisplay();
  // Two overlapping polygons in regions 1 and 4.
  const std::vector<std::vector<std::pair<double, double>>> polygons = {
      {{5, 5}, {40, 8}, {22, 30}}, {{20, 2}, {55, 2}, {55, 35}, {30, 20}}};
  const int32_t regions[] = {1, 4};
  const sRegionMapView map{db_->RegionMap().data(), kColumns, kRows};
  ClearRegionMap(map);
  for (size_t k = 0; k < polygons.size(); ++k) {
    std::vector<sMaskPixel> px;
    for (auto [x, y] : polygons[k]) px.push_back({static_cast<int32_t>(x), static_cast<int32_t>(y)});
    px.push_back(px.front());
    RasterizePixels(regions[k], px.data(), static_cast<int32_t>(px.size()), map,
                    sScreenRect{static_cast<int16_t>(kRows - 1), 0, 0, static_cast<int16_t>(kColumns - 1), 0.0f, 0.0f});
  }
  // A trace through every cell; the cells on an outline may go either way and are left out.
  g_points.clear();
  uint32_t expected[2] = {}, expectedTotal = 0;
  for (int32_t c = 0; c < kColumns; ++c)
    for (int32_t r = 0; r < kRows; ++r) {
      const double x = c + 0.5, y = r + 0.5;
      bool nearEdge = false;
      for (const auto& poly : polygons)
        for (double dx : {-2.0, -1.0, 0.0, 1.0, 2.0})
          for (double dy : {-2.0, -1.0, 0.0, 1.0, 2.0})
            nearEdge = nearEdge || DbProfilesInside(poly, x + dx, y + dy) != DbProfilesInside(poly, x, y);
      if (nearEdge) continue;
      g_points.push_back({c, r});
      bool any = false;
      for (size_t k = 0; k < polygons.size(); ++k)
        if (DbProfilesInside(polygons[k], x, y)) {
          ++expected[k];
          any = true;
        }
      expectedTotal += any ? 1 : 0;
    }
  g_points.push_back({-1, 3});  // no cell
  db_->RegionCounters() = {};
  EXPECT_EQ(TallyRegionMaskBits(0), static_cast<int32_t>(g_points.size()) - 1);
  EXPECT_GT(expected[0], 50u);
  EXPECT_EQ(db_->RegionCounters().region[1], expected[0]);
  EXPECT_EQ(db_->RegionCounters().region[4], expected[1]);
  EXPECT_EQ(db_->RegionCounters().total, expectedTotal);
  EXPECT_EQ(db_->RegionCounters().region[0], 0u);
}

TEST_F(DbProfiles, DatabasePeakIsTheLargestCount) {
  Make(4, 3);
  sMeasInstance in;
  in.source = g_pSignalMgr->Database()->GetId();
  struct sCase {
    uint32_t largest;
    int32_t status;
  } cases[] = {{0, 24}, {1, 0}, {kMaxCount, 0}};
  for (const sCase& c : cases) {
    db_->SetLargestCount(c.largest);
    int32_t status = -1;
    double value = -1.0;
    ComputeDatabasePeak(&in, &status, &value, 0);
    EXPECT_EQ(status, c.status) << c.largest;
    EXPECT_EQ(value, c.largest);
  }
  in.source = 0;  // a channel is no database
  int32_t status = -1;
  double value = -1.0;
  ComputeDatabasePeak(&in, &status, &value, 0);
  EXPECT_EQ(status, 24);
}

TEST_F(DbProfiles, ProfilesOfABand) {
  Make(3, 4);
  Cell(0, 0) = 1;
  Cell(1, 0) = 2;
  Cell(2, 3) = 5;
  Cell(1, 2) = kMaxCount;
  Cell(2, 2) = kMaxCount;  // row 2 sums above the maximum
  const sDatabaseView v = DatabaseViewOf(db_);
  struct sCase {
    const char* name;
    bool rows;
    int32_t firstColumn, columns, bottomRow, rowCount;
    std::vector<uint32_t> out;
    int32_t flag;
    double largest, total;
  } cases[] = {
      {"rows over all columns", true, 0, 3, 0, 4, {3, 99, kMaxCount, 5}, 1, 5, 3 + kMaxCount + 5.0},
      {"a band of no columns", true, 0, 0, 0, 2, {99, 99}, 1, 0, 0},
      {"a band past the grid reads what is inside",
       true,
       2,
       5,
       2,
       4,
       {kMaxCount, 5, 99, 99},
       1,
       kMaxCount,
       kMaxCount + 5.0},
      {"columns over the bottom row", false, 0, 3, 0, 1, {1, 2, 99}, 1, 2, 3},
      {"columns over a band below the grid", false, 0, 2, -3, 2, {99, 99}, 1, 0, 0},
      {"column 1 over all rows saturates", false, 1, 1, 0, 4, {kMaxCount}, 0, 0, kMaxCount},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint32_t> out(c.out.size());
    const sProfileTotals t = c.rows ? SumDatabaseRows(v, c.firstColumn, c.columns, c.bottomRow,
                                                      c.rowCount, 99, out.data())
                                    : SumDatabaseColumns(v, c.firstColumn, c.columns, c.bottomRow,
                                                         c.rowCount, 99, out.data());
    EXPECT_EQ(out, c.out);
    EXPECT_EQ(t.flag, c.flag);
    EXPECT_DOUBLE_EQ(t.largest, c.largest);
    EXPECT_DOUBLE_EQ(t.total, c.total);
  }
}

TEST_F(DbProfiles, AWideBandSaturatesInsteadOfWrapping) {
  // 2100 full cells in one row sum past 32 bits.
  Make(2100, 1);
  for (int32_t c = 0; c < 2100; ++c) Cell(c, 0) = kMaxCount;
  uint32_t out = 0;
  const sProfileTotals t = SumDatabaseRows(DatabaseViewOf(db_), 0, 2100, 0, 1, 0, &out);
  EXPECT_EQ(out, kMaxCount);
  EXPECT_DOUBLE_EQ(t.total, kMaxCount);
}

TEST_F(DbProfiles, StatisticsOfADatabase) {
  Make(2, 4);
  Cell(0, 1) = 3;
  Cell(1, 1) = 1;
  Cell(1, 3) = 2;
  db_->SetLargestCount(3);
  sMeasKernelInstance in;
  in.source = db_->GetId();
  int32_t status = 0;
  double value = 0;
  DatabaseHistogramStatistics(in, &status, &value, 0);
  EXPECT_EQ(g_MeasScratch.censusStatus, 0);
  EXPECT_EQ(g_ProfileBuffer.source, db_->GetId());
  EXPECT_EQ(g_ProfileBuffer.counts[1], 4u);
  EXPECT_EQ(g_ProfileBuffer.counts[3], 2u);
  EXPECT_FLOAT_EQ(g_HistogramResults.totalHits, 6.0f);
  EXPECT_EQ(g_HistogramResults.peak, 4);

  // Too few hits: 17, and the profile is left as it was.
  g_ProfileBuffer.counts[1] = 77;
  g_DatabaseMinimumHits = 4;
  DatabaseHistogramStatistics(in, &status, &value, 0);
  EXPECT_EQ(g_MeasScratch.censusStatus, 17);
  EXPECT_EQ(g_ProfileBuffer.counts[1], 77u);
  g_DatabaseMinimumHits = 0;

  // Not exactly one channel.
  InstallDatabaseAnalysisNeighbours(std::make_unique<cTwoChannels>());
  DatabaseHistogramStatistics(in, &status, &value, 0);
  EXPECT_EQ(g_MeasScratch.censusStatus, 33);
  InstallDatabaseAnalysisNeighbours(nullptr);

  // No hits, and no cells at all.
  db_->ClearDatabase();
  DatabaseHistogramStatistics(in, &status, &value, 0);
  EXPECT_EQ(g_MeasScratch.censusStatus, 24);
  ASSERT_TRUE(db_->SetDatabaseSize(0, 0));
  DatabaseHistogramStatistics(in, &status, &value, 0);
  EXPECT_EQ(g_MeasScratch.censusStatus, 24);
}

TEST_F(DbProfiles, ScalingFollowsTheLargestCount) {
  Make(2, 2);
  Cell(0, 0) = 10;
  Cell(1, 1) = 3;
  db_->Cells()[2 * 2] = 50;  // the spare column is not scaled
  ScaleDatabase(*db_, 0.5);
  EXPECT_EQ(Cell(0, 0), 5u);
  EXPECT_EQ(Cell(1, 1), 1u);
  EXPECT_EQ(db_->Cells()[4], 50u);
  EXPECT_EQ(db_->LargestCount(), 5u);
}

TEST_F(DbProfiles, HistogramRecordOperations) {
  constexpr int32_t kHole = 0x7A000000;
  cScopeSignal* h = Record32(0, {0, 0, 3, kHole, 5, 0}, kFormatSigned32, 5);
  int32_t first = -1, last = -1;
  FindOccupiedRange(*h, &last, &first);
  EXPECT_EQ(first, 2);
  EXPECT_EQ(last, 4);
  FillHistogramHoles(*h);
  FindOccupiedRange(*h, &last, &first);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(last, 5);

  cScopeSignal* m = Record32(0, {1, 9, 2, 8, 3}, kFormatSigned32, 5);
  const auto* bins =
      reinterpret_cast<const int32_t*>(m->GetBufferMgr()->GetTypedBuffer(kMainRecord));
  MedianSmoothHistogram(*m, 2);  // n below the width: nothing
  EXPECT_EQ(bins[1], 9);
  MedianSmoothHistogram(*m, 4);  // two bins from bin 1, from the unsmoothed neighbours
  EXPECT_EQ(bins[1], 2);
  EXPECT_EQ(bins[2], 8);
  EXPECT_EQ(bins[3], 8);
}

TEST_F(DbProfiles, ProfileRoutines) {
  //                           0  1  2  3  4  5  6  7  8  9 10 11 12 13 14 15 16 17 18 19 20
  const std::vector<uint32_t> v{0, 5, 9, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 3, 2, 0};
  sProfileRun run;
  ASSERT_TRUE(FindRun(v, 1.0, 0, 20, 0.0, &run));
  EXPECT_EQ(run.first, 1);
  EXPECT_EQ(run.last, 3);
  EXPECT_EQ(run.peakIndex, 2);
  EXPECT_DOUBLE_EQ(run.sum, 19.0);
  // A gap of more than nine ends a run; a weak run is passed over for the floor.
  ASSERT_TRUE(FindRun(v, 1.0, 4, 20, 0.0, &run));
  EXPECT_EQ(run.first, 17);
  EXPECT_FALSE(FindRun(v, 1.0, 4, 20, 3.0, &run));
  EXPECT_FALSE(FindRun(v, 1.0, 4, 16, 0.0, &run));
  // A gap of nine joins two runs.
  const std::vector<uint32_t> joined{4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4};
  ASSERT_TRUE(FindRun(joined, 1.0, 0, 10, 0.0, &run));
  EXPECT_EQ(run.last, 10);

  double mean = 0, dev = 0;
  HistogramMeanDev(v, 1, 3, &mean, &dev);
  EXPECT_DOUBLE_EQ(mean, 2.0);
  EXPECT_NEAR(dev, std::sqrt(10.0 / 18.0), 1e-12);
  HistogramMeanDev(v, 4, 10, &mean, &dev);
  EXPECT_EQ(mean, 0.0);
  EXPECT_EQ(dev, 0.0);
  const std::vector<uint32_t> one{0, 1, 0};
  HistogramMeanDev(one, 0, 2, &mean, &dev);
  EXPECT_EQ(mean, 1.0);
  EXPECT_EQ(dev, 0.0);

  double peak = 0;
  ASSERT_TRUE(RangeMeanAndPeak(v, 0, 5, 3.0, &mean, &peak));
  EXPECT_DOUBLE_EQ(mean, 19.0 / 3.0);  // the empty ends are left out
  EXPECT_DOUBLE_EQ(peak, 3.0);
  EXPECT_FALSE(RangeMeanAndPeak(v, 4, 16, 3.0, &mean, &peak));

  EXPECT_EQ(HalfSumIndex(v, 0, 26.0), 2);
  EXPECT_EQ(HistogramPercentileBin(v, 0, 26.0, 95.0), 19);
  EXPECT_EQ(HistogramPercentileBin(v, 17, 7.0, 50.0), 18);
}

}  // namespace
