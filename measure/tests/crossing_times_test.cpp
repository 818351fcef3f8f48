// Crossing times: the bracketing search and interpolation on scripted records, and the crossings
// of edges found by edge finding (thresholds: lower -500, middle 0, upper 500 codes).
#include "measure/crossing_times.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "measure/edge_lists.h"
#include "measure/meas_iterators.h"
#include "measure/tests/meas_record_fixture.h"
#include "measure/top_base.h"

namespace crossing_times_test {

// Checks how a threshold crossing gets its place on a record, from the bare interpolation formulas
// through CrossingNear on planted samples to FindCrossing on edges listed by FindEdges. In the
// edge tests Record writes the samples of source 0, FindAll sets its flags and fills the edge
// lists, and Crossing asks for one level of one numbered edge. FindCrossing depends on what the
// earlier steps left: the thresholds in the pass state, the edge tables, and the installed
// neighbours and refiner. All of that is global, so TearDown resets it after each fixture test.
constexpr int16_t kHighClip = 0x7E00;
constexpr int16_t kLowClip = 0x7C00;
// A hole in the scripted records: the search passes over it, and the bracket grows to the next
// sample that has a value.
constexpr int16_t kNoValue = 0x7A00;
// Source flag that lets a short edge go to the refiner; the same edge without it keeps its linear
// crossing.
constexpr uint32_t kRefinable = 0x800;

TEST(CrossingInterpolation, LinearBetweenTheBracketingSamples) {
  struct sCase {
    sBracket b;
    double level, position;
  } cases[] = {
      {{10, 11, 100, 200}, 150, 10.5},
      {{10, 11, 100, 100}, 100, 10.5},   // equal codes: the midpoint
      {{10, 11, 100, 200}, 250, 10.5},   // outside the pair: the midpoint
      {{10, 11, 200, 100}, 175, 10.25},  // falling
      {{10, 14, 0, 400}, 100, 11.0},
  };
  // The crossing lies at first + width * (level - first code) / (code difference). The falling row
  // gives 10 + (175 - 200) / (100 - 200) = 10.25, and the bracket four samples wide gives 10 + 4 *
  // 100 / 400 = 11.
  for (const sCase& c : cases) EXPECT_DOUBLE_EQ(InterpolateCrossing(c.b, c.level), c.position);
}

TEST(CrossingInterpolation, InterpolationFactorOfASource) {
  struct sCase {
    uint32_t flags, rate;
    int32_t factor;
  } cases[] = {{0, 0x10, 1},     {0x100, 0x10, 16}, {0x100, 0x08, 8},
               {0x100, 0x04, 4}, {0x100, 0x02, 2},  {0x100, 0, 1}};
  // The rate counts only when flag 0x100 is set; then its bit value is the factor itself, and a
  // rate of 0 falls back to 1.
  for (const sCase& c : cases) EXPECT_EQ(InterpolationFactor(c.flags, c.rate), c.factor);
}

// Every source keeps its full-record list.
class cFullRecordNeighbours : public cEdgeFindingNeighbours {
 public:
  bool NeedsFullRecord(int32_t) override { return true; }
};

class CrossingTimes : public cMeasRecordTest {
 protected:
  void SetUp() override {
    cMeasRecordTest::SetUp();
    SymmetricPassLevels(500);
    InstallEdgeFindingNeighbours(std::make_unique<cFullRecordNeighbours>());
    ClearEdgeTables();
  }
  void TearDown() override {
    InstallEdgeFindingNeighbours(nullptr);
    InstallCrossingRefiner(sCrossingRefiner{});
    ClearEdgeTables();
    // The active list may be absent, so its counts are zeroed only when there is one; otherwise
    // the edges of this test would still be counted in the next.
    if (sEdgeList* l = ActiveEdgeList()) l->risingCount = l->fallingCount = 0;
    g_MeasPassState = sMeasPassState{};
    cMeasRecordTest::TearDown();
  }
  // A record of `points` samples with the given codes at the given indexes, -1000 elsewhere.
  static std::vector<int16_t> With(int32_t points, std::vector<std::pair<int32_t, int16_t>> at) {
    std::vector<int16_t> v(points, -1000);
    for (auto [i, c] : at) v[i] = c;
    return v;
  }
  // Status and value of the kernel are dropped, because the tests judge edge finding by the lists
  // it fills. Flags must be set before FindEdges runs.
  void FindAll(cScopeSignal* s, uint32_t flags = kSignalCensusDone) {
    SetFlags(s, flags);
    sMeasKernelInstance in;
    in.source = s->GetId();
    int32_t status = 0;
    double value = 0;
    FindEdges(in, &status, &value, 1);
  }
  // The starting values are ones no test expects, so an output that FindCrossing leaves unwritten
  // makes the test fail.
  struct sCrossing {
    int32_t status = 99;
    double position = -1, level = -1;
  };
  // Looks up an edge found earlier, so FindAll has to come first. With the default time key the
  // edge is chosen by its number, counted from 1.
  static sCrossing Crossing(uint32_t edge, int32_t level, int32_t slope, bool refine = false,
                            double timeKey = kNoTimeKey) {
    sCrossing c;
    FindCrossing(0, 0, 1, edge, level, slope, timeKey, false, 0, refine, &c.status, &c.position,
                 &c.level, nullptr);
    return c;
  }
};

TEST_F(CrossingTimes, BracketingSearches) {
  struct sCase {
    const char* what;
    std::vector<std::pair<int32_t, int16_t>> at;
    double near;
    int32_t status;
    double position;
  } cases[] = {
      {"between two samples", {{10, 100}, {11, 200}}, 10.5, 0, 10.5},
      {"from a whole position", {{10, 100}, {11, 200}}, 11, 0, 10.5},
      {"equal codes", {{10, 150}, {11, 150}}, 10.5, 0, 10.5},
      {"later sample clipped high", {{10, 100}, {11, kHighClip}}, 10.5, 1, 10},
      {"earlier sample clipped low", {{10, kLowClip}, {11, 200}}, 10.5, 1, 11},
      {"both clipped high", {{10, kHighClip}, {11, kHighClip}}, 10.5, kCrossingClippedHigh, 0},
      {"low then high clip", {{10, kLowClip}, {11, kHighClip}}, 10.5, kCrossingClippedLow, 0},
      {"holes passed over", {{10, 100}, {11, kNoValue}, {12, 200}}, 10.5, 0, 11},
      {"beyond the record", {}, 500, kCrossingOutside, 0},
  };
  for (const sCase& c : cases) {
    cScopeSignal* s = Record(0, With(40, c.at));
    SetFlags(s, kSignalCensusDone | kSignalSpecialCodes);
    double position = 0;
    // The level is 150 and the search window is samples 0 to 39. With a hole at 11 the bracket
    // becomes 10 to 12, and 10 + 2 * 50 / 100 gives 11. When one side is clipped, the status is 1
    // and the position is that of the unclipped sample.
    EXPECT_EQ(CrossingNear(0, c.near, 0, 39, 150, &position, nullptr), c.status) << c.what;
    // Rows with a higher status have no crossing, and their position of 0 is just a filler.
    if (c.status < 4) {
      EXPECT_DOUBLE_EQ(position, c.position) << c.what;
    }
  }
}

TEST_F(CrossingTimes, ALongHoleRunWidensTheWindow) {
  std::vector<int16_t> v(400, kNoValue);
  v[10] = 100;
  v[161] = 200;
  Record(0, v);
  double position = 0;
  // Samples 11 to 160 are holes, so the search has to reach 150 samples past the first one. The
  // bracket 10 to 161 then gives 10 + 151 * 0.5 = 85.5.
  EXPECT_EQ(CrossingNear(0, 10.5, 0, 399, 150, &position, nullptr), 0);
  EXPECT_DOUBLE_EQ(position, 85.5);
}

TEST_F(CrossingTimes, TimeFractionsOfStoredWaveforms) {
  for (int32_t kind : {1, 0}) {
    cScopeSignal* s = Record(0, With(40, {{10, 100}, {11, 200}}));
    for (int32_t w = 0; w < 2; ++w) s->SetKind(kind, w);
    cSignalBufferMgr* mgr = s->GetBufferMgr();
    ASSERT_TRUE(mgr->AllocTypedBuffer(5, 80));
    auto* fine = reinterpret_cast<uint16_t*>(mgr->GetTypedBuffer(5));
    // The other fractions must be 0, so that sample 11 stays at exactly 11 and only sample 10
    // moves.
    std::fill(fine, fine + 40, 0);
    // A fraction is in units of 1/65536 sample, so 32768 moves sample 10 to 10.5. The crossing
    // halfway between 10.5 and 11 is 10.75; kind 0 ignores the fractions and gives 10.5.
    fine[10] = 32768;
    double position = 0;
    EXPECT_EQ(CrossingNear(0, 10.5, 0, 39, 150, &position, nullptr), 0);
    EXPECT_DOUBLE_EQ(position, kind == 0 ? 10.5 : 10.75) << kind;
  }
}

TEST_F(CrossingTimes, CrossingsOfEdges) {
  // A rise over five samples, then a fall.
  cScopeSignal* s = Record(0, With(40, {{9, -600},
                                        {10, -200},
                                        {11, 200},
                                        {12, 600},
                                        {13, 1000},
                                        {14, 1000},
                                        {15, 1000},
                                        {16, 600},
                                        {17, -200}}));
  FindAll(s);
  ASSERT_EQ(ActiveEdgeList()->risingCount, 1);
  struct sCase {
    int32_t level, slope;
    double position, threshold;
  } cases[] = {
      {kLevelLower, kSlopeRising, 9.25, -500},   {kLevelMiddle, kSlopeRising, 10.5, 0},
      {kLevelUpper, kSlopeRising, 11.75, 500},   {kLevelMiddle, kSlopeFalling, 16.75, 0},
      {kLevelUpper, kSlopeFalling, 16.125, 500}, {kLevelMiddle, kSlopeBoth, 10.5, 0},
  };
  for (const sCase& c : cases) {
    // The lower crossing is 9 + 100 / 400 = 9.25, and the upper one on the fall is 16 + 100 / 800
    // = 16.125. With both slopes allowed, edge 1 is the rise, as it comes first.
    const sCrossing x = Crossing(1, c.level, c.slope);
    EXPECT_EQ(x.status, 0) << c.level << " " << c.slope;
    EXPECT_DOUBLE_EQ(x.position, c.position) << c.level << " " << c.slope;
    EXPECT_DOUBLE_EQ(x.level, c.threshold);
  }
  // Cached: the crossing is kept in the edge's record and not searched again, even when the
  // samples change under it.
  EXPECT_EQ(GetListEdge(1, kSlopeRising)->refinedMask, 7);
  Record(0, std::vector<int16_t>(40, 0));
  EXPECT_DOUBLE_EQ(Crossing(1, kLevelMiddle, kSlopeRising).position, 10.5);
}

TEST_F(CrossingTimes, RequestsThatCannotBeServed) {
  cScopeSignal* s = Record(0, With(40, {{10, 1000}, {11, 1000}}));
  FindAll(s);
  struct sCase {
    const char* what;
    uint32_t edge;
    int32_t level, slope;
    double timeKey;
    int32_t status;
  } cases[] = {
      {"slope 0", 1, kLevelMiddle, 0, kNoTimeKey, kCrossingBadLevel},
      {"slope 4", 1, kLevelMiddle, 4, kNoTimeKey, kCrossingBadLevel},
      {"level 1", 1, 1, kSlopeRising, kNoTimeKey, kCrossingBadLevel},
      {"level 5", 1, 5, kSlopeRising, kNoTimeKey, kCrossingBadLevel},
      {"eye level", 1, kLevelEye, kSlopeRising, kNoTimeKey, kCrossingNoEye},
      {"edge 0", 0, kLevelMiddle, kSlopeRising, kNoTimeKey, kCrossingNoEdge},
      {"edge beyond the record", 2, kLevelMiddle, kSlopeRising, kNoTimeKey, kCrossingNoEdge},
      {"negative edge number", static_cast<uint32_t>(-1), kLevelMiddle, kSlopeRising, kNoTimeKey,
       kCrossingNoEdge},
      {"a time key not in the tables", 1, kLevelMiddle, kSlopeRising, 3e-6, kCrossingNoEdge},
  };
  for (const sCase& c : cases) {
    const sCrossing x = Crossing(c.edge, c.level, c.slope, false, c.timeKey);
    EXPECT_EQ(x.status, c.status) << c.what;
    // A failed request must write 0 over the starting -1, not leave the position alone.
    EXPECT_EQ(x.position, 0) << c.what;
  }
  // This request would succeed otherwise, so 14 shows that a bad threshold status is handed on
  // unchanged.
  g_MeasPassState.thresholdStatus = 14;
  EXPECT_EQ(Crossing(1, kLevelMiddle, kSlopeRising).status, 14);
}

// A test filter: narrows every bracket to a fixed pair around `position`.
int32_t g_refineCalls = 0;
// The refiner's lambdas capture nothing, so the test steers them and counts their calls through
// these globals.
double g_refinedPair = 0;
uint32_t g_rateFlags = 0;

TEST_F(CrossingTimes, RefinementOfShortEdges) {
  sCrossingRefiner r;
  r.hasFilter = [](int32_t) { return true; };
  r.rateFlags = [](int32_t) { return g_rateFlags; };
  // Ignores the bracket it is given. The pair 9.5 to 9.625 with codes -100 and 100 puts level 0 at
  // 9.5625, while the plain crossing of the short edge is 9.5, so the two results can be told
  // apart.
  r.refine = [](int32_t, const int16_t*, int32_t, int32_t, double, int32_t, sBracket* out) {
    ++g_refineCalls;
    *out = sBracket{g_refinedPair, g_refinedPair + 0.125, -100, 100};
    return 0;
  };
  InstallCrossingRefiner(r);
  struct sCase {
    const char* what;
    std::vector<std::pair<int32_t, int16_t>> at;
    uint32_t flags, rate;
    bool refined;
  } cases[] = {
      {"a short edge", {{10, 1000}, {11, 1000}}, kRefinable, 0, true},
      {"not asked", {{10, 1000}, {11, 1000}}, 0, 0, false},
      {"a factor-16 source", {{10, 1000}, {11, 1000}}, kRefinable | 0x100, 0x10, false},
      {"an edge of ten samples",
       {{5, -480},
        {6, -400},
        {7, -300},
        {8, -200},
        {9, -100},
        {10, 0},
        {11, 100},
        {12, 200},
        {13, 300},
        {14, 400},
        {15, 450},
        {16, 600},
        {17, 1000}},
       kRefinable,
       0,
       false},
  };
  for (const sCase& c : cases) {
    cScopeSignal* s = Record(0, With(40, c.at));
    FindAll(s, kSignalCensusDone | c.flags);
    g_rateFlags = c.rate;
    g_refineCalls = 0;
    g_refinedPair = 9.5;
    // Refinement is requested in each row; what differs is the source flag, the interpolation
    // factor and the length of the edge. The long edge takes about ten samples from -500 to 500.
    const sCrossing x = Crossing(1, kLevelMiddle, kSlopeRising, true);
    EXPECT_EQ(x.status, 0) << c.what;
    EXPECT_EQ(g_refineCalls > 0, c.refined) << c.what;
    if (c.refined) {
      EXPECT_DOUBLE_EQ(x.position, 9.5625) << c.what;
    }
  }

  // A refined crossing not after the previous edge's.
  cScopeSignal* s = Record(0, With(40, {{10, 1000}, {20, 1000}}));
  FindAll(s, kSignalCensusDone | kRefinable);
  g_rateFlags = 0;
  EXPECT_EQ(Crossing(1, kLevelMiddle, kSlopeRising, true).status, 0);
  // The scripted pair is the same for both edges, so edge 2, whose samples rise at 20, would also
  // land at 9.5625. That is not after edge 1 and is refused.
  EXPECT_EQ(Crossing(2, kLevelMiddle, kSlopeRising, true).status, kCrossingRefineFailed);
}

}  // namespace
