// The markers on the simulated instrument: a rise time of channel 2 tracked with the markers puts
// the time markers on the screen at the columns of the crossings it measured, and the marker
// queries answer its times and their difference; markers placed by hand and markers tracking a
// trace answer their positions and levels; the histogram marker mode; the trigger-level line.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/tests/live_sine_screen.h"
#include "app/tests/screen_grid.h"
#include "platform/ui/gfx_png.h"

namespace live_markers_test {

using vantor::testing::LanClient;
using vantor::testing::MeasuredValue;
using vantor::testing::SimControl;
using vantor::testing::Vantor;
using namespace vantor::testing;

constexpr double kRange = 200e-9;       // the time window
constexpr double kPosition = -20e-9;    // its centre: the first rising edge lies inside it
constexpr int kAnswerLooks = 200;        // queries before the tracked values are given up on
constexpr int kColumnTolerance = 2;

class LiveMarkersTest : public LiveSineScreenTest {
 protected:
  void SetUp() override {
    LiveSineScreenTest::SetUp();
    root.WriteFile("sim/signals.conf",
                   "ch2.kind = square\nch2.freq = 1e7\nch2.vpp = 0.8\nch2.rise = 1e-8\n"
                   "ch2.noise = 0\nch2.jitter = 0\n");
  }
  static double Number(const std::string& answer) {
    return MeasuredValue(answer);
  }
};

// Rows of the grid that hold a pixel of neither the background nor the trace in one of the columns
// around `column` (the markers take the grid's colour; the grid itself lights only a few rows of a
// column between its divisions).
int MarkerRows(const gfx::Surface& screen, int column) {
  const COLORREF background = screen.GetPixel(kGridLeft + 7, kGridTop + 7);
  int points = 0;
  const COLORREF trace = TraceColour(screen, &points);
  int best = 0;
  for (int x = column - kColumnTolerance; x <= column + kColumnTolerance; ++x) {
    int rows = 0;
    for (int y = kGridTop + 1; y < kGridBottom; ++y) {
      const COLORREF c = screen.GetPixel(x, y);
      rows += c != background && c != trace;
    }
    best = std::max(best, rows);
  }
  return best;
}


TEST_F(LiveMarkersTest, TrackedRiseTimePutsTheTimeMarkersOnItsCrossings) {
  Vantor v({});
  ASSERT_TRUE(v.WaitRunning()) << v.ErrorText();
  SimControl sim(v);
  ASSERT_TRUE(sim.Reached()) << v.ErrorText();
  LanClient c(port, v);
  ASSERT_TRUE(c.Connected()) << v.ErrorText();
  ASSERT_TRUE(c.Send(":VIEW CHAN2;:TIM:RANG 2E-7;:TIM:POS -2E-8;:CHAN2:RANG 1.6\n"));
  ASSERT_TRUE(c.Send(":MARK:MEAS:READ ON;:MARK:MODE MEAS;:MEAS:RIS CHAN2\n"));
  ASSERT_EQ(Ask(c, ":MARK:MODE?"), "MEAS");

  // The markers follow the measurement once it has a value.
  double rise = NAN, delta = NAN;
  for (int look = 0; look < kAnswerLooks; ++look) {
    rise = Number(Ask(c, ":MEAS:RIS? CHAN2"));
    delta = Number(Ask(c, ":MARK:TDEL?"));
    if (std::isfinite(rise) && std::isfinite(delta) && delta > 0) break;
  }
  ASSERT_TRUE(std::isfinite(rise)) << v.ErrorText();
  EXPECT_NEAR(rise, 1e-8, 1e-9);
  EXPECT_NEAR(delta, rise, 0.02 * rise);
  const double x1 = Number(Ask(c, ":MARK:X1P?"));
  const double x2 = Number(Ask(c, ":MARK:X2P?"));
  ASSERT_TRUE(std::isfinite(x1) && std::isfinite(x2));
  EXPECT_LT(x1, x2);
  EXPECT_GT(Number(Ask(c, ":MARK:VDEL?")), 0.5);  // 80 % of the 0.8 V step

  // The lines stand at the columns of the two crossings.
  std::vector<uint8_t> png;
  ASSERT_TRUE(sim.Screen(png)) << v.ErrorText();
  const std::unique_ptr<gfx::Surface> screen = gfx::DecodePng(png);
  ASSERT_TRUE(screen);
  const double start = kPosition - kRange / 2;
  const double perColumn = kRange / (kGridRight - kGridLeft);
  const int gridRows = kGridBottom - kGridTop;
  for (double t : {x1, x2}) {
    const int column = kGridLeft + static_cast<int>((t - start) / perColumn);
    EXPECT_GT(MarkerRows(*screen, column), gridRows / 2) << "marker line at column " << column;
  }
  // Halfway between them and far from both, no marker line.
  const int away = kGridLeft + static_cast<int>((x2 + 40e-9 - start) / perColumn);
  EXPECT_LT(MarkerRows(*screen, away), gridRows / 4);
}

namespace {

constexpr int kScreenLooks = 50;  // screens taken before the placed lines are given up on
constexpr int kErrorReads = 20;

}  // namespace

TEST_F(LiveMarkersTest, MarkersPlacedByHandStandAtTheirTimesAndAnswerThem) {
  Vantor v({});
  ASSERT_TRUE(v.WaitRunning()) << v.ErrorText();
  SimControl sim(v);
  ASSERT_TRUE(sim.Reached()) << v.ErrorText();
  LanClient c(port, v);
  ASSERT_TRUE(c.Connected()) << v.ErrorText();
  constexpr double kSpan = 1e-6, kA = -2e-7, kB = 3e-7;
  ASSERT_TRUE(c.Send(":VIEW CHAN1;:TIM:RANG 1E-6;:TIM:POS 0\n"));
  ASSERT_TRUE(c.Send(":MARK:MODE MAN;:MARK:X1Y1 CHAN1;:MARK:X2Y2 CHAN1\n"));
  ASSERT_TRUE(c.Send(":MARK:X1P -2E-7;:MARK:X2P 3E-7;:MARK:VSTA -0.2;:MARK:VSTO 0.3\n"));
  EXPECT_EQ(Ask(c, ":MARK:MODE?"), "MAN");
  EXPECT_EQ(Ask(c, ":MARK:X1Y1?"), "CHAN1");
  EXPECT_NEAR(Number(Ask(c, ":MARK:X1P?")), kA, 1e-12);
  EXPECT_NEAR(Number(Ask(c, ":MARK:X2P?")), kB, 1e-12);
  EXPECT_NEAR(Number(Ask(c, ":MARK:TDEL?")), kB - kA, 1e-12);
  EXPECT_NEAR(Number(Ask(c, ":MARK:VDEL?")), 0.5, 1e-4);
  // No command error (the instrument's own messages may be queued as well).
  for (int e = 0; e < kErrorReads; ++e) {
    const std::string error = Ask(c, ":SYST:ERR? STR");
    EXPECT_NE(error.rfind('-', 0), 0u) << error;
    if (error.rfind("0,", 0) == 0) break;
  }

  // Both time lines on the screen at the columns of their times, none between them.
  const double perColumn = kSpan / (kGridRight - kGridLeft);
  const int columnA = kGridLeft + static_cast<int>((kA + kSpan / 2) / perColumn);
  const int columnB = kGridLeft + static_cast<int>((kB + kSpan / 2) / perColumn);
  const int gridRows = kGridBottom - kGridTop;
  std::unique_ptr<gfx::Surface> screen;
  for (int look = 0; look < kScreenLooks; ++look) {
    std::vector<uint8_t> png;
    ASSERT_TRUE(sim.Screen(png)) << v.ErrorText();
    screen = gfx::DecodePng(png);
    ASSERT_TRUE(screen);
    if (MarkerRows(*screen, columnA) > gridRows / 2 && MarkerRows(*screen, columnB) > gridRows / 2)
      break;
  }
  EXPECT_GT(MarkerRows(*screen, columnA), gridRows / 2) << "marker A at column " << columnA;
  EXPECT_GT(MarkerRows(*screen, columnB), gridRows / 2) << "marker B at column " << columnB;
  EXPECT_LT(MarkerRows(*screen, (columnA + 3 * columnB) / 4), gridRows / 4);

  // The cursor query follows the waveform at the same times.
  const std::string start = Ask(c, ":MARK:CURS? STAR");
  EXPECT_NEAR(Number(start.substr(0, start.find(','))), kA, 1e-12) << start;
  EXPECT_EQ(Ask(c, ":MARK:MODE?"), "WAV");
}
}  // namespace live_markers_test

namespace live_markers_test {

constexpr int kLevelLooks = 20;  // queries before a tracked level is given up on

// Straight after a reset, markers tracking channel 1's trace (a record of 20,000 points, far more
// than the grid's columns) answer the trace's level at both markers; and with a measurement
// active, the first request for the histogram marker mode is the mode the markers are in.
TEST_F(LiveMarkersTest, TrackedLevelsAndTheHistogramModeAfterAReset) {
  Vantor v({});
  ASSERT_TRUE(v.WaitRunning()) << v.ErrorText();
  LanClient c(port, v);
  ASSERT_TRUE(c.Connected()) << v.ErrorText();
  ASSERT_TRUE(c.Send("*RST;:MARK:MODE WAV\n"));
  EXPECT_EQ(Ask(c, ":MARK:MODE?"), "WAV");
  auto level = [](const std::string& answer) {
    return IsMeasuredNumber(answer) && answer != "9.99999E+37";
  };
  for (const char* query : {":MARK:Y1P?", ":MARK:Y2P?"}) {
    std::string answer;
    for (int look = 0; look < kLevelLooks && !level(answer); ++look) answer = Ask(c, query);
    EXPECT_TRUE(level(answer)) << query << " " << answer;
  }
  ASSERT_TRUE(c.Send("*RST;:MEAS:VPP CHAN1;:MARK:MODE HIST\n"));
  EXPECT_EQ(Ask(c, ":MARK:MODE?"), "HIST");
  ASSERT_TRUE(c.Send(":MARK:MODE MAN\n"));
  EXPECT_EQ(Ask(c, ":MARK:MODE?"), "MAN");
}

}  // namespace live_markers_test

namespace live_markers_test {

// The row of the grid lit across more than half its width in neither the background's nor the
// trace's colour (the dashed trigger-level line; the grid's dotted rows light far fewer), or -1.
int LevelLineRow(const gfx::Surface& screen) {
  const COLORREF background = screen.GetPixel(kGridLeft + 7, kGridTop + 7);
  int points = 0;
  const COLORREF trace = TraceColour(screen, &points);
  int best = -1, bestCount = (kGridRight - kGridLeft) / 2;
  for (int y = kGridTop + 1; y < kGridBottom; ++y) {
    int lit = 0;
    for (int x = kGridLeft + 1; x < kGridRight; ++x) {
      const COLORREF c = screen.GetPixel(x, y);
      lit += c != background && c != trace;
    }
    if (lit > bestCount) best = y, bestCount = lit;
  }
  return best;
}

// A change of channel 1's trigger level shows its trigger-level line at the row of the new level
// (the line goes again five seconds after the last change).
TEST_F(LiveMarkersTest, ALevelChangeMovesTheTriggerLevelLine) {
  Vantor v({});
  ASSERT_TRUE(v.WaitRunning()) << v.ErrorText();
  SimControl sim(v);
  ASSERT_TRUE(sim.Reached()) << v.ErrorText();
  LanClient c(port, v);
  ASSERT_TRUE(c.Connected()) << v.ErrorText();
  ASSERT_EQ(Ask(c, ":CHAN1:SCAL 1;:CHAN1:OFFS 0;:TRIG:EDGE:SOUR CHAN1;*OPC?"), "1");
  constexpr int kRowTolerance = 2;
  for (const double level : {2.0, -1.0}) {
    ASSERT_EQ(Ask(c, ":TRIG:LEV CHAN1," + std::to_string(level) + ";*OPC?"), "1");
    const int wanted = kGridTop + static_cast<int>(std::lround(kCentreRow - level * kRowsPerDivision));
    int row = -1;
    for (int look = 0; look < kScreenLooks && std::abs(row - wanted) > kRowTolerance; ++look) {
      std::vector<uint8_t> png;
      ASSERT_TRUE(sim.Screen(png)) << v.ErrorText();
      const std::unique_ptr<gfx::Surface> screen = gfx::DecodePng(png);
      ASSERT_TRUE(screen);
      row = LevelLineRow(*screen);
    }
    EXPECT_NEAR(row, wanted, kRowTolerance) << "level " << level;
  }
}

}  // namespace live_markers_test
