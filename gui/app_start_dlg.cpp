#include "gui/app_start_dlg.h"

#include <memory>

#include "core/startup_trace.h"
#include "platform/ui/window.h"

namespace {
constexpr const char* kStartDlgClass = "ScopeStartDlg";
// The dialog template's size in pixels.
constexpr int kWidth = 300;
constexpr int kHeight = 120;

std::unique_ptr<cTransientDialog> g_startupDialog;
}  // namespace

bool CAppStartDlg::CreateModeless(uint32_t resourceId, HWND parent) {
  TraceStartupCall("CAppStartDlg::CreateModeless");
  (void)resourceId;
  WNDCLASS wc;
  wc.lpszClassName = kStartDlgClass;
  wc.lpfnWndProc = ui::DefWindowProc;
  ui::RegisterClass(wc);  // already registered by an earlier start: fine
  HWND hwnd = ui::CreateWindowEx(0, kStartDlgClass, "", WS_POPUP | WS_BORDER, 0, 0, kWidth,
                                 kHeight, parent, nullptr, nullptr, nullptr);
  hwnd_.store(hwnd.value);
  return static_cast<bool>(hwnd);
}

void OpenStartupDialog(bool releaseRevision) {
  if (g_startupDialog) return;
  if (releaseRevision) {
    g_startupDialog = std::make_unique<cTransientDialog>(CAppStartDlg::kResourceId,
                                                         std::make_unique<CAppStartDlg>(), HWND());
  } else {
    g_startupDialog = std::make_unique<cTransientDialog>(kPlainStartupDialog, nullptr, HWND());
  }
}

void CloseStartupDialog() {
  if (!g_startupDialog) return;
  g_startupDialog->Stop();
  g_startupDialog.reset();
}

cTransientDialog* GetStartupDialog() { return g_startupDialog.get(); }
