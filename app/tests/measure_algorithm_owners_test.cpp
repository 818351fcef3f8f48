// What the application installs for the measurement algorithms, through the real owners: the
// colour-grade database's "V min" and "V max", and the refinement of short edges' crossings on
// the reconstruction filter.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "app/measure_wiring.h"
#include "math/filters.h"
#include "math/recon_filter.h"
#include "measure/crossing_times.h"
#include "measure/edge_lists.h"
#include "measure/meas_iterators.h"
#include "measure/tests/meas_record_fixture.h"
#include "measure/top_base.h"
#include "signals/data_desc.h"

namespace measure_algorithm_owners_test {

constexpr uint32_t kRefinable = 0x800;

// A sine of 5 samples a period on source 0, refinable, with thresholds at -500, 0 and 500 codes
// and the edge tables cleared; returns the source.
constexpr double kPeriod = 5.0, kAmplitude = 1000.0, kPhase = 0.3;
constexpr int32_t kSinePoints = 160;
std::vector<int16_t> ShortSine() {
  std::vector<int16_t> codes(kSinePoints);
  for (int32_t i = 0; i < kSinePoints; ++i)
    codes[i] = static_cast<int16_t>(
        std::lround(kAmplitude * std::sin(2 * M_PI * (i + kPhase) / kPeriod)));
  return codes;
}

class MeasureAlgorithmOwners : public cMeasRecordTest {
 protected:
  cScopeSignal* SineSource(const std::vector<int16_t>& codes) {
    cScopeSignal* s = Record(0, codes);
    SymmetricPassLevels(500);
    ClearEdgeTables();
    SetFlags(s, kSignalCensusDone | kRefinable);
    return s;
  }
  void SetUp() override {
    cMeasRecordTest::SetUp();
    InstallMeasureAlgorithmContracts();
  }
  void TearDown() override {
    InstallEdgeFindingNeighbours(nullptr);
    InstallCrossingRefiner(sCrossingRefiner{});
    InstallKind7Routines(sKind7Routines{});
    SetMainReconFilter(nullptr);
    ClearEdgeTables();
    if (sEdgeList* l = ActiveEdgeList()) l->risingCount = l->fallingCount = 0;
    g_MeasPassState = sMeasPassState{};
    cMeasRecordTest::TearDown();
  }
};

TEST_F(MeasureAlgorithmOwners, TheDatabasesLevelExtremesAreTheMinMaxStepsRows) {
  cDatabaseSignal* db = EyeDatabase(4, 8, {0.01, 0.0, 1e-3, 0.0});
  ASSERT_NE(db, nullptr);
  struct sCase {
    const char* what;
    int32_t status;  // of both extremes in the scratch
    int32_t expected;
  } cases[] = {
      {"both found", 0, 0},
      {"questionable", 1, 1},
      {"nothing counted", 23, 23},
  };
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.what);
    sMeasScratch& m = g_MeasScratch;
    m.vMinStatus = m.vMaxStatus = c.status;
    m.vMin = -0.25f;
    m.vMax = 0.5f;
    sMeasKernelInstance in;
    in.source = db->GetId();
    int32_t status = -99;
    double value = 0.0;
    ComputeVMin(in, &status, &value, 1);
    EXPECT_EQ(status, c.expected);
    if (c.expected < 4) {
      EXPECT_DOUBLE_EQ(value, -0.25);
    }
    status = -99;
    ComputeVMax(in, &status, &value, 1);
    EXPECT_EQ(status, c.expected);
    if (c.expected < 4) {
      EXPECT_DOUBLE_EQ(value, 0.5);
    }
  }
}

// Every source keeps its full-record list.
class cFullRecordNeighbours : public cEdgeFindingNeighbours {
 public:
  bool NeedsFullRecord(int32_t) override { return true; }
};

TEST_F(MeasureAlgorithmOwners, AShortEdgesCrossingIsRefinedOnTheReconstructionFilter) {
  InstallEdgeFindingNeighbours(std::make_unique<cFullRecordNeighbours>());
  cReconFilter filter(1, 0, nullptr, 0);
  SetMainReconFilter(&filter);
  // A sine of 5 samples a period: its rising edge crosses the band in under a sample,
  // where the straight line between two samples misses the crossing by a tenth of a sample; the
  // filter's passband takes a little of the sine's height, so the refined crossing comes closer
  // without being exact.
  SineSource(ShortSine());
  sMeasKernelInstance in;
  in.source = 0;
  int32_t status = 0;
  double value = 0.0;
  FindEdges(in, &status, &value, 1);

  // The third rising edge, away from the record's ends. The sine is at 500 codes a twelfth of a
  // period after each rising zero; the true crossing is the one nearest the position found.
  constexpr uint32_t kEdge = 3;
  auto truthNear = [&](double position) {
    const double first = kPeriod / 12.0 - kPhase;
    return first + kPeriod * std::round((position - first) / kPeriod);
  };
  auto crossing = [](bool refine) {
    int32_t st = 99;
    double position = -1.0, level = 0.0;
    FindCrossing(0, 0, 1, kEdge, kLevelUpper, 2, kNoTimeKey, false, 0, refine, &st, &position,
                 &level, nullptr);
    EXPECT_EQ(st, 0);
    return position;
  };
  const double linear = crossing(false);
  ClearEdgeTables();
  FindEdges(in, &status, &value, 1);
  const double refined = crossing(true);
  const double truth = truthNear(linear);
  EXPECT_GT(linear, kPeriod);
  EXPECT_NE(refined, linear);
  EXPECT_LT(std::fabs(refined - truth), std::fabs(linear - truth))
      << "linear " << linear << " refined " << refined << " truth " << truth;
}

// In jitter mode the edges count in the kept full record, which the crossing gets as its
// descriptor, while the source's own record may hold another stretch (the displayed one): the
// refinement searches the record the edges count in.
TEST_F(MeasureAlgorithmOwners, TheRefinementSearchesTheRecordTheEdgesCountIn) {
  InstallEdgeFindingNeighbours(std::make_unique<cFullRecordNeighbours>());
  cReconFilter filter(1, 0, nullptr, 0);
  SetMainReconFilter(&filter);
  const std::vector<int16_t> codes = ShortSine();
  cScopeSignal* s = SineSource(codes);
  sMeasKernelInstance in;
  in.source = 0;
  int32_t status = 0;
  double value = 0.0;
  FindEdges(in, &status, &value, 1);
  constexpr uint32_t kEdge = 3;
  auto crossing = [](const sSignalDataDesc* desc, int32_t* st) {
    double position = -1.0, level = 0.0;
    FindCrossing(0, 0, 1, kEdge, kLevelMiddle, 2, kNoTimeKey, false, 0, true, st, &position,
                 &level, desc);
    return position;
  };
  int32_t own = 99;
  const double onOwnRecord = crossing(nullptr, &own);
  ASSERT_EQ(own, 0);
  // The same edges, now held in a descriptor's record; the source's own record turns flat.
  ClearEdgeTables();
  FindEdges(in, &status, &value, 1);
  const std::vector<int16_t> full = codes;
  sSignalDataDesc desc;
  desc.count = kSinePoints;
  desc.data = const_cast<int16_t*>(full.data());
  Record(0, std::vector<int16_t>(kSinePoints, 0));
  SetFlags(s, kSignalCensusDone | kRefinable);
  int32_t held = 99;
  const double onHeldRecord = crossing(&desc, &held);
  EXPECT_EQ(held, 0);
  EXPECT_DOUBLE_EQ(onHeldRecord, onOwnRecord);
}

}  // namespace
