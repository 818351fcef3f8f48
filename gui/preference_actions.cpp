/*
 * Passes each interface preference on to the main frame or the dialog manager through their global
 * pointers. A call whose target does not exist yet is skipped, so preferences can be applied
 * before the windows are there.
 */
#include "gui/preference_actions.h"

#include "gui/dlg_mgr.h"
#include "gui/frame_layout.h"
#include "gui/main_frame.h"
#include "settings/colour_schemes.h"

namespace {

// The reopened user preferences dialog: modeless, the user's time-out, ended with Cancel.
constexpr int32_t kPaPrefsReopenMode = cDlgMgr::kModeless;
constexpr int32_t kPaPrefsEndCode = 2;

}  // namespace

// The colours are applied again even when there is no main frame to switch.
void cGuiPreferenceActions::ShowFullScreenInterface() {
  if (CMainFrame* frame = g_pMainFrame) frame->ClearUiFlags(UI_GRAPHICAL);
  ApplyColorChanges();
}

void cGuiPreferenceActions::ShowGraphicalInterface() {
  if (CMainFrame* frame = g_pMainFrame) frame->SetUiFlags(UI_GRAPHICAL);
  ApplyColorChanges();
}

void cGuiPreferenceActions::ShowMeasToolbar(int32_t shown) {
  CMainFrame* frame = g_pMainFrame;
  if (!frame) return;
  if (shown) {
    frame->SetUiFlags(UI_MEAS_BAR);
  } else {
    frame->ClearUiFlags(UI_MEAS_BAR);
  }
}

void cGuiPreferenceActions::SetMinimizeItem(int32_t value) {
  if (CMainFrame* frame = g_pMainFrame) frame->SetMinimizeItem(value, nullptr, nullptr);
}

void cGuiPreferenceActions::ApplyDialogBackground(int32_t index) {
  if (g_pDlgMgr) g_pDlgMgr->ApplyTransparencyToAll(index);
}

void cGuiPreferenceActions::SetDialogMode(int32_t mode) { ChangeDialogMode(mode); }

void cGuiPreferenceActions::SetParentAccess(int32_t allow) {
  if (g_pDlgMgr) g_pDlgMgr->SetParentAccess(allow != 0);
}

void cGuiPreferenceActions::SetOptimizeSpace(int32_t space) {
  if (g_pDlgMgr) g_pDlgMgr->SetOptimizeSpace(space != 0);
}

void cGuiPreferenceActions::SetDialogTimeout(int32_t index) {
  if (g_pDlgMgr) g_pDlgMgr->SetTimeoutIndex(index);
}

// Returns 0 without a dialog manager.
int32_t ChangeDialogMode(int32_t mode) {
  cDlgMgr* mgr = g_pDlgMgr;
  if (!mgr) return 0;
  // Read before the mode changes, since the change itself may close the dialog. Afterwards it is
  // reopened only if it was open before and is not now, so a dialog that survived is not opened
  // twice.
  const bool prefsWereOpen = mgr->IsDialogOpen(kUserPreferencesDialogId);
  const int32_t old = mgr->SetDialogMode(mode);
  if (prefsWereOpen && !mgr->IsDialogOpen(kUserPreferencesDialogId))
    return mgr->OpenDialog(kUserPreferencesDialogId, 0, kPaPrefsReopenMode, cDlgMgr::kUserTimeout,
                           kPaPrefsEndCode);
  return old;
}
