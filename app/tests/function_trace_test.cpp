// Function 1 = channel 1 + channel 2 in the running program: without instrument hardware the
// simulated data strategy serves a sine of 3 V in channel 1 and 0.5 V DC in channel 2; switching
// Function 1 on through its controls defines it, each analysis of the two channels computes it,
// and switching it off removes its definition and its data.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "app/app.h"
#include "math/derived_defs.h"
#include "math/operator_kinds.h"
#include "platform/ui/message.h"
#include "settings/control.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"
#include "settings/function_controls.h"
#include "signals/buffer_mgr.h"
#include "signals/scope_signal.h"
#include "signals/signal_buffer_mgr.h"
#include "signals/signal_mgr.h"
#include "testing/shown_record.h"
#include "testing/temp_root.h"

namespace {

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
  SetControlIntById(g, kFnCtlDisplay, 0);
  EXPECT_FALSE(IsDerivedDefined(kFunction1));
  EXPECT_EQ(f->GetAcquiredDataCount(), 0);
}

}  // namespace
