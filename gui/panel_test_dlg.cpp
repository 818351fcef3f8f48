/*
 * Holds what the front-panel test dialogs share: laying out the pictures, tying test codes to
 * them, and claiming the panel's keys while the dialog is open. The panel description and the
 * pictures run in parallel by index, and the code table's slots point into the pictures. BeginTest
 * sets the running flag and enables the front panel, and End undoes both. Register fills the slots
 * that SlotOf later looks up by code.
 */
#include "gui/panel_test_dlg.h"

#include "acquisition/acq_if.h"
#include "calibration/selftest/selftest_log.h"
#include "calibration/selftest/selftest_mgr.h"
#include "gui/scope_view.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/message_box.h"
#include "platform/ui/window.h"

namespace panel_test_dlg {
constexpr int32_t kFinished = 4;
constexpr int16_t kLabelH = 8, kLabelW = 34, kLabelGap = 1;
}  // namespace panel_test_dlg

// The panel description is kept as a span, not a copy, so the array behind it must outlive the
// dialog. The pictures get their final number here, because a later resize would leave the slots'
// pointers dangling.
CPanelTestDlg::CPanelTestDlg(int32_t id, std::span<const sPanelPicture> panel, int32_t codes,
                             HWND parent)
    : CScopeDlg(id, parent), panel_(panel), pictures_(panel.size()), slots_(codes) {}

void CPanelTestDlg::AddPanelItems(ui::DialogTemplate& t) const {
  using namespace panel_test_dlg;
  // An empty label gets no item; a null one is not allowed, as its first character is read. Labels
  // are centred above the picture: one at x 100, y 50 and 20 wide puts its label at x 93, y 41.
  for (const sPanelPicture& p : panel_) {
    if (*p.label)
      t.items.push_back({WC_STATIC, p.label, p.id + kLabelIdOffset, WS_VISIBLE | SS_CENTER, 0,
                       p.x + p.cx / 2 - kLabelW / 2, p.y - kLabelH - kLabelGap, kLabelW, kLabelH});
    t.items.push_back({WC_STATIC, "", p.id, WS_VISIBLE, 0, p.x, p.y, p.cx, p.cy});
  }
}

void CPanelTestDlg::SetPanelControlTable(std::vector<sDlgCtrlEntry> more) {
  std::vector<sDlgCtrlEntry> rows;
  for (size_t i = 0; i < panel_.size(); ++i) rows.push_back({&pictures_[i], panel_[i].id, 0});
  rows.insert(rows.end(), more.begin(), more.end());
  rows.push_back({});
  SetControlTable(rows.data());
}

void CPanelTestDlg::BeginTest() {
  CScopeDlg::OnInitDialog();
  InitControls();
  for (CScopePicture& p : pictures_) p.SetBitmap(0, false);
  if (cSelfTestMgr* mgr = CurrentSelfTestMgr()) {
    // The interactive node's routine installs the key handler the panel's codes go to; the test
    // then runs for as long as the dialog is open.
    if (!mgr->IsRunning() && mgr->IsInteractive()) mgr->RunAll();
    mgr->SetRunningFlag(true);
  }
  // The keys are the test: they reach it while the dialog is open.
  if (g_pScopeView) g_pScopeView->FrontPanelEnable();
}

// Every way out clears the running flag: a flag left set would refuse every later self test.
int32_t CPanelTestDlg::End(int32_t code) {
  if (g_pAcqIF) {
    g_pAcqIF->EndFrontPanelTest();
    g_pAcqIF->ResetFrontPanelTest();
  }
  if (g_pScopeView) g_pScopeView->FrontPanelDisable();
  if (cSelfTestMgr* mgr = CurrentSelfTestMgr()) mgr->SetRunningFlag(false);
  return CScopeDlg::End(code);
}

// The line follows the close: the owner's window takes the run's lines once it is on top again.
void CPanelTestDlg::FinishTest() {
  CloseWithOk();
  if (cSelfTestLog* log = CurrentSelfTestLog()) {
    const cSelfTestMgr* mgr = CurrentSelfTestMgr();
    log->WriteResult(mgr ? mgr->CurrentName() : "", panel_test_dlg::kFinished);
  }
}

CScopePicture* CPanelTestDlg::PictureOf(int32_t controlId) {
  for (size_t i = 0; i < panel_.size(); ++i)
    if (panel_[i].id == controlId) return &pictures_[i];
  return nullptr;
}

int32_t CPanelTestDlg::Register(const std::vector<sKeyTestEntry>& entries,
                                int32_t (*restBitmap)(int32_t kind)) {
  for (sSlot& s : slots_) s = {};
  int32_t count = 0;
  for (const sKeyTestEntry& e : entries) {
    CScopePicture* picture = PictureOf(e.controlId);
    // An entry with a code outside the table or a control id not on the panel is skipped and not
    // counted. If a code comes twice, the later entry holds the slot, though both are counted.
    if (e.code < 0 || e.code >= static_cast<int32_t>(slots_.size()) || !picture) continue;
    slots_[e.code] = {picture, e.picture};
    picture->SetTransparent(0, false);
    picture->SetBitmap(restBitmap(e.picture), false);
    ++count;
  }
  if (!Hwnd()) return count;
  for (size_t i = 0; i < panel_.size(); ++i) {
    bool used = false;
    // Several codes may share one picture, which stays visible as long as one slot points to it.
    for (const sSlot& s : slots_) used = used || s.picture == &pictures_[i];
    // Pictures without label text have no label item, hence the check on the window found.
    for (int32_t id : {panel_[i].id, panel_[i].id + kLabelIdOffset})
      if (HWND item = ui::GetDlgItem(Hwnd(), id)) ui::ShowWindow(item, used ? SW_SHOW : SW_HIDE);
  }
  return count;
}

const CPanelTestDlg::sSlot* CPanelTestDlg::SlotOf(int32_t code, const char* error) {
  if (code < 0 || code >= static_cast<int32_t>(slots_.size())) return nullptr;
  if (!slots_[code].picture) {
    ui::MessageBox(Hwnd(), error, "", MB_OK);
    return nullptr;
  }
  return &slots_[code];
}

int32_t CPanelTestDlg::PictureBitmap(int32_t controlId) const {
  for (size_t i = 0; i < panel_.size(); ++i)
    if (panel_[i].id == controlId) return pictures_[i].GetBitmapId();
  return 0;
}

bool CPanelTestDlg::ItemShown(int32_t id) const {
  if (!IsOpen()) return false;
  HWND item = ui::GetDlgItem(Hwnd(), id);
  return item && ui::IsWindowVisible(item);
}
