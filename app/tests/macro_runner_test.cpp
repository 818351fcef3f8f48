// The quick-measure key's macro on the started program: the runner thread's commands change the
// settings on the GUI thread, not beside it.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "app/app.h"
#include "gui/quick_key_macro.h"
#include "platform/ui/message.h"
#include "platform/ui/testkit/ui_testkit.h"
#include "platform/ui/winuser.h"
#include "settings/control.h"
#include "settings/control_db.h"
#include "settings/control_values.h"
#include "testing/sim_device_root.h"

namespace macro_runner_test {

constexpr int32_t kChannel1Group = 9, kScaleId = 3;
constexpr float kMacroScale = 0.2f;  // the channel scale is a float
constexpr std::chrono::seconds kWatchdog{120};

// The thread the channel scale's notify ran on, and the notify it stands in front of.
std::thread::id g_notifiedOn;
ControlNotifyFn g_scaleNotify = nullptr;
void RecordingNotify(sControl* c, uint32_t flags) {
  g_notifiedOn = std::this_thread::get_id();
  if (g_scaleNotify) g_scaleNotify(c, flags);
}

class MacroRunner : public vantor::testing::SimDeviceRootTest {};

TEST_F(MacroRunner, TheRunnersCommandChangesTheSettingOnTheGuiThread) {
  auto app = std::make_unique<CScopeApp>("");
  ASSERT_TRUE(app->InitInstance());
  ui::testkit::PumpUntilIdle();
  ASSERT_TRUE(StopFromThePanel());
  sControl* scale = FindControl(kChannel1Group, kScaleId);
  ASSERT_NE(scale, nullptr);
  g_scaleNotify = scale->notify;
  scale->notify = RecordingNotify;
  g_notifiedOn = std::thread::id();
  root.WriteFile("drives/c/scope/data/Fleetmacro.mcr", ":CHAN1:SCAL 0.2\n");
  cQuickKeyMacro& macro = QuickKeyMacro();
  ASSERT_TRUE(macro.Read(GetMacroFilePath()));
  ASSERT_TRUE(macro.Start());
  // The runner waits for the GUI thread to run its command: the messages are pumped until it ends.
  ui::testkit::PumpUntil([&] { return !macro.Running(); }, kWatchdog);
  EXPECT_FALSE(macro.Running()) << "the runner did not end within the watchdog";
  macro.Join();
  macro.Unload();
  scale->notify = g_scaleNotify;
  EXPECT_EQ(g_notifiedOn, std::this_thread::get_id());
  EXPECT_FLOAT_EQ(static_cast<float>(GetControlDouble(kChannel1Group, kScaleId)), kMacroScale);
  ASSERT_TRUE(ui::PostMessage(app->GetMainWindow(), WM_CLOSE, 0, 0));
  EXPECT_EQ(app->Run(), 0);
}

}  // namespace macro_runner_test
