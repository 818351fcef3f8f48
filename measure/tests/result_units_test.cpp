// Units, digits and posting of results, on channels whose units and resolutions the tests set.
#include "measure/result_units.h"

#include <gtest/gtest.h>

#include "measure/tests/readout_recorder.h"
#include "signals/scope_signal.h"
#include "signals/signal_mgr.h"

namespace result_units_test {

constexpr sUnits kVolts{kUnitVolt, kUnitConstant, 1, 0};
constexpr sUnits kAmperes{kUnitAmpere, kUnitConstant, 1, 0};
constexpr sUnits kHertz{kUnitHertz, kUnitConstant, 1, 0};

class ResultUnits : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureSignalMgr(sSignalMgrConfig());
    InstallMeasTypeTraitsLookup(TestTraits);
    recorder = InstallReadoutRecorder();
    Scale(0, kSecondUnits, kVolts, -9, -3);
    Scale(1, kSecondUnits, kAmperes, -6, -2);
  }
  void TearDown() override {
    InstallMeasReadoutNeighbours(nullptr);
    InstallMeasTypeTraitsLookup(nullptr);
    DeleteSignalMgr();
  }
  static void Scale(int32_t id, const sUnits& h, const sUnits& v, int32_t hExp, int32_t vExp) {
    cScopeSignal* s = g_pSignalMgr->Signal(id);
    s->SetCurrentContext(0);
    s->SetHorizontalUnits(h, kContextCurrent);
    s->SetVerticalUnits(v, kContextCurrent);
    s->SetHorizontalExponent1(hExp, kContextCurrent);
    s->SetVerticalExponent1(vExp, kContextCurrent);
  }
  static sUnits Units(int32_t s1, int32_t s2, int32_t type, const sUnits* jitter = nullptr) {
    sUnits scratch{};
    int32_t diff = -1, notation = -1;
    return *GetMeasurementUnits(s1, s2, type, jitter, &scratch, &diff, &notation);
  }
  cReadoutRecorder* recorder = nullptr;
};

bool Same(const sUnits& a, const sUnits& b) { return UnitsEqual(a, b); }

TEST_F(ResultUnits, UnitsByRule) {
  // A frequency on a channel in seconds is in Hertz.
  EXPECT_TRUE(Same(Units(0, 0, 31), kHertz));
  // "V p-p" is not a two-source type: the second source's vertical units do not matter.
  EXPECT_TRUE(Same(Units(0, 1, 34), kVolts));
  // A two-source time between a source in seconds and one in Hertz has no units.
  Scale(1, kHertz, kAmperes, -6, -2);
  EXPECT_TRUE(Same(Units(0, 1, 44), kUnknownUnits));
  Scale(1, kSecondUnits, kAmperes, -6, -2);
  EXPECT_TRUE(Same(Units(0, 1, 44), kSecondUnits));
  // The histogram scale is dBm per division.
  EXPECT_TRUE(Same(Units(0, 0, 69), sUnits{kUnitDbm, kUnitPerDivision, 1, -1}));
  // A jitter type shows unit intervals when the instance asks for them.
  const int32_t ui = kUnitUnitInterval, sec = kUnitSecond, other = 3;
  EXPECT_TRUE(Same(Units(0, 0, 153, GetJitterUnitOverride(153, &ui)), kUnitIntervalUnits));
  EXPECT_EQ(GetJitterUnitOverride(153, &sec), &kSecondUnits);
  EXPECT_EQ(GetJitterUnitOverride(153, &other), nullptr);
  EXPECT_EQ(GetJitterUnitOverride(153, nullptr), nullptr);
  EXPECT_EQ(GetJitterUnitOverride(34, &ui), nullptr);
  // A source that does not exist has unknown units.
  EXPECT_TRUE(Same(Units(70, 70, 34), kUnknownUnits));
}

TEST_F(ResultUnits, PerDivisionOfAQuotientHasNoName) {
  static sMeasTypeTraits (*const lookup)(int32_t) = [](int32_t) {
    sMeasTypeTraits t;
    t.unitRule = 2;
    t.flags = kMeasTypePerDivision;
    return t;
  };
  InstallMeasTypeTraitsLookup(lookup);
  EXPECT_TRUE(Same(Units(0, 0, 1), sUnits{kUnitVolt, kUnitPerDivision, 1, -1}));
  Scale(0, kSecondUnits, sUnits{kUnitVolt, kUnitSecond, 1, -1}, -9, -3);
  EXPECT_TRUE(Same(Units(0, 0, 1), sUnits{kUnitUnknown, kUnitPerDivision, 1, -1}));
}

TEST_F(ResultUnits, DifferenceAndNotation) {
  sUnits scratch{};
  int32_t diff = -1, notation = -1;
  GetMeasurementUnits(0, 0, 90, nullptr, &scratch, &diff, &notation);
  EXPECT_EQ(diff, 1);
  EXPECT_EQ(notation, 2);
  EXPECT_TRUE(Same(scratch, sUnits{kUnitPercent, kUnitConstant, 1, 0}));
  GetMeasurementUnits(0, 0, 34, nullptr, &scratch, &diff, &notation);
  EXPECT_EQ(diff, 0);
  EXPECT_EQ(notation, 0);
}

TEST_F(ResultUnits, FrequencyDigitsFollowTheTimeResolution) {
  // One resolution step of 1 ns changes the reciprocal of a frequency by about f^2 x 1 ns.
  struct sCase {
    double frequency;
    int32_t hExponent;
    int32_t digits;
  } cases[] = {
      {1e6, -9, 2},   // 1e6 - 1 / (1e-9 + 1e-6) = 999.0
      {1e5, -9, 0},   // 9.999
      {1e4, -9, -1},  // 0.9999
      {0.0, -9, -6},  // no frequency
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.frequency);
    Scale(0, kSecondUnits, kVolts, c.hExponent, -3);
    EXPECT_EQ(GetReadoutDigits(0, 0, 31, 0, c.frequency), c.digits);
    EXPECT_EQ(GetReadoutDigits(0, 0, 31, 3, c.frequency), c.digits + 3);
  }
}

TEST_F(ResultUnits, DigitsOfOtherRules) {
  EXPECT_EQ(GetReadoutDigits(0, 1, 34, 1, 2.5), 1 - 3);  // the vertical resolution of source 1
  EXPECT_EQ(GetReadoutDigits(0, 1, 44, 0, 2.5), -9);     // two sources: the finer step
  EXPECT_EQ(GetReadoutDigits(0, 0, 16, 2, 7), 2);        // counts: the adjust alone
}

// "V p-p" of a histogram (kinds 5 and 6) is in the histogrammed quantity's units and resolution,
// its horizontal axis; its vertical axis counts hits. On other kinds it stays the vertical axis.
TEST_F(ResultUnits, VoltagesOfAHistogramFollowItsHistogrammedAxis) {
  constexpr sUnits kHits = kCountUnits;
  struct sCase {
    int32_t kind;
    sUnits units;
    int32_t digits;
  } cases[] = {{5, kVolts, -4}, {6, kSecondUnits, -4}, {0, kHits, 0}};
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.kind);
    const sUnits axis = c.kind == 6 ? kSecondUnits : kVolts;
    Scale(0, axis, kHits, -4, 0);
    g_pSignalMgr->Signal(0)->SetKind(c.kind, kContextCurrent);
    EXPECT_TRUE(Same(Units(0, 0, 34), c.units));
    EXPECT_EQ(GetReadoutDigits(0, 0, 34, 0, 0.5), c.digits);
  }
  g_pSignalMgr->Signal(0)->SetKind(0, kContextCurrent);
}

TEST_F(ResultUnits, PostingToReadoutAndCell) {
  sMeasResultCell cell;
  PostReadout(0, 0, 34, 0, kPostToReadout | kPostToCell, 3, 1.25, &cell, nullptr, 0);
  ASSERT_TRUE(recorder->Posted(3));
  const sPostedReadout& r = recorder->last[3];
  EXPECT_EQ(r.value, 1.25);
  EXPECT_TRUE(Same(r.units, kVolts));
  EXPECT_EQ(r.format, 4);
  EXPECT_EQ(r.digits, -3);
  EXPECT_EQ(r.type, 34);
  EXPECT_EQ(cell.value, 1.25);
  EXPECT_TRUE(Same(cell.units, kVolts));
  EXPECT_EQ(cell.digits, -3);
  EXPECT_EQ(cell.format, 4);
  // A status without a value shows 0 with the status; the cell alone is not a readout.
  PostReadout(0, 0, 34, 5, kPostToCell, 4, 9.0, &cell, &kCountUnits, 0);
  EXPECT_FALSE(recorder->Posted(4));
  EXPECT_EQ(cell.value, 0.0);
  EXPECT_EQ(cell.status, 5);
  EXPECT_TRUE(Same(cell.units, kCountUnits));
}

}  // namespace
