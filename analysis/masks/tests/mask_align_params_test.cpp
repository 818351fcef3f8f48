// The alignment's parameter rows, families, step tables, result codes and numeric rules, the hit
// searches and the mask geometry the passes read.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "analysis/masks/mask_align.h"
#include "analysis/masks/mask_align_params.h"
#include "analysis/masks/mask_align_search.h"
#include "analysis/masks/mask_geometry.h"
#include "analysis/masks/tests/mask_test_fixture.h"
#include "core/source_names.h"
#include "probes/probe_blocks.h"

namespace mask_align_params_test {

// Pins the alignment's lookup tables and number rules, then drives its searches and the mask
// geometry with small made-up inputs. A kind's row decides its flags, the family and flags decide
// its step table, and the table decides its number of passes, so an edit to one row can show up in
// several tests. The searches run against a probe whose hit count depends only on the setting,
// which makes each walk repeatable and leaves a record of its moves. The geometry tests load a
// short mask text through the shared fixture and compare with values worked out by hand.
TEST(AlignParams, EveryKindsRowFieldByField) {
  // kind: polarity, pulseRef, invertible, vertFit, timeFit, minMaxAmp, ampMode, horizStep, vertStep
  const int32_t rows[kMaskKinds][9] = {
      {1, 0, 0, 0, 0, 0, 0, 0, 0}, {1, 0, 0, 1, 1, 0, 2, 0, 2}, {1, 0, 0, 1, 1, 0, 2, 1, 2},
      {1, 0, 0, 1, 1, 0, 2, 0, 2}, {1, 2, 1, 1, 1, 0, 2, 1, 0}, {0, 2, 1, 1, 1, 0, 2, 1, 0},
      {1, 3, 0, 0, 0, 0, 0, 1, 1}, {1, 2, 1, 0, 0, 0, 0, 1, 0}, {0, 2, 1, 0, 0, 0, 0, 1, 0},
      {1, 2, 0, 0, 0, 0, 0, 1, 1}, {0, 2, 0, 0, 0, 0, 0, 1, 1}, {1, 1, 1, 1, 1, 0, 2, 1, 2},
      {0, 1, 1, 1, 1, 0, 2, 1, 2}, {1, 1, 0, 1, 1, 1, 1, 1, 2}, {0, 1, 0, 1, 1, 1, 1, 1, 2},
      {1, 0, 0, 1, 0, 0, 2, 0, 0}, {1, 0, 0, 1, 0, 0, 2, 0, 2}};
  // The index is the mask kind, so the rows must stay in kind order. A kind added without a row
  // here would be compared with zeros.
  for (int32_t k = 0; k < kMaskKinds; ++k) {
    const sAlignParams& p = AlignParamsOf(k);
    // Same order as the columns of rows. The failure text counts fields from 1, so "field 4" is
    // vertFit.
    const int32_t got[9] = {p.polarity, p.pulseRef, p.invertible, p.vertFit, p.timeFit,
                            p.minMaxAmp, p.ampMode, p.horizStep, p.vertStep};
    for (int32_t f = 0; f < 9; ++f) EXPECT_EQ(got[f], rows[k][f]) << "kind " << k << " field " << f + 1;
  }
}

TEST(AlignParams, FamiliesGatesAndMirrors) {
  const int32_t families[kMaskKinds] = {1, 1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1};
  for (int32_t k = 0; k < kMaskKinds; ++k) {
    EXPECT_EQ(AlignFamilyOf(k), families[k]) << k;
    // Only a pulseRef of 1 gives a gate, which in the rows above means kinds 11 to 14; 2 and 3
    // give none.
    EXPECT_EQ(AlignGateKind(AlignParamsOf(k)), AlignParamsOf(k).pulseRef == 1 ? 1 : 0) << k;
  }
  // The partners of a pair differ only in polarity in the rows above, and each pair is checked in
  // both directions. The last three kinds have no partner and must map to themselves.
  const int32_t mirrors[][2] = {{4, 5}, {5, 4}, {7, 8}, {8, 7}, {11, 12}, {12, 11},
                                {13, 14}, {14, 13}, {0, 0}, {6, 6}, {16, 16}};
  for (const auto& m : mirrors) EXPECT_EQ(MirrorMaskKind(m[0]), m[1]);
}

// Copies only the first count entries, so whatever lies behind them in the table takes no part in
// the comparison.
std::vector<eAlignStep> Steps(const sAlignStepTable& t) {
  std::vector<eAlignStep> s;
  for (int32_t i = 0; i < t.count; ++i) s.push_back(t.entries[i].step);
  return s;
}

// The row's vertStep picks the vertical step: 1 gives the flagged one (kind 6), 2 the plain one
// (kinds 2, 11 and 16), 0 none (kind 4). The file setup adds the pulse step at the end, but not
// for kinds 2, 15 and 16, whose pulseRef is 0. A table with a single step takes one pass, the
// longer ones take three.
TEST(AlignParams, StepTablesAndTheirPasses) {
  using S = eAlignStep;
  struct Case {
    int32_t kind;
    bool setup;
    std::vector<eAlignStep> steps;
    int32_t passes;
  };
  const Case cases[] = {
      // Family 0 with the period reference: flagged vertical, horizontal, vertical.
      {6, true, {S::kVerticalFlagged, S::kHorizontal, S::kPulseVertical}, 3},
      {6, false, {S::kVerticalFlagged, S::kHorizontal}, 3},
      {11, true, {S::kHorizontal, S::kVertical, S::kPulseVertical}, 3},
      {4, false, {S::kHorizontal}, 1},
      {2, true, {S::kHorizontal, S::kVertical}, 3},
      {15, true, {}, 3},
      {16, true, {S::kVertical}, 1},
  };
  for (const Case& c : cases) {
    const sAlignParams& p = AlignParamsOf(c.kind);
    // The setup reaches the table only through the armed flags, which is why kind 6 appears twice,
    // with and without its pulse step.
    const sAlignStepTable t = BuildAlignStepTable(AlignFamilyOf(c.kind), p, ArmAlignFlags(p, c.setup));
    EXPECT_EQ(Steps(t), c.steps) << "kind " << c.kind;
    // Kind 15 has no steps, so the passes in its case are a filler and are not compared.
    if (!c.steps.empty()) {
      EXPECT_EQ(AlignPassesFor(t), c.passes) << "kind " << c.kind;
    }
    // Only the pulse step is tied to a run without failures; the other steps must carry no such
    // condition.
    for (int32_t i = 0; i < t.count; ++i)
      EXPECT_EQ(t.entries[i].onlyWhileNoFailure, t.entries[i].step == S::kPulseVertical);
  }
}

// Kind 13 suits this test because its row asks for both fits and both steps. Without the file
// setup the fits and the pulse step must drop out, while the horizontal and vertical steps stay.
// Its vertStep is 2, so the flagged vertical step stays off.
TEST(AlignParams, ArmedFlagsFollowTheRowAndTheFileSetup) {
  const sAlignFlags with = ArmAlignFlags(AlignParamsOf(13), true);
  EXPECT_TRUE(with.reacquire && with.vertFit && with.timeFit && with.horizStep && with.vertStep &&
              with.pulseVertStep && with.setupApplied);
  EXPECT_FALSE(with.flaggedVertStep || with.clearancesPrepared);
  const sAlignFlags without = ArmAlignFlags(AlignParamsOf(13), false);
  EXPECT_FALSE(without.vertFit || without.timeFit || without.pulseVertStep || without.setupApplied);
  EXPECT_TRUE(without.horizStep && without.vertStep);
}

TEST(AlignParams, ResultCodesTheirMessagesAndEvents) {
  // The completed mark does not mean success: code 4 reports a failure in its text and still
  // counts as completed.
  struct Row {
    int32_t message;
    const char* text;
    int32_t completed;
  };
  const Row rows[] = {
      {3, "Mask align has completed.", 1},
      {7, "Mask align failed.", 0},
      {167, "Mask align failed, waveform clipped or off screen.", 0},
      {166, "Mask align failed, could not find pulse in waveform.", 0},
      {168, "Mask align failed, eye not well defined in waveform.", 1},
      {1, "Mask align timed out, please increase search time in mask file.", 0},
      {169, "Mask align failed, either no trigger or lost trigger.", 0},
      {160, "Mask align completed with mask failures.", 1},
      {159, "Mask align completed with eye width unexpectedly narrow.", 1},
      {145, "Mask align completed with eye width unexpectedly wide.", 1},
      {164, "Mask align failed because more than one channel is on.", 0}};
  // The loop variable is the result code and also the index into rows, so the rows must stand in
  // code order, 0 to 10.
  for (int32_t code = 0; code <= kAlignManyChannels; ++code) {
    const sAlignResultEntry& e = AlignResultEntry(code);
    EXPECT_EQ(e.code, code);
    EXPECT_EQ(e.message, rows[code].message) << code;
    EXPECT_STREQ(e.text, rows[code].text) << code;
    EXPECT_EQ(e.completed, rows[code].completed) << code;
  }
  // -1 and 11 lie just outside the table on either side. Both must give the plain failure entry
  // rather than read beyond the table.
  EXPECT_EQ(AlignResultEntry(-1).code, kAlignFailed);
  EXPECT_EQ(AlignResultEntry(11).code, kAlignFailed);
}

TEST(AlignParams, DatabaseCount) {
  struct Case {
    double rate, scale;
    bool folding;
    int32_t count;
  };
  const Case cases[] = {
      {1e9, 1e-9, false, 22040},    // 551 / 8 x 320
      {1e9, 1e-6, false, 22},       // 22.04 truncated
      {2e10, 1e-6, false, 1},       // 1.102 truncated
      {1e9, 1e-6, true, 1},         // folding
      {0.0, 1e-6, false, 0},        // no usable rate
      {1e9, 0.0, false, 0},         // no usable scale
      {NAN, 1e-6, false, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(AlignDatabaseCount(c.rate, c.scale, c.folding), c.count) << c.rate << " " << c.scale;
}

// The mantissa goes up to the next quarter and the power of ten is kept: 1.23e-3 becomes 1.25e-3,
// and 9.90 reaches 10.0. Values already on a quarter must stay, also those like 0.02 that have no
// exact binary form. Zero and negative input give 0.
TEST(AlignParams, RoundUpQuarterMantissa) {
  const double cases[][2] = {{9.90, 10.0},   {2.00, 2.0},    {1.23e-3, 1.25e-3}, {4.80e-1, 5.0e-1},
                             {1.0, 1.0},     {1.01, 1.25},   {7.76, 8.0},        {0.02, 0.02},
                             {-1.0, 0.0},    {0.0, 0.0}};
  // The absolute part of the tolerance is there for the rows that expect 0, where the relative
  // part vanishes.
  for (const auto& c : cases) EXPECT_NEAR(RoundUpQuarterMantissa(c[0]), c[1], c[1] * 1e-9 + 1e-15) << c[0];
}

// A measured period is held against the nominal one: 0.79 of it is narrow and 1.21 wide, while
// 0.81 and 1.0 pass. -1 means nothing to report. The pulse family is not judged at all, so even
// five times the period gives -1.
TEST(AlignParams, EyePeriodVerdicts) {
  const double dt = 1e-9;
  EXPECT_EQ(EyePeriodVerdict(0.79 * dt, dt, kAlignFamilyEye), kAlignNarrow);
  EXPECT_EQ(EyePeriodVerdict(1.21 * dt, dt, kAlignFamilyEye), kAlignWide);
  EXPECT_EQ(EyePeriodVerdict(1.0 * dt, dt, kAlignFamilyCrossing), -1);
  EXPECT_EQ(EyePeriodVerdict(0.81 * dt, dt, kAlignFamilyEyePeak), -1);
  EXPECT_EQ(EyePeriodVerdict(5.0 * dt, dt, kAlignFamilyPulse), -1);
}

TEST(AlignParams, NearestCrossingToTheCentre) {
  struct Case {
    std::vector<int32_t> columns;
    int32_t nearest;
  };
  // The centre is column 275. 270 and 280 are both 5 away, so the order in the list decides.
  // Column 1 is 274 away and still wins, while 0 and 550 are 275 away and leave the result at -1,
  // the same as an empty list.
  const Case cases[] = {
      {{100, 270, 280}, 270},  // a tie keeps the earlier
      {{280, 270}, 280},
      {{0, 550}, -1},          // a distance of 275 never wins
      {{1, 550}, 1},
      {{}, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(NearestCrossingToCentre(c.columns.data(), static_cast<int32_t>(c.columns.size())), c.nearest);
}

TEST(AlignParams, FirstVerticalFitByClipVerdict) {
  EXPECT_EQ(ClipVerdict(2, 0), kClipHigh);
  EXPECT_EQ(ClipVerdict(0, 3), kClipLow);
  EXPECT_EQ(ClipVerdict(2, 3), kClipBoth);
  // One count at each end is not yet clipping; the cases above have at least 2 at an end that
  // counts.
  EXPECT_EQ(ClipVerdict(1, 1), 0);
  struct Case {
    int32_t verdict;
    double scale, offset;
  };
  // Starting from scale 0.45 and offset 0.1, clipping at one end widens the scale by 4/3 to 0.6
  // and moves the offset by one new scale unit, up for low and down for high. Clipping at both
  // ends doubles the scale, a signal that is too small halves it, and neither moves the offset.
  const Case cases[] = {{kClipLow, 0.6, 0.1 + 0.6}, {kClipHigh, 0.6, 0.1 - 0.6},
                        {kClipBoth, 0.9, 0.1},      {kClipSmall, 0.225, 0.1}};
  for (const Case& c : cases) {
    double n = 0, o = 0;
    ASSERT_TRUE(InitialVerticalScale(c.verdict, 0.45, 0.1, &n, &o)) << c.verdict;
    EXPECT_NEAR(n, c.scale, 1e-12) << c.verdict;
    EXPECT_NEAR(o, c.offset, 1e-12) << c.verdict;
  }
  // The 7 is a marker: a verdict with no fit, whether 0 or an unknown number, must return false
  // and leave the caller's scale as it was.
  double n = 7, o = 7;
  EXPECT_FALSE(InitialVerticalScale(0, 0.45, 0.1, &n, &o));
  EXPECT_FALSE(InitialVerticalScale(23, 0.45, 0.1, &n, &o));
  EXPECT_EQ(n, 7);
}

// Reading the flag also clears it, so a stop is reported exactly once. The flag outlives a single
// call, and the first expectation relies on no stop being left pending by an earlier test.
TEST(AlignParams, StopCallbackGivesNineOnceAfterAFlaggedStop) {
  EXPECT_EQ(MaskStopCallback(), 2);
  FlagMaskRunStop();
  EXPECT_EQ(MaskStopCallback(), 9);
  EXPECT_EQ(MaskStopCallback(), 2);
}

// ---- the hit searches over a scripted setting

class cScriptedHits : public cMaskHitProbe {
 public:
  // The start value is taken without a record, so the list of values holds only the moves a search
  // made itself.
  explicit cScriptedHits(std::function<int64_t(double)> hits, double start) : hits_(std::move(hits)), value(start) {}
  void Set(double v) override {
    value = v;
    values.push_back(v);
  }
  // Only counted: the hits follow from the setting alone, so waiting for new data changes nothing
  // here.
  void Update() override { ++updates; }
  int64_t Count() override { return hits_(value); }

  std::function<int64_t(double)> hits_;
  // The setting the search left behind. Tests compare it with the returned value, since a search
  // must leave both in agreement.
  double value;
  std::vector<double> values;
  int32_t updates = 0;
};

// No hits between a and b, more the further outside.
std::function<int64_t(double)> Gap(double a, double b) {
  // Rounding up makes the smallest step outside count as a hit: 0.001 beyond an edge gives 1, and
  // 0.25 beyond gives 25. The edges themselves have none.
  return [a, b](double v) -> int64_t {
    if (v < a) return static_cast<int64_t>(std::ceil((a - v) * 100));
    if (v > b) return static_cast<int64_t>(std::ceil((v - b) * 100));
    return 0;
  };
}

TEST(AlignSearch, BoundariesBothWaysGiveTheMidpoint) {
  cScriptedHits probe(Gap(-0.3, 0.5), 0.0);
  sAlignSearch s;
  // The span is 1.0 to either side of the start, and the step shrinks from 0.25 down to 0.01 while
  // an edge is being narrowed in.
  s.span = 1.0, s.minimizeSpan = 2.0, s.step = 0.25, s.minStep = 0.01;
  double v = 0.0;
  EXPECT_TRUE(AlignPosition(probe, s, &v));
  // The midpoint of -0.3 and 0.5. Each edge may be off by minStep, so their mean may be off by
  // 0.01 too.
  EXPECT_NEAR(v, 0.1, 0.011);
  for (double x : probe.values) EXPECT_LT(std::fabs(x), 1.0);
}

TEST(AlignSearch, BoundaryWalkHalvesSnapsAndStaysInItsSpan) {
  struct Case {
    double start, span, step, minStep;
    bool found;
    double near;
  };
  // The sign of the step gives the direction of the walk. In the third case the first move would
  // go to 0.25, beyond the span of 0.2, so the value stays at the start. In the last one the limit
  // on moves ends the walk, not the span.
  const Case cases[] = {
      {0.0, 1.0, 0.25, 0.01, true, 0.5},     // the edge at 0.5, found to within minStep
      {0.0, 1.0, -0.25, 0.01, true, -0.3},
      {0.0, 0.2, 0.25, 0.01, false, 0.0},    // the first move would leave the span
      {0.0, 10.0, 0.01, 0.01, false, 0.15},  // 15 moves reach 0.15 without hits
  };
  for (const Case& c : cases) {
    cScriptedHits probe(Gap(-0.3, 0.5), c.start);
    double v = c.start;
    EXPECT_EQ(FindHitBoundary(probe, 0, c.span, c.step, c.minStep, kAlignSearchMoves, &v), c.found);
    EXPECT_NEAR(v, c.near, c.minStep + 1e-12);
    // The limit covers all settings made, including those spent narrowing in on the edge.
    EXPECT_LE(static_cast<int32_t>(probe.values.size()), kAlignSearchMoves);
    for (double x : probe.values) EXPECT_LT(std::fabs(x - c.start), c.span);
    // Every step is the first one halved a whole number of times, or minStep.
    for (size_t i = 1; i < probe.values.size(); ++i) {
      const double d = std::fabs(probe.values[i] - probe.values[i - 1]);
      // A step is not halved below minStep: 0.25 goes down to 0.015625, and the next half, 0.0078,
      // would be too fine and becomes 0.01. The small allowance is for rounding in the
      // differences.
      EXPECT_GE(d + 1e-12, c.minStep);
    }
  }
}

TEST(AlignSearch, MinimizeFindsAPlaceWithoutHitsOrKeepsTheFewest) {
  {
    // Hits fall to the left: the probes differ and the walk goes left until none are left.
    cScriptedHits probe(Gap(-0.6, -0.4), 0.0);
    double v = 0.0;
    EXPECT_TRUE(MinimizeMaskHits(probe, 2.0, 0.05, kAlignSearchMoves, &v));
    EXPECT_LE(v, -0.4 + 1e-12);
    // The count is taken at the probe's own setting, so this also shows that the probe was left at
    // the place found.
    EXPECT_EQ(probe.Count(), 0);
  }
  {
    // Hits everywhere, fewest at 0.3: the setting is left at the fewest within the span.
    cScriptedHits probe([](double v) { return static_cast<int64_t>(10 + std::fabs(v - 0.3) * 100); }, 0.0);
    double v = 0.0;
    EXPECT_FALSE(MinimizeMaskHits(probe, 1.0, 0.1, kAlignSearchMoves, &v));
    // 0.3 lies three steps of 0.1 from the start, so the walk can land on it exactly. There are
    // still 10 hits there, which is why the search returns false.
    EXPECT_NEAR(v, 0.3, 1e-9);
    EXPECT_NEAR(probe.value, 0.3, 1e-9);
    for (double x : probe.values) EXPECT_LT(std::fabs(x), 1.0);
  }
  {
    // The same count on both sides for every probe: at most 15 rounds, back at the start.
    cScriptedHits probe([](double) { return int64_t{5}; }, 0.0);
    double v = 0.0;
    EXPECT_FALSE(MinimizeMaskHits(probe, 100.0, 0.1, kAlignSearchMoves, &v));
    // Two probes a round for 15 rounds, and one more move back to the start. The span of 100 is
    // too wide to end the search first.
    EXPECT_LE(probe.values.size(), static_cast<size_t>(2 * kAlignSearchMoves + 1));
    EXPECT_EQ(v, 0.0);
  }
}

TEST(AlignSearch, WithoutASecondBoundaryTheFirstStandsAlone) {
  // Hits only above 0.5: the downward scan finds none (a missing boundary is no position).
  cScriptedHits probe([](double v) -> int64_t { return v > 0.5 ? 1 : 0; }, 0.0);
  sAlignSearch s;
  s.span = 1.0, s.minimizeSpan = 2.0, s.step = 0.25, s.minStep = 0.01;
  double v = 0.0;
  EXPECT_TRUE(AlignPosition(probe, s, &v));
  EXPECT_NEAR(v, 0.5, 0.011);
}

TEST(AlignSearch, WithoutAFirstBoundaryTheValueStays) {
  cScriptedHits probe([](double) -> int64_t { return 0; }, 0.2);
  sAlignSearch s;
  s.span = 1.0, s.minimizeSpan = 2.0, s.step = 0.25, s.minStep = 0.01;
  double v = 0.2;
  EXPECT_FALSE(AlignPosition(probe, s, &v));
  EXPECT_EQ(v, 0.2);
  // The scans moved the setting while looking for an edge, so it has to be put back as well as
  // reported unchanged.
  EXPECT_EQ(probe.value, 0.2);
}

// ---- the mask's geometry

using mask_test_kit::MaskTest;

class MaskGeometry : public MaskTest {};

TEST_F(MaskGeometry, ExtentsSkipTheScreenEdges) {
  // Coordinates of 100 and -100 stand for the screen's edges. Counting them would stretch the y
  // extent to the whole range instead of 0.3 to 0.6.
  Load("MASK_FILE_712XX \"g\" 1 4 0.1 0.6 0.9 0.6 0.9 100 0.1 100 2 3 0.2 -100 0.8 -100 0.5 0.3");
  const sMaskExtent x = GetMaskXExtent();
  EXPECT_NEAR(x.minimum, 0.1, 1e-6);
  EXPECT_NEAR(x.maximum, 0.9, 1e-6);
  const sMaskExtent y = GetMaskYExtent();
  EXPECT_NEAR(y.minimum, 0.3, 1e-6);
  EXPECT_NEAR(y.maximum, 0.6, 1e-6);
}

TEST_F(MaskGeometry, NoPolygonsGiveTheStartValues) {
  const sMaskExtent x = GetMaskXExtent();
  // With nothing to measure the minimum stays above the maximum, on x and on y alike, which is how
  // a caller can tell an empty mask.
  EXPECT_GT(x.minimum, 3e38);
  EXPECT_LT(x.maximum, -3e38);
  const sMaskExtent y = GetMaskYExtent();
  EXPECT_EQ(y.minimum, 100.0);
  EXPECT_EQ(y.maximum, -100.0);
}

TEST_F(MaskGeometry, PolygonCrossings) {
  // A diamond around (0.5, 0.5).
  Load("MASK_FILE_712XX \"d\" 1 4 0.3 0.5 0.5 0.7 0.7 0.5 0.5 0.3");
  double out = 0;
  int32_t position = 0;
  // The position carries the search from one call to the next: on y = 0.6 the rising edge gives x
  // = 0.4, the falling one 0.6, and the third call finds no more. It has to be set back to 0
  // before another level is asked for.
  ASSERT_TRUE(FindPolygonCrossing(0, &out, &position, 0.6, kAxisY));
  EXPECT_NEAR(out, 0.4, 1e-6);
  ASSERT_TRUE(FindPolygonCrossing(0, &out, &position, 0.6, kAxisY));
  EXPECT_NEAR(out, 0.6, 1e-6);
  EXPECT_FALSE(FindPolygonCrossing(0, &out, &position, 0.6, kAxisY));
  // A vertex on the level gives its own other coordinate.
  position = 0;
  ASSERT_TRUE(FindPolygonCrossing(0, &out, &position, 0.5, kAxisY));
  EXPECT_NEAR(out, 0.3, 1e-6);
  position = 0;
  // On the x axis the roles swap: the edge from (0.3, 0.5) to (0.5, 0.7) passes x = 0.45 at y =
  // 0.65.
  ASSERT_TRUE(FindPolygonCrossing(0, &out, &position, 0.45, kAxisX));
  EXPECT_NEAR(out, 0.65, 1e-6);
  position = 0;
  // No crossing for a level above the diamond, and none for a polygon the mask does not have.
  EXPECT_FALSE(FindPolygonCrossing(0, &out, &position, 0.9, kAxisY));
  EXPECT_FALSE(FindPolygonCrossing(5, &out, &position, 0.5, kAxisY));
}

TEST_F(MaskGeometry, EyeWidthBetweenTheFirstTwoPolygons) {
  // Two bars crossing y = 0.5: A from 0.0 to 0.2, B from 0.7 to 1.0.
  Load("MASK_FILE_712XX \"e\" 1 4 0.0 0.6 0.0 0.4 0.2 0.4 0.2 0.6 "
       "2 4 0.7 0.6 0.7 0.4 1.0 0.4 1.0 0.6");
  // The argument is the time of one mask unit, so all three widths come back in seconds.
  const sMaskEyeWidth w = MeasureMaskEyeWidth(2e-9);
  EXPECT_TRUE(w.measured);
  // |B1 - A1| = 0.7, |B2 - A2| = 0.8: the smaller, in seconds.
  EXPECT_NEAR(w.width, 1.4e-9, 1e-15);
  // Each bar's own width: 0.2 and 0.3 units of 2 ns.
  EXPECT_NEAR(w.widthA, 0.4e-9, 1e-15);
  EXPECT_NEAR(w.widthB, 0.6e-9, 1e-15);
}

TEST_F(MaskGeometry, EyeWidthFallbackIsAHalfUnitOfTime) {
  Load("MASK_FILE_712XX \"one\" 1 3 0.2 0.6 0.8 0.6 0.5 0.9");
  // A single polygon has no partner to measure against, so the width is 0.5 x 4 ns and measured
  // stays false.
  const sMaskEyeWidth w = MeasureMaskEyeWidth(4e-9);
  EXPECT_FALSE(w.measured);
  EXPECT_NEAR(w.width, 2e-9, 1e-18);
}

TEST_F(MaskGeometry, EyeHeightBetweenTheFirstTwoPolygons) {
  // A band above 0.8 and one below 0.2 at x = 0.
  Load("MASK_FILE_712XX \"h\" 1 4 -0.5 0.8 0.5 0.8 0.5 1.0 -0.5 1.0 "
       "2 4 -0.5 0.2 0.5 0.2 0.5 0.0 -0.5 0.0");
  // The levels 0.0 and 2.0 make one mask unit 2.0 high, and the gap between the bands is 0.8 - 0.2
  // = 0.6 units.
  EXPECT_NEAR(MeasureMaskEyeHeight(0.0, 2.0, false), 0.6 * 2.0, 1e-6);
  // A quarter in from either side of the mask's x extent (-0.5 to 0.5): x = 0 both times.
  EXPECT_NEAR(MeasureMaskEyeHeight(0.0, 2.0, true), 0.6 * 2.0, 1e-6);
  // Without two crossings: half the levels' distance.
  Load("MASK_FILE_712XX \"one\" 1 4 -0.5 0.8 0.5 0.8 0.5 1.0 -0.5 1.0");
  EXPECT_NEAR(MeasureMaskEyeHeight(0.0, 2.0, false), 1.0, 1e-6);
}

TEST(MaskProbe, Warnings) {
  struct Case {
    int32_t type;
    bool read;
    int32_t code, required;
    std::string text;
  };
  // Taken from the source names, so the expected texts follow the channel's name instead of
  // repeating it.
  const std::string ch = GetSourceNameById(0);
  // Code is the setting read from the probe and required is what the mask asks for: 2, 3 and 4
  // mean 100, 110 and 120 Ohms, 1 asks for the other probe type and 0 for none. A failed read has
  // its own text and ignores the code. A match gives an empty string.
  const Case cases[] = {
      {kProbeQ4821A, true, 3, 2,
       "Warning: The impedance of the Q4821A probe connected to " + ch +
           " is set to 110 Ohms.  (The recommended setting in the mask file is 100 Ohms.)"},
      {kProbeQ4821A, false, 0, 4,
       "Warning: The impedance of the Q4821A probe connected to " + ch +
           " could not be read correctly.  (The recommended setting in the mask file is 120 Ohms.)"},
      {kProbeQ4821A, true, 2, 2, ""},
      {kProbeQ4822A, true, 0, 3,
       "Warning: It is recommended that an Q4821A probe be connected to " + ch + " and set to 110 Ohms."},
      {kProbeQ4821A, true, 0, 1, "Warning: It is recommended that an Q4822A probe be connected to " + ch + "."},
      {kProbeQ4822A, true, 0, 1, ""},
      {0, false, 0, 1, ""},  // no identified probe
      {1, false, 0, 3, ""},
      {kProbeQ4822A, true, 0, 0, ""},  // the mask asks for none
  };
  for (const Case& c : cases)
    EXPECT_EQ(MaskProbeWarning(0, c.type, c.read, c.code, c.required), c.text) << c.type << " " << c.required;
}

}  // namespace mask_align_params_test
