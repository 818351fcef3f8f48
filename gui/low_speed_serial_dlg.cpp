/*
 * Builds the low speed serial dialog and shows only the controls that suit the chosen standard.
 * The template holds the controls for every case, some of them at the same place, and
 * OnControlChanged decides which are visible from the stored serial settings. It runs once when
 * the dialog opens and again when the serial standard or the chip select source changes. The
 * choice falls into three cases: a standard other than SPI, SPI with a chip select, and SPI
 * without one.
 */
#include "gui/low_speed_serial_dlg.h"

#include <initializer_list>

#include "gui/control_support.h"
#include "gui/dlg_mgr.h"
#include "platform/ui/controls.h"
#include "settings/control.h"
#include "settings/control_db.h"
#include "settings/control_values.h"
#include "settings/serial_settings.h"

namespace low_speed_serial_dlg {

using Dlg = CLowSpeedSerialDlg;

constexpr int32_t kSerialGroup = kGroupMeasureSetup;
constexpr uint32_t kThresholdsDialog = 703;
constexpr int32_t kLowSpeedFieldStyle = 4;
// Combos are as tall as their field: the list drops below it.
constexpr int32_t kLowSpeedComboHeight = 12;
// A single & in a button caption would mark a shortcut letter, so it is doubled to draw one. The
// line breaks take effect because the two setup buttons have the BS_MULTILINE style.
constexpr const char* kStartOfFrame = "Setup Trigger\n&& Thresholds\nStart Of Frame";
constexpr const char* kEndOfFrame = "Setup Trigger\n&& Thresholds\nEnd Of Frame";
constexpr const char* kStartCondition = "Setup Trigger\n&& Thresholds\nStart Condition";
constexpr const char* kStopCondition = "Setup Trigger\n&& Thresholds\nStop Condition";

// Several items overlap on purpose. The data rate shares its place with the chip select source
// (label at y 108, field at y 116), and the clock timeout shares its place with the chip select
// state (y 132 and 140). OnControlChanged must therefore never show both of such a pair, and an
// item moved here should be checked against each case there.
ui::DialogTemplate LowSpeedTemplate() {
  const DWORD v = WS_VISIBLE;
  const DWORD combo = v | WS_TABSTOP | CBS_DROPDOWNLIST | WS_VSCROLL;
  const DWORD field = v | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
  const DWORD push = v | WS_TABSTOP | BS_PUSHBUTTON | BS_MULTILINE;
  const DWORD radio = v | BS_AUTORADIOBUTTON;
  const int32_t h = kLowSpeedComboHeight;
  ui::DialogTemplate t;
  t.cx = 181;
  t.cy = 230;
  t.caption = "Low Speed Serial Data";
  t.items = {
      {WC_BUTTON, "Source Setup", Dlg::kSourceGroupId, v | BS_GROUPBOX, 0, 4, 27, 117, 154},
      {WC_STATIC, "Data Source", Dlg::kDataLabelId, v, 0, 10, 36, 60, 8},
      {WC_COMBOBOX, "", Dlg::kDataSourceId, combo, 0, 10, 44, 92, h},
      {WC_STATIC, "Chip Select Source", Dlg::kChipSelectLabelId, v, 0, 10, 108, 70, 8},
      {WC_COMBOBOX, "", Dlg::kChipSelectId, combo, 0, 10, 116, 92, h},
      {WC_STATIC, "Clock Timeout", Dlg::kTimeoutLabelId, v, 0, 10, 132, 60, 8},
      {WC_EDIT, "", Dlg::kTimeoutId, field, 0, 10, 140, 92, 14},
      {WC_STATIC, "Clock Idle State", Dlg::kIdleLabelId, v, 0, 10, 156, 60, 8},
      {WC_COMBOBOX, "", Dlg::kIdleId, combo, 0, 10, 164, 92, h},
      {WC_STATIC, "Clock Source", Dlg::kClockLabelId, v, 0, 10, 60, 60, 8},
      {WC_COMBOBOX, "", Dlg::kClockSourceId, combo, 0, 10, 68, 92, h},
      {WC_STATIC, "Serial Standard", Dlg::kStandardLabelId, v, 0, 4, 4, 60, 8},
      {WC_COMBOBOX, "", Dlg::kStandardId, combo, 0, 4, 12, 117, h},
      {WC_STATIC, "Clock Edge Dir", Dlg::kEdgeLabelId, v, 0, 10, 84, 60, 8},
      {WC_COMBOBOX, "", Dlg::kEdgeId, combo, 0, 10, 92, 92, h},
      {WC_STATIC, "Chip Select State", Dlg::kSelectStateLabelId, v, 0, 10, 132, 70, 8},
      {WC_COMBOBOX, "", Dlg::kSelectStateId, combo, 0, 10, 140, 92, h},
      {WC_STATIC, "Nominal Data Rate", Dlg::kRateLabelId, v, 0, 10, 108, 70, 8},
      {WC_EDIT, "", Dlg::kRateId, field, 0, 10, 116, 92, 14},
      {WC_BUTTON, "Thresholds...", Dlg::kThresholdsId, v | WS_TABSTOP | BS_OWNERDRAW | BS_MULTILINE,
       0, 124, 167, 54, 14},
      {WC_BUTTON, "Display Decode", Dlg::kDecodeId, v | WS_TABSTOP | BS_AUTOCHECKBOX, 0, 4, 184, 66,
       10},
      {WC_BUTTON, kStartCondition, Dlg::kStartId, push, 0, 124, 44, 54, 30},
      {WC_BUTTON, kStopCondition, Dlg::kStopId, push, 0, 124, 79, 54, 30},
      {WC_BUTTON, "Display Format", Dlg::kFormatGroupId, v | BS_GROUPBOX, 0, 76, 184, 71, 43},
      {WC_BUTTON, "Hexadeicmal", Dlg::kFormatId, radio | WS_GROUP | WS_TABSTOP, 0, 83, 195, 56, 10},
      {WC_BUTTON, "Decimal", 26680, radio, 0, 83, 205, 56, 10},
      {WC_BUTTON, "Binary", 26681, radio, 0, 83, 215, 56, 10},
      {WC_STATIC, "Word Size", Dlg::kWordSizeLabelId, v, 0, 17, 198, 40, 8},
      {WC_EDIT, "", Dlg::kWordSizeId, field, 0, 17, 206, 34, 14},
      {WC_BUTTON, "Close", IDOK, v | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 124, 4, 54, 14},
      {WC_BUTTON, "Help", 32300, v | WS_TABSTOP, 0, 124, 20, 37, 14},
      {WC_BUTTON, "?", 32301, v | WS_TABSTOP, 0, 162, 20, 16, 14},
  };
  return t;
}

// Reads the value stored in the settings, not what a combo displays, so the layout follows the
// settings even before the user has touched a control.
int32_t SerialValue(int32_t id) { return GetOneOfNValue(FindControl(kSerialGroup, id)); }

// Switches between live and hidden only; the one control that can be greyed, the decode check box,
// is handled apart.
void ShowAll(std::initializer_list<CScopeCtrl*> controls, bool shown) {
  for (CScopeCtrl* c : controls) c->Show(shown ? kShowLive : kShowHidden);
}

}  // namespace low_speed_serial_dlg

CLowSpeedSerialDlg::CLowSpeedSerialDlg(HWND parent)
    : CScopeDlg(kLowSpeedSerialDialogId, parent),
      timeout_(low_speed_serial_dlg::kLowSpeedFieldStyle),
      rate_(low_speed_serial_dlg::kLowSpeedFieldStyle),
      thresholds_(CScopeButton::kCaptionFixed),
      start_(CScopeButton::kCaptionFixed),
      stop_(CScopeButton::kCaptionFixed),
      format_(1),
      wordSize_(low_speed_serial_dlg::kLowSpeedFieldStyle) {
  SetTemplate(low_speed_serial_dlg::LowSpeedTemplate());
  // Ties each control member to the template item with the same id. The last number is 0 for the
  // labels, the group boxes and the Thresholds button, and 1 for the controls that hold a setting
  // and the two setup buttons. The radio buttons have one row between them, under the id of the
  // first.
  const sDlgCtrlEntry rows[] = {
      {&sourceGroup_, kSourceGroupId, 0},    {&dataLabel_, kDataLabelId, 0},
      {&dataSource_, kDataSourceId, 1},      {&chipSelectLabel_, kChipSelectLabelId, 0},
      {&chipSelect_, kChipSelectId, 1},      {&timeoutLabel_, kTimeoutLabelId, 0},
      {&timeout_, kTimeoutId, 1},            {&idleLabel_, kIdleLabelId, 0},
      {&idle_, kIdleId, 1},                  {&clockLabel_, kClockLabelId, 0},
      {&clock_, kClockSourceId, 1},          {&standardLabel_, kStandardLabelId, 0},
      {&standard_, kStandardId, 1},          {&edgeLabel_, kEdgeLabelId, 0},
      {&edge_, kEdgeId, 1},                  {&selectStateLabel_, kSelectStateLabelId, 0},
      {&selectState_, kSelectStateId, 1},    {&rateLabel_, kRateLabelId, 0},
      {&rate_, kRateId, 1},                  {&thresholds_, kThresholdsId, 0},
      {&decode_, kDecodeId, 1},              {&start_, kStartId, 1},
      {&stop_, kStopId, 1},                  {&formatGroup_, kFormatGroupId, 0},
      {&format_, kFormatId, 1},              {&wordSizeLabel_, kWordSizeLabelId, 0},
      {&wordSize_, kWordSizeId, 1},          {}};
  SetControlTable(rows);
  SetDefaultPosition(kDefaultX, kDefaultY);
}

BOOL CLowSpeedSerialDlg::OnInitDialog() {
  // The base sets the dialog up first; the steps below work on its controls.
  CScopeDlg::OnInitDialog();
  thresholds_.SetDialogToOpen(low_speed_serial_dlg::kThresholdsDialog, cDlgMgr::kModeless, 0, 0);
  // The null argument passes the filter in OnControlChanged, so the first layout is made from the
  // stored settings without any change by the user.
  OnControlChanged(nullptr);
  return TRUE;
}

// Answers a show state and leaves the control alone; the caller passes it to Show. The check box
// is live only when at least two of the setting's choices are allowed now, since with fewer there
// is nothing to switch between: if both on and off are allowed the count is 2 and it is live, if
// only off is allowed the count is 1 and it is greyed.
int32_t CLowSpeedSerialDlg::UpdateDecodeCheckState() {
  const sControl* record = FindControl(low_speed_serial_dlg::kSerialGroup, serial_id::kLowSpeedDecode);
  const sOneOfNValue* v = RecordChoices(record);
  int32_t allowed = 0;
  // A setting without a list of choices leaves the count at 0, which also greys the box.
  if (v)
    for (int32_t i = 0; i < v->count; ++i) allowed += ChoiceAllowed(*v, v->entries[i].value) ? 1 : 0;
  return allowed < 2 ? kShowGreyed : kShowLive;
}

void CLowSpeedSerialDlg::OnControlChanged(CScopeCtrl* changed) {
  using low_speed_serial_dlg::ShowAll;
  // Only the standard and the chip select source affect the layout, so a change of any other
  // control ends here. A new control that affects the layout has to be added to this test.
  if (changed && changed != &standard_ && changed != &chipSelect_) return;
  const bool spi = low_speed_serial_dlg::SerialValue(serial_id::kStandard) == kLowSpeedSpi;
  // The chip select setting is read whatever the standard is, so it may name a source while
  // another standard is in use. The tests below combine it with spi for that reason.
  const bool selected = low_speed_serial_dlg::SerialValue(serial_id::kChipSelect) != kNoChipSelect;
  ShowAll({&standardLabel_, &standard_, &sourceGroup_, &dataLabel_, &dataSource_, &thresholds_,
           &start_, &formatGroup_, &format_, &clockLabel_, &clock_},
          true);
  decode_.Show(UpdateDecodeCheckState());
  // The data rate stays hidden in every case; shown under SPI, it would lie over the chip select
  // source.
  ShowAll({&rateLabel_, &rate_}, false);
  ShowAll({&chipSelectLabel_, &chipSelect_, &edgeLabel_, &edge_, &wordSizeLabel_, &wordSize_}, spi);
  // This call and the next exclude each other. With SPI and a chip select the state combo appears;
  // with SPI and no chip select the timeout and idle state take its place; with another standard
  // both sets are hidden.
  ShowAll({&selectStateLabel_, &selectState_}, spi && selected);
  ShowAll({&timeoutLabel_, &timeout_, &idleLabel_, &idle_}, spi && !selected);
  // The second button is hidden only for SPI without a chip select, the case in which the clock
  // timeout is shown instead.
  stop_.Show(!spi || selected ? kShowLive : kShowHidden);
  // The same two buttons serve all standards, so their captions are set anew each time: frames for
  // SPI, start and stop conditions otherwise.
  start_.SetText(spi ? low_speed_serial_dlg::kStartOfFrame : low_speed_serial_dlg::kStartCondition);
  stop_.SetText(spi ? low_speed_serial_dlg::kEndOfFrame : low_speed_serial_dlg::kStopCondition);
}
