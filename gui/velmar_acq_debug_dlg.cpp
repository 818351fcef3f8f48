/*
 * Builds a dense service dialog from one table of rows and keeps its size in step with what it
 * shows. AcqDebugTemplate turns each row of kRows into a window item, and the constructor walks
 * the same table again to create the matching control objects, which items_ owns. Once the windows
 * exist, OnInitDialog measures the layout, switches the number fields to hexadecimal and forces
 * the current channel to be chosen again, so that its change routine fills the fields.
 * HideAllControls relies on the top row height that MeasureLayout stored.
 */
#include "gui/velmar_acq_debug_dlg.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "gui/scope_continuous.h"
#include "gui/scope_controls.h"
#include "platform/ui/controls.h"
#include "platform/ui/window.h"
#include "settings/control.h"
#include "settings/control_db.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"

namespace velmar_acq_debug_dlg {

// The kind of a row is read twice: AcqDebugTemplate picks the window class and style from it, and
// the constructor picks the control class. A new kind needs a case in both switches, or its
// control object stays null.
enum eKind { kFrame, kLabel, kNumber, kChoice, kCheck, kButton };

struct sRow {
  // Also the id of the window item, except for -1, which asks AcqDebugTemplate to hand out the
  // next free label id.
  int32_t id;
  eKind kind;
  const char* text;
  // Position and size in dialog units, not pixels.
  int16_t x, y, cx, cy;
};

constexpr int32_t kServiceGroup = 40;
constexpr int32_t kChannelControl = 71;
// Item 55000 + n shows control (40, n).
constexpr int32_t kItemBase = 55000;
// The columns start 90 units apart and their fields are 84 wide, which leaves a gap of 6.
constexpr int16_t kCol1 = 4, kCol2 = 94, kCol3 = 184, kCol4 = 274;
// The fields and buttons of the three left columns; the right column takes the rest.
constexpr int16_t kColWidth = 84;

// A label with its field below.
#define FIELD(id, label, x, y, kind) \
  {-1, kLabel, label, x, y, kColWidth + 2, 8}, { id, kind, "", x, y + 9, kColWidth, 12 }
// A box on the right round a row of up to three controls; the choices are wide enough for
// their longest entries ("Sensor 4", "Offset") and the Read buttons line up. The DAC box holds
// its two choices on one row and the value below the channel's.
constexpr int16_t kBoxWidth = 104, kBoxHeight = 28, kBoxStep = 30, kBoxRowStep = 14;
// Across a box from 274 to 378, the first choice runs from 277 to 325, the value from 327 to 355
// and the Read button from 357 to 376, so the parts stay 2 units apart.
constexpr int16_t kBoxFirst = kCol4 + 3, kBoxWideChoice = 48;
constexpr int16_t kBoxMiddle = kCol4 + 53, kBoxValueWidth = 28;
constexpr int16_t kBoxRead = kCol4 + 83, kBoxReadWidth = 19;
// The chip choice ends at 313 and the channel choice runs from 315 to 357; the value below it uses
// the same place and width.
constexpr int16_t kDacChip = 36, kDacChannelAt = kCol4 + 41, kDacChannel = 42;
// An address field ends at 314 and the word field runs from 316 to 355, short of the Read button
// at 357.
constexpr int16_t kWordAt = kCol4 + 42, kWordWidth = 39, kAddressWidth = 37;
// The boxes' tops and their first rows (11 below the top).
constexpr int16_t kTempBox = 18, kDacBox = kTempBox + kBoxStep;
// The DAC box has a second row, so the box after it moves down by kBoxRowStep as well: DAC at 48,
// ADC at 48 + 30 + 14 = 92, NVRAM at 122.
constexpr int16_t kAdcBox = kDacBox + kBoxStep + kBoxRowStep, kNvramBox = kAdcBox + kBoxStep;
constexpr int16_t kPeekBox = kNvramBox + kBoxStep, kDebugBox = kPeekBox + kBoxStep;
constexpr int16_t kBoxRow = 11;
// Each row after the first adds 14 units of height. The two-row DAC box is 28 + 14 = 42 high and
// ends at 90, 2 units above the ADC box.
#define BOX(frameId, title, y, rows) \
  { frameId, kFrame, title, kCol4, y, kBoxWidth, kBoxHeight + kBoxRowStep * ((rows) - 1) }
// A box of one row: a first control, a value field and its Read button.
#define READ_BOX(frameId, title, y, firstId, firstKind, firstAt, firstWidth, valueId, valueAt, \
                 valueWidth, readId)                                                           \
  BOX(frameId, title, y, 1), {firstId, firstKind, "", firstAt, (y) + kBoxRow, firstWidth, 12}, \
      {valueId, kNumber, "", valueAt, (y) + kBoxRow, valueWidth, 12},                          \
      { readId, kButton, "Read", kBoxRead, (y) + kBoxRow, kBoxReadWidth, 12 }
// The dialog's width: the right column's boxes and a margin.
constexpr int16_t kDialogWidth = kCol4 + kBoxWidth + 4;
// 274 + 104 + 4 = 382: changing the column start or the box width stops the build here until the
// width is looked at again.
static_assert(kDialogWidth == 382, "the dialog keeps its width on the screen");

// The order of the rows is also the order of the window items, and so the tab order. FIELD expands
// to two rows, the label first and its field right after it; the BOX and READ_BOX frames come
// before the controls they surround.
const sRow kRows[] = {
    // The operation and channel choices on the top row.
    {12170, kLabel, "Operation", kCol1, 5, 36, 8},
    {55070, kChoice, "", kCol1 + 38, 3, 50, 12},
    {12171, kLabel, "Channel", kCol2, 5, 30, 8},
    {55071, kChoice, "", kCol2 + 32, 3, 56, 12},
    {55073, kCheck, "&Hex", kCol3, 4, 36, 10},
    {40619, kCheck, "Jitter Free", kCol3 + 40, 4, 56, 10},
    // The front end of the channel.
    {55074, kCheck, "20dB Gain", kCol1, 20, 42, 10},
    {55076, kCheck, "6dB Gain", kCol1 + 43, 20, 42, 10},
    {55077, kCheck, "1dB Gain", kCol1, 32, 42, 10},
    {55078, kCheck, "4dB Gain", kCol1 + 43, 32, 42, 10},
    FIELD(55075, "15dB Gain Mode", kCol1, 44, kChoice),
    FIELD(55079, "3dB Gn Vernier-14b", kCol1, 66, kNumber),
    FIELD(55081, "Offset User-14b", kCol1, 88, kNumber),
    FIELD(55080, "Offset INull-14b", kCol1, 110, kNumber),
    FIELD(55082, "BW-14b", kCol1, 132, kNumber),
    FIELD(55083, "PosOverload-14b", kCol1, 154, kNumber),
    FIELD(55084, "NegOverload-14b", kCol1, 176, kNumber),
    // The trigger paths and the board's latches.
    FIELD(55085, "Trigger Select", kCol2, 20, kChoice),
    FIELD(55086, "Thresh+ -14b", kCol2, 42, kNumber),
    FIELD(55087, "Thresh- -14b", kCol2, 64, kNumber),
    FIELD(55088, "Hysteresis -14b", kCol2, 86, kNumber),
    {55090, kCheck, "Hysteresis On", kCol2, 112, kColWidth, 10},
    {55091, kCheck, "Positive Slope", kCol2, 123, kColWidth, 10},
    {55089, kCheck, "Trig Bypass", kCol2, 134, kColWidth, 10},
    {55130, kCheck, "Vex Debug", kCol2, 145, kColWidth, 10},
    {55131, kCheck, "Vex Trig Arm", kCol2, 156, kColWidth, 10},
    {55132, kCheck, "DIRun", kCol2, 167, kColWidth, 10},
    {55133, kCheck, "Cont Force Trig", kCol2, 178, kColWidth, 10},
    {55134, kCheck, "Cont Trigger", kCol2, 189, kColWidth, 10},
    {55072, kCheck, "Use Ext1G Clk", kCol2, 200, kColWidth, 10},
    {55127, kCheck, "Trig OnCalSig", kCol2, 211, kColWidth, 10},
    // The interpolator and the calibrator.
    FIELD(55123, "Hesitation", kCol3, 20, kNumber),
    FIELD(55124, "Interpolator", kCol3, 42, kNumber),
    FIELD(55125, "Osc Count - 3b", kCol3, 64, kNumber),
    {55128, kButton, "Update Values", kCol3, 88, kColWidth, 13},
    {55129, kButton, "Force Trigger", kCol3, 104, kColWidth, 13},
    FIELD(55152, "Output Swing- 14b", kCol3, 120, kNumber),
    FIELD(55153, "Rise Time - 14b", kCol3, 142, kNumber),
    FIELD(55154, "DC Level", kCol3, 164, kNumber),
    {55121, kButton, "Cal Text Dump", kCol3, 190, kColWidth, 13},
    {55122, kButton, "Load Cal Factors", kCol3, 206, kColWidth, 13},
    // The board's sensors, converters, memory and debug register.
    READ_BOX(12175, "TempSense", kTempBox, 55135, kChoice, kBoxFirst, kBoxWideChoice, 55136,
             kBoxMiddle, kBoxValueWidth, 55137),
    BOX(12176, "DAC", kDacBox, 2),
    {55138, kChoice, "", kBoxFirst, kDacBox + kBoxRow, kDacChip, 12},
    {55139, kChoice, "", kDacChannelAt, kDacBox + kBoxRow, kDacChannel, 12},
    {55140, kNumber, "", kDacChannelAt, kDacBox + kBoxRow + kBoxRowStep, kDacChannel, 12},
    READ_BOX(12177, "ADC", kAdcBox, 55141, kChoice, kBoxFirst, kBoxWideChoice, 55142, kBoxMiddle,
             kBoxValueWidth, 55143),
    READ_BOX(12172, "NVRAM", kNvramBox, 55144, kNumber, kBoxFirst, kAddressWidth, 55145, kWordAt,
             kWordWidth, 55146),
    READ_BOX(12173, "Peek / Poke", kPeekBox, 55147, kNumber, kBoxFirst, kAddressWidth, 55148,
             kWordAt, kWordWidth, 55149),
    BOX(12174, "Debug Reg", kDebugBox, 1),
    {55150, kNumber, "", kWordAt, kDebugBox + kBoxRow, kWordWidth, 12},
    {55151, kButton, "Read", kBoxRead, kDebugBox + kBoxRow, kBoxReadWidth, 12},
};
#undef READ_BOX
#undef BOX
#undef FIELD

// Makes exactly one item per row, in table order, which the constructor depends on when it pairs
// rows and items by position.
ui::DialogTemplate AcqDebugTemplate() {
  const DWORD v = WS_VISIBLE;
  ui::DialogTemplate t;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
  t.cx = kDialogWidth;
  t.cy = 224;
  t.caption = "Velmar";
  int32_t label = 12400;  // the field labels' own ids
  for (const sRow& r : kRows) {
    std::string cls = WC_BUTTON;
    DWORD style = v;
    switch (r.kind) {
      case kFrame: style |= BS_GROUPBOX | WS_GROUP; break;
      case kLabel: cls = WC_STATIC; break;
      case kNumber:
        cls = WC_EDIT;
        style |= WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL | WS_GROUP;
        break;
      case kChoice:
        cls = WC_COMBOBOX;
        style |= WS_TABSTOP | CBS_DROPDOWNLIST | WS_VSCROLL | WS_GROUP;
        break;
      case kCheck: style |= WS_TABSTOP | BS_AUTOCHECKBOX | WS_GROUP; break;
      case kButton: style |= WS_TABSTOP | BS_OWNERDRAW | WS_GROUP; break;
    }
    // Just the rows with id -1 advance the counter, so the labels are numbered in table order:
    // "15dB Gain Mode" gets 12400 and "Trigger Select", the eighth FIELD, gets 12407. Inserting a
    // FIELD shifts the ids of the labels after it.
    t.items.push_back({cls, r.text, r.id < 0 ? label++ : r.id, style, 0, r.x, r.y, r.cx, r.cy});
  }
  return t;
}

}  // namespace velmar_acq_debug_dlg

// Creates a control object for each row and registers it under the id its window item has. The
// template is kept in a local because the generated label ids exist there and not in kRows.
CVelmarAcqDebugDlg::CVelmarAcqDebugDlg() : CScopeDlg(kDialogId, HWND()) {
  using namespace velmar_acq_debug_dlg;
  const ui::DialogTemplate t = AcqDebugTemplate();
  SetTemplate(t);
  std::vector<sDlgCtrlEntry> rows;
  size_t n = 0;
  for (const sRow& r : kRows) {
    // The n-th item belongs to the n-th row, so n has to advance once for every row, whatever its
    // kind.
    const int32_t id = t.items[n++].id;
    std::unique_ptr<CScopeCtrl> control;
    switch (r.kind) {
      case kFrame: control = std::make_unique<CScopeGroupTitle>(); break;
      case kLabel: control = std::make_unique<CScopeTitle>(); break;
      case kNumber: control = std::make_unique<CScopeContinuous>(); break;
      case kChoice: control = std::make_unique<CScopeComboBox>(); break;
      case kCheck: control = std::make_unique<CScopeCheck>(); break;
      case kButton: control = std::make_unique<CScopeButton>(CScopeButton::kCaptionFixed); break;
    }
    const bool interactive = r.kind != kFrame && r.kind != kLabel;
    // items_ takes ownership of the control, and the entry it returns goes into the control table.
    rows.push_back(items_.Add(id, std::move(control), interactive));
  }
  // The empty entry ends the table, since SetControlTable gets a pointer and no length.
  rows.push_back({});
  SetControlTable(rows.data());
}

CVelmarAcqDebugDlg::~CVelmarAcqDebugDlg() = default;

// The number fields are found by their type among the owned items, so a new kNumber row follows
// the mode without a change here. An id listed in kMeasuredIds is passed over, and each field that
// changes is redrawn at once.
void CVelmarAcqDebugDlg::SetNumberEntryMode(int32_t mode) {
  for (const cDlgOwnedItems::sItem& item : items_.All())
    if (auto* field = dynamic_cast<CScopeContinuous*>(item.control.get());
        field && std::find(std::begin(kMeasuredIds), std::end(kMeasuredIds), item.id) ==
                     std::end(kMeasuredIds)) {
      field->SetEntryMode(mode);
      field->Redraw();
    }
}

bool CVelmarAcqDebugDlg::ItemRect(int32_t id, RECT* rect) const {
  const CScopeCtrl* c = Item(id);
  // Tested before anything is written, so on false the caller's rectangle is left as it was.
  if (!c || !c->Hwnd() || !Hwnd()) return false;
  RECT r{};
  ui::GetWindowRect(c->Hwnd(), &r);
  // ScreenToClient converts one point at a time, so the two corners are converted separately.
  POINT topLeft{r.left, r.top}, bottomRight{r.right, r.bottom};
  ui::ScreenToClient(Hwnd(), &topLeft);
  ui::ScreenToClient(Hwnd(), &bottomRight);
  *rect = RECT{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
  return true;
}

void CVelmarAcqDebugDlg::SetClientHeight(int32_t height) {
  RECT window{}, client{};
  ui::GetWindowRect(Hwnd(), &window);
  ui::GetClientRect(Hwnd(), &client);
  // The height of caption and borders together, which a change of the client area does not alter.
  // With a window 330 high and a client area of 300 it is 30, so asking for 200 resizes the window
  // to 230.
  const int32_t frame = (window.bottom - window.top) - (client.bottom - client.top);
  ResizeDialog(window.right - window.left, height + frame);
}

// Needs the item windows, so it has to run after the base class has initialised the dialog. If the
// operation choice, the channel choice or the channel caption has no window, nothing is stored and
// the size stays.
void CVelmarAcqDebugDlg::MeasureLayout() {
  RECT first{}, channel{}, title{};
  if (!ItemRect(kOperationId, &first) || !ItemRect(kChannelId, &channel) ||
      !ItemRect(kChannelTitleId, &title))
    return;
  topRowHeight_ = first.bottom + kTopRowMargin;
  // Measured from the left edge of the choice, not of its caption: in dialog units 94 - 42 = 52,
  // here in client pixels.
  columnStep_ = title.left - first.left;
  // Every row below the top row: the dialog ends a top-row margin below the lowest control.
  int32_t lowest = std::max(first.bottom, channel.bottom);
  // Visibility is not asked for, so a hidden control still counts towards the height; items
  // without a window are skipped.
  for (const cDlgOwnedItems::sItem& item : items_.All())
    if (RECT r{}; ItemRect(item.id, &r)) lowest = std::max<int32_t>(lowest, r.bottom);
  SetClientHeight(lowest + kTopRowMargin);
}

void CVelmarAcqDebugDlg::HideAllControls() {
  for (const cDlgOwnedItems::sItem& item : items_.All())
    if (item.control && item.id != kOperationId && item.id != kHexId)
      item.control->Show(kShowHidden);
  // Before MeasureLayout has succeeded the height is 0, and the dialog then keeps its size instead
  // of shrinking to nothing.
  if (topRowHeight_ > 0) SetClientHeight(topRowHeight_);
}

BOOL CVelmarAcqDebugDlg::OnInitDialog() {
  using namespace velmar_acq_debug_dlg;
  CScopeDlg::OnInitDialog();
  InitControls();
  GrowDialog(0, 0);
  // Comes after the base initialisation, since it reads the rectangles of the item windows.
  MeasureLayout();
  for (int32_t id : kReadBackIds)
    if (CScopeCtrl* c = Item(id)) c->SetBkColor(kReadBackColour);
  // "&Hex" checked: its record (40, 73) says hexadecimal.
  SetControlValueById(kServiceGroup, kHexId - kItemBase, 1);
  // The entry mode is set before the channel is chosen again, so the fields already have it when
  // the values come in.
  SetNumberEntryMode(CScopeContinuous::kEntryHex);
  // Choosing the current channel again runs its change routine, which fills every field.
  if (sControl* channel = FindControl(kServiceGroup, kChannelControl))
    SetControlValueById(kServiceGroup, kChannelControl, GetOneOfNValue(channel), kReqForce);
  // The routine ran before the dialog was open to hear of the changes: show what it filled in.
  UpdateControls();
  return TRUE;
}
