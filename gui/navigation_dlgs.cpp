/*
 * Builds two panes whose look follows one setting, the source at (23, 92). Each constructor hands
 * over a template and a control table, and OnInitDialog ends by calling OnControlChanged with null
 * for the first layout. From then on OnControlChanged reads the settings afresh and ignores which
 * control it is given, so GetControlForRecord can name a single button for several records. In the
 * navigation bar the numbers run from a source's index control through NavigationArrowStates to
 * the four arrows.
 */
#include "gui/navigation_dlgs.h"

#include "core/run_state.h"
#include "gui/control_support.h"
#include "gui/dlg_mgr.h"
#include "platform/ui/controls.h"
#include "settings/control.h"
#include "settings/control_db.h"
#include "settings/control_values.h"

namespace navigation_dlgs {

constexpr int32_t kArrowSize = 15;
constexpr int32_t kSourceChoices[] = {CNavigationDlg::kMaskFailures, CNavigationDlg::kSerialSearch};

// The arrows are 15 wide at steps of 16, which leaves one unit between them. The list is the one
// item without WS_VISIBLE, so it stays hidden until OnControlChanged finds more than one source.
ui::DialogTemplate NavigationTemplate() {
  using Dlg = CNavigationDlg;
  const DWORD drawn = WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW;
  ui::DialogTemplate t;
  t.style = WS_POPUP | DS_SETFONT;
  t.cx = 130;
  t.cy = 15;
  t.items = {
      {WC_BUTTON, "", Dlg::kFirstId, drawn, 0, 0, 0, kArrowSize, kArrowSize},
      {WC_BUTTON, "", Dlg::kPreviousId, drawn, 0, 16, 0, kArrowSize, kArrowSize},
      {WC_BUTTON, "", Dlg::kNextId, drawn, 0, 32, 0, kArrowSize, kArrowSize},
      {WC_BUTTON, "", Dlg::kLastId, drawn, 0, 48, 0, kArrowSize, kArrowSize},
      {WC_COMBOBOX, "", Dlg::kSourceId, WS_TABSTOP | CBS_DROPDOWNLIST | WS_VSCROLL, 0, 66, 1, 63, 12},
  };
  return t;
}

// Both buttons sit at the origin because they take turns in the same place. Both are created
// visible, and the first OnControlChanged hides one of them.
ui::DialogTemplate LaunchTemplate() {
  using Dlg = CNavLaunchDlg;
  const DWORD push = WS_VISIBLE | WS_TABSTOP;
  ui::DialogTemplate t;
  t.style = WS_POPUP | DS_SETFONT;
  t.cx = 74;
  t.cy = 14;
  t.items = {
      {WC_BUTTON, "Setup Search...", Dlg::kSetupSearchId, push, 0, 0, 0, 53, 14},
      {WC_BUTTON, "Restore Original Mask", Dlg::kRestoreMaskId, push, 0, 0, 0, 74, 14},
  };
  return t;
}

// The empty last entry has id 0, which ends the loop that reads the table. Both tip tables cover
// the same four arrows, so changing the source replaces every tip and leaves none from the other
// source.
constexpr sDlgTabEntry kFailureTips[] = {
    {CNavigationDlg::kNextId, "Move to next failure"},
    {CNavigationDlg::kPreviousId, "Move to previous failure"},
    {CNavigationDlg::kFirstId, "Move to first failure"},
    {CNavigationDlg::kLastId, "Move to last failure"},
    {}};
constexpr sDlgTabEntry kSearchTips[] = {
    {CNavigationDlg::kNextId, "Move to next search pattern"},
    {CNavigationDlg::kPreviousId, "Move to previous search pattern"},
    {CNavigationDlg::kFirstId, "Move to first search pattern"},
    {CNavigationDlg::kLastId, "Move to last search pattern"},
    {}};

// The sources (23, 92) allows now.
int32_t AllowedSources() {
  const sOneOfNValue* v = RecordChoices(FindControl(kGroupMaskTest, CNavigationDlg::kSourceCtl));
  int32_t count = 0;
  // Without a choice record v is null and nothing is counted, which the bar treats like a single
  // source: no list and the narrow width.
  for (int32_t s : kSourceChoices) count += v && ChoiceAllowed(*v, s) ? 1 : 0;
  return count;
}

// The first, last and current numbers of a source's index (its limits and value).
struct sNumbers {
  int32_t first = 0, last = 0, current = 0;
};
sNumbers NumbersOf(int32_t group, int32_t id) {
  const sControl* index = FindControl(group, id);
  // Limits and value start at zero, so whatever the getters leave unwritten reads as 0. The casts
  // below drop any fraction.
  double limits[3] = {};
  GetContinuousLimits(index, limits);
  double value = 0;
  GetContinuousAsDouble(index, &value);
  return {static_cast<int32_t>(limits[0]), static_cast<int32_t>(limits[1]), static_cast<int32_t>(value)};
}

// The mask test's: the failure index runs up to the stored failures (the navigation keeps its
// top at their count), from the first of them when there are any.
sNumbers FailureNumbers() {
  sNumbers n = NumbersOf(kGroupMaskTest, CNavigationDlg::kFailureIndexCtl);
  // With 5 failures the range is 1 to 5. With none it is 0 to 0, and that first number of 0 is
  // what NavigationArrowStates takes as "no results".
  n.first = n.last > 0 ? 1 : 0;
  return n;
}

int32_t SourceValue() { return GetControlInt(kGroupMaskTest, CNavigationDlg::kSourceCtl); }

}  // namespace navigation_dlgs

sNavigationArrowStates NavigationArrowStates(bool running, int32_t firstNumber, int32_t lastNumber,
                                             int32_t current) {
  if (running || firstNumber <= 0) return {kShowGreyed, kShowGreyed, kShowGreyed, kShowGreyed};
  // A lone result lies at both ends at once, so the comparisons below would grey all four arrows.
  // This case must therefore come before them.
  if (firstNumber == lastNumber) return {kShowLive, kShowLive, kShowLive, kShowLive};
  // For results 1 to 5, current 1 greys first and previous, current 5 greys next and last, and
  // current 3 leaves all four live.
  const int32_t back = current > firstNumber ? kShowLive : kShowGreyed;
  const int32_t ahead = current < lastNumber ? kShowLive : kShowGreyed;
  return {back, back, ahead, ahead};
}

// ---- the navigation bar

CNavigationDlg::CNavigationDlg() : CScopeDlg(kDialogId, HWND()) {
  SetTemplate(navigation_dlgs::NavigationTemplate(), false);
  const sDlgCtrlEntry rows[] = {{&source_, kSourceId, 1}, {&next_, kNextId, 1},      {&previous_, kPreviousId, 1},
                                {&first_, kFirstId, 1},   {&last_, kLastId, 1},      {}};
  SetControlTable(rows);
  SetToolTipTable(navigation_dlgs::kFailureTips);
  SetDefaultPosition(kDefaultX, kDefaultY);
}

BOOL CNavigationDlg::OnInitDialog() {
  // A new window has the template's width and its list hidden: the first update lays it out
  // for the sources there are, whichever they are.
  listShown_ = kListUnknown;
  CScopeDlg::OnInitDialog();
  SetFollowTransparency(false);
  next_.SetImage(kNextImage, 0);
  next_.SetDisabledImage(kNextDisabledImage);
  previous_.SetImage(kPreviousImage, 0);
  previous_.SetDisabledImage(kPreviousDisabledImage);
  first_.SetImage(kFirstImage, 0);
  first_.SetDisabledImage(kFirstDisabledImage);
  last_.SetImage(kLastImage, 0);
  last_.SetDisabledImage(kLastDisabledImage);
  // Only the two stepping arrows repeat; first and last reach their end in one press.
  next_.SetAutoRepeat(1);
  previous_.SetAutoRepeat(1);
  OnControlChanged(nullptr);
  return TRUE;
}

void CNavigationDlg::OnControlChanged(CScopeCtrl*) {
  using namespace navigation_dlgs;
  if (!Hwnd()) return;
  const RECT r = GetDialogRect();
  const int32_t sources = AllowedSources();
  // The width and the list are touched only when the answer differs from listShown_. After
  // OnInitDialog that is -1, so exactly one of the two branches runs whatever the count is. The
  // height is carried over from the current rectangle.
  if (sources > 1 && listShown_ != 1) {
    source_.Show(kShowLive);
    ResizeDialog(kWideWidth, r.bottom - r.top);
    listShown_ = 1;
  } else if (sources <= 1 && listShown_ != 0) {
    source_.Show(kShowHidden);
    ResizeDialog(kNarrowWidth, r.bottom - r.top);
    listShown_ = 0;
  }
  const int32_t source = SourceValue();
  // Any other source value leaves the arrows' bindings, states and tips as they were.
  if (source == kMaskFailures || source == kSerialSearch) {
    const bool mask = source == kMaskFailures;
    const int32_t group = mask ? kGroupMaskTest : kGroupSerialData;
    const int32_t firstCtl = mask ? kMaskNextCtl : kSearchNextCtl;
    // This order must match the consecutive control numbers, not the order on screen: next,
    // previous, first, last. For the mask test k = 2 binds the first arrow to (23, 90); for the
    // serial search it binds it to (34, 8).
    CScopeButton* arrows[] = {&next_, &previous_, &first_, &last_};
    for (int32_t k = 0; k < 4; ++k) arrows[k]->BindControlRecord(FindControl(group, firstCtl + k), true);
    const sNumbers n = mask ? FailureNumbers() : NumbersOf(kGroupSerialData, kSearchIndexCtl);
    // Only the mask test's arrows are greyed by a running acquisition; the search's arrows depend
    // on their numbers alone.
    const bool running = mask && g_AcqRunning.load() != 0;
    const sNavigationArrowStates s = NavigationArrowStates(running, n.first, n.last, n.current);
    first_.Show(s.first);
    previous_.Show(s.previous);
    next_.Show(s.next);
    last_.Show(s.last);
    for (const sDlgTabEntry* tip = mask ? kFailureTips : kSearchTips; tip->id; ++tip) SetToolTipText(tip->id, tip->text);
  }
  // This runs on every update, also when the width stayed the same. A bar without a manager skips
  // it.
  if (cDlgMgr* mgr = Manager()) mgr->RestackDialog(kDialogId);
}

CScopeCtrl* CNavigationDlg::GetControlForRecord(sControl* record) {
  if (!record) return nullptr;
  // The run state, the source and the failure index all feed the arrows' states. One arrow can
  // stand for them because OnControlChanged redoes the whole bar.
  const bool runKey = record->group == kGroupRunActions && (record->id == kRunKeyCtl || record->id == kStopKeyCtl);
  const bool mask = record->group == kGroupMaskTest && (record->id == kSourceCtl || record->id == kFailureIndexCtl);
  return runKey || mask ? &next_ : nullptr;
}

bool CNavigationDlg::OnDialogMessage(UINT msg, WPARAM, LPARAM, LRESULT* result) {
  // Both halves of the right click are answered here with result 0; all other messages are passed
  // on by returning false.
  if (msg != WM_RBUTTONDOWN && msg != WM_RBUTTONUP) return false;
  *result = 0;
  return true;
}

// ---- the launcher

CNavLaunchDlg::CNavLaunchDlg() : CScopeDlg(kDialogId, HWND()) {
  SetTemplate(navigation_dlgs::LaunchTemplate(), false);
  const sDlgCtrlEntry rows[] = {{&setupSearch_, kSetupSearchId, 1}, {&restoreMask_, kRestoreMaskId, 1}, {}};
  SetControlTable(rows);
  // This is the place for the search layout, 635 - 86 = 549; OnControlChanged corrects it when the
  // other button is shown.
  SetDefaultPosition(kRightEdge - kSearchWidth, kTop);
}

BOOL CNavLaunchDlg::OnInitDialog() {
  CScopeDlg::OnInitDialog();
  SetFollowTransparency(false);
  // The pane's place is computed from the right edge on every update, so an earlier placement has
  // no part in it.
  SetRestorePlacement(false);
  setupSearch_.SetDialogToOpen(kSerialSetupDialog, 1);
  OnControlChanged(nullptr);
  return TRUE;
}

void CNavLaunchDlg::OnControlChanged(CScopeCtrl*) {
  if (!Hwnd()) return;
  const RECT r = GetDialogRect();
  // Every value but the serial search selects the restore button, so exactly one button is always
  // shown.
  const bool search = navigation_dlgs::SourceValue() == CNavigationDlg::kSerialSearch;
  setupSearch_.Show(search ? kShowLive : kShowHidden);
  restoreMask_.Show(search ? kShowHidden : kShowLive);
  const int32_t width = search ? kSearchWidth : kRestoreWidth;
  ResizeDialog(width, r.bottom - r.top);
  // The right edge stays at 635 while the width changes, so the left edge must move too: 549 for
  // the search button, 518 for the restore button. Resizing alone would shift the right end.
  MoveDialog(kRightEdge - width, kTop);
}

CScopeCtrl* CNavLaunchDlg::GetControlForRecord(sControl* record) {
  // Either button would serve as the answer, since OnControlChanged sets both.
  return record && record->group == kGroupMaskTest && record->id == CNavigationDlg::kSourceCtl ? &setupSearch_
                                                                                                  : nullptr;
}
