// The bottom graticule bar's two rows of tabs: which text panel the measurement area shows, the
// marker readout context that goes with it and the dialogs that come with some tabs.
#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <tuple>

#include "core/contract.h"
#include "core/system_events.h"
#include "display/display_manager.h"
#include "display/text_win.h"
#include "gui/dlg_mgr.h"
#include "gui/frame_layout.h"
#include "gui/grat_bottom_dlg.h"
#include "gui/main_frame.h"
#include "gui/results_pane.h"
#include "gui/scope_view.h"
#include "platform/ui/controls.h"
#include "platform/ui/message.h"
#include "platform/ui/window.h"
#include "settings/control.h"
#include "settings/control_db.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"
#include "settings/display_settings.h"
#include "settings/marker_modes.h"
#include "settings/mask_polygons.h"
#include "settings/settings_bracket.h"

namespace {

using Dlg = CGratBottomDlg;

cContract<cGratBottomNeighbours> g_gratBottomNeighbours;

// The text panels of the information groups (bits 0 and 1) are the ones with tabs.
constexpr int32_t kTabPanelGroups = 3;
constexpr int32_t kMaxTabs = kTextPanelCount;
// The marker readout context: 0 markers, 1 histogram, 2 mask test.
constexpr int32_t kReadoutContextMarkers = 0;
constexpr int32_t kReadoutContextHistogram = 1;
constexpr int32_t kReadoutContextMask = 2;
// The front-panel control "AnalyzeSet" a colour-grade tab refreshes.
constexpr int32_t kGroupFrontPanel = 43;
constexpr int32_t kAnalyzeSetId = 9;
// The navigation mode (-1 off, 0 mask failures, 1 serial search); the launcher comes with modes 0
// and 1 only.
constexpr int32_t kNavigationModeId = 92;
constexpr int32_t kNavigateMaskFailures = 0;
constexpr int32_t kNavigateSerialSearch = 1;
// The companions close with code 2.
constexpr int32_t kCloseCode = 2;
// Where the tab help sits: on the screen, at the right end of the row below the tabs.
constexpr int32_t kTabHelpX = 623;
constexpr int32_t kTabHelpY = 418;

// The panels a tab kind shows: the primary one and the secondary (or null).
struct sTabPanels {
  int32_t kind;
  const char* primary;
  const char* secondary;
  int32_t menu;
};
constexpr sTabPanels kTabPanels[] = {
    {Dlg::kTabMeasurements, "Measurements", "Marker Meas", 651},
    {Dlg::kTabMarkers, "Markers", nullptr, 650},
    {Dlg::kTabLogic, "Logic", nullptr, 650},
    {Dlg::kTabHistogram, "Histogram", nullptr, 711},
    {Dlg::kTabMaskTest, "Mask Test", nullptr, 709},
    {Dlg::kTabLimitTest, "Limit test", nullptr, 0},
    {Dlg::kTabColorGrade, "Color Grade", nullptr, 710},
    {Dlg::kTabScales, "Scales", nullptr, 652},
    {Dlg::kTabNavigation, "Navigation", nullptr, 870},
};

const sTabPanels* PanelsOf(int32_t kind) {
  for (const sTabPanels& p : kTabPanels)
    if (p.kind == kind) return &p;
  return nullptr;
}

// The text panels with tabs, in their tab order.
int32_t TabList(std::array<sTextWinListEntry, kMaxTabs>* list) {
  return std::min(ListTextWins(kTabPanelGroups, list->data(), kMaxTabs), kMaxTabs);
}

// No tab kind: the selection leaves the readout context alone.
constexpr int32_t kKeepReadoutContext = -1;

void SetReadoutContext(int32_t value) {
  SetControlValueById(kGroupMarkers, kMarkerOverrideId, value);
}

bool MarkerMeasurementsShown() {
  return GetMarkerMode() == kMarkersTrackMeasurements &&
         MarkerModeNeighbours().AnyMeasurementActive();
}

bool NavigationLaunchAllowed() {
  if (!FindControl(kGroupMaskTest, kNavigationModeId)) return false;
  const int32_t mode = GetControlInt(kGroupMaskTest, kNavigationModeId);
  return mode == kNavigateMaskFailures || mode == kNavigateSerialSearch;
}

std::string TabText(HWND row, int32_t position) {
  TCITEM item;
  item.mask = TCIF_TEXT;
  if (!row || !ui::SendMessage(row, TCM_GETITEM, static_cast<WPARAM>(position),
                               reinterpret_cast<LPARAM>(&item)))
    return {};
  return item.pszText ? item.pszText : "";
}

void ClearRow(HWND row) {
  if (!row) return;
  while (ui::SendMessage(row, TCM_GETITEMCOUNT, 0, 0) > 0)
    ui::SendMessage(row, TCM_DELETEITEM, 0, 0);
}

void OpenCompanion(int32_t id, bool restack) {
  if (!g_pDlgMgr->GetDialog(id) || g_pDlgMgr->GetOpenDialog(id)) return;
  g_pDlgMgr->OpenDialog(id, 0, cDlgMgr::kPane, -1, 0);
  if (restack)
    if (CDlgInterface* d = g_pDlgMgr->GetOpenDialog(id); d && d->Hwnd())
      ui::SetWindowPos(d->Hwnd(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void CloseCompanion(int32_t id) {
  if (g_pDlgMgr->GetOpenDialog(id)) g_pDlgMgr->CloseDialog(id, kCloseCode);
}

}  // namespace

int32_t CGratBottomDlg::TabKindAt(int32_t position) const {
  if (position < 0 || position >= TabCount()) return kNoTab;
  return tabKinds_[static_cast<size_t>(position)];
}

void CGratBottomDlg::SetTabMask(int32_t mask) {
  if (mask == tabMask_ || rebuilding_) return;
  tabMask_ = mask;
  rebuilding_ = true;
  RebuildTabs();
  rebuilding_ = false;
}

void CGratBottomDlg::ChangeTabMask(int32_t clear, int32_t set) {
  SetTabMask(set | (tabMask_ & ~clear));
}

void CGratBottomDlg::RebuildTabs() {
  const std::string selected =
      topTabs_.Hwnd()
          ? TabText(topTabs_.Hwnd(),
                    static_cast<int32_t>(ui::SendMessage(topTabs_.Hwnd(), TCM_GETCURSEL, 0, 0)))
          : std::string();
  ClearRow(topTabs_.Hwnd());
  ClearRow(bottomTabs_.Hwnd());
  tabKinds_.clear();
  std::array<sTextWinListEntry, kMaxTabs> list{};
  const int32_t count = TabList(&list);
  int32_t keep = kNoTab;
  for (int32_t i = 0; i < count && i < 32; ++i) {
    if (!(tabMask_ & (1 << i))) continue;
    const sTextWinListEntry& e = list[static_cast<size_t>(i)];
    TCITEM item;
    item.mask = TCIF_TEXT | TCIF_PARAM;
    item.pszText = e.name;
    item.lParam = 0;
    const WPARAM at = tabKinds_.size();
    for (HWND row : {topTabs_.Hwnd(), bottomTabs_.Hwnd()})
      if (row) ui::SendMessage(row, TCM_INSERTITEM, at, reinterpret_cast<LPARAM>(&item));
    tabKinds_.push_back(e.owner);
    if (!selected.empty() && selected == e.name) keep = e.owner;
  }
  // The rebuild re-selects a tab without a user's choice: the readout context stays as the
  // marker settings left it.
  if (keep != kNoTab) {
    SelectTabByKey(keep, false);
  } else if (!tabKinds_.empty()) {
    for (HWND row : {topTabs_.Hwnd(), bottomTabs_.Hwnd()})
      if (row) ui::SendMessage(row, TCM_SETCURSEL, 0, 0);
    SelectTab(0, false);
  } else {
    kind_ = kNoTab;
    primaryPanel_ = secondaryPanel_ = nullptr;
  }
  MarkTab(GetMarkerIndicatorIndex());
  Reposition();
  // The companions also follow the mask (a selection runs them only for a new kind).
  UpdateCompanionDialogs();
}

int32_t CGratBottomDlg::SelectTabByKey(int32_t kind, bool setReadoutContext) {
  const auto it = std::find(tabKinds_.begin(), tabKinds_.end(), kind);
  if (it == tabKinds_.end()) return TabCount();
  const auto position = static_cast<int32_t>(it - tabKinds_.begin());
  for (HWND row : {topTabs_.Hwnd(), bottomTabs_.Hwnd()})
    if (row) ui::SendMessage(row, TCM_SETCURSEL, static_cast<WPARAM>(position), 0);
  SelectTab(position, setReadoutContext);
  return TabCount();
}

cGratBottomNeighbours& GratBottomNeighbours() { return g_gratBottomNeighbours.Get(); }
void InstallGratBottomNeighbours(std::unique_ptr<cGratBottomNeighbours> impl) {
  g_gratBottomNeighbours.Install(std::move(impl));
}

void CGratBottomDlg::MarkTab(int32_t kind) {
  for (CScopeTab* row : {&topTabs_, &bottomTabs_}) {
    if (!row->Hwnd()) continue;
    for (int32_t i = 0; i < TabCount(); ++i) {
      TCITEM item;
      item.mask = TCIF_PARAM;
      item.lParam = tabKinds_[static_cast<size_t>(i)] == kind ? CScopeTab::kMarkedTab : 0;
      ui::SendMessage(row->Hwnd(), TCM_SETITEM, static_cast<WPARAM>(i),
                      reinterpret_cast<LPARAM>(&item));
    }
    ui::InvalidateRect(row->Hwnd(), nullptr, TRUE);
  }
}

void CGratBottomDlg::SuspendTabPanels() {
  std::array<sTextWinListEntry, kMaxTabs> list{};
  const int32_t count = TabList(&list);
  for (int32_t i = 0; i < count; ++i)
    if (sTextWin* w = FindTextWin(list[static_cast<size_t>(i)].name); IsTextWinShown(w))
      SuspendTextWin(w);
  SuspendTextWin(FindTextWin("Marker Meas"));
}

void CGratBottomDlg::ChooseTabPanels() {
  primaryPanel_ = secondaryPanel_ = nullptr;
  const sTabPanels* p = PanelsOf(kind_);
  if (!p) return;
  primaryPanel_ = FindTextWin(p->primary);
  if (kind_ == kTabMarkers && MarkerMeasurementsShown()) {
    primaryPanel_ = FindTextWin("Marker Meas");
    secondaryPanel_ = FindTextWin("Measurements");
  } else if (p->secondary) {
    secondaryPanel_ = FindTextWin(p->secondary);
  }
}

void CGratBottomDlg::SelectTab(int32_t position, bool setReadoutContext) {
  if (position < 0 || position >= TabCount()) return;
  SuspendTabPanels();
  kind_ = tabKinds_[static_cast<size_t>(position)];
  ChooseTabPanels();
  if (g_pScopeView) g_pScopeView->PlaceOverlays(true);
  const sTabPanels* p = PanelsOf(kind_);
  // The readout context first: its change may bring the marker panels back, the tab's own
  // panel is shown after it.
  const int32_t contextKind = setReadoutContext ? kind_ : kKeepReadoutContext;
  switch (contextKind) {
    case kKeepReadoutContext: break;
    case kTabMarkers:
    case kTabLogic: SetReadoutContext(kReadoutContextMarkers); break;
    case kTabHistogram:
      if (DisplaySettingsNeighbours().HistogramOn()) SetReadoutContext(kReadoutContextHistogram);
      break;
    case kTabMaskTest: SetReadoutContext(kReadoutContextMask); break;
    case kTabLimitTest:
    case kTabColorGrade:
    case kTabScales:
    case kTabNavigation: break;
    default: SetReadoutContext(kReadoutContextMarkers); break;
  }
  switch (kind_) {
    case kTabMarkers:
      if (MarkerMeasurementsShown()) ShowTextWin(FindTextWin("Marker Meas"));
      ShowTextWin(FindTextWin("Markers"));
      break;
    case kTabColorGrade:
      ShowTextWin(FindTextWin(p->primary));
      colourGradeSources_ = sSignalSet(kColourGradeSourceIds);
      GratBottomNeighbours().AllowedSources(kColourGradeOperatorKind, &colourGradeSources_);
      SetColourGradeLayerFlags(ColourGradeLayerFlags() | kColourGradeLayerShown);
      RaiseSystemEvent(kEventColourGradeShown);
      MarkControlRefresh(FindControl(kGroupFrontPanel, kAnalyzeSetId));
      break;
    case kTabLogic:
    case kTabHistogram:
    case kTabMaskTest:
    case kTabLimitTest:
    case kTabScales:
    case kTabNavigation: ShowTextWin(FindTextWin(p->primary)); break;
    default: ShowTextWin(FindTextWin("Measurements")); break;
  }
  if (g_pScopeView) g_pScopeView->RefreshWaveformPane();
  UpdateScrollBar();
  if (kind_ != previousKind_) UpdateCompanionDialogs();
  previousKind_ = kind_;
}

void CGratBottomDlg::OnTabChange(HWND row) {
  const auto position = static_cast<int32_t>(ui::SendMessage(row, TCM_GETCURSEL, 0, 0));
  const HWND other = row == topTabs_.Hwnd() ? bottomTabs_.Hwnd() : topTabs_.Hwnd();
  if (other) ui::SendMessage(other, TCM_SETCURSEL, static_cast<WPARAM>(position), 0);
  // A click is a change from the user: paused before, committed (and resumed) after.
  PauseAcquisition();
  SelectTab(position);
  ClearTextWinRedraw();
  CommitSettingChange(1);
}

void CGratBottomDlg::GetTabPanels(sTextWin** primary, sTextWin** secondary) const {
  if (primary) *primary = primaryPanel_;
  if (secondary) *secondary = secondaryPanel_;
}

void CGratBottomDlg::UpdateCompanionDialogs() {
  if (!g_pDlgMgr) return;
  const bool tabsShown = !frontPanel_ && tabLayout_ == kTabsBelow && tabMask_ != 0;
  const bool maskReady = tabsShown && IsMaskLoaded();
  const bool maskStart = maskReady && kind_ == kTabMaskTest;
  const bool navigation = maskReady && kind_ == kTabNavigation;
  for (const auto& [id, wanted, restack] :
       {std::tuple{kMaskStartDialog, maskStart, false}, std::tuple{kNavigationDialog, navigation, true},
        std::tuple{kNavLaunchDialog, navigation && NavigationLaunchAllowed(), true}}) {
    if (wanted)
      OpenCompanion(id, restack);
    else
      CloseCompanion(id);
  }
  if (tabsShown && kind_ != kNoTab) {
    OpenCompanion(kTabHelpDialog, false);
    if (CDlgInterface* help = g_pDlgMgr->GetOpenDialog(kTabHelpDialog); help && help->Hwnd()) {
      ui::SetWindowPos(help->Hwnd(), HWND(), kTabHelpX, kTabHelpY, 0, 0,
                       SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
  } else {
    CloseCompanion(kTabHelpDialog);
  }
}

void CGratBottomDlg::UpdateScrollBar() {
  auto* pane = g_pScopeView ? dynamic_cast<CResultsPane*>(g_pScopeView->GetPane(kPaneMeasurement))
                            : nullptr;
  sTextWin* panel = primaryPanel_;
  const int32_t last = panel ? GetTextWinRows(panel) - GetTextWinVisibleRows(panel) : 0;
  const bool show = panel && !frontPanel_ && tabLayout_ == kTabsBelow && tabMask_ != 0 && last > 0;
  if (show) {
    // A first shown row beyond the range is pulled back to its end.
    const int32_t first = std::min(GetTextWinScrollRow(panel), last);
    if (first != GetTextWinScrollRow(panel)) SetTextWinScroll(panel, first);
    if (pane) pane->ShowScrollBar(true, last, first);
  } else if (pane) {
    pane->ShowScrollBar(false);
  }
  const int32_t shown = show ? 1 : 0;
  if (shown == scrollShown_) return;
  scrollShown_ = shown;
  UpdateCompanionDialogs();
}

int32_t CGratBottomDlg::GetTabContextMenu() const {
  const sTabPanels* p = PanelsOf(kind_);
  return p && TabCount() > 0 ? p->menu : 0;
}
