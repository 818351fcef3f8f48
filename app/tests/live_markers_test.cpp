// The markers that follow a measurement on the simulated instrument: a rise time of channel 2
// tracked with the markers puts the time markers on the screen at the columns of the crossings it
// measured, and the marker queries answer its times and their difference.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "app/tests/live_sine_screen.h"
#include "app/tests/screen_grid.h"
#include "platform/ui/gfx_png.h"

namespace live_markers_test {

using vantor::testing::LanClient;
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
    return IsMeasuredNumber(answer) ? std::stod(answer) : NAN;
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

}  // namespace live_markers_test
