// Records at fast timebases on the simulated Velmar board, in the program's own process: there the
// automatic rate takes the Ostrel converters' 20 GSa/s path (each converter acquires into its own
// memory and dumps the record to its memory controller). Channel 2's default square (10 MHz,
// 0.8 Vpp about 0 V) at 200 mV/div, measured by the ":MEASure" queries at the default 100 ns/div;
// and records at 50 ps/div, where autoscale starts.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "app/tests/live_channel2.h"
#include "display/display_manager.h"
#include "display/display_mirror.h"
#include "gui/waveform_wnd.h"
#include "platform/ui/compositor.h"
#include "settings/palette.h"
#include "sim/signal_source.h"
#include "settings/acquisition_settings.h"
#include "settings/control_db.h"
#include "settings/timebase.h"

namespace live_fast_timebase_test {

using namespace vantor::testing::live_channel2;

constexpr double kHorizontalDivisions = 10;
constexpr double kConverterInterval = 50e-12;  // 20 GSa/s
constexpr int32_t kLastControlGroup = 44;

class LiveFastTimebase : public LiveChannel2Test {
 protected:
  // The square's edges on the screen: runs of grid columns where channel 2's trace reaches from
  // above the centre row to below it.
  static int32_t EdgesOnTheScreen() {
    g_pOffscreen->Update();
    ui::testkit::PumpUntilIdle();
    const auto screen = ui::ComposeScreen();
    if (!screen) return -1;
    const RgbColour c = g_ScopePalette.GetColor(GetSignalColorIndex(kChannel2));
    const COLORREF trace = RGB(RgbRed(c), RgbGreen(c), RgbBlue(c));
    const RECT grid = g_pWaveformWnd->GetGridScreenRect();
    const LONG centre = (grid.top + grid.bottom) / 2;
    // A quarter of the square's height above and below the centre row.
    const LONG reach = static_cast<LONG>((grid.bottom - grid.top) * kAmplitude /
                                         (kVoltsPerDivision * kDivisions) / 4);
    int32_t edges = 0;
    bool inEdge = false;
    for (LONG x = grid.left + 1; x < grid.right - 1; ++x) {
      bool above = false, below = false;
      for (LONG y = grid.top; y < grid.bottom; ++y) {
        if (screen->GetPixel(x, y) != trace) continue;
        above = above || y < centre - reach;
        below = below || y > centre + reach;
      }
      const bool edge = above && below;
      if (edge && !inEdge) ++edges;
      inEdge = edge;
    }
    return edges;
  }
  // The edges once the screen shows about `expected` of them, else when the watchdog runs out:
  // after the stop the acquisition thread still draws its last records, and the screen takes
  // them from the board at its next refresh.
  static int32_t EdgesOnceShown(int32_t expected) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kWatchdogSeconds);
    int32_t edges = EdgesOnTheScreen();
    while (std::abs(edges - expected) > kEdgeSlack && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::yield();
      edges = EdgesOnTheScreen();
    }
    return edges;
  }
  static constexpr int32_t kEdgeSlack = 2;

  // Channel 2's trace on the screen, column by column: its mean row in each grid column it shows
  // in (-1 where it shows in none), and the grid's centre row and the square's quarter height.
  struct sColumnRows {
    std::vector<double> rows;
    LONG left = 0, centreColumn = 0, centreRow = 0, reach = 0;
  };
  static sColumnRows ChannelTwoColumns() {
    g_pOffscreen->Update();
    ui::testkit::PumpUntilIdle();
    sColumnRows out;
    const auto screen = ui::ComposeScreen();
    if (!screen) return out;
    const RgbColour c = g_ScopePalette.GetColor(GetSignalColorIndex(kChannel2));
    const COLORREF trace = RGB(RgbRed(c), RgbGreen(c), RgbBlue(c));
    const RECT grid = g_pWaveformWnd->GetGridScreenRect();
    out.left = grid.left + 1;
    out.centreColumn = (grid.left + grid.right) / 2;
    out.centreRow = (grid.top + grid.bottom) / 2;
    out.reach = static_cast<LONG>((grid.bottom - grid.top) * kAmplitude /
                                  (kVoltsPerDivision * kDivisions) / 4);
    for (LONG x = out.left; x < grid.right - 1; ++x) {
      double sum = 0;
      int32_t n = 0;
      for (LONG y = grid.top; y < grid.bottom; ++y)
        if (screen->GetPixel(x, y) == trace) sum += y, ++n;
      out.rows.push_back(n > 0 ? sum / n : -1);
    }
    return out;
  }
};

// The screen follows the signal record after record: after the square's frequency halves, the
// next records show half as many edges (the display once kept drawing the first record it had
// fetched until a horizontal change).
TEST_F(LiveFastTimebase, TheScreenFollowsAChangeOfTheSignal) {
  constexpr int32_t kWindowPeriods = 10;  // 10 MHz over 10 divisions of 100 ns
  ASSERT_TRUE(RunRecords());
  EXPECT_NEAR(EdgesOnceShown(2 * kWindowPeriods), 2 * kWindowPeriods, kEdgeSlack);
  sim::sSignal square = sim::sSignal::Default(kChannel2);
  square.freq = kFrequency / 2;
  device->Signals().SetSignal(kChannel2, square);
  ASSERT_TRUE(RunRecords());
  EXPECT_NEAR(EdgesOnceShown(kWindowPeriods), kWindowPeriods, kEdgeSlack);
  device->Signals().SetSignal(kChannel2, sim::sSignal::Default(kChannel2));
}

// At the default 100 ns/div the record holds the converters' samples over the whole window (10
// divisions about the trigger), every one of them written by the converter's dump (the square's
// extremes are its levels), and the period and frequency read 100 ns and 10 MHz within 0.5 %:
// at the default depth the converters' full 50 ps, and at 10001 points the 200 ps the rate
// ladder gives (the converter keeping one sample in four). The channel's filter corrects the
// record and reconstructs it at the automatic interpolation by the points on the screen, with the
// larger limits of a corrected record: 20000 at the default depth take 4 points a sample, 5000 at
// 10001 points take 16, so the record's interval is 12.5 ps in both.
TEST_F(LiveFastTimebase, TheDefaultSquareAtTheDefaultTimebase) {
  constexpr double kSecondsPerDivision = 100e-9;
  constexpr int32_t kManualDepth = 0;
  ASSERT_NEAR(GetControlDouble(kGroupTimebase, kTbScale), kSecondsPerDivision,
              1e-6 * kSecondsPerDivision);
  const struct {
    int32_t points;  // 0: the default depth
    double interval;
    int32_t interpolation;  // points a sample of the reconstruction
  } cases[] = {{0, kConverterInterval, 4}, {10001, 4 * kConverterInterval, 16}};
  for (const auto& c : cases) {
    if (c.points > 0) {
      SetControlIntById(kGroupAcquisition, kAcqDepthMode, kManualDepth);
      SetControlIntById(kGroupAcquisition, kAcqMemoryDepth, c.points);
    }
    ASSERT_TRUE(RunRecords()) << c.points;
    // A plain record is reconstructed when its samples are read: the measurement reads them.
    const double top = Measured(":MEAS:VMAX? CHAN2");
    const cScopeSignal* s = g_pSignalMgr->Signal(kChannel2);
    const double interval = s->GetSampleInterval(kContextCurrent);
    EXPECT_NEAR(interval, c.interval / c.interpolation, 1e-15) << c.points;
    const double first = s->GetSampleOrigin(kContextCurrent);
    const double last = first + s->GetLastIndex(kContextCurrent) * interval;
    const double half = kHorizontalDivisions / 2 * kSecondsPerDivision;
    EXPECT_LE(first, -half + interval) << c.points << ": " << first;
    EXPECT_GE(last, half - interval) << c.points << ": " << last;
    EXPECT_NEAR(top, kAmplitude / 2, 0.05 * kAmplitude + kLsb) << c.points;
    EXPECT_NEAR(Measured(":MEAS:VMIN? CHAN2"), -kAmplitude / 2, 0.05 * kAmplitude + kLsb) << c.points;
    EXPECT_NEAR(Measured(":MEAS:PER? CHAN2"), kPeriod, 0.005 * kPeriod) << c.points;
    EXPECT_NEAR(Measured(":MEAS:FREQ? CHAN2"), kFrequency, 0.005 * kFrequency) << c.points;
  }
}

// Every sample of a converter-path record is one the converter's dump wrote: at timebases whose
// automatic depth is not a whole number of the converter's words, the square's extremes still
// read its levels (a sample the dump did not write reads the bottom of the grid).
TEST_F(LiveFastTimebase, EverySampleOfTheRecordIsTheSignals) {
  const double cases[] = {0.5e-9, 5e-9, 50e-9};  // s/div
  for (const double perDivision : cases) {
    SCOPED_TRACE(testing::Message() << perDivision << " s/div");
    // As autoscale sets it: the horizontal state, then the update pass that applies it.
    SetTimebaseState(1, kHorizontalDivisions * perDivision, 0);
    UpdateControls(0, kLastControlGroup);
    ui::testkit::PumpUntilIdle();
    ASSERT_NEAR(GetControlDouble(kGroupTimebase, kTbScale), perDivision, 1e-6 * perDivision);
    ASSERT_TRUE(RunRecords());
    const cScopeSignal* s = g_pSignalMgr->Signal(kChannel2);
    SCOPED_TRACE(testing::Message() << s->GetLastIndex(kContextCurrent) + 1 << " points");
    EXPECT_GE(Measured(":MEAS:VMIN? CHAN2"), -kAmplitude / 2 - 0.05 * kAmplitude - kLsb);
    EXPECT_LE(Measured(":MEAS:VMAX? CHAN2"), kAmplitude / 2 + 0.05 * kAmplitude + kLsb);
  }
}

// Records far longer than the screen at the converters' full rate, as the timing calibrations
// take them (a 150 ns screen, 20 GSa/s fixed): the screen, reconstructed about the record's middle,
// holds the square. (Its read-out was once cut at the reconstructed window's own point count,
// which a long record's samples before the screen pass: the screen read a stale level or clipped.)
TEST_F(LiveFastTimebase, LongRecordsAtTheFullRateHoldTheSignal) {
  constexpr double kScreen = 150e-9, kFullRate = 20e9;
  constexpr int32_t kSingleRecord = 1, kCompletion = 100, kFixedRate = 1;
  for (const int32_t points : {12288, 16384, 65536, 98304, 131072}) {
    SCOPED_TRACE(testing::Message() << points << " points");
    SetTimebaseState(1, kScreen, 0);
    SetAcquisitionState(points, 0, kSingleRecord, kCompletion, kFixedRate, kFullRate);
    UpdateControls(0, kLastControlGroup);
    ui::testkit::PumpUntilIdle();
    ASSERT_TRUE(RunRecords());
    EXPECT_NEAR(Measured(":MEAS:VMIN? CHAN2"), -kAmplitude / 2, 0.05 * kAmplitude + kLsb);
    EXPECT_NEAR(Measured(":MEAS:VMAX? CHAN2"), kAmplitude / 2, 0.05 * kAmplitude + kLsb);
  }
}

// Fixed rates whose converters keep one sample in eight and in ten (2.5 and 2 GSa/s), and their
// neighbours, over screens of microseconds as the logic trigger's oscillator tuning takes them:
// the square keeps its levels and its period.
TEST_F(LiveFastTimebase, DecimatedFixedRatesHoldTheSignal) {
  constexpr int32_t kSingleRecord = 1, kCompletion = 100, kFixedRate = 1;
  const struct {
    double rate, screen;
    int32_t points;
  } cases[] = {
      {2e9, 3.75e-6, 73000}, {2e9, 1e-6, 2000},   {2.5e9, 3.75e-6, 73000},
      {2.5e9, 1e-6, 2500},   {4e9, 1e-6, 4000},   {1e9, 3.75e-6, 36500},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rate << " Sa/s, " << c.points << " points");
    SetTimebaseState(1, c.screen, 0);
    SetAcquisitionState(c.points, 0, kSingleRecord, kCompletion, kFixedRate, c.rate);
    UpdateControls(0, kLastControlGroup);
    ui::testkit::PumpUntilIdle();
    ASSERT_TRUE(RunRecords());
    EXPECT_NEAR(Measured(":MEAS:VMIN? CHAN2"), -kAmplitude / 2, 0.05 * kAmplitude + kLsb);
    EXPECT_NEAR(Measured(":MEAS:VMAX? CHAN2"), kAmplitude / 2, 0.05 * kAmplitude + kLsb);
    EXPECT_NEAR(Measured(":MEAS:PER? CHAN2"), kPeriod, 0.01 * kPeriod);
  }
}

// At the fastest timebase, 50 ps/div, where autoscale starts (it takes the scale control's
// minimum), records complete on the converters' path; with 10 converter samples on the screen
// the channel's filter reconstructs them at 16 points a sample.
TEST_F(LiveFastTimebase, RecordsCompleteAtFiftyPicosecondsPerDivision) {
  constexpr double kSecondsPerDivision = 50e-12;
  sControl* scale = FindControl(kGroupTimebase, kTbScale);
  ASSERT_TRUE(scale);
  // As autoscale sets it: the control, then the update pass that applies it.
  SetControlToMin(scale);
  UpdateControls(0, kLastControlGroup);
  ui::testkit::PumpUntilIdle();
  ASSERT_NEAR(GetControlDouble(kGroupTimebase, kTbScale), kSecondsPerDivision,
              1e-6 * kSecondsPerDivision);
  EXPECT_TRUE(RunRecords());
  // A plain record is reconstructed when its samples are read: the measurement reads them.
  Measured(":MEAS:VMAX? CHAN2");
  constexpr int32_t kFastestInterpolation = 16;
  EXPECT_NEAR(g_pSignalMgr->Signal(kChannel2)->GetSampleInterval(kContextCurrent),
              kConverterInterval / kFastestInterpolation, 1e-15);
}

// Real time at the fastest timebases with channels 1 and 2 on, triggered on channel 2's rising
// edge at 0 V: the screen shows the square's low level from the grid's left edge on and its edge
// at the centre column (the reconstruction's screen fetch once placed its points 32 samples
// late, 1.6 ns: the window's left part had no points and a ramp from the centre row joined the
// edge to them; at 200 ps/div the whole trace was that ramp).
TEST_F(LiveFastTimebase, TheSquaresEdgeLiesAtTheTriggerFromTheLeftEdgeOn) {
  SetControlIntById(ChannelGroup(kChannel1), kChDisplay, 1);
  Query(":TRIG:EDGE:SOUR CHAN2;:TRIG:EDGE:LEV 0");
  for (const char* scale : {"2E-9", "200E-12"}) {
    SCOPED_TRACE(scale);
    Query(std::string(":TIM:SCAL ") + scale);
    ASSERT_TRUE(RunRecords());
    // After the stop the screen takes the last records at its next refreshes, within seconds.
    constexpr int kScreenSeconds = 20;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kScreenSeconds);
    sColumnRows screen = ChannelTwoColumns();
    LONG crossing = -1;
    for (;;) {
      crossing = -1;
      for (size_t i = 0; i < screen.rows.size() && crossing < 0; ++i)
        if (screen.rows[i] >= 0 && screen.rows[i] < screen.centreRow) crossing = screen.left + static_cast<LONG>(i);
      const bool centred = std::labs(crossing - screen.centreColumn) <= screen.reach;
      if (centred || std::chrono::steady_clock::now() > deadline) break;
      std::this_thread::yield();
      screen = ChannelTwoColumns();
    }
    ASSERT_FALSE(screen.rows.empty());
    // A quarter division either way.
    EXPECT_NEAR(crossing, screen.centreColumn, screen.reach) << "the edge's column";
    // The tenth of the grid at its left edge shows the low level.
    int32_t shown = 0;
    for (size_t i = 0; i < screen.rows.size() / 10; ++i) {
      if (screen.rows[i] < 0) continue;
      ++shown;
      EXPECT_GT(screen.rows[i], screen.centreRow + screen.reach) << "column " << screen.left + static_cast<LONG>(i);
    }
    EXPECT_GT(shown, 0) << "channel 2 shows nowhere at the grid's left edge";
  }
}

}  // namespace live_fast_timebase_test
