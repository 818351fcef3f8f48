// The program's start-up on the simulated instrument: the scope device is on the seam as
// platform.conf describes it, and the instrument takes its hardware path.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "acquisition/timer_if.h"
#include "app/app.h"
#include "core/instrument_info.h"
#include "core/options.h"
#include "core/user_messages.h"
#include "display/display_mirror.h"
#include "display/monolite_graphics.h"
#include "display/scope_graphics.h"
#include "display/text_win.h"
#include "drivers/scope_device.h"
#include "gui/dlg_mgr.h"
#include "gui/grat_bottom_dlg.h"
#include "gui/grat_top_dlg.h"
#include "platform/ui/compositor.h"
#include "platform/ui/gfx_png.h"
#include "settings/palette.h"
#include "platform/os/config.h"
#include "platform/ui/message.h"
#include "platform/ui/testkit/ui_testkit.h"
#include "platform/ui/window.h"
#include "settings/control_db.h"
#include "settings/settings_bracket.h"
#include "sim/registration.h"
#include "sim/scope_device.h"
#include "testing/sim_device_root.h"
#include "testing/temp_root.h"

namespace sim_startup_test {

constexpr int32_t kGridOutlineIndex = 31;

class SimStartupTest : public vantor::testing::SimDeviceRootTest {};

TEST_F(SimStartupTest, StartsOnTheSimulatedBoardsAndShutsDownCleanly) {
  ui::testkit::BoxScript boxes;
  auto app = std::make_unique<CScopeApp>("");
  ASSERT_TRUE(app->InitInstance());
  EXPECT_EQ(g_HwPresent.load(), 1);
  EXPECT_EQ(g_DeviceFailed.load(), 0);
  EXPECT_EQ(g_DeviceErrorCode.load(), 0);
  EXPECT_TRUE(g_hScopeDevice);
  EXPECT_NE(g_pTimerIF, nullptr);  // the software timers run on the board's counter
  EXPECT_EQ(g_InstrumentInfo.GetModelId(), 21);
  EXPECT_STREQ(g_InstrumentInfo.GetModelName(false), "71255A");
  EXPECT_STREQ(g_InstrumentInfo.GetSerialNumber(), "SIM0000001");
  for (const auto& box : boxes.Shown()) ADD_FAILURE() << "box: " << box.text;

  ASSERT_TRUE(ui::PostMessage(app->GetMainWindow(), WM_CLOSE, 0, 0));
  EXPECT_EQ(app->Run(), 0);
  app.reset();
  EXPECT_FALSE(g_hScopeDevice);
  // The device's windows were unmapped with it: nothing points into them any more (the next
  // program of this process would take a stale window for its board).
  EXPECT_EQ(g_pBoardWindow, nullptr);
  EXPECT_EQ(g_pSharedPage, nullptr);
  for (uint8_t* window : g_pSlotWindows) EXPECT_EQ(window, nullptr);
  EXPECT_EQ(g_pTimerIF, nullptr);
  for (const auto& box : boxes.Shown()) ADD_FAILURE() << "box: " << box.text;
}

// The graticule bars open with the display, before the settings exist: once started, their
// buttons press the run records and their fields show the timebase and the channel's scale.
TEST_F(SimStartupTest, TheGraticuleBarsTakeTheirSettingsOnceStarted) {
  ui::testkit::BoxScript boxes;
  auto app = std::make_unique<CScopeApp>("");
  ASSERT_TRUE(app->InitInstance());
  ui::testkit::PumpUntilIdle();
  auto* bottom = dynamic_cast<CGratBottomDlg*>(g_pDlgMgr->GetOpenDialog(kGratBottomDialogId));
  auto* top = dynamic_cast<CGratTopDlg*>(g_pDlgMgr->GetOpenDialog(kGratTopDialogId));
  ASSERT_NE(bottom, nullptr);
  ASSERT_NE(top, nullptr);
  constexpr int32_t kRunActions = 43;
  EXPECT_EQ(bottom->Run().GetControlRecord(), FindControl(kRunActions, 0));
  EXPECT_EQ(bottom->Stop().GetControlRecord(), FindControl(kRunActions, 1));
  EXPECT_NE(bottom->Stop().GetControlRecord(), nullptr);
  EXPECT_FALSE(ui::GetWindowTextString(bottom->Scale().Hwnd()).empty());
  EXPECT_FALSE(ui::GetWindowTextString(bottom->Position().Hwnd()).empty());
  EXPECT_NE(top->Check(0).GetControlRecord(), nullptr);
  EXPECT_FALSE(ui::GetWindowTextString(top->Field(0).Hwnd()).empty());
  ASSERT_TRUE(ui::PostMessage(app->GetMainWindow(), WM_CLOSE, 0, 0));
  EXPECT_EQ(app->Run(), 0);
  app.reset();
  for (const auto& box : boxes.Shown()) ADD_FAILURE() << "box: " << box.text;
}

// The screen of the running program: a line drawn into the board's planes shows through the
// waveform pane's key colour in its palette colour, and a status text in its own.
TEST_F(SimStartupTest, TheScreenShowsTheBoardsLineAndTheStatusText) {
  // The front-panel interface: the status line at the screen's top left.
  plat::config::Set("system.mouse_present", "0");
  ui::testkit::BoxScript boxes;
  auto app = std::make_unique<CScopeApp>("");
  ASSERT_TRUE(app->InitInstance());
  // The started instrument acquires: hold it, as a settings change does, to drive the board here.
  PauseAcquisition();
  ASSERT_NE(g_pMonoliteGraphics, nullptr);
  ASSERT_NE(g_pOffscreen, nullptr);

  constexpr int32_t kRow = 50;
  {
    sPrimitivesScope p(ScopeGraphics()->GetPrimitives(kPlaneAnalog, 0, -1));
    p->StartSignal();
    p->Line(0, kRow, 639, kRow);
  }
  PrintTextWinAt(g_pStatusLine, 0, 0, "STATUS");
  g_pOffscreen->Update();
  ui::testkit::PumpUntilIdle();
  const auto screen = ui::ComposeScreen();
  ASSERT_TRUE(screen);

  if (const char* dump = std::getenv("VANTOR_SCREEN_DUMP")) {
    const auto png = gfx::EncodePng(*screen);
    FILE* f = std::fopen(dump, "wb");
    if (f) {
      std::fwrite(png.data(), 1, png.size(), f);
      std::fclose(f);
    }
  }
  const RECT area = g_pMonoliteGraphics->GetWaveArea();
  const uint16_t word = static_cast<uint16_t>(device->DisplayBoard().Pixel(100, kRow));
  ASSERT_NE(word, 0);
  const uint8_t index = GetLookupIndex(word & g_pMonoliteGraphics->DisplayMask());
  ASSERT_LT(index, kDisplayColourCount);
  const RgbColour line = g_ScopePalette.GetColor(index);
  const COLORREF lineColour = RGB(RgbRed(line), RgbGreen(line), RgbBlue(line));
  const int y = area.top + kRow;
  EXPECT_EQ(screen->GetPixel(area.left + 100, y), lineColour);
  EXPECT_EQ(screen->GetPixel(area.right - 1, y), lineColour);
  // The area's last column carries the pane's outline of the grid, over the board's picture.
  const RgbColour outline = g_ScopePalette.GetColor(kGridOutlineIndex);
  EXPECT_EQ(screen->GetPixel(area.right, y), RGB(RgbRed(outline), RgbGreen(outline), RgbBlue(outline)));
  // Past the area the pane's own colour (the waveform background) covers the board's picture.
  const RgbColour fill = g_ScopePalette.GetColor(kBackgroundIndex);
  EXPECT_EQ(screen->GetPixel(area.right + 1, y), RGB(RgbRed(fill), RgbGreen(fill), RgbBlue(fill)));
  EXPECT_NE(screen->GetPixel(area.right + 1, y), lineColour);
  // Off the line the pane shows the board's empty planes.
  EXPECT_NE(screen->GetPixel(area.left + 100, y + 5), lineColour);

  // The text takes the status line's current colour (its default when none was set).
  const int32_t textIndex = GetTextWinColor(g_pStatusLine) ? GetTextWinColor(g_pStatusLine) : g_pStatusLine->colour;
  const RgbColour text = g_ScopePalette.GetColor(textIndex);
  const COLORREF textColour = RGB(RgbRed(text), RgbGreen(text), RgbBlue(text));
  int textPixels = 0;
  for (int ty = 0; ty < 12; ++ty)
    for (int tx = 0; tx < 2 + 6 * 6; ++tx) textPixels += screen->GetPixel(tx, ty) == textColour;
  EXPECT_GT(textPixels, 10);

  ASSERT_TRUE(ui::PostMessage(app->GetMainWindow(), WM_CLOSE, 0, 0));
  EXPECT_EQ(app->Run(), 0);
  app.reset();
  for (const auto& box : boxes.Shown()) ADD_FAILURE() << "box: " << box.text;
}

// The calibration notice of the uncalibrated instrument is shown before the status line is: the
// line shows it once it is shown itself.
TEST_F(SimStartupTest, TheStatusLineShowsTheMessageShownBeforeIt) {
  ui::testkit::BoxScript boxes;
  auto app = std::make_unique<CScopeApp>("");
  ASSERT_TRUE(app->InitInstance());
  ui::testkit::PumpUntilIdle();
  constexpr int32_t kNotCalibrated = 68;
  const std::vector<int32_t> active = ActiveUserMessages();
  ASSERT_FALSE(active.empty());
  ASSERT_EQ(active.front(), kNotCalibrated);
  const auto screen = ui::ComposeScreen();
  ASSERT_TRUE(screen);
  const int32_t type = GetUserMessage(kNotCalibrated)->type;
  const RgbColour red = g_ScopePalette.GetColor(StatusColourOfType(type));
  const COLORREF colour = RGB(RgbRed(red), RgbGreen(red), RgbBlue(red));
  // The status line's first words, left of the memory bar.
  constexpr int kLineRows = 40, kLineColumns = 170;
  int textPixels = 0;
  for (int y = 0; y < kLineRows; ++y)
    for (int x = 0; x < kLineColumns; ++x) textPixels += screen->GetPixel(x, y) == colour;
  EXPECT_GT(textPixels, 50);
  ASSERT_TRUE(ui::PostMessage(app->GetMainWindow(), WM_CLOSE, 0, 0));
  EXPECT_EQ(app->Run(), 0);
  app.reset();
  for (const auto& box : boxes.Shown()) ADD_FAILURE() << "box: " << box.text;
}

}  // namespace sim_startup_test
