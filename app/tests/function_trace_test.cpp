// Function 1 = channel 1 + channel 2 in the running program: without instrument hardware the
// simulated data strategy serves a sine of 3 V in channel 1 and 0.5 V DC in channel 2; switching
// Function 1 on through its controls defines it, each analysis of the two channels computes it,
// the composed screen shows its trace at the rows its look-up table gives, and switching it off
// removes its definition, its data and its trace.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "app/app.h"
#include "app/tests/screen_covers.h"
#include "display/display_manager.h"
#include "display/display_mirror.h"
#include "display/monolite_graphics.h"
#include "gui/waveform_wnd.h"
#include "math/derived_defs.h"
#include "math/operator_kinds.h"
#include "platform/ui/compositor.h"
#include "platform/ui/gfx_png.h"
#include "platform/ui/message.h"
#include "platform/ui/testkit/ui_testkit.h"
#include "settings/control.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"
#include "settings/function_controls.h"
#include "signals/buffer_mgr.h"
#include "signals/display_lookup.h"
#include "signals/signal_display.h"
#include "signals/window_sig.h"
#include "signals/scope_signal.h"
#include "signals/signal_buffer_mgr.h"
#include "signals/signal_mgr.h"
#include "testing/shown_record.h"
#include "testing/temp_root.h"

namespace function_trace_test {

constexpr int32_t kPoints = 1000;
constexpr int32_t kFunction1 = 4;
constexpr int32_t kFunction1Signal = 48;

int16_t Sine(int32_t i) {
  return static_cast<int16_t>(std::lround(3000.0 * std::sin(2 * M_PI * i / kPoints)));
}
int16_t HalfVolt(int32_t) { return 500; }

class FunctionTraceTest : public vantor::testing::TempRootTest {
 protected:
  void SetUp() override {
    vantor::testing::TempRootTest::SetUp();
    app = std::make_unique<CScopeApp>("-noscope");
    ASSERT_TRUE(app->InitInstance());
    EnsureSignalMgr();
    ASSERT_NE(g_pSignalMgr, nullptr);
    EnableSimulatedData();
  }
  void TearDown() override {
    if (app) {
      ASSERT_TRUE(ui::PostMessage(app->GetMainWindow(), WM_CLOSE, 0, 0));
      EXPECT_EQ(app->Run(), 0);
      app.reset();
    }
    vantor::testing::TempRootTest::TearDown();
  }
  // One record in both channels, each analysed as the analyzer does after an acquisition.
  void Record() {
    for (int32_t ch : {0, 1}) {
      cScopeSignal* s = g_pSignalMgr->Signal(ch);
      ASSERT_NE(vantor::testing::ShowRecord(*s, kPoints, ch == 0 ? Sine : HalfVolt), nullptr);
      s->Analyze(1, 0, nullptr);
    }
  }
  double MaxVolts(int32_t id) {
    cScopeSignal* f = g_pSignalMgr->Signal(id);
    const auto* codes =
        reinterpret_cast<const int16_t*>(f->GetBufferMgr()->GetTypedBuffer(kMainRecord));
    double best = -1e9;
    for (int32_t i = 0; i <= f->GetLastIndex(kContextCurrent); ++i)
      best = std::max(best, f->RawToY(codes[i], kContextCurrent));
    return best;
  }
  // The function's samples on the composed screen: at every seventh sample the pixel at (or a
  // row next to) the sample's look-up row shows one colour, which the background is not.
  void ExpectFunctionTrace() {
    cScopeSignal* f = g_pSignalMgr->Signal(kFunction1Signal);
    f->Redisplay();
    ASSERT_TRUE(DrawnSignals().Test(kFunction1Signal));
    g_pOffscreen->Update();
    ui::testkit::PumpUntilIdle();
    const auto screen = ui::ComposeScreen();
    ASSERT_TRUE(screen);
    const RECT grid = g_pWaveformWnd->GetGridScreenRect();
    const sDisplayLookupTable* table = f->GetDisplay()->GetLookUp();
    ASSERT_NE(table, nullptr);
    const sXWindowBlock& b = f->GetWindowSig(0)->X().attribute;
    ASSERT_GT(b.pixelsPerSample, 0.0);
    const auto* codes =
        reinterpret_cast<const int16_t*>(f->GetBufferMgr()->GetTypedBuffer(kMainRecord));
    if (const char* dump = std::getenv("VANTOR_SCREEN_DUMP")) {
      const auto png = gfx::EncodePng(*screen);
      if (FILE* out = std::fopen(dump, "wb")) {
        std::fwrite(png.data(), 1, png.size(), out);
        std::fclose(out);
      }
    }
    const COLORREF background = screen->GetPixel(grid.left + 100, grid.top + 3);
    COLORREF trace = background;
    // Other windows of the program (a start-up notice) may still lie over the screen's middle.
    const vantor::testing::cScreenCovers covers(app->GetMainWindow());
    int32_t columns = 0, found = 0;
    for (int32_t i = 3; i < kPoints - 3; i += 7) {
      const int32_t x = grid.left + static_cast<int32_t>(i * b.pixelsPerSample + b.xFirst);
      const int32_t y = grid.top + CodeToY(*table, codes[i]);
      if (x <= grid.left || x >= grid.right - 1 || x == (grid.left + grid.right) / 2 ||
          covers.Covers(x, y))
        continue;
      ++columns;
      bool hit = false;
      for (int32_t d = -1; d <= 1 && !hit; ++d) {
        const COLORREF c = screen->GetPixel(x, y + d);
        if (c == background) continue;
        if (trace == background) trace = c;
        hit = c == trace;
      }
      found += hit;
    }
    // The function lies about the grid's centre, where a start-up notice may still stand.
    EXPECT_GT(columns, kPoints / 7 / 4);
    EXPECT_EQ(found, columns);
  }
  std::unique_ptr<CScopeApp> app;
};

TEST_F(FunctionTraceTest, FunctionOneAddsTheTwoChannels) {
  const int32_t g = FunctionGroup(kFunction1);
  SetControlIntById(g, kFnCtlOperator, kKindAdd);
  SetControlIntById(g, kFnCtlOperand1, 0);
  SetControlIntById(g, kFnCtlOperand1 + 1, 1);
  SetControlIntById(g, kFnCtlDisplay, 1);
  ASSERT_TRUE(IsDerivedDefined(kFunction1));
  cScopeSignal* f = g_pSignalMgr->Signal(kFunction1Signal);
  for (int32_t record = 1; record <= 3; ++record) {
    Record();
    ASSERT_GT(f->GetAcquiredDataCount(), 0) << record;
    EXPECT_EQ(f->GetLastIndex(kContextCurrent) + 1, kPoints);
    EXPECT_NEAR(MaxVolts(kFunction1Signal), 3.0 + 0.5, 0.02 * 3.5) << record;
  }
  ExpectFunctionTrace();
  SetControlIntById(g, kFnCtlDisplay, 0);
  EXPECT_FALSE(IsDerivedDefined(kFunction1));
  EXPECT_EQ(f->GetAcquiredDataCount(), 0);
  EXPECT_EQ(IsSignalDisplayed(kFunction1Signal), 0);
}

}  // namespace function_trace_test
