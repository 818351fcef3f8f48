/*
 * Builds one dialog that takes a different shape for each measurement kind. The template holds the
 * groups of all kinds on top of each other; SetLayout, SetPicture and SetMeasurementName record
 * what is being set up, and before the window exists they only store it. Layout then shows the
 * groups of the kind, binds the sources, applies the rules of the type and lets StackGroups pile
 * up the visible groups and fit the window. Controls belong to items_ and are found by id through
 * Item. Setting changes arrive in OnControlChanged, which decides whether colours, marker or
 * layout are redone.
 */
#include "gui/meas_src_dlg.h"

#include <algorithm>
#include <initializer_list>

#include "display/display_manager.h"
#include "gui/dlg_mgr.h"
#include "gui/scope_continuous.h"
#include "gui/scope_controls.h"
#include "measure/meas_definitions.h"
#include "platform/ui/controls.h"
#include "platform/ui/window.h"
#include "settings/control.h"
#include "settings/control_db.h"
#include "settings/control_values.h"
#include "settings/marker_modes.h"
#include "settings/marker_positions.h"
#include "settings/palette.h"
#include "settings/settings_bracket.h"

namespace meas_src_dlg {

using Dlg = CMeasSrcDlg;

constexpr const char* kTitle = "Enter Measurement Info";
constexpr const char* kDefaultName = "Measurement";

// The settings the dialog reads itself (group 35, and the front panel's source (43, 25)).
constexpr int32_t kSource1 = 46, kEditSource1 = 6, kInternalSource = 5, kSource2 = 7;
constexpr int32_t kFrontPanelGroup = 43, kFrontPanelSource = 25;
constexpr int32_t kN = 69, kPeakLevel = 51;
constexpr int32_t kIdealClockMode = 107, kRecoveryMethod = 121, kFixedClockMode = 129;
// N below this greys "Start Cycle".
constexpr int32_t kSmallestNWithStart = 3;
// The ideal clock modes and the recovery method that let the loop bandwidth be typed.
constexpr int32_t kConstantClock = 1, kVariableClock = 2, kFirstOrderRecovery = 0;
// The types with their own "Ideal Frequency" texts, and those whose sources are data and clock.
constexpr int32_t kClockTieType = 153, kDataTieType = 154;
constexpr int32_t kSetupTimeType = 158, kHoldTimeType = 161;
constexpr uint32_t kSecondPeakFlag = 0x10;
// The "High Speed Serial Data" dialog, which sets the ideal frequency itself while it is open.
constexpr int32_t kHighSpeedSerialDialog = 828;
// The picture's colours: the sources draw in 54 and 64; palette entries 65 and 66 take theirs.
constexpr int32_t kSource1PictureColour = 54, kSource2PictureColour = 64;
constexpr int32_t kSource1Colour = 65, kSource2Colour = 66;

constexpr int32_t kSourceCountForTwo = 2;
// The value fields' text and background (as the other dialogs' fields).
constexpr int32_t kValueFieldText = 53, kValueFieldBack = 32;

// The layouts: kind, source-1 binding, the groups below the "Measurement" group (the source
// sections marked by the edge groups, which their flags keep or drop), the source-2 list.
struct sKindLayout {
  int32_t kind;
  int32_t source1;  // 0: the list is hidden
  // When true, the source count decides: from two sources on, the second list and second edges may
  // appear and source 1 is bound to setting 6 instead of 46.
  bool twoSourcesBySourceCount;
  // When true, the second source list is shown whatever the source count is.
  bool source2Shown;
  // The order here is the order from top to bottom in the dialog, since PlacedGroups keeps it and
  // StackGroups follows it.
  std::initializer_list<int32_t> groups;
};
const sKindLayout kKinds[] = {
    {1, kSource1, true, false, {Dlg::kGroupEdges1, Dlg::kGroupEdges2}},
    {2, kEditSource1, false, true, {Dlg::kGroupEdges1, Dlg::kGroupTo, Dlg::kGroupEdges2}},
    {3, kSource1, false, false, {Dlg::kGroupEdges1, Dlg::kGroupArea}},
    {4, kSource1, false, false, {Dlg::kGroupEdges1, Dlg::kGroupArea, Dlg::kGroupRmsType}},
    {5, kSource1, false, false, {Dlg::kGroupEdges1, Dlg::kGroupJitterType}},
    {6, kSource1, false, false, {Dlg::kGroupEdges1, Dlg::kGroupReadout}},
    {7, kSource1, false, false, {Dlg::kGroupEdges1, Dlg::kGroupNCycle}},
    {8, kSource1, false, false, {Dlg::kGroupEdges1, Dlg::kGroupIdeal, Dlg::kGroupUnits}},
    {9, kSource1, false, false, {Dlg::kGroupEdges1, Dlg::kGroupPeak}},
    {10, kSource1, false, false, {Dlg::kGroupEdges1, Dlg::kGroupEye}},
    {11, kEditSource1, false, true, {Dlg::kGroupEdges1, Dlg::kGroupEdges2, Dlg::kGroupDeltaTime}},
};
// Returns null for a kind without a row; the dialog then shrinks to the "Measurement" group with
// the source lists hidden.
const sKindLayout* FindKind(int32_t kind) {
  for (const sKindLayout& k : kKinds)
    if (k.kind == kind) return &k;
  return nullptr;
}

// The members of each group (its box comes first, added by the layout itself).
const std::initializer_list<int32_t> kGroupMembers[Dlg::kGroupCount] = {
    {Dlg::kPictureId, Dlg::kNameId, Dlg::kSource1LabelId, Dlg::kSource1Id, Dlg::kSource2LabelId,
     Dlg::kSource2Id},
    {Dlg::kEdges1Id},
    {Dlg::kToId},
    {Dlg::kEdges2Id},
    {Dlg::kAreaId},
    {Dlg::kRmsTypeId},
    {Dlg::kJitterTypeId},
    {Dlg::kReadoutId},
    {Dlg::kNLabelId, Dlg::kNId, Dlg::kStartCycleLabelId, Dlg::kStartCycleId},
    {Dlg::kIdealClockId, Dlg::kAutomaticId, Dlg::kNominalLabelId, Dlg::kNominalId,
     Dlg::kSecondRateId, Dlg::kSeeSerialId, Dlg::kLoopBandwidthLabelId, Dlg::kLoopBandwidthId},
    {Dlg::kUnitsId},
    {Dlg::kPeakLevelLabelId, Dlg::kPeakLevelId, Dlg::kPeak1LabelId, Dlg::kPeak1Id,
     Dlg::kPeak2LabelId, Dlg::kPeak2Id},
    {Dlg::kEyeAfterLabelId, Dlg::kEyeAfterId, Dlg::kEyeStartLabelId, Dlg::kEyeStartId,
     Dlg::kEyeStopLabelId, Dlg::kEyeStopId},
    {Dlg::kFromEdgeLabelId, Dlg::kFromEdgeId, Dlg::kFromDirLabelId, Dlg::kFromDirId,
     Dlg::kFromLevelLabelId, Dlg::kFromLevelId, Dlg::kToEdgeLabelId, Dlg::kToEdgeId,
     Dlg::kToDirLabelId, Dlg::kToDirId, Dlg::kToLevelLabelId, Dlg::kToLevelId},
};
// Indexed by group number, like kGroupMembers, so a new group needs its entry at the same position
// in both arrays.
const char* const kGroupTitles[Dlg::kGroupCount] = {
    "Measurement",     "Edges",           "To",           "Edges",
    "Measurement Area", "RMS Type",       "Jitter Type",  "Readout",
    "NCycle Parameters", "Ideal Frequency", "Units",      "Peak Definition",
    "Eye Pattern Definition", "Delta Time Definition"};

// Box ids run consecutively from the first one, so a group number converts to its box id by
// addition and no table is needed.
int32_t BoxId(int32_t group) { return Dlg::kFirstGroupBoxId + group; }

// ---- the template (dialog units); every optional group starts under the "Measurement" group
// and is moved to its place by the layout.
constexpr int32_t kWidth = 200, kMargin = 4, kInner = 10;
constexpr int32_t kMeasurementHeight = 58;
constexpr int32_t kGroupsTop = kMargin + kMeasurementHeight + kMargin;
constexpr int32_t kRowHeight = 14;
// A list's selection field (its list drops below it).
constexpr int32_t kListHeight = 12;
// The radio buttons of a row, and those whose texts are longer ("Constant Freq Clock", "Entire
// Display").
constexpr int32_t kRadioWidth = 60, kWideRadioWidth = 88, kRadioGap = 2;

// All optional groups are created at the same top and overlap until StackGroups moves them. Every
// control that is not a follow-on radio button, apart from the picture, carries WS_GROUP, which
// ends the radio group before it.
ui::DialogTemplate MeasSrcTemplate() {
  const DWORD v = WS_VISIBLE;
  const DWORD box = v | BS_GROUPBOX | WS_GROUP;
  const DWORD label = v | WS_GROUP;
  const DWORD field = v | WS_TABSTOP | WS_BORDER | WS_GROUP;
  const DWORD list = v | WS_TABSTOP | CBS_DROPDOWNLIST | WS_GROUP;
  const DWORD leader = v | WS_TABSTOP | BS_AUTORADIOBUTTON | WS_GROUP;
  const DWORD radio = v | BS_AUTORADIOBUTTON;
  const DWORD button = v | WS_TABSTOP | BS_OWNERDRAW | WS_GROUP;
  const int32_t boxWidth = kWidth - 2 * kMargin;
  const int32_t y0 = kGroupsTop;
  // With the groups' top at 4 + 58 + 4 = 66, the rows start at 76, 90 and 104.
  const int32_t r1 = y0 + kInner, r2 = r1 + kRowHeight, r3 = r2 + kRowHeight;
  ui::DialogTemplate t;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
  t.cx = kWidth;
  t.cy = 200;
  t.caption = kTitle;
  auto groupBox = [&](int32_t group, int32_t height) {
    return ui::DialogItemTemplate{WC_BUTTON, kGroupTitles[group], BoxId(group), box, 0,
                                  kMargin, group == Dlg::kGroupMeasurement ? kMargin : y0,
                                  boxWidth, height};
  };
  // A two- or three-choice radio row (a button's width holds its text).
  auto radios = [&](std::initializer_list<std::pair<const char*, int32_t>> buttons,
                    int32_t width = kRadioWidth) {
    std::vector<ui::DialogItemTemplate> row;
    int32_t x = kInner;
    bool first = true;
    for (const auto& [text, id] : buttons) {
      // Only the first button starts a group and takes the tab stop. The buttons after it belong
      // to the same group, so Windows clears the others when one is chosen.
      row.push_back({WC_BUTTON, text, id, first ? leader : radio, 0, x, r1, width, 10});
      // With the default width the buttons stand at 10, 72 and 134; with the wide one, at 10 and
      // 100.
      x += width + kRadioGap;
      first = false;
    }
    return row;
  };
  t.items = {
      groupBox(Dlg::kGroupMeasurement, kMeasurementHeight),
      {WC_STATIC, "", Dlg::kPictureId, v, 0, kInner, 14, 32, 21},
      {WC_STATIC, kDefaultName, Dlg::kNameId, label, 0, 48, 14, 140, 8},
      {WC_STATIC, "Source", Dlg::kSource1LabelId, label, 0, 48, 26, 66, 8},
      {WC_COMBOBOX, "", Dlg::kSource1Id, list, 0, 48, 36, 66, kListHeight},
      {WC_STATIC, "Source 2", Dlg::kSource2LabelId, label, 0, 122, 26, 66, 8},
      {WC_COMBOBOX, "", Dlg::kSource2Id, list, 0, 122, 36, 66, kListHeight},
  };
  auto add = [&](std::vector<ui::DialogItemTemplate> more) {
    t.items.insert(t.items.end(), more.begin(), more.end());
  };
  // Box heights for one, two and three rows: 24, 38 and 52.
  const int32_t oneRow = kInner + 14, twoRows = oneRow + kRowHeight, threeRows = twoRows + kRowHeight;
  add({groupBox(Dlg::kGroupEdges1, oneRow)});
  add(radios({{"Rising", Dlg::kEdges1Id}, {"Falling", 25509}, {"Either", 26039}}));
  add({groupBox(Dlg::kGroupTo, oneRow)});
  add(radios({{"Next", Dlg::kToId}, {"Previous", 26042}}));
  add({groupBox(Dlg::kGroupEdges2, oneRow)});
  add(radios({{"Rising", Dlg::kEdges2Id}, {"Falling", 26040}, {"Either", 26041}}));
  add({groupBox(Dlg::kGroupArea, oneRow)});
  add(radios({{"Single Cycle", Dlg::kAreaId}, {"Entire Display", 25501}}, kWideRadioWidth));
  add({groupBox(Dlg::kGroupRmsType, oneRow)});
  add(radios({{"AC", Dlg::kRmsTypeId}, {"DC", 25502}}));
  add({groupBox(Dlg::kGroupJitterType, oneRow)});
  add(radios({{"RMS", Dlg::kJitterTypeId}, {"p-p", 25811}}));
  add({groupBox(Dlg::kGroupReadout, oneRow)});
  add(radios({{"Time", Dlg::kReadoutId}, {"Percent", 25813}}));
  add({groupBox(Dlg::kGroupNCycle, twoRows),
       {WC_STATIC, "N", Dlg::kNLabelId, label, 0, kInner, r1 + 2, 50, 8},
       {WC_EDIT, "", Dlg::kNId, field, 0, 70, r1, 70, 12},
       {WC_STATIC, "Start Cycle", Dlg::kStartCycleLabelId, label, 0, kInner, r2 + 2, 50, 8},
       {WC_EDIT, "", Dlg::kStartCycleId, field, 0, 70, r2, 70, 12}});
  add({groupBox(Dlg::kGroupIdeal, threeRows + kRowHeight)});
  add(radios({{"Constant Freq Clock", Dlg::kIdealClockId}, {"Variable Freq Clock", 26043}},
             kWideRadioWidth));
  // The two rate fields share one place, and the "See Serial Data Dialog" text lies over the same
  // row. LayoutIdealFrequency picks what is visible there for the two tie types, so moving one of
  // them means moving all three.
  add({{WC_BUTTON, "Automatic", Dlg::kAutomaticId, v | WS_TABSTOP | BS_AUTOCHECKBOX | WS_GROUP, 0,
        kInner, r2, 60, 10},
       {WC_STATIC, "Nominal Data Rate", Dlg::kNominalLabelId, label, 0, kInner, r3 + 2, 70, 8},
       {WC_EDIT, "", Dlg::kNominalId, field, 0, 84, r3, 70, 12},
       {WC_EDIT, "", Dlg::kSecondRateId, field, 0, 84, r3, 70, 12},
       {WC_STATIC, "See Serial Data Dialog", Dlg::kSeeSerialId, label, 0, kInner, r3 + 2, 100, 8},
       {WC_STATIC, "Loop Bandwidth", Dlg::kLoopBandwidthLabelId, label, 0, kInner,
        r3 + kRowHeight + 2, 70, 8},
       {WC_EDIT, "", Dlg::kLoopBandwidthId, field, 0, 84, r3 + kRowHeight, 70, 12}});
  add({groupBox(Dlg::kGroupUnits, oneRow)});
  add(radios({{"Second", Dlg::kUnitsId}, {"Unit Interval", 25814}}));
  add({groupBox(Dlg::kGroupPeak, threeRows),
       {WC_STATIC, "Peak Level", Dlg::kPeakLevelLabelId, label, 0, kInner, r1 + 2, 50, 8},
       {WC_EDIT, "", Dlg::kPeakLevelId, field, 0, 70, r1, 70, 12},
       {WC_STATIC, "Peak 1", Dlg::kPeak1LabelId, label, 0, kInner, r2 + 2, 50, 8},
       {WC_EDIT, "", Dlg::kPeak1Id, field, 0, 70, r2, 70, 12},
       {WC_STATIC, "Peak 2", Dlg::kPeak2LabelId, label, 0, kInner, r3 + 2, 50, 8},
       {WC_EDIT, "", Dlg::kPeak2Id, field, 0, 70, r3, 70, 12}});
  add({groupBox(Dlg::kGroupEye, threeRows),
       {WC_STATIC, "Start Measurement After", Dlg::kEyeAfterLabelId, label, 0, kInner, r1 + 2, 90, 8},
       {WC_EDIT, "", Dlg::kEyeAfterId, field, 0, 104, r1, 70, 12},
       {WC_STATIC, "Eye Window Start", Dlg::kEyeStartLabelId, label, 0, kInner, r2 + 2, 90, 8},
       {WC_EDIT, "", Dlg::kEyeStartId, field, 0, 104, r2, 70, 12},
       {WC_STATIC, "Eye Window Stop", Dlg::kEyeStopLabelId, label, 0, kInner, r3 + 2, 90, 8},
       {WC_EDIT, "", Dlg::kEyeStopId, field, 0, 104, r3, 70, 12}});
  // The two edge blocks start one title row lower than usual, at 86 and 114. The last field ends
  // at 114 + 12 + 12 = 138, inside a box that reaches from 66 to 66 + 76 = 142.
  const int32_t d1 = r1 + 10, d3 = r3 + 10;
  add({groupBox(Dlg::kGroupDeltaTime, threeRows + 2 * kInner + kMargin),
       {WC_STATIC, "Direction", Dlg::kFromDirLabelId, label, 0, 66, r1, 56, 8},
       {WC_STATIC, "Threshold", Dlg::kFromLevelLabelId, label, 0, 126, r1, 56, 8},
       {WC_STATIC, "From Edge #", Dlg::kFromEdgeLabelId, label, 0, kInner, d1 + 2, 50, 8},
       {WC_EDIT, "", Dlg::kFromEdgeId, field, 0, kInner, d1 + 12, 50, 12},
       // (35, 38) holds the edge's direction and (35, 37) its level (as do 39 and 41 of the
       // "To" edge): each list stands under the title of what it holds.
       {WC_COMBOBOX, "", Dlg::kFromDirId, list, 0, 126, d1 + 12, 56, kListHeight},
       {WC_COMBOBOX, "", Dlg::kFromLevelId, list, 0, 66, d1 + 12, 56, kListHeight},
       {WC_STATIC, "Direction", Dlg::kToDirLabelId, label, 0, 66, d3, 56, 8},
       {WC_STATIC, "Threshold", Dlg::kToLevelLabelId, label, 0, 126, d3, 56, 8},
       {WC_STATIC, "To Edge #", Dlg::kToEdgeLabelId, label, 0, kInner, d3 + 2, 50, 8},
       {WC_EDIT, "", Dlg::kToEdgeId, field, 0, kInner, d3 + 12, 50, 12},
       {WC_COMBOBOX, "", Dlg::kToDirId, list, 0, 126, d3 + 12, 56, kListHeight},
       {WC_COMBOBOX, "", Dlg::kToLevelId, list, 0, 66, d3 + 12, 56, kListHeight}});
  // Only a starting height: StackGroups moves the standard buttons below the last visible group
  // and keeps their horizontal places.
  const int32_t buttons = 180;
  add({{WC_BUTTON, "OK", IDOK, button | BS_DEFPUSHBUTTON, 0, kMargin, buttons, 44, 14},
       {WC_BUTTON, "Cancel", IDCANCEL, button, 0, 52, buttons, 44, 14},
       {WC_BUTTON, "Help", Dlg::kHelpId, button, 0, 100, buttons, 30, 14},
       {WC_BUTTON, "?", Dlg::kContextHelpId, button, 0, 132, buttons, 14, 14}});
  return t;
}

// A null record matches nothing, so callers can pass on what they were given without a test.
bool IsControl(const sControl* record, int32_t group, int32_t id) {
  return record != nullptr && record->group == group && record->id == id;
}

int32_t Setting(int32_t id) { return GetControlInt(kGroupMeasureSetup, id); }

// Without a dialog manager the serial dialog counts as closed, and the "Ideal Frequency" group
// stays available.
bool HighSpeedSerialOpen() { return g_pDlgMgr != nullptr && g_pDlgMgr->IsDialogOpen(kHighSpeedSerialDialog); }

}  // namespace meas_src_dlg

using namespace meas_src_dlg;

CMeasSrcDlg::CMeasSrcDlg() : CScopeDlg(kMeasurementSetupDialog, HWND()), picture_(kMeasSetupPictureBitmap) {
  SetTemplate(MeasSrcTemplate());
  name_ = kDefaultName;
  const auto title = [] { return std::make_unique<CScopeTitle>(); };
  // The value fields in the instrument's field colours (the field's own defaults are the
  // system's static colours, which this screen's palette does not hold).
  const auto number = [] {
    auto field = std::make_unique<CScopeContinuous>();
    field->SetTextColor(kValueFieldText);
    field->SetBkColor(kValueFieldBack, true);
    return field;
  };
  const auto combo = [] { return std::make_unique<CScopeComboBox>(); };
  const auto radioGroup = [] { return std::make_unique<CScopeRadio>(); };
  for (int32_t g = 0; g < kGroupCount; ++g) Add(BoxId(g), std::make_unique<CScopeGroupTitle>());
  Add(kNameId, title());
  for (int32_t id : {kSource1LabelId, kSource2LabelId, kNLabelId, kStartCycleLabelId, kNominalLabelId,
                     kSeeSerialId, kLoopBandwidthLabelId, kPeakLevelLabelId, kPeak1LabelId,
                     kPeak2LabelId, kEyeAfterLabelId, kEyeStartLabelId, kEyeStopLabelId,
                     kFromEdgeLabelId, kToEdgeLabelId, kFromDirLabelId, kToDirLabelId,
                     kFromLevelLabelId, kToLevelLabelId})
    Add(id, title());
  // The source list and the two edge groups are also kept as plain pointers, because they are
  // compared and redrawn often. items_ still owns them, so they must not be deleted through these
  // pointers.
  source1_ = static_cast<CScopeComboBox*>(Add(kSource1Id, combo()));
  for (int32_t id : {kSource2Id, kFromDirId, kFromLevelId, kToDirId, kToLevelId}) Add(id, combo());
  for (int32_t id : {kNId, kStartCycleId, kNominalId, kSecondRateId, kLoopBandwidthId, kPeakLevelId,
                     kPeak1Id, kPeak2Id, kEyeAfterId, kEyeStartId, kEyeStopId, kFromEdgeId, kToEdgeId})
    Add(id, number());
  for (int32_t id : {kAreaId, kRmsTypeId, kJitterTypeId, kReadoutId, kToId, kIdealClockId, kUnitsId})
    Add(id, radioGroup());
  edges1_ = static_cast<CScopeRadio*>(Add(kEdges1Id, radioGroup()));
  edges2_ = static_cast<CScopeRadio*>(Add(kEdges2Id, radioGroup()));
  Add(kAutomaticId, std::make_unique<CScopeCheck>());
  std::vector<sDlgCtrlEntry> rows;
  rows.push_back({&picture_, kPictureId, 0});
  // The table is built from items_, so a control gets its row simply by being added above. The
  // last column is 1 for the ids that IsBoundItemId accepts and 0 for the rest; the picture is a
  // member outside items_ and gets its own row.
  for (const sItem& item : items_) rows.push_back({item.control.get(), item.id, IsBoundItemId(item.id) ? 1 : 0});
  // The table is passed on without a length, so this empty row has to stay last.
  rows.push_back({});
  SetControlTable(rows.data());
}

CMeasSrcDlg::~CMeasSrcDlg() = default;

// The returned pointer stays valid when items_ grows: the vector moves its unique_ptr entries, not
// the controls they own.
CScopeCtrl* CMeasSrcDlg::Add(int32_t id, std::unique_ptr<CScopeCtrl> control) {
  items_.push_back({id, std::move(control)});
  return items_.back().control.get();
}

// A control is found by its own id or by another id it claims through OwnsItem, which lets one
// radio control answer for several buttons. An unknown id gives null. The picture is tested first
// because it is not in items_.
CScopeCtrl* CMeasSrcDlg::Item(int32_t id) const {
  if (id == kPictureId) return const_cast<CScopePicture*>(&picture_);
  for (const sItem& item : items_)
    if (item.id == id || item.control->OwnsItem(id)) return item.control.get();
  return nullptr;
}

CScopeCtrl* CMeasSrcDlg::GroupBox(int32_t group) const {
  return group >= 0 && group < kGroupCount ? Item(BoxId(group)) : nullptr;
}

// Ids without a control are passed over, so the layout can work through whole lists of ids without
// testing each one.
void CMeasSrcDlg::ShowItem(int32_t id, int32_t state) {
  if (CScopeCtrl* c = Item(id)) c->Show(state);
}

void CMeasSrcDlg::LabelItem(int32_t id, const char* text) {
  if (CScopeCtrl* c = Item(id)) c->SetText(text);
}

BOOL CMeasSrcDlg::OnInitDialog() {
  // The first size is the template's, taken before the first layout fits the dialog.
  if (firstSize_.cx == 0 && Hwnd()) {
    RECT r{};
    ui::GetWindowRect(Hwnd(), &r);
    // This is the outer size, frame included, because StackGroups hands the width to SetWindowPos,
    // which also counts the frame. Later openings skip this, since the height has been fitted to
    // some layout by then.
    firstSize_ = SIZE{r.right - r.left, r.bottom - r.top};
  }
  return CScopeDlg::OnInitDialog();
}

// A null name brings back the default text. The same name again returns early and saves a full
// layout.
void CMeasSrcDlg::SetMeasurementName(const char* name) {
  const std::string next = name ? name : kDefaultName;
  if (next == name_) return;
  name_ = next;
  if (Hwnd()) Layout();
}

// A bitmapId of 0 keeps the picture and its type and only refreshes the source colours;
// OnControlChanged uses it that way.
void CMeasSrcDlg::SetPicture(int32_t bitmapId, int32_t type) {
  // Every type shows the same picture here, so the same id again still names the type.
  const bool changed = bitmapId != 0 && bitmapId != pictureId_;
  if (bitmapId != 0) {
    pictureId_ = bitmapId;
    pictureType_ = type;
  }
  if (!Hwnd()) return;
  // The bitmap anew (its own colours) before the sources' colours go into it.
  if (changed)
    picture_.SetBitmap(pictureId_, false);
  else
    picture_.ReloadBitmap(false);
  // The signal's colour is copied into a palette entry reserved for the picture, and the picture's
  // pixels are switched to that entry. The switch uses up the pixels of colour 54, so without the
  // reload above a later call would find none to replace.
  g_ScopePalette.CopyColor(kSource1Colour, GetSignalColorIndex(Setting(kSource1)));
  picture_.ReplaceColor(kSource1PictureColour, kSource1Colour);
  // Type 0 means that no type has been named yet, so it is excluded before the type is looked up.
  if (pictureType_ != 0 && IsTwoSourceMeasurement(pictureType_)) {
    g_ScopePalette.CopyColor(kSource2Colour, GetSignalColorIndex(Setting(kSource2)));
    picture_.ReplaceColor(kSource2PictureColour, kSource2Colour);
  }
  picture_.Redraw();
}

// Bit 1 of flags allows the first edge group and bit 2 the second. A negative sourceCount hides
// the source 1 list.
void CMeasSrcDlg::SetLayout(int32_t kind, int32_t flags, int32_t sourceCount) {
  kind_ = kind;
  flags_ = flags;
  sourceCount_ = sourceCount;
  if (Hwnd()) Layout();
}

// Several settings lead to the one source 1 list, because Layout binds it to setting 46 or 6
// depending on kind and source count. A record that belongs to none of these controls gives null.
CScopeCtrl* CMeasSrcDlg::GetControlForRecord(sControl* record) {
  if (IsControl(record, kGroupMeasureSetup, kInternalSource) ||
      IsControl(record, kGroupMeasureSetup, kEditSource1) ||
      IsControl(record, kGroupMeasureSetup, kSource1) ||
      IsControl(record, kFrontPanelGroup, kFrontPanelSource))
    return source1_;
  if (IsControl(record, kGroupMeasureSetup, kN)) return Item(kNId);
  return nullptr;
}

// Gives the general marker the measurement's source and peak level, then switches it on, so that
// both are in place when it appears. If the level control does not exist, only the level is left
// out. OnStdButton switches the marker off again.
void CMeasSrcDlg::PointMarkerAtMeasurement() {
  UiSetControlById(kGroupMarkers, kMarkerGeneralSourceId, Setting(kSource1));
  if (sControl* level = FindControl(kGroupMarkers, kMarkerGeneralLevel))
    UiSetControlDouble(level, GetControlDouble(kGroupMeasureSetup, kPeakLevel));
  UiSetControlById(kGroupMarkers, kMarkerGeneralStateId, 1);
}

// A null control stands for a refresh of the whole dialog. Edge and source changes recolour the
// picture and redraw both edge groups, whose pointers may still be null.
void CMeasSrcDlg::OnControlChanged(CScopeCtrl* changed) {
  const bool edges = changed != nullptr && (changed == edges1_ || changed == edges2_);
  // A new source recolours the picture as a new edge choice does.
  const bool source = changed != nullptr && (changed == source1_ || changed == Item(kSource2Id));
  if (changed == nullptr || edges || source) {
    SetPicture(0, 0);
    if (edges1_) edges1_->Redraw();
    if (edges2_) edges2_->Redraw();
  }
  if (GetOpenState() == kStateModeless || changed != nullptr) {
    // Reached with null only in the modeless state; in another state a refresh goes straight to
    // Layout and leaves the marker alone.
    if (changed == nullptr) PointMarkerAtMeasurement();
    // Only these three controls change which items are visible or greyed: N governs "Start Cycle",
    // the clock choice and "Automatic" govern the ideal frequency items. Other changes end here
    // and avoid moving the whole dialog.
    if (changed != nullptr && changed != Item(kNId) && changed != Item(kIdealClockId) &&
        changed != Item(kAutomaticId))
      return;
  }
  Layout();
}

// Returns the visible groups from top to bottom, with "Measurement" always first. Kind 1 with
// flags 3 gives one edge group for one source and two for two sources. Kind 2 with flags 3 gives
// Edges, To, Edges whatever the count, because it does not decide by source count.
std::vector<int32_t> CMeasSrcDlg::PlacedGroups() const {
  std::vector<int32_t> placed{kGroupMeasurement};
  const sKindLayout* k = FindKind(kind_);
  if (k == nullptr) return placed;
  const bool twoSources = !k->twoSourcesBySourceCount || sourceCount_ >= kSourceCountForTwo;
  for (int32_t g : k->groups) {
    if (g == kGroupEdges1 && (flags_ & 1) == 0) continue;
    if (g == kGroupEdges2 && ((flags_ & 2) == 0 || !twoSources)) continue;
    if (g == kGroupIdeal && HighSpeedSerialOpen()) continue;
    placed.push_back(g);
  }
  return placed;
}

// The order matters. Whole groups are shown or hidden first, then single items are hidden, greyed
// or relabelled on top of that, and the stacking comes last because it needs the final list of
// groups. A rule placed before the group loop would be overwritten by it.
void CMeasSrcDlg::Layout() {
  const sKindLayout* k = FindKind(kind_);
  const std::vector<int32_t> placed = PlacedGroups();
  // Every optional group hidden, the named ones shown.
  for (int32_t g = kGroupEdges1; g < kGroupCount; ++g) {
    const bool shown = std::find(placed.begin(), placed.end(), g) != placed.end();
    const int32_t state = shown ? kShowLive : kShowHidden;
    ShowItem(BoxId(g), state);
    for (int32_t id : kGroupMembers[g]) ShowItem(id, state);
  }
  // The sources.
  const bool twoByCount = sourceCount_ >= kSourceCountForTwo;
  LabelItem(kSource1LabelId, twoByCount ? "Source 1" : "Source");
  int32_t source1 = k ? k->source1 : 0;
  // Kind 1 with one source edits setting 46; with two sources it edits 6, as kinds 2 and 11 do
  // from their table rows.
  if (k && k->twoSourcesBySourceCount && twoByCount) source1 = kEditSource1;
  if (k && k->kind == 2) LabelItem(kSource1LabelId, "From Source 1");
  if (k == nullptr) LabelItem(kSource1LabelId, "");
  // A kind without a row has source1 = 0, so the list is bound to no record and the next line
  // hides it.
  source1_->BindControlRecord(source1 ? FindControl(kGroupMeasureSetup, source1) : nullptr, true);
  source1_->Show(source1 == 0 || sourceCount_ < 0 ? kShowHidden : kShowLive);
  const bool source2 = k && (k->source2Shown || (k->twoSourcesBySourceCount && twoByCount));
  ShowItem(kSource2LabelId, source2 ? kShowLive : kShowHidden);
  ShowItem(kSource2Id, source2 ? kShowLive : kShowHidden);
  LabelItem(kNameId, name_.c_str());
  LabelItem(kSource2LabelId, "Source 2");
  // Comes after the general labels so that these two types replace them, whatever the kind has
  // set.
  if (pictureType_ == kSetupTimeType || pictureType_ == kHoldTimeType) {
    LabelItem(kSource1LabelId, "Data");
    LabelItem(kSource2LabelId, "Clock");
  }
  // The groups' own rules.
  if (kind_ == 7 && Setting(kN) < kSmallestNWithStart) {
    // N = 2 greys the start cycle and N = 3 leaves it live. No else branch is needed, because the
    // group loop above has just made both items live.
    ShowItem(kStartCycleLabelId, kShowGreyed);
    ShowItem(kStartCycleId, kShowGreyed);
  }
  if (kind_ == 9) {
    // The type is checked before GetMeasDef looks it up, since no valid type may have been set
    // yet. Without a definition the second peak stays hidden.
    const bool second = IsValidMeasType(pictureType_) && (GetMeasDef(pictureType_).flags & kSecondPeakFlag);
    ShowItem(kPeak2LabelId, second ? kShowLive : kShowHidden);
    ShowItem(kPeak2Id, second ? kShowLive : kShowHidden);
  }
  LayoutIdealFrequency(std::find(placed.begin(), placed.end(), kGroupIdeal) != placed.end());
  if (edges1_) edges1_->UpdateFromRecord();
  if (edges2_) edges2_->UpdateFromRecord();
  StackGroups(placed);
}

// Refines what the group loop has shown, according to the tie type, the clock mode and the
// recovery method. It has to run on each layout, because the loop makes all the items live again.
void CMeasSrcDlg::LayoutIdealFrequency(bool shown) {
  const int32_t rest[] = {kSecondRateId, kNominalId, kNominalLabelId, kLoopBandwidthLabelId,
                          kLoopBandwidthId, kAutomaticId, kIdealClockId, kSeeSerialId};
  if (!shown) {
    for (int32_t id : rest) ShowItem(id, kShowHidden);
    return;
  }
  const int32_t mode = Setting(kIdealClockMode);
  const bool fixed = Setting(kFixedClockMode) != 0;
  // A fixed clock greys the nominal rate, so its value can still be read but not edited.
  const int32_t nominal = fixed ? kShowGreyed : kShowLive;
  ShowItem(kAutomaticId, mode == kVariableClock ? kShowHidden : kShowLive);
  CScopeCtrl* box = GroupBox(kGroupIdeal);
  // Title and label go back to their general texts first, or a layout for another type would leave
  // its own wording behind.
  box->SetText(kGroupTitles[kGroupIdeal]);
  LabelItem(kNominalLabelId, "Nominal Data Rate");
  if (pictureType_ == kClockTieType) {
    box->SetText("Ideal Clock Frequency");
    LabelItem(kNominalLabelId, "Nominal Clock Frequency");
    for (int32_t id : {kIdealClockId, kSecondRateId, kLoopBandwidthLabelId, kLoopBandwidthId, kSeeSerialId})
      ShowItem(id, kShowHidden);
    ShowItem(kNominalLabelId, nominal);
    ShowItem(kNominalId, nominal);
  } else if (pictureType_ == kDataTieType) {
    // Data types use the second rate field, so the nominal field in the same place is hidden. In
    // constant mode the rate is shown without a loop bandwidth; in variable mode with first-order
    // recovery both can be typed; in all other cases the reference to the serial dialog takes
    // their place.
    box->SetText("Ideal Data Rate");
    ShowItem(kIdealClockId, kShowLive);
    ShowItem(kNominalId, kShowHidden);
    const int32_t typed[] = {kNominalLabelId, kSecondRateId, kLoopBandwidthLabelId, kLoopBandwidthId};
    if (mode == kConstantClock) {
      ShowItem(kNominalLabelId, nominal);
      ShowItem(kSecondRateId, nominal);
      for (int32_t id : {kSeeSerialId, kLoopBandwidthLabelId, kLoopBandwidthId}) ShowItem(id, kShowHidden);
    } else if (mode == kVariableClock && Setting(kRecoveryMethod) == kFirstOrderRecovery) {
      for (int32_t id : typed) ShowItem(id, kShowLive);
      ShowItem(kSeeSerialId, kShowHidden);
    } else {
      for (int32_t id : typed) ShowItem(id, kShowHidden);
      ShowItem(kSeeSerialId, kShowLive);
    }
  }
}

// Works on window positions, so without a window it does nothing. y is the top of the next group
// and grows by each box height plus the gap.
void CMeasSrcDlg::StackGroups(const std::vector<int32_t>& groups) {
  if (!Hwnd()) return;
  int32_t y = 0;
  for (int32_t g : groups) {
    CScopeCtrl* box = GroupBox(g);
    if (g == kGroupMeasurement) {
      // The "Measurement" group never moves; its bottom edge gives the starting point, which is
      // why it must come first in the list.
      y = box->GetRect().bottom + kGroupGap;
      continue;
    }
    const int32_t dy = y - box->GetHomeRect().top;
    // Going back to the home position first makes dy an absolute offset, so repeated layouts do
    // not add up. If two boxes have their home top at 100 and the first stays there with height
    // 40, the second moves by 40 plus the gap.
    box->MoveHomePos();
    box->MoveBy(0, dy);
    // The members move by the same distance as their box, hidden ones included, so an item shown
    // later is already in its place.
    for (int32_t id : kGroupMembers[g]) {
      CScopeCtrl* c = Item(id);
      c->MoveHomePos();
      c->MoveBy(0, dy);
    }
    y = box->GetRect().bottom + kGroupGap;
  }
  // The standard buttons in a row below the last group; the dialog fits around them.
  int32_t bottom = y;
  // Only the height of each button changes. The tallest one sets the lower edge of the dialog, and
  // a button that does not exist is skipped.
  for (int32_t id : kStdButtonIds) {
    CScopeButton* b = StdButton(id);
    if (b == nullptr) continue;
    const RECT r = b->GetRect();
    b->MoveTo(r.left, y);
    bottom = std::max<int32_t>(bottom, y + (r.bottom - r.top));
  }
  RECT window{}, client{};
  ui::GetWindowRect(Hwnd(), &window);
  ui::GetClientRect(Hwnd(), &client);
  // SetWindowPos takes the outer size, while the groups are measured inside the client area, so
  // the caption and borders are added. A window 230 high with a client area of 200 adds 30.
  const int32_t frameHeight = (window.bottom - window.top) - (client.bottom - client.top);
  // The width is that of the first opening; the current width serves only if that was never
  // recorded.
  const int32_t width = firstSize_.cx > 0 ? firstSize_.cx : window.right - window.left;
  ui::SetWindowPos(Hwnd(), HWND(), 0, 0, width, bottom + kGroupGap + frameHeight,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// OK and Cancel both switch off the marker that PointMarkerAtMeasurement switched on and commit
// the change before the base class handles the button. Other buttons go straight to the base
// class, so asking for help leaves the marker as it is.
void CMeasSrcDlg::OnStdButton(CScopeButton* button, int32_t id) {
  if (id == IDOK || id == IDCANCEL) {
    UiSetControlById(kGroupMarkers, kMarkerGeneralStateId, 0);
    CommitSettingChange(1);
  }
  CScopeDlg::OnStdButton(button, id);
}
