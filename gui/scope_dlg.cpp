/*
 * Runs a dialog from a stored template, either modeless or modal. Both paths record the open state
 * before creating the window and pass the object through the creation parameter to the shared
 * dialog procedure. SetTemplate must come before either, since both read the stored template.
 */
#include "gui/scope_dlg.h"

#include <utility>

#include "gui/main_frame.h"
#include "platform/ui/dialog.h"
#include "platform/ui/input.h"
#include "platform/ui/window.h"

namespace {

constexpr DWORD kPopupBits = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;

}  // namespace

CScopeDlg::CScopeDlg(int32_t templateId, HWND parent) : CDlgInterface(templateId), parent_(parent) {}

void CScopeDlg::SetTemplate(ui::DialogTemplate tpl, bool caption) {
  template_ = std::move(tpl);
  // The child style cannot be combined with a pop-up's, and without the visible bit a modeless
  // window stays hidden until ShowModeless shows it.
  template_.style = (template_.style & ~(WS_CHILD | WS_VISIBLE)) | kPopupBits;
  if (!caption) template_.style &= ~(WS_CAPTION | WS_SYSMENU);
}

bool CScopeDlg::ShowModeless(HWND parent) {
  if (GetOpenState() == kStateModal) Close(IDCANCEL);
  if (!Hwnd()) {
    // Set before creation because WM_INITDIALOG is delivered inside the create call; a failed
    // creation puts the state back to closed.
    SetOpenState(kStateModeless);
    if (!ui::CreateDialogIndirectParam(nullptr, template_, parent ? parent : parent_,
                                       FrameworkDlgProc, reinterpret_cast<LPARAM>(this))) {
      SetOpenState(kStateClosed);
      return false;
    }
  } else if (GetOpenState() == kStateKept) {
    SetOpenState(kStateModeless);
    ReShow();
  }
  ui::UpdateWindow(Hwnd());
  ui::ShowWindow(Hwnd(), SW_SHOW);
  // The zero position and size are ignored; the call only raises the window.
  ui::SetWindowPos(Hwnd(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  return true;
}

INT_PTR CScopeDlg::DoModal(HWND parent) {
  // The modal run gets a window of its own.
  if (!CloseForModalRun()) return 0;
  SetOpenState(kStateModal);
  const INT_PTR code = ui::DialogBoxIndirectParam(nullptr, template_, parent ? parent : parent_,
                                                  FrameworkDlgProc, reinterpret_cast<LPARAM>(this));
  SetOpenState(kStateClosed);
  return code;
}

BOOL CScopeDlg::OnInitDialog() {
  InitControls();
  FinishInit();
  OnControlChanged(nullptr);
  return TRUE;
}

void CScopeDlg::OnStdButton(CScopeButton*, int32_t id) {
  if (id == IDOK) OnOK();
  if (id == IDCANCEL) OnCancel();
  if (id == kHelpButtonId) ShowDialogHelp(DialogId());
}

void ShowDialogHelp(int32_t templateId) {
  FrameNeighbours().WinHelp(kDialogHelpBase + static_cast<DWORD>(templateId), kHelpContextCommand);
}
