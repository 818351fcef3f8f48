// The time scale's calibration pieces: the signal centring by a record's extremes, the reference
// DAC's search for the slowest beat, and the step's place in the channel list.
#include "families/velmar/velmar_clock_cal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "calibration/cal_step.h"
#include "display/text_win.h"
#include "families/velmar/tests/velmar_test_board.h"
#include "families/velmar/velmar_cal_block.h"
#include "families/velmar/velmar_cal_mgr.h"
#include "families/velmar/velmar_gain.h"
#include "families/velmar/velmar_offset.h"

namespace velmar_clock_cal_test {

using Velmar::cTimeBaseClockCal;
using Velmar::cVelmarFtEndDriver;
using Velmar::cVelmarOffsetDriver;

bool Logged(const sTextWin& log, const std::string& text) {
  for (int32_t r = 0; r < log.Rows(); ++r)
    if (log.RowText(r).find(text) != std::string::npos) return true;
  return false;
}

// A signal of `span` codes whose middle sits `codesPerStep` codes higher for each offset code
// above `centreCode`, clipped to the converter's 0-255.
struct CentringRig {
  CentringRig(double span, int32_t centreCode, double codesPerStep)
      : span(span), centreCode(centreCode), codesPerStep(codesPerStep) {
    input.hw.acquireMinMax = [this](int32_t, int32_t points, int32_t* low, int32_t* high) {
      ++records;
      lastPoints = points;
      if (failAfter >= 0 && records > failAfter) return false;
      const double middle =
          127.5 + (offset->GetOffsetCode() - this->centreCode) * this->codesPerStep;
      *low = static_cast<int32_t>(std::clamp(std::floor(middle - this->span / 2), 0.0, 255.0));
      *high = static_cast<int32_t>(std::clamp(std::ceil(middle + this->span / 2), 0.0, 255.0));
      return true;
    };
    gain = std::make_unique<cVelmarFtEndDriver>(0, input.hw);
    offset = std::make_unique<cVelmarOffsetDriver>(0, input.hw, gain.get());
    SetCalLogWindow(&log);
  }
  ~CentringRig() { SetCalLogWindow(nullptr); }

  double span;
  int32_t centreCode;
  double codesPerStep;
  int32_t records = 0, lastPoints = 0, failAfter = -1;
  velmar_test::Input input;
  std::unique_ptr<cVelmarFtEndDriver> gain;
  std::unique_ptr<cVelmarOffsetDriver> offset;
  sTextWin log{200, 100};
};

// The search ends within a few codes of the code that centres the signal (one step of the last
// halving for a signal that fits); a signal taller than the screen is clipped on both sides
// whatever the code, and the search only walks down.
TEST(VelmarCenterSignal, TheExtremesBringTheSignalToTheMiddle) {
  struct Case {
    const char* name;
    double span;
    int32_t centreCode;
    double codesPerStep;
    int32_t wantSpan, nearCode;  // nearCode < 0: no code expected
  };
  const Case cases[] = {
      {"small signal at the middle code", 40, 8192, 0.05, 40, 8192},
      {"signal far below", 100, 12000, 0.02, 100, 12000},
      {"signal far above", 200, 2500, 0.03, 200, 2500},
      {"screen-filling signal", 250, 6000, 0.04, 250, 6000},
      {"taller than the screen", 400, 8192, 0.05, 255, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CentringRig rig(c.span, c.centreCode, c.codesPerStep);
    int32_t span = -1, code = -1;
    ASSERT_EQ(rig.offset->CenterSignal(&span, &code), 0);
    EXPECT_EQ(rig.records, 13) << "steps 4096 down to 1";
    EXPECT_EQ(rig.lastPoints, 490000);
    EXPECT_EQ(code, rig.offset->GetOffsetCode());
    EXPECT_NEAR(span, c.wantSpan, 1);
    if (c.nearCode >= 0) EXPECT_NEAR(code, c.nearCode, 2 / c.codesPerStep);
    if (c.nearCode < 0) EXPECT_EQ(code, 8192) << "clipped on both sides: the code stays";
    EXPECT_TRUE(Logged(rig.log, "Center Signal Min-Max Results:"));
    EXPECT_TRUE(Logged(rig.log, "Min = 0x"));
  }
}

TEST(VelmarCenterSignal, ARecordThatFailsEndsTheSearch) {
  CentringRig rig(40, 8192, 0.05);
  rig.failAfter = 3;
  int32_t span = -1, code = -1;
  EXPECT_EQ(rig.offset->CenterSignal(&span, &code), 1);
  EXPECT_EQ(rig.records, 4);
  EXPECT_EQ(span, -1);
  EXPECT_FALSE(Logged(rig.log, "Center Signal Min-Max Results:"));
}

// The beat of a 10 MHz source sampled at 10 MSa/s: 0.1 Hz for every code away from the code at
// which the clock is right; below `floorHz` the measurement sees no cycle and reads 0.
double Beat(int32_t code, int32_t right, double floorHz) {
  const double hz = 0.1 * std::abs(code - right);
  return hz < floorHz ? 0.0 : hz;
}

TEST(VelmarReferenceDacSearch, TheSlowestBeatIsFoundWithinTheBrackets) {
  struct Case {
    int32_t right;
    double floorHz;
    int32_t within;
  };
  const Case cases[] = {
      {9421, 0, 0}, {9021, 0, 0},   {10321, 0, 0},   {8500, 0, 0},
      {9800, 0, 0}, {9021, 0.5, 5}, {10400, 0.5, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.right);
    SCOPED_TRACE(c.floorHz);
    sTextWin log{200, 100};
    SetCalLogWindow(&log);
    std::vector<int32_t> written;
    int32_t code = -1;
    const int32_t r = Velmar::SearchReferenceDac(
        [&](int32_t at, double* beat) {
          written.push_back(at);
          *beat = Beat(at, c.right, c.floorHz);
          return kCalPassed;
        },
        &code);
    SetCalLogWindow(nullptr);
    EXPECT_EQ(r, kCalPassed);
    EXPECT_NEAR(code, c.right, c.within);
    ASSERT_GE(written.size(), 3u);
    EXPECT_EQ(written[0], cTimeBaseClockCal::kLowCode);
    EXPECT_EQ(written[1], cTimeBaseClockCal::kHighCode);
    EXPECT_EQ(written[2], cTimeBaseClockCal::kStartCode);
    EXPECT_EQ(written.size(), 3u + 10u) << "steps 512 down to 1";
    EXPECT_TRUE(Logged(log, "Cur Dac = 0x"));
    char final[64];
    std::snprintf(final, sizeof final, "DAC Code: 0x%x  Values = ", code);
    EXPECT_TRUE(Logged(log, final));
  }
}

TEST(VelmarReferenceDacSearch, AFailedOrCancelledMeasurementEndsIt) {
  for (const int32_t stop : {kCalFailed, kCalAborted}) {
    for (const int32_t at : {0, 2, 6}) {
      int32_t calls = 0, code = -1;
      const int32_t r = Velmar::SearchReferenceDac(
          [&](int32_t c, double* beat) {
            *beat = Beat(c, 9000, 0);
            return calls++ == at ? stop : kCalPassed;
          },
          &code);
      EXPECT_EQ(r, stop) << at;
      EXPECT_EQ(calls, at + 1);
      EXPECT_EQ(code, -1) << "no code on a search that did not end";
    }
  }
}

// The clock step is a reference-pass step of the converter-era boards, between the converters'
// vertical step and the calibrator's duty cycle.
TEST(VelmarClockCalList, TheStepFollowsTheConvertersVerticalStep) {
  struct Case {
    int32_t revision;
    bool listed;
  };
  auto block = std::make_unique<Velmar::sVelmarCalBlock>();
  for (const Case& c : {Case{2, false}, Case{3, true}, Case{6, true}}) {
    Velmar::sVelmarCalHw hw;
    hw.boardRevision = c.revision;
    const Velmar::cVelmarCalMgr m(block.get(), hw);
    std::vector<std::string> names;
    const sCalListEntry* entry = nullptr;
    for (const sCalListEntry& e : m.ChannelList()) {
      names.emplace_back(e.step->GetName());
      if (names.back() == "TimebaseClk") entry = &e;
    }
    ASSERT_EQ(entry != nullptr, c.listed) << c.revision;
    if (!entry) continue;
    EXPECT_EQ(entry->flags, kCalFlagVertical);
    EXPECT_EQ(entry->allChannels, 1);
    const auto at = std::find(names.begin(), names.end(), "TimebaseClk");
    EXPECT_EQ(*(at - 1), "Ostr. Vert") << c.revision;
  }
}

}  // namespace velmar_clock_cal_test
