/*
 * Builds the sheet of probe pages and the small dialog that edits one head entry. A page is
 * created from a template and a control table made in its constructor, and OnInitDialog then
 * starts a full update through OnControlChanged with null. BuildAll runs the Show steps, which set
 * the visibility of the rows and record their heights and text lines in members. PlaceColumns
 * comes last, because it reads those members and show states to stack the rows that remain.
 * Smaller changes take shorter paths through the same steps. The head dialog and RefreshSetupPage
 * find their page through the dialog manager.
 */
#include "gui/probe_setup_dlg.h"

#include <cmath>
#include <string>

#include "core/instrument_info.h"
#include "core/options.h"
#include "core/text_marks.h"
#include "gui/dlg_mgr.h"
#include "gui/main_frame.h"
#include "gui/probe_cal_dlg.h"
#include "platform/ui/controls.h"
#include "platform/ui/input.h"
#include "platform/ui/message_box.h"
#include "platform/ui/window.h"
#include "probes/probe_ctrl_grp.h"
#include "probes/probe_manager.h"
#include "probes/probe_page_texts.h"
#include "settings/control.h"
#include "settings/control_db.h"

namespace probe_setup_dlg {

using namespace probe_ctl;
using Page = CProbeChanSetupDlg;

// Zero-based like input_, so this is the page captioned "Probe 4 Setup".
constexpr int32_t kExtTriggerInput = 3;
constexpr int32_t kPageWidth = 296, kPageHeight = 230;
// The columns of the template (dialog units).
constexpr int32_t kLeftX = 4, kLeftWidth = 150, kRightX = 158, kRightWidth = 134;
// Placement inside the rows (pixels): the frame's title band, a title above its field, a field,
// a radio button, a gap between rows, the inner margin of a frame.
constexpr int32_t kFrameTitle = 14, kTitleHeight = 14, kFieldHeight = 20, kRadioHeight = 16,
                  kRowGap = 4, kInset = 6;
// Lines of room reserved for the model text, however many it has, so the rows below it stay put:
// TextHeight(3) is 43.5 rounded up, 44 pixels.
constexpr int32_t kModelLines = 3;
const DWORD kVisible = WS_VISIBLE;
const DWORD kButton = WS_VISIBLE | WS_TABSTOP;
const DWORD kRadio = WS_VISIBLE | BS_AUTORADIOBUTTON;
const DWORD kCombo = WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST | WS_VSCROLL;
const DWORD kText = WS_VISIBLE | ES_MULTILINE | ES_READONLY;
const DWORD kField = WS_VISIBLE | WS_TABSTOP | WS_BORDER;

// Inputs count from 0 in the code and from 1 on screen: input 0 gives "Probe 1 Setup".
std::string PageCaption(int32_t input) { return "Probe " + std::to_string(input + 1) + " Setup"; }

// Creates all rows a page could need, several of them on top of each other. The positions are
// starting places, since PlaceColumns later moves the shown rows; the widths stay, and so does the
// distance between the gain title and its field, which PlaceColumns measures. Ids made with ItemId
// depend on the input, while the Page constants are the same on all pages.
ui::DialogTemplate SetupPageTemplate(int32_t n) {
  ui::DialogTemplate t;
  t.style = WS_CHILD | WS_CAPTION;
  t.cx = kPageWidth;
  t.cy = kPageHeight;
  t.caption = PageCaption(n);
  auto& i = t.items;
  const int32_t rx = kRightX, rw = kRightWidth;
  // Left column: the header frame with the texts and the settings rows.
  i.push_back({WC_BUTTON, "", Page::kHeaderFrameId, kVisible | BS_GROUPBOX, 0, kLeftX, 2, kLeftWidth, 150});
  i.push_back({WC_EDIT, "", Page::kHeaderTextId, kText, 0, kLeftX + 4, 12, kLeftWidth - 8, 20});
  i.push_back({WC_EDIT, "", Page::kSystemTextId, kText, 0, kLeftX + 4, 34, kLeftWidth - 8, 60});
  i.push_back({WC_BUTTON, "Attenuation", Page::kAttenTitleId, kVisible | BS_GROUPBOX, 0, kLeftX + 4, 96,
               kLeftWidth - 8, 40});
  i.push_back({WC_EDIT, "", ItemId(n, kAttenRatio), kField, 0, kLeftX + 8, 106, 70, 12});
  // WS_GROUP on the first button opens the radio group, and the following button without it joins,
  // so the system clears one when the other is chosen. Keep the pair adjacent and in this order.
  i.push_back({WC_BUTTON, "Ratio", ItemId(n, kAttenUnits), kRadio | WS_GROUP | WS_TABSTOP, 0, kLeftX + 84,
               104, 56, 10});
  i.push_back({WC_BUTTON, "Decibels", Page::kAttenDecibelsId, kRadio, 0, kLeftX + 84, 116, 56, 10});
  // The group rows start at 96, the same place as the attenuation frame. The two never show
  // together: ShowSettings gives a user-defined probe the attenuation row and other probes the
  // groups.
  for (int32_t g = 0; g < kMaxProbeCtrlGrps; ++g) {
    i.push_back({WC_STATIC, "Internal Group " + std::to_string(g), Page::kGroupTitleIds[g], kVisible, 0,
                 kLeftX + 4, 96 + 24 * g, kLeftWidth - 8, 8});
    i.push_back({WC_COMBOBOX, "", ItemId(n, kFirstSettingsGroup + g), kCombo, 0, kLeftX + 4, 104 + 24 * g,
                 kLeftWidth - 8, 60});
  }
  for (int32_t pic = 0; pic < 3; ++pic)
    i.push_back({WC_STATIC, "", Page::kPictureIds[pic], kVisible, 0, kLeftX + 50 * pic, 196,
                 46, 30});
  i.push_back({WC_STATIC, "", Page::kHeaderPictureId, kVisible, 0, kLeftX, 160, 46, 30});
  // Right column: the buttons, the adapters, the head block and external scaling.
  i.push_back({WC_BUTTON, "Configure Probing System", Page::kConfigureId, kButton, 0, rx, 2, 102, 14});
  i.push_back({WC_BUTTON, "Calibrate Probe...", Page::kCalibrateId, kButton, 0, rx, 18, 102, 14});
  i.push_back({WC_BUTTON, "Close", IDOK, kButton | BS_DEFPUSHBUTTON, 0, rx + 104, 2, 30, 14});
  i.push_back({WC_BUTTON, "Help", 32300, kButton, 0, rx + 104, 18, 30, 14});
  // All adapter slots share one position; PlaceColumns stacks the ones that have text.
  for (int32_t s = 0; s < kProbeAdapterSlots; ++s) {
    i.push_back({WC_STATIC, "Adapter " + std::to_string(s + 1), Page::kAdapterTitleIds[s], kVisible, 0, rx,
                 36, rw, 8});
    i.push_back({WC_EDIT, "", Page::kAdapterTextIds[s], kText, 0, rx, 44, rw, 20});
  }
  i.push_back({WC_BUTTON, "", Page::kHeadFrameId, kVisible | BS_GROUPBOX, 0, rx, 36, rw, 90});
  i.push_back({WC_EDIT, "", Page::kModelLineId, kText, 0, rx + 4, 44, rw - 8, 24});
  i.push_back({WC_STATIC, "Attached Head", Page::kAttachedTitleId, kVisible, 0, rx + 4, 70, rw - 8, 8});
  i.push_back({WC_COMBOBOX, "", ItemId(n, kHeadType), kCombo, 0, rx + 4, 78, rw - 8, 60});
  // Sits exactly over the "Attached Head" pair above. ShowHeads shows at most one of the two
  // pairs, depending on whether heads are in use.
  i.push_back({WC_STATIC, "Head Label (Type)", Page::kHeadLabelTitleId, kVisible, 0, rx + 4, 70, rw - 8, 8});
  i.push_back({WC_COMBOBOX, "", ItemId(n, kHeadEntry), kCombo, 0, rx + 4, 78, rw - 8, 60});
  i.push_back({WC_BUTTON, "Add Head...", ItemId(n, kAddHead), kButton, 0, rx + 4, 92, 62, 12});
  i.push_back({WC_BUTTON, "Edit Head...", ItemId(n, kStoreHead), kButton, 0, rx + 68, 92, 62, 12});
  i.push_back({WC_BUTTON, "Delete Head", ItemId(n, kDeleteHead), kButton, 0, rx + 4, 106, 62, 12});
  i.push_back({WC_BUTTON, "Delete ALL", ItemId(n, kDeleteAllHeads), kButton, 0, rx + 68, 106, 62, 12});
  i.push_back({WC_STATIC, "Signal being probed", Page::kSignalTitleId, kVisible, 0, rx + 4, 120, rw - 8, 8});
  i.push_back({WC_BUTTON, "Signle-Ended ", ItemId(n, kInputKind), kRadio | WS_GROUP | WS_TABSTOP, 0, rx + 4,
               130, 62, 10});
  i.push_back({WC_BUTTON, "Differential", Page::kDifferentialId, kRadio, 0, rx + 68, 130, 62, 10});
  i.push_back({WC_STATIC, "External Scaling", Page::kScalingTitleId, kVisible, 0, rx, 144, rw, 8});
  // Has no WS_VISIBLE, unlike its twin above, and ShowScaling keeps it hidden.
  i.push_back({WC_STATIC, "External Scaling", Page::kScalingTitle2Id, 0, 0, rx, 144, rw, 8});
  i.push_back({WC_STATIC, "Units", Page::kScalingUnitsTitleId, kVisible, 0, rx + 4, 154, 40, 8});
  i.push_back({WC_COMBOBOX, "", ItemId(n, kExtUnits), kCombo, 0, rx + 48, 152, rw - 52, 60});
  i.push_back({WC_STATIC, "Gain", Page::kGainTitleId, kVisible, 0, rx + 4, 168, 40, 8});
  i.push_back({WC_EDIT, "", ItemId(n, kExtRatio), kField, 0, rx + 48, 166, 60, 12});
  i.push_back({WC_BUTTON, "Ratio", ItemId(n, kExtAttenUnits), kRadio | WS_GROUP | WS_TABSTOP, 0, rx + 4, 180,
               50, 10});
  i.push_back({WC_BUTTON, "Decibels", Page::kGainDecibelsId, kRadio, 0, rx + 58, 180, 56, 10});
  i.push_back({WC_STATIC, "Offset", Page::kOffsetTitleId, kVisible, 0, rx + 4, 194, 40, 8});
  i.push_back({WC_EDIT, "", ItemId(n, kExtOffset), kField, 0, rx + 48, 192, 60, 12});
  return t;
}

// Rounds up so that the half pixel in the line height never cuts the last line: 1 line gives 15, 2
// give 29, 4 give 58, and none gives 0.
int32_t TextHeight(size_t lines) { return static_cast<int32_t>(std::ceil(Page::kLineHeight * static_cast<double>(lines))); }

// Null when there is no probe manager or it returns no probe; callers test the result before using
// it.
cProbe* SetupProbeOf(int32_t n) { return g_ProbeManager ? g_ProbeManager->GetProbe(n) : nullptr; }

// Shows the lines in a text window from its top, markup taken out and tabs expanded.
void ShowLines(CScopeTextWindow& window, const std::vector<std::string>& lines) {
  if (!window.IsWindow()) return;
  std::string text;
  // The break goes in front of each line but the first, so no empty line trails the text. An empty
  // list still writes an empty string, which clears what the window showed before.
  for (size_t i = 0; i < lines.size(); ++i)
    text += (i ? "\r\n" : "") + ExpandProbeTextTabs(WithoutTextMarks(lines[i]));
  ui::SetWindowText(window.Hwnd(), text.c_str());
}

// Moves a control to (x, y) and gives it the height, keeping its width.
void Place(CScopeCtrl& c, int32_t x, int32_t y, int32_t height = -1) {
  if (!c.IsWindow()) return;
  c.MoveTo(x, y);
  // A negative height means move without resizing.
  if (height >= 0) {
    const RECT r = c.GetRect();
    c.Resize(r.right - r.left, height);
  }
}

// `enabled` counts just for a shown control; a hidden one is hidden either way.
int32_t Show(CScopeCtrl& c, bool shown, bool enabled = true) {
  c.Show(!shown ? kShowHidden : enabled ? kShowLive : kShowGreyed);
  return shown ? 1 : 0;
}

// A settings group the page leaves out: one fixed on the probe that the probe does not offer to
// the dialogs.
bool GroupHidden(const cProbeCtrlGrp& g) { return g.IsReadOnly() && !g.HasDialogFlag(); }

}  // namespace probe_setup_dlg

namespace psd = probe_setup_dlg;

void NoticeWhileProbeDialogsDisabled(HWND owner) {
  if (g_CmdSwitches.probeDlg == 0)
    ui::MessageBox(owner, kProbeDialogsNotice, "", MB_OK | MB_ICONEXCLAMATION);
}

// Does nothing when the manager is null, the dialog is absent or it is of another class. An input
// without a page leaves the sheet on its present page.
void SelectProbeSetupPageOf(cDlgMgr* mgr, int32_t page) {
  auto* sheet = mgr ? dynamic_cast<CProbeSetupDlg*>(mgr->GetDialog(kProbeSetupDialogId)) : nullptr;
  if (sheet) sheet->SelectSetupPage(page);
}

// Picks the row by input and the half of it by input kind. For example input 1, single-ended,
// gives path pictures 2376, 2381, 2381 and header picture 2349. The fourth input has a row of its
// own on instruments with an external trigger channel.
sProbePathPictures ProbePathPictures(int32_t input, bool differential) {
  struct Row {
    sProbePathPictures differential, singleEnded;
  };
  static const Row kRows[] = {
      {{{2335, 2361, 2361}, 2347}, {{2350, 2352, 2352}, 2347}},
      {{{2378, 2384, 2384}, 2349}, {{2376, 2381, 2381}, 2349}},
      {{{2379, 2385, 2385}, 2374}, {{2377, 2382, 2382}, 2374}},
      {{{2380, 2386, 2386}, 2375}, {{2314, 2383, 2383}, 2375}},
  };
  static const Row kExtTriggerChannel = {{{2400, 2403, 2403}, 2401}, {{2402, 2399, 2399}, 2401}};
  // An input outside the range is treated as input 0, which keeps the table index below valid.
  if (input < 0 || input >= kProbeInputs) input = 0;
  const Row& row = input == psd::kExtTriggerInput && g_InstrumentInfo.HasExtTriggerChannel()
                       ? kExtTriggerChannel
                       : kRows[input];
  return differential ? row.differential : row.singleEnded;
}

// ---- page

CProbeChanSetupDlg::CProbeChanSetupDlg(int32_t input, CScopePropSheet* sheet)
    : CScopePropPage(kTemplateIds[input], sheet), input_(input) {
  // The input must lie within 0 to kProbeInputs - 1, since the initializer above has already used
  // it as an index into kTemplateIds.
  SetTemplate(psd::SetupPageTemplate(input));
  SetTabCaption(psd::PageCaption(input));
  const auto item = [input](int32_t id) { return probe_ctl::ItemId(input, id); };
  // Ties the member controls to the window ids of the template, so an id changed in one place must
  // change in the other. The last value is 1 for buttons, lists, fields and radios and 0 for
  // titles, frames, texts and pictures. The rows hold pointers to this page's own members, so a
  // page must stay at its address.
  rows_ = {{&configure_, kConfigureId, 1},
           {&calibrate_, kCalibrateId, 1},
           {&headerFrame_, kHeaderFrameId, 0},
           {&headerText_, kHeaderTextId, 0},
           {&systemText_, kSystemTextId, 0},
           {&attenTitle_, kAttenTitleId, 0},
           {&atten_, item(probe_ctl::kAttenRatio), 1},
           {&attenUnits_, item(probe_ctl::kAttenUnits), 1},
           {&headFrame_, kHeadFrameId, 0},
           {&attachedTitle_, kAttachedTitleId, 0},
           {&headType_, item(probe_ctl::kHeadType), 1},
           {&headLabelTitle_, kHeadLabelTitleId, 0},
           {&headEntry_, item(probe_ctl::kHeadEntry), 1},
           {&addHead_, item(probe_ctl::kAddHead), 1},
           {&editHead_, item(probe_ctl::kStoreHead), 1},
           {&deleteHead_, item(probe_ctl::kDeleteHead), 1},
           {&deleteAll_, item(probe_ctl::kDeleteAllHeads), 1},
           {&signalTitle_, kSignalTitleId, 0},
           {&inputKind_, item(probe_ctl::kInputKind), 1},
           {&modelLine_, kModelLineId, 0},
           {&scalingTitle_, kScalingTitleId, 0},
           {&scalingTitle2_, kScalingTitle2Id, 0},
           {&scalingUnitsTitle_, kScalingUnitsTitleId, 0},
           {&scalingUnits_, item(probe_ctl::kExtUnits), 1},
           {&gainTitle_, kGainTitleId, 0},
           {&gain_, item(probe_ctl::kExtRatio), 1},
           {&gainUnits_, item(probe_ctl::kExtAttenUnits), 1},
           {&offsetTitle_, kOffsetTitleId, 0},
           {&offset_, item(probe_ctl::kExtOffset), 1},
           {&headerPicture_, kHeaderPictureId, 0}};
  for (int32_t g = 0; g < kMaxProbeCtrlGrps; ++g) {
    rows_.push_back({&groupTitles_[static_cast<size_t>(g)], kGroupTitleIds[g], 0});
    rows_.push_back({&groups_[static_cast<size_t>(g)], item(probe_ctl::kFirstSettingsGroup + g), 1});
  }
  for (int32_t s = 0; s < kProbeAdapterSlots; ++s) {
    rows_.push_back({&adapterTitles_[static_cast<size_t>(s)], kAdapterTitleIds[s], 0});
    rows_.push_back({&adapterTexts_[static_cast<size_t>(s)], kAdapterTextIds[s], 0});
  }
  for (int32_t pic = 0; pic < 3; ++pic) rows_.push_back({&paths_[static_cast<size_t>(pic)], kPictureIds[pic], 0});
  // The empty entry ends the table, as SetControlTable receives a bare pointer without a count.
  // Add new rows before it, and before data() is taken, because growing the vector moves its
  // storage.
  rows_.push_back({});
  SetControlTable(rows_.data());
  SetDefaultPosition(CProbeSetupDlg::kDefaultX, CProbeSetupDlg::kDefaultY);
  // Calibration opens modeless and can stay up beside this sheet; the head dialog is modal. Both
  // head buttons open the same dialog, and OnBeforeOpenDialog sets it up for adding or editing.
  calibrate_.SetDialogToOpen(kProbeCalDialogId, cDlgMgr::kModeless);
  addHead_.SetDialogToOpen(kProbeHeadDialogId, cDlgMgr::kModal);
  editHead_.SetDialogToOpen(kProbeHeadDialogId, cDlgMgr::kModal);
}

BOOL CProbeChanSetupDlg::OnInitDialog() {
  CScopePropPage::OnInitDialog();
  // A first state for the offset field. The full update below sets it again through ShowScaling,
  // which also hides it while external scaling is off.
  offset_.Show(input_ == psd::kExtTriggerInput && g_InstrumentInfo.HasExtTriggerChannel() ? kShowGreyed
                                                                                     : kShowLive);
  OnControlChanged(nullptr);
  return TRUE;
}

sControl* CProbeChanSetupDlg::Control(int32_t id) const { return ProbeControl(input_, id); }

// Maps a control record to the page control that stands for it, with the choice matched to the
// branches of OnControlChanged. Head use and external scaling map to headEntry_ because that
// control triggers a full rebuild, and both settings make rows appear or vanish. The attenuation
// and skew sources map to systemText_, which leads to a rewrite of that text and a new layout.
CScopeCtrl* CProbeChanSetupDlg::GetControlForRecord(sControl* record) {
  // Records of other inputs' groups have no control on this page.
  if (!record || record->group != ProbeGroup(input_)) return nullptr;
  switch (record->id) {
    case probe_ctl::kAttenDb:
    case probe_ctl::kAttenRatio: return &atten_;
    case probe_ctl::kAttenSource:
    case probe_ctl::kSkewSource: return &systemText_;
    case probe_ctl::kHeadInUse:
    case probe_ctl::kExtScaling: return &headEntry_;
    default: return nullptr;
  }
}

void CProbeChanSetupDlg::OnStdButton(CScopeButton* button, int32_t id) {
  if (id == kConfigureId) {
    POINT at{};
    // The menu opens at the mouse pointer, not at the button. Without a main window the press is
    // still consumed and nothing opens.
    ui::GetCursorPos(&at);
    if (g_pMainFrame) g_pMainFrame->TrackContextMenu(at.x, at.y, kConfigureProbeMenuId, HWND());
    return;
  }
  CScopePropPage::OnStdButton(button, id);
}

// Runs before the shared head dialog appears; the flag is false for adding a head and true for
// editing one.
void CProbeChanSetupDlg::OnBeforeOpenDialog(CScopeButton* button) {
  if (button == &addHead_) PrepareHeadDialog(input_, false);
  if (button == &editHead_) PrepareHeadDialog(input_, true);
}

int32_t CProbeChanSetupDlg::OnAfterOpenDialog(CScopeButton* button, int32_t /*result*/) {
  if (button != &calibrate_ || !g_pDlgMgr) return 0;
  // The calibration sheet shows the page of this page's input.
  if (auto* sheet = dynamic_cast<CProbeCalDlg*>(g_pDlgMgr->GetOpenDialog(kProbeCalDialogId)))
    sheet->SelectCalPage(input_);
  return 0;
}

// The attenuation has two records, one as a ratio and one in decibels, and a single field for
// both. The field is bound to whichever the current units select, so this must run again after the
// units change.
void CProbeChanSetupDlg::BindAttenField() {
  const bool ratio = ProbeCurrentRecord(input_).attenUnits.firstUnit == probe_ctl::kUnitsRatio;
  atten_.BindControlRecord(Control(ratio ? probe_ctl::kAttenRatio : probe_ctl::kAttenDb), atten_.IsWindow());
}

// The same switch as BindAttenField, between the ratio and decibel records of the external gain.
void CProbeChanSetupDlg::BindGainField() {
  const bool ratio = ProbeCurrentRecord(input_).extAttenUnits.firstUnit == probe_ctl::kUnitsRatio;
  gain_.BindControlRecord(Control(ratio ? probe_ctl::kExtRatio : probe_ctl::kExtDb), gain_.IsWindow());
}

void CProbeChanSetupDlg::ShowScaling() {
  const bool on = ProbeCurrentRecord(input_).extScaling == 1;
  for (CScopeCtrl* c : std::initializer_list<CScopeCtrl*>{&scalingTitle_, &scalingUnitsTitle_, &scalingUnits_,
                                                          &gainTitle_, &gain_, &gainUnits_, &offsetTitle_})
    psd::Show(*c, on);
  psd::Show(scalingTitle2_, false);
  // On the fourth input of an instrument with an external trigger channel the offset stays visible
  // with the scaling rows but greyed, so it can be read and not edited.
  const bool fixedOffset = input_ == psd::kExtTriggerInput && g_InstrumentInfo.HasExtTriggerChannel();
  psd::Show(offset_, on, !fixedOffset);
  BindGainField();
}

void CProbeChanSetupDlg::ShowAdapters() {
  for (int32_t s = 0; s < kProbeAdapterSlots; ++s) {
    const size_t k = static_cast<size_t>(s);
    // The lines are kept because PlaceColumns derives the text height from their number. A slot
    // without lines is hidden, and writing its empty list clears the old text.
    adapterLines_[k] = ProbeAdapterLines(input_, s);
    const bool shown = !adapterLines_[k].empty();
    psd::Show(adapterTitles_[k], shown);
    psd::Show(adapterTexts_[k], shown);
    psd::ShowLines(adapterTexts_[k], adapterLines_[k]);
  }
}

// The head block has three forms. Without heads all of it is hidden and its height is 0. With
// heads not in use it shows the attached head list; with heads in use it shows the label list and
// the four buttons instead.
void CProbeChanSetupDlg::ShowHeads() {
  cProbe* p = psd::SetupProbeOf(input_);
  const sProbeSettings& r = ProbeCurrentRecord(input_);
  const bool heads = p && p->GetHeadCount() > 0;
  const bool inUse = heads && r.headInUse == 1;
  // The signal kind is offered when the probe has both modes. With flag A alone there is nothing
  // to choose, and BuildAll takes the input as differential.
  const bool both = p && p->GetModeFlagA() && p->GetModeFlagB();
  int32_t count = 0;
  // A type of -1 marks a free entry, so this counts the entries taken.
  for (const sProbeHeadRecord& h : r.heads) count += h.type != -1;
  modelLines_ = heads ? ProbeHeadModelLines(input_) : std::vector<std::string>{};
  psd::Show(headFrame_, heads);
  psd::Show(modelLine_, heads);
  psd::ShowLines(modelLine_, modelLines_);
  psd::Show(headLabelTitle_, inUse);
  psd::Show(headEntry_, inUse);
  // Greyed once all entries are taken. The two delete buttons below need at least two heads, so
  // with one left they are greyed and that head stays.
  psd::Show(addHead_, inUse, count < kProbeHeadEntries);
  psd::Show(editHead_, inUse);
  psd::Show(deleteHead_, inUse, count >= 2);
  psd::Show(deleteAll_, inUse, count >= 2);
  psd::Show(attachedTitle_, heads && !inUse);
  psd::Show(headType_, heads && !inUse);
  psd::Show(signalTitle_, heads && both);
  psd::Show(inputKind_, heads && both);
  // Must agree with the rows PlaceColumns puts inside the frame. Heads in use with the signal kind
  // row give 151 + 63 = 214; heads not in use and no choice of kind give 100.
  headBlockHeight_ = !heads ? 0 : (inUse ? kHeadBlockInUse : kHeadBlockPlain) + (both ? kInputKindRow : 0);
}

void CProbeChanSetupDlg::ShowSettings() {
  cProbe* p = psd::SetupProbeOf(input_);
  const bool user = p && p->GetType() == kProbeUser;
  // Summed afresh on each call: a user-defined probe ends at 70, a probe with two shown groups at
  // 2 * 40 = 80. PlaceColumns adds it to the height of the header frame.
  settingsHeight_ = 0;
  psd::Show(attenTitle_, user);
  psd::Show(atten_, user);
  psd::Show(attenUnits_, user);
  if (user) {
    BindAttenField();
    settingsHeight_ = kAttenRowHeight;
  }
  for (int32_t g = 0; g < kMaxProbeCtrlGrps; ++g) {
    const size_t k = static_cast<size_t>(g);
    // Null for a user-defined probe, for no probe, or where the probe returns no such group; the
    // row is hidden in all three cases.
    const cProbeCtrlGrp* grp = p && !user ? p->GetCtrlGrp(g) : nullptr;
    const bool shown = grp && !psd::GroupHidden(*grp);
    psd::Show(groupTitles_[k], shown);
    // A read-only group that still shows is greyed: its setting can be seen but not changed.
    psd::Show(groups_[k], shown, shown && !grp->IsReadOnly());
    if (!shown) continue;
    // The probe's own name for the group replaces the "Internal Group" caption of the template.
    if (groupTitles_[k].IsWindow()) ui::SetWindowText(groupTitles_[k].Hwnd(), grp->GetName());
    settingsHeight_ += kGroupRowHeight;
  }
}

// Joins the system text and the characteristics in one window. The number of lines may change, so
// callers follow with PlaceColumns to fit the height.
void CProbeChanSetupDlg::WriteSystemText() {
  systemLines_ = ProbeSystemText(input_);
  for (const std::string& l : ProbeCharacteristicsText(input_)) systemLines_.push_back(l);
  psd::ShowLines(systemText_, systemLines_);
}

void CProbeChanSetupDlg::WriteTexts() {
  headerLines_ = ProbeSetupHeaderText(input_);
  psd::ShowLines(headerText_, headerLines_);
  WriteSystemText();
}

sLayoutNode* CProbeChanSetupDlg::LayoutRoot(CScopeCtrl& control) {
  const RECT r = control.GetRect();
  // Nodes keep pointers to their parents, so they live in a deque: adding at its end leaves
  // earlier nodes where they are. A vector could move them and break those pointers.
  sLayoutNode& n = layout_.emplace_back();
  // The root takes the control's present position and serves as the fixed corner its column hangs
  // from.
  n.Create(nullptr, &control, r.left, r.top, 0, 0, r.left, r.top, kLayoutAnchorStart,
           kLayoutAnchorStart, control.ShowState());
  return &n;
}

sLayoutNode* CProbeChanSetupDlg::LayoutAt(sLayoutNode* parent, CScopeCtrl& control, int32_t dx,
                                          int32_t dy, int32_t height) {
  // Sets the height alone, by moving the control to where it already is. Its new position comes
  // later, from RelayoutChildren.
  if (height >= 0) psd::Place(control, control.GetRect().left, control.GetRect().top, height);
  sLayoutNode& n = layout_.emplace_back();
  // The node receives the show state as it is now, so visibility must be settled before the tree
  // is built.
  n.Create(parent, &control, 0, 0, dx, dy, 0, 0, kLayoutAnchorStart, kLayoutAnchorStart,
           control.ShowState());
  return &n;
}

// Builds the layout tree anew from the shown rows, each row anchored to the one above it, so that
// hidden rows close up; then lays both columns out.
void CProbeChanSetupDlg::PlaceColumns() {
  const int32_t headerHeight = psd::TextHeight(headerLines_.size());
  const int32_t systemHeight = psd::TextHeight(systemLines_.size());
  // One header line, four system lines and two groups give 15 + 58 + 80 + 18 = 171. It is worked
  // out before the window check, so HeaderFrameHeight is current even when the page has no
  // windows.
  headerFrameHeight_ = headerHeight + systemHeight + settingsHeight_ + kFrameMargin;
  // Frees the nodes of the last layout; no node pointer may be kept from one call to the next.
  layout_.clear();
  if (!headerFrame_.IsWindow() || !configure_.IsWindow()) return;
  // Left column, in the header frame.
  const RECT now = headerFrame_.GetRect();
  headerFrame_.Resize(now.right - now.left, headerFrameHeight_);
  sLayoutNode* left = LayoutRoot(headerFrame_);
  sLayoutNode* row = LayoutAt(left, headerText_, psd::kInset, psd::kFrameTitle, headerHeight);
  row = LayoutAt(row, systemText_, 0, headerHeight, systemHeight);
  // `step` is the distance from the top of the latest row to the top of the next one. A hidden row
  // adds no node and leaves `step` alone, which is what closes the gap.
  int32_t step = systemHeight;
  if (attenTitle_.ShowState() != kShowHidden) {
    // The frame is 70 - 4 = 66 pixels high while the step stays 70, leaving the row gap below it.
    row = LayoutAt(row, attenTitle_, 0, step, kAttenRowHeight - psd::kRowGap);
    LayoutAt(row, atten_, psd::kInset, psd::kFrameTitle);
    LayoutAt(row, attenUnits_, psd::kInset, psd::kFrameTitle + psd::kFieldHeight);
    step = kAttenRowHeight;
  }
  for (int32_t g = 0; g < kMaxProbeCtrlGrps; ++g) {
    const size_t k = static_cast<size_t>(g);
    // With group 1 hidden, group 2 hangs from group 0, 40 pixels below it, as group 1 would have.
    if (groups_[k].ShowState() == kShowHidden) continue;
    row = LayoutAt(row, groupTitles_[k], 0, step);
    LayoutAt(row, groups_[k], 0, psd::kTitleHeight);
    step = kGroupRowHeight;
  }
  // Right column, under the two buttons.
  sLayoutNode* right = LayoutRoot(calibrate_);
  const RECT below = calibrate_.GetRect();
  row = right;
  // The first step in this column is the button's own height plus the gap, since the root is the
  // button itself.
  step = below.bottom - below.top + psd::kRowGap;
  for (int32_t s = 0; s < kProbeAdapterSlots; ++s) {
    const size_t k = static_cast<size_t>(s);
    if (adapterTexts_[k].ShowState() == kShowHidden) continue;
    const int32_t h = psd::TextHeight(adapterLines_[k].size());
    row = LayoutAt(row, adapterTitles_[k], 0, step);
    LayoutAt(row, adapterTexts_[k], 0, psd::kTitleHeight, h);
    // Title, text and gap: two lines of adapter text give 14 + 29 + 4 = 47.
    step = psd::kTitleHeight + h + psd::kRowGap;
  }
  if (headBlockHeight_ > 0) {
    row = LayoutAt(row, headFrame_, 0, step, headBlockHeight_);
    const int32_t modelHeight = psd::TextHeight(psd::kModelLines);
    // Rows inside the head block hang from `at`, so that `row` stays on the frame and the external
    // scaling below is measured from the frame's top.
    sLayoutNode* at = LayoutAt(row, modelLine_, psd::kInset, psd::kFrameTitle, modelHeight);
    const bool entries = headEntry_.ShowState() != kShowHidden;
    at = LayoutAt(at, entries ? headLabelTitle_ : attachedTitle_, 0, modelHeight + psd::kRowGap);
    LayoutAt(at, entries ? headEntry_ : headType_, 0, psd::kTitleHeight);
    // From the title past its list to the next row: 14 + 20 + 4 = 38. With heads in use, `at`
    // moves on to the Add button and the distance becomes two button rows and a gap, 44.
    int32_t next = psd::kTitleHeight + psd::kFieldHeight + psd::kRowGap;
    if (entries) {
      // Offset of the right-hand buttons, taken from the real width of the Add button plus the
      // gap.
      const int32_t half = (addHead_.GetRect().right - addHead_.GetRect().left) + psd::kRowGap;
      at = LayoutAt(at, addHead_, 0, next);
      LayoutAt(at, editHead_, half, 0);
      LayoutAt(at, deleteHead_, 0, psd::kFieldHeight);
      LayoutAt(at, deleteAll_, half, psd::kFieldHeight);
      next = 2 * psd::kFieldHeight + psd::kRowGap;
    }
    if (inputKind_.ShowState() != kShowHidden) {
      at = LayoutAt(at, signalTitle_, 0, next);
      LayoutAt(at, inputKind_, 0, psd::kTitleHeight);
    }
    step = headBlockHeight_ + psd::kRowGap;
  }
  // gain_ answers for the whole scaling block, as ShowScaling shows or hides these rows together.
  if (gain_.ShowState() != kShowHidden) {
    // The distance from title to field is read from the controls as they stand and used for units,
    // gain and offset alike, so the three fields line up. It is applied again unchanged, so
    // repeated layouts do not drift.
    const int32_t dx = gain_.GetRect().left - gainTitle_.GetRect().left;
    row = LayoutAt(row, scalingTitle_, 0, step);
    row = LayoutAt(row, scalingUnitsTitle_, 0, psd::kTitleHeight);
    LayoutAt(row, scalingUnits_, dx, 0);
    row = LayoutAt(row, gainTitle_, 0, psd::kFieldHeight);
    LayoutAt(row, gain_, dx, 0);
    row = LayoutAt(row, gainUnits_, 0, psd::kFieldHeight);
    row = LayoutAt(row, offsetTitle_, 0, psd::kRadioHeight);
    LayoutAt(row, offset_, dx, 0);
  }
  // Until here the tree has been described; these two calls place the children of each root.
  RelayoutChildren(left);
  RelayoutChildren(right);
}

// The full update. The order matters at the end: the Show steps settle visibility and the head and
// settings heights, WriteTexts settles the line counts, and PlaceColumns uses all of these.
void CProbeChanSetupDlg::BuildAll() {
  cProbe* p = psd::SetupProbeOf(input_);
  const sProbeSettings& r = ProbeCurrentRecord(input_);
  // The record's input kind, unless the probe can only be differential.
  const bool differential = p && p->GetModeFlagA() && !p->GetModeFlagB() ? true : r.inputKind == 1;
  pictures_ = ProbePathPictures(input_, differential);
  // A picture shows only when its bitmap loads.
  for (int32_t pic = 0; pic < 3; ++pic) {
    CScopePicture& picture = paths_[static_cast<size_t>(pic)];
    picture.SetBitmap(pictures_.path[static_cast<size_t>(pic)], false);
    psd::Show(picture, picture.ReloadBitmap(true) != 0);
  }
  headerPicture_.SetBitmap(pictures_.header, false);
  psd::Show(headerPicture_, headerPicture_.ReloadBitmap(true) != 0);
  // Empty when no probe is attached.
  title_ = p ? p->GetModelName() : "";
  ShowScaling();
  ShowAdapters();
  ShowHeads();
  ShowSettings();
  WriteTexts();
  PlaceColumns();
}

// Does as much work as the change calls for. Null, a head entry or a head type can change which
// rows exist, so they rebuild everything. A change of attenuation units also binds the field to
// its other record, through ShowSettings. Controls not named here cause no update.
void CProbeChanSetupDlg::OnControlChanged(CScopeCtrl* changed) {
  if (!changed || changed == &headEntry_ || changed == &headType_) return BuildAll();
  if (changed == &attenUnits_) {
    ShowSettings();
    WriteSystemText();
    return PlaceColumns();
  }
  if (changed == &systemText_ || changed == &atten_) {
    // The attenuation field is bound again just while its row shows, that is, for a user-defined
    // probe.
    if (changed == &atten_ && attenTitle_.ShowState() != kShowHidden) BindAttenField();
    WriteSystemText();
    return PlaceColumns();
  }
  // The row keeps its size and place, so a new binding is enough and no layout follows.
  if (changed == &gainUnits_) return BindGainField();
}

// ---- sheet

CProbeSetupDlg::CProbeSetupDlg(HWND parent) : CScopePropSheet(kProbeSetupDialogId, parent, "Probe Setup") {
  // The sheet has no controls of its own besides its pages, so its table is the end entry alone.
  const sDlgCtrlEntry none[] = {{}};
  SetControlTable(none);
  // Pages enter pages_ and the sheet in the same order. GetChannelPageInput relies on this when it
  // uses the active page's index in pages_.
  for (int32_t input : ProbeSheetInputs()) {
    // The sheet owns the pages through pages_ and hands AddPage a plain pointer. Holding them by
    // unique_ptr keeps their addresses fixed while the vector grows.
    pages_.push_back(std::make_unique<CProbeChanSetupDlg>(input, this));
    AddPage(pages_.back().get());
  }
  SetDefaultPosition(kDefaultX, kDefaultY);
}

CProbeSetupDlg::~CProbeSetupDlg() = default;

BOOL CProbeSetupDlg::OnInitDialog() {
  // Read before the base class initializes and selected again at the end, so a page chosen before
  // opening is still the active one afterwards.
  const int32_t input = GetChannelPageInput();
  CScopePropSheet::OnInitDialog();
  OnControlChanged(nullptr);
  SelectSetupPage(input);
  return TRUE;
}

CProbeChanSetupDlg* CProbeSetupDlg::FindChannelPage(int32_t input) const {
  for (const auto& p : pages_)
    if (p->Input() == input) return p.get();
  return nullptr;
}

bool CProbeSetupDlg::SelectSetupPage(int32_t input) {
  CProbeChanSetupDlg* page = FindChannelPage(input);
  // False when the sheet has no page for the input; the active page is then left alone.
  return page && ActivatePage(IndexOf(page));
}

// Turns a page index into an input, which need not be equal: with pages for inputs 0 and 2, index
// 1 gives input 2. An index out of range gives 0, the same value as the first input.
int32_t CProbeSetupDlg::GetChannelPageInput() const {
  const int32_t i = ActivePageIndex();
  return i >= 0 && i < static_cast<int32_t>(pages_.size()) ? pages_[static_cast<size_t>(i)]->Input()
                                                           : 0;
}

std::vector<int32_t> CProbeSetupDlg::PageInputs() const {
  std::vector<int32_t> inputs;
  for (const auto& p : pages_) inputs.push_back(p->Input());
  return inputs;
}

// ---- the head add/edit dialog

namespace probe_setup_dlg {

ui::DialogTemplate HeadDialogTemplate() {
  using Dlg = CProbeHeadAddEditDlg;
  ui::DialogTemplate t;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
  t.cx = 180;
  t.cy = 64;
  t.caption = "Add/Edit User Defined Head";
  // The label list is CBS_DROPDOWN, so a new label can be typed; the type list allows a choice
  // from its entries and no free text.
  t.items = {
      {WC_STATIC, "Head Label", Dlg::kLabelTitleId, kVisible, 0, 6, 6, 70, 8},
      {WC_COMBOBOX, "", Dlg::kLabelId, WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWN | WS_VSCROLL, 0, 6, 16, 70, 60},
      {WC_STATIC, "Head Type", Dlg::kTypeTitleId, kVisible, 0, 84, 6, 90, 8},
      {WC_COMBOBOX, "", Dlg::kTypeId, kCombo, 0, 84, 16, 90, 60},
      {WC_BUTTON, "OK", IDOK, kButton | BS_DEFPUSHBUTTON, 0, 60, 44, 50, 14},
      {WC_BUTTON, "Cancel", IDCANCEL, kButton, 0, 120, 44, 50, 14},
  };
  return t;
}

}  // namespace probe_setup_dlg

CProbeHeadAddEditDlg::CProbeHeadAddEditDlg() : CScopeDlg(kProbeHeadDialogId, HWND()) {
  SetTemplate(probe_setup_dlg::HeadDialogTemplate());
  const sDlgCtrlEntry rows[] = {{&labelTitle_, kLabelTitleId, 0},
                                {&label_, kLabelId, 1},
                                {&typeTitle_, kTypeTitleId, 0},
                                {&type_, kTypeId, 1},
                                {}};
  SetControlTable(rows);
  SetDefaultPosition(kDefaultX, kDefaultY);
}

BOOL CProbeHeadAddEditDlg::OnInitDialog() {
  // The sheet is asked for just when it is open, and the cast guards against a dialog of another
  // class; otherwise the input falls back to 0.
  auto* sheet = g_pDlgMgr && g_pDlgMgr->IsDialogOpen(kProbeSetupDialogId)
                    ? dynamic_cast<CProbeSetupDlg*>(g_pDlgMgr->GetDialog(kProbeSetupDialogId))
                    : nullptr;
  input_ = sheet ? sheet->GetChannelPageInput() : 0;
  CScopeDlg::OnInitDialog();
  // Both records belong to input_, so it has to be set first. Because it is worked out at each
  // initialization, the dialog follows the page that is active at that time.
  label_.BindControlRecord(ProbeControl(input_, probe_ctl::kHeadLabel), label_.IsWindow());
  type_.BindControlRecord(ProbeControl(input_, probe_ctl::kEditHeadType), type_.IsWindow());
  return TRUE;
}

// Does nothing while the sheet is closed or has no page for the input. Otherwise it runs the full
// update, so the caller need not say what changed.
void cProbeDlgV01IF::RefreshSetupPage(int32_t n) {
  if (!g_pDlgMgr || !g_pDlgMgr->IsDialogOpen(kProbeSetupDialogId)) return;
  auto* sheet = dynamic_cast<CProbeSetupDlg*>(g_pDlgMgr->GetDialog(kProbeSetupDialogId));
  if (CProbeChanSetupDlg* page = sheet ? sheet->FindChannelPage(n) : nullptr) page->OnControlChanged(nullptr);
}
