/*
 * Exercises the computation of acquisition windows on fake chips and a fake board, without
 * hardware. Some tests fill the template's public fields by hand and call one step; others pass a
 * set of inputs to Compute and read the outcome from kind[0], the window record and the values the
 * fake chip was given. The fixture is built anew for each test, but rows of a table inside one
 * test share the same template and board, so a row sets whatever it depends on.
 */
#include "families/kandor/kandor_window_template.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "acquisition/hs/hs_chip.h"
#include "families/kandor/kandor_acq_cycle.h"
#include "families/kandor/kandor_acq_if.h"
#include "hardware/memctl/memctl_mode_table.h"
#include "signals/sample_rate_ladder.h"

namespace {

using Kandor::cKandorWindowTemplate;
using Kandor::sKandorInputs;

// Records what the computation programs into a chip. The timeout and segment code start at -1 to
// show whether they were set. The trigger delay counter is not overridden, so writing and reading
// it goes through the base class.
struct sFakeChip : cHSChip {
  explicit sFakeChip(int32_t slot) : slot_(slot) {}
  int32_t Slot() const override { return slot_; }
  int32_t Kind() const override { return kind; }
  void SetTimeout(double t) override { timeout = t; }
  void SetSegmentSize(int32_t code) override { segmentCode = code; }
  int32_t slot_;
  int32_t kind = 0;
  double timeout = -1;
  int32_t segmentCode = -1;
};

struct sFakeChips : cHSChipSet {
  sFakeChips() {
    for (int32_t i = 0; i < kSlots; ++i) chips[i] = std::make_unique<sFakeChip>(i);
  }
  // A slot outside the range gives null instead of reading past the array. Sources map to slots
  // one to one through this same check.
  cHSChip* Chip(int32_t slot) override { return slot >= 0 && slot < kSlots ? chips[slot].get() : nullptr; }
  cHSChip* ChipForSource(int32_t source) override { return Chip(source); }
  std::unique_ptr<sFakeChip> chips[kSlots];
};

// The switches are plain fields that a test flips between calls. The default reference is a 1 us
// span starting 0.5 us before the trigger, so it is centred on it. Memory sizes are not overridden
// and come from the base class.
struct sFakeBoard : Kandor::cKandorWindowBoard {
  sFakeChips chips;
  bool paired = false, math = false, jitter = false;
  double refSpan = 1e-6, refPosition = -5e-7;
  cHSChipSet* Chips() override { return &chips; }
  bool Paired() override { return paired; }
  bool AnyMathOn() override { return math; }
  bool JitterModeOn() override { return jitter; }
  double ReferenceSpan(int32_t) override { return refSpan; }
  double ReferencePosition(int32_t) override { return refPosition; }
  bool DataOnPartner(int32_t) override { return false; }
};

class KandorWindowTemplateTest : public ::testing::Test {
 protected:
  // The template keeps working with this board, so the board is declared before it: members are
  // built in that order and destroyed in the reverse one.
  KandorWindowTemplateTest() : tpl(nullptr, &board) {}
  sFakeBoard board;
  cKandorWindowTemplate tpl;
};

TEST_F(KandorWindowTemplateTest, RealTimeDecimationTypes) {
  // In the first five rows the previous type differs from the expected one, so the choice must
  // really have been made. Mode 1 gives type 1 with averaging and 7 without. Modes 3 and 5 leave
  // the type found there.
  struct {
    int32_t averaging, mode, previous, type;
  } cases[] = {{1, 1, 7, 1}, {1, 2, 1, 5}, {0, 0, 7, 1}, {0, 1, 1, 7},
               {0, 2, 1, 5}, {0, 3, 7, 7}, {0, 5, 5, 5}};
  for (const auto& c : cases) {
    tpl.in.averaging = c.averaging;
    tpl.in.decimationMode = c.mode;
    tpl.kind[0].decimationType = c.previous;
    tpl.RealTime()->SelectDecimationTypes();
    EXPECT_EQ(tpl.kind[0].decimationType, c.type) << c.averaging << " " << c.mode;
    EXPECT_EQ(tpl.kind[1].decimationType, 10);
  }
}

TEST_F(KandorWindowTemplateTest, MarginsAndHardwareAveraging) {
  Kandor::cKandorAcqCycle& rt = *tpl.RealTime();
  EXPECT_EQ(rt.GetMarginPoints(0, 0), 4);
  EXPECT_EQ(rt.GetMarginPoints(0, 1), 7);
  EXPECT_EQ(rt.GetMarginPoints(1, 1), 0);
  EXPECT_EQ(rt.GetMarginCount(0, 1, 0), 10);
  // Twice the four points of GetMarginPoints(0, 0), one set on either side of the record.
  EXPECT_EQ(rt.GetMarginCount(0, 0, 0), 8);
  EXPECT_EQ(rt.GetMarginCount(0, 1, 1), 16);
  tpl.in.averaging = 1;
  // The limit of 5e-10 s is inclusive: exactly 0.5 ns still averages in hardware, and the smallest
  // excess in the second row does not. Index 1 gets no hardware averaging at any of these
  // intervals.
  struct {
    double interval;
    int32_t hw;
  } cases[] = {{5e-10, 1}, {5.0000001e-10, 0}, {2.5e-10, 1}};
  for (const auto& c : cases) {
    tpl.kind[0].interval = c.interval;
    EXPECT_EQ(rt.UseHwAveraging(0), c.hw) << c.interval;
    EXPECT_EQ(rt.UseHwAveraging(1), 0);
  }
  tpl.in.averaging = 0;
  // The same interval that qualified above is refused once averaging is off, so both conditions
  // are needed.
  tpl.kind[0].interval = 5e-10;
  EXPECT_EQ(rt.UseHwAveraging(0), 0);
}

TEST_F(KandorWindowTemplateTest, EquivalentTimeStepIsLimitedByTheFinestInterval) {
  tpl.in.depthMode = 0;
  tpl.kind[0].interval = 1e-9;
  tpl.kind[0].length = 1000;
  // 3 ps per point is asked for over 1000 points, but the result is 4 ps. The whole step is then 1
  // ns / 4 ps = 250, with nothing left for the fraction.
  tpl.screenSpan = 3e-12 * 1000;
  tpl.EquivalentTime()->SetOutputInterval(0);
  EXPECT_EQ(tpl.kind[0].stepWhole, 250);
  EXPECT_EQ(tpl.kind[0].stepFraction, 0);
  EXPECT_DOUBLE_EQ(tpl.kind[0].outInterval, 4e-12);
  // A step with a fraction keeps 16 bits of it.
  tpl.screenSpan = 3e-9 * 1000;
  tpl.EquivalentTime()->SetOutputInterval(0);
  EXPECT_EQ(tpl.kind[0].stepWhole, 0);
  // 3 ns per point over a 1 ns interval is a step of 1/3. Adding 1/131072, half of the last of 16
  // bits, before the floor rounds to nearest: 21845.33 + 0.5 gives 21845.
  EXPECT_EQ(tpl.kind[0].stepFraction, std::floor((1.0 / 3 + 1.0 / 131072) * 65536));
}

// Depth mode 2 has a fixed limit of 1200 points in equivalent time, while mode 1 takes the limit
// from the board.
TEST_F(KandorWindowTemplateTest, MemoryLimitsOfTheCycles) {
  tpl.in.depthMode = 2;
  EXPECT_EQ(tpl.EquivalentTime()->GetMaxPoints(0, 1), 1200);
  tpl.in.depthMode = 1;
  EXPECT_EQ(tpl.EquivalentTime()->GetMaxPoints(0, 1), board.EtMaxDepth());
}


TEST_F(KandorWindowTemplateTest, RollHalvesTheUsableMemoryAndMathHalvesItAgain) {
  const int64_t memory = board.MemorySize(0);
  const int32_t a = 2;
  tpl.kind[0].divisor = 1;
  tpl.in.roll = 1;
  const int32_t roll = tpl.RealTime()->GetMaxPoints(0, a);
  // The reserve is taken off before the halving, so roll gives up half of what is left and not
  // half of the whole memory. With math on as well the same remainder is shifted by 2, a quarter.
  EXPECT_EQ(roll, (memory / a - Kandor::kMemoryReserve) >> 1);
  board.math = true;
  EXPECT_EQ(tpl.RealTime()->GetMaxPoints(0, a), (memory / a - Kandor::kMemoryReserve) >> 2);
  board.math = false;
  tpl.in.roll = 0;
  EXPECT_GT(tpl.RealTime()->GetMaxPoints(0, a), roll);
}

// One computation of the main window with the given inputs.
sKandorInputs Inputs(int32_t samplingMode = 1) {
  sKandorInputs i;
  // Only the sampling mode is set here; the other inputs keep their own defaults. Mode 1 leads to
  // a real-time record, mode 0 asks for equivalent time.
  i.samplingMode = samplingMode;
  return i;
}

TEST_F(KandorWindowTemplateTest, PairedChannelsLeaveEquivalentTimeAlone) {
  board.paired = true;
  sKandorInputs i = Inputs(0);
  // 1234 is a marker. With paired channels an equivalent-time request returns without touching the
  // record, so the marker survives the first Compute and is overwritten by the second.
  tpl.GetWindowRecord(0)->recordLength[0] = 1234;
  tpl.Compute(i);
  EXPECT_EQ(tpl.GetWindowRecord(0)->recordLength[0], 1234) << "left as it was";
  i = Inputs(1);
  tpl.Compute(i);
  EXPECT_EQ(tpl.GetWindowRecord(0)->loopKind, 1) << "real time even paired";
  EXPECT_NE(tpl.GetWindowRecord(0)->recordLength[0], 1234);
}

TEST_F(KandorWindowTemplateTest, AutomaticDepthCandidates) {
  struct {
    bool math, roll;
    int32_t averaging;
    int32_t candidate;
  } cases[] = {{false, false, 0, 20000000}, {false, true, 0, 524288}, {true, false, 0, 1048576},
               {true, true, 0, 131072},     {false, false, 1, 65536}};
  for (const auto& c : cases) {
    board.math = c.math;
    // Replacing the inputs whole drops the roll and averaging of the previous row, so each row
    // starts from the defaults.
    tpl.in = Inputs();
    tpl.in.roll = c.roll;
    tpl.in.averaging = c.averaging;
    // Compute does not run in this test, so the cycle and the rate index it would need are chosen
    // by hand, here real time at the highest index.
    tpl.cycle = tpl.RealTime();
    tpl.kind[0].rateIndex = tpl.kind[0].rate->MaxIndex();
    tpl.kind[0].divisor = 1;
    // The limit itself depends on roll and math, so it is read after both are set. The candidate
    // is only an upper wish: the depth is the smaller of the two.
    const int32_t limit = tpl.RealTime()->GetMaxPoints(0, 1);
    EXPECT_EQ(tpl.MemoryDepth(), std::min(limit, c.candidate)) << c.candidate;
  }
}

TEST_F(KandorWindowTemplateTest, RecordLengthHasAFloorOf16) {
  tpl.cycle = tpl.EquivalentTime();
  tpl.in = Inputs(0);
  tpl.kind[0].outInterval = 1e-9;
  // 2 ns at 1 ns per point is two intervals and so three points, well under the floor.
  tpl.span = 2e-9;  // three points
  tpl.ComputeRecordLength(0);
  EXPECT_EQ(tpl.kind[0].length, 16);
}

TEST_F(KandorWindowTemplateTest, PostTriggerCounterSaturatesAt40Bits) {
  // One counter unit is 16 periods of 125 MHz, 128 ns.
  const double unit = 16 / 125e6;
  // 1099511627775 is 2^40 - 1, the largest count that fits. Half a unit past 2^40 gives all ones
  // instead of wrapping to a small count, a negative time gives 0, and 1.5 units count as 2.
  EXPECT_EQ(cKandorWindowTemplate::CounterOf(1099511627775.0 * unit, unit), 1099511627775u);
  EXPECT_EQ(cKandorWindowTemplate::CounterOf(1099511627776.5 * unit, unit), Kandor::kCounterAllOnes);
  EXPECT_EQ(cKandorWindowTemplate::CounterOf(1e30, unit), Kandor::kCounterAllOnes);
  EXPECT_EQ(cKandorWindowTemplate::CounterOf(-1.0, unit), 0u);
  EXPECT_EQ(cKandorWindowTemplate::CounterOf(1.5 * unit, unit), 2u);
}

TEST_F(KandorWindowTemplateTest, WindowBeforeTheMemoryMovesOrIsCut) {
  // The chip ends 1 us after the trigger; it holds tMin .. tEnd.
  tpl.kind[0].interval = 1e-9;
  tpl.kind[0].granularity = 1;
  tpl.kind[0].divisor = 1;
  // The time is turned into whole units of 128 ns, so the chip's end can differ from 1 us by up to
  // half a unit. That is why tEnd is read back from the chip instead of being taken as 1 us.
  board.chips.chips[0]->WriteTriggerDelayCounter(
      static_cast<uint64_t>(std::llround((1e-6 + Kandor::kAnalogPathDelay) * 125e6 / 16)));
  tpl.src[0].timeOffset = Kandor::kAnalogPathDelay;
  const double tEnd = board.chips.chips[0]->GetProgrammedTime(0) - Kandor::kAnalogPathDelay;
  // The oldest time still held: the end less one interval for each usable point.
  const double tMin = tEnd - 1e-9 * static_cast<double>(tpl.UsablePoints(0, 1));
  tpl.span = 1e-6;
  // The window begins 5 us before the oldest sample and is 1 us long, so it lies wholly outside
  // the memory. It is moved to start at tMin with its span kept, for all three references.
  tpl.start = tMin - 5e-6;
  tpl.end = tpl.start + tpl.span;
  struct {
    int32_t reference;
    double rs, re;
  } cases[] = {{0, tMin, tMin + 1e-6}, {1, tMin, tMin + 1e-6}, {2, tMin, tMin + 1e-6}};
  for (const auto& c : cases) {
    tpl.in.reference = c.reference;
    tpl.ClampSourceWindow(0);
    EXPECT_NEAR(tpl.recordStart, c.rs, 1e-12) << c.reference;
    EXPECT_NEAR(tpl.recordEnd, c.re, 1e-12) << c.reference;
  }
  // A span longer than the memory holds is cut to it at the start, whatever the reference.
  tpl.span = tEnd - tMin + 1e-6;
  for (int32_t reference : {0, 1, 2}) {
    tpl.in.reference = reference;
    tpl.ClampSourceWindow(0);
    EXPECT_NEAR(tpl.recordStart, tMin, 1e-12) << reference;
    EXPECT_NEAR(tpl.recordEnd, tEnd, 1e-12) << reference;
  }
}

TEST_F(KandorWindowTemplateTest, RollDecimationUsesTheReadoutLengthOver2001) {
  sKandorInputs i = Inputs();
  i.roll = 1;
  // Ten divisions of 200 ms, ending at the trigger.
  board.refSpan = 2.0;  // 200 ms/div
  board.refPosition = -2.0;
  tpl.Compute(i);
  const sWindowRecord& w = *tpl.GetWindowRecord(0);
  EXPECT_EQ(w.rollFlag, 1);
  EXPECT_EQ(w.decimationFactor[0],
            GetRollDecimationFactor(tpl.kind[0].decimationType, w.recordLength[0] / 2001));
  // The fake chip's timeout starts at -1, so 0.0 shows that the computation did write it.
  EXPECT_EQ(board.chips.chips[0]->timeout, 0.0) << "no pre-trigger time in roll";
}
}  // namespace

namespace {

// The windows of three timebases with the automatic rate (reference centre, no averaging, the
// board's top rate 2 GSa/s): the rate, the record (at least 64000 points, centred on the screen),
// the chips' post-trigger counter at the window's end and the pre-trigger timer at its start.
TEST_F(KandorWindowTemplateTest, GoldenWindows) {
  // 64000 points at 0.5 ns last 32 us, more than the 1 us and 10 us screens, so the first two rows
  // agree. The third screen is 10 ms, 2000000 points at 5 ns, and passes the minimum. Counter 126
  // times 128 ns is 16.128 us, just beyond a window end near 16 us.
  struct {
    double perDivision;
    double interval;
    int32_t length;
    double start;
    uint64_t counter;
    double timeout;
  } cases[] = {{100e-9, 5e-10, 64000, -1.600175e-05, 126, 1.5967750e-05},
               {1e-6, 5e-10, 64000, -1.600175e-05, 126, 1.5967750e-05},
               {1e-3, 5e-9, 2002005, -5.00503e-3, 39103, 5.004996e-3}};
  for (const auto& c : cases) {
    board.refSpan = 10 * c.perDivision;
    board.refPosition = -5 * c.perDivision;
    sKandorInputs i = Inputs();
    tpl.Compute(i);
    const sWindowRecord& w = *tpl.GetWindowRecord(0);
    EXPECT_DOUBLE_EQ(tpl.kind[0].interval, c.interval) << c.perDivision;
    EXPECT_EQ(tpl.kind[0].length, c.length) << c.perDivision;
    EXPECT_EQ(w.recordLength[0], c.length + 8) << "four margin points either side";
    EXPECT_NEAR(w.delay[0], c.start, 1e-9 * std::fabs(c.start) + 1e-11) << c.perDivision;
    EXPECT_EQ(board.chips.chips[0]->TriggerDelayCounter(), c.counter) << c.perDivision;
    EXPECT_NEAR(board.chips.chips[0]->timeout, c.timeout, 1e-9) << c.perDivision;
    // The record covers the screen, and the counter reaches the window's end.
    EXPECT_LE(w.delay[0], -5 * c.perDivision);
    // A record of n points spans n - 1 intervals, hence the subtraction before comparing with the
    // right edge of the screen.
    EXPECT_GE(w.delay[0] + (w.recordPoints[0] - 1) * c.interval, 5 * c.perDivision);
    EXPECT_GE(c.counter * 16 / 125e6, tpl.end + Kandor::kAnalogPathDelay);
  }
}

TEST_F(KandorWindowTemplateTest, OutOfRangeInputsAreLimited) {
  // The first two rows give a zero and a negative depth and rate, the third a reference 1e9 s
  // after the trigger. In units of 128 ns that is about 7.8e15, far over the 40-bit counter, so it
  // has to be held at the counter's top.
  struct {
    int32_t depthMode, automatic, depth;
    float rate;
    double position;
  } cases[] = {{0, 0, 0, 0.0f, -5e-7}, {0, 0, -5, -1.0f, -5e-7}, {1, 1, 0, 0.0f, 1e9}};
  for (const auto& c : cases) {
    board.refPosition = c.position;
    sKandorInputs i = Inputs();
    i.depthMode = c.depthMode;
    i.automatic = c.automatic;
    i.depth = c.depth;
    i.rate = c.rate;
    tpl.Compute(i);
    const sWindowRecord& w = *tpl.GetWindowRecord(0);
    EXPECT_GE(tpl.kind[0].length, Kandor::kMinRecordPoints) << c.depth;
    // Compute corrects the caller's inputs in place: the depth went in as 0 or -5 and comes back
    // at least at the minimum.
    EXPECT_GE(i.depth, Kandor::kMinRecordPoints);
    EXPECT_GT(tpl.kind[0].interval, 0.0);
    EXPECT_GE(w.recordLength[0], Kandor::kMinRecordPoints);
    EXPECT_LE(board.chips.chips[0]->TriggerDelayCounter(), Kandor::kCounterAllOnes);
  }
}

}  // namespace
