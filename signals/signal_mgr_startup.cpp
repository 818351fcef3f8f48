// The signal manager as the running instrument builds it: the configuration comes from the
// instrument's identity and the hardware-present flag, and a missing acquisition memory is shown
// in the critical-error box.
#include "core/instrument_info.h"
#include "core/options.h"
#include "core/user_messages.h"
#include "platform/ui/winuser.h"
#include "signals/signal_mgr.h"

void EnsureSignalMgr() {
  if (g_pSignalMgr != nullptr) return;
  sSignalMgrConfig config;
  config.hardwarePresent = g_HwPresent.load() != 0;
  config.mixedSignal = g_InstrumentInfo.IsMixedSignal();
  EnsureSignalMgr(config);
}

void ReportSignalMemoryFailure(const char* text) { ShowFatalError(text, MB_OK); }
