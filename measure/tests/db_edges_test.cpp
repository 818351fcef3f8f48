// Edges of the colour-grade database: the walks over node lists of given orders, and the edge
// tables of a synthetic eye.
#include "measure/db_edges.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "measure/crossing_times.h"
#include "measure/edge_lists.h"
#include "measure/eye_state.h"
#include "measure/measurement_settings.h"
#include "measure/tests/meas_record_fixture.h"
#include "measure/top_base.h"
#include "signals/signal_classes.h"

namespace db_edges_test {

constexpr int32_t L = kLevelLower, M = kLevelMiddle, U = kLevelUpper, E = kLevelEye;

tEyeNodes Nodes(std::vector<int32_t> kinds) {
  tEyeNodes n;
  for (size_t i = 0; i < kinds.size(); ++i)
    n.push_back({static_cast<float>(10 * (i + 1)), kinds[i]});
  return n;
}

class DbEdges : public cMeasRecordTest {
 protected:
  void SetUp() override {
    cMeasRecordTest::SetUp();
    g_MeasPassState = sMeasPassState{};
    g_MeasPassState.lowerLevel = 80;
    g_MeasPassState.upperLevel = 120;
  }
  void TearDown() override {
    g_MeasPassState = sMeasPassState{};
    g_MeasurementSettings = sMeasurementSettings{};
    g_CrossingRecord = sCrossingRecord{};
    ClearEdgeTables();
    cMeasRecordTest::TearDown();
  }
  // An empty database of 100 columns x 200 rows, 0.01 V a row with 0 V at row 50.
  cDatabaseSignal* Database() {
    cDatabaseSignal* db = g_pSignalMgr->Database();
    if (!db->SetDatabaseSize(100, 200)) return nullptr;
    for (int32_t w = 0; w < 2; ++w) {
      db->SetKind(7, w);
      db->SetVerticalIncrement(0.01, w);
      db->SetVerticalOffset(0.5, w);
    }
    db->SetCurrentContext(0);
    return db;
  }
  static void Put(cDatabaseSignal* db, int32_t c, int32_t row) {
    db->Cells()[c * 200 + (199 - row)] += 10;
  }
  // Edge finding on the database with levels 0 and 1 V and thresholds at rows 60, 100 and 140.
  static void FindEdgesOf(cDatabaseSignal* db) {
    sMeasPassState& p = g_MeasPassState;
    p.topVolts = 1.0f;
    p.baseVolts = 0.0f;
    p.lowerLevel = 60;
    p.middleLevel = 100;
    p.upperLevel = 140;
    p.thresholdStatus = 0;
    sMeasKernelInstance in;
    in.source = db->GetId();
    int32_t status = 0;
    double value = 0;
    FindEdges(in, &status, &value, 1);
  }
};

struct sWalkCase {
  const char* name;
  std::vector<int32_t> kinds;
  int32_t slope, n;
  bool eye;
  double middleLevel;
  int32_t status;
  double lower, middle, upper;  // columns (10 x node position from 1)
};

TEST_F(DbEdges, WalksOverNodeOrders) {
  const sWalkCase cases[] = {
      {"plain rise", {L, M, U}, kSlopeRising, 0, false, 100, 0, 10, 20, 30},
      {"plain fall fills upper first", {U, M, L}, kSlopeFalling, 0, false, 100, 0, 30, 20, 10},
      {"a second start restarts", {L, L, M, U}, kSlopeRising, 0, false, 100, 0, 20, 30, 40},
      {"an end before the middle is passed over",
       {L, U, M, U},
       kSlopeRising,
       0,
       false,
       100,
       0,
       10,
       30,
       40},
      {"a second middle replaces the first",
       {L, M, M, U},
       kSlopeRising,
       0,
       false,
       100,
       0,
       10,
       30,
       40},
      {"the second edge", {L, M, U, L, M, U}, kSlopeRising, 1, false, 100, 0, 40, 50, 60},
      {"no end", {L, M}, kSlopeRising, 0, false, 100, 4, 0, 0, 0},
      {"eye: middle below the crossing", {L, M, E, U}, kSlopeRising, 0, true, 100, 0, 10, 20, 40},
      {"eye: middle above the crossing",
       {L, M, E, M, U},
       kSlopeRising,
       0,
       true,
       110,
       0,
       10,
       40,
       50},
      {"eye: two crossings before the middle",
       {L, E, E, M, U},
       kSlopeRising,
       0,
       true,
       110,
       4,
       0,
       0,
       0},
      {"eye: a second crossing before the end",
       {L, M, E, E, U},
       kSlopeRising,
       0,
       true,
       100,
       4,
       0,
       0,
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    g_MeasPassState.middleLevel = c.middleLevel;
    const tEyeNodes nodes = Nodes(c.kinds);
    sNodeWalk walk;
    sEdgeCrossings x;
    EXPECT_EQ(NextNodesEdge(nodes, c.slope, c.n, c.eye, 105.0, &walk, &x), c.status);
    if (c.status != 0) {
      EXPECT_EQ(walk.position, nodes.size());
      continue;
    }
    EXPECT_DOUBLE_EQ(x.lowerPos, c.lower);
    EXPECT_DOUBLE_EQ(x.middlePos, c.middle);
    EXPECT_DOUBLE_EQ(x.upperPos, c.upper);
  }
  // A crossing outside the thresholds: the eye walker takes the first middle, and an eye crossing
  // after it abandons the edge.
  g_MeasPassState.middleLevel = 110;
  sNodeWalk walk;
  sEdgeCrossings x;
  EXPECT_EQ(NextNodesEdge(Nodes({L, M, U}), kSlopeRising, 0, true, 130.0, &walk, &x), 0);
  EXPECT_DOUBLE_EQ(x.middlePos, 20);
  walk = sNodeWalk{};
  EXPECT_EQ(NextNodesEdge(Nodes({L, M, E, U}), kSlopeRising, 0, true, 130.0, &walk, &x), 4);
}

// A database of 100 columns x 200 rows: a square between rows 50 and 150, rising at column 30 and
// falling at column 70, each edge over a few columns.
TEST_F(DbEdges, EdgesOfADatabase) {
  cDatabaseSignal* db = Database();
  ASSERT_NE(db, nullptr);
  for (int32_t c = 0; c < 100; ++c) {
    if (c < 28 || c > 72)
      Put(db, c, 50);
    else if (c > 32 && c < 68)
      Put(db, c, 150);
  }
  for (int32_t r = 50; r <= 150; ++r) {  // the edges pass every row over five columns
    Put(db, 28 + (r - 50) * 4 / 100, r);
    Put(db, 72 - (r - 50) * 4 / 100, r);
  }
  FindEdgesOf(db);
  EXPECT_EQ(g_MeasPassState.firstEdgeSlope, kSlopeRising);
  auto rising = EdgeTable(kSlopeRising);
  auto falling = EdgeTable(kSlopeFalling);
  ASSERT_EQ(rising[0][0].number, 1u);
  EXPECT_NEAR(rising[0][0].crossings.lowerPos, 28.4, 1.0);
  EXPECT_NEAR(rising[0][0].crossings.middlePos, 30, 1.0);
  EXPECT_NEAR(rising[0][0].crossings.upperPos, 31.6, 1.0);
  ASSERT_EQ(falling[0][0].number, 1u);
  EXPECT_NEAR(falling[0][0].crossings.upperPos, 68.4, 1.0);
  EXPECT_NEAR(falling[0][0].crossings.lowerPos, 71.6, 1.0);
  EXPECT_EQ(rising[0][1].number, 0u);  // one rise only
}

// A clean square drawn at a fast time base: each edge passes every row in one column, so its
// lower, middle and upper crossings share one position. Every edge found must lie in one column;
// walking the list in the order of making paired a fall's upper crossing with the next rise.
TEST_F(DbEdges, EdgesOfOneColumnStayInTheirColumn) {
  struct sCase {
    const char* name;
    int32_t eyeType;
    int32_t crossingRow;
  };
  const sCase cases[] = {
      {"no eye", 0, 100},
      {"eye, crossing at the middle", 1, 100},
      {"eye, crossing below the middle", 1, 90},
      {"eye, crossing above the middle", 1, 110},
  };
  constexpr int32_t kRise = 30, kFall = 70;
  cDatabaseSignal* db = Database();
  ASSERT_NE(db, nullptr);
  for (int32_t c = 0; c < 100; ++c) Put(db, c, c > kRise && c < kFall ? 150 : 50);
  for (int32_t r = 51; r < 150; ++r) {
    Put(db, kRise, r);
    Put(db, kFall, r);
  }
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.name);
    ClearEdgeTables();
    g_MeasurementSettings.mode61 = c.eyeType;
    sCrossingRecord& x = g_CrossingRecord;
    x = sCrossingRecord{};
    if (c.eyeType != 0) {
      x.status = 0;
      x.count = 2;
      x.row = c.crossingRow;
      x.crossings[0].first = x.crossings[0].last = x.crossings[0].centre = kRise;
      x.crossings[1].first = x.crossings[1].last = x.crossings[1].centre = kFall;
    }
    FindEdgesOf(db);
    int32_t found = 0;
    for (int32_t slope : {kSlopeRising, kSlopeFalling}) {
      const auto table = EdgeTable(slope);
      for (int32_t k = 0; table[0][k].number != 0; ++k, ++found) {
        const sEdgeCrossings& e = table[0][k].crossings;
        SCOPED_TRACE(k);
        EXPECT_TRUE(e.middlePos == kRise || e.middlePos == kFall) << e.middlePos;
        EXPECT_EQ(e.lowerPos, e.middlePos);
        EXPECT_EQ(e.upperPos, e.middlePos);
      }
    }
    EXPECT_GE(found, 2);
    if (c.eyeType == 0) {
      EXPECT_EQ(EdgeTable(kSlopeRising)[0][0].crossings.middlePos, kRise);
      EXPECT_EQ(EdgeTable(kSlopeFalling)[0][0].crossings.middlePos, kFall);
    }
  }
}

}  // namespace
