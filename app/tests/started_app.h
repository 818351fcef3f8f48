// A test on the simulated board that starts the program and closes it again: the program, the
// message boxes it shows (each one a failure at the close) and channel 1's signal.
#pragma once
#include <gtest/gtest.h>

#include <memory>

#include "app/app.h"
#include "platform/ui/message.h"
#include "platform/ui/testkit/ui_testkit.h"
#include "signals/scope_signal.h"
#include "signals/signal_mgr.h"
#include "testing/sim_device_root.h"

namespace vantor::testing {

class StartedAppTest : public SimDeviceRootTest {
 protected:
  void Start() {
    app = std::make_unique<CScopeApp>("");
    ASSERT_TRUE(app->InitInstance());
    ASSERT_NE(g_pSignalMgr, nullptr);
    s = g_pSignalMgr->Signal(0);
    ASSERT_NE(s, nullptr);
  }
  void Close() {
    ASSERT_TRUE(ui::PostMessage(app->GetMainWindow(), WM_CLOSE, 0, 0));
    EXPECT_EQ(app->Run(), 0);
    app.reset();
    for (const auto& box : boxes.Shown()) ADD_FAILURE() << "box: " << box.text;
  }

  ui::testkit::BoxScript boxes;
  std::unique_ptr<CScopeApp> app;
  cScopeSignal* s = nullptr;
};

}  // namespace vantor::testing
