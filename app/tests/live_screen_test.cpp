// The running screen of the live instrument on the simulated Velmar board, in the program's own
// process. Without the external monitor the screen takes the board's picture on its own refresh:
// a record drawn shows at the next composition of the screen, and a drawing wiped is gone from it,
// with no redraw asked of the GUI thread and so nothing that holds the acquisition. With the
// external monitor the display mirror's path runs: each record drawn asks for the mirror's redraw,
// and the screen shows the mirror's picture once the GUI thread has answered.
//
// An after-acquisition hook (acquisition thread) notes at every record whether a mirror redraw
// was asked for, and holds chosen records, once the board shows them, while the test looks at
// the screen.
#include <gtest/gtest.h>

#include <mutex>
#include <set>

#include "acquisition/acq_loop.h"
#include "app/tests/hook_step_gate.h"
#include "app/tests/live_board_app.h"
#include "core/run_state.h"
#include "display/display_manager.h"
#include "display/display_mirror.h"
#include "gui/waveform_wnd.h"
#include "platform/os/config.h"
#include "platform/ui/compositor.h"
#include "settings/control.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"
#include "settings/palette.h"
#include "settings/preference_records.h"
#include "signals/signal_display.h"

namespace live_screen_test {

constexpr int32_t kChannel1 = 0;
constexpr int32_t kChannel1Colour = 21;
// The records at which the hook holds the cycle: the first is looked at, wiped and looked at
// again; the next only looked at.
constexpr int32_t kWipedRecord = 3, kNextRecord = 4;

// Grid columns in which channel 1's colour shows on the screen.
int32_t TraceColumns(const gfx::Surface& screen) {
  const RgbColour c = g_ScopePalette.GetColor(kChannel1Colour);
  const COLORREF trace = RGB(RgbRed(c), RgbGreen(c), RgbBlue(c));
  const RECT grid = g_pWaveformWnd->GetGridScreenRect();
  int32_t columns = 0;
  for (LONG x = grid.left; x < grid.right; ++x)
    for (LONG y = grid.top; y < grid.bottom; ++y)
      if (screen.GetPixel(x, y) == trace) {
        ++columns;
        break;
      }
  return columns;
}

enum class eStep { kRunning, kDrawn, kLooked, kWiped, kGo };

// What the hook counts and holds, under the gate's lock.
struct sRecordGate : vantor::testing::cHookStepGate<eStep> {
  sRecordGate() : cHookStepGate(eStep::kRunning) {}
  int32_t records = 0;
  bool redrawAsked = false;  // a mirror redraw was pending at some record's end
  std::set<int32_t> held;    // the records the hook holds
};
sRecordGate* g_gate = nullptr;

int32_t AtEachRecord() {
  sRecordGate& g = *g_gate;
  int32_t record = 0;
  {
    std::lock_guard<std::mutex> hold(g.lock);
    record = ++g.records;
    if (g_pDisplayMirror && g_pDisplayMirror->RedrawPosted()) g.redrawAsked = true;
    if (!g.held.count(record)) return 0;
  }
  // The record is drawn; the board shows it from its next frame on (as the stop path, this
  // waits for that frame: the test looks at what the board shows).
  EndDisplayCycle();
  g.Set(eStep::kDrawn);
  if (!g.WaitFor(eStep::kLooked)) return 0;
  if (record == kWipedRecord) {
    cScopeSignal* s = g_pSignalMgr->Signal(kChannel1);
    if (s && s->GetDisplay()) s->GetDisplay()->Erase(1);
    g.Set(eStep::kWiped);
    if (!g.WaitFor(eStep::kGo)) return 0;
  }
  g.Set(eStep::kRunning);
  return 0;
}

class LiveScreenTest : public vantor::testing::LiveBoardAppTest {
 protected:
  // A sine on channel 1 over the whole grid, without the signal's own noise and jitter.
  void SetUp() override {
    root.WriteFile("sim/signals.conf",
                   "ch1.kind = sine\nch1.freq = 1e3\nch1.vpp = 1\n"
                   "ch1.noise = 0\nch1.jitter = 0\n");
    LiveBoardAppTest::SetUp();
    g_gate = &gate_;
  }
  void TearDown() override {
    gate_.Abandon();
    if (hook_) RemoveAcqHook(hook_);
    LiveBoardAppTest::TearDown();
    g_gate = nullptr;
    plat::config::Set("system.monitors", "1");
  }
  bool PumpUntilStep(eStep step) {
    return PumpUntil([&] { return gate_.Current() == step; });
  }
  int32_t Records() {
    std::lock_guard<std::mutex> hold(gate_.lock);
    return gate_.records;
  }
  bool RedrawAsked() {
    std::lock_guard<std::mutex> hold(gate_.lock);
    return gate_.redrawAsked;
  }

  sRecordGate gate_;
  void* hook_ = nullptr;
};

// Held at the end of a record, the screen shows it; wiped, the screen shows it no more; the next
// record shows again: none of it asked the GUI thread for a redraw or waited for one.
TEST_F(LiveScreenTest, WithoutTheExternalMonitorTheScreenFollowsTheBoardUnasked) {
  ASSERT_NE(g_pDisplayMirror, nullptr);
  EXPECT_FALSE(g_pDisplayMirror->IsOn());
  gate_.held = {kWipedRecord, kNextRecord};
  hook_ = AddAcqHook(AtEachRecord);
  ASSERT_NE(hook_, nullptr);
  ASSERT_TRUE(device->InjectKey(kRunKey));

  ASSERT_TRUE(PumpUntilStep(eStep::kDrawn));
  const int32_t gridColumns =
      g_pWaveformWnd->GetGridScreenRect().right - g_pWaveformWnd->GetGridScreenRect().left;
  const int32_t drawn = TraceColumns(*ui::ComposeScreen());
  EXPECT_GT(drawn, gridColumns / 2);
  gate_.Set(eStep::kLooked);
  ASSERT_TRUE(PumpUntilStep(eStep::kWiped));
  EXPECT_EQ(TraceColumns(*ui::ComposeScreen()), 0);
  gate_.Set(eStep::kGo);

  ASSERT_TRUE(
      PumpUntil([&] { return Records() >= kNextRecord && gate_.Current() == eStep::kDrawn; }));
  EXPECT_GT(TraceColumns(*ui::ComposeScreen()), gridColumns / 2);
  gate_.Set(eStep::kLooked);
  EXPECT_FALSE(RedrawAsked());
  EXPECT_FALSE(g_pDisplayMirror->IsOn());
  ASSERT_TRUE(device->InjectKey(kStopKey));
  EXPECT_TRUE(PumpUntil([] { return GetRunState() == 0; }));
}

// The external monitor chosen (two monitors there): the mirror runs, each record drawn asks for
// its redraw, and the GUI thread's answer brings the screen the record; chosen off again, the
// mirror stops.
TEST_F(LiveScreenTest, WithTheExternalMonitorTheMirrorsRedrawRuns) {
  ASSERT_NE(g_pDisplayMirror, nullptr);
  plat::config::Set("system.monitors", "2");
  SetControlValueById(kGroupPreferences, kPrefExternalMonitor, 1);
  ui::testkit::PumpUntilIdle();
  ASSERT_EQ(GetControlInt(kGroupPreferences, kPrefExternalMonitor), 1);
  EXPECT_TRUE(g_pDisplayMirror->IsOn());

  hook_ = AddAcqHook(AtEachRecord);
  ASSERT_NE(hook_, nullptr);
  ASSERT_TRUE(RunRecords(kChannel1, 3));
  EXPECT_TRUE(RedrawAsked());
  ASSERT_TRUE(PumpUntil([] { return !g_pDisplayMirror->RedrawPosted(); }));
  const RECT grid = g_pWaveformWnd->GetGridScreenRect();
  EXPECT_GT(TraceColumns(*ui::ComposeScreen()), (grid.right - grid.left) / 2);

  SetControlValueById(kGroupPreferences, kPrefExternalMonitor, 0);
  ui::testkit::PumpUntilIdle();
  EXPECT_FALSE(g_pDisplayMirror->IsOn());
}

}  // namespace live_screen_test
