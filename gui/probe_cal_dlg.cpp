/*
 * Builds the probe calibration sheet with one page per input and keeps each page in step with its
 * input's probe record. The constructors make the dialog templates, bind controls to ids and add
 * the pages in the order of ProbeSheetInputs. Later changes pass through OnControlChanged, which
 * lays out the head controls, shows, greys or hides the calibration controls and rewrites the
 * status text. A null argument updates the whole page; opening the dialog and RefreshCalPage both
 * use that. Inputs count from 0 in the code and from 1 in the captions.
 */
#include "gui/probe_cal_dlg.h"

#include <string>

#include "core/instrument_info.h"
#include "core/text_marks.h"
#include "gui/dlg_mgr.h"
#include "platform/ui/controls.h"
#include "platform/ui/window.h"
#include "probes/probe.h"
#include "probes/probe_manager.h"
#include "probes/probe_page_texts.h"
#include "probes/probe_settings.h"
#include "settings/control.h"

namespace probe_cal_dlg {

using namespace probe_ctl;

constexpr int32_t kExtTriggerInput = 3;
constexpr int32_t kPageWidth = 296, kPageHeight = 206;
constexpr size_t kTabStop = 8;
constexpr int32_t kHeadComboWidth = 80, kHeadGap = 4;
constexpr int32_t kStatusX = 4, kStatusY = 96, kStatusHeight = 106;
const DWORD kVisible = WS_VISIBLE;
const DWORD kRadio = WS_VISIBLE | BS_AUTORADIOBUTTON;
const DWORD kCombo = WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST | WS_VSCROLL;

std::string PageCaption(int32_t input) {
  return "Probe " + std::to_string(input + 1) + " Calibration";
}

// `n` is the input, 0 to 3. Controls tied to an input take their ids from ItemId or the per-input
// arrays; the others have the same id on each page.
ui::DialogTemplate CalPageTemplate(int32_t n) {
  using Page = CProbeChanCalDlg;
  ui::DialogTemplate t;
  t.style = WS_CHILD | WS_CAPTION;
  t.cx = kPageWidth;
  t.cy = kPageHeight;
  t.caption = PageCaption(n);
  auto& items = t.items;
  items.push_back({WC_STATIC,
                   "Please allow 15 minutes for probe warmup before starting calibration.",
                   Page::kWarmUpId, kVisible, 0, 4, 4, 288, 8});
  items.push_back({WC_BUTTON, "Attenuation/Offset Calibration Value", Page::kAttenGroupId,
                   kVisible | BS_GROUPBOX, 0, 4, 16, 150, 74});
  items.push_back({WC_BUTTON, "Start Atten/Offset Calibration...", ItemId(n, kCalibrateAtten),
                   kVisible | WS_TABSTOP, 0, 8, 28, 142, 14});
  // WS_GROUP on the first radio button starts the group, and the buttons after it go without, so
  // the order of these items matters. Only this first button's id is bound in the page's control
  // table.
  items.push_back({WC_BUTTON, "Default Atten/Offset", ItemId(n, kAttenSource),
                   kRadio | WS_GROUP | WS_TABSTOP, 0, 8, 48, 128, 10});
  items.push_back({WC_BUTTON, "Calibrated Atten/Offset", Page::kCalibratedAttenId, kRadio, 0, 8,
                   60, 128, 10});
  items.push_back({WC_BUTTON, "Skew Calibration Value", Page::kSkewGroupId,
                   kVisible | BS_GROUPBOX, 0, 158, 16, 96, 74});
  items.push_back({WC_BUTTON, "Start Skew Calibration...", ItemId(n, kCalibrateSkew),
                   kVisible | WS_TABSTOP, 0, 160, 28, 92, 14});
  items.push_back({WC_BUTTON, "Default Skew", ItemId(n, kSkewSource),
                   kRadio | WS_GROUP | WS_TABSTOP, 0, 162, 48, 88, 10});
  items.push_back({WC_BUTTON, "No Skew", Page::kNoSkewId, kRadio, 0, 162, 60, 88, 10});
  items.push_back({WC_BUTTON, "Calibrated Skew", Page::kCalibratedSkewId, kRadio, 0, 162, 72, 88,
                   10});
  // Head title, head list and status window share the same top left corner here; Lay moves the
  // status window aside when the heads are shown.
  items.push_back({WC_STATIC, "Head Label (Type)", Page::kHeadTitleIds[n], kVisible, 0, kStatusX,
                   kStatusY, kHeadComboWidth, 8});
  items.push_back({WC_COMBOBOX, "", ItemId(n, kHeadEntry), kCombo, 0, kStatusX, kStatusY + 10,
                   kHeadComboWidth, 12});
  items.push_back({WC_EDIT, "", Page::kStatusIds[n],
                   kVisible | WS_BORDER | ES_MULTILINE | ES_READONLY | WS_VSCROLL, 0, kStatusX,
                   kStatusY, kPageWidth - 2 * kStatusX - 40, kStatusHeight});
  items.push_back({WC_BUTTON, "Close", IDOK, kVisible | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 258, 8,
                   34, 14});
  items.push_back({WC_BUTTON, "Help", 32300, kVisible | WS_TABSTOP, 0, 258, 24, 34, 14});
  return t;
}

}  // namespace probe_cal_dlg

// The position in the list becomes the tab position. With the external trigger channel, tab 2
// shows input 3, captioned "Probe 4".
std::vector<int32_t> ProbeSheetInputs() {
  if (!g_InstrumentInfo.IsTwoChannel()) return {0, 1, 2, 3};
  if (g_InstrumentInfo.HasExtTriggerChannel()) return {0, 1, probe_cal_dlg::kExtTriggerInput};
  return {0, 1};
}

std::string ExpandProbeTextTabs(const std::string& line) {
  std::string out;
  for (char c : line) {
    if (c != '\t') {
      out += c;
      continue;
    }
    // Adds at least one blank, then fills up to a multiple of eight: a tab after 2 characters
    // gives 6 blanks, after 8 characters it gives 8.
    do out += ' ';
    while (out.size() % probe_cal_dlg::kTabStop != 0);
  }
  return out;
}

// ---- page

CProbeChanCalDlg::CProbeChanCalDlg(int32_t input, CScopePropSheet* sheet)
    : CScopePropPage(kTemplateIds[input], sheet), input_(input) {
  SetTemplate(probe_cal_dlg::CalPageTemplate(input));
  SetTabCaption(probe_cal_dlg::PageCaption(input));
  // The table is passed on as a bare pointer without a count, so the empty last row has to stay at
  // the end.
  rows_ = {{&warmUp_, kWarmUpId, 0},
           {&attenGroup_, kAttenGroupId, 0},
           {&startAtten_, probe_ctl::ItemId(input, probe_ctl::kCalibrateAtten), 1},
           {&attenSource_, probe_ctl::ItemId(input, probe_ctl::kAttenSource), 1},
           {&skewGroup_, kSkewGroupId, 0},
           {&startSkew_, probe_ctl::ItemId(input, probe_ctl::kCalibrateSkew), 1},
           {&skewSource_, probe_ctl::ItemId(input, probe_ctl::kSkewSource), 1},
           {&status_, kStatusIds[input], 0},
           {&headTitle_, kHeadTitleIds[input], 0},
           {&head_, probe_ctl::ItemId(input, probe_ctl::kHeadEntry), 1},
           {}};
  SetControlTable(rows_.data());
  SetDefaultPosition(CProbeCalDlg::kDefaultX, CProbeCalDlg::kDefaultY);
}

BOOL CProbeChanCalDlg::OnInitDialog() {
  CScopePropPage::OnInitDialog();
  // Runs after the base class has set up the dialog, since the update moves and fills the page's
  // windows.
  OnControlChanged(nullptr);
  return TRUE;
}

// Ties the head-in-use record to the title, because OnControlChanged runs Lay when it is handed
// that control. Records of other inputs give null.
CScopeCtrl* CProbeChanCalDlg::GetControlForRecord(sControl* record) {
  // Head in use changed: the page is laid out again.
  if (record && record->group == ProbeGroup(input_) && record->id == probe_ctl::kHeadInUse) return &headTitle_;
  return nullptr;
}

void CProbeChanCalDlg::OnStdButton(CScopeButton* button, int32_t id) {
  CScopePropPage::OnStdButton(button, id);
}

// Shows the head controls only while a head is in use and gives the status window the remaining
// width.
void CProbeChanCalDlg::Lay() {
  const bool heads = ProbeCurrentRecord(input_).headInUse == 1;
  headTitle_.Show(heads ? kShowLive : kShowHidden);
  head_.Show(heads ? kShowLive : kShowHidden);
  if (!status_.IsWindow() || !headTitle_.IsWindow()) return;
  // The shift is the list's width plus the gap. With a list 120 wide and a client width of 444, d
  // is 124 and the status window gets 444 - 12 - 124 = 308; without heads it gets 432.
  const int32_t d = heads ? head_.GetRect().right - head_.GetRect().left + probe_cal_dlg::kHeadGap : 0;
  const RECT title = headTitle_.GetRect();
  const RECT now = status_.GetRect();
  RECT client{};
  ui::GetClientRect(Hwnd(), &client);
  // Placed from the title, which stays put, and not from the window's own position, so repeated
  // calls do not push it further right.
  status_.MoveTo(title.left + d, title.top);
  status_.Resize(client.right - client.left - kStatusMargin - d, now.bottom - now.top);
}

void CProbeChanCalDlg::WriteStatus() {
  shown_.clear();
  for (const std::string& line : ProbeCalStatusText(input_))
    shown_.push_back(ExpandProbeTextTabs(WithoutTextMarks(line)));
  // shown_ is filled by now, so StatusLines answers even while the window does not exist.
  if (!status_.IsWindow()) return;
  status_.Clear();
  for (const std::string& line : shown_) status_.AppendLine(line);
}

// A source control updates its own group, and either one the warm-up note too. The status text is
// rewritten whichever control changed.
void CProbeChanCalDlg::OnControlChanged(CScopeCtrl* changed) {
  const sProbeSettings& r = ProbeCurrentRecord(input_);
  if (!changed || changed == &headTitle_) Lay();
  if (!changed || changed == &attenSource_ || changed == &skewSource_)
    warmUp_.Show(CanCalibrateAny(input_) ? kShowLive : kShowHidden);
  if (!changed || changed == &attenSource_) {
    const bool can = CanCalibrateAtten(input_);
    attenGroup_.Show(can ? kShowLive : kShowHidden);
    attenSource_.Show(can ? kShowLive : kShowHidden);
    // Three states: hidden if the probe cannot be calibrated this way, live if the calibrated
    // value is in use, greyed if another value is chosen.
    startAtten_.Show(!can ? kShowHidden : r.attenInUse == kUseCalibrated ? kShowLive : kShowGreyed);
  }
  if (!changed || changed == &skewSource_) {
    const bool can = CanCalibrateSkew(input_);
    skewGroup_.Show(can ? kShowLive : kShowHidden);
    skewSource_.Show(can ? kShowLive : kShowHidden);
    startSkew_.Show(!can ? kShowHidden : r.skewInUse == kUseCalibrated ? kShowLive : kShowGreyed);
  }
  WriteStatus();
}

// ---- sheet

CProbeCalDlg::CProbeCalDlg(HWND parent)
    : CScopePropSheet(kProbeCalDialogId, parent, "Probe Calibration") {
  const sDlgCtrlEntry none[] = {{}};
  SetControlTable(none);
  for (int32_t input : ProbeSheetInputs()) {
    // pages_ owns the pages and the sheet gets plain pointers; through unique_ptr the addresses
    // hold when the vector grows. Tab order has to equal the order in pages_, as
    // GetActiveCalPageInput indexes it by tab.
    pages_.push_back(std::make_unique<CProbeChanCalDlg>(input, this));
    AddPage(pages_.back().get());
  }
  SetDefaultPosition(kDefaultX, kDefaultY);
}

CProbeCalDlg::~CProbeCalDlg() = default;

BOOL CProbeCalDlg::OnInitDialog() {
  CScopePropSheet::OnInitDialog();
  OnControlChanged(nullptr);
  // The requested input counts for one opening and is then reset to -1. An input without a page
  // leaves the active page as it is.
  if (startInput_ >= 0) SelectCalPage(startInput_);
  startInput_ = -1;
  return TRUE;
}

CProbeChanCalDlg* CProbeCalDlg::FindCalPage(int32_t input) const {
  for (const auto& p : pages_)
    if (p->Input() == input) return p.get();
  return nullptr;
}

bool CProbeCalDlg::SelectCalPage(int32_t input) {
  CProbeChanCalDlg* page = FindCalPage(input);
  return page && ActivatePage(IndexOf(page));
}

// Turns the tab index into the page's input, as the two can differ. The 0 returned without an
// active page cannot be told from input 0.
int32_t CProbeCalDlg::GetActiveCalPageInput() const {
  const int32_t i = ActivePageIndex();
  return i >= 0 && i < static_cast<int32_t>(pages_.size()) ? pages_[static_cast<size_t>(i)]->Input()
                                                           : 0;
}

std::vector<int32_t> CProbeCalDlg::PageInputs() const {
  std::vector<int32_t> inputs;
  for (const auto& p : pages_) inputs.push_back(p->Input());
  return inputs;
}

// Does nothing when the dialog manager is missing, the sheet is closed or the sheet has no page
// for this input, so it can be called at any of these times.
void cProbeDlgV01IF::RefreshCalPage(int32_t n) {
  if (!g_pDlgMgr || !g_pDlgMgr->IsDialogOpen(kProbeCalDialogId)) return;
  auto* sheet = dynamic_cast<CProbeCalDlg*>(g_pDlgMgr->GetDialog(kProbeCalDialogId));
  if (CProbeChanCalDlg* page = sheet ? sheet->FindCalPage(n) : nullptr) page->OnControlChanged(nullptr);
}
