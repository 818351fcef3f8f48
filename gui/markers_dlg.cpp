/*
 * Lays out the marker settings dialog and reshapes it for the marker mode in force. The
 * constructor gives the base class the template and a table tying members to item ids; opening the
 * dialog then measures the full-size window and calls OnControlChanged with null for the first
 * layout. Later changes go through the same method, which reads mode and sources from the
 * settings, switches item groups through ShowGroup and sets the height through FitToMode. shown_
 * and the measured sizes carry state between these calls, so they have to agree with the real
 * windows.
 */
#include "gui/markers_dlg.h"

#include <algorithm>
#include <initializer_list>

#include "gui/dlg_mgr.h"
#include "gui/grat_bottom_dlg.h"
#include "platform/ui/controls.h"
#include "platform/ui/window.h"
#include "settings/control.h"
#include "settings/control_db.h"
#include "settings/control_values.h"
#include "settings/marker_modes.h"
#include "settings/marker_positions.h"
#include "settings/settings_bracket.h"

namespace {

// The x positions' edits have arrows left and right of a middle button; the others plain arrows.
constexpr int32_t kMarkersTimeFieldStyle = 261;
constexpr int32_t kMarkersFieldStyle = 4;
// The height of a drop-down combo box includes its opened list, so 80 units fit in a 32-unit
// marker row: closed, the box takes up only its edit line.
constexpr int32_t kMarkersComboHeight = 80;
constexpr int32_t kBothMarkersOn = 3;

// Each level edit shares its place with the x edit of the same marker: both end at unit 195 (95 +
// 100 and 97 + 98). They overlap, so ShowGroup must leave only one of the two visible. WS_GROUP on
// the "Off" button starts the radio group and the one on source A's combo box ends it.
ui::DialogTemplate MarkersTemplate() {
  using Dlg = CMarkersDlg;
  const DWORD v = WS_VISIBLE;
  const DWORD field = v | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
  const DWORD radio = v | BS_AUTORADIOBUTTON;
  const DWORD combo = v | WS_TABSTOP | CBS_DROPDOWNLIST;
  const DWORD drawn = v | WS_TABSTOP | BS_OWNERDRAW;
  ui::DialogTemplate t;
  t.cx = 298;
  t.cy = 143;
  t.caption = "Markers Setup";
  t.items = {
      {WC_BUTTON, "Mode", Dlg::kModeGroupId, v | BS_GROUPBOX, 0, 4, 4, 95, 60},
      {WC_BUTTON, "Off", Dlg::kModeId, radio | WS_GROUP | WS_TABSTOP, 0, 10, 14, 80, 10},
      {WC_BUTTON, "Manual Placement", Dlg::kManualId, radio, 0, 10, 26, 80, 10},
      {WC_BUTTON, "Track Waveforms", Dlg::kTrackWaveformsId, radio, 0, 10, 38, 80, 10},
      {WC_BUTTON, "Track Measurements", Dlg::kTrackMeasurementsId, radio, 0, 10, 50, 84, 10},
      {WC_BUTTON, "Marker A          ", Dlg::kMarkerAGroupId, v | BS_GROUPBOX, 0, 4, 72, 291, 32},
      {WC_STATIC, "", Dlg::kPictureAId, v, 0, 42, 75, 15, 2},
      {WC_COMBOBOX, "", Dlg::kSourceAId, combo | WS_GROUP, 0, 11, 85, 70, kMarkersComboHeight},
      {WC_STATIC, "X", Dlg::kAxTitleId, v, 0, 87, 88, 6, 8},
      {WC_EDIT, "", Dlg::kAxId, field, 0, 95, 85, 100, 14},
      {WC_STATIC, "Y", Dlg::kAxLevelTitleId, v, 0, 87, 88, 6, 8},
      {WC_EDIT, "", Dlg::kAxLevelId, field, 0, 97, 85, 98, 14},
      {WC_STATIC, "Y", Dlg::kAyTitleId, v, 0, 212, 88, 6, 8},
      {WC_EDIT, "", Dlg::kAyId, field, 0, 220, 84, 70, 14},
      {WC_BUTTON, "Marker B          ", Dlg::kMarkerBGroupId, v | BS_GROUPBOX, 0, 4, 107, 291, 32},
      {WC_STATIC, "", Dlg::kPictureBId, v, 0, 42, 111, 15, 2},
      {WC_COMBOBOX, "", Dlg::kSourceBId, combo | WS_GROUP, 0, 11, 120, 70, kMarkersComboHeight},
      {WC_STATIC, "X", Dlg::kBxTitleId, v, 0, 87, 123, 6, 8},
      {WC_EDIT, "", Dlg::kBxId, field, 0, 95, 120, 100, 14},
      {WC_STATIC, "Y", Dlg::kBxLevelTitleId, v, 0, 87, 123, 6, 8},
      {WC_EDIT, "", Dlg::kBxLevelId, field, 0, 97, 120, 98, 14},
      {WC_STATIC, "Y", Dlg::kByTitleId, v, 0, 212, 123, 6, 8},
      {WC_EDIT, "", Dlg::kById, field, 0, 220, 120, 70, 14},
      {WC_BUTTON, "Close", IDOK, drawn | BS_DEFPUSHBUTTON, 0, 252, 8, 41, 14},
      {WC_BUTTON, "Help", 32300, drawn, 0, 252, 24, 25, 14},
      {WC_BUTTON, "", 32301, drawn, 0, 278, 24, 15, 14},
  };
  return t;
}

// Screen coordinates, so rectangles of different controls can be compared with each other and with
// the dialog's own.
RECT MarkersScreenRect(const CScopeCtrl& c) {
  RECT r{};
  ui::GetWindowRect(c.Hwnd(), &r);
  return r;
}

int32_t MarkersSetting(int32_t id) { return GetControlInt(kGroupMarkers, id); }

// A marker whose source draws its time as a level (the display kind of vertical histograms).
bool TimeIsALevel(int32_t source) {
  // A negative source is ruled out first, so the display kind is looked up only for a real source
  // number.
  return source >= 0 &&
         MarkerModeNeighbours().DisplayKind(source) == CMarkersDlg::kLevelDisplayKind;
}

}  // namespace

CMarkersDlg::CMarkersDlg()
    : CScopeDlg(kMarkersDialogId, HWND()),
      ax_(kMarkersTimeFieldStyle),
      bx_(kMarkersTimeFieldStyle),
      ay_(kMarkersFieldStyle),
      by_(kMarkersFieldStyle),
      axLevel_(kMarkersFieldStyle),
      bxLevel_(kMarkersFieldStyle),
      pictureA_(kPictureA),
      pictureB_(kPictureB) {
  SetTemplate(MarkersTemplate());
  // The items with a 1 have ids that encode their setting: 47004 - 39000 = 8004, which is group
  // 20, id 4. The level edits' ids do not lead to the marker group (56893 gives group 44), so they
  // carry 0 and OnInitDialog binds them by hand.
  const sDlgCtrlEntry rows[] = {{&mode_, kModeId, 1},
                                {&sourceA_, kSourceAId, 1},
                                {&sourceB_, kSourceBId, 1},
                                {&ax_, kAxId, 1},
                                {&bx_, kBxId, 1},
                                {&ay_, kAyId, 1},
                                {&by_, kById, 1},
                                {&axLevel_, kAxLevelId, 0},
                                {&bxLevel_, kBxLevelId, 0},
                                {&modeGroup_, kModeGroupId, 0},
                                {&markerAGroup_, kMarkerAGroupId, 0},
                                {&markerBGroup_, kMarkerBGroupId, 0},
                                {&pictureA_, kPictureAId, 0},
                                {&pictureB_, kPictureBId, 0},
                                {&axTitle_, kAxTitleId, 0},
                                {&bxTitle_, kBxTitleId, 0},
                                {&ayTitle_, kAyTitleId, 0},
                                {&byTitle_, kByTitleId, 0},
                                {&axLevelTitle_, kAxLevelTitleId, 0},
                                {&bxLevelTitle_, kBxLevelTitleId, 0},
                                {}};
  SetControlTable(rows);
}

CMarkersDlg::~CMarkersDlg() = default;

BOOL CMarkersDlg::OnInitDialog() {
  // Every window is built at the template's full size with every item shown.
  for (int32_t& s : shown_) s = 1;
  // Reset on each opening: a value left from the last time would make ShowGroup take a visible
  // item for a hidden one and skip it.
  levelColumn_ = markerRows_ = 1;
  CScopeDlg::OnInitDialog();
  InitControls();
  // Measured before the OnControlChanged call below, which may already shrink the window; the full
  // height could not be read after that.
  const RECT window = GetDialogRect();
  const RECT rows = MarkersScreenRect(markerAGroup_);
  const RECT modeBox = MarkersScreenRect(modeGroup_);
  fullHeight_ = window.bottom - window.top;
  width_ = window.right - window.left;
  // The rows go up to the mode group's bottom edge, with the template's margin kept below it.
  rowsHeight_ = rows.top > modeBox.bottom ? window.bottom - rows.top : 0;
  // The level edit and the x edit of a marker work on the same setting, so switching between them
  // needs no copying of values.
  axLevel_.BindControlRecord(FindControl(kGroupMarkers, kMarkerAx), true);
  bxLevel_.BindControlRecord(FindControl(kGroupMarkers, kMarkerBx), true);
  // Both tracked markers are on while the dialog is open.
  if (MarkersSetting(kMarkerModeId) == kMarkersTrackWaveforms &&
      MarkersSetting(kMarkersOnId) != kBothMarkersOn)
    UiSetControlById(kGroupMarkers, kMarkersOnId, kBothMarkersOn);
  // Null stands for "no particular control" and passes the filter in OnControlChanged, so the
  // whole layout is made once.
  OnControlChanged(nullptr);
  for (CScopeCtrl* c : std::initializer_list<CScopeCtrl*>{
           &markerAGroup_, &markerBGroup_, &sourceA_, &sourceB_, &ax_, &bx_, &ay_, &by_, &axLevel_,
           &bxLevel_}) {
    c->SetTextColor(kMarkerColour);
    c->SetBkColor(kMarkerHighlight);
  }
  pictureA_.SetTransparent(1, false);
  pictureB_.SetTransparent(1, false);
  return TRUE;
}

// Compares with shown_ first, so asking for the present state touches no window. The group indexes
// shown_ directly and must be below kItemGroups.
void CMarkersDlg::ShowGroup(int32_t group, bool show) {
  const int32_t want = show ? 1 : 0;
  if (shown_[group] == want) return;
  shown_[group] = want;
  // The size of the largest group, kSources. The other groups fill two entries and the loop at the
  // end skips the null rest.
  constexpr size_t kMostItems = 6;
  CScopeCtrl* items[kMostItems] = {};
  switch (group) {
    case kSources: {
      CScopeCtrl* const all[kMostItems] = {&sourceA_,      &sourceB_,  &markerAGroup_,
                                           &markerBGroup_, &pictureA_, &pictureB_};
      std::copy(all, all + kMostItems, items);
      break;
    }
    case kAx: items[0] = &ax_, items[1] = &axTitle_; break;
    case kBx: items[0] = &bx_, items[1] = &bxTitle_; break;
    case kAy: items[0] = &ay_, items[1] = &ayTitle_; break;
    case kBy: items[0] = &by_, items[1] = &byTitle_; break;
    case kAxLevel: items[0] = &axLevel_, items[1] = &axLevelTitle_; break;
    default: items[0] = &bxLevel_, items[1] = &bxLevelTitle_; break;
  }
  for (CScopeCtrl* c : items)
    if (c != nullptr) c->Show(show ? kShowLive : kShowHidden);
}

// Does nothing until OnInitDialog has measured the window, since the sizes are still -1 then.
void CMarkersDlg::FitToMode(int32_t mode) {
  if (fullHeight_ == kNotMeasured) return;
  // The marker rows belong to the modes that place or track the markers by hand.
  const bool rows = mode == kMarkersManual || mode == kMarkersTrackWaveforms;
  markerRows_ = rows ? 1 : 0;
  const int32_t height = rows ? fullHeight_ : fullHeight_ - rowsHeight_;
  const RECT now = GetDialogRect();
  // GrowDialog gets the difference from the present size, so repeated calls do not add up. With a
  // full height of 300 and rows of 150, going from manual to off passes -150, a second call passes
  // 0, and going back passes +150.
  GrowDialog(width_ - (now.right - now.left), height - (now.bottom - now.top));
}

void CMarkersDlg::OnControlChanged(CScopeCtrl* changed) {
  const int32_t mode = MarkersSetting(kMarkerModeId);
  // A new source alters the layout only in track waveforms, where it decides between the x edit
  // and the level edit; manual placement shows the same items for every source.
  const bool sourceChanged = changed == &sourceA_ || changed == &sourceB_;
  if (changed != nullptr && changed != &mode_ &&
      !(sourceChanged && mode == kMarkersTrackWaveforms))
    return;
  const bool levelA = TimeIsALevel(MarkersSetting(kMarkerSourceAId));
  const bool levelB = TimeIsALevel(MarkersSetting(kMarkerSourceBId));
  switch (mode) {
    case kMarkersManual:
      for (int32_t g : {kSources, kAx, kBx, kAy, kBy}) ShowGroup(g, true);
      ShowGroup(kAxLevel, false);
      ShowGroup(kBxLevel, false);
      levelColumn_ = 1;
      break;
    case kMarkersTrackWaveforms:
      ShowGroup(kSources, true);
      // The x edit and the level edit of a marker always get opposite states here. With A on a
      // source of display kind 5 and B on another kind, A shows its level edit and B its x edit.
      ShowGroup(kAx, !levelA);
      ShowGroup(kBx, !levelB);
      ShowGroup(kAy, false);
      ShowGroup(kBy, false);
      ShowGroup(kAxLevel, levelA);
      ShowGroup(kBxLevel, levelB);
      levelColumn_ = 0;
      break;
    // Off, track measurements and any unlisted mode value hide every group.
    default:
      for (int32_t g = 0; g < kItemGroups; ++g) ShowGroup(g, false);
      // The other modes of this branch leave levelColumn_ as the mode before had set it.
      if (mode == kMarkersTrackMeasurements) levelColumn_ = 0;
      break;
  }
  FitToMode(mode);
}

void CMarkersDlg::OnActivated(int32_t state) {
  if (state == kActivatedNotByClick && g_UiChange.load() == 0) {
    // Null when there is no dialog manager, the bar is not open or the dialog is of another type;
    // the tab is then left alone, but the settings change is still committed.
    auto* bottom = g_pDlgMgr ? dynamic_cast<CGratBottomDlg*>(
                                   g_pDlgMgr->GetOpenDialog(kGratBottomDialogId))
                             : nullptr;
    if (bottom)
      bottom->SelectTabByKey(bottom->GetActiveTab() == CGratBottomDlg::kTabLogic
                                 ? CGratBottomDlg::kTabLogic
                                 : CGratBottomDlg::kTabMarkers);
    CommitSettingChange(1);
  }
  CScopeDlg::OnActivated(state);
}

void CMarkersDlg::OnRadioClicked(CScopeCtrl* radio) {
  // Ownership is taken and committed before the base class handles the click, so the new mode is
  // applied with the markers panel already in charge.
  if (radio == &mode_ && MarkersSetting(kMarkerOverrideId) != 0) {
    MarkerModeNeighbours().MakeMarkersPanelOwner(true);
    CommitSettingChange(0);
  }
  CScopeDlg::OnRadioClicked(radio);
}
