// Edge iterators over small scripted records: the thresholds are lower 10, middle 50 and upper 90
// codes (Hi = Lo, so every crossing is plain), the records are held by the test and handed in as
// data descriptors unless a case needs a signal.
#include "measure/edge_iterators.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "measure/tests/meas_record_fixture.h"
#include "measure/top_base.h"
#include "signals/data_desc.h"

namespace edge_iterators_test {

// All three special codes are large positive shorts (0x7C00 is 31744), so compared as plain
// samples they would all lie above the upper threshold of 90, the low clip included. The cases
// below therefore show that they are recognised before the thresholds are applied.
constexpr short kHighClip = 0x7E00;
constexpr short kLowClip = 0x7C00;
constexpr short kNoValue = 0x7A00;

// The thresholds live in a global that the iterators read, so they have to be set before a search
// runs. Equal Hi and Lo values mean no hysteresis.
void SetThresholds(int32_t lower, int32_t middle, int32_t upper) {
  sThresholdCodes& t = g_MeasPassState.codes;
  t.lowerHi = t.lowerLo = lower;
  t.middleHi = t.middleLo = middle;
  t.upperHi = t.upperLo = upper;
}

// Owns the samples and a descriptor pointing into them. A copy would carry a descriptor that still
// points at the samples of the source object, so the tests keep each instance in place as a local.
struct sData {
  std::vector<short> codes;
  sSignalDataDesc desc;
  explicit sData(std::vector<short> c) : codes(std::move(c)) {
    desc.Init();
    desc.count = static_cast<int32_t>(codes.size());
    // The pointer is borrowed from the vector: resizing codes afterwards could leave it dangling.
    desc.data = codes.data();
    desc.xIncrement = 1.0;
  }
};

// Resets the whole pass state after a test, so that a test may change single thresholds without
// affecting the next one.
class EdgeIterators : public ::testing::Test {
 protected:
  void SetUp() override { SetThresholds(10, 50, 90); }
  void TearDown() override { g_MeasPassState = sMeasPassState{}; }
};

// In the tables below status is 0 for an edge made of plain samples, 1 where a clip code arms or
// completes it, and 4 where no edge is found. The three positions are compared only when found is
// true.
struct sEdgeCase {
  const char* what;
  std::vector<short> codes;
  int32_t skip;
  bool found;
  int32_t status;
  double lower, middle, upper;
};

// A rise must start low, then pass lower, middle and upper. In the plain case 20, 60 and 100 are
// the first codes past 10, 50 and 90, which gives 2, 3 and 4. In the second case the 50 at index 3
// undoes the middle crossing, so it is taken again at 4 while the lower one stays at 1. A sudden
// jump such as 0 to 100 puts all three crossings on one sample.
TEST_F(EdgeIterators, RisingEdges) {
  const sEdgeCase cases[] = {
      {"plain", {0, 0, 20, 60, 100, 100}, 0, true, 0, 2, 3, 4},
      {"back to the middle: the later middle crossing, the earlier lower one",
       {0, 20, 60, 50, 60, 100},
       0,
       true,
       0,
       1,
       4,
       5},
      {"back to the lower threshold: the search starts again",
       {0, 20, 60, 5, 20, 60, 100},
       0,
       true,
       0,
       4,
       5,
       6},
      {"one edge skipped", {0, 100, 0, 100}, 1, true, 0, 3, 3, 3},
      {"a rise in progress at the start is not an edge", {60, 100, 0, 100}, 0, true, 0, 3, 3, 3},
      {"through a high-clip code", {0, 20, 60, kHighClip}, 0, true, 1, 1, 2, 3},
      {"armed by a low-clip code", {kLowClip, 100}, 0, true, 1, 1, 1, 1},
      {"a no-value code is passed over", {0, kNoValue, 20, kNoValue, 60, 100}, 0, true, 0, 2, 4, 5},
      {"incomplete", {0, 0, 20, 60}, 0, false, 4, 0, 0, 0},
      {"never low", {60, 100, 60, 100}, 0, false, 4, 0, 0, 0},
      {"all holes", {kNoValue, kNoValue, kNoValue}, 0, false, 4, 0, 0, 0},
  };
  for (const sEdgeCase& c : cases) {
    sData d(c.codes);
    // A null signal makes the descriptor the source of the samples. The next two numbers are a
    // start and a sample count, not a start and an end.
    cAnalogRiseEdgeIter16 it(nullptr, &d.desc, 0, d.desc.count, true, c.skip, 1, nullptr);
    EXPECT_EQ(it.Run(), c.found) << c.what;
    EXPECT_EQ(it.status, c.status) << c.what;
    if (!c.found) continue;
    EXPECT_EQ(it.edge.lowerPos, c.lower) << c.what;
    EXPECT_EQ(it.edge.middlePos, c.middle) << c.what;
    EXPECT_EQ(it.edge.upperPos, c.upper) << c.what;
  }
}

// The mirror of the rising test: the upper crossing comes first, so the expected positions run
// downward from lower to upper. In the plain case 80 at index 2 leaves the upper threshold, 40 at
// 3 passes the middle and 0 at 4 the lower one. A return to 95 at index 3 discards the crossings
// so far, and the edge is then found at 4, 5 and 6.
TEST_F(EdgeIterators, FallingEdges) {
  const sEdgeCase cases[] = {
      {"plain", {100, 100, 80, 40, 0, 0}, 0, true, 0, 4, 3, 2},
      {"back to the middle", {100, 80, 40, 50, 40, 0}, 0, true, 0, 5, 4, 1},
      {"back to the upper threshold", {100, 80, 40, 95, 80, 40, 0}, 0, true, 0, 6, 5, 4},
      {"one edge skipped", {100, 0, 100, 0}, 1, true, 0, 3, 3, 3},
      {"through a low-clip code", {100, 80, 40, kLowClip}, 0, true, 1, 3, 2, 1},
      {"armed by a high-clip code", {kHighClip, 0}, 0, true, 1, 1, 1, 1},
      {"incomplete", {100, 80, 40}, 0, false, 4, 0, 0, 0},
  };
  for (const sEdgeCase& c : cases) {
    sData d(c.codes);
    cAnalogFallEdgeIter16 it(nullptr, &d.desc, 0, d.desc.count, true, c.skip, 1, nullptr);
    EXPECT_EQ(it.Run(), c.found) << c.what;
    EXPECT_EQ(it.status, c.status) << c.what;
    if (!c.found) continue;
    EXPECT_EQ(it.edge.lowerPos, c.lower) << c.what;
    EXPECT_EQ(it.edge.middlePos, c.middle) << c.what;
    EXPECT_EQ(it.edge.upperPos, c.upper) << c.what;
  }
}

TEST_F(EdgeIterators, HysteresisKeepsNoiseFromMakingEdges) {
  sThresholdCodes& t = g_MeasPassState.codes;
  // With Hi at 11 and Lo at 9 a code of 10 decides nothing: it neither makes the lower crossing
  // nor cancels it. The crossing therefore stays at index 1 instead of moving to the second 11 at
  // index 3.
  t.lowerHi = 11;
  t.lowerLo = 9;
  // Noise around the lower threshold without reaching its Lo again: one edge, lower crossing at
  // the first 11.
  sData d({0, 11, 10, 11, 10, 60, 100});
  cAnalogRiseEdgeIter16 it(nullptr, &d.desc, 0, d.desc.count, true, 0, 1, nullptr);
  ASSERT_TRUE(it.Run());
  EXPECT_EQ(it.edge.lowerPos, 1);
  EXPECT_EQ(it.edge.upperPos, 6);
}

TEST_F(EdgeIterators, WindowsWithoutData) {
  sData d({0, 100});
  // A start beyond the data.
  cAnalogRiseEdgeIter16 beyond(nullptr, &d.desc, 5, 1, true, 0, 1, nullptr);
  EXPECT_FALSE(beyond.Run());
  EXPECT_EQ(beyond.status, kEdgeNotFound);
  // A descriptor that has only been initialised, with a count of 0, must end the search without an
  // edge.
  sSignalDataDesc empty;
  empty.Init();
  cAnalogFallEdgeIter16 none(nullptr, &empty, 0, 0, true, 0, 1, nullptr);
  EXPECT_FALSE(none.Run());
  // For the first-edge iterator false means that there was nothing to look at; a flat record with
  // samples makes Run return true with kEdgeDirNone, as FirstExcursion shows.
  cAnalogFirstEdgeIter16 first(nullptr, &empty, 0, 0, kMeasFetchPairs);
  EXPECT_FALSE(first.Run());
}

// Compares the two search routines on random walks instead of fixed expectations. The walk holds
// no clip or no-value codes, the condition under which both must give the same result.
TEST_F(EdgeIterators, FastAndCheckedSearchesAgreeWithoutSpecialCodes) {
  // The fixed seed makes a failing record come back on the next run.
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> stepDist(-30, 30);
  for (int32_t record = 0; record < 40; ++record) {
    std::vector<short> v(400);
    int32_t level = 50;
    for (short& x : v) {
      // The limits of -50 and 150 lie 60 codes outside the lower and upper thresholds, so the walk
      // can cross both. A step of at most 30 cannot pass two thresholds 40 apart at once, so these
      // edges are spread over several samples.
      level = std::clamp(level + stepDist(rng), -50, 150);
      x = static_cast<short>(level);
    }
    sData d(v);
    for (int32_t skip = 0; skip < 3; ++skip) {
      cAnalogRiseEdgeIter16 a(nullptr, &d.desc, 0, d.desc.count, true, skip, 1, nullptr);
      // A search leaves its result in the iterator, so the second routine needs a fresh one with
      // the same arguments.
      cAnalogRiseEdgeIter16 b(nullptr, &d.desc, 0, d.desc.count, true, skip, 1, nullptr);
      EXPECT_EQ(a.SearchFast(), b.SearchChecked());
      EXPECT_EQ(a.status, b.status);
      EXPECT_EQ(a.edge.middlePos, b.edge.middlePos);
      cAnalogFallEdgeIter16 c(nullptr, &d.desc, 0, d.desc.count, true, skip, 1, nullptr);
      cAnalogFallEdgeIter16 e(nullptr, &d.desc, 0, d.desc.count, true, skip, 1, nullptr);
      EXPECT_EQ(c.SearchFast(), e.SearchChecked());
      EXPECT_EQ(c.status, e.status);
      EXPECT_EQ(c.edge.middlePos, e.edge.middlePos);
    }
  }
}

// The first sample outside the lower to upper band tells which edge can come next: a low one means
// a rise, a high one a fall. In {50, 60, 5, 100} the 60 is still inside the band and the 5 at
// index 2 decides for rising. Clip codes count as low or high, and a no-value code is passed over.
TEST_F(EdgeIterators, FirstExcursion) {
  struct sCase {
    std::vector<short> codes;
    int32_t direction, pos;
  } cases[] = {
      {{50, 60, 5, 100}, kEdgeDirRising, 2},    {{50, 95, 0}, kEdgeDirFalling, 1},
      {{50, 50, 50}, kEdgeDirNone, 2},          {{50, kNoValue, kLowClip, 100}, kEdgeDirRising, 2},
      {{50, kHighClip, 0}, kEdgeDirFalling, 1},
  };
  for (const sCase& c : cases) {
    sData d(c.codes);
    cAnalogFirstEdgeIter16 it(nullptr, &d.desc, 0, d.desc.count, kMeasFetchReduced);
    // Run succeeds for the flat record too; its direction is then kEdgeDirNone and pos is the last
    // sample, 2.
    EXPECT_TRUE(it.Run());
    EXPECT_EQ(it.direction, c.direction);
    EXPECT_EQ(it.pos, c.pos);
  }
}

TEST_F(EdgeIterators, DigitalEdgesAndFirstChange) {
  // Bits 4..7 high: a rise at 4, a fall at 8.
  sData d({static_cast<short>(0x00F0)});
  // The count is in points, and one short holds 16 of them, bit 0 first. It replaces the count of
  // 1 that sData took from the vector size.
  d.desc.count = 16;
  cDigitalRiseEdgeIter16 rise(nullptr, &d.desc, 0, 16, nullptr, 1);
  ASSERT_TRUE(rise.Run());
  EXPECT_EQ(rise.edge.middlePos, 4);
  cDigitalFallEdgeIter16 fall(nullptr, &d.desc, 0, 16, nullptr, 1);
  ASSERT_TRUE(fall.Run());
  EXPECT_EQ(fall.edge.upperPos, 8);
  cDigitalFirstEdgeIter16 first(nullptr, &d.desc, 0, 16, 1);
  ASSERT_TRUE(first.Run());
  EXPECT_EQ(first.direction, kEdgeDirRising);
  // This position is the last sample before the change, while the rising edge found above reports
  // 4, the first sample after it.
  EXPECT_EQ(first.pos, 3);

  // No change: nothing found and the edge record all zero, even when seeded.
  sData flat({0});
  flat.desc.count = 16;
  // The seed has non-zero positions so that the zeros expected below prove that the failed search
  // cleared them.
  sEdgeCrossings seed{1, 2, 3, 0};
  cDigitalRiseEdgeIter16 none(nullptr, &flat.desc, 0, 16, &seed, 1);
  EXPECT_FALSE(none.Run());
  EXPECT_EQ(none.edge.lowerPos, 0);
  EXPECT_EQ(none.edge.middlePos, 0);
  EXPECT_EQ(none.edge.upperPos, 0);
  cDigitalFirstEdgeIter16 firstNone(nullptr, &flat.desc, 0, 16, 1);
  // Unlike its analog counterpart, the digital iterator reports a record without a change as
  // false.
  EXPECT_FALSE(firstNone.Run());
}

// Runs the iterators on a channel record instead of a bare descriptor. The base fixture is set up
// first and torn down last, so the thresholds are set and reset while its environment still
// stands.
class EdgeIteratorsOnRecords : public cMeasRecordTest {
 protected:
  void SetUp() override {
    cMeasRecordTest::SetUp();
    SetThresholds(10, 50, 90);
  }
  void TearDown() override {
    g_MeasPassState = sMeasPassState{};
    cMeasRecordTest::TearDown();
  }
};

TEST_F(EdgeIteratorsOnRecords, PositionsAreRecordIndexes) {
  // The search starts at index 2 and so leaves out the rise at 1. Positions count from the start
  // of the record, not of the window: the lower crossing is 4, where a window-relative one would
  // be 2.
  cScopeSignal* s = Record(0, {0, 100, 0, 0, 20, 60, 100, 100, 60, 0});
  for (uint32_t flags : {0u, kSignalCensusDone}) {  // checked, then fast
    SetFlags(s, flags);
    cAnalogRiseEdgeIter16 rise(s, nullptr, 2, 8, true, 0, 1, nullptr);
    ASSERT_TRUE(rise.Run());
    EXPECT_EQ(rise.edge.lowerPos, 4);
    EXPECT_EQ(rise.edge.middlePos, 5);
    EXPECT_EQ(rise.edge.upperPos, 6);
    EXPECT_EQ(rise.pos, 6);
    cAnalogFallEdgeIter16 fall(s, nullptr, 2, 8, true, 0, 1, nullptr);
    ASSERT_TRUE(fall.Run());
    // The 60 at index 8 is below 90 but not below 50, so the middle and lower crossings wait for
    // the 0 at index 9.
    EXPECT_EQ(fall.edge.upperPos, 8);
    EXPECT_EQ(fall.edge.lowerPos, 9);
  }
}

}  // namespace

namespace edge_iterators_test {

struct sNearestCase {
  const char* what;
  std::vector<short> codes;
  int32_t center, wanted;
  int32_t direction;
  double middle;  // the middle crossing of the edge found
};

// In pulse the rise is at 3 and the fall at 7. From centre 4 the expected edge is the fall,
// although the middle crossing of the rise is closer, so distance is not measured between middle
// crossings. A wanted edge is refused when an opposite one lies between it and the centre: from 6
// the rise at 2 is behind the fall at 4, which leaves the rise at 15.
TEST_F(EdgeIterators, NearestEdges) {
  const std::vector<short> pulse = {0, 0, 0, 100, 100, 100, 100, 0, 0, 0};
  const sNearestCase cases[] = {
      {"on the plateau, the rise that led to it is nearer", pulse, 3, kEdgeDirEither,
       kEdgeDirRising, 3},
      {"on the plateau, the fall is nearer", pulse, 5, kEdgeDirEither, kEdgeDirFalling, 7},
      {"equal distances go forward", pulse, 4, kEdgeDirEither, kEdgeDirFalling, 7},
      {"rising wanted after the pulse: its fall lies between", pulse, 9, kEdgeDirRising,
       kEdgeDirNone, 0},
      {"falling wanted after the pulse", pulse, 9, kEdgeDirFalling, kEdgeDirFalling, 7},
      {"an opposite edge between rules the nearer candidate out",
       {0, 0, 100, 100, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 100, 100},
       6,
       kEdgeDirRising,
       kEdgeDirRising,
       15},
      {"no edge", {50, 50, 50, 50}, 1, kEdgeDirEither, kEdgeDirNone, 0},
  };
  for (const sNearestCase& c : cases) {
    sData d(c.codes);
    // Here the numbers are first sample, centre and last sample. The last one is inclusive, hence
    // count - 1.
    cAnalogNearestEdgeIter16 it(nullptr, &d.desc, 0, c.center, d.desc.count - 1, c.wanted);
    EXPECT_EQ(it.Run(), c.direction != kEdgeDirNone) << c.what;
    EXPECT_EQ(it.direction, c.direction) << c.what;
    if (c.direction != kEdgeDirNone) {
      EXPECT_EQ(it.MiddleCrossing(), c.middle) << c.what;
    }
  }
  // The span of the rise of the pulse: one sample before its start to one after its end.
  sData d(pulse);
  cAnalogNearestEdgeIter16 it(nullptr, &d.desc, 0, 3, 9, kEdgeDirEither);
  ASSERT_TRUE(it.Run());
  // The last low sample is 2 and the first high one 3; one more sample on either side gives 1 and
  // 4.
  EXPECT_EQ(it.pos, 1);
  EXPECT_EQ(it.endPos, 4);
  EXPECT_EQ(it.LowerCrossing(), 3);
  EXPECT_EQ(it.UpperCrossing(), 3);
}

TEST_F(EdgeIterators, NearestEdgeOutsideItsWindow) {
  sData d({0, 100, 0});
  // The centre 7 lies outside the window 0 to 2, so the search is refused, with -1 as position,
  // although the record holds edges.
  cAnalogNearestEdgeIter16 it(nullptr, &d.desc, 0, 7, 2, kEdgeDirEither);
  EXPECT_FALSE(it.Run());
  EXPECT_EQ(it.pos, -1);
  EXPECT_EQ(it.direction, kEdgeDirNone);
}

// The count follows edges of the global counted direction, rising here: stepping forward onto a
// rise adds one, and stepping back off it takes one away.
TEST_F(EdgeIterators, SteppingCountsTheCountedDirection) {
  g_CountedEdgeDirection = kEdgeDirRising;
  sData d({100, 100, 0, 0, 0, 100, 100, 100, 0, 0});  // falls at 1, rises at 4, falls at 7
  cAnalogNearestEdgeIter16 it(nullptr, &d.desc, 0, 1, 9, kEdgeDirFalling);
  ASSERT_TRUE(it.Run());
  // A second argument of 0 asks whether there is a further edge without stepping to it.
  EXPECT_TRUE(it.NextEdge(0, 0));  // there is a rise; nothing moves
  EXPECT_EQ(it.direction, kEdgeDirFalling);
  ASSERT_TRUE(it.NextEdge(0, 1));
  EXPECT_EQ(it.direction, kEdgeDirRising);
  EXPECT_EQ(it.edgeCount, 1);
  ASSERT_TRUE(it.NextEdge(0, 1));  // the fall at 7: not counted
  EXPECT_EQ(it.direction, kEdgeDirFalling);
  EXPECT_EQ(it.edgeCount, 1);
  EXPECT_FALSE(it.NextEdge(0, 1));
  // The failed step left the iterator on the last fall, so one step back reaches the rise. Leaving
  // the fall does not change the count, since falls are not counted.
  ASSERT_TRUE(it.PrevEdge());  // back to the rise
  EXPECT_EQ(it.direction, kEdgeDirRising);
  EXPECT_EQ(it.edgeCount, 1);
  ASSERT_TRUE(it.PrevEdge());  // leaving the counted rise backward uncounts it
  EXPECT_EQ(it.direction, kEdgeDirFalling);
  EXPECT_EQ(it.edgeCount, 0);
  // The fixture resets just g_MeasPassState, so this global is put back here.
  g_CountedEdgeDirection = 0;
}

// The pulse is the analog one moved by one sample, with the rise at 4 and the fall at 8. Centre 5
// thus matches the analog tie at centre 4 and goes forward to the fall.
TEST_F(EdgeIterators, DigitalNearestEdge) {
  sData d({static_cast<short>(0x00F0)});
  d.desc.count = 16;
  struct sCase {
    int32_t center, direction;
    double middle;
  } cases[] = {{4, kEdgeDirRising, 4}, {5, kEdgeDirFalling, 8}, {1, kEdgeDirRising, 4}};
  for (const sCase& c : cases) {
    cDigitalNearestEdgeIter16 it(nullptr, &d.desc, 0, c.center, 15, kEdgeDirEither, 1);
    ASSERT_TRUE(it.Run()) << c.center;
    EXPECT_EQ(it.direction, c.direction) << c.center;
    EXPECT_EQ(it.MiddleCrossing(), c.middle) << c.center;
  }
}

}  // namespace
