// The stopped screen of the live instrument on the simulated Velmar board, in the program's own
// process: a Stop pressed while records come in leaves on the screen the last record, wholly
// drawn where the settings put it, whatever the screen showed at the moment of the Stop.
//
// The point of the record cycle at which the Stop comes is chosen with an after-acquisition hook
// on the acquisition thread: a record has been drawn and the board shows it; the record's drawing
// is then wiped from the board, as the next record's drawing starts, and the screen takes its
// look right there (the look a running screen may take between a record's erase and its
// drawing); then the Stop key is pressed, and the cycle goes on only once the Stop has asked it to
// stop, so no later record is drawn.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "acquisition/acq_loop.h"
#include "acquisition/acq_status.h"
#include "app/tests/hook_step_gate.h"
#include "app/tests/live_board_app.h"
#include "core/run_state.h"
#include "display/display_manager.h"
#include "display/display_mirror.h"
#include "gui/waveform_wnd.h"
#include "platform/ui/compositor.h"
#include "settings/palette.h"
#include "signals/signal_display.h"

namespace live_stop_test {

constexpr int32_t kChannel1 = 0;
// Channel 1's trace colour on the screen.
constexpr int32_t kChannel1Colour = 21;
// Records drawn before the one at which the Stop comes.
constexpr int32_t kRecordsBeforeTheStop = 3;
// Converter codes over the grid's height.
constexpr int32_t kCodesOverTheGrid = 256;
// Bounds the hook's waits for the test: they only end a test that went wrong.
constexpr std::chrono::seconds kHookWatchdog{240};

COLORREF Palette(int32_t index) {
  const RgbColour c = g_ScopePalette.GetColor(index);
  return RGB(RgbRed(c), RgbGreen(c), RgbBlue(c));
}

// The rows channel 1's trace covers in each grid column of a screen (top > bottom: none).
struct sColumnSpan {
  int32_t top = 1 << 20, bottom = -1;
  bool Empty() const { return bottom < top; }
};
std::vector<sColumnSpan> TraceSpans(const gfx::Surface& screen) {
  const RECT grid = g_pWaveformWnd->GetGridScreenRect();
  const COLORREF trace = Palette(kChannel1Colour);
  std::vector<sColumnSpan> spans(static_cast<size_t>(grid.right - grid.left));
  for (LONG x = grid.left; x < grid.right; ++x) {
    sColumnSpan& s = spans[static_cast<size_t>(x - grid.left)];
    for (LONG y = grid.top; y < grid.bottom; ++y) {
      if (screen.GetPixel(x, y) != trace) continue;
      s.top = std::min<int32_t>(s.top, y);
      s.bottom = std::max<int32_t>(s.bottom, y);
    }
  }
  return spans;
}

// The hand-over between the acquisition thread's hook and the test (the GUI thread).
enum class eStep { kRunning, kDrawn, kLooked, kErased, kStopPressed };
struct sStopPoint : vantor::testing::cHookStepGate<eStep> {
  sStopPoint() : cHookStepGate(eStep::kRunning) {}
  int32_t recordsLeft = kRecordsBeforeTheStop;  // under the gate's lock
};
sStopPoint* g_point = nullptr;

// After each record (acquisition thread).
int32_t StopAtTheChosenPoint() {
  sStopPoint& p = *g_point;
  {
    std::lock_guard<std::mutex> hold(p.lock);
    if (p.step != eStep::kRunning || --p.recordsLeft > 0) return 0;
  }
  // The record is drawn; the board shows it once its frame is done.
  EndDisplayCycle();
  p.Set(eStep::kDrawn);
  if (!p.WaitFor(eStep::kLooked)) return 0;
  // The drawing wiped, as the next record's drawing starts.
  cScopeSignal* s = g_pSignalMgr->Signal(kChannel1);
  if (s && s->GetDisplay()) s->GetDisplay()->Erase(1);
  p.Set(eStep::kErased);
  if (!p.WaitFor(eStep::kStopPressed)) return 0;
  // The cycle goes on once the Stop asked it to stop.
  const auto deadline = std::chrono::steady_clock::now() + kHookWatchdog;
  while (g_pAcqStatus && g_pAcqStatus->GetStopRequest() == 0 &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::yield();
  return 0;
}

class LiveStopTest : public vantor::testing::LiveBoardAppTest {
 protected:
  // A sine on channel 1 without the signal's own noise and jitter.
  void SetUp() override {
    root.WriteFile("sim/signals.conf", "ch1.kind = sine\nch1.freq = 1e3\nch1.vpp = 1\n"
                                       "ch1.noise = 0\nch1.jitter = 0\n");
    LiveBoardAppTest::SetUp();
  }
  void TearDown() override {
    if (hook_) {
      point_.Abandon();
      RemoveAcqHook(hook_);
    }
    LiveBoardAppTest::TearDown();
    g_point = nullptr;
  }
  // Pumps until the hook reached `step`.
  bool PumpUntilStep(eStep step) {
    return PumpUntil([&] { return point_.Current() == step; });
  }

  sStopPoint point_;
  void* hook_ = nullptr;
};

// The screen looked between a record's erase and its drawing, and the Stop came right then: the
// stopped screen shows that record again, in every grid column where it was drawn.
TEST_F(LiveStopTest, AStopAfterARecordsEraseShowsTheWholeRecord) {
  g_point = &point_;
  hook_ = AddAcqHook(StopAtTheChosenPoint);
  ASSERT_NE(hook_, nullptr);
  ASSERT_TRUE(device->InjectKey(kRunKey));
  ASSERT_TRUE(PumpUntilStep(eStep::kDrawn));
  g_pOffscreen->Update();
  const std::vector<sColumnSpan> drawn = TraceSpans(*ui::ComposeScreen());
  point_.Set(eStep::kLooked);
  ASSERT_TRUE(PumpUntilStep(eStep::kErased));
  g_pOffscreen->Update();
  const std::vector<sColumnSpan> erased = TraceSpans(*ui::ComposeScreen());
  ASSERT_TRUE(device->InjectKey(kStopKey));
  point_.Set(eStep::kStopPressed);
  ASSERT_TRUE(PumpUntil([] { return GetRunState() == 0; }));
  ui::testkit::PumpUntilIdle();
  const std::vector<sColumnSpan> stopped = TraceSpans(*ui::ComposeScreen());

  // The drawn record spans the grid; the look after its erase shows none of it.
  const RECT grid = g_pWaveformWnd->GetGridScreenRect();
  // The redraw reads the record from the acquisition memory again, and the simulated front end's
  // noise (a third of a code rms) moves a column's highest and lowest sample: a row and the rows
  // of two codes either way.
  const int32_t rowSlack = 1 + static_cast<int32_t>(std::ceil(
                                   2.0 * (grid.bottom - grid.top) / kCodesOverTheGrid));
  const size_t centre = static_cast<size_t>((grid.right - grid.left) / 2);
  int32_t columns = 0;
  for (size_t x = 1; x + 1 < drawn.size(); ++x) {
    if (x == centre) continue;  // the centre line lies over the board's picture
    ASSERT_FALSE(drawn[x].Empty()) << "column " << x << " of the drawn record";
    ASSERT_TRUE(erased[x].Empty()) << "column " << x << " after the erase";
    ++columns;
    // Stopped, the record is there again where it was drawn.
    ASSERT_FALSE(stopped[x].Empty()) << "column " << x << " of the stopped screen";
    EXPECT_NEAR(stopped[x].top, drawn[x].top, rowSlack) << "column " << x;
    EXPECT_NEAR(stopped[x].bottom, drawn[x].bottom, rowSlack) << "column " << x;
  }
  EXPECT_GT(columns, 0);
}

}  // namespace live_stop_test
