// Edge finding, the edge tables and the full-record list on scripted channel records. The
// thresholds are set directly: lower -500, middle 0, upper 500 codes.
#include "measure/edge_lists.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "measure/meas_instances.h"
#include "measure/meas_iterators.h"
#include "measure/meas_result_fields.h"
#include "measure/tests/meas_record_fixture.h"
#include "measure/top_base.h"

namespace edge_lists_test {

constexpr int16_t kNoValue = 0x7A00;

// `cycles` of low then high, `half` samples each, ending low when `endLow`.
std::vector<int16_t> Square(int32_t cycles, int32_t half, bool endLow = true) {
  std::vector<int16_t> v;
  // The cast comes first so that the whole product is computed in size_t.
  v.reserve(static_cast<size_t>(cycles) * 2 * half + half);
  for (int32_t c = 0; c < cycles; ++c) {
    v.insert(v.end(), half, -1000);
    v.insert(v.end(), half, 1000);
  }
  // The closing low part gives the last high part its falling edge, so rises and falls come in
  // equal numbers.
  if (endLow) v.insert(v.end(), half, -1000);
  return v;
}

// Counts the calls the edge search makes to its prompt and busy notice. With cancelAfter at -1 the
// search is never cancelled and asks stays 0.
struct sPromptLog {
  int32_t begins = 0, asks = 0, ends = 0, busy = 0;
  int32_t cancelAfter = -1;  // asks answered "go on" before the cancel
};
sPromptLog g_prompt;
// The script is held in globals because ownership of the neighbours object passes to the engine on
// installation. Tests fill these before Find and read the logs after it.
std::vector<sEdgeRequestView> g_requests;
bool g_fullRecord = false;
std::vector<sEdgeTimeRequestView> g_timeRequests;
bool g_referenceOn = false;
// An index of -1 means that no time request has been moved.
struct sMoveLog {
  int32_t index = -1;
  double time = 0;
};
sMoveLog g_moved;
double g_referenceTime = -1;
int32_t g_referenceSlope = -1;

// The engine's requests, the prompt and the busy notice as the tests script them.
class cTestNeighbours : public cEdgeFindingNeighbours {
 public:
  // Writes at most capacity views and returns how many were written, so a short script leaves the
  // rest of out untouched.
  int32_t NumberedRequests(int32_t, sEdgeRequestView* out, int32_t capacity) override {
    int32_t k = 0;
    for (; k < capacity && k < static_cast<int32_t>(g_requests.size()); ++k) out[k] = g_requests[k];
    return k;
  }
  bool NeedsFullRecord(int32_t) override { return g_fullRecord; }
  int32_t TimeRequests(int32_t, sEdgeTimeRequestView* out, int32_t capacity) override {
    int32_t k = 0;
    for (; k < capacity && k < static_cast<int32_t>(g_timeRequests.size()); ++k)
      out[k] = g_timeRequests[k];
    return k;
  }
  // Keeps the last move alone, which is enough for tests with a single time request.
  void MoveTimeRequest(int32_t, int32_t index, double time) override { g_moved = {index, time}; }
  bool ReferenceInUse(int32_t) override { return g_referenceOn; }
  void SetReference(int32_t, double time, int32_t slope) override {
    g_referenceTime = time;
    g_referenceSlope = slope;
  }
  void SearchBegin(int32_t) override { ++g_prompt.begins; }
  bool SearchProgress(int32_t, int32_t) override {
    // True cancels the search. The increment comes after the comparison, so with cancelAfter 2 the
    // first two asks go on and the third cancels.
    return g_prompt.cancelAfter >= 0 && g_prompt.asks++ >= g_prompt.cancelAfter;
  }
  void SearchEnd() override { ++g_prompt.ends; }
  void ShowBusy() override { ++g_prompt.busy; }
};

// Puts the global state of edge finding (thresholds, neighbours, tables and active list) into a
// known condition around each test. That state outlives a test, so it is cleared both before and
// after.
class EdgeLists : public cMeasRecordTest {
 protected:
  void SetUp() override {
    cMeasRecordTest::SetUp();
    g_MeasPassState = sMeasPassState{};
    sThresholdCodes& t = g_MeasPassState.codes;
    t.lowerHi = t.lowerLo = -500;
    t.middleHi = t.middleLo = 0;
    t.upperHi = t.upperLo = 500;
    // A status of 0 lets edges be searched; the test with status 10 shows that a failed threshold
    // leaves the tables and the list without edges.
    g_MeasPassState.thresholdStatus = 0;
    g_prompt = sPromptLog{};
    g_requests.clear();
    g_fullRecord = false;
    g_timeRequests.clear();
    g_referenceOn = false;
    g_moved = sMoveLog{};
    InstallEdgeFindingNeighbours(std::make_unique<cTestNeighbours>());
    ClearEdgeTables();
    EmptyList();
  }
  void TearDown() override {
    InstallEdgeFindingNeighbours(nullptr);
    // The default list is made active again before EmptyList runs. Otherwise EmptyList could write
    // to a list owned by a test that has already ended.
    SetActiveEdgeList(nullptr);
    EmptyList();
    ClearEdgeTables();
    g_MeasPassState = sMeasPassState{};
    g_EdgeReferencePosition = 0;
    cMeasRecordTest::TearDown();
  }
  static void EmptyList() {
    sEdgeList* l = ActiveEdgeList();
    ASSERT_NE(l, nullptr);
    l->risingCount = l->fallingCount = 0;
    // Channels are numbered from 0, so -1 ties the emptied list to no source.
    l->source = -1;
  }
  // Marks the census as done without setting the special-codes flag, which fits the records made
  // of plain codes.
  cScopeSignal* Clean(cScopeSignal* s) {
    SetFlags(s, kSignalCensusDone);
    return s;
  }
  // Runs one edge-finding pass. The status is kMeasWaitingForPartner even when no edge exists, so
  // the tests read the outcome from the pass state, the tables and the active list. A newData of 0
  // stands for a pass on unchanged data.
  static void Find(const cScopeSignal* s, int32_t newData = 1) {
    sMeasKernelInstance in;
    in.source = s->GetId();
    int32_t status = 0;
    double value = 0;
    FindEdges(in, &status, &value, newData);
    EXPECT_EQ(status, kMeasWaitingForPartner);
  }
};

TEST_F(EdgeLists, FullRecordListOfAFiveCycleSquare) {
  cScopeSignal* s = Clean(Record(0, Square(5, 10)));
  // Asks for the list of all edges; without this the pass places just the requested edges in the
  // tables.
  g_fullRecord = true;
  Find(s);
  const sEdgeList* l = ActiveEdgeList();
  EXPECT_EQ(g_MeasPassState.firstEdgeSlope, kSlopeRising);
  EXPECT_EQ(l->risingCount, 5);
  EXPECT_EQ(l->fallingCount, 5);
  EXPECT_EQ(l->source, 0);
  // Rising edge k starts at 20 (k - 1) + 10; falling edge k at 20 k.
  EXPECT_EQ(GetListEdge(3, kSlopeRising)->middlePos, 50);
  EXPECT_EQ(GetListEdge(3, kSlopeFalling)->middlePos, 60);
  // Edge numbers run from 1 to the count, five here, so 6 and 0 both give null.
  EXPECT_EQ(GetListEdge(6, kSlopeRising), nullptr);
  EXPECT_EQ(GetListEdge(0, kSlopeRising), nullptr);
  // Both directions, by the first slope: 1 rising 1, 2 falling 1, 3 rising 2.
  EXPECT_EQ(GetListEdge(3, kSlopeBoth)->middlePos, 30);
  EXPECT_EQ(GetListEdge(2, kSlopeBoth)->middlePos, 20);
  // A lookup not in the tables comes from the list.
  int32_t group = 0, slope = 0, status = 99;
  const sEdgeCrossings* e = GetEdgeEntry(2, kSlopeFalling, &group, &slope, &status, false, 2, 0);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->middlePos, 40);
  EXPECT_EQ(status, 0);
}

TEST_F(EdgeLists, OneRisingEdgeOnly) {
  // The record ends high, so its rise has no falling partner and must still be listed alone.
  std::vector<int16_t> v(20, -1000);
  v.insert(v.end(), 20, 1000);
  cScopeSignal* s = Clean(Record(0, v));
  g_fullRecord = true;
  Find(s);
  EXPECT_EQ(ActiveEdgeList()->risingCount, 1);
  EXPECT_EQ(ActiveEdgeList()->fallingCount, 0);
}

// The square has good edges and is refused for its threshold status alone. The flat record sits
// exactly on the middle threshold of 0 but never reaches -500 or 500, so no edge can start.
TEST_F(EdgeLists, NoEdgesFromBadThresholdsHolesOrAFlatRecord) {
  struct sCase {
    const char* what;
    std::vector<int16_t> codes;
    uint32_t flags;
    int32_t thresholdStatus;
  } cases[] = {
      {"threshold failure", Square(3, 10), kSignalCensusDone, 10},
      {"all holes", std::vector<int16_t>(50, kNoValue), kSignalCensusDone | kSignalSpecialCodes, 0},
      {"flat", std::vector<int16_t>(50, 0), kSignalCensusDone, 0},
  };
  g_fullRecord = true;
  for (const sCase& c : cases) {
    cScopeSignal* s = Record(0, c.codes);
    SetFlags(s, c.flags);
    g_MeasPassState.thresholdStatus = c.thresholdStatus;
    // Each pass runs as new data, so the result of one case is not reused for the next.
    Find(s);
    EXPECT_EQ(g_MeasPassState.firstEdgeSlope, kSlopeNone) << c.what;
    EXPECT_EQ(ActiveEdgeList()->risingCount, 0) << c.what;
    EXPECT_EQ(ActiveEdgeList()->fallingCount, 0) << c.what;
    int32_t group = 0, slope = 0, status = 0;
    EXPECT_EQ(GetEdgeEntry(1, kSlopeRising, &group, &slope, &status, false, 2, 0), nullptr);
  }
}

TEST_F(EdgeLists, AnUnchangedPassReusesTheList) {
  cScopeSignal* s = Clean(Record(0, Square(5, 10)));
  g_fullRecord = true;
  Find(s);
  ASSERT_EQ(ActiveEdgeList()->risingCount, 5);
  // The channel now holds two cycles, but a pass on unchanged data keeps the five edges listed
  // before. The old count shows that the list was reused and not built again.
  Clean(Record(0, Square(2, 10)));
  Find(s, 0);
  EXPECT_EQ(ActiveEdgeList()->risingCount, 5);
  Find(s, 1);
  EXPECT_EQ(ActiveEdgeList()->risingCount, 2);
}

TEST_F(EdgeLists, APassWithoutTheFullListLeavesItToBeBuiltOnTheSameData) {
  cScopeSignal* s = Clean(Record(0, Square(5, 10)));
  g_fullRecord = false;
  Find(s);
  EXPECT_EQ(ActiveEdgeList()->risingCount, 0);
  g_fullRecord = true;  // every edge wanted now, the record unchanged
  // Unchanged data alone is no reason to skip the work: the first pass built no list, so this one
  // has to.
  Find(s, 0);
  EXPECT_EQ(ActiveEdgeList()->risingCount, 5);
}

// Odd numbers take the first slope and even ones the other, and the index is half the number
// rounded up: 3 with a falling start is falling 2. For 4294967295 the index is 2147483648, where
// adding 1 before halving would wrap to 0 in 32 bits.
TEST_F(EdgeLists, BothDirectionNumbers) {
  struct sCase {
    uint32_t number;
    int32_t first, slope;
    uint32_t index;
  } cases[] = {
      {1, kSlopeFalling, kSlopeFalling, 1}, {2, kSlopeFalling, kSlopeRising, 1},
      {3, kSlopeFalling, kSlopeFalling, 2}, {4, kSlopeFalling, kSlopeRising, 2},
      {1, kSlopeRising, kSlopeRising, 1},   {4294967295u, kSlopeRising, kSlopeRising, 2147483648u},
  };
  for (const sCase& c : cases) {
    int32_t slope = 0;
    uint32_t index = 0;
    BothToSlopeIndex(c.number, c.first, &slope, &index);
    EXPECT_EQ(slope, c.slope) << c.number;
    EXPECT_EQ(index, c.index) << c.number;
  }
}

TEST_F(EdgeLists, NumberedRequestsArePlacedInTheTables) {
  cScopeSignal* s = Clean(Record(0, Square(4, 10)));
  // Four cycles put the rises at 10, 30, 50 and 70 and the falls at 20, 40, 60 and 80. The list
  // mixes an ordinary request, a both-direction one, a fall beyond the fourth and the number 0,
  // which names no edge.
  g_requests = {{2, kSlopeRising}, {3, kSlopeBoth}, {9, kSlopeFalling}, {0, kSlopeRising}};
  Find(s);
  ASSERT_EQ(g_MeasPassState.firstEdgeSlope, kSlopeRising);
  int32_t group = 0, slope = 0, status = 99;
  const sEdgeCrossings* e = GetEdgeEntry(2, kSlopeRising, &group, &slope, &status, false, 2, 0);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->middlePos, 30);
  EXPECT_EQ(status, 0);
  // Both-direction 3 is rising 2 (already there) with its falling partner 2.
  e = GetEdgeEntry(3, kSlopeBoth, &group, &slope, &status, false, 2, 0);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(slope, kSlopeRising);
  EXPECT_EQ(e->middlePos, 30);
  e = GetEdgeEntry(2, kSlopeFalling, &group, &slope, &status, false, 2, 0);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->middlePos, 40);
  // Falling 9 does not exist: nothing in the tables, nothing in the (empty) list.
  EXPECT_EQ(GetEdgeEntry(9, kSlopeFalling, &group, &slope, &status, false, 2, 0), nullptr);
  // Rising 2 was asked for twice, directly and through both-direction 3, yet it takes one entry.
  // The number 0 that ends the group follows at once.
  EXPECT_EQ(EdgeTable(kSlopeRising)[0][1].number, 0u);
}

TEST_F(EdgeLists, RelativeNumbersAndTheCentreChoice) {
  // The samples are flat because the edges are written into the table by hand; the record just
  // supplies the channel and its window.
  cScopeSignal* s = Clean(Record(0, std::vector<int16_t>(1000, 0)));
  Window(s).X().attribute.timePerPixel = 1e-6;  // 1 us a pixel; centre at 500 us
  g_MeasPassState.firstEdgeSlope = kSlopeRising;
  g_MeasPassState.refEdgeSlope = kSlopeRising;
  auto table = EdgeTable(kSlopeRising);
  // Writes one entry and ends the group after it. Entries have to be put in rising order of index,
  // since putting entry 0 again would cut off entry 1.
  auto put = [&](int32_t i, uint32_t number, double middle) {
    table[0][i].number = number;
    table[0][i].slope = kSlopeRising;
    table[0][i].status = 0;
    table[0][i].crossings.middlePos = middle;
    table[0][i + 1].number = 0;
  };
  put(0, kFirstRelativeEdgeNumber, 400);
  put(1, kFirstRelativeEdgeNumber + 1, 597);
  int32_t group = 0, slope = 0, status = 0;
  // Relative rising edge 2 is the entry numbered 2,147,483,648.
  const sEdgeCrossings* e = GetEdgeEntry(2, kSlopeRising, &group, &slope, &status, true, 2, 0);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->middlePos, 597);

  // The first edge at 400 is 100 pixels from the centre at 500. With the centre reference the next
  // edge has to be clearly nearer: 597 is 97 pixels away and wins, while 599 is 99 away and does
  // not.
  struct sCase {
    int32_t reference;
    double nextMiddle;
    double chosen;
  } cases[] = {
      {1, 597, 597},  // nearer by 3 pixels
      {1, 599, 400},  // nearer by 1 pixel only
      {1, 700, 400},  // farther
      {0, 597, 400},  // left reference: never the next
      {2, 900, 900},  // right reference: always the next
  };
  for (const sCase& c : cases) {
    g_EdgeReferencePosition = c.reference;
    put(1, kFirstRelativeEdgeNumber + 1, c.nextMiddle);
    e = GetEdgeEntry(1, kSlopeRising, &group, &slope, &status, true, 3, 0);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->middlePos, c.chosen) << c.reference << " " << c.nextMiddle;
  }
  // Without a reference edge, no relative edge.
  g_MeasPassState.refEdgeSlope = kSlopeNone;
  // Both entries are still in the table, so the null comes from the missing reference slope.
  EXPECT_EQ(GetEdgeEntry(1, kSlopeRising, &group, &slope, &status, true, 2, 0), nullptr);
}

// Looks up an entry by the time it was requested for. Kinds 1 and 3 reach the falling table and 2
// and 0 do not. A key 0.1 us off finds nothing, nor does kNoTimeKey, and a miss gives null with
// kSlopeNone.
TEST_F(EdgeLists, EdgesByTime) {
  auto table = EdgeTable(kSlopeFalling);
  table[0][0].number = 262145;
  table[0][0].timeKey = 2.5e-6;
  table[0][0].slope = kSlopeFalling;
  table[0][1].number = 0;
  struct sCase {
    int32_t kind;
    double time;
    int32_t slope;
  } cases[] = {
      {1, 2.5e-6, kSlopeFalling}, {3, 2.5e-6, kSlopeFalling}, {2, 2.5e-6, kSlopeNone},
      {1, 2.6e-6, kSlopeNone},    {0, 2.5e-6, kSlopeNone},    {1, kNoTimeKey, kSlopeNone},
  };
  for (const sCase& c : cases) {
    int32_t index = -1, slope = -1;
    const sEdgeEntry* e = FindEdgeByTime(c.kind, c.time, &index, &slope);
    EXPECT_EQ(slope, c.slope) << c.kind << " " << c.time;
    EXPECT_EQ(e != nullptr, c.slope != kSlopeNone);
  }
}

// The last index of the window is inclusive. With two edges given, both must be visible: rising 1
// and falling 1 lie at 10 and 20, but falling 3 at 60 is past the limit of 49.
TEST_F(EdgeLists, EdgesOnScreen) {
  cScopeSignal* s = Clean(Record(0, Square(3, 10)));
  g_fullRecord = true;
  Find(s);
  // Rising edge 3 has its upper crossing at 50.
  ASSERT_EQ(GetListEdge(3, kSlopeRising)->upperPos, 50);
  Window(s).X().attribute.first = 0;
  Window(s).X().attribute.last = 50;
  EXPECT_TRUE(EdgeOnScreen(0, kSlopeRising, 3, 0, 0));
  Window(s).X().attribute.last = 49;  // one before the upper crossing
  EXPECT_FALSE(EdgeOnScreen(0, kSlopeRising, 3, 0, 0));
  EXPECT_TRUE(EdgeOnScreen(0, kSlopeRising, 1, kSlopeFalling, 1));
  EXPECT_FALSE(EdgeOnScreen(0, kSlopeRising, 1, kSlopeFalling, 3));
}

TEST_F(EdgeLists, TableGroupsEndWithinTheirBounds) {
  // 300 cycles of 8 samples and a closing 4 make 2404 samples, so 2403 below is the last index.
  ASSERT_NE(Clean(Record(0, Square(300, 4))), nullptr);
  g_MeasPassState.firstEdgeSlope = kSlopeRising;
  int32_t rising = 0, falling = 0, position = 0;
  int32_t filled = 0;
  // The counters and the position are kept between calls, so each call carries on from the one
  // before. The loop ends when the group takes no more entries.
  while (FillEdgeEntry(0, static_cast<uint32_t>(filled + 1), kSlopeRising, 1, 2403, &rising,
                       &falling, &position, 0, nullptr))
    ++filled;
  // The last entry is held back for the number 0 that ends the group, so one edge fewer than
  // kEdgeTableEntries fits.
  EXPECT_EQ(filled, kEdgeTableEntries - 1);
  EXPECT_EQ(rising, kEdgeTableEntries - 1);
  EXPECT_EQ(EdgeTable(kSlopeRising)[1][kEdgeTableEntries - 1].number, 0u);
  // An unknown slope or group writes nothing.
  EXPECT_FALSE(FillEdgeEntry(0, 1, 5, 0, 2403, &rising, &falling, &position, 0, nullptr));
  EXPECT_FALSE(
      FillEdgeEntry(0, 1, kSlopeRising, 2, 2403, &rising, &falling, &position, 0, nullptr));
}

TEST_F(EdgeLists, ManyEdgePairsShowTheBusyNoticeOnce) {
  // Ten pairs more than the limit show that the notice is not repeated for the pairs after it.
  cScopeSignal* s = Clean(Record(0, Square(kBusyEdgePairs + 10, 3)));
  g_fullRecord = true;
  Find(s);
  EXPECT_EQ(ActiveEdgeList()->risingCount, kBusyEdgePairs + 10);
  EXPECT_EQ(g_prompt.busy, 1);
  EXPECT_EQ(g_prompt.begins, 0);  // a short record asks no prompt
}

TEST_F(EdgeLists, ACancelledLongSearchKeepsTheEdgesFound) {
  // A cycle has 2000 samples, so the quotient plus one cycle exceeds kEdgePromptPoints whatever
  // the division drops.
  cScopeSignal* s = Clean(Record(0, Square(kEdgePromptPoints / 2000 + 1, 1000)));
  ASSERT_NE(s, nullptr);
  g_fullRecord = true;
  g_prompt.cancelAfter = 2;
  Find(s);
  EXPECT_EQ(g_prompt.begins, 1);
  // The prompt is closed once even though the search was cancelled. The two pairs found before the
  // cancel stay in the list.
  EXPECT_EQ(g_prompt.ends, 1);
  EXPECT_EQ(ActiveEdgeList()->risingCount, 2);
  EXPECT_EQ(ActiveEdgeList()->fallingCount, 2);
}

// A caller can supply its own list, and the pass then writes to it instead of the shared one.
TEST_F(EdgeLists, AListOwnedByAMeasurement) {
  auto own = MakeEdgeList();
  ASSERT_NE(own, nullptr);
  SetActiveEdgeList(own.get());
  cScopeSignal* s = Clean(Record(0, Square(2, 10)));
  g_fullRecord = true;
  Find(s);
  EXPECT_EQ(own->risingCount, 2);
  // Has to come before own is destroyed at the end of the test, since the active list is a plain
  // pointer to it.
  SetActiveEdgeList(nullptr);
  EXPECT_NE(ActiveEdgeList(), own.get());
}

TEST_F(EdgeLists, SnapATimeToTheNearestEdge) {
  Clean(Record(0, Square(3, 10)));
  // One sample lasts 1 us, so the rises are at 10, 30 and 50 us and the falls at 20, 40 and 60 us.
  // A time of 12 us is 2 us from the first rise and 8 from the first fall.
  struct sCase {
    double time;
    int32_t slope, slopeOut;
    double timeOut;
  } cases[] = {
      {12e-6, kSlopeBoth, kSlopeRising, 10e-6},
      {18e-6, kSlopeBoth, kSlopeFalling, 20e-6},
      {18e-6, kSlopeRising, kSlopeRising, 10e-6},  // the next rise lies beyond a fall
  };
  for (const sCase& c : cases) {
    int32_t slope = -1;
    double time = -1;
    EXPECT_EQ(SnapTimeToNearestEdge(0, c.slope, c.time, &slope, &time), 1) << c.time;
    EXPECT_EQ(slope, c.slopeOut) << c.time;
    EXPECT_NEAR(time, c.timeOut, 1e-12) << c.time;
  }
  // A record without edges writes nothing.
  Clean(Record(0, std::vector<int16_t>(50, 0)));
  // The starting values of -1 stay in place when no edge is found, so a caller must check the
  // return value before using them.
  int32_t slope = -1;
  double time = -1;
  EXPECT_EQ(SnapTimeToNearestEdge(0, kSlopeBoth, 5e-6, &slope, &time), 0);
  EXPECT_EQ(slope, -1);
  EXPECT_EQ(time, -1);
}

TEST_F(EdgeLists, ATimeKeyedRequestFindsAndFollowsItsEdge) {
  cScopeSignal* s = Clean(Record(0, Square(3, 10)));
  // Sets change bit 0 in both windows, the condition under which a time request follows its edge.
  for (int32_t w = 0; w < 2; ++w) s->SetHorizontalChangeBits(1, w);
  // The wanted time of 21 us lies one sample after the first fall at 20.
  g_timeRequests = {{21e-6, 21e-6, 1.0, kSlopeFalling}};
  Find(s);
  int32_t index = -1, slope = 0;
  // The entry is still found under the time first asked for, 21 us, although its crossing is at 20
  // and the request itself has moved there.
  const sEdgeEntry* e = FindEdgeByTime(kSlopeFalling, 21e-6, &index, &slope);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(slope, kSlopeFalling);
  EXPECT_EQ(e->crossings.middlePos, 20);
  EXPECT_GE(e->number, kTimeKeyedEdgeBase);
  // The request follows its edge.
  EXPECT_EQ(g_moved.index, 0);
  EXPECT_NEAR(g_moved.time, 20e-6, 1e-12);
  // The rising edges around it (numbered as absolute numbers relate) and the one before it.
  int32_t group = 0, status = 0;
  const sEdgeCrossings* after =
      GetEdgeEntry(kTimeKeyedEdgeBase + 1, kSlopeRising, &group, &slope, &status, false, 2, 0);
  ASSERT_NE(after, nullptr);
  EXPECT_EQ(after->middlePos, 30);
  const sEdgeCrossings* before =
      GetEdgeEntry(kTimeKeyedEdgeBase, kSlopeRising, &group, &slope, &status, false, 2, 0);
  ASSERT_NE(before, nullptr);
  EXPECT_EQ(before->middlePos, 10);
  // Without change bit 0 the request stays where it is.
  for (int32_t w = 0; w < 2; ++w) s->SetHorizontalChangeBits(0, w);
  // Clears the log of the first pass, so that an index of -1 afterwards proves that nothing was
  // moved.
  g_moved = sMoveLog{};
  Find(s);
  EXPECT_EQ(g_moved.index, -1);
}

TEST_F(EdgeLists, ReferenceEdgesAreNumberedPerSlope) {
  cScopeSignal* s = Clean(Record(0, Square(3, 10)));
  g_referenceOn = true;
  // Position 0 is the left reference, which makes the rise at 10 the reference edge.
  g_EdgeReferencePosition = 0;
  Find(s);
  EXPECT_EQ(g_referenceSlope, kSlopeRising);
  EXPECT_NEAR(g_referenceTime, 10e-6, 1e-12);
  EXPECT_EQ(g_MeasPassState.refEdgeSlope, kSlopeRising);
  // Counting starts at the reference edge for each slope: the rise at 10 is rising 1 and the fall
  // at 20 falling 1. Taken in both directions the same edges run 1, 2, 3 at 10, 20 and 30.
  struct sCase {
    uint32_t number;
    int32_t slope;
    double middle;
  } cases[] = {{1, kSlopeRising, 10},
               {2, kSlopeRising, 30},
               {1, kSlopeFalling, 20},
               {2, kSlopeBoth, 20},
               {3, kSlopeBoth, 30}};
  for (const sCase& c : cases) {
    int32_t group = 0, slope = 0, status = 0;
    const sEdgeCrossings* e = GetEdgeEntry(c.number, c.slope, &group, &slope, &status, true, 2, 0);
    ASSERT_NE(e, nullptr) << c.number << " " << c.slope;
    EXPECT_EQ(e->middlePos, c.middle) << c.number << " " << c.slope;
  }
}

// With the engine's own neighbours, relative numbering is on while an instance on the source
// counts its edges from the reference edge: the reference edge is placed and its record keeps
// where it was found.
TEST_F(EdgeLists, TheReferenceRecordOfTheInstancesTurnsRelativeNumberingOn) {
  // Replaces the scripted neighbours with the engine's own, which look at the measurement
  // instances instead of g_referenceOn.
  InstallEdgeFindingNeighbours(nullptr);
  cScopeSignal* s = Clean(Record(0, Square(3, 10)));
  const int32_t context = s->GetCurrentContext();
  Find(s);
  EXPECT_EQ(g_MeasPassState.refEdgeSlope, 0) << "nobody counts from the reference";
  // Describes a measurement on edge 1, picked by number since no time is given, and counted from
  // the reference edge.
  sMeasCallerParams block;
  block.edgeNumber = 1;
  block.time = kMeasNoTime;
  block.words[meas_fields::kFromReferenceWord] = 1;
  constexpr int32_t kRiseTime = 28, kSlot = 0;
  ASSERT_NE(AddOwnedInstance(1, 0, context, kRiseTime, &block, kMeasOwnedBySlot, 0, kSlot, -1,
                             nullptr, nullptr),
            nullptr);
  // Tables and list are emptied so that the checks below see the results of the second pass alone.
  ClearEdgeTables();
  EmptyList();
  Find(s);
  EXPECT_EQ(g_MeasPassState.refEdgeSlope, kSlopeRising);
  EXPECT_NEAR(EdgeReference(0, context).time, 10e-6, 1e-12);
  EXPECT_EQ(EdgeReference(0, context).slope, kSlopeRising);
  int32_t group = 0, slope = 0, status = 0;
  const sEdgeCrossings* e = GetEdgeEntry(1, kSlopeRising, &group, &slope, &status, true, 2, 0);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->middlePos, 10);
  // Removing the owner takes the instance away again, which both turns relative numbering off and
  // keeps it from reaching later tests.
  RemoveMeasurementOwner(kMeasOwnedBySlot, kSlot, nullptr, 0);
  EXPECT_FALSE(EdgeFindingNeighbours().ReferenceInUse(0));
}

}  // namespace
