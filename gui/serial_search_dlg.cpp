/*
 * Runs the serial search setup: a dialog with the general choices and, embedded in it, a modeless
 * sheet of four pages. Both read their state from the same group of control records, and
 * OnControlChanged turns those values into what is live, greyed or hidden and then passes the
 * change to the sheet. The Advanced flag switches between the full height and a compact one that
 * ends above the sheet. Opening must measure the full layout first, since the compact height and
 * the label's place are worked out from it.
 */
#include "gui/serial_search_dlg.h"

#include "analysis/serial/serial_search.h"
#include "gui/dlg_mgr.h"
#include "platform/ui/controls.h"
#include "platform/ui/window.h"
#include "settings/control_db.h"
#include "settings/control_values.h"
#include "settings/settings_bracket.h"

namespace {

using Dlg = CSerialSearchDlg;

constexpr int32_t kSearchGroup = kGroupSerialData;
constexpr int32_t kAdvancedFlag = search_id::kAdvanced;
constexpr int32_t kSearching = search_id::kSearching;
constexpr int32_t kPrimitive = search_id::kPrimitive;
constexpr int32_t kCurrentWord = search_id::kWord;
constexpr int32_t kTriggerOnSearch = search_id::kTriggerOnSearch;
constexpr int32_t kDisparityErrors = search_id::kDisparityErrors;
constexpr int32_t kOn = 1;
// The compact dialog ends this far above the label "Immediately Followed By...".
constexpr int32_t kCollapseMargin = 5;

ui::DialogTemplate SearchDialogTemplate() {
  const DWORD v = WS_VISIBLE | WS_TABSTOP;
  // Has no WS_VISIBLE, so check boxes made from it alone start hidden until OnControlChanged shows
  // them.
  const DWORD check = WS_TABSTOP | BS_AUTOCHECKBOX;
  const DWORD list = v | CBS_DROPDOWNLIST;
  const DWORD radio = WS_VISIBLE | BS_AUTORADIOBUTTON;
  ui::DialogTemplate t;
  t.cx = 377;
  t.cy = 252;
  t.caption = "Serial Setup";
  // The primitive and control symbol lists share the place at (127, 48), so at most one may be
  // shown at a time; OnControlChanged sees to that. The sheet frame stays invisible and only marks
  // the rectangle the sheet is moved into.
  t.items = {
      {WC_BUTTON, "Close", IDOK, v | BS_DEFPUSHBUTTON, 0, 326, 4, 48, 14},
      {WC_BUTTON, "Help", 32300, v, 0, 326, 20, 31, 14},
      {WC_BUTTON, "?", 32301, v, 0, 358, 20, 16, 14},
      {WC_BUTTON, "Enable Searching", Dlg::kEnableSearchingId, WS_VISIBLE | check, 0, 127, 4, 72, 10},
      {WC_BUTTON, "Disparity Errors", Dlg::kDisparityErrorsId, check, 0, 230, 34, 63, 10},
      {WC_STATIC, "", Dlg::kSheetFrameId, SS_BLACKFRAME, 0, 2, 70, 371, 179},
      {WC_BUTTON, "Hexadeicmal", Dlg::kSymbolFormatId, radio | WS_GROUP | WS_TABSTOP, 0, 12, 36, 55, 10},
      {WC_BUTTON, "10 Bit", 26677, radio, 0, 12, 48, 34, 10},
      {WC_BUTTON, "Label", 26678, radio, 0, 71, 36, 33, 10},
      {WC_BUTTON, "Decimal", 26679, radio, 0, 71, 48, 41, 10},
      {WC_STATIC, "Search Source", Dlg::kSourceLabelId, WS_VISIBLE | WS_GROUP, 0, 127, 17, 48, 8},
      {WC_STATIC, "Immediately Followed By...", Dlg::kFollowLabelId, WS_VISIBLE, 0, 4, 62, 84, 8},
      {WC_COMBOBOX, "", Dlg::kSourceId, list, 0, 127, 25, 92, 173},
      {WC_BUTTON, "Trigger On Search", Dlg::kTriggerOnSearchId, check, 0, 230, 4, 74, 10},
      {WC_BUTTON, "Stop On Trigger", Dlg::kStopOnTriggerId, check, 0, 230, 16, 66, 10},
      {WC_STATIC, "Decode Standard", Dlg::kStandardLabelId, WS_VISIBLE, 0, 4, 4, 57, 8},
      {WC_COMBOBOX, "", Dlg::kStandardId, list, 0, 4, 12, 92, 120},
      {WC_BUTTON, "Display Format", Dlg::kFormatGroupId, WS_VISIBLE | BS_GROUPBOX, 0, 4, 27, 115, 34},
      {WC_STATIC, "Search For Primitive", Dlg::kPrimitiveLabelId, WS_VISIBLE, 0, 127, 40, 64, 8},
      {WC_COMBOBOX, "", Dlg::kPrimitiveId, list, 0, 127, 48, 132, 202},
      {WC_STATIC, "Search For Control Symbol", Dlg::kControlSymbolLabelId, WS_VISIBLE, 0, 127, 40,
       84, 8},
      {WC_COMBOBOX, "", Dlg::kControlSymbolId, list, 0, 127, 48, 92, 202},
      {WC_BUTTON, "Advanced >>", Dlg::kAdvancedId, v, 0, 326, 46, 48, 14},
      {WC_BUTTON, "Clear All", Dlg::kClearAllId, v, 0, 275, 46, 48, 14},
  };
  return t;
}

int32_t Value(int32_t id) { return GetOneOfNValue(FindControl(kSearchGroup, id)); }

// Whether the record allows the choice (a record without an allowed set allows all).
bool Allows(int32_t id, int32_t value) {
  const sControl* c = FindControl(kSearchGroup, id);
  // A record that is missing, has no value or is of another kind allows nothing.
  if (!IsOneOfN(c) || !c->value) return false;
  const sSignalSet* allowed = c->value->oneofn.allowed;
  return !allowed || allowed->Contains(value);
}

// The number of choices the record allows.
int32_t AllowedCount(int32_t id) {
  const sControl* c = FindControl(kSearchGroup, id);
  if (!IsOneOfN(c) || !c->value) return 0;
  const sSignalSet* allowed = c->value->oneofn.allowed;
  // Without an allowed set the full number of choices counts; an unusable record gave 0 above.
  return allowed ? allowed->Count() : c->value->oneofn.count;
}

}  // namespace

// ---- sheet

CSerialSearchSheet::CSerialSearchSheet(HWND parent)
    : CScopePropSheet(kSerialSearchSheetId, parent, "Serial Search"),
      page1_(std::make_unique<CSerialSearch1Dlg>(this)),
      page2_(std::make_unique<CSerialSearch2Dlg>(this)),
      page3_(std::make_unique<CSerialSearch3Dlg>(this)),
      page4_(std::make_unique<CSerialSearch4Dlg>(this)) {
  const sDlgCtrlEntry none[] = {{}};
  SetControlTable(none);
  // The order matters: the current word's number is used as the page index, and the dialog takes
  // page 1 as the second page. The sheet gets plain pointers; the members own the pages.
  AddPage(page1_.get());
  AddPage(page2_.get());
  AddPage(page3_.get());
  AddPage(page4_.get());
}

CSerialSearchSheet::~CSerialSearchSheet() = default;

BOOL CSerialSearchSheet::OnInitDialog() {
  CScopePropSheet::OnInitDialog();
  OnControlChanged(nullptr);
  return TRUE;
}

void CSerialSearchSheet::UpdateControls() {
  const int32_t word = Value(kCurrentWord);
  // Words 0-3 bring up their page; a number outside that range leaves the active page alone.
  if (word >= 0 && word < PageCount()) ActivatePage(word);
  CScopePropSheet::UpdateControls();
}

void CSerialSearchSheet::OnControlChanged(CScopeCtrl* changed) {
  // The dialog is looked up by id on each call and may be absent or of another class; then the
  // label is simply not raised.
  if (g_pDlgMgr)
    if (auto* dialog = dynamic_cast<CSerialSearchDlg*>(g_pDlgMgr->GetDialog(kSerialSearchDialogId)))
      dialog->RaiseFollowLabel();
  CScopePropSheet::OnControlChanged(changed);
}

// ---- dialog

CSerialSearchDlg::CSerialSearchDlg(HWND parent) : CScopeDlg(kSerialSearchDialogId, parent) {
  SetTemplate(SearchDialogTemplate());
  const sDlgCtrlEntry rows[] = {
      {&enable_, kEnableSearchingId, 0},      {&sourceLabel_, kSourceLabelId, 0},
      {&source_, kSourceId, 1},               {&primitiveLabel_, kPrimitiveLabelId, 0},
      {&primitive_, kPrimitiveId, 1},         {&controlLabel_, kControlSymbolLabelId, 0},
      {&controlSymbol_, kControlSymbolId, 1}, {&trigger_, kTriggerOnSearchId, 1},
      {&stop_, kStopOnTriggerId, 1},          {&standardLabel_, kStandardLabelId, 0},
      {&standard_, kStandardId, 1},           {&disparity_, kDisparityErrorsId, 1},
      {&formatGroup_, kFormatGroupId, 0},     {&advanced_, kAdvancedId, 0},
      {&clearAll_, kClearAllId, 1},           {&format_, kSymbolFormatId, 1},
      {&followLabel_, kFollowLabelId, 0},     {}};
  SetControlTable(rows);
  SetDefaultPosition(kDefaultX, kDefaultY);
}

CSerialSearchDlg::~CSerialSearchDlg() = default;

BOOL CSerialSearchDlg::OnInitDialog() {
  CScopeDlg::OnInitDialog();
  // Taken while the dialog still has its full height; later resizes start from this rectangle, not
  // from the current one.
  fullRect_ = GetDialogRect();
  RECT label{};
  ui::GetWindowRect(followLabel_.Hwnd(), &label);
  // The height to take off for the compact form. With the dialog from 50 to 500 and the label's
  // top at 200 it is 500 - 200 + 5 = 305, so 450 shrinks to 145 and the bottom lands at 195, 5
  // above the label.
  collapseHeight_ = fullRect_.bottom - label.top + kCollapseMargin;
  labelRect_ = followLabel_.GetRect();
  // Lets OnControlChanged resize; before this the rectangles hold no measurements.
  measured_ = true;
  // Null without a dialog manager or a sheet of that id; the dialog then works without the
  // embedded part.
  sheet_ = g_pDlgMgr ? dynamic_cast<CScopePropSheet*>(g_pDlgMgr->GetDialog(kSerialSearchSheetId))
                     : nullptr;
  SetEmbeddedChild(true, sheet_);
  if (sheet_) {
    // The parent and child mode are set before the sheet is shown, so that it comes up inside this
    // dialog.
    sheet_->SetParentWnd(Hwnd());
    sheet_->SetChildMode(true);
    sheet_->ShowModeless(HWND());
    RECT frame{};
    if (HWND f = ui::GetDlgItem(Hwnd(), kSheetFrameId); f && ui::GetWindowRect(f, &frame)) {
      // The frame is measured in screen coordinates, but a child window is moved in its parent's
      // client coordinates, so both corners are converted.
      POINT a{frame.left, frame.top}, b{frame.right, frame.bottom};
      ui::ScreenToClient(Hwnd(), &a);
      ui::ScreenToClient(Hwnd(), &b);
      ui::MoveWindow(sheet_->Hwnd(), a.x, a.y, b.x - a.x, b.y - a.y, TRUE);
    }
  }
  // Comes last, so that the sheet's pages get their state and the height follows the Advanced
  // flag.
  OnControlChanged(nullptr);
  return TRUE;
}

// Lines the follow label up with the second page's tab: its original left becomes an offset from
// the tab, so a tab at 90 and a left of 6 give 96. The top stays. Without a sheet or tab the label
// is only raised.
void CSerialSearchDlg::OnFirstPageUpdated() {
  CScopePropPage* second = sheet_ ? sheet_->GetPage(1) : nullptr;
  RECT tab{};
  if (second && second->GetTabRect(&tab)) {
    POINT corner{tab.left, tab.top};
    ui::ScreenToClient(Hwnd(), &corner);
    followLabel_.MoveTo(corner.x + labelRect_.left, labelRect_.top);
  }
  RaiseFollowLabel();
}

void CSerialSearchDlg::RaiseFollowLabel() {
  // Changes only the stacking order: the flags make the zero position and size count for nothing,
  // and the focus stays where it is. Skipped while the label has no window.
  if (followLabel_.Hwnd())
    ui::SetWindowPos(followLabel_.Hwnd(), HWND_TOP, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

// Null refreshes everything; otherwise only the blocks that depend on the changed control run. The
// values are read afresh from the records each time, so no state is kept between calls.
void CSerialSearchDlg::OnControlChanged(CScopeCtrl* changed) {
  const bool searching = Value(kSearching) != 0;
  const bool advanced = Value(kAdvancedFlag) != 0;
  const bool disparity = Value(kDisparityErrors) != 0;
  const bool triggerAllowed = Allows(kTriggerOnSearch, kOn);
  const int32_t primitives = AllowedCount(kPrimitive);
  CScopeCtrl* const primitivePair[] = {&primitiveLabel_, &primitive_};
  CScopeCtrl* const controlPair[] = {&controlLabel_, &controlSymbol_};

  if (!changed || changed == &disparity_ || changed == &enable_) {
    disparity_.Show(kShowHidden);
    const int32_t live = searching ? kShowLive : kShowGreyed;
    // Trigger and stop need both a running search and a trigger record that allows "on".
    trigger_.Show(searching && triggerAllowed ? kShowLive : kShowGreyed);
    stop_.Show(searching && triggerAllowed ? kShowLive : kShowGreyed);
    for (CScopeCtrl* c : {static_cast<CScopeCtrl*>(&sourceLabel_), static_cast<CScopeCtrl*>(&source_),
                          static_cast<CScopeCtrl*>(&primitiveLabel_),
                          static_cast<CScopeCtrl*>(&primitive_), static_cast<CScopeCtrl*>(&followLabel_),
                          static_cast<CScopeCtrl*>(&advanced_)})
      c->Show(live);
    // The pages are live only while searching for symbols; a search for disparity errors greys
    // them.
    if (sheet_) sheet_->SetPagesState(searching && !disparity ? kShowLive : kShowGreyed);
  }
  // Must follow the block above, which shows the primitive pair without asking how many primitives
  // there are. Each change that runs that block runs this one too, so the pair is hidden again
  // where needed.
  if (!changed || changed == &standard_ || changed == &disparity_ || changed == &advanced_ ||
      changed == &enable_) {
    const int32_t live = searching ? kShowLive : kShowGreyed;
    const bool manyPrimitives = primitives > 1;
    // With more than one primitive allowed, the primitive list shows and the control symbol list
    // is hidden. With one or none, the control symbol list takes the place, but only in the
    // compact form; in the advanced form both are hidden.
    for (CScopeCtrl* c : primitivePair) c->Show(manyPrimitives ? live : kShowHidden);
    for (CScopeCtrl* c : controlPair)
      c->Show(manyPrimitives || advanced ? kShowHidden : live);
  }
  // The sheet hears of the change after its pages' state is set. The label is raised once more
  // afterwards, as the sheet's update may change what lies on top.
  if (sheet_) sheet_->OnControlChanged(changed);
  RaiseFollowLabel();
  if ((!changed || changed == &advanced_) && measured_) {
    const int32_t width = fullRect_.right - fullRect_.left;
    const int32_t height = fullRect_.bottom - fullRect_.top;
    // Both heights derive from the full rectangle, so repeated switching does not add up.
    ResizeDialog(width, advanced ? height : height - collapseHeight_);
    advanced_.SetText(advanced ? "Advanced <<" : "Advanced >>");
    clearAll_.Show(kShowHidden);
  }
}

CScopeCtrl* CSerialSearchDlg::GetControlForRecord(sControl* record) {
  // The null test comes first: otherwise a null record would match a flag record that cannot be
  // found.
  return record && record == FindControl(kSearchGroup, kAdvancedFlag) ? &advanced_ : nullptr;
}

void CSerialSearchDlg::OnStdButton(CScopeButton* button, int32_t id) {
  // Only flips the flag, any nonzero value becoming 0; the new layout is made in OnControlChanged.
  // The base class still gets the press.
  if (button == &advanced_)
    UiSetControlById(kSearchGroup, kAdvancedFlag, Value(kAdvancedFlag) == 0 ? 1 : 0);
  CScopeDlg::OnStdButton(button, id);
}
