// The eye measurements on a small synthetic eye in the colour-grade database: two Gaussian levels
// with transitions that cross at known columns, run in the order of a pass (statistics, min/max,
// top-base, crossing search, eye top-base, crossing spread, the user types).
#include "measure/eye_measurements.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "measure/db_edges.h"
#include "measure/db_neighbours.h"
#include "measure/db_profiles.h"
#include "measure/db_top_base.h"
#include "measure/edge_lists.h"
#include "measure/eye_state.h"
#include "measure/histogram_results.h"
#include "measure/meas_definitions.h"
#include "measure/measurement_settings.h"
#include "measure/tests/meas_record_fixture.h"
#include "measure/top_base.h"
#include "signals/signal_classes.h"

namespace eye_measurements_test {

// Draws an eye diagram as hit counts in a column-by-row database and checks the eye measurements
// on it. Draw fills the cells, Pass runs the preparatory kernels in order, and Run then calls a
// single measurement. The kernels hand results on through globals such as g_CrossingRecord,
// g_EyeTopBase and g_MeasPassState, so a measurement is meaningful after the steps it depends on,
// or after a test has written those records itself. Settings, records and edge tables are put back
// after each test.
constexpr int32_t kColumns = 100;
constexpr int32_t kRows = 200;
constexpr double kIncrement = 0.01;  // volts a row: 0 V is row 50, 1 V row 150
constexpr double kOffset = 0.5;
constexpr double kInterval = 1e-9;  // a column

struct sResult {
  int32_t status = -99;
  double value = 0.0;
};

// How the synthetic eye looks.
struct sEyeShape {
  double low = 0.0, high = 1.0;  // volts
  double spread = 0.05;          // volts, of each level
  std::vector<int32_t> crossings{25, 75};
  std::vector<double> weights{};  // hits of each crossing's transitions relative to the levels
  double edgeColumns = 4.0;       // the tanh width of a transition
};

// Replaces the neighbour that supplies the channel count and the dark calibration. It starts with
// one channel, state 3 and zero for the other fields, and tests change these members to provoke
// the failing statuses.
class cDarkChannel : public cDatabaseAnalysisNeighbours {
 public:
  sDarkCalibration dark{3, 0.0f, 0.0f};
  int32_t channels = 1;
  int32_t DatabaseChannels(int32_t* channel) override {
    *channel = 1;
    return channels;
  }
  bool DarkCalibration(int32_t, sDarkCalibration* out) override {
    *out = dark;
    return true;
  }
};

class EyeMeasurements : public cMeasRecordTest {
 protected:
  void SetUp() override {
    cMeasRecordTest::SetUp();
    db_ = EyeDatabase(kColumns, kRows, {kIncrement, kOffset, kInterval, 0.0});
    ASSERT_NE(db_, nullptr);
    g_MeasurementSettings = sMeasurementSettings{};
    // Tests start with eye type 1; those that need another type change it before or after Pass,
    // depending on whether the search or the measurement is to see it.
    g_MeasurementSettings.mode61 = 1;
    g_MeasurementSettings.window56 = 40;
    g_MeasurementSettings.window57 = 60;
    g_MeasPassState = sMeasPassState{};
  }
  void TearDown() override {
    g_MeasurementSettings = sMeasurementSettings{};
    g_MeasPassState = sMeasPassState{};
    g_CrossingRecord = sCrossingRecord{};
    g_EyeTopBase = sEyeTopBase{};
    g_DatabaseTopBase = sDatabaseTopBase{};
    g_HistogramResults = sHistogramResults{};
    g_EyeMode = 0;
    g_EyeJitterForm = 0;
    ClearEdgeTables();
    // Removes any neighbour a test installed, so later tests do not run with its dark calibration.
    InstallDatabaseAnalysisNeighbours(nullptr);
    cMeasRecordTest::TearDown();
  }

  // Adds a Gaussian of hits around `volts` to column c.
  void AddLevel(int32_t c, double volts, double spread, double weight) {
    // Rows count up from the bottom, with the offset voltage on the middle row: 0 V gives (0 -
    // 0.5) / 0.01 + 100 = 50. The spread converts the same way, 0.05 V to 5 rows.
    const double row = (volts - kOffset) / kIncrement + kRows / 2;
    const double sigma = spread / kIncrement;
    uint32_t* cells = db_->Cells();
    for (int32_t r = 0; r < kRows; ++r) {
      const double z = (r - row) / sigma;
      // Counts under one half round to zero, so at weight 1 a level ends about 3.9 sigma from its
      // centre: 19 rows either side for the default spread of 5 rows.
      const auto n = static_cast<uint32_t>(std::lround(weight * 1000.0 * std::exp(-0.5 * z * z)));
      // Cells are stored column by column with the top row first. Row 50 of column 2 is cell 2 *
      // 200 + 149 = 549. Hits are added, so overlapping levels sum up.
      cells[c * kRows + (kRows - 1 - r)] += n;
    }
  }
  void Draw(const sEyeShape& e) {
    // AddLevel accumulates, so without clearing, a second Draw in the same test would mix two
    // eyes.
    db_->ClearDatabase();
    const double mid = (e.low + e.high) / 2, half = (e.high - e.low) / 2;
    for (int32_t c = 0; c < kColumns; ++c) {
      AddLevel(c, e.low, e.spread, 1.0);
      AddLevel(c, e.high, e.spread, 1.0);
      // The transitions of the nearest crossing.
      int32_t nearest = -1;
      // The comparison is strict, so on a tie the earlier crossing wins: with crossings at 25 and
      // 75, column 50 belongs to 25.
      for (size_t k = 0; k < e.crossings.size(); ++k)
        if (nearest < 0 || std::abs(c - e.crossings[k]) < std::abs(c - e.crossings[nearest]))
          nearest = static_cast<int32_t>(k);
      // Without crossings the eye is just two flat levels.
      if (nearest < 0) continue;
      const double w = nearest < static_cast<int32_t>(e.weights.size()) ? e.weights[nearest] : 1.0;
      // t runs from -1 to 1 through 0 at the crossing. The two traces below mirror each other, so
      // they meet at the middle voltage there and have covered 76 % of the way to the levels
      // edgeColumns further on.
      const double t = std::tanh((c - e.crossings[nearest]) / e.edgeColumns);
      AddLevel(c, mid + half * t, e.spread, w);
      AddLevel(c, mid - half * t, e.spread, w);
    }
    uint32_t largest = 0;
    // The cells were written directly, so the largest count has to be worked out and stored here.
    for (int32_t i = 0; i < kColumns * kRows; ++i) largest = std::max(largest, db_->Cells()[i]);
    db_->SetLargestCount(largest);
  }
  sMeasKernelInstance In(int32_t markers = 0) const {
    sMeasKernelInstance in;
    in.source = db_->GetId();
    in.markersLinked = markers;
    return in;
  }
  using tHistFn = int32_t (*)(const sMeasKernelInstance&, int32_t*, double*, int32_t);
  sResult Run(tHistFn fn) {
    sResult r;
    fn(In(), &r.status, &r.value, 1);
    return r;
  }
  // The pass up to the eye top-base and the crossing spread.
  void Pass() {
    // The individual statuses and values are overwritten from call to call; tests read the outcome
    // from the global records. The order matters because later kernels build on what earlier ones
    // stored.
    sResult r;
    DatabaseHistogramStatistics(In(), &r.status, &r.value, 1);
    ComputeMeasMinMax(In(), &r.status, &r.value, 1);
    ComputeTopBase(In(), &r.status, &r.value, 1);
    ComputeEyeCrossings(In(), &r.status, &r.value, 1);
    ComputeEyeTopBase(In(), &r.status, &r.value, 1);
    ComputeCrossingSpread(In(), &r.status, &r.value, 1);
  }
  cDatabaseSignal* db_ = nullptr;
};

TEST_F(EyeMeasurements, AnEyeOfTypeOne) {
  Draw(sEyeShape{});
  Pass();
  const sCrossingRecord& x = g_CrossingRecord;
  ASSERT_EQ(x.status, 0);
  ASSERT_EQ(x.count, 2);
  EXPECT_NEAR(x.crossings[0].centre, 25, 1);
  EXPECT_NEAR(x.crossings[1].centre, 75, 1);
  EXPECT_NEAR(x.row, 100, 1);
  ASSERT_EQ(g_EyeTopBase.status, 0);
  EXPECT_NEAR(g_EyeTopBase.top, 1.0, kIncrement);
  EXPECT_NEAR(g_EyeTopBase.base, 0.0, kIncrement);

  const sResult height = Run(EyeHeight);
  EXPECT_EQ(height.status, 0);
  // Three spreads come off each level: (1.0 - 3 * 0.05) - (0.0 + 3 * 0.05) = 0.7 V.
  EXPECT_NEAR(height.value, 0.7, kIncrement);
  const sResult q = Run(EyeQFactor);
  EXPECT_EQ(q.status, 0);
  // The distance of the levels over the sum of their spreads: 1.0 / (0.05 + 0.05) = 10.
  EXPECT_NEAR(q.value, 10.0, 0.5);
  const sResult crossing = Run(EyeCrossingPercent);
  EXPECT_EQ(crossing.status, 0);
  EXPECT_NEAR(crossing.value, 50.0, 1.01);  // the crossing row is whole: within a row
  const sResult period = Run(EyePeriod);
  EXPECT_EQ(period.status, 0);
  EXPECT_NEAR(period.value, 50 * kInterval, 2 * kInterval);
  const sResult width = Run(EyeWidth);
  EXPECT_EQ(width.status, 0);
  // The crossings are 50 columns apart and three spreads are taken off at either side.
  EXPECT_NEAR(width.value, (50 - 6 * x.spread) * kInterval, 2 * kInterval);
  const sResult jitter = Run(EyeJitter);
  EXPECT_EQ(jitter.status, 0);
  EXPECT_NEAR(jitter.value, x.spread * kInterval, 1e-15);
  // Form 1 reports six spreads, form 0 a single one. The spread kernel called below still gives a
  // single spread with form 1 set.
  g_EyeJitterForm = 1;
  EXPECT_NEAR(Run(EyeJitter).value, 6 * x.spread * kInterval, 1e-15);
  EXPECT_NEAR(Run(ComputeCrossingSpread).value, x.spread * kInterval, 1e-15);
}

TEST_F(EyeMeasurements, TheWrongEyeType) {
  Draw(sEyeShape{});
  Pass();
  // Changed after a good pass with type 1, so the records are valid and the statuses below come
  // from the type alone.
  g_MeasurementSettings.mode61 = 3;
  for (tHistFn fn : {EyeHeight, EyeQFactor, EyeCrossingPercent, EyeWidth})
    EXPECT_EQ(Run(fn).status, kEyeWrongType);
  InstallDatabaseAnalysisNeighbours(std::make_unique<cDarkChannel>());
  EXPECT_EQ(Run(EyeExtinctionRatio).status, kEyeWrongType);
  g_MeasurementSettings.mode61 = 2;
  // With type 2 the jitter reports that there is no eye, not that the type is wrong.
  EXPECT_EQ(Run(EyeJitter).status, kEyeNone);
}

TEST_F(EyeMeasurements, ABandUnderTwentyThreeRowsHasNoEye) {
  sEyeShape e;
  e.high = 0.2;  // lobes about 20 rows apart
  // One row of spread keeps the two lobes narrow, so the rows between them form a clear band.
  e.spread = 0.01;
  Draw(e);
  Pass();
  // Confirms the drawing really gives a band under the limit; otherwise the statuses below would
  // prove nothing.
  ASSERT_LT(g_DatabaseTopBase.topFirst - g_DatabaseTopBase.baseLast, 23);
  EXPECT_EQ(g_CrossingRecord.status, kEyeNone);
  EXPECT_EQ(Run(EyeWidth).status, kEyeNone);
  EXPECT_EQ(Run(EyePeriod).status, kEyeNone);
}

TEST_F(EyeMeasurements, HumpsNearEitherEndAreNeverCrossings) {
  sEyeShape e;
  e.crossings = {3, 50, 97};
  // Narrow transitions keep the outer humps close to columns 3 and 97, clear of the one in the
  // middle.
  e.edgeColumns = 1.0;
  Draw(e);
  Pass();
  const sCrossingRecord& x = g_CrossingRecord;
  ASSERT_GE(x.count, 1);
  EXPECT_NEAR(x.crossings[0].centre, 50, 1);
  EXPECT_EQ(x.count, 1);  // none is added either
  EXPECT_EQ(x.status, 1);
  // A width needs two crossings, and one was found.
  EXPECT_EQ(Run(EyeWidth).status, kEyeNone);
}

TEST_F(EyeMeasurements, EyeTypeThreeDropsAWeakFirstCrossing) {
  sEyeShape e;
  e.crossings = {20, 50, 80};
  // The first crossing has half the transition hits of the others. Once it is dropped, the one at
  // column 50 moves to index 0.
  e.weights = {0.5, 1.0, 1.0};
  Draw(e);
  // Set before Pass, because the weak crossing is dropped during the search.
  g_MeasurementSettings.mode61 = 3;
  Pass();
  const sCrossingRecord& x = g_CrossingRecord;
  ASSERT_GE(x.count, 2);
  EXPECT_NEAR(x.crossings[0].centre, 50, 1);
  EXPECT_NEAR(x.crossings[1].centre, 80, 1);
}

TEST_F(EyeMeasurements, ExtinctionRatio) {
  auto owned = std::make_unique<cDarkChannel>();
  // Installing hands over ownership. The raw pointer is kept so the test can go on changing the
  // calibration, and it is valid while this neighbour stays installed.
  cDarkChannel* n = owned.get();
  InstallDatabaseAnalysisNeighbours(std::move(owned));
  g_EyeTopBase = sEyeTopBase{};
  g_EyeTopBase.status = 0;
  // Levels of 1.0 and 0.1 are chosen so that the three forms agree: 1 / 0.1 = 10, 10 * log10(10) =
  // 10 dB and 0.1 / 1 = 10 %. The mirrored case divides -1.0 by -0.1.
  struct sCase {
    const char* name;
    float top, base, dark;
    int32_t rule;
    int32_t status;
    double value;
  } cases[] = {
      {"ratio", 1.0f, 0.1f, 0.0f, 12, 0, 10.0},
      {"decibel", 1.0f, 0.1f, 0.0f, 7, 0, 10.0},
      {"percent", 1.0f, 0.1f, 0.0f, 8, 0, 10.0},
      {"both below the dark level: the mirror", -0.1f, -1.0f, 0.0f, 12, 0, 10.0},
      {"a level on the dark level", 1.0f, 0.0f, 0.0f, 12, 32, 0.0},
      {"levels on both sides of it", 1.0f, -0.1f, 0.0f, 12, 32, 0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    g_EyeTopBase.top = c.top;
    g_EyeTopBase.base = c.base;
    n->dark.darkLevel = c.dark;
    g_MeasurementSettings.code60 = c.rule;
    const sResult r = Run(EyeExtinctionRatio);
    EXPECT_EQ(r.status, c.status);
    if (c.status == 0) {
      EXPECT_NEAR(r.value, c.value, 1e-4);
    }
  }
  // The last case left the base at -0.1, which would itself give status 32 and hide the causes
  // tested next.
  g_EyeTopBase.top = 1.0f;
  g_EyeTopBase.base = 0.1f;
  // Dark calibration not valid, or taken at another temperature.
  n->dark.state = 2;
  EXPECT_EQ(Run(EyeExtinctionRatio).status, 32);
  n->dark.state = 3;
  n->dark.temperature = 2.5f;
  EXPECT_EQ(Run(EyeExtinctionRatio).status, 32);
  // 1.5 is accepted where 2.5 was refused, so the limit lies between them.
  n->dark.temperature = 1.5f;
  EXPECT_EQ(Run(EyeExtinctionRatio).status, 0);
  // Not exactly one channel.
  n->channels = 2;
  EXPECT_EQ(Run(EyeExtinctionRatio).status, kEyeChannelCount);
}

TEST_F(EyeMeasurements, DatabaseTopBaseStatuses) {
  sEyeShape e;
  e.high = 1.99;  // the top level's lobe reaches the top row
  Draw(e);
  Pass();
  EXPECT_EQ(g_DatabaseTopBase.status, 20);
  EXPECT_EQ(g_MeasPassState.topStatus, kMeasUncertain);
  // The same shape with the top level back at row 150 has to bring the status back to 0.
  e.high = 1.0;
  Draw(e);
  Pass();
  EXPECT_EQ(g_DatabaseTopBase.status, 0);
}

TEST_F(EyeMeasurements, TopAndBaseTooCloseInTheEye) {
  sEyeShape e;
  e.low = 0.0;
  e.high = 0.09;  // centroids 9 rows apart
  e.spread = 0.01;
  // No transitions are drawn, so just the two levels shape the histogram.
  e.crossings = {};
  Draw(e);
  g_MeasurementSettings.mode61 = 0;
  Pass();
  // Without an eye type the window is the whole database once the crossing record allows it.
  g_CrossingRecord.status = 0;
  sResult r;
  ComputeEyeTopBase(In(), &r.status, &r.value, 1);
  // The kernel's own status reports waiting, while the actual reason is stored in g_EyeTopBase,
  // where EyeHeight picks it up.
  EXPECT_EQ(r.status, kMeasWaitingForPartner);
  EXPECT_EQ(g_EyeTopBase.status, kEyeTooClose);
  EXPECT_EQ(Run(EyeHeight).status, kEyeTooClose);
}

TEST_F(EyeMeasurements, EdgesDutyCycleDistortionAndTheSingleEdgeCrossing) {
  Draw(sEyeShape{});
  Pass();
  // Thresholds at 10 and 90 % of the eye and the middle on the crossing row, in rows.
  sMeasPassState& p = g_MeasPassState;
  p.lowerLevel = 60;
  p.middleLevel = g_CrossingRecord.row;
  p.upperLevel = 140;
  p.thresholdStatus = 0;
  sResult r;
  FindEyeEdges(In(), &r.status, &r.value, 1);
  ASSERT_NE(p.firstEdgeSlope, kSlopeNone);
  // The symmetric eye: its rise and fall cross the middle together.
  const sResult time = Run(EyeDutyCycleDistortion);
  EXPECT_EQ(time.status, 0);
  EXPECT_NEAR(time.value, 0.0, 2 * kInterval);
  g_MeasurementSettings.code64 = 8;
  const sResult percent = Run(EyeDutyCycleDistortion);
  EXPECT_EQ(percent.status, 0);
  // Two columns out of a period of 50 are 4 %, the same tolerance as for the time form.
  EXPECT_NEAR(percent.value, 0.0, 4.0);
  g_MeasurementSettings.mode61 = 3;
  EXPECT_EQ(Run(EyeDutyCycleDistortion).status, kEyeWrongType);
  // The type goes back to 1 so that status 5 below can come from the emptied edge tables alone.
  g_MeasurementSettings.mode61 = 1;
  ClearEdgeTables();
  EXPECT_EQ(Run(EyeDutyCycleDistortion).status, 5);

  FindEyeEdges(In(), &r.status, &r.value, 1);
  // Emptied so that the values checked below must have been rebuilt from the edges. The middle
  // level was copied to the pass state earlier and is still there.
  g_CrossingRecord = sCrossingRecord{};
  ComputeSingleEdgeCrossing(In(), &r.status, &r.value, 1);
  EXPECT_EQ(r.status, kMeasWaitingForPartner);
  EXPECT_EQ(g_CrossingRecord.status, 0);
  EXPECT_EQ(g_CrossingRecord.row, static_cast<int32_t>(p.middleLevel));
  EXPECT_NEAR(g_CrossingRecord.crossings[0].centre, 25, 1);
  EXPECT_GT(g_CrossingRecord.spread, 0.0f);
}

TEST_F(EyeMeasurements, OptionHooks) {
  using tHook = int32_t (*)(int32_t, int32_t*, int32_t*, int32_t*, int32_t*, int32_t*, int32_t*,
                            int32_t*, int32_t*, int32_t, sMeasEdgeSettings*, sMeasEdgeSettings*);
  auto run = [](tHook hook, int32_t load, int32_t option, int32_t type) {
    // The cells are preloaded with the option. Publishing calls pass -1, so any other value read
    // back was written by the hook.
    int32_t s1 = 0, s2 = 0, s3 = 0, c[5] = {option, option, option, option, option};
    hook(load, &s1, &c[0], &s2, &c[1], &s3, &c[2], &c[3], &c[4], type, nullptr, nullptr);
    return std::pair<int32_t, int32_t>(c[0], c[1]);
  };
  sMeasurementSlot& slot = g_MeasurementSettings.active.slots[2];
  // The hook works on slots that are in use and of its kind; this one supplies the option when
  // load is 0 and is checked again after publishing.
  slot.inUse = 1;
  slot.w.kind = 95;
  slot.w.option = 0;
  struct sCase {
    int32_t form, rule;
  } forms[] = {{0, 12}, {1, 7}, {2, 8}};
  // The rules match those in the extinction ratio test: 12 for the ratio, 7 for decibels and 8 for
  // percent.
  for (const auto& f : forms) {
    SCOPED_TRACE(f.form);
    run(PrepareExtinctionRatioOption, 0, f.form, 95);  // the slot's option becomes the setting
    EXPECT_EQ(g_MeasurementSettings.code60, f.rule);
    const auto cells = run(PrepareExtinctionRatioOption, 1, -1, 95);  // published
    EXPECT_EQ(cells.first, f.form);
    EXPECT_EQ(cells.second, f.form);
    EXPECT_EQ(slot.w.option, f.form);
    EXPECT_EQ(GetMeasDef(95).unitRule, f.rule);
  }
  run(PrepareDutyCycleDistortionOption, 0, 1, 118);
  EXPECT_EQ(g_MeasurementSettings.code64, 8);
  EXPECT_EQ(run(PrepareDutyCycleDistortionOption, 1, -1, 118).first, 1);
  EXPECT_EQ(GetMeasDef(118).unitRule, 8);
  // Storing the option and publishing it are separate calls; the unit rule is checked after both.
  run(PrepareDutyCycleDistortionOption, 0, 0, 118);
  run(PrepareDutyCycleDistortionOption, 1, -1, 118);
  EXPECT_EQ(GetMeasDef(118).unitRule, 1);
  run(PrepareEyeJitterOption, 0, 1, 100);
  EXPECT_EQ(g_EyeJitterForm, 1);
  EXPECT_EQ(run(PrepareEyeJitterOption, 1, -1, 100).second, 1);
  // The loop leaves rule 8 in the definition of type 95, and TearDown does not reset definitions,
  // so it is put back here.
  SetMeasUnitRule(95, 12);
}

}  // namespace
