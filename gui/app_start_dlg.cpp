/*
 * Builds the start-up dialog and runs it on a thread of its own through a cTransientDialog held in
 * one global. Opening and closing change that pointer with no lock, so the open, close and get
 * functions belong on one thread. The window is made by CreateModeless on the other thread, and
 * its handle crosses back through the atomic hwnd_.
 */
#include "gui/app_start_dlg.h"

#include <memory>

#include "core/startup_trace.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"

namespace app_start_dlg {

std::unique_ptr<cTransientDialog> g_startupDialog;

// Template 856: 192 x 58 dialog units, the picture at the top and the text below it.
ui::DialogTemplate StartTemplate() {
  ui::DialogTemplate t;
  t.style = WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_SETFONT;
  t.cx = 192;
  t.cy = 58;
  t.caption = "Lumetra";
  t.items = {
      {WC_STATIC, "", CAppStartDlg::kPictureId, WS_VISIBLE, 0, 34, 1, 121, 29},
      // Centred across the dialog: the text is wider than the picture in the screen's font.
      {WC_STATIC, "Please wait. Lumetra is starting up...", CAppStartDlg::kTextId, WS_VISIBLE | SS_CENTER, 0, 4,
       33, 184, 8},
  };
  return t;
}

}  // namespace app_start_dlg

CAppStartDlg::CAppStartDlg() : CScopeDlg(static_cast<int32_t>(kResourceId), HWND()) {
  SetTemplate(app_start_dlg::StartTemplate());
  const sDlgCtrlEntry rows[] = {{&picture_, kPictureId, 0}, {&text_, kTextId, 0}, {}};
  SetControlTable(rows);
}

bool CAppStartDlg::CreateModeless(uint32_t resourceId, HWND parent) {
  TraceStartupCall("CAppStartDlg::CreateModeless");
  (void)resourceId;
  if (!ShowModeless(parent)) return false;
  // Published once the window exists. Until then GetSafeHwnd gives the initial 0, so a caller on
  // another thread must expect a null handle.
  hwnd_.store(Hwnd().value);
  return static_cast<bool>(Hwnd());
}

void OpenStartupDialog(bool releaseRevision) {
  using app_start_dlg::g_startupDialog;
  if (g_startupDialog) return;
  if (releaseRevision) {
    g_startupDialog = std::make_unique<cTransientDialog>(CAppStartDlg::kResourceId,
                                                         std::make_unique<CAppStartDlg>(), HWND());
  } else {
    g_startupDialog = std::make_unique<cTransientDialog>(kPlainStartupDialog, nullptr, HWND());
  }
}

void CloseStartupDialog() {
  using app_start_dlg::g_startupDialog;
  if (!g_startupDialog) return;
  // Stop comes before the release: the thread uses the dialog that g_startupDialog owns, and
  // freeing it first would take it from under a running thread.
  g_startupDialog->Stop();
  g_startupDialog.reset();
}

cTransientDialog* GetStartupDialog() { return app_start_dlg::g_startupDialog.get(); }
