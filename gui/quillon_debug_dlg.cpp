/*
 * Runs the debug panel of the Quillon chips: a dialog built from a table of rows, of which only
 * those fitting the chosen operation, block page and chip are shown. The settings of group 41 hold
 * the state, and a changed setting arrives in OnControlRecordChanged, which picks how much to
 * redo. Changing operation, block or chip hides the pages and lays out the selected one again,
 * while a type or pass-through change only recomputes which fields are live or read-only. Status
 * lines and the hardware type come in through two registered sink functions that find the dialog
 * by a global pointer.
 */
#include "gui/quillon_debug_dlg.h"

#include <initializer_list>
#include <iterator>
#include <vector>

#include "core/run_state.h"
#include "gui/scope_continuous.h"
#include "gui/scope_controls.h"
#include "hardware/memctl/quillon_debug_ops.h"
#include "hardware/memctl/quillon_debug_pages.h"
#include "hardware/memctl/quillon_debug_panel.h"
#include "hardware/memctl/quillon_util.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/dialog_template.h"
#include "platform/ui/window.h"
#include "settings/control_db.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"

namespace quillon_debug_dlg {

using K = eDlgRowKind;

constexpr int32_t kPanelGroup = 41;

// Which operation, page or section an item belongs to; an item of tag 0 always shows.
enum eTag : int32_t {
  // Tags below 100 name sections and tags from 100 up name block pages, so one comparison with
  // kPageTag tells a page item. A new section tag must stay below 100.
  kAlways = 0,
  kAddressTag,   // Peek, Poke, Block Peek, Block Poke
  kBlockTag,     // Block Peek, Block Poke
  kTestTag,      // Test
  kHwAccessTag,  // HW Access: the block selector and the read-out channel
  kSimulationTag,  // while the simulation is started
  kDigitalActivityTag,
  kAnalogActivityTag,
  kPageTag = 100,  // + the block page: shown under HW Access on that page
};
// On this page the selected chip decides whether the digital or the analog activity fields join
// the button.
constexpr int32_t kActivityPage = 10;

// Show states of a framework control.
constexpr int32_t kHidden = 0, kReadOnly = 2, kLive = 3;

// Turns a settings id into the dialog item id of its control: 7 becomes 55407. Item() lookups for
// a setting must go through it, while titles use TitleId.
constexpr int32_t Bound(int32_t id) { return 55400 + id; }

constexpr int16_t kDialogCx = 384, kDialogCy = 210;
// Where the dialog opens (pixels): it is nearly as wide as the screen.
constexpr int32_t kLeft = 20, kTop = 40;
// The page area: title/field pairs in two columns below the fixed part.
constexpr int16_t kPageTop = 94, kRow = 12, kRowsPerColumn = 5;
// In dialog units, the fifth row starts at 94 + 4 * 12 = 142 and ends at 153, just above the
// Status frame at 156. Fields of the second column end at 152 + 76 + 60 = 288, left of the
// simulation frame at 298. Larger rows or fields would run into these.
constexpr int16_t kCol1 = 7, kCol2 = 152, kFieldDx = 76, kTitleCx = 74, kFieldCx = 60;
constexpr int16_t kWideCx = 136, kTitleCy = 8, kFieldCy = 11;
// The simulation section, right of the rest.
constexpr int16_t kSimX = 304, kSimCx = 72;

// Rows with different tags share places: the Address, Test and Quillon Block labels all stand at
// 136, 64, because their sections are not shown together. In a radio set the lead row carries the
// bound id and the other buttons follow directly with plain ids.
const sDlgRow kFixedRows[] = {
    {26449, K::kLabel, "Hardware Type", 7, 7, 56, 8},
    {CQuillonDebugDlg::kHardwareTypeId, K::kLabel, "", 66, 7, 80, 8},
    {Bound(kQdRefresh), K::kFixedButton, "Hw Refresh", 150, 4, 54, 14},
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
    {26465, K::kLabel, "Readout Channel", 136, 80, 60, 8, kHwAccessTag},
    {Bound(kQdChannelSelect), K::kChoice, "", 198, 78, 70, 12, kHwAccessTag},
    {Bound(kQdSaveState), K::kButton, "Save State", 240, 7, 54, 14},
    {Bound(kQdRestoreState), K::kButton, "Restore State", 240, 24, 54, 14},
    {Bound(kQdMuxing), K::kCheck, "Muxing", 196, 44, 40, 10},
    // the simulation section
    {26466, K::kPlainFrame, "Simulation Control", kSimX - 6, 4, kSimCx + 10, 150},
    {Bound(kQdStartSimulation), K::kRadioLead, "Start SImulation", kSimX, 16, kSimCx, 10},
    {26467, K::kRadio, "End Simulation", kSimX, 28, kSimCx, 10},
    {26468, K::kLabel, "Operation", kSimX, 44, kSimCx, 8, kSimulationTag},
    {Bound(kQdSimOperation), K::kChoice, "", kSimX, 54, kSimCx, 12, kSimulationTag},
    {Bound(kQdSimExecute), K::kButton, "Execute", kSimX, 70, 54, 14, kSimulationTag},
    {26469, K::kLabel, "Ch0 Stimulus", kSimX, 90, kSimCx, 8, kSimulationTag},
    {Bound(kQdCh0Stimulus), K::kChoice, "", kSimX, 100, kSimCx, 12, kSimulationTag},
    {26472, K::kLabel, "Ch1 Stimulus", kSimX, 116, kSimCx, 8, kSimulationTag},
    {Bound(kQdCh1Stimulus), K::kChoice, "", kSimX, 126, kSimCx, 12, kSimulationTag},
    {26473, K::kLabel, "Quillon Id", kSimX, 142, kSimCx, 8},
    // the status list
    {26470, K::kPlainFrame, "Status", 7, 156, 290, 48},
    {Bound(kQdClearStatus), K::kButton, "Clear Status", 240, 172, 50, 14},
};

// A page member: a title and its field, or (no title) a lone check box or button.
struct sMember {
  // Decides when the member shows: a page tag from P() or one of the two activity tags.
  int32_t tag;
  const char* title;
  // The settings id, not the dialog item id; pass it through Bound() to find the control.
  int32_t control;
  K kind;
};
// Page 4 gives tag 104, the same sum ApplyOperationVisibility forms from the block selector.
constexpr int32_t P(int32_t page) { return kPageTag + page; }
constexpr K kNum = K::kNumber, kList = K::kChoice, kBox = K::kCheck, kPush = K::kButton;
// Titles take the ids from here upward, one per table index, clear of the fixed rows' ids, which
// end at 26473.
constexpr int32_t kFirstTitleId = 26500;

// The pages' members in the order they are placed.
const sMember kMembers[] = {
    {P(0), "Swap Order", kQdSwapOrder, kBox},
    {P(0), "Port", kQdPort, kList},
    {P(0), "Port XOR Byte", kQdXorPortByte, kNum},
    {P(0), "Rev Port Bits", kQdReversePortBits, kBox},
    {P(0), "Zero Port LSB", kQdZeroPortLsb, kBox},
    {P(0), "Zero Port Bits", kQdZeroPortBits, kBox},
    {P(0), "Gray Zero Port", kQdZeroPortWord, kBox},
    {P(0), "Gray Pass Thru", kQdGrayPassThru, kBox},
    {P(0), "Gray Mode", kQdGrayMode, kList},
    {P(1), "Decimation Type", kQdCmprType, kList},
    {P(1), "Chan 0 Delay", kQdChan0Delay, kNum},
    {P(1), "Chan 1 Delay", kQdChan1Delay, kNum},
    {P(1), "Interval", kQdCmprInterval, kNum},
    {P(1), "Chan 0 PRBS Seed", kQdChan0Seed, kNum},
    {P(1), "Chan 1 PRBS Seed", kQdChan1Seed, kNum},
    {P(1), "HiRes Shift", kQdCmprHiResShift, kNum},
    {P(2), "Decimation Type", kQdRdcrType, kList},
    {P(2), "Interval", kQdRdcrInterval, kNum},
    {P(2), "PRBS Seed", kQdRdcrSeed, kNum},
    {P(2), "HiRes Shift", kQdRdcrHiResShift, kNum},
    {P(2), "RP Scale", kQdRpScale, kNum},
    {P(2), "Start Address", kQdStartAddress, kNum},
    {P(2), "Xfer Count", kQdXferCount, kNum},
    {P(2), "Row Skip", kQdRowSkip, kBox},
    {P(3), "Segment Port", kQdSegmentPort, kList},
    {P(3), "Log2 Segment Size", kQdSegmentSize, kNum},
    {P(3), "Number Segments", kQdNumberSegments, kNum},
    {P(3), "Segment", kQdSegment, kNum},
    {P(3), "PCI R/W Address", kQdPciAddress, kNum},
    {P(3), "RC Data", kQdRcData, kNum},
    {P(3), "Block Size", kQdRamBlockSize, kNum},
    {P(3), "Write RC Data", kQdWriteRcData, kPush},
    {P(3), "Read RC Data", kQdReadRcData, kPush},
    {P(4), "Pre Trig Delay", kQdPreTrigDelay, kNum},
    {P(4), "Ch0 Post Trig Delay", kQdCh0PostTrigDelay, kNum},
    {P(4), "Ch1 Post Trig Delay", kQdCh1PostTrigDelay, kNum},
    {P(4), "Initial Interp", kQdInitialInterp, kNum},
    {P(4), "Residual Interp", kQdResidualInterp, kNum},
    {P(4), "Interval Interp", kQdIntervalInterp, kNum},
    {P(4), "Cross Interp", kQdCrossInterp, kNum},
    {P(4), "Mark Address", kQdMarkAddress, kNum},
    {P(4), "Ch0 End Address", kQdCh0EndAddress, kNum},
    {P(4), "Ch1 End Address", kQdCh1EndAddress, kNum},
    {P(5), "Pass Thru", kQdLinPassThru, kBox},
    {P(5), "7-Bit ADC Data", kQdIncrBy2, kBox},
    {P(5), "PRBS Seed", kQdDitherSeed, kNum},
    {P(5), "PRBS Bias", kQdPrbsBias, kNum},
    {P(5), "PRBS Scaling", kQdPrbsScaling, kNum},
    {P(5), "RAM Offset", kQdRamOffset, kNum},
    {P(5), "RAM Value", kQdRamValue, kNum},
    {P(6), "Pass Thru", kQdFilterPassThru, kBox},
    {P(6), "Filter Threshold", kQdFilterThreshold, kNum},
    {P(7), "Pass Thru", kQdMinMaxPassThru, kBox},
    {P(8), "Pass Thru", kQdReconPassThru, kBox},
    {P(8), "Interpolation Ratio", kQdInterpRatio, kList},
    {P(8), "Interleave Phase", kQdInterleavePhase, kList},
    {P(8), "Filter Coef", kQdCoefId, kNum},
    {P(8), "Filter Coef Value", kQdCoefData, kNum},
    {P(9), "Pass Thru", kQdGosPassThru, kBox},
    {P(9), "Hi Sat Level", kQdHiSatLevel, kNum},
    {P(9), "Lo Sat Level", kQdLoSatLevel, kNum},
    {P(9), "Output For Hi Sat", kQdHiSatOut, kNum},
    {P(9), "Output For Lo Sat", kQdLoSatOut, kNum},
    {P(9), "Gain", kQdGain, kNum},
    {P(9), "Offset", kQdOffset, kNum},
    {P(9), "Post Shift Scaling", kQdShiftScaling, kList},
    {P(10), "Read Activity", kQdReadActivityStop, kPush},
    {kDigitalActivityTag, "Capture Activity", kQdCaptureActivity, kNum},
    {kDigitalActivityTag, "Readout Activity", kQdReadoutActivity, kNum},
    {kAnalogActivityTag, "Capture Ch0 Max", kQdCaptureCh0Max, kNum},
    {kAnalogActivityTag, "Capture Ch0 Min", kQdCaptureCh0Min, kNum},
    {kAnalogActivityTag, "Capture Ch1 Max", kQdCaptureCh1Max, kNum},
    {kAnalogActivityTag, "Capture Ch1 Min", kQdCaptureCh1Min, kNum},
    {kAnalogActivityTag, "Readout Max", kQdReadoutMax, kNum},
    {kAnalogActivityTag, "Readout Min", kQdReadoutMin, kNum},
    {P(11), "Status Register", kQdStatusRegister, kNum},
    {P(11), "Error Register", kQdErrorRegister, kNum},
};
// Taken from the table itself, so a new member is picked up by the template and by both layout
// loops.
constexpr int32_t kMemberCount = sizeof(kMembers) / sizeof(kMembers[0]);

// Check boxes and buttons carry their caption themselves, so they get no title item and start at
// the column's left edge.
bool IsLone(const sMember& m) { return m.kind == kBox || m.kind == kPush; }
// Numbered by place in kMembers, lone members included. Rows and the layout code must use the same
// index, or a title would be shown beside another field.
int32_t TitleId(int32_t member) { return kFirstTitleId + member; }

// The rows of the template: the fixed part, then each member's title and field, all placed at
// the page area's top until the layout places them.
const std::vector<sDlgRow>& Rows() {
  // Built once and kept for the life of the program, because the constructor hands the base class
  // a pointer into this vector. It must not be changed or rebuilt afterwards.
  static const std::vector<sDlgRow> rows = [] {
    std::vector<sDlgRow> r(std::begin(kFixedRows), std::end(kFixedRows));
    for (int32_t i = 0; i < kMemberCount; ++i) {
      const sMember& m = kMembers[i];
      if (IsLone(m)) {
        // A lone member puts its title into the control itself; a button keeps the field width, a
        // check box takes the whole column.
        r.push_back({Bound(m.control), m.kind, m.title, kCol1, kPageTop,
                     m.kind == kPush ? kFieldCx : kWideCx, kFieldCy, m.tag});
        continue;
      }
      r.push_back({TitleId(i), K::kLabel, m.title, kCol1, kPageTop, kTitleCx, kTitleCy, m.tag});
      r.push_back({Bound(m.control), m.kind, "", kCol1 + kFieldDx, kPageTop, kFieldCx, kFieldCy,
                   m.tag});
    }
    return r;
  }();
  return rows;
}

// The ten value fields typed as plain numbers.
constexpr int32_t kPlainEntry = 1;
// OnInitDialog switches these to plain entry; an item that is not a CScopeContinuous is passed
// over.
constexpr int32_t kPlainEntryFields[] = {kQdAddress,       kQdData,          kQdBlockSize,
                                         kQdXorPortByte,   kQdRpScale,       kQdRcData,
                                         kQdCaptureActivity, kQdReadoutActivity,
                                         kQdStatusRegister, kQdErrorRegister};

// Colour groups: the fields that follow the port selectors, and those that follow the read-out
// channel.
constexpr int32_t kPortColour = 5, kChannelColour = 6;
constexpr int32_t kPortFields[] = {kQdPort,        kQdXorPortByte, kQdSegmentPort,
                                   kQdSegmentSize, kQdNumberSegments, kQdSegment};
constexpr int32_t kChannelFields[] = {kQdChannelSelect, kQdRamOffset, kQdRamValue,
                                      kQdHiSatLevel,    kQdLoSatLevel, kQdHiSatOut,
                                      kQdLoSatOut,      kQdGain,       kQdOffset,
                                      kQdShiftScaling};

// Fields the panel only reads.
bool IsReading(int32_t id) {
  // The two ranges in the default branch rest on the numeric order of the settings ids, so an id
  // added between their ends becomes read-only as well.
  switch (id) {
    case kQdCmprHiResShift:
    case kQdRdcrHiResShift:
    case kQdRpScale:
    case kQdNumberSegments:
      return true;
    default:
      return (id >= kQdInitialInterp && id <= kQdCh1EndAddress) ||
             (id >= kQdCaptureActivity && id <= kQdCaptureCh1Min) ||
             id == kQdStatusRegister || id == kQdErrorRegister;
  }
}

int32_t Value(int32_t id) { return GetControlInt(kPanelGroup, id); }
bool In(int32_t v, std::initializer_list<int32_t> set) {
  for (int32_t s : set)
    if (v == s) return true;
  return false;
}

// The enable state of a page field: `chip` is read-only on the digital chips, else live.
int32_t FieldState(int32_t id, int32_t chip) {
  // Tested first, so a reading stays read-only whatever the chip, type or pass-through says.
  if (IsReading(id)) return kReadOnly;
  const int32_t cmpr = Value(kQdCmprType), rdcr = Value(kQdRdcrType);
  // For the fields of one processing stage: read-only while its pass-through is on, otherwise as
  // the chip allows.
  const auto unlessPassThru = [&](int32_t passThru) { return Value(passThru) ? kReadOnly : chip; };
  switch (id) {
    case kQdGrayPassThru: return chip;
    case kQdGrayMode: return Value(kQdGrayPassThru) ? kReadOnly : kLive;
    // The interval can be edited except under types 0, 8 and 11.
    case kQdCmprInterval: return In(cmpr, {0, 8, 11}) ? kReadOnly : kLive;
    case kQdChan0Delay:
    case kQdChan1Delay: return cmpr == 11 ? kReadOnly : kLive;
    case kQdChan0Seed:
    // Two conditions meet here: under type 6 the seed is live on an analog chip and read-only on a
    // digital one, while under type 5 it is read-only on both.
    case kQdChan1Seed: return In(cmpr, {2, 6, 7}) ? chip : kReadOnly;
    case kQdRdcrInterval: return In(rdcr, {0, 8}) ? kReadOnly : kLive;
    case kQdRdcrSeed: return In(rdcr, {2, 6, 7}) ? chip : kReadOnly;
    case kQdCh1PostTrigDelay: return chip;
    case kQdIncrBy2:
    case kQdDitherSeed:
    case kQdPrbsBias:
    case kQdPrbsScaling:
    case kQdRamOffset:
    case kQdRamValue: return unlessPassThru(kQdLinPassThru);
    case kQdFilterThreshold: return unlessPassThru(kQdFilterPassThru);
    case kQdMinMaxPassThru: return chip;
    case kQdInterpRatio:
    case kQdInterleavePhase:
    case kQdCoefId:
    case kQdCoefData: return unlessPassThru(kQdReconPassThru);
    case kQdHiSatLevel:
    case kQdLoSatLevel:
    case kQdHiSatOut:
    case kQdLoSatOut:
    case kQdGain:
    case kQdOffset:
    case kQdShiftScaling: return unlessPassThru(kQdGosPassThru);
    // The pass-through boxes that lock the fields of linearity, filter, reconstruction and GOS
    // pages fall through to here and stay live, so the user can switch them off again.
    default: return kLive;
  }
}

// A title follows its field, but for the high-resolution readings, whose titles show whether the
// type uses them.
int32_t TitleState(int32_t id, int32_t chip) {
  // With type 5 selected on an analog chip these titles turn live although their fields stay
  // read-only; on a digital chip both are read-only.
  constexpr int32_t kHiResType = 5;
  switch (id) {
    case kQdCmprHiResShift: return Value(kQdCmprType) == kHiResType ? chip : kReadOnly;
    case kQdRdcrHiResShift:
    case kQdRpScale: return Value(kQdRdcrType) == kHiResType ? chip : kReadOnly;
    default: return FieldState(id, chip);
  }
}

// Holds only the status list and the Close button; the remaining controls come from Rows(). The
// list ends at 14 + 220 = 234, which leaves room for the Clear Status button at 240.
ui::DialogTemplate QuillonDebugTemplate() {
  const DWORD v = WS_VISIBLE;
  ui::DialogTemplate t;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
  t.cx = kDialogCx;
  t.cy = kDialogCy;
  t.caption = "Quillon Debug";
  t.items.push_back({WC_EDIT, "", CQuillonDebugDlg::kStatusId,
                     v | WS_BORDER | ES_MULTILINE | ES_READONLY | WS_VSCROLL, 0, 14, 167, 220,
                     32});
  t.items.push_back({WC_BUTTON, "Close", IDOK, v | WS_TABSTOP | WS_GROUP, 0, 240, 41, 54, 14});
  return t;
}

// The sinks are plain functions that receive a text and no context, so this pointer is how they
// find the dialog. It names the one constructed last and is null when that one is gone.
CQuillonDebugDlg* g_dialog = nullptr;

// A line that arrives without a dialog is dropped.
void StatusSink(const char* line) {
  if (g_dialog) g_dialog->OnStatusLine(line);
}
void HardwareTypeSink(const char* text) {
  if (g_dialog) g_dialog->OnHardwareType(text);
}

}  // namespace quillon_debug_dlg

CQuillonDebugDlg::CQuillonDebugDlg()
    : CRowTableDlg(kDialogId, quillon_debug_dlg::QuillonDebugTemplate(),
                   quillon_debug_dlg::Rows().data(), quillon_debug_dlg::Rows().size()) {
  // Set before the sinks are registered, so a text that arrives during registration already has
  // its target.
  quillon_debug_dlg::g_dialog = this;
  SetDefaultPosition(quillon_debug_dlg::kLeft, quillon_debug_dlg::kTop);
  SetQuillonDebugStatusSink(quillon_debug_dlg::StatusSink);
  SetQuillonHwTypeSink(quillon_debug_dlg::HardwareTypeSink);
}

CQuillonDebugDlg::~CQuillonDebugDlg() {
  // A dialog constructed later has taken over the pointer and the sinks, so an older one must
  // leave them alone when it goes.
  if (quillon_debug_dlg::g_dialog != this) return;
  quillon_debug_dlg::g_dialog = nullptr;
  SetQuillonDebugStatusSink(nullptr);
  SetQuillonHwTypeSink(nullptr);
}

BOOL CQuillonDebugDlg::OnInitDialog() {
  using namespace quillon_debug_dlg;
  CRowTableDlg::OnInitDialog();
  for (int32_t id : kPlainEntryFields)
    if (auto* field = dynamic_cast<CScopeContinuous*>(Item(Bound(id))))
      field->SetEntryMode(kPlainEntry);
  status_.Attach(Hwnd(), kStatusId, 0);
  status_.Clear();
  // The kept lines outlast the window, so reopening the dialog shows the status text of the time
  // it was last open.
  for (const std::string& line : lines_) status_.AppendLine(line);
  // Null stands for everything changed: it sets both visibilities and then presses Refresh.
  OnControlRecordChanged(nullptr);
  SetColourGroups();
  // The first input shows what the first chip captures, unless a single acquisition is set up.
  constexpr int32_t kOn = 1, kChannelOnOff = 0;
  if (g_CurrentCycleIsSingle == 0) SetControlValueById(ChannelGroup(0), kChannelOnOff, kOn);
  KeepOnScreen();
  return TRUE;
}

// Null clears the list. While the dialog is closed, lines are neither shown nor kept, and a clear
// is ignored too.
void CQuillonDebugDlg::OnStatusLine(const char* line) {
  if (!IsOpen()) return;
  if (!line) {
    lines_.clear();
    status_.Clear();
    return;
  }
  // Drops the oldest line before adding, so lines_ holds at most kStatusLines entries.
  if (lines_.size() >= kStatusLines) lines_.erase(lines_.begin());
  lines_.emplace_back(line);
  status_.AppendLine(line);
}

void CQuillonDebugDlg::OnHardwareType(const char* text) {
  // Null clears the label instead of being passed to the window call.
  if (IsOpen()) ui::SetDlgItemText(Hwnd(), kHardwareTypeId, text ? text : "");
}

// The base class sees a real record first, even while the dialog is closed; the panel's own
// reactions need an open window.
void CQuillonDebugDlg::OnControlRecordChanged(sControl* record) {
  if (record) CScopeDlg::OnControlRecordChanged(record);
  if (!IsOpen()) return;
  if (!record) {
    ApplyOperationVisibility();
    ApplySimulationVisibility();
    PressControlById(quillon_debug_dlg::kPanelGroup, kQdRefresh);
    return;
  }
  // Ids are unique only together with their group, so a record of another group must not reach the
  // switch.
  if (record->group != quillon_debug_dlg::kPanelGroup) return;
  switch (record->id) {
    // These three decide which items show, so the page is laid out anew; ApplyOperationVisibility
    // ends by setting the field states where a page is shown.
    case kQdOperation:
    case kQdBlock:
    case kQdChip: ApplyOperationVisibility(); return;
    case kQdStartSimulation: ApplySimulationVisibility(); return;
    // These leave the set of shown fields alone, so only their states are recomputed and nothing
    // moves.
    case kQdMuxing:
    case kQdSimExecute:
    case kQdCmprType:
    case kQdRdcrType:
    case kQdGrayPassThru:
    case kQdLinPassThru:
    case kQdFilterPassThru:
    case kQdReconPassThru:
    case kQdGosPassThru: ApplyPageStates(); return;
    default: return;
  }
}

// Clears all pages, activity fields included, and sets the placement back to the first slot.
// PlaceNext counts on that reset for each new layout.
void CQuillonDebugDlg::HidePages() {
  using namespace quillon_debug_dlg;
  for (const cDlgOwnedItems::sItem& item : Items().All())
    if (item.control && (item.tag >= kPageTag || item.tag == kDigitalActivityTag ||
                         item.tag == kAnalogActivityTag))
      item.control->Show(kHidden);
  cursor_ = 0;
}

// Fills the left column with slots 0 to 4 and the right one with 5 to 9. Slot 7 lands at x 152 and
// y 94 + 2 * 12 = 118, with its field at x 228. A page may hold ten members at most: an eleventh
// would return to the top of the right column, over the sixth.
void CQuillonDebugDlg::PlaceNext(int32_t titleId, int32_t fieldId, bool wide) {
  using namespace quillon_debug_dlg;
  const int16_t x = cursor_ < kRowsPerColumn ? kCol1 : kCol2;
  const int16_t y = static_cast<int16_t>(kPageTop + (cursor_ % kRowsPerColumn) * kRow);
  ++cursor_;
  // Each control keeps its size from the template (its spin arrows go with a field).
  const auto place = [&](int32_t id, int16_t dx, int16_t dy) {
    CScopeCtrl* c = Item(id);
    if (!c) return;
    // MapDialogRect turns dialog units into pixels, which MoveTo takes. Only the corner is used,
    // so the rectangle's size of one unit has no meaning.
    RECT r{x + dx, y + dy, x + dx + 1, y + dy + 1};
    ui::MapDialogRect(Hwnd(), &r);
    c->MoveTo(r.left, r.top);
  };
  constexpr int16_t kTitleDy = 2;
  if (!wide) place(titleId, 0, kTitleDy);
  place(fieldId, wide ? 0 : kFieldDx, 0);
}

// Works in two steps: first the fixed rows that depend on the operation, then, under HW Access,
// the members of the selected page in table order.
void CQuillonDebugDlg::ApplyOperationVisibility() {
  using namespace quillon_debug_dlg;
  const int32_t op = Value(kQdOperation);
  for (const cDlgOwnedItems::sItem& item : Items().All()) {
    if (!item.control) continue;
    bool shown = true;
    switch (item.tag) {
      // Relies on Peek, Poke, Block Peek and Block Poke having consecutive values with no other
      // operation between them.
      case kAddressTag: shown = op >= kQdOpPeek && op <= kQdOpBlockPoke; break;
      case kBlockTag: shown = op == kQdOpBlockPeek || op == kQdOpBlockPoke; break;
      case kTestTag: shown = op == kQdOpTest; break;
      case kHwAccessTag: shown = op == kQdOpHwAccess; break;
      // Untagged rows, the simulation section and the pages are left as they are; the latter two
      // have their own methods.
      default: continue;
    }
    item.control->Show(shown ? kLive : kHidden);
  }
  HidePages();
  // The other operations have no page, so it ends here with the pages hidden.
  if (op != kQdOpHwAccess) return;
  const int32_t page = kPageTag + Value(kQdBlock);
  const bool digital = Value(kQdChip) >= kQuillonFirstDigitalSlot;
  for (int32_t i = 0; i < kMemberCount; ++i) {
    const sMember& m = kMembers[i];
    // Block 10 gives tag 110, which matches the Read Activity button, and the second half adds the
    // two digital or the six analog fields.
    const bool onPage = m.tag == page || (page == kPageTag + kActivityPage &&
                                          m.tag == (digital ? kDigitalActivityTag
                                                            : kAnalogActivityTag));
    if (!onPage) continue;
    PlaceNext(TitleId(i), Bound(m.control), IsLone(m));
    if (!IsLone(m))
      if (CScopeCtrl* title = Item(TitleId(i))) title->Show(kLive);
    // Shown live first because ApplyPageStates skips hidden fields; it then lowers those that must
    // be read-only.
    if (CScopeCtrl* field = Item(Bound(m.control))) field->Show(kLive);
  }
  ApplyPageStates();
}

void CQuillonDebugDlg::ApplyPageStates() {
  using namespace quillon_debug_dlg;
  // A type or pass-through setting can change while another operation is selected; the pages are
  // hidden then and need no states.
  if (Value(kQdOperation) != kQdOpHwAccess) return;
  const int32_t chip = Value(kQdChip) >= kQuillonFirstDigitalSlot ? kReadOnly : kLive;
  for (int32_t i = 0; i < kMemberCount; ++i) {
    const sMember& m = kMembers[i];
    CScopeCtrl* field = Item(Bound(m.control));
    // A hidden field belongs to another page. Setting its state would make it appear on top of the
    // current one.
    if (!field || field->ShowState() == kHidden) continue;
    field->Show(FieldState(m.control, chip));
    // Lone members have no title item, so the lookup is skipped for them.
    if (CScopeCtrl* title = IsLone(m) ? nullptr : Item(TitleId(i)))
      title->Show(TitleState(m.control, chip));
  }
}

void CQuillonDebugDlg::ApplySimulationVisibility() {
  using namespace quillon_debug_dlg;
  constexpr int32_t kStartSimulation = 0;
  // Value 0 is the lead button of the pair, which starts the simulation. The section's frame, the
  // two buttons and the Quillon Id label carry no tag and stay visible.
  const bool started = Value(kQdStartSimulation) == kStartSimulation;
  for (const cDlgOwnedItems::sItem& item : Items().All())
    if (item.control && item.tag == kSimulationTag) item.control->Show(started ? kLive : kHidden);
}

// Colours the fields only; their titles keep their colour. An id without an item in the dialog is
// passed over.
void CQuillonDebugDlg::SetColourGroups() {
  using namespace quillon_debug_dlg;
  for (int32_t id : kPortFields)
    if (CScopeCtrl* c = Item(Bound(id))) c->SetTextColor(kPortColour);
  for (int32_t id : kChannelFields)
    if (CScopeCtrl* c = Item(Bound(id))) c->SetTextColor(kChannelColour);
}
