// A display saved with a setup comes back on the screen exactly: the waveform area's picture
// after the recall is the picture it had when the setup was saved, pixel for pixel.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/tests/artefact_png.h"
#include "app/tests/started_app.h"
#include "display/display_manager.h"
#include "display/display_mirror.h"
#include "display/screen_coords.h"
#include "gui/waveform_wnd.h"
#include "platform/ui/compositor.h"
#include "platform/ui/gfx_png.h"
#include "platform/ui/message.h"
#include "platform/ui/testkit/ui_testkit.h"
#include "platform/ui/winuser.h"
#include "settings/colour_schemes.h"
#include "settings/control_kinds.h"
#include "settings/control_script.h"
#include "settings/control_values.h"
#include "settings/display_settings.h"
#include "settings/palette.h"
#include "settings/settings_bracket.h"
#include "settings/setup_slots.h"
#include "signals/scope_signal.h"
#include "signals/signal_mgr.h"
#include "testing/shown_record.h"
#include "trigger/model/trig_markers.h"

namespace display_recall_screen_test {

using namespace display_item;

constexpr int32_t kRecallPoints = 100;
constexpr int32_t kRecallSlot = 3;
constexpr int32_t kCaptureScheme = 1;
int16_t RecallSample(int32_t i) {
  return static_cast<int16_t>(std::lround(2000.0 * std::sin(2 * M_PI * i / kRecallPoints)));
}

// The waveform area's pixels, row by row.
struct sAreaPicture {
  int32_t width = 0, height = 0;
  std::vector<COLORREF> pixels;
  bool operator==(const sAreaPicture&) const = default;
};

class DisplayRecallScreen : public vantor::testing::StartedAppTest {
 protected:
  static void Set(int32_t item, int32_t value) { SetControlIntById(kGroupDisplay, item, value); }
  // The same record of channel 1 drawn afresh over the display the settings make, and the
  // waveform area's picture (kept as a PNG in the build tree).
  sAreaPicture Picture(const char* name) {
    CommitSettingChange(0);
    ui::testkit::PumpUntilIdle();
    // The commit lets acquisition and analysis run again: the record is drawn while they rest.
    PauseAcquisition();
    // The trigger-level lines of a level change come and go with their timer: the pictures are
    // taken without them.
    RemoveAllTrigLevelMarkers();
    ClearDisplayPlanes();
    EXPECT_NE(vantor::testing::ShowRecord(*s, kRecallPoints, RecallSample), nullptr);
    s->Redisplay();
    g_pDisplayMirror->RequestFullRedraw();
    g_pOffscreen->Update();
    ui::testkit::PumpUntilIdle();
    sAreaPicture p;
    const auto screen = ui::ComposeScreen();
    if (!screen) return p;
    const RECT area = g_pWaveformWnd->GetGridScreenRect();
    p.width = area.right - area.left;
    p.height = area.bottom - area.top;
    const std::unique_ptr<gfx::Surface> cut = gfx::Surface::Create(p.width, p.height);
    if (!cut) return p;
    for (int32_t y = area.top; y < area.bottom; ++y)
      for (int32_t x = area.left; x < area.right; ++x) {
        p.pixels.push_back(screen->GetPixel(x, y));
        cut->SetPixel(x - area.left, y - area.top, screen->GetPixel(x, y));
      }
    vantor::testing::KeepPng(name, *cut);
    return p;
  }

};

TEST_F(DisplayRecallScreen, TwoGridsGridOffVariablePersistenceAndSchemeOneComeBack) {
  Start();
  PauseAcquisition();
  DisplaySignalOn(0);
  ColourSchemeNeighbours().AllowSchemeValue(kCaptureScheme, true);
  Set(kGridCount, 2);
  Set(kGridOn, 0);
  Set(kPersistenceMode, kPersistVariable);
  SetControlNumber(kGroupDisplay, kPersistenceTime, 0.5);
  Set(kScheme, kCaptureScheme);
  const sAreaPicture saved = Picture("display_recall_saved.png");
  ASSERT_GT(saved.pixels.size(), 0u);
  ASSERT_EQ(ActiveGridCount(), 2);
  ASSERT_EQ(SaveSetup(kRecallSlot, 0), 1);

  // Another display altogether.
  Set(kGridCount, 4);
  Set(kGridOn, 1);
  Set(kPersistenceMode, kPersistMinimum);
  Set(kScheme, 0);
  const sAreaPicture changed = Picture("display_recall_changed.png");
  ASSERT_EQ(ActiveGridCount(), 4);
  EXPECT_FALSE(changed == saved) << "the changed display must look different";

  ASSERT_EQ(RecallSetup(kRecallSlot, 1, 0), 1);
  const sAreaPicture recalled = Picture("display_recall_recalled.png");
  EXPECT_EQ(GetControlInt(kGroupDisplay, kGridCount), 2);
  EXPECT_EQ(GetControlInt(kGroupDisplay, kGridOn), 0);
  EXPECT_EQ(GetControlInt(kGroupDisplay, kPersistenceMode), kPersistVariable);
  EXPECT_NEAR(GetControlDouble(kGroupDisplay, kPersistenceTime), 0.5, 1e-6);
  EXPECT_EQ(GetControlInt(kGroupDisplay, kScheme), kCaptureScheme);
  EXPECT_EQ(ActiveGridCount(), 2);
  ASSERT_EQ(recalled.pixels.size(), saved.pixels.size());
  size_t differing = 0;
  for (size_t i = 0; i < saved.pixels.size(); ++i) differing += saved.pixels[i] != recalled.pixels[i];
  EXPECT_EQ(differing, 0u) << "pixels that differ from the saved display's picture";
  // The factory display again for the tests that follow in this process.
  Set(kScheme, 0);
  Set(kGridCount, 1);
  Set(kGridOn, 1);
  Set(kPersistenceMode, kPersistMinimum);
  SetControlNumber(kGroupDisplay, kPersistenceTime, 0.1);
  CommitSettingChange(0);
  ui::testkit::PumpUntilIdle();
  ColourSchemeNeighbours().AllowSchemeValue(kCaptureScheme, false);
  Close();
}

}  // namespace display_recall_screen_test
