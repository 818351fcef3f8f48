#include "gui/waveform_mem_load_dlg.h"

#include <algorithm>

#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/message.h"
#include "platform/ui/window.h"
#include "settings/control.h"
#include "settings/control_values.h"
#include "settings/memory_controls.h"
#include "settings/settings_bracket.h"

namespace waveform_mem_load_dlg {

constexpr int32_t kFilesGroup = 25;
// The source list stands closed, one line high, over the range buttons; opened, it drops its
// items below itself on its own.
constexpr int kSourceListHeight = 12;

ui::DialogTemplate MemLoadTemplate() {
  using Dlg = CWaveformMemLoadDlg;
  const DWORD field = WS_VISIBLE | WS_TABSTOP;
  const DWORD button = field | BS_OWNERDRAW;
  ui::DialogTemplate t;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
  t.cx = 170;
  t.cy = 100;
  t.caption = "Load Waveform Memory";
  t.items = {
      {WC_BUTTON, "Load Memory 1", Dlg::kGroupId, WS_VISIBLE | BS_GROUPBOX, 0, 6, 4, 100, 90},
      {WC_COMBOBOX, "", Dlg::kSourceId, field | CBS_DROPDOWNLIST, 0, 12, 18, 88, kSourceListHeight},
      {WC_BUTTON, "All Data", Dlg::kAllDataId, field | BS_AUTORADIOBUTTON | WS_GROUP, 0, 12, 40, 80, 10},
      {WC_BUTTON, "On-Screen Data", Dlg::kOnScreenId, field | BS_AUTORADIOBUTTON, 0, 12, 54, 80, 10},
      {WC_BUTTON, "Load", Dlg::kLoadId, button, 0, 12, 72, 60, 14},
      {WC_BUTTON, "Close", IDOK, button | BS_DEFPUSHBUTTON, 0, 112, 8, 52, 14},
      {WC_BUTTON, "Help", Dlg::kHelpId, button, 0, 112, 26, 52, 14},
  };
  return t;
}

}  // namespace waveform_mem_load_dlg

CWaveformMemLoadDlg::CWaveformMemLoadDlg() : CScopeDlg(kWaveformMemLoadDialogId, HWND()) {
  SetTemplate(waveform_mem_load_dlg::MemLoadTemplate());
  const sDlgCtrlEntry rows[] = {
      {&group_, kGroupId, 0}, {&source_, kSourceId, 1}, {&range_, kAllDataId, 1}, {&load_, kLoadId, 1}, {}};
  SetControlTable(rows);
}

namespace waveform_mem_load_dlg {

int32_t Destination() {
  return std::clamp(GetControlRounded(kFilesGroup, kMemCtlLoadDestination), 0, kMemoryControlCount - 1);
}

}  // namespace waveform_mem_load_dlg

BOOL CWaveformMemLoadDlg::OnInitDialog() {
  // The offered sources follow the signals shown; they are worked out only when the source is
  // set, so the list would open empty until the first choice.
  RefreshSaveSourceChoices();
  return CScopeDlg::OnInitDialog();
}

bool CWaveformMemLoadDlg::ShowModeless(HWND parent) {
  // A window kept from before shows again without a new start: its list follows the display now.
  const bool kept = Hwnd() != HWND();
  if (!CScopeDlg::ShowModeless(parent)) return false;
  if (kept) {
    RefreshSaveSourceChoices();
    source_.UpdateFromRecord();
  }
  return true;
}

std::string CWaveformMemLoadDlg::GroupTitle() const {
  return "Load Memory " + std::to_string(waveform_mem_load_dlg::Destination() + 1);
}

bool CWaveformMemLoadDlg::OnDialogMessage(UINT msg, WPARAM wParam, LPARAM, LRESULT*) {
  // The store goes into its own destination: the one the title names, before the button's press.
  if (msg == WM_COMMAND && LOWORD(wParam) == kLoadId && HIWORD(wParam) == BN_CLICKED)
    UiSetControlById(waveform_mem_load_dlg::kFilesGroup, kMemCtlStoreDestination, waveform_mem_load_dlg::Destination());
  return false;
}

CScopeCtrl* CWaveformMemLoadDlg::GetControlForRecord(sControl* record) {
  const bool destination = record && record->group == waveform_mem_load_dlg::kFilesGroup &&
                           record->id == kMemCtlLoadDestination;
  return destination ? &group_ : nullptr;
}

void CWaveformMemLoadDlg::OnControlChanged(CScopeCtrl*) {
  if (Hwnd()) ui::SetDlgItemText(Hwnd(), kGroupId, GroupTitle().c_str());
}
