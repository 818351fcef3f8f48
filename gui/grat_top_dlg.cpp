#include "gui/grat_top_dlg.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/instrument_info.h"
#include "gui/dlg_mgr.h"
#include "gui/scope_view.h"
#include "platform/ui/controls.h"
#include "platform/ui/message.h"
#include "settings/control_db.h"
#include "settings/control_values.h"

namespace {

using TopDlg = CGratTopDlg;

constexpr int32_t kTopDefaultX = 5;
constexpr int32_t kTopDefaultY = 30;
constexpr int32_t kTopShowReadOnly = 2;
// A field with a vertical arrow pair.
constexpr int32_t kFieldStyle = 4;
constexpr int32_t kFieldBkColour = 32;
constexpr uint32_t kArrowUp = 215;
constexpr uint32_t kArrowDown = 216;
constexpr uint32_t kExternalArrowUp = 221;
constexpr uint32_t kExternalArrowDown = 222;
constexpr uint32_t kDigitalKeyFace = 716;
constexpr uint32_t kDigitalKeyAltFace = 717;
constexpr uint32_t kDigitalSetupDialog = 25843;
constexpr uint32_t kExternalSetupDialog = 510;
constexpr int32_t kTopSetupOpenMode = 1;
// Channel k's records are in group 9 + k: 0 display on/off, 3 vertical scale.
constexpr int32_t kTopFirstChannelGroup = 9;
constexpr int32_t kDisplayId = 0;
constexpr int32_t kScaleId = 3;
constexpr int32_t kExternalGroup = 12;
constexpr int32_t kExternalRangeId = 47;
constexpr int32_t kRollGroup = 1;
constexpr int32_t kRollId = 5;
constexpr int32_t kDigitalGroup = 13;
constexpr int32_t kDigitalStateId = 0;
constexpr int32_t kExternalGroupIndex = 3;
// Template step between the channel groups (dialog units) and the mixed-signal shift (pixels).
constexpr int32_t kGroupStep = 96;
constexpr int32_t kMixedSignalShift = 16;
// The external trigger key: lower by this much and moved down.
constexpr int32_t kExternalKeyShrink = 6;
constexpr int32_t kExternalKeyDrop = 2;

ui::DialogTemplate TopTemplate() {
  const DWORD v = WS_VISIBLE;
  ui::DialogTemplate t;
  t.style = DS_MODALFRAME;
  t.cx = 416;
  t.cy = 14;
  for (int32_t k = 0; k < TopDlg::kGroups; ++k) {
    const int x = kGroupStep * k;
    t.items.push_back({WC_BUTTON, "", TopDlg::kFirstKeyId + k, v | BS_OWNERDRAW, 0, 5 + x, 0, 12, 14});
    t.items.push_back({WC_STATIC, "On", TopDlg::kFirstTextId + k, v, 0, 19 + x, -2, 9, 7});
    t.items.push_back({WC_STATIC, "", TopDlg::kFirstBadgeId + k, v, 0, 19 + x, 1, 8, 12});
    t.items.push_back({WC_BUTTON, "", TopDlg::kFirstCheckId + k, v | BS_AUTOCHECKBOX, 0, 19 + x, 6, 10, 8});
    t.items.push_back({WC_EDIT, "", TopDlg::kFirstFieldId + k, v | WS_BORDER | ES_AUTOHSCROLL, 0,
                       30 + x, 0, 54, 14});
  }
  t.items.push_back({WC_BUTTON, "", TopDlg::kDigitalKeyId, v | BS_OWNERDRAW, 0, 348, 2, 16, 10});
  t.items.push_back({WC_STATIC, "On", TopDlg::kDigitalTextId, v, 0, 367, -2, 9, 7});
  t.items.push_back({WC_STATIC, "", TopDlg::kDigitalBadgeId, v, 0, 362, 3, 12, 8});
  t.items.push_back({WC_BUTTON, "", TopDlg::kDigitalCheckId, v | BS_AUTOCHECKBOX, 0, 367, 6, 10, 8});
  return t;
}

int32_t Shown(bool on) { return on ? kShowLive : kShowHidden; }

// The tips of a four-channel model; a two-channel one has no third channel, and its fourth
// key sets up the external trigger.
constexpr sDlgTabEntry kFourChannelTips[] = {
    {TopDlg::kFirstKeyId, "Setup Channel 1"},
    {TopDlg::kFirstKeyId + 1, "Setup Channel 2"},
    {TopDlg::kFirstKeyId + 2, "Setup Channel 3"},
    {TopDlg::kFirstKeyId + 3, "Setup Channel 4"},
    {TopDlg::kDigitalKeyId, "Setup Digital Channels"},
    {TopDlg::kFirstCheckId, "Channel 1 On/Off"},
    {TopDlg::kFirstCheckId + 1, "Channel 2 On/Off"},
    {TopDlg::kFirstCheckId + 2, "Channel 3 On/Off"},
    {TopDlg::kFirstCheckId + 3, "Channel 4 On/Off"},
    {TopDlg::kDigitalCheckId, "Digital Channels On/Off"},
    {}};
constexpr sDlgTabEntry kTwoChannelTips[] = {
    {TopDlg::kFirstKeyId, "Setup Channel 1"},
    {TopDlg::kFirstKeyId + 1, "Setup Channel 2"},
    {TopDlg::kFirstKeyId + 3, "Setup External Trigger"},
    {TopDlg::kDigitalKeyId, "Setup Digital Channels"},
    {TopDlg::kFirstCheckId, "Channel 1 On/Off"},
    {TopDlg::kFirstCheckId + 1, "Channel 2 On/Off"},
    {TopDlg::kDigitalCheckId, "Digital Channels On/Off"},
    {}};

}  // namespace

CGratTopDlg::CGratTopDlg(HWND parent)
    : CScopeDlg(kGratTopDialogId, parent),
      fields_{CScopeContinuous(kFieldStyle), CScopeContinuous(kFieldStyle),
              CScopeContinuous(kFieldStyle), CScopeContinuous(kFieldStyle)} {
  SetTemplate(TopTemplate(), false);
  std::vector<sDlgCtrlEntry> rows;
  for (int32_t k = 0; k < kGroups; ++k) rows.push_back({&fields_[k], kFirstFieldId + k, 1});
  for (int32_t k = 0; k < kGroups; ++k) rows.push_back({&keys_[k], kFirstKeyId + k, 1});
  rows.push_back({&digitalKey_, kDigitalKeyId, 1});
  for (int32_t k = 0; k <= kGroups; ++k) rows.push_back({&texts_[k], kFirstTextId + k, 0});
  for (int32_t k = 0; k < kGroups; ++k) rows.push_back({&checks_[k], kFirstCheckId + k, 1});
  rows.push_back({&digitalCheck_, kDigitalCheckId, 1});
  for (int32_t k = 0; k < kGroups; ++k) rows.push_back({&badges_[k], kFirstBadgeId + k, 0});
  rows.push_back({&digitalBadge_, kDigitalBadgeId, 0});
  rows.push_back({});
  SetControlTable(rows.data());
  SetDefaultPosition(kTopDefaultX, kTopDefaultY);
}

BOOL CGratTopDlg::OnInitDialog() {
  SetToolTipTable(g_InstrumentInfo.IsTwoChannel() ? kTwoChannelTips : kFourChannelTips);
  CScopeDlg::OnInitDialog();
  InitControls();
  for (int32_t k = 0; k <= kGroups; ++k) texts_[k].MoveBy(-1, 0);
  for (int32_t k = 0; k < kGroups; ++k) {
    CScopeContinuous& f = fields_[k];
    f.SetBkColor(kFieldBkColour, true);
    f.SetReadOnlyBkColor(kFieldBkColour);
    f.SetTextColor(kFirstChannelColour + k);
    f.SetReadOnlyTextColor(kFirstChannelColour + k);
    f.SetArrowImages(kArrowUp, kArrowDown);
    badges_[k].SetBitmap(static_cast<int32_t>(kFirstBadgeImage + k), false);
    // The channel setup dialog is the family's; without one the keys open nothing.
    if (const int32_t channelDialog = ViewNeighbours().FamilyDialogId(kFamilyChannelDialog))
      keys_[k].SetDialogToOpen(static_cast<uint32_t>(channelDialog), kTopSetupOpenMode, 1);
    keys_[k].SetBitmaps(kFirstKeyFace + k, kFirstKeyAltFace + k, 1);
  }
  digitalBadge_.SetBitmap(static_cast<int32_t>(kDigitalBadgeImage), false);
  if (g_InstrumentInfo.IsTwoChannel()) {
    for (CScopeCtrl* c : std::initializer_list<CScopeCtrl*>{
             &keys_[2], &texts_[2], &checks_[2], &fields_[2], &badges_[2], &texts_[3], &checks_[3]})
      c->Show(kShowHidden);
    CScopeButton& key = keys_[kExternalGroupIndex];
    key.SetBitmaps(0, 0, 0);
    key.SetImage(kExternalImage, 0);
    const RECT box = checks_[kExternalGroupIndex].GetRect();
    key.MoveBy(box.right - box.left, kExternalKeyDrop);
    const RECT r = key.GetRect();
    key.Resize(r.right - r.left, r.bottom - r.top - kExternalKeyShrink);
    key.SetDialogToOpen(kExternalSetupDialog, kTopSetupOpenMode, 1);
    badges_[kExternalGroupIndex].SetBitmap(static_cast<int32_t>(kExternalImage), false);
    badges_[kExternalGroupIndex].SetTransparent(0, false);
    badges_[kExternalGroupIndex].MoveBy(-1, 3);
    CScopeContinuous& range = fields_[kExternalGroupIndex];
    range.SetTextColor(kExternalColour);
    range.SetReadOnlyTextColor(kExternalColour);
    range.SetArrowImages(kExternalArrowUp, kExternalArrowDown);
    range.SetKeypadOnClick(0);
  }
  digitalKey_.SetDialogToOpen(kDigitalSetupDialog, kTopSetupOpenMode, 1);
  digitalKey_.SetBitmaps(kDigitalKeyFace, kDigitalKeyAltFace, 1);
  if (g_InstrumentInfo.IsMixedSignal()) {
    for (int32_t k = 1; k < kGroups; ++k)
      for (CScopeCtrl* c : std::initializer_list<CScopeCtrl*>{&keys_[k], &texts_[k], &checks_[k],
                                                             &fields_[k], &badges_[k]})
        c->MoveBy(-kMixedSignalShift * k, 0);
  } else {
    for (CScopeCtrl* c : std::initializer_list<CScopeCtrl*>{&digitalKey_, &texts_[kGroups],
                                                           &digitalCheck_, &digitalBadge_})
      c->Show(kShowHidden);
  }
  BindRecords();
  return TRUE;
}

void CGratTopDlg::BindRecords() {
  const int32_t channels = std::min(g_InstrumentInfo.GetAnalogChannelCount(), kGroups);
  for (int32_t k = 0; k < channels; ++k) {
    fields_[k].BindControlRecord(FindControl(kTopFirstChannelGroup + k, kScaleId), true);
    checks_[k].BindControlRecord(FindControl(kTopFirstChannelGroup + k, kDisplayId), true);
  }
  if (g_InstrumentInfo.IsTwoChannel())
    fields_[kExternalGroupIndex].BindControlRecord(FindControl(kExternalGroup, kExternalRangeId),
                                                   true);
  OnControlChanged(nullptr);
}

void CGratTopDlg::SetFrontPanelStyle(int32_t flag) {
  frontPanel_ = flag;
  OnControlChanged(nullptr);
}

void CGratTopDlg::OnBeforeOpenDialog(CScopeButton* button) {
  const int32_t channels = std::min(g_InstrumentInfo.GetAnalogChannelCount(), kGroups);
  for (int32_t k = 0; k < channels; ++k) {
    if (button != &keys_[k]) continue;
    const int32_t channelDialog = ViewNeighbours().FamilyDialogId(kFamilyChannelDialog);
    if (CDlgInterface* d = g_pDlgMgr && channelDialog ? g_pDlgMgr->GetDialog(channelDialog) : nullptr)
      d->SelectChoice(k);
  }
}

void CGratTopDlg::OnControlChanged(CScopeCtrl* changed) {
  if (!Hwnd()) return;
  const bool fp = frontPanel_ != 0;
  const int32_t e = fp ? kShowHidden : kShowLive;
  const int32_t channels = std::min(g_InstrumentInfo.GetAnalogChannelCount(), kGroups);
  for (int32_t k = 0; k < channels; ++k) {
    if (changed && changed != &checks_[k]) continue;
    sControl* display = checks_[k].GetControlRecord();
    if (!display) continue;
    keys_[k].Show(e);
    texts_[k].Show(e);
    checks_[k].Show(e);
    const bool on = GetControlInt(kTopFirstChannelGroup + k, kDisplayId) != 0;
    fields_[k].Show(on ? (fp ? kTopShowReadOnly : kShowLive) : kShowHidden);
    fields_[k].ShowSpin(on && !fp ? 1 : 0);
    badges_[k].Show(Shown(on && fp));
  }
  if (g_InstrumentInfo.IsTwoChannel()) {
    CScopeContinuous& range = fields_[kExternalGroupIndex];
    if (GetControlInt(kRollGroup, kRollId) != 0) {
      range.Show(kShowHidden);
      range.ShowSpin(0);
      badges_[kExternalGroupIndex].Show(kShowHidden);
      keys_[kExternalGroupIndex].Show(kShowHidden);
    } else {
      range.Show(fp ? kTopShowReadOnly : kShowLive);
      range.ShowSpin(fp ? 0 : 1);
      badges_[kExternalGroupIndex].Show(Shown(fp));
      keys_[kExternalGroupIndex].Show(e);
    }
  }
  if (g_InstrumentInfo.IsMixedSignal()) {
    digitalKey_.Show(e);
    texts_[kGroups].Show(e);
    digitalCheck_.Show(e);
    digitalCheck_.UpdateFromRecord();
    digitalBadge_.Show(Shown(fp && GetControlInt(kDigitalGroup, kDigitalStateId) != 0));
  }
}

bool CGratTopDlg::OnDialogMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (msg == WM_ERASEBKGND) {
    sBarFrame frame;
    frame.topInset = 1;
    return EraseBarBackground(*this, reinterpret_cast<HDC>(wParam), frame, result);
  }
  if (msg == WM_RBUTTONUP) return ShowBarContextMenu(Hwnd(), lParam, kVerticalMenu, result);
  return false;
}
