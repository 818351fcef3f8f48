#include "gui/scope_dlg.h"

#include <utility>

#include "platform/ui/dialog.h"
#include "platform/ui/input.h"
#include "platform/ui/window.h"

namespace {

constexpr DWORD kPopupBits = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;

}  // namespace

CScopeDlg::CScopeDlg(int32_t templateId, HWND parent) : CDlgInterface(templateId), parent_(parent) {}

void CScopeDlg::SetTemplate(ui::DialogTemplate tpl) {
  template_ = std::move(tpl);
  template_.style = (template_.style & ~(WS_CHILD | WS_VISIBLE)) | kPopupBits;
}

bool CScopeDlg::ShowModeless(HWND parent) {
  if (!Hwnd()) {
    SetModal(false);
    if (!ui::CreateDialogIndirectParam(nullptr, template_, parent ? parent : parent_,
                                       FrameworkDlgProc, reinterpret_cast<LPARAM>(this)))
      return false;
  }
  ui::ShowWindow(Hwnd(), SW_SHOW);
  ui::SetWindowPos(Hwnd(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  return true;
}

INT_PTR CScopeDlg::DoModal(HWND parent) {
  if (Hwnd()) return -1;  // open already (modeless)
  SetModal(true);
  const INT_PTR code = ui::DialogBoxIndirectParam(nullptr, template_, parent ? parent : parent_,
                                                  FrameworkDlgProc, reinterpret_cast<LPARAM>(this));
  SetModal(false);
  return code;
}

BOOL CScopeDlg::OnInitDialog() {
  InitControls();
  PlaceWindow();
  OnControlChanged(nullptr);
  return TRUE;
}

void CScopeDlg::OnStdButton(CScopeButton*, int32_t id) {
  if (id == IDOK) EndOk();
  if (id == IDCANCEL) EndCancel();
}
