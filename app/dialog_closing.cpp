#include "app/dialog_closing.h"

#include "gui/dlg_mgr.h"
#include "gui/scope_view.h"
#include "gui/scope_wnd.h"
#include "platform/ui/winuser.h"

namespace {

void CloseOnGuiThread() {
  if (!g_pDlgMgr) return;
  g_pDlgMgr->CloseAllDialogs(0);
  g_pDlgMgr->ResetDialogPositions();
}

}  // namespace

void CloseDialogsAtDefaultPlaces() {
  const HWND view = GetScopeViewWindow();
  if (IsGuiThread() || !view) {
    CloseOnGuiThread();
    return;
  }
  // The view closes the dialogs on its own thread; their places are reset once it has.
  ui::SendMessage(view, WM_CLOSE_ALL_DIALOGS, 0, 0);
  if (g_pDlgMgr) g_pDlgMgr->ResetDialogPositions();
}
