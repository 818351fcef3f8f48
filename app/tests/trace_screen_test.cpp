// A trace on the screen of the running program: without instrument hardware ("noscope") the
// simulated data strategy serves a known record in channel 1, the signal is switched on and
// redisplayed, and the composed screen shows the grid in the waveform pane and the trace in
// channel 1's palette colour at the rows the look-up table gives.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/tests/screen_covers.h"
#include "display/display_manager.h"
#include "display/display_mirror.h"
#include "display/monolite_graphics.h"
#include "display/screen_coords.h"
#include "display/text_panels.h"
#include "gui/ground_pane.h"
#include "gui/waveform_wnd.h"
#include "platform/os/config.h"
#include "platform/ui/compositor.h"
#include "platform/ui/gfx_png.h"
#include "platform/ui/message.h"
#include "platform/ui/testkit/ui_testkit.h"
#include "platform/ui/testkit/x_server.h"
#include "platform/ui/window.h"
#include "platform/ui/x11_presenter.h"
#include "settings/palette.h"
#include "signals/buffer_mgr.h"
#include "signals/display_lookup.h"
#include "signals/scope_signal.h"
#include "signals/signal_buffer_mgr.h"
#include "signals/signal_display.h"
#include "signals/signal_mgr.h"
#include "signals/waveform_window_neighbours.h"
#include "signals/window_sig.h"
#include "testing/shown_record.h"
#include "testing/temp_root.h"

namespace trace_screen_test {

constexpr int32_t kPoints = 1000;

COLORREF Palette(int32_t index) {
  const RgbColour c = g_ScopePalette.GetColor(index);
  return RGB(RgbRed(c), RgbGreen(c), RgbBlue(c));
}

// One period of a sine of 3 V in 1 mV codes.
int16_t Sample(int32_t i) {
  return static_cast<int16_t>(std::lround(3000.0 * std::sin(2 * M_PI * i / kPoints)));
}

class TraceScreenTest : public vantor::testing::TempRootTest {
 protected:
  // Starts the program without hardware, puts the known record into channel 1, switches it on
  // and redisplays it.
  void ShowChannelOne() {
    // The front-panel interface: the panes at their places on the bare screen.
    plat::config::Set("system.mouse_present", "0");
    app = std::make_unique<CScopeApp>("-noscope");
    ASSERT_TRUE(app->InitInstance());
    ASSERT_NE(g_pWaveformWnd, nullptr);
    ASSERT_NE(g_pOffscreen, nullptr);
    EnsureSignalMgr();
    ASSERT_NE(g_pSignalMgr, nullptr);
    EnableSimulatedData();
    s = g_pSignalMgr->Signal(0);
    ASSERT_NE(s, nullptr);
    record = vantor::testing::ShowRecord(*s, kPoints, Sample);
    ASSERT_NE(record, nullptr);
    s->Redisplay();
    ASSERT_TRUE(DrawnSignals().Test(0));
    g_pOffscreen->Update();
    ui::testkit::PumpUntilIdle();
  }
  void Close() {
    ASSERT_TRUE(ui::PostMessage(app->GetMainWindow(), WM_CLOSE, 0, 0));
    EXPECT_EQ(app->Run(), 0);
    app.reset();
  }
  // Samples of the trace away from the grid lines and from other windows of the program: the
  // screen pixel at (or a row next to) the sample's look-up row, against the colour.
  void ExpectTraceRows(const gfx::Surface& screen, COLORREF colour) {
    const RECT grid = g_pWaveformWnd->GetGridScreenRect();
    const sDisplayLookupTable* table = s->GetDisplay()->GetLookUp();
    ASSERT_NE(table, nullptr);
    const sXWindowBlock& b = s->GetWindowSig(0)->X().attribute;
    ASSERT_GT(b.pixelsPerSample, 0.0);
    // Other windows of the program (a start-up notice) may still lie over the screen's middle.
    const vantor::testing::cScreenCovers covers(app->GetMainWindow());
    int32_t columns = 0, found = 0;
    for (int32_t i = 0; i < kPoints; i += 7) {
      const int32_t x = static_cast<int32_t>(i * b.pixelsPerSample + b.xFirst);
      const int32_t row = CodeToY(*table, record[i]);
      // The grid's own lines lie over the board's picture.
      const bool onGridLine = x == 0 || grid.left + x == (grid.left + grid.right) / 2 ||
                              grid.left + x == grid.right - 1;
      if (onGridLine || covers.Covers(grid.left + x, grid.top + row)) continue;
      ++columns;
      bool hit = false;
      for (int32_t d = -1; d <= 1 && !hit; ++d)
        hit = screen.GetPixel(grid.left + x, grid.top + row + d) == colour;
      found += hit;
    }
    EXPECT_GT(columns, kPoints / 7 / 2);
    EXPECT_EQ(found, columns);
    EXPECT_EQ(CodeToY(*table, 0), (grid.bottom - grid.top - 1) / 2);  // 0 V on the centre row
  }

  ui::testkit::BoxScript boxes;
  std::unique_ptr<CScopeApp> app;
  cScopeSignal* s = nullptr;
  int16_t* record = nullptr;
};

TEST_F(TraceScreenTest, ChannelOneShowsInItsColourOnTheGrid) {
  ShowChannelOne();
  const auto screen = ui::ComposeScreen();
  ASSERT_TRUE(screen);
  if (const char* dump = std::getenv("VANTOR_SCREEN_DUMP")) {
    const auto png = gfx::EncodePng(*screen);
    if (FILE* f = std::fopen(dump, "wb")) {
      std::fwrite(png.data(), 1, png.size(), f);
      std::fclose(f);
    }
  }
  // The grid lies in the waveform pane at 6,28 632 x 380, outlined in the grid colour.
  const RECT grid = g_pWaveformWnd->GetGridScreenRect();
  EXPECT_GE(grid.left, 6);
  EXPECT_LE(grid.right, 6 + 632);
  EXPECT_GE(grid.top, 28);
  EXPECT_LE(grid.bottom, 28 + 380);
  EXPECT_EQ(screen->GetPixel(grid.left, grid.top + 5), Palette(31));
  EXPECT_EQ(screen->GetPixel(grid.right - 1, grid.top + 5), Palette(31));
  EXPECT_EQ(screen->GetPixel((grid.left + grid.right) / 2, grid.top + 5),
            Palette(31));  // the centre line
  // Away from the trace and the lines the board's empty planes show, in the waveform background
  // (colour 32). The key colour (colour 20, 10,9,9) that the pane paints the grid area with only
  // lets the board's picture through and never reaches the screen itself.
  EXPECT_EQ(GetLookupIndex(0), kBackgroundIndex);
  const COLORREF empty = screen->GetPixel(grid.left + 100, grid.bottom - 5);
  EXPECT_EQ(empty, Palette(kBackgroundIndex));
  EXPECT_NE(empty, Palette(kDisplayBackgroundIndex));
  // Around the grid the pane shows the same background inside its 3-pixel frame.
  const RECT pane = g_pWaveformWnd->GetWindowRect();
  EXPECT_EQ(screen->GetPixel(grid.left - 2, grid.top + 5), Palette(kBackgroundIndex));
  EXPECT_NE(screen->GetPixel(pane.left + 1, grid.top + 5), Palette(kBackgroundIndex));
  ExpectTraceRows(*screen, Palette(21));
  Close();
  for (const auto& box : boxes.Shown()) ADD_FAILURE() << "box: " << box.text;
}

// The signal's reference level (0 V, the grid's centre) as its ground marker beside the grid; a
// hidden mark, and a signal or window out of range, change nothing else.
TEST_F(TraceScreenTest, ReferenceLevelShowsAsTheGroundMarker) {
  ShowChannelOne();
  WaveformWindowNeighbours().ReferenceLevelMark(0, 0, 0.0, 1);
  CWaveformWnd::sGroundMarker m = g_pWaveformWnd->GroundMarker(0, 0);
  EXPECT_TRUE(m.shown);
  EXPECT_EQ(m.y, static_cast<int32_t>(ActiveGrid(0).cy));
  WaveformWindowNeighbours().ReferenceLevelMark(0, 0, 0.0, 0);
  m = g_pWaveformWnd->GroundMarker(0, 0);
  EXPECT_FALSE(m.shown);
  EXPECT_EQ(m.y, -1);
  WaveformWindowNeighbours().ReferenceLevelMark(kSignalCount, 0, 0.0, 1);
  WaveformWindowNeighbours().ReferenceLevelMark(0, 2, 0.0, 1);
  EXPECT_FALSE(g_pWaveformWnd->GroundMarker(kSignalCount, 0).shown);
  EXPECT_FALSE(g_pWaveformWnd->GroundMarker(0, 1).shown);
  Close();
}

// A signal switched off takes its ground marker with it at its next analysis (the one that erases
// its trace): the strip shows no marker of a signal that is not on the screen.
TEST_F(TraceScreenTest, ASignalSwitchedOffLosesItsGroundMarker) {
  ShowChannelOne();
  WaveformWindowNeighbours().ReferenceLevelMark(0, 0, 0.0, 1);
  ASSERT_TRUE(g_pWaveformWnd->GroundMarker(0, 0).shown);
  DisplaySignalOff(0, 0);
  s->Analyze(0, 0, nullptr);
  EXPECT_FALSE(g_pWaveformWnd->GroundMarker(0, 0).shown);
  const CGroundPane* strip = g_pWaveformWnd->GroundStrip(0);
  ASSERT_NE(strip, nullptr);
  for (int32_t y = 0; y < strip->Height(); ++y)
    for (int32_t x = 0; x < strip->Width(); ++x) ASSERT_EQ(strip->OwnersAt(x, y) & 1u, 0u) << x << "," << y;
  Close();
}

// A signal's scale readout lines are written into the "Scales" panel, at rows it has.
TEST_F(TraceScreenTest, ScaleReadoutsGoToTheScalesPanel) {
  ShowChannelOne();
  sTextWin* panel = GetTextPanel(kSetupSummaryPanel);
  ASSERT_NE(panel, nullptr);
  cWaveformWindowNeighbours& n = WaveformWindowNeighbours();
  EXPECT_TRUE(n.WriteReadoutText(2, 18, "1.00 V/div"));
  EXPECT_EQ(std::string(GetTextWinText(panel, 2, 18)).substr(0, 10), "1.00 V/div");
  const int32_t rows = GetTextWinRows(panel);
  EXPECT_FALSE(n.WriteReadoutText(rows, 0, "x"));
  EXPECT_FALSE(n.WriteReadoutText(-1, 0, "x"));
  EXPECT_FALSE(n.WriteReadoutText(1, 0, nullptr));
  Close();
}

// The same frame in the desktop window, read back from a private X server.
TEST_F(TraceScreenTest, TheDesktopWindowShowsTheSameTrace) {
  ui::testkit::PrivateXServer server;
  std::string why;
  if (!server.Start(&why)) GTEST_SKIP() << why;
  std::unique_ptr<ui::X11Presenter> desktop =
      ui::X11Presenter::Open(server.Display().c_str(), &why);
  ASSERT_TRUE(desktop) << why;
  ShowChannelOne();
  const auto composed = ui::ComposeScreen();
  ASSERT_TRUE(composed);
  desktop->PresentFrame();
  const auto shown = desktop->ReadBack();
  ASSERT_TRUE(shown);
  ExpectTraceRows(*shown, Palette(21));
  const RECT grid = g_pWaveformWnd->GetGridScreenRect();
  for (int32_t y = grid.top; y < grid.bottom; y += 3)
    for (int32_t x = grid.left; x < grid.right; x += 3)
      ASSERT_EQ(shown->GetPixel(x, y), composed->GetPixel(x, y)) << x << "," << y;
  desktop.reset();
  Close();
}

}  // namespace trace_screen_test
