/*
 * Shows the settings of one waveform memory at a time through a single set of controls. The index
 * memory_ decides everything: when it changes, the controls are bound to the records of the new
 * memory and the group title is rewritten. A change can come from a memory button, from the menu's
 * choice or from a store into another memory, and all of them pass through SelectMemory. Before a
 * load dialog opens, the same index is written as the load destination.
 */
#include "gui/waveform_memory_dlg.h"

#include <string>

#include "gui/dlg_mgr.h"
#include "gui/file_dialogs.h"
#include "gui/waveform_mem_load_dlg.h"
#include "platform/ui/controls.h"
#include "platform/ui/window.h"
#include "settings/control.h"
#include "settings/control_db.h"
#include "settings/control_values.h"
#include "settings/memory_controls.h"
#include "settings/settings_bracket.h"

namespace waveform_memory_dlg {

// Positions are in dialog units. The memory buttons stand 38 units apart and are 36 wide, so they
// start at x = 4, 42, 80 and 118 with a gap of 2.
ui::DialogTemplate MemoryTemplate() {
  using Dlg = CWaveformMemoryDlg;
  const DWORD v = WS_VISIBLE;
  const DWORD drawn = v | WS_TABSTOP | BS_OWNERDRAW;
  const DWORD check = v | WS_TABSTOP | BS_AUTOCHECKBOX;
  const DWORD entry = v | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
  ui::DialogTemplate t;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
  t.cx = 206;
  t.cy = 166;
  t.caption = "Waveform Memory Setup";
  // WS_GROUP on the first button starts the keyboard group, and the group box after the buttons
  // carries it again, which ends the group after the fourth.
  for (int32_t n = 0; n < Dlg::kMemories; ++n)
    t.items.push_back({WC_BUTTON, "Memory " + std::to_string(n + 1), Dlg::kFirstMemoryButtonId + n,
                       drawn | (n == 0 ? WS_GROUP : 0), 0, 4 + 38 * n, 4, 36, 14});
  const std::vector<ui::DialogItemTemplate> rest = {
      {WC_BUTTON, "Memory 1", Dlg::kMemoryTitleId, v | BS_GROUPBOX | WS_GROUP, 0, 4, 22, 150, 140},
      {WC_BUTTON, "Display On", Dlg::kDisplayOnId, check | WS_GROUP, 0, 10, 34, 60, 10},
      {WC_STATIC, "Vertical Scale", Dlg::kVerticalScaleTitleId, v, 0, 10, 48, 80, 8},
      {WC_EDIT, "", Dlg::kVerticalScaleId, entry, 0, 10, 57, 100, 14},
      {WC_STATIC, "Offset", Dlg::kOffsetTitleId, v, 0, 10, 74, 80, 8},
      {WC_EDIT, "", Dlg::kOffsetId, entry, 0, 10, 83, 100, 14},
      {WC_STATIC, "Horizontal Scale", Dlg::kHorizontalScaleTitleId, v, 0, 10, 100, 80, 8},
      {WC_EDIT, "", Dlg::kHorizontalScaleId, entry, 0, 10, 109, 100, 14},
      {WC_STATIC, "Position", Dlg::kPositionTitleId, v, 0, 10, 126, 80, 8},
      {WC_EDIT, "", Dlg::kPositionId, entry, 0, 10, 135, 100, 14},
      {WC_BUTTON, "Close", IDOK, drawn | BS_DEFPUSHBUTTON | WS_GROUP, 0, 158, 4, 44, 14},
      {WC_BUTTON, "Help", kHelpButtonId, drawn, 0, 158, 20, 44, 14},
      {WC_BUTTON, " Load from\n Waveform...", Dlg::kLoadFromWaveformId, drawn | BS_MULTILINE, 0,
       158, 96, 44, 24},
      {WC_BUTTON, " Load from\n File...", Dlg::kLoadFromFileId, drawn | BS_MULTILINE, 0, 158, 124,
       44, 24},
  };
  t.items.insert(t.items.end(), rest.begin(), rest.end());
  return t;
}

// Each setting has consecutive record ids, one per memory, so the index is simply added to the id
// of the first. The callers pass 0 to 3.
sControl* MemoryControl(int32_t first, int32_t memory) {
  return FindControl(kGroupFiles, first + memory);
}

}  // namespace waveform_memory_dlg

CWaveformMemoryDlg::CWaveformMemoryDlg()
    : CScopeDlg(kDialogId, HWND()),
      verticalScale_(kEntryStyle),
      offset_(kEntryStyle),
      horizontalScale_(kEntryStyle),
      position_(kEntryStyle),
      loadFromWaveform_(CScopeButton::kCaptionFixed),
      loadFromFile_(CScopeButton::kCaptionFixed) {
  // The buttons in the array are default constructed, so their caption mode is set here and not in
  // the initialiser list as for the two load buttons.
  for (CScopeButton& b : memoryButtons_) b.SetDisplayMode(CScopeButton::kCaptionFixed);
  SetTemplate(waveform_memory_dlg::MemoryTemplate());
  // The empty row at the end closes the table, so new rows go before it.
  const sDlgCtrlEntry rows[] = {{&memoryButtons_[0], kFirstMemoryButtonId, 1},
                                {&memoryButtons_[1], kFirstMemoryButtonId + 1, 1},
                                {&memoryButtons_[2], kFirstMemoryButtonId + 2, 1},
                                {&memoryButtons_[3], kFirstMemoryButtonId + 3, 1},
                                {&memoryTitle_, kMemoryTitleId, 0},
                                {&verticalScaleTitle_, kVerticalScaleTitleId, 0},
                                {&offsetTitle_, kOffsetTitleId, 0},
                                {&horizontalScaleTitle_, kHorizontalScaleTitleId, 0},
                                {&positionTitle_, kPositionTitleId, 0},
                                {&displayOn_, kDisplayOnId, 1},
                                {&verticalScale_, kVerticalScaleId, 1},
                                {&offset_, kOffsetId, 1},
                                {&horizontalScale_, kHorizontalScaleId, 1},
                                {&position_, kPositionId, 1},
                                {&loadFromWaveform_, kLoadFromWaveformId, 1},
                                {&loadFromFile_, kLoadFromFileId, 1},
                                {}};
  SetControlTable(rows);
}

// The base class runs first, because BindMemory asks each control whether it has a window. A
// memory chosen before the dialog opened is already in memory_ and is shown from here.
BOOL CWaveformMemoryDlg::OnInitDialog() {
  CScopeDlg::OnInitDialog();
  // The list ends with a null pointer.
  CScopeButton* const group[] = {&memoryButtons_[0], &memoryButtons_[1], &memoryButtons_[2],
                                 &memoryButtons_[3], nullptr};
  CScopeButton::GroupButtons(group);
  // The waveform dialog opens modeless and can stay beside this one, while the file dialog is
  // modal.
  loadFromWaveform_.SetDialogToOpen(static_cast<uint32_t>(kWaveformMemLoadDialogId),
                                    cDlgMgr::kModeless);
  loadFromFile_.SetDialogToOpen(static_cast<uint32_t>(kLoadWaveformDialogId), cDlgMgr::kModal);
  BindMemory();
  OnControlChanged(nullptr);
  return TRUE;
}

// Points the shared controls at the records of memory_ and checks its button alone. With memory_ =
// 2, the display switch gets the record kMemCtlDisplay + 2. The second argument is false while a
// control has no window yet.
void CWaveformMemoryDlg::BindMemory() {
  using waveform_memory_dlg::MemoryControl;
  for (int32_t n = 0; n < kMemories; ++n)
    memoryButtons_[static_cast<size_t>(n)].SetCheck(n == memory_ ? 1 : 0);
  displayOn_.BindControlRecord(MemoryControl(kMemCtlDisplay, memory_), displayOn_.IsWindow());
  verticalScale_.BindControlRecord(MemoryControl(kMemCtlVerticalScale, memory_),
                                   verticalScale_.IsWindow());
  offset_.BindControlRecord(MemoryControl(kMemCtlVerticalOffset, memory_), offset_.IsWindow());
  horizontalScale_.BindControlRecord(MemoryControl(kMemCtlHorizontalScale, memory_),
                                     horizontalScale_.IsWindow());
  position_.BindControlRecord(MemoryControl(kMemCtlHorizontalPosition, memory_),
                              position_.IsWindow());
}

void CWaveformMemoryDlg::SelectMemory(int32_t memory) {
  // An index out of range is dropped, and so is the memory already shown, which saves a needless
  // rebinding.
  if (memory < 0 || memory >= kMemories || memory == memory_) return;
  memory_ = memory;
  // Without a window the choice is only remembered, and OnInitDialog binds it later. This is how a
  // choice made before opening takes effect.
  if (!Hwnd() || !ui::IsWindow(Hwnd())) return;
  BindMemory();
  OnControlChanged(nullptr);
}

// Follows the store destination to its memory before the base class handles the record, so the
// base class finds the controls already bound to the new memory.
void CWaveformMemoryDlg::OnControlRecordChanged(sControl* record) {
  if (record && record->group == kGroupFiles && record->id == kMemCtlStoreDestination)
    SelectMemory(GetControlRounded(kGroupFiles, kMemCtlStoreDestination));
  CScopeDlg::OnControlRecordChanged(record);
}

// The argument is not used, so the calls with a null control are fine. The title counts from 1:
// memory_ = 0 gives "Memory 1".
void CWaveformMemoryDlg::OnControlChanged(CScopeCtrl* /*changed*/) {
  memoryTitle_.SetText("Memory " + std::to_string(memory_ + 1));
}

void CWaveformMemoryDlg::OnStdButton(CScopeButton* button, int32_t id) {
  // The button is recognised by its address, not by its id. A memory button is finished here, and
  // the others go on to the base class.
  for (int32_t n = 0; n < kMemories; ++n)
    if (button == &memoryButtons_[static_cast<size_t>(n)]) {
      SelectMemory(n);
      return;
    }
  CScopeDlg::OnStdButton(button, id);
}

void CWaveformMemoryDlg::OnBeforeOpenDialog(CScopeButton* button) {
  // The destination has to be set before the dialog opens, because the waveform dialog builds its
  // title from it: memory_ = 2 reads there as "Load Memory 3".
  if (button == &loadFromWaveform_ || button == &loadFromFile_)
    UiSetControlById(kGroupFiles, kMemCtlLoadDestination, memory_);
}
