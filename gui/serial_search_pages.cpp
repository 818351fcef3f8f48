/*
 * Builds the check-box pages that edit the search words and arranges their grid for the current
 * symbol format. The constructor makes the template and the control table. Initialisation measures
 * the grid while it still stands in its template positions, and later layouts place the boxes from
 * those saved measures, so switching formats back and forth builds up no error. Activating a page
 * makes its word the current one; an update rewrites the tab caption and lays out the grid again
 * only when the change can affect it.
 */
#include "gui/serial_search_pages.h"

#include <algorithm>
#include <string>

#include "analysis/serial/serial_search.h"
#include "analysis/serial/symbol_table_8b10b.h"
#include "gui/dlg_mgr.h"
#include "gui/serial_search_dlg.h"
#include "platform/ui/controls.h"
#include "platform/ui/window.h"
#include "settings/control_db.h"
#include "settings/control_values.h"
#include "settings/settings_bracket.h"

namespace {

using Page = CSerialSearchPage;

constexpr int32_t kSerialSearchPagesSearchGroup = kGroupSerialData;
constexpr int32_t kCurrentWordId = search_id::kWord;
constexpr int32_t kFormatGroup = 35;
constexpr int32_t kSymbolFormatId = 141;
constexpr int32_t kTenBitFormat = 1;  // names in Dx.y / Kx.y notation
constexpr int32_t kGridHalf = 8;

// Template positions, in dialog units.
constexpr int32_t kCheckSize = 8;
// Column 8 starts at 104 where an even pitch would give 85: the 19 extra units make room for the
// right-hand row labels, which run from 88 to 104.
int32_t DataColumnX(int32_t c) { return c < kGridHalf ? 21 + 8 * c : 104 + 8 * (c - kGridHalf); }
int32_t DataRowY(int32_t r) { return r < kGridHalf ? 18 + 8 * r : 86 + 8 * (r - kGridHalf); }
constexpr int32_t kControlX[] = {234, 262, 290};
constexpr int32_t kControlY[] = {18, 38, 58, 78};
constexpr int32_t kControlLabelX[] = {225, 253, 281};
constexpr const char* kControlLabelTexts[] = {"K28.0", "K28.1", "K28.2", "ALIGN", "ALIGN", "ALIGN",
                                              "ERROR", "ERROR", "ERROR", "K27.7", "K29.7", "K30.7"};
constexpr char kHexDigits[] = "0123456789ABCDEF";

ui::DialogTemplate PageTemplate(int32_t page) {
  const std::string n = std::to_string(page);
  const DWORD v = WS_VISIBLE;
  ui::DialogTemplate t;
  t.style = WS_CHILD | WS_CAPTION;
  t.cx = 360;
  t.cy = 156;
  t.caption = "Not used";
  auto& items = t.items;
  items.push_back({WC_BUTTON, "Symbol " + n + " Data", Page::kDataGroupId, v | BS_GROUPBOX, 0, 0,
                   0, 220, 155});
  items.push_back({WC_BUTTON, "Symbol " + n + " Control", Page::kControlGroupId, v | BS_GROUPBOX,
                   0, 223, 0, 136, 91});
  // Ids follow the symbol value and positions follow k % 16 and k / 16, so symbol 8 opens column 8
  // and symbol 128 opens row 8. MeasureGrid relies on these places.
  for (int32_t k = 0; k < Page::kDataSymbols; ++k)
    items.push_back({WC_BUTTON, "", Page::kFirstSymbolId + k, v | WS_TABSTOP | BS_AUTOCHECKBOX, 0,
                     DataColumnX(k % 16), DataRowY(k / 16), kCheckSize, kCheckSize});
  for (int32_t i = 0; i < Page::kControlSymbols; ++i)
    items.push_back({WC_BUTTON, "", Page::kFirstSymbolId + Page::kDataSymbols + i,
                     v | WS_TABSTOP | BS_AUTOCHECKBOX, 0, kControlX[i % 3], kControlY[i / 3],
                     kCheckSize, kCheckSize});
  for (int32_t i = 0; i < Page::kControlSymbols; ++i)
    items.push_back({WC_STATIC, kControlLabelTexts[i], Page::kFirstControlLabelId + i,
                     v | SS_CENTER, 0, kControlLabelX[i % 3], kControlY[i / 3] - 8, 27, 8});
  // Left and right ids alternate to suit LeftRowLabel and RightRowLabel: for r = 3, "D3." gets the
  // first id + 6 and "D19." gets + 7.
  for (int32_t r = 0; r < 16; ++r) {
    items.push_back({WC_STATIC, "D" + std::to_string(r) + ".", Page::kFirstRowLabelId + 2 * r,
                     v | SS_RIGHT, 0, 5, DataRowY(r), 16, 8});
    items.push_back({WC_STATIC, "D" + std::to_string(r + 16) + ".",
                     Page::kFirstRowLabelId + 2 * r + 1, v | SS_RIGHT, 0, 88, DataRowY(r), 16, 8});
  }
  for (int32_t c = 0; c < Page::kColumnLabels; ++c)
    items.push_back({WC_STATIC, std::string(1, kHexDigits[c]), Page::kFirstColumnLabelId + c,
                     v | SS_CENTER, 0, DataColumnX(c), 10, 8, 8});
  const DWORD push = v | WS_TABSTOP | BS_PUSHBUTTON;
  items.push_back({WC_BUTTON, "Check All", Page::kCheckAllDataId, push, 0, 171, 11, 44, 14});
  items.push_back({WC_BUTTON, "Uncheck All", Page::kUncheckAllDataId, push, 0, 171, 31, 44, 14});
  items.push_back({WC_BUTTON, "Check All", Page::kCheckAllControlId, push, 0, 311, 10, 44, 14});
  items.push_back({WC_BUTTON, "Uncheck All", Page::kUncheckAllControlId, push, 0, 311, 30, 44, 14});
  items.push_back({WC_BUTTON, "Don't Care", Page::kDontCareId, push, 0, 315, 141, 44, 14});
  items.push_back({WC_BUTTON, "Invalid Codes", Page::kInvalidCodesId,
                   v | WS_TABSTOP | BS_AUTOCHECKBOX, 0, 223, 95, 59, 10});
  return t;
}

RECT RectOf(const CScopeCtrl& c) { return c.GetRect(); }

int32_t SymbolFormat() {
  return GetOneOfNValue(FindControl(kFormatGroup, kSymbolFormatId));
}

}  // namespace

CSerialSearchPage::CSerialSearchPage(int32_t page, CScopePropSheet* sheet)
    : CScopePropPage(kFirstTemplateId + page - 1, sheet), page_(page) {
  SetTemplate(PageTemplate(page));
  // These rows go first so that table_[v] is data symbol v, which both layouts use to find the box
  // to move.
  for (int32_t v = 0; v < kSymbols; ++v) table_.push_back({&Symbol(v), kFirstSymbolId + v, 0});
  table_.push_back({&dataGroup_, kDataGroupId, 0});
  table_.push_back({&controlGroup_, kControlGroupId, 0});
  for (int32_t k = 0; k < kRowLabels + kColumnLabels; ++k)
    table_.push_back({&labels_[static_cast<size_t>(k)], kFirstRowLabelId + k, 0});
  for (int32_t i = 0; i < kControlSymbols; ++i)
    table_.push_back({&ControlLabel(i), kFirstControlLabelId + i, 0});
  for (int32_t id = kCheckAllDataId; id <= kDontCareId; ++id) table_.push_back({&Button(id), id, 0});
  table_.push_back({&InvalidCodes(), kInvalidCodesId, 0});
  // An empty row ends the table. It has to be complete before its data pointer is passed on, since
  // a later push_back could move the vector's storage.
  table_.push_back({});
  SetControlTable(table_.data());
  CScopeCtrl* labels[kControlSymbols + 1] = {};
  CScopeCtrl* checks[kControlSymbols + 1] = {};
  for (int32_t i = 0; i < kControlSymbols; ++i) {
    labels[i] = &ControlLabel(i);
    checks[i] = &Symbol(kDataSymbols + i);
  }
  controlLabels_ = &AddControlList(labels);
  controlChecks_ = &AddControlList(checks);
}

CSerialSearchPage::~CSerialSearchPage() = default;

// The base call comes first so that the controls have windows to measure, and measuring comes
// before the null update, which lays out the whole page and moves the boxes.
BOOL CSerialSearchPage::OnInitDialog() {
  CScopePropPage::OnInitDialog();
  MeasureGrid();
  OnControlChanged(nullptr);
  return TRUE;
}

// Each gap is the distance between two neighbours across the break, less one pitch: in template
// units 104 - 77 - 8 = 19 for columns and 86 - 74 - 8 = 4 for rows. Running this after LayOutBytes
// would measure the narrowed column gap instead and spoil the Dx.y layout.
void CSerialSearchPage::MeasureGrid() {
  sGridMetrics& m = metrics_;
  m.firstCell = RectOf(Symbol(0));
  m.columnPitch = RectOf(Symbol(1)).left - m.firstCell.left;
  m.rowPitch = RectOf(Symbol(16)).top - m.firstCell.top;
  m.columnGap = RectOf(Symbol(8)).left - m.columnPitch - RectOf(Symbol(7)).left;
  m.rowGap = RectOf(Symbol(128)).top - m.rowPitch - RectOf(Symbol(112)).top;
  m.byteColumnGap = m.rowGap;
  m.columnEight = RectOf(ColumnLabel(kGridHalf));
  m.labelPitch = RectOf(ColumnLabel(kGridHalf + 1)).left - m.columnEight.left;
}

BOOL CSerialSearchPage::OnSetActive() {
  // The bound records point at the current word, so the boxes stand for this page's word only
  // after this write: page 3 writes 2.
  UiSetControlById(kSerialSearchPagesSearchGroup, kCurrentWordId, WordIndex());
  return TRUE;
}

// An open dialog is not enough: it must be the direct parent of this page's sheet. Callers must
// expect null, for instance before the sheet has a window.
CSerialSearchDlg* CSerialSearchPage::SearchDialog() const {
  if (!g_pDlgMgr || !Sheet() || !Sheet()->Hwnd()) return nullptr;
  auto* dialog = dynamic_cast<CSerialSearchDlg*>(g_pDlgMgr->GetDialog(kSerialSearchDialogId));
  return dialog && dialog->Hwnd() && ui::GetParent(Sheet()->Hwnd()) == dialog->Hwnd() ? dialog
                                                                                       : nullptr;
}

void CSerialSearchPage::OnControlChanged(CScopeCtrl* changed) {
  SetTabCaption(std::string(page_ == 1 ? "Find " : "Then ") + DescribeSearchWord(WordIndex()));
  CSerialSearchDlg* dialog = SearchDialog();
  // A null change asks for a full refresh. The three dialog controls can alter which rows, labels
  // or states show; without a dialog only the null call leads to a new layout.
  const bool everything =
      !changed || (dialog && (changed == &dialog->EnableSearching() ||
                              changed == &dialog->DecodeStandard() ||
                              changed == &dialog->SymbolFormat()));
  if (everything && Hwnd()) {
    // The sheet gives every page control the same state: the first row label carries it.
    const int32_t state = LeftRowLabel(0).IsEnabled() ? kShowLive : kShowGreyed;
    LayOutControlRows(state);
    InvalidCodes().Show(state);
    if (SymbolFormat() == kTenBitFormat) {
      LayOutDxY(state);
    } else {
      LayOutBytes();
    }
  }
  AfterUpdate();
  if (dialog) dialog->RaiseFollowLabel();
}

// Shows the first n control symbols under their table names and hides the others: with n = 5, rows
// 0 to 4 show and 5 to 11 hide. The clamp keeps an out-of-range count within the 12 controls there
// are.
void CSerialSearchPage::LayOutControlRows(int32_t state) {
  const int32_t n = std::clamp(ControlSymbolCount(GetOneOfNValue(FindControl(
                                   kSerialSearchPagesSearchGroup, search_id::kStandard))),
                               0, kControlSymbols);
  for (int32_t i = 0; i < kControlSymbols; ++i) {
    CScopeCtrl* label = (*controlLabels_)[static_cast<size_t>(i)];
    CScopeCtrl* check = (*controlChecks_)[static_cast<size_t>(i)];
    if (i < n) {
      label->SetText(g_8b10bTable.GetControlCodeName(i));
      label->Show(state);
      check->Show(state);
    } else {
      label->Show(kShowHidden);
      check->Show(kShowHidden);
    }
  }
  const int32_t buttons = n < 2 ? kShowHidden : state;
  Button(kCheckAllControlId).Show(buttons);
  Button(kUncheckAllControlId).Show(buttons);
}

void CSerialSearchPage::LayOutDxY(int32_t state) {
  const sGridMetrics& m = metrics_;
  for (int32_t k = 0; k < kGridHalf; ++k) {
    ColumnLabel(kGridHalf + k).SetText(std::string(1, kHexDigits[k]));
    ColumnLabel(kGridHalf + k).MoveTo(m.columnEight.left + k * m.labelPitch, m.columnEight.top);
  }
  for (int32_t r = 0; r < 16; ++r) {
    // LayOutBytes overwrites the left texts, so they are written again; the right ones are only
    // hidden there and need just showing.
    LeftRowLabel(r).SetText("D" + std::to_string(r) + ".");
    RightRowLabel(r).Show(state);
  }
  // Column y of Dx.y on the left half for x below 16, on the right half above; row x mod 16.
  for (int32_t v = kDataSymbols - 1; v >= 0; --v) {
    // Example: v = 188 is D28.5, from 188 % 32 = 28 and 188 / 32 = 5. It goes to row 28 % 16 = 12
    // and column 5 + 8 = 13, past both gaps.
    const int32_t x5 = v % 32;
    const int32_t y3 = v / 32;
    const int32_t row = x5 % 16;
    const int32_t dx = x5 < 16 ? y3 * m.columnPitch : (y3 + kGridHalf) * m.columnPitch + m.columnGap;
    const int32_t dy = row * m.rowPitch + (row >= kGridHalf ? m.rowGap : 0);
    table_[static_cast<size_t>(v)].control->MoveTo(m.firstCell.left + dx, m.firstCell.top + dy);
  }
}

void CSerialSearchPage::LayOutBytes() {
  const sGridMetrics& m = metrics_;
  for (int32_t k = 0; k < kGridHalf; ++k) {
    ColumnLabel(kGridHalf + k).SetText(std::string(1, kHexDigits[kGridHalf + k]));
    // The byte gap is the narrower one, so the bracket is negative and the labels move left
    // together with their boxes.
    ColumnLabel(kGridHalf + k)
        .MoveTo(m.columnEight.left + k * m.labelPitch + (m.byteColumnGap - m.columnGap),
                m.columnEight.top);
  }
  for (int32_t r = 0; r < 16; ++r) {
    LeftRowLabel(r).SetText(std::string(1, kHexDigits[r]) + "_ ");
    RightRowLabel(r).Show(kShowHidden);
  }
  // Row = high nibble, column = low nibble.
  for (int32_t v = 0; v < kDataSymbols; ++v) {
    // Example: v = 188 is hex BC, so row 11 and column 12, past both gaps.
    const int32_t row = v / 16;
    const int32_t column = v % 16;
    const int32_t dx = column * m.columnPitch + (column >= kGridHalf ? m.byteColumnGap : 0);
    const int32_t dy = row * m.rowPitch + (row >= kGridHalf ? m.rowGap : 0);
    table_[static_cast<size_t>(v)].control->MoveTo(m.firstCell.left + dx, m.firstCell.top + dy);
  }
}

// With no dialog around the sheet there is no label to place, and nothing happens.
void CSerialSearch1Dlg::AfterUpdate() {
  if (CSerialSearchDlg* dialog = SearchDialog()) dialog->OnFirstPageUpdated();
}
