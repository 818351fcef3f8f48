// Channel 1 on the screen of the simulated Velmar board: a record drawn joined from sample to
// sample in every grid column where the settings put its values, and the summary line's scales
// of the main window in the channel's units.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "app/app.h"
#include "app/tests/started_app.h"
#include "app/tests/screen_covers.h"
#include "display/display_manager.h"
#include "display/display_mirror.h"
#include "display/screen_coords.h"
#include "display/text_panels.h"
#include "display/text_win.h"
#include "gui/waveform_wnd.h"
#include "platform/ui/compositor.h"
#include "platform/ui/message.h"
#include "platform/ui/testkit/ui_testkit.h"
#include "platform/ui/winuser.h"
#include "settings/channel_groups.h"
#include "settings/control.h"
#include "settings/control_script.h"
#include "settings/control_values.h"
#include "settings/palette.h"
#include "settings/settings_bracket.h"
#include "settings/setup_summary.h"
#include "signals/scope_signal.h"
#include "signals/signal_mgr.h"
#include "testing/shown_record.h"

namespace board_screen_test {

// One period of a sine of 3 V in 1 mV codes over a record far shorter than the grid is wide: six
// columns from one sample to the next.
constexpr int32_t kPoints = 100;
constexpr double kSampleInterval = 1e-6;  // the shown record's
int16_t Sample(int32_t i) {
  return static_cast<int16_t>(std::lround(3000.0 * std::sin(2 * M_PI * i / kPoints)));
}
// The record's value at a time: joined from sample to sample.
double ValueAt(const int16_t* record, double seconds) {
  const double f = std::clamp(seconds / kSampleInterval, 0.0, kPoints - 1.0);
  const int32_t i = std::min(static_cast<int32_t>(f), kPoints - 2);
  return 1e-3 * (record[i] + (f - i) * (record[i + 1] - record[i]));
}

constexpr int32_t kTbScale = 9;
constexpr int32_t kChannelColour = 21;

class BoardScreen : public vantor::testing::StartedAppTest {};

TEST_F(BoardScreen, ARecordIsDrawnJoinedInEveryColumnWhereItsValuesLie) {
  Start();
  PauseAcquisition();  // no live record takes the channel's place
  // A layout the start-up posted (the information windows it showed) runs now, not over the
  // record drawn below.
  ui::testkit::PumpUntilIdle();
  // What the layout let run again rests: no analysis pass draws while this thread does (a pass
  // under way would draw through the display strategy the redisplay below replaces).
  PauseAcquisition();
  // A live record drawn before the pause stays in the planes until a frame clears them: this
  // test draws its own record alone.
  ClearDisplayPlanes();
  const int16_t* record = vantor::testing::ShowRecord(*s, kPoints, Sample);
  ASSERT_NE(record, nullptr);
  s->Redisplay();
  ASSERT_TRUE(DrawnSignals().Test(0));
  g_pDisplayMirror->RequestFullRedraw();
  g_pOffscreen->Update();
  ui::testkit::PumpUntilIdle();
  const auto screen = ui::ComposeScreen();
  ASSERT_TRUE(screen);

  const RgbColour c = g_ScopePalette.GetColor(kChannelColour);
  const COLORREF trace = RGB(RgbRed(c), RgbGreen(c), RgbBlue(c));
  const RECT grid = g_pWaveformWnd->GetGridScreenRect();
  const vantor::testing::cScreenCovers covers(app->GetMainWindow());
  auto rowAt = [&](int32_t x) -> int32_t {
    return ValueToScreenY(0, 0,
                          static_cast<float>(ValueAt(record, ScreenXToValue(0, 0, x, false))));
  };
  // From the first sample's column to the last one's; the pane's own lines (its frame and centre
  // line) lie over the board's picture in theirs.
  const int32_t last = static_cast<int32_t>(ValueToScreenX(0, 0, (kPoints - 1) * kSampleInterval));
  ASSERT_GT(last, (grid.right - grid.left) / 2);
  int32_t checked = 0;
  const std::vector<POINT> dots = GraticuleDots(g_pWaveformWnd->GetGridRect(0));
  for (int32_t x = 1; x < last; ++x) {
    if (grid.left + x == (grid.left + grid.right) / 2) continue;
    // The rows of the values the column's time span holds, a row either way; the trace's pixels
    // join those of the columns beside it.
    const int32_t low = std::min(rowAt(x), rowAt(x + 1)) - 1;
    const int32_t high = std::max(rowAt(x), rowAt(x + 1)) + 1;
    const int32_t lowest = std::min({rowAt(x - 1), rowAt(x), rowAt(x + 1), rowAt(x + 2)}) - 1;
    const int32_t highest = std::max({rowAt(x - 1), rowAt(x), rowAt(x + 1), rowAt(x + 2)}) + 1;
    if (covers.Covers(grid.left + x, grid.top + low)) continue;
    // A dot of the graticule, like the pane's lines, lies over the trace.
    bool inSpan = std::any_of(dots.begin(), dots.end(), [&](const POINT& p) {
      return p.x == grid.left + x && p.y >= grid.top + low && p.y <= grid.top + high;
    });
    for (int32_t y = 0; y < grid.bottom - grid.top; ++y) {
      if (screen->GetPixel(grid.left + x, grid.top + y) != trace) continue;
      EXPECT_TRUE(y >= lowest && y <= highest)
          << "column " << x << ": row " << y << " outside " << lowest << "-" << highest;
      inSpan |= y >= low && y <= high;
    }
    EXPECT_TRUE(inSpan) << "column " << x << " has no trace in rows " << low << "-" << high;
    ++checked;
  }
  EXPECT_GT(checked, last / 2);
  Close();
}

// With the zoom window off, the channel's line of the summary shows the channel's scale and
// offset in volts and the main window's time per division.
TEST_F(BoardScreen, TheSummaryLineShowsTheMainWindowsScalesInVolts) {
  Start();
  PauseAcquisition();
  ASSERT_NE(vantor::testing::ShowRecord(*s, kPoints, Sample), nullptr);
  DisplaySignalOn(0);  // as the channel's display switch does: both windows' flags
  SetControlNumber(ChannelGroup(0), kChScale, 0.2);
  SetControlNumber(kGroupTimebase, kTbScale, 200e-6);
  CommitSettingChange(0);
  PauseAcquisition();  // the commit lets the analysis run again: this thread analyses alone
  const int32_t line = GetSetupSummaryLine(0);
  ASSERT_GT(line, 0);
  // A new record of the channel: its scales are posted into its line.
  s->SetHorizontalChangeBits(s->GetHorizontalChangeBits(0) | 1u, 0);
  s->SetHorizontalChangeBits(s->GetHorizontalChangeBits(1) | 1u, 1);
  s->Analyze(1, 0, nullptr);
  const std::string text = GetTextWinText(GetTextPanel(kSetupSummaryPanel), line, 0);
  ASSERT_GE(text.size(), 66u) << text;
  const std::string vertical = text.substr(19, 15), offset = text.substr(35, 13),
                    horizontal = text.substr(49, 17);
  EXPECT_EQ(vertical.substr(0, 10), "200 mV/div") << text;
  EXPECT_EQ(offset[offset.find_last_not_of(' ')], 'V') << text;
  EXPECT_EQ(horizontal.substr(0, 4), "200 ") << text;
  EXPECT_NE(horizontal.find("s/div"), std::string::npos) << text;
  EXPECT_EQ(horizontal.find("ns"), std::string::npos) << text;
  Close();
}

}  // namespace board_screen_test
