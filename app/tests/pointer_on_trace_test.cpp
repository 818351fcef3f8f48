// The pointer over the running instrument's waveform pane: resting on channel 1's trace, as the
// board drew it, names the channel in the drag hint, and a right click there opens the channel's
// menu.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "app/app.h"
#include "core/user_messages.h"
#include "gui/waveform_pointer.h"
#include "gui/waveform_wnd.h"
#include "platform/ui/message.h"
#include "platform/ui/testkit/ui_testkit.h"
#include "platform/ui/vkeys.h"
#include "settings/settings_bracket.h"
#include "sim/display_board.h"
#include "sim/scope_device.h"
#include "testing/sim_device_root.h"

namespace pointer_on_trace_test {

constexpr uint32_t kTracePlanes = 0xFFF;
constexpr int32_t kColumn = 100;
constexpr int32_t kBoardRows = 512;

class PointerOnTraceTest : public vantor::testing::SimDeviceRootTest {
 protected:
  // The first row of a column of the board's frame buffer that holds a trace; -1 when the
  // watchdog ran out before one was drawn there.
  int32_t TraceRow(int32_t column) {
    constexpr std::chrono::seconds kWatchdog{120};
    const auto deadline = std::chrono::steady_clock::now() + kWatchdog;
    for (;;) {
      PauseAcquisition();
      for (int32_t y = 0; y < kBoardRows; ++y)
        if (device->DisplayBoard().Pixel(column, y) & kTracePlanes) return y;
      ResumeAcquisition();
      if (std::chrono::steady_clock::now() >= deadline) return -1;
      ui::testkit::PumpUntilIdle();
      std::this_thread::yield();
    }
  }
  // The pointer names nothing while the board says it is busy: wait (with a watchdog) until the
  // paused acquisition has let the board come to rest.
  static bool BoardAtRest() {
    constexpr std::chrono::seconds kWatchdog{20};
    const auto deadline = std::chrono::steady_clock::now() + kWatchdog;
    while (WaveformPointerNeighbours().AcquisitionStatus() & kBusyStatusBits) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::yield();
    }
    return true;
  }
  // Rests the pointer on `p` until its hover pause finds the board at rest (the pause names
  // nothing, and leaves the last hint, while the board is busy); false when the watchdog ran out.
  static bool HoverAtRest(cWaveformPointer& pointer, POINT p) {
    constexpr int kTries = 50;
    for (int i = 0; i < kTries; ++i) {
      if (!BoardAtRest()) return false;
      pointer.OnMouseMove(p, 0);
      if (!pointer.OnTimer(kHoverTimer)) return false;
      if (!(WaveformPointerNeighbours().AcquisitionStatus() & kBusyStatusBits)) return true;
    }
    return false;
  }
  static bool HintShown(const char* text) {
    for (const sActiveMessage& m : ActiveMessageElements())
      if (m.slot == kDragHintMessage - 1 && std::strcmp(m.text, text) == 0) return true;
    return false;
  }
};

TEST_F(PointerOnTraceTest, RestingOnChannelOnesTraceNamesItAndARightClickOpensItsMenu) {
  ui::testkit::BoxScript boxes;
  auto app = std::make_unique<CScopeApp>("");
  ASSERT_TRUE(app->InitInstance());
  ASSERT_NE(g_pWaveformWnd, nullptr);
  const int32_t row = TraceRow(kColumn);
  ASSERT_GE(row, 0) << "channel 1 was never drawn";
  const RECT grid = g_pWaveformWnd->GetGridRect(0);
  const POINT onTrace{grid.left + kColumn, grid.top + row};
  cWaveformPointer& pointer = g_pWaveformWnd->Pointer();

  // The pause: the hover timer fires over the trace.
  ASSERT_TRUE(HoverAtRest(pointer, onTrace));
  EXPECT_TRUE(HintShown("Click and drag to move Channel 1 up and down or left and right."));

  // Away from every trace the pointer finds empty grid space: no hint.
  ASSERT_TRUE(HoverAtRest(pointer,
                          POINT{onTrace.x, row > kBoardRows / 2 ? grid.top + 2 : grid.bottom - 3}));
  EXPECT_FALSE(HintShown("Click and drag to move Channel 1 up and down or left and right."));

  // The right click: the menu opens on the channel (Escape, waiting in the queue, closes it).
  ASSERT_TRUE(ui::PostMessage(app->GetMainWindow(), WM_KEYDOWN, VK_ESCAPE, 0));
  pointer.OnRightUp(onTrace, 0);
  EXPECT_EQ(PointerMenuFacts().signal, 0);
  EXPECT_EQ(PointerMenuFacts().command, 32429u);
  EXPECT_EQ(PointerMenuFacts().text, "&Channel 1...");

  ResumeAcquisition();
  ASSERT_TRUE(ui::PostMessage(app->GetMainWindow(), WM_CLOSE, 0, 0));
  EXPECT_EQ(app->Run(), 0);
  app.reset();
  for (const auto& box : boxes.Shown()) ADD_FAILURE() << "box: " << box.text;
}

}  // namespace pointer_on_trace_test
