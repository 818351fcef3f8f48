/*
 * Keeps the installed dialog implementation in one contract object and forwards the free functions
 * to it. Each call fetches the implementation anew through PanelTestDialogs(), so handlers need
 * not know whether a dialog is open, and an exchange takes effect with the next call.
 */
#include "calibration/selftest/panel_test_dialogs.h"

#include "core/contract.h"

namespace panel_test_dialogs {
cContract<cPanelTestDialogs> g_dialogs;
}  // namespace panel_test_dialogs

cPanelTestDialogs& PanelTestDialogs() { return panel_test_dialogs::g_dialogs.Get(); }
void InstallPanelTestDialogs(std::unique_ptr<cPanelTestDialogs> impl) {
  panel_test_dialogs::g_dialogs.Install(std::move(impl));
}

void KnobKeyTestMarkKey(int32_t item) { PanelTestDialogs().MarkKey(item); }
void KnobKeyTestHandleKey(int32_t item, int32_t state) { PanelTestDialogs().HandleKey(item, state); }
void KnobKeyTestAllKeysSeen(int32_t show) { PanelTestDialogs().AllKeysSeen(show); }
void LedTestAllLedsOff() { PanelTestDialogs().AllLedsOff(); }
void LedTestHandleLed(int32_t button, int32_t on) { PanelTestDialogs().HandleLed(button, on); }
void LedTestLightLed(int32_t led) { PanelTestDialogs().LightLed(led); }
