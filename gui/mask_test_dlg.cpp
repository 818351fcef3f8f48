/*
 * Runs the mask test setup dialog and the small start/stop bar, and offers the helpers that other
 * mask dialogs use to ask what the loaded mask allows. Both windows hold little state of their
 * own: they read the mask settings and the engine's run flag again at each refresh. In the setup
 * dialog a change arrives at OnControlChanged, which first sets every dependent control by the
 * on/off switch and then greys the exceptions, so the order of its blocks matters. The two windows
 * update each other's run buttons directly, and RefreshMaskTestDialogs reaches the open dialogs
 * from whichever thread calls it.
 */
#include "gui/mask_test_dlg.h"

#include <initializer_list>

#include "analysis/masks/mask_align_params.h"
#include "analysis/masks/mask_engine.h"
#include "analysis/masks/mask_scaling.h"
#include "analysis/masks/mask_settings_ids.h"
#include "core/source_names.h"
#include "core/string_helpers.h"
#include "gui/dlg_mgr.h"
#include "gui/grat_bottom_dlg.h"
#include "platform/os/sync.h"
#include "platform/ui/controls.h"
#include "platform/ui/message.h"
#include "platform/ui/window.h"
#include "settings/control_db.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"
#include "settings/mask_polygons.h"
#include "settings/settings_bracket.h"

namespace mask_test_dlg {

constexpr int32_t kModeless = 1;
constexpr int32_t kDetached = 1;
constexpr int32_t kActivated = 1;
constexpr int32_t kEndCancel = 2;
constexpr size_t kSourceNameMax = 64;
// The acquisition's averaging switch (group 2).
constexpr int32_t kAcquisitionGroup = 2, kAveragingItem = 5;
// Run-until modes and the setting that holds each one's limit.
struct sLimitOfMode {
  int32_t mode, id;
};
// The modes are single bits but are compared for equality, so a value that combines two of them
// finds no limit. Mode 1, run forever, is left out because it has none.
constexpr sLimitOfMode kLimits[] = {{2, kMaskWaveformsId},   {4, kMaskSamplesId},
                                    {8, kMaskFailuresAId},   {0x10, kMaskFailuresBId},
                                    {0x20, kMaskMinutesId}};
constexpr int32_t kRunForever = 1;
// A list's face (the list drops below it).
constexpr int32_t kComboHeight = 12;

// Most ids here name a setting by their number, but the limit field's id is a plain one: its
// setting depends on the run-until mode and is bound in OnControlChanged.
ui::DialogTemplate MaskTestTemplate() {
  using Dlg = CMaskDlg;
  const DWORD v = WS_VISIBLE;
  const DWORD check = v | WS_TABSTOP | BS_AUTOCHECKBOX;
  const DWORD drawn = v | WS_TABSTOP | BS_OWNERDRAW;
  const DWORD combo = v | WS_TABSTOP | CBS_DROPDOWNLIST;
  const DWORD field = v | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
  ui::DialogTemplate t;
  t.cx = 300;
  t.cy = 178;
  t.caption = "Mask Test Setup";
  t.items = {
      {WC_BUTTON, "Enable Mask Test", Dlg::kEnableId, check, 0, 6, 4, 80, 10},
      {WC_BUTTON, "Start/Stop Test", Dlg::kStartStopGroupId, v | BS_GROUPBOX, 0, 4, 16, 96, 44},
      {WC_BUTTON, "Start Test", Dlg::kStartId, drawn, 0, 10, 27, 40, 28},
      {WC_BUTTON, "Stop Test", Dlg::kStopId, drawn, 0, 54, 27, 40, 28},
      {WC_STATIC, "Source here", Dlg::kSourceTextId, v, 0, 6, 64, 94, 8},
      {WC_COMBOBOX, "", Dlg::kSourceId, combo, 0, 6, 74, 94, kComboHeight},
      {WC_BUTTON, "Run Until", Dlg::kRunUntilGroupId, v | BS_GROUPBOX, 0, 4, 92, 96, 66},
      {WC_COMBOBOX, "", Dlg::kRunUntilId, combo, 0, 8, 103, 88, kComboHeight},
      {WC_EDIT, "", Dlg::kLimitId, field, 0, 8, 120, 70, 14},
      {WC_BUTTON, "Stop On Failure", Dlg::kStopOnFailureId, check, 0, 8, 142, 88, 10},
      {WC_BUTTON, "Mask Test Options", Dlg::kOptionsGroupId, v | BS_GROUPBOX, 0, 104, 4, 100, 56},
      {WC_BUTTON, "Averaging", Dlg::kAveragingId, check, 0, 108, 15, 60, 10},
      {WC_STATIC, "# of Averages", Dlg::kAveragesTitleId, v, 0, 108, 28, 60, 8},
      {WC_EDIT, "", Dlg::kAveragesId, field, 0, 108, 38, 70, 14},
      {WC_BUTTON, "Mask Selection", Dlg::kSelectionGroupId, v | BS_GROUPBOX, 0, 104, 64, 150, 108},
      {WC_STATIC, "None", Dlg::kMaskTitleId, v, 0, 108, 75, 140, 8},
      {WC_BUTTON, "Load Mask...", Dlg::kLoadMaskId, drawn, 0, 108, 86, 66, 14},
      {WC_BUTTON, "Automask...", Dlg::kAutomaskId, drawn, 0, 180, 86, 66, 14},
      {WC_BUTTON, "Invert Mask", Dlg::kInvertId, check, 0, 108, 106, 80, 10},
      {WC_BUTTON, "Use File Setup When Aligning", Dlg::kUseFileSetupId, check, 0, 108, 120, 140, 10},
      {WC_BUTTON, "Align", Dlg::kAlignId, drawn, 0, 108, 136, 66, 14},
      {WC_BUTTON, "Clear", Dlg::kClearId, drawn, 0, 180, 136, 66, 14},
      {WC_BUTTON, "Scaling...", Dlg::kScalingId, drawn, 0, 108, 154, 66, 14},
      {WC_BUTTON, "Real Time Eye...", Dlg::kRealTimeEyeId, drawn, 0, 6, 162, 94, 14},
      {WC_BUTTON, "Close", IDOK, drawn | BS_DEFPUSHBUTTON, 0, 258, 8, 38, 14},
      {WC_BUTTON, "Help", 32300, drawn, 0, 258, 24, 23, 14},
      {WC_BUTTON, "", 32301, drawn, 0, 282, 24, 14, 14},
  };
  return t;
}

// The bar uses the setup dialog's item ids for its two buttons. Its width is 2 + 26 + 2 + 26 + 2 =
// 58 units and its height 2 + 26 + 2 = 30.
ui::DialogTemplate MaskStartTemplate() {
  const DWORD drawn = WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW;
  ui::DialogTemplate t;
  // This style replaces the template's default and has no caption bar.
  t.style = WS_POPUP | DS_MODALFRAME | DS_SETFONT;
  t.cx = 58;
  t.cy = 30;
  t.items = {
      {WC_BUTTON, "Start Mask Test", CMaskDlg::kStartId, drawn, 0, 2, 2, 26, 26},
      {WC_BUTTON, "Stop Mask Test", CMaskDlg::kStopId, drawn, 0, 30, 2, 26, 26},
  };
  return t;
}

// A setting without a record counts as off, and its value is then not read.
bool On(int32_t group, int32_t id) {
  return FindControl(group, id) != nullptr && GetControlInt(group, id) != 0;
}
bool MaskTestOn() { return On(kMaskGroup, kMaskTestOnId); }
// Asks the engine and not a setting, so the buttons show what is really running.
bool Running() { return MaskEngineState().running; }

// Does nothing without a dialog manager or when the dialog is closed, so callers need no check of
// their own.
void CloseIfOpen(int32_t id) {
  if (g_pDlgMgr && g_pDlgMgr->IsDialogOpen(id)) g_pDlgMgr->CloseDialog(id, kEndCancel);
}

// The dialogs the mask test refreshes when a mask comes or goes or a run starts or ends.
constexpr int32_t kRefreshedDialogs[] = {kMaskTestDialogId, kMaskStartDialogId, kMaskScaleDialogId,
                                         kAutomaskDialogId, kGratBottomDialogId};

}  // namespace mask_test_dlg

// Can be called before the dialog manager exists; it then returns at once.
void RefreshMaskTestDialogs() {
  if (g_pDlgMgr == nullptr) return;
  sControl* onOff = FindControl(kMaskGroup, kMaskTestOnId);
  const uint64_t self = plat::CurrentThreadId();
  for (int32_t id : mask_test_dlg::kRefreshedDialogs) {
    CDlgInterface* dlg = g_pDlgMgr->GetOpenDialog(id);
    // A dialog can be listed as open and still have no window; there is nothing to refresh or to
    // post to then.
    if (dlg == nullptr || !dlg->Hwnd()) continue;
    // A window's controls are touched directly only on the thread that owns the window. For the
    // others a message is posted, which does not wait for that thread. If the switch has no
    // record, those dialogs are skipped.
    if (ui::GetWindowThreadId(dlg->Hwnd()) == self) {
      dlg->UpdateControls();
      dlg->OnControlChanged(nullptr);
    } else if (onOff != nullptr) {
      // The switch's record change refreshes the whole of each dialog on its own thread.
      ui::PostMessage(dlg->Hwnd(), WM_DLG_RECORD_CHANGED, 0, reinterpret_cast<LPARAM>(onOff));
    }
  }
}

// The folding switch is read through On, so a missing record counts as off and does not block the
// alignment.
bool MaskCanAlign() {
  return IsMaskLoaded() && GetControlInt(kMaskGroup, kMaskAutoFitId) != 0 &&
         !mask_test_dlg::On(kMaskGroup, kMaskFoldingId);
}

bool MaskCanInvert() {
  return IsMaskLoaded() && AlignParamsOf(GetControlInt(kMaskGroup, kMaskAutoFitId)).invertible != 0;
}

// The result is the prefix followed by either the name or the fallback: with "Source: " and "None"
// an unset source gives "Source: None". The fallback also serves when the source is valid but its
// name is null or empty.
std::string MaskSourceText(const char* prefix, const char* none) {
  const int32_t source = GetControlInt(kMaskGroup, kMaskSourceId);
  // Only a channel or a function is a source the mask can be scaled to: anything else is unset.
  const bool set = IsMaskChannelSource(source) || IsMaskFunctionSource(source);
  const char* name = set ? GetSourceNameById(source) : nullptr;
  if (name == nullptr || *name == 0) return std::string(prefix) + none;
  // Cleared first, so the text is a valid empty string before the words are copied into it.
  char text[mask_test_dlg::kSourceNameMax] = {};
  CapitalizeWords(text, sizeof text, name, false);
  return std::string(prefix) + text;
}

// ---- the setup dialog

CMaskDlg::CMaskDlg()
    : CScopeDlg(kMaskTestDialogId, HWND()),
      start_(CScopeButton::kCaptionFixed),
      stop_(CScopeButton::kCaptionFixed),
      realTimeEye_(CScopeButton::kCaptionFixed),
      scaling_(CScopeButton::kCaptionFixed),
      loadMask_(CScopeButton::kCaptionFixed),
      automask_(CScopeButton::kCaptionFixed),
      align_(CScopeButton::kCaptionFixed),
      clear_(CScopeButton::kCaptionFixed) {
  SetTemplate(mask_test_dlg::MaskTestTemplate());
  // Pairs each member with its template item. The plain buttons that open other dialogs get their
  // targets later, in OnInitDialog.
  const sDlgCtrlEntry rows[] = {{&enable_, kEnableId, 1},
                                {&startStopGroup_, kStartStopGroupId, 0},
                                {&start_, kStartId, 1},
                                {&stop_, kStopId, 1},
                                {&realTimeEye_, kRealTimeEyeId, 1},
                                {&scaling_, kScalingId, 1},
                                {&sourceText_, kSourceTextId, 0},
                                {&source_, kSourceId, 1},
                                {&runUntilGroup_, kRunUntilGroupId, 0},
                                {&runUntil_, kRunUntilId, 1},
                                {&limit_, kLimitId, 1},
                                {&stopOnFailure_, kStopOnFailureId, 1},
                                {&optionsGroup_, kOptionsGroupId, 0},
                                {&averaging_, kAveragingId, 1},
                                {&averagesTitle_, kAveragesTitleId, 0},
                                {&averages_, kAveragesId, 1},
                                {&selectionGroup_, kSelectionGroupId, 0},
                                {&maskTitle_, kMaskTitleId, 0},
                                {&loadMask_, kLoadMaskId, 1},
                                {&invert_, kInvertId, 1},
                                {&useFileSetup_, kUseFileSetupId, 1},
                                {&automask_, kAutomaskId, 1},
                                {&align_, kAlignId, 1},
                                {&clear_, kClearId, 1},
                                {}};
  SetControlTable(rows);
}

BOOL CMaskDlg::OnInitDialog() {
  CScopeDlg::OnInitDialog();
  automask_.SetDialogToOpen(kAutomaskDialogId, mask_test_dlg::kModeless);
  scaling_.SetDialogToOpen(kMaskScaleDialogId, mask_test_dlg::kModeless);
  realTimeEye_.SetDialogToOpen(kRealTimeEyeDialogId, mask_test_dlg::kModeless, mask_test_dlg::kDetached);
  loadMask_.SetDialogToOpen(kLoadMaskDialogId, mask_test_dlg::kModeless);
  // Zero matches none of the four picture ids, so the first SetRunImages after opening sets both
  // pictures on the new window.
  startImage_ = stopImage_ = 0;
  // The list ends with a null pointer, which must stay last.
  CScopeButton* const group[] = {&start_, &stop_, nullptr};
  CScopeButton::GroupButtons(group);
  // Comes last, since the full refresh sets pictures and checks on buttons that are now ready.
  OnControlChanged(nullptr);
  return TRUE;
}

// Sets a picture only when it differs from the one last set. With a mask and the test on, the
// first call sets 671 and 670; a second call in the same state sets nothing; losing the mask
// changes them to 707 and 708.
void CMaskDlg::SetRunImages(bool active) {
  const uint32_t start = active ? kStartImage : kStartIdleImage;
  const uint32_t stop = active ? kStopImage : kStopIdleImage;
  if (start != startImage_) start_.SetImage(start, 0);
  if (stop != stopImage_) stop_.SetImage(stop, 0);
  startImage_ = start, stopImage_ = stop;
}

// Exactly one of the two buttons is checked after this, whatever was clicked.
void CMaskDlg::UpdateRunButtons() {
  const bool running = mask_test_dlg::Running();
  start_.SetCheck(running ? 1 : 0);
  stop_.SetCheck(running ? 0 : 1);
}

// Maps a record that changed to the control whose refresh covers it. Both controls returned here
// belong to the set that makes OnControlChanged refresh the whole dialog.
CScopeCtrl* CMaskDlg::GetControlForRecord(sControl* record) {
  if (record == nullptr) return nullptr;
  if (record->group == kMaskGroup && record->id == kMaskFoldingId) return &realTimeEye_;
  // The kind decides whether the mask aligns and inverts.
  if (record->group == kMaskGroup && record->id == kMaskAutoFitId) return &enable_;
  return nullptr;
}

// The base class handles the click first; only then is the run flag read. If the click did not
// start a run, the check goes back to Stop.
void CMaskDlg::OnStdButton(CScopeButton* button, int32_t id) {
  CScopeDlg::OnStdButton(button, id);
  if (button == &start_ || button == &stop_) UpdateRunButtons();
}

void CMaskDlg::OnActivated(int32_t state) {
  // While g_UiChange is not zero the tab and the commit are skipped, but the base class still gets
  // the state.
  if (state == mask_test_dlg::kActivated && g_UiChange.load() == 0) {
    if (auto* bottom = g_pDlgMgr ? dynamic_cast<CGratBottomDlg*>(
                                       g_pDlgMgr->GetOpenDialog(kGratBottomDialogId))
                                 : nullptr)
      bottom->SelectTabByKey(CGratBottomDlg::kTabMaskTest);
    // Belongs to the outer condition: the commit happens whether or not the bottom bar is open.
    CommitSettingChange(1);
  }
  CScopeDlg::OnActivated(state);
}

void CMaskDlg::OnControlChanged(CScopeCtrl* changed) {
  using namespace mask_test_dlg;
  // A choice of the run limit or of the averaging touches only its own rows; everything else
  // (the switch, the kind, a mask loaded or cleared, an action) refreshes the whole dialog.
  const bool all = changed == nullptr || changed == &enable_ || changed == &invert_ ||
                   changed == &clear_ || changed == &align_ || changed == &start_ ||
                   changed == &stop_ || changed == &realTimeEye_;
  const bool on = MaskTestOn();
  const bool loaded = IsMaskLoaded();
  // Start with one common state for the dependent controls; the blocks below only correct single
  // ones.
  const int32_t dependent = on ? kShowLive : kShowGreyed;
  if (all) {
    for (CScopeCtrl* c : std::initializer_list<CScopeCtrl*>{
             &runUntilGroup_, &runUntil_, &maskTitle_, &sourceText_, &selectionGroup_,
             &startStopGroup_, &optionsGroup_, &loadMask_, &automask_, &align_, &invert_,
             &useFileSetup_, &stopOnFailure_, &scaling_, &start_, &stop_, &clear_})
      c->Show(dependent);
    // The switch and the source stay live with the test off, otherwise the test could not be
    // turned on again from here.
    enable_.Show(kShowLive);
    source_.Show(kShowLive);
  }
  if (all || changed == &runUntil_) {
    const int32_t mode = GetControlInt(kMaskGroup, kMaskRunUntilId);
    // Stays at -1 when no table row matches. Mode 4, for example, picks kMaskSamplesId.
    int32_t limitId = -1;
    for (const sLimitOfMode& l : kLimits)
      if (l.mode == mode) limitId = l.id;
    if (limitId >= 0) {
      sControl* record = FindControl(kMaskGroup, limitId);
      // One field serves every limit, so it is pointed at another record when the mode changes. An
      // unchanged record is not bound again; the value is reloaded in either case.
      if (record != limit_.GetControlRecord()) limit_.BindControlRecord(record, true);
      limit_.Show(on ? kShowLive : kShowGreyed);
      limit_.UpdateFromRecord();
    } else {
      // The condition groups as (on or run forever). A mode without a limit hides the field while
      // the test is on; with the test off, run forever still hides it and any other such mode
      // greys it.
      limit_.Show(on || mode == kRunForever ? kShowHidden : kShowGreyed);
    }
  }
  if (all) {
    if (on) {
      // Runs after the loop above has made Align live; placed before it, the greying would be
      // lost.
      if (!MaskCanAlign()) align_.Show(kShowGreyed);
      if (!MaskCanInvert()) {
        // The stored value alone: a kind that cannot be inverted has nothing to flip back.
        if (GetControlInt(kMaskGroup, kMaskInvertId) != 0) SetOneOfNById(kMaskGroup, kMaskInvertId, 0);
        // The box is reloaded from the record before it is greyed, so that it does not go on
        // showing a check that was just cleared.
        invert_.UpdateFromRecord();
        invert_.Show(kShowGreyed);
      }
      // The button follows the folding setting, which is why GetControlForRecord maps that record
      // to it.
      realTimeEye_.Show(On(kMaskGroup, kMaskFoldingId) ? kShowLive : kShowGreyed);
    } else {
      realTimeEye_.Show(kShowGreyed);
      // Turning the test off closes what was opened from here. The load and save dialogs are
      // closed by id as well, in case they are not among the children.
      if (g_pDlgMgr) g_pDlgMgr->CloseChildrenOf(kMaskTestDialogId);
      CloseIfOpen(kLoadMaskDialogId);
      CloseIfOpen(kSaveMaskDialogId);
    }
    // Comes after the on/off handling because it must win: with the test on but no mask, these
    // buttons were just made live.
    if (!loaded) {
      for (CScopeCtrl* c : std::initializer_list<CScopeCtrl*>{&clear_, &stop_, &start_, &scaling_})
        c->Show(kShowGreyed);
      CloseIfOpen(kMaskScaleDialogId);
    }
    SetRunImages(on && loaded);
  }
  // Averaging is an acquisition setting and can be on while the test is off. The count is live
  // only when both are on.
  if (all || changed == &averaging_) {
    const bool averaging = On(kAcquisitionGroup, kAveragingItem);
    averaging_.Show(on ? kShowLive : kShowGreyed);
    averagesTitle_.Show(on && averaging ? kShowLive : kShowGreyed);
    averages_.Show(on && averaging ? kShowLive : kShowGreyed);
  }
  // A new source touches only this text; no other control depends on it here.
  if (all || changed == &source_) sourceText_.SetText(MaskSourceText("Source: ", "None"));
  if (all) {
    maskTitle_.SetText(loaded ? GetMaskName() : "No Mask Loaded");
    UpdateRunButtons();
    if (g_pDlgMgr) {
      // Only the bar's checks are updated, not its OnControlChanged, which would come back to this
      // dialog's buttons.
      if (auto* bar = dynamic_cast<CMaskStartDlg*>(g_pDlgMgr->GetOpenDialog(kMaskStartDialogId)))
        bar->UpdateRunButtons();
    }
  }
  // The scaling dialog's level rows follow the inversion.
  if ((changed == nullptr || changed == &invert_) && g_pDlgMgr)
    if (CDlgInterface* scale = g_pDlgMgr->GetOpenDialog(kMaskScaleDialogId)) scale->OnControlChanged(nullptr);
}

// ---- the start/stop bar

CMaskStartDlg::CMaskStartDlg()
    : CScopeDlg(kMaskStartDialogId, HWND()),
      start_(CScopeButton::kCaptionFixed),
      stop_(CScopeButton::kCaptionFixed) {
  SetTemplate(mask_test_dlg::MaskStartTemplate(), false);
  // The same ids as in the setup dialog tie both pairs of buttons to the same two settings.
  const sDlgCtrlEntry rows[] = {{&start_, CMaskDlg::kStartId, 1}, {&stop_, CMaskDlg::kStopId, 1}, {}};
  SetControlTable(rows);
  const sDlgTabEntry tips[] = {{CMaskDlg::kStartId, "Start Mask Test"},
                               {CMaskDlg::kStopId, "Stop Mask Test"},
                               {}};
  SetToolTipTable(tips);
}

BOOL CMaskStartDlg::OnInitDialog() {
  CScopeDlg::OnInitDialog();
  // The bar has a single pair of pictures, set once; it does not change them when no mask is
  // loaded.
  start_.SetImage(kStartImage, 0);
  stop_.SetImage(kStopImage, 0);
  CScopeButton* const group[] = {&start_, &stop_, nullptr};
  CScopeButton::GroupButtons(group);
  OnControlChanged(nullptr);
  return TRUE;
}

// The same rule as in the setup dialog, so both windows agree when each is refreshed.
void CMaskStartDlg::UpdateRunButtons() {
  const bool running = mask_test_dlg::Running();
  start_.SetCheck(running ? 1 : 0);
  stop_.SetCheck(running ? 0 : 1);
}

// Ignores which control changed, since the run flag is all that is shown. The setup dialog gets
// only its run buttons updated, so the two dialogs cannot call each other in a loop.
void CMaskStartDlg::OnControlChanged(CScopeCtrl*) {
  UpdateRunButtons();
  if (g_pDlgMgr)
    if (auto* setup = dynamic_cast<CMaskDlg*>(g_pDlgMgr->GetOpenDialog(kMaskTestDialogId)))
      setup->UpdateRunButtons();
}

// The order matters: the base class acts on the click, then both windows read the run flag that
// results.
void CMaskStartDlg::OnStdButton(CScopeButton* button, int32_t id) {
  CScopeDlg::OnStdButton(button, id);
  OnControlChanged(nullptr);
}
