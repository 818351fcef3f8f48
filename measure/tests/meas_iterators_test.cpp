// The sample iterators on scripted channel records: the special codes in the minimum and maximum
// walks, clean records, the summing runs and their statuses, the search, and the index mapping
// between fetched data and the record.
#include "measure/meas_iterators.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "measure/tests/meas_record_fixture.h"
#include "signals/data_desc.h"

namespace meas_iterators_test {

// The special codes lie above the ordinary ones, in the order none, low, high. One comparison with
// kNone therefore separates them from data, but a low clip is numerically large and has to be
// tested for by value in a minimum walk.
constexpr int16_t kHigh = 0x7E00;
constexpr int16_t kLow = 0x7C00;
constexpr int16_t kNone = 0x7A00;

class MeasIterators : public cMeasRecordTest {};

struct sExtremeCase {
  const char* name;
  std::vector<int16_t> codes;
  // A clean record carries the census flag, which lets the walks leave out the tests for special
  // codes and compare plain numbers.
  bool clean;
  int16_t min, max;
};

TEST_F(MeasIterators, MinAndMaxWalksTreatSpecialCodes) {
  const sExtremeCase cases[] = {
      {"plain", {5, -7, 3, 9}, false, -7, 9},
      {"low clip ends the minimum walk", {100, kLow, -500, 200}, false, kLow, 200},
      {"high clip ends the maximum walk", {100, kHigh, -500, 200}, false, -500, kHigh},
      {"no-value codes never win", {kNone, 12, kNone, -3}, false, -3, 12},
      {"only no-value codes", {kNone, kNone, kNone}, false, kNone, kNone},
      {"clean record: a high clip is an ordinary maximum", {1, kHigh, 2}, true, 1, kHigh},
      {"clean record: no special-code test", {kNone, 4, 2}, true, 2, kNone},
  };
  // In the low clip case the minimum walk stops at the second code and does not report the -500
  // behind it, while the maximum walk passes over the clip and finds 200.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    cScopeSignal* s = Record(0, c.codes);
    ASSERT_NE(s, nullptr);
    SetFlags(s, c.clean ? kSignalCensusDone : 0);
    cMinMaxQIter<short> it(s, 0, static_cast<int32_t>(c.codes.size()));
    EXPECT_EQ(it.WalkCount(), static_cast<int32_t>(c.codes.size()));
    EXPECT_EQ(it.Min(false), c.min);
    EXPECT_EQ(it.Max(false), c.max);
    // Fetching the data again must give the same answers as the first walk.
    EXPECT_EQ(it.MinRefetched(false, true), c.min);
    EXPECT_EQ(it.MaxRefetched(true, true), c.max);
    // A new iterator, so the combined walk cannot lean on what the first one has already fetched.
    cMinMaxQIter<short> both(s, 0, static_cast<int32_t>(c.codes.size()));
    short lo = 0, hi = 0;
    both.ExtremesRefetched(true, true, &lo, &hi);
    EXPECT_EQ(lo, c.min);
    EXPECT_EQ(hi, c.max);
  }
}

// Data held by the caller, with no signal behind it.
class cHeldData final : public cMeasIter<short> {
 public:
  explicit cHeldData(const sSignalDataDesc* desc) : cMeasIter<short>(desc) {}
};

// The walks over one side of min/max pairs (or over every value, step 1), written plainly: a low clip ends the minimum walk, a
// high clip the maximum walk, and no special code is a maximum.
short PlainPairMin(const std::vector<int16_t>& v, int side, size_t step = 2) {
  // Starting at the no-value code is enough: ordinary codes are smaller and replace it, high clips
  // are larger and lose, and a side without valid codes keeps it as the answer.
  short m = kNone;
  for (size_t i = side; i < v.size(); i += step) {
    if (v[i] == kLow) return kLow;
    m = std::min<short>(m, v[i]);
  }
  return m;
}
short PlainPairMax(const std::vector<int16_t>& v, int side, size_t step = 2) {
  // Special codes are larger than data, so a maximum cannot start from one, and 0 could beat a
  // record of negative codes. The flag marks whether a real value has been taken yet.
  bool any = false;
  short m = 0;
  for (size_t i = side; i < v.size(); i += step) {
    if (v[i] == kHigh) return kHigh;
    // Reached after the test for a high clip, so this skips the low clips and the no-value codes.
    if (v[i] >= kNone) continue;
    m = any ? std::max<short>(m, v[i]) : v[i];
    any = true;
  }
  return any ? m : kNone;
}

// Compares the iterator's scan with the plain loops above on the same pseudo-random data, first as
// pairs, then as a single row of values.
TEST_F(MeasIterators, TheVectorWalksMatchAPlainWalk) {
  // Lengths around the scan's lane width and odd ones, special codes sprinkled or absent.
  const struct {
    int32_t pairs;
    int specialEvery;  // 0: none
    int16_t special;
  } cases[] = {{1, 0, 0},      {2, 0, 0},       {15, 0, 0},      {16, 0, 0},
               {17, 0, 0},     {33, 7, kNone},  {64, 9, kLow},   {65, 11, kHigh},
               {1000, 0, 0},   {1001, 97, kLow}, {1001, 89, kHigh}, {3, 1, kNone}};
  // A fixed seed gives the same codes in each run, so a failure can be repeated.
  uint32_t seed = 12345;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.pairs << " pairs, special " << c.special);
    std::vector<int16_t> v(2 * static_cast<size_t>(c.pairs));
    for (size_t i = 0; i < v.size(); ++i) {
      seed = seed * 1103515245u + 12345u;
      // The shifted seed has 24 bits and is not negative as a signed number, so the codes run from
      // -30000 to 29999 and stay below the special ones, which begin at 31232.
      v[i] = static_cast<int16_t>(static_cast<int32_t>(seed >> 8) % 60000 - 30000);
      // An odd spacing alternates between the two sides of the pairs: a spacing of 7 marks the
      // positions 3, 10, 17 and so on.
      if (c.specialEvery > 0 && i % c.specialEvery == 3) v[i] = c.special;
    }
    sSignalDataDesc desc;
    // For this format the count is in pairs, half the number of stored values; as raw samples the
    // same buffer needs twice the count.
    desc.count = c.pairs;
    desc.format = kFmtFirstAndChanged;
    desc.data = v.data();
    cHeldData it(&desc);
    ASSERT_EQ(it.Stride(), 2);
    for (int side = 0; side < 2; ++side) {
      EXPECT_EQ(it.Min(side == 1), PlainPairMin(v, side)) << "side " << side;
      EXPECT_EQ(it.Max(side == 1), PlainPairMax(v, side)) << "side " << side;
    }
    // The same values as plain data: one walk over all of them.
    sSignalDataDesc plain = desc;
    plain.count = 2 * c.pairs;
    plain.format = kFmtRawSamples;
    cHeldData every(&plain);
    ASSERT_EQ(every.Stride(), 1);
    EXPECT_EQ(every.Min(false), PlainPairMin(v, 0, 1));
    EXPECT_EQ(every.Max(false), PlainPairMax(v, 0, 1));
    // The last pair's second value alone decides the second side's maximum.
    v.back() = 0x77FF;  // above every random code, below the special ones
    // The descriptor still points at the same buffer, so a new iterator is enough to see the
    // changed value.
    cHeldData last(&desc);
    EXPECT_EQ(last.Max(true), PlainPairMax(v, 1));
  }
}

// An empty range is no error for the extremes, which give the no-value code; the search finds
// nothing even though the record holds a 2.
TEST_F(MeasIterators, AnEmptyRangeGivesTheNoValueCode) {
  cScopeSignal* s = Record(0, {1, 2, 3});
  cMinMaxQIter<short> it(s, 0, 0);
  EXPECT_EQ(it.WalkCount(), 0);
  EXPECT_EQ(it.Min(false), kNone);
  EXPECT_EQ(it.Max(false), kNone);
  cFindIter<short> find(s, 0, 0, false);
  EXPECT_FALSE(find.FindValue(2));
}

TEST_F(MeasIterators, ASignalWithoutDataGivesNoPoints) {
  cScopeSignal* s = Record(0, {1, 2, 3});
  // The samples were written but the record now claims none, so the walk is cut to 0 points
  // whatever range was asked for.
  s->SetAcquiredDataCount(0);
  cQSumIter<short> it(s, 0, 3);
  EXPECT_EQ(it.WalkCount(), 0);
  EXPECT_FALSE(it.Run(true));
  // The same status as a run that met nothing but no-value codes.
  EXPECT_EQ(it.status, 23);
}

struct sSumCase {
  const char* name;
  std::vector<int16_t> codes;
  // The second flag is the argument of Run: whether clipped samples make the run fail or are just
  // left out.
  bool clean, clips;
  bool ok;
  int32_t status, valid;
  double sum;
};

// Status 20 stands for a high clip, 21 for a low clip, 22 for both and 23 for no valid code. A run
// that fails on clips still adds up the rest: {1, high, 3} gives status 20 with two valid codes
// and the sum 4.
TEST_F(MeasIterators, SummingRuns) {
  const sSumCase cases[] = {
      {"valid codes", {1, 2, 3}, false, true, true, 0, 3, 6},
      {"no-value codes are skipped", {1, kNone, 3}, false, true, true, 0, 2, 4},
      {"only no-value codes", {kNone, kNone}, false, true, false, 23, 0, 0},
      {"high clip reported", {1, kHigh, 3}, false, true, false, 20, 2, 4},
      {"low clip reported", {1, kLow}, false, true, false, 21, 1, 1},
      {"both clips reported", {kHigh, kLow, 2}, false, true, false, 22, 1, 2},
      {"clips not reported are skipped", {kHigh, kLow, 2}, false, false, true, 0, 1, 2},
      {"clean record sums everything", {1, 2, 3, 4}, true, true, true, 0, 4, 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    cScopeSignal* s = Record(0, c.codes);
    SetFlags(s, c.clean ? kSignalCensusDone : 0);
    cQSumSqIter<short> it(s, 0, static_cast<int32_t>(c.codes.size()));
    EXPECT_EQ(it.Run(c.clips), c.ok);
    EXPECT_EQ(it.status, c.status);
    EXPECT_EQ(it.validCount, c.valid);
    EXPECT_DOUBLE_EQ(it.sum, c.sum);
  }
}

TEST_F(MeasIterators, SquaresAreSummedWithTheValues) {
  cScopeSignal* s = Record(0, {1, -2, 3, kNone});
  cQSumSqIter<short> it(s, 0, 4);
  ASSERT_TRUE(it.Run(true));
  // 1 - 2 + 3 = 2 and 1 + 4 + 9 = 14; the no-value code goes into neither sum.
  EXPECT_DOUBLE_EQ(it.sum, 2);
  EXPECT_DOUBLE_EQ(it.sumSquares, 14);
}

TEST_F(MeasIterators, FindValueGivesTheRecordIndexOfTheFirstHit) {
  cScopeSignal* s = Record(0, {0, 7, 1, 9, 2, 9, 3});
  cFindIter<short> whole(s, 0, 7, false);
  ASSERT_TRUE(whole.FindValue(9));
  EXPECT_EQ(whole.FoundIndex(), 3);
  // The window covers the samples 4 to 6. The hit is its second sample, and the index reported is
  // 5, counted from the start of the record and not of the window.
  cFindIter<short> part(s, 4, 3, true);
  ASSERT_TRUE(part.FindValue(9));
  EXPECT_EQ(part.FoundIndex(), 5);
  // The 7 is at index 1, before the window, so it must not be found.
  EXPECT_FALSE(part.FindValue(7));
}

// Both directions go through time: index 5 of data starting at 10e-6 with steps of 2e-6 lies at
// 20e-6, which is record sample 20. Results outside the record are clamped, so 5e-3 gives 99 and
// -97e-6 gives 0.
TEST_F(MeasIterators, IndexMappingThroughADescriptor) {
  Record(0, std::vector<int16_t>(100, 0));
  cScopeSignal* s = g_pSignalMgr->Signal(0);
  std::vector<int16_t> data(10, 0);
  sSignalDataDesc d;
  d.data = data.data();
  d.count = 10;
  struct sCase {
    const char* name;
    double interval, xFirst;
    int32_t index, record;
  } cases[] = {
      {"same geometry", 1e-6, 0.0, 7, 7},
      {"twice the interval, from sample 10", 2e-6, 10e-6, 5, 20},
      {"beyond the record: the last index", 1e-3, 0.0, 5, 99},
      {"before the record: 0", 1e-6, -100e-6, 3, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    d.xIncrement = c.interval;
    d.xFirst = c.xFirst;
    cFindPtIter<short> it(s, 0, 10, 0.0, 0, 0, false, 0, false, &d);
    EXPECT_EQ(it.DescIndexToRecordIndex(c.index, 0), c.record);
  }
  d.xIncrement = 2e-6;
  d.xFirst = 10e-6;
  cFindPtIter<short> it(s, 0, 10, 20.0, 0, 0, false, 0, false, &d);
  EXPECT_EQ(it.RecordIndexToDescIndex(20), 5);
  // Sample 2 lies before the first supplied point and would map to -4, so it is held at 0.
  EXPECT_EQ(it.RecordIndexToDescIndex(2), 0);
  // The search window starts a tenth of a fine step past the target's data position.
  EXPECT_NEAR(it.start, 5.0, 1e-5);
  EXPECT_NEAR(it.end, 6.0, 1e-5);
  EXPECT_EQ(it.Data(), data.data());
}

// With packed bits the count is in bits, so two words hold 32 points. They are read from the
// lowest bit up: 0x8005 has bits 0, 2 and 15 set, and point 16 is bit 0 of the second word.
TEST_F(MeasIterators, SuppliedDataIsNeverFetched) {
  const int16_t words[] = {static_cast<int16_t>(0x8005), 0x0001};
  sSignalDataDesc d;
  d.data = const_cast<int16_t*>(words);
  d.count = 32;
  d.format = kFmtPackedBits;
  struct cBits : cMeasIter<short> {
    using cMeasIter<short>::cMeasIter;
  } bits(&d);
  EXPECT_EQ(bits.Data(), words);
  EXPECT_EQ(bits.WalkCount(), 32);
  const int32_t expected[] = {1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0};
  for (int32_t i = 0; i < 18; ++i) EXPECT_EQ(bits.BitAt(i), expected[i]) << i;
}

TEST_F(MeasIterators, PairedDataIsWalkedByPoint) {
  // {first value, second value} per point: the walks read one of the two.
  const int16_t pairs[] = {5, 100, 3, kHigh, 9, -7};
  sSignalDataDesc d;
  d.data = const_cast<int16_t*>(pairs);
  d.count = 3;
  d.format = kFmtFirstAndChanged;
  struct cPairs : cMeasIter<short> {
    using cMeasIter<short>::cMeasIter;
  } it(&d);
  EXPECT_EQ(it.Stride(), 2);
  // The first values are 5, 3, 9 and the second ones 100, a high clip, -7. The argument chooses
  // the side, and the clip ends the maximum walk of the second side without touching the first.
  EXPECT_EQ(it.Min(false), 3);
  EXPECT_EQ(it.Max(false), 9);
  EXPECT_EQ(it.Min(true), -7);
  EXPECT_EQ(it.Max(true), kHigh);
}

// The starting values of -1 cannot come from a real call, so a check fails clearly if the search
// step was not run.
struct sSeenSearch {
  int32_t first = -1, count = -1, fetchMode = -1;
  double start = 0, end = 0;
  int32_t words[2] = {0, 0};
  int32_t calls = 0;
};
// The search step is a free function without an object to write to, so what it sees is kept here;
// it has to be reset between searches.
sSeenSearch g_seen;

// Stands in for a search algorithm: it notes what it was given, raises the first word so that
// repeated calls can be counted, and uses a status (5) that differs from its return value (7) so
// that the tests can tell them apart.
int32_t RecordSearch(cFindPtIter<short>& it) {
  g_seen.first = it.First();
  g_seen.count = it.RequestedCount();
  g_seen.fetchMode = it.FetchMode();
  g_seen.start = it.start;
  g_seen.end = it.end;
  g_seen.words[0] = it.inOut[0];
  g_seen.words[1] = it.inOut[1];
  ++g_seen.calls;
  it.inOut[0] += 1;
  it.resultStatus = 5;
  return 7;
}

class PointSearch : public cMeasRecordTest {
 protected:
  void TearDown() override {
    // Installed steps outlive a test, so an empty set is put back; otherwise a later test would
    // still run the recording step.
    InstallPointSearchSteps(sPointSearchSteps());
    g_seen = sSeenSearch();
    cMeasRecordTest::TearDown();
  }
};

// Status 17 is the answer both when no search steps are installed and when the signal does not
// exist.
TEST_F(PointSearch, WithoutTheAlgorithmsNothingIsFound) {
  Record(0, std::vector<int16_t>(20, 1));
  sPointSearchResult r;
  EXPECT_EQ(PointSearchRange(0, 5, 0, 19, 0, 0, 0, 0, 0, nullptr, &r), 17);
  EXPECT_EQ(r.status, 17);
  PointSearchThree(0, 5, 0, 0, &r);
  EXPECT_EQ(r.status, 17);
  EXPECT_EQ(PointSearchRange(70, 5, 0, 19, 0, 0, 0, 0, 0, nullptr, &r), 17);  // no such signal
}

TEST_F(PointSearch, TheStepsSeeTheWindowAndTheCallersWords) {
  Record(0, std::vector<int16_t>(20, 1));
  sPointSearchSteps steps;
  // The range search runs two of these steps one after the other on the same words, the
  // three-point search the third.
  steps.rangeA = steps.rangeB = steps.interpolate = RecordSearch;
  InstallPointSearchSteps(steps);
  sPointSearchResult r;
  r.words[0] = 40;
  r.words[1] = 41;
  // The range is clamped to the record; a backwards search ends at the target.
  EXPECT_EQ(PointSearchRange(0, 8, -5, 100, 0, 0, 1, 0, 0, nullptr, &r), 5);
  EXPECT_EQ(g_seen.calls, 2);
  EXPECT_EQ(g_seen.first, 0);
  EXPECT_EQ(g_seen.count, 20);
  EXPECT_EQ(g_seen.fetchMode, kMeasFetchEveryPoint);
  EXPECT_NEAR(g_seen.end, 8.0, 1e-5);
  EXPECT_NEAR(g_seen.start, 7.0, 1e-5);
  EXPECT_EQ(r.words[0], 42);  // both steps saw and raised it
  EXPECT_EQ(r.words[1], 41);
  EXPECT_NEAR(r.start, 7.0, 1e-5);
  // Three samples around a position near the end start four before the last index.
  g_seen = sSeenSearch();
  EXPECT_EQ(PointSearchThree(0, 18, 0, 0, &r), 7);
  EXPECT_EQ(g_seen.first, 15);
  EXPECT_EQ(g_seen.count, 3);
  EXPECT_NEAR(g_seen.start, 18.0, 1e-5);
  g_seen = sSeenSearch();
  PointSearchThree(0, 6, 0, 0, &r);
  // Away from the ends the three samples are centred on the position: 5, 6 and 7.
  EXPECT_EQ(g_seen.first, 5);
}

// The steps work in positions of the supplied data, and the caller gets record positions back.
// Sample 20 becomes (20 - 10) / 2 = 5 on the way in; the window 5 to 6 becomes 10 + 2 * 5 = 20 and
// 10 + 2 * 6 = 22 on the way out.
TEST_F(PointSearch, PositionsInSuppliedDataComeBackAsRecordPositions) {
  Record(0, std::vector<int16_t>(100, 1));
  sPointSearchSteps steps;
  steps.rangeA = steps.rangeB = RecordSearch;
  InstallPointSearchSteps(steps);
  std::vector<int16_t> data(10, 0);
  sSignalDataDesc d;
  d.data = data.data();
  d.count = 10;
  d.xIncrement = 2e-6;  // every second sample from sample 10
  d.xFirst = 10e-6;
  sPointSearchResult r;
  PointSearchRange(0, 20, 0, 99, 0, 0, 0, 0, 1, &d, &r);
  EXPECT_NEAR(g_seen.start, 5.0, 1e-5);  // the target in the supplied data
  EXPECT_NEAR(r.start, 20.0, 1e-4);      // and back in the record
  EXPECT_NEAR(r.end, 22.0, 1e-4);
}

}  // namespace
