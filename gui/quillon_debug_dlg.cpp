#include "gui/quillon_debug_dlg.h"

#include "hardware/memctl/quillon_debug_ops.h"
#include "hardware/memctl/quillon_debug_panel.h"
#include "hardware/memctl/quillon_util.h"
#include "platform/ui/controls.h"
#include "settings/control_db.h"
#include "settings/control_values.h"

namespace quillon_debug_dlg {

using K = eDlgRowKind;

constexpr int32_t kPanelGroup = 41;

// Which operation or page an item belongs to; an item of tag 0 always shows.
enum eTag : int32_t {
  kAlways = 0,
  kAddressTag,   // Peek, Poke, Block Peek, Block Poke
  kBlockTag,     // Block Peek, Block Poke
  kTestTag,      // Test
  kHwAccessTag,  // HW Access: the block selector
  kDigitalActivityTag,
  kAnalogActivityTag,
  kPageTag = 100,  // + the block page: shown under HW Access on that page
};
constexpr int32_t kRamCtrlPage = kPageTag + 3, kWfmReconPage = kPageTag + 8,
                  kActivityPage = kPageTag + 10;

// Show states of a framework control.
constexpr int32_t kHidden = 0, kReadOnly = 2, kLive = 3;

constexpr int32_t Bound(int32_t id) { return 55400 + id; }

// The page area's two columns: a title and its field.
constexpr int16_t kPageTop = 96, kRow = 15;
constexpr int16_t kCol1 = 7, kCol2 = 152, kFieldDx = 70, kTitleCx = 68, kFieldCx = 66;
constexpr int16_t Y(int n) { return static_cast<int16_t>(kPageTop + n * kRow); }

const sDlgRow kRows[] = {
    {CQuillonDebugDlg::kHardwareTypeId, K::kLabel, "Hardware Type", 7, 7, 200, 8},
    {26451, K::kLabel, "Quillon Id", 7, 24, 44, 8},
    {Bound(kQdChip), K::kChoice, "", 54, 22, 74, 12},
    {Bound(kQdSimulation), K::kRadioLead, "Simulation", 136, 23, 50, 10},
    {26452, K::kRadio, "Hardware", 188, 23, 48, 10},
    {26453, K::kPlainFrame, "Operation", 7, 40, 122, 50},
    {Bound(kQdOperation), K::kRadioLead, "Peek", 14, 52, 48, 10},
    {26454, K::kRadio, "Poke", 14, 64, 48, 10},
    {26455, K::kRadio, "Block Peek", 14, 76, 54, 10},
    {26456, K::kRadio, "Block Poke", 72, 52, 54, 10},
    {26457, K::kRadio, "Test", 72, 64, 54, 10},
    {26458, K::kRadio, "HW Access", 72, 76, 54, 10},
    {Bound(kQdExecute), K::kButton, "Execute", 136, 42, 54, 14},
    {26460, K::kLabel, "Address", 136, 64, 50, 8, kAddressTag},
    {Bound(kQdAddress), K::kNumber, "", 188, 62, 48, 12, kAddressTag},
    {26461, K::kLabel, "Data", 136, 80, 50, 8, kAddressTag},
    {Bound(kQdData), K::kNumber, "", 188, 78, 48, 12, kAddressTag},
    {26462, K::kLabel, "Block Size", 136, 96, 50, 8, kBlockTag},
    {Bound(kQdBlockSize), K::kNumber, "", 188, 94, 48, 12, kBlockTag},
    {26463, K::kLabel, "Test", 136, 64, 50, 8, kTestTag},
    {Bound(kQdTest), K::kChoice, "", 188, 62, 106, 12, kTestTag},
    {26464, K::kLabel, "Quillon Block", 136, 64, 50, 8, kHwAccessTag},
    {Bound(kQdBlock), K::kChoice, "", 188, 62, 80, 12, kHwAccessTag},
    {Bound(kQdSaveState), K::kButton, "Save State", 240, 7, 54, 14},
    {Bound(kQdRestoreState), K::kButton, "Restore State", 240, 24, 54, 14},
    // RAM Ctrl
    {26465, K::kLabel, "PCI R/W Address", kCol1, Y(0), kTitleCx, 8, kRamCtrlPage},
    {Bound(kQdPciAddress), K::kNumber, "", kCol1 + kFieldDx, Y(0), kFieldCx, 12, kRamCtrlPage},
    {26466, K::kLabel, "RC Data", kCol1, Y(1), kTitleCx, 8, kRamCtrlPage},
    {Bound(kQdRcData), K::kNumber, "", kCol1 + kFieldDx, Y(1), kFieldCx, 12, kRamCtrlPage},
    {26467, K::kLabel, "Block Size", kCol1, Y(2), kTitleCx, 8, kRamCtrlPage},
    {Bound(kQdRamBlockSize), K::kNumber, "", kCol1 + kFieldDx, Y(2), kFieldCx, 12, kRamCtrlPage},
    {Bound(kQdWriteRcData), K::kButton, "Write RC Data", kCol2, Y(0), kFieldCx, 14, kRamCtrlPage},
    {Bound(kQdReadRcData), K::kButton, "Read RC Data", kCol2, Y(1), kFieldCx, 14, kRamCtrlPage},
    // Wfm Recon
    {26468, K::kLabel, "Interpolation Ratio", kCol1, Y(0), kTitleCx, 8, kWfmReconPage},
    {Bound(kQdInterpRatio), K::kChoice, "", kCol1 + kFieldDx, Y(0), kFieldCx, 12, kWfmReconPage},
    // Activity: the digital chips' words, or the analog chips' highest and lowest codes
    {Bound(kQdReadActivity), K::kButton, "Read Activity", kCol1, Y(0), kFieldCx, 14, kActivityPage},
    {26480, K::kLabel, "Capture Activity", kCol1, Y(1), kTitleCx, 8, kDigitalActivityTag},
    {Bound(kQdCaptureActivity), K::kNumber, "", kCol1 + kFieldDx, Y(1), kFieldCx, 12,
     kDigitalActivityTag},
    {26481, K::kLabel, "Readout Activity", kCol1, Y(2), kTitleCx, 8, kDigitalActivityTag},
    {Bound(kQdReadoutActivity), K::kNumber, "", kCol1 + kFieldDx, Y(2), kFieldCx, 12,
     kDigitalActivityTag},
    {26482, K::kLabel, "Capture Ch0 Max", kCol1, Y(1), kTitleCx, 8, kAnalogActivityTag},
    {Bound(kQdCaptureCh0Max), K::kNumber, "", kCol1 + kFieldDx, Y(1), kFieldCx, 12,
     kAnalogActivityTag},
    {26483, K::kLabel, "Capture Ch0 Min", kCol1, Y(2), kTitleCx, 8, kAnalogActivityTag},
    {Bound(kQdCaptureCh0Min), K::kNumber, "", kCol1 + kFieldDx, Y(2), kFieldCx, 12,
     kAnalogActivityTag},
    {26484, K::kLabel, "Capture Ch1 Max", kCol1, Y(3), kTitleCx, 8, kAnalogActivityTag},
    {Bound(kQdCaptureCh1Max), K::kNumber, "", kCol1 + kFieldDx, Y(3), kFieldCx, 12,
     kAnalogActivityTag},
    {26485, K::kLabel, "Capture Ch1 Min", kCol2, Y(1), kTitleCx, 8, kAnalogActivityTag},
    {Bound(kQdCaptureCh1Min), K::kNumber, "", kCol2 + kFieldDx, Y(1), kFieldCx, 12,
     kAnalogActivityTag},
    {26486, K::kLabel, "Readout Max", kCol2, Y(2), kTitleCx, 8, kAnalogActivityTag},
    {Bound(kQdReadoutMax), K::kNumber, "", kCol2 + kFieldDx, Y(2), kFieldCx, 12,
     kAnalogActivityTag},
    {26487, K::kLabel, "Readout Min", kCol2, Y(3), kTitleCx, 8, kAnalogActivityTag},
    {Bound(kQdReadoutMin), K::kNumber, "", kCol2 + kFieldDx, Y(3), kFieldCx, 12,
     kAnalogActivityTag},
    // the status list
    {26470, K::kPlainFrame, "Status", 7, 157, 290, 48},
    {Bound(kQdClearStatus), K::kButton, "Clear Status", 240, 172, 50, 14},
};

// Fields the panel only reads.
bool IsReading(int32_t id) {
  return id >= Bound(kQdCaptureActivity) && id <= Bound(kQdCaptureCh1Min);
}

ui::DialogTemplate QuillonDebugTemplate() {
  const DWORD v = WS_VISIBLE;
  ui::DialogTemplate t;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
  t.cx = 304;
  t.cy = 210;
  t.caption = "Quillon Debug";
  t.items.push_back({WC_EDIT, "", CQuillonDebugDlg::kStatusId,
                     v | WS_BORDER | ES_MULTILINE | ES_READONLY | WS_VSCROLL, 0, 14, 168, 220,
                     32});
  t.items.push_back({WC_BUTTON, "Close", IDOK, v | WS_TABSTOP | WS_GROUP, 0, 240, 41, 54, 14});
  return t;
}

CQuillonDebugDlg* g_dialog = nullptr;

void StatusSink(const char* line) {
  if (g_dialog) g_dialog->OnStatusLine(line);
}

}  // namespace quillon_debug_dlg

CQuillonDebugDlg::CQuillonDebugDlg()
    : CRowTableDlg(kDialogId, quillon_debug_dlg::QuillonDebugTemplate(), quillon_debug_dlg::kRows) {
  quillon_debug_dlg::g_dialog = this;
  SetQuillonDebugStatusSink(quillon_debug_dlg::StatusSink);
}

CQuillonDebugDlg::~CQuillonDebugDlg() {
  if (quillon_debug_dlg::g_dialog != this) return;
  quillon_debug_dlg::g_dialog = nullptr;
  SetQuillonDebugStatusSink(nullptr);
}

BOOL CQuillonDebugDlg::OnInitDialog() {
  CRowTableDlg::OnInitDialog();
  status_.Attach(Hwnd(), kStatusId, 0);
  status_.Clear();
  for (const std::string& line : lines_) status_.AppendLine(line);
  ApplyVisibility();
  return TRUE;
}

void CQuillonDebugDlg::OnStatusLine(const char* line) {
  if (!IsOpen()) return;
  if (!line) {
    lines_.clear();
    status_.Clear();
    return;
  }
  if (lines_.size() >= kStatusLines) lines_.erase(lines_.begin());
  lines_.emplace_back(line);
  status_.AppendLine(line);
}

void CQuillonDebugDlg::OnControlRecordChanged(sControl* record) {
  CScopeDlg::OnControlRecordChanged(record);
  if (!record || record->group != quillon_debug_dlg::kPanelGroup) return;
  if (record->id == kQdOperation || record->id == kQdBlock || record->id == kQdChip)
    ApplyVisibility();
}

void CQuillonDebugDlg::ApplyVisibility() {
  using namespace quillon_debug_dlg;
  if (!IsOpen()) return;
  const int32_t op = GetControlInt(kPanelGroup, kQdOperation);
  const int32_t page = kPageTag + GetControlInt(kPanelGroup, kQdBlock);
  const bool digital = GetControlInt(kPanelGroup, kQdChip) >= kQuillonFirstDigitalSlot;
  const bool hw = op == kQdOpHwAccess;
  for (const cDlgOwnedItems::sItem& item : Items().All()) {
    if (!item.control) continue;
    bool shown = true;
    switch (item.tag) {
      case kAlways: break;
      case kAddressTag: shown = op >= kQdOpPeek && op <= kQdOpBlockPoke; break;
      case kBlockTag: shown = op == kQdOpBlockPeek || op == kQdOpBlockPoke; break;
      case kTestTag: shown = op == kQdOpTest; break;
      case kHwAccessTag: shown = hw; break;
      case kDigitalActivityTag: shown = hw && page == kActivityPage && digital; break;
      case kAnalogActivityTag: shown = hw && page == kActivityPage && !digital; break;
      default: shown = hw && item.tag == page; break;
    }
    int32_t state = shown ? kLive : kHidden;
    // The readings are read-only; a digital chip has no waveform reconstruction to set.
    if (shown && (IsReading(item.id) || (item.id == Bound(kQdInterpRatio) && digital)))
      state = kReadOnly;
    item.control->Show(state);
  }
}
