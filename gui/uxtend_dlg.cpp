/*
 * Lays out a small dialog in code and handles two buttons of its own: one starts the editor on the
 * entry file, the other has the user menus reloaded and reports it. Presses arrive at OnStdButton,
 * which passes other ids to the base class. The started editor is remembered in editor_, so a
 * later press can bring a running one forward instead of starting another.
 */
#include "gui/uxtend_dlg.h"

#include "gui/scope_view.h"
#include "platform/os/process.h"
#include "platform/ui/controls.h"
#include "platform/ui/message_box.h"
#include "services/uxtend_mgr.h"
#include "services/uxtend_neighbours.h"

namespace uxtend_dlg {

constexpr int32_t kHelpId = 32300;
constexpr DWORD kIdleWaitMs = 1000;
constexpr const char* kCaption = "Uxtend";
constexpr const char* kEditorFailed = "Lumetra failed to launch an editor window for the Uxtend file.";
constexpr const char* kReloaded = "Lumetra has reloaded the Uxtend information.";

ui::DialogTemplate UxtendTemplate() {
  using Dlg = cUxtendDlg;
  constexpr DWORD kButton = WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW;
  ui::DialogTemplate t;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
  // Sizes are in dialog units: the group box spans 4 to 200 and the right-hand buttons 206 to 256,
  // which leaves 4 units at the right edge.
  t.cx = 260;
  t.cy = 150;
  t.caption = kCaption;
  t.items = {
      {WC_BUTTON, "", Dlg::kGroupId, WS_VISIBLE | BS_GROUPBOX, 0, 4, 2, 196, 144},
      {WC_STATIC,
       "The application integration package lets programs of your own work with Lumetra.",
       Dlg::kPackageTextId, WS_VISIBLE, 0, 8, 10, 188, 24},
      {WC_STATIC,
       "A program can run from the quick-execute key: set it up with Customize Fleetmeas+ in the "
       "Measure menu.",
       Dlg::kQuickKeyTextId, WS_VISIBLE, 0, 8, 38, 188, 32},
      {WC_STATIC,
       "Programs can also be added to Lumetra's menus: add entries to the Uxtend.txt file and "
       "reload it.",
       Dlg::kEntriesTextId, WS_VISIBLE, 0, 8, 74, 188, 32},
      {WC_BUTTON, "Edit the Uxtend file...", Dlg::kEditId, kButton, 0, 8, 112, 90, 14},
      {WC_BUTTON, "Reload Uxtend", Dlg::kReloadId, kButton, 0, 104, 112, 90, 14},
      {WC_BUTTON, "Close", IDOK, kButton | BS_DEFPUSHBUTTON, 0, 206, 4, 50, 14},
      {WC_BUTTON, "Help", kHelpId, kButton, 0, 206, 20, 50, 14},
  };
  return t;
}

}  // namespace uxtend_dlg

cUxtendDlg::cUxtendDlg() : CScopeDlg(kUxtendDialogId, HWND()) {
  SetTemplate(uxtend_dlg::UxtendTemplate());
  // The last column is 1 for the two buttons and 0 for the titles; the empty entry ends the table,
  // which is passed without a length.
  const sDlgCtrlEntry rows[] = {{&group_, kGroupId, 0},          {&packageText_, kPackageTextId, 0},
                                {&quickKeyText_, kQuickKeyTextId, 0}, {&entriesText_, kEntriesTextId, 0},
                                {&edit_, kEditId, 1},            {&reload_, kReloadId, 1},
                                {}};
  SetControlTable(rows);
}

void cUxtendDlg::OnStdButton(CScopeButton* button, int32_t id) {
  if (id == kEditId) return EditEntryFile();
  if (id == kReloadId) return ReloadEntries();
  CScopeDlg::OnStdButton(button, id);
}

void cUxtendDlg::EditEntryFile() {
  using namespace uxtend_dlg;
  if (editor_ && editor_->ExitCode() == STILL_ACTIVE) {
    // A result of 0 means the editor is ready for input, so its windows can be raised. After a
    // timeout or a failed wait the press does nothing more, and no second editor starts.
    if (editor_->WaitForInputIdle(kIdleWaitMs) == 0) UxtendNeighbours().RaiseProgramWindows(*editor_);
    return;
  }
  // A failed start leaves editor_ null, so the next press skips the check above and tries again.
  editor_ = plat::Process::Start(UxtendEditorCommand());
  if (!editor_) ViewNeighbours().MessageBox(kEditorFailed, kCaption, MB_OK | MB_ICONEXCLAMATION);
}

void cUxtendDlg::ReloadEntries() {
  ViewNeighbours().ReloadUserMenus();
  ViewNeighbours().MessageBox(uxtend_dlg::kReloaded, uxtend_dlg::kCaption, MB_OK | MB_ICONINFORMATION);
}

std::vector<std::string> UxtendEditorCommand() { return {"notepad.exe", kUxtendDefaultFile}; }
