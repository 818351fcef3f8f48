/*
 * Defines the controls of group 41 and the panel state behind them. Each table entry ties an id to
 * a value description, whose pointers lead into g_QuillonDebugPanel, and to a small notify routine
 * that hands the event to the operations or the register pages. The tables are built during static
 * initialisation and refer to one another by address, so their order of definition matters.
 * InitQuillonDebugPanel puts state and shadows back to their defaults and then refreshes from the
 * chip. ReadQuillonActivity fills the monitor values together with validity flags, which
 * ApplyReadValue consults when one of those values is queried.
 */
#include "hardware/memctl/quillon_debug_panel.h"

#include <vector>

#include "hardware/memctl/quillon_chip.h"
#include "hardware/memctl/quillon_debug_fields.h"
#include "hardware/memctl/quillon_debug_ops.h"
#include "hardware/memctl/quillon_debug_pages.h"
#include "hardware/memctl/quillon_mgr.h"
#include "hardware/memctl/quillon_selftests.h"
#include "hardware/memctl/quillon_types.h"
#include "hardware/memctl/quillon_util.h"
#include "settings/control_db.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"

// Shared by the controls, the register pages and the operations. The control values below keep
// addresses of its members, so it is reset by assigning over it.
sQuillonDebugPanel g_QuillonDebugPanel;

namespace {

// Copied over the live panel at each initialisation. The values go by member position, not by
// name.
const sQuillonDebugPanel kDefaults{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// ---- entries

const char* const kChipNames[] = {"QUILLON_A1", "QUILLON_A2", "QUILLON_A3",
                                  "QUILLON_A4", "QUILLON_D1", "QUILLON_D2"};
// The position is the code stored in the panel's block member. The register pages test for 4
// (Timebase) and 11 (Status), so new names can't be put in between without changing them.
const char* const kBlockNames[] = {"Front End",   "Compressor",      "Reducer",
                                   "RAM Ctrl",    "Timebase",        "Lin Corrector",
                                   "Baseline Filter", "Min/Max Correct", "Wfm Recon",
                                   "Gain/Offset/Sat", "Activity",    "Status"};
// The position is the stored operation, compared with the kQdOp codes elsewhere; both have to keep
// the same order.
const char* const kOperationNames[] = {"Peek", "Poke", "Block Peek", "Block Poke",
                                       "Test", "Hw Access"};

// Entry i has the value i and points at names[i], not at a copy, so the name array must live as
// long as the entries. The array is taken by reference to its exact length, so a list that gains
// or loses a name no longer compiles with the old N.
template <int N>
struct Entries {
  sOneOfNEntry e[N];
  explicit Entries(const char* const (&names)[N]) {
    for (int i = 0; i < N; ++i) e[i] = sOneOfNEntry{i, 0, 0, &names[i], nullptr};
  }
};
Entries<6> g_chipEntries(kChipNames);
Entries<12> g_blockEntries(kBlockNames);
Entries<6> g_operationEntries(kOperationNames);
// Simulation is 0 and Hardware 1, so the panel's simulation member is 0 when the slot is
// simulated.
const char* const kSimulationNames[] = {"Simulation", "Hardware"};
Entries<2> g_simulationEntries(kSimulationNames);
constexpr int32_t kTests = 36;
// An entry needs the address of a name pointer, and QuillonTestName returns just the pointer, so
// the pointers are kept in names. The entries point into their own object; a copy of it would
// still refer to the first one's names.
struct TestEntries {
  const char* names[kTests];
  sOneOfNEntry e[kTests];
  TestEntries() {
    for (int32_t i = 0; i < kTests; ++i) {
      names[i] = QuillonTestName(i);
      e[i] = sOneOfNEntry{i, 0, 0, &names[i], nullptr};
    }
  }
};
TestEntries g_testEntries;
const char* const kRatioNames[] = {"1 : 1", "2 : 1", "4 : 1", "8 : 1", "16 : 1"};
constexpr int32_t kRatios = 5;
// The entry's value is the ratio itself and not its position: entry 3 has the value 1 << 3 = 8 and
// the name "8 : 1". The panel's interpRatio can therefore be used as a number directly.
struct RatioEntries {
  sOneOfNEntry e[kRatios];
  RatioEntries() {
    for (int32_t i = 0; i < kRatios; ++i)
      e[i] = sOneOfNEntry{1 << i, 0, 0, &kRatioNames[i], nullptr};
  }
};
RatioEntries g_ratioEntries;

// Variables rather than plain numbers, because the value descriptions take their addresses. The
// simulation default of 1 is Hardware.
const int32_t kDefaultChip = 0, kDefaultBlock = 0, kDefaultOperation = 0;
const int32_t kDefaultSimulation = 1, kDefaultTest = 0, kDefaultRatio = 1;
// One shadow per selector, handed to its value description. InitQuillonDebugPanel sets them
// together with the panel members, so that the two don't disagree after a reset.
int32_t g_chipShadow, g_blockShadow, g_operationShadow, g_simulationShadow, g_testShadow,
    g_ratioShadow;

// The Simulation entries allowed now: the simulation set and the identity may have changed since
// the last refresh.
void ValidateSimulation(sControl*, sControlRequest*) { UpdateQuillonDebugChipSets(); }
constexpr int32_t kSlots = 6, kSimulationEntries = 2;
// The compressor type ReadQuillonActivity needs for its capture readings.
constexpr int32_t kRunningPeakType = 11;
// The chip and simulation selectors hold the addresses of these two sets, so
// SetQuillonDebugChipSets replaces their contents in place.
sSignalSet g_allowedChips(kSlots, kSlots);
sSignalSet g_allowedSimulation(kSimulationEntries, kSimulationEntries);
// The count of 6 has to match the entry array; nothing checks it here, since the array is passed
// as a bare pointer.
sControlValue g_chipValue(sOneOfNValue{6, 0, 0, &g_QuillonDebugPanel.chip, &kDefaultChip,
                                       g_chipEntries.e, &g_allowedChips, nullptr, &g_chipShadow});
sControlValue g_blockValue(sOneOfNValue{12, 0, 0, &g_QuillonDebugPanel.block, &kDefaultBlock,
                                        g_blockEntries.e, nullptr, nullptr, &g_blockShadow});
sControlValue g_operationValue(sOneOfNValue{6, 0, 0, &g_QuillonDebugPanel.operation,
                                            &kDefaultOperation, g_operationEntries.e, nullptr,
                                            nullptr, &g_operationShadow});
// Besides its allowed set this value has a validate routine, which renews the set before a change
// is judged.
sControlValue g_simulationValue(sOneOfNValue{2, 0, 0, &g_QuillonDebugPanel.simulation,
                                             &kDefaultSimulation, g_simulationEntries.e,
                                             &g_allowedSimulation, ValidateSimulation,
                                             &g_simulationShadow});
sControlValue g_ratioValue(sOneOfNValue{kRatios, 0, 0, &g_QuillonDebugPanel.interpRatio,
                                        &kDefaultRatio, g_ratioEntries.e, nullptr, nullptr,
                                        &g_ratioShadow});
sControlValue g_testValue(sOneOfNValue{kTests, 0, 0, &g_QuillonDebugPanel.test, &kDefaultTest,
                                       g_testEntries.e, nullptr, nullptr, &g_testShadow});

// ---- read values

sLimitsUInt g_word32{0, 0xFFFFFFFFu, 1, 1};
sLimitsUInt g_byte{0, 255, 1, 1};
sLimitsInt g_signed16{-32768, 32767, 1, 1};
const uint32_t kZeroU = 0;
const int32_t kZeroI = 0;

// Describes a read-out value. Cell and limits are kept as pointers, so both have to be objects
// that outlive the control.
sControlValue UIntValue(uint32_t* cell, sLimitsUInt* limits) {
  return sControlValue(sContinuousValue{kSubtypeUInt, 0, 10, 0, nullptr, limits, nullptr, cell,
                                        &kZeroU, nullptr, nullptr, nullptr});
}
// The signed counterpart, with the limits fixed to the 16-bit range of the read-out peaks.
sControlValue IntValue(int32_t* cell) {
  return sControlValue(sContinuousValue{kSubtypeInt, 0, 6, 0, nullptr, &g_signed16, nullptr, cell,
                                        &kZeroI, nullptr, nullptr, nullptr});
}

// Short access for the initialisers below, which need just the addresses of the members.
sQuillonDebugPanel& P() { return g_QuillonDebugPanel; }

// ---- entry values
sLimitsUInt g_mapAddress{0, kQuillonMapBytes - 1, 1, 1};
// A size, not an address: it may reach 4096, the whole map, while the last address is 4095. A size
// of 0 is accepted too.
sLimitsUInt g_mapBlock{0, kQuillonMapBytes, 1, 1};
// 0xFFFFFFFC is the last multiple of four that fits in 32 bits, the highest address of a whole
// 32-bit word.
sLimitsUInt g_pciAddress{0, 0xFFFFFFFCu, 1, 4};
sLimitsUInt g_ramBlock{0, 100, 1, 1};
const uint32_t kOneU = 1;
// Like UIntValue, but the caller chooses the initial value: the RAM block size starts at 1, the
// other entries at 0.
sControlValue EntryValue(uint32_t* cell, sLimitsUInt* limits, const uint32_t* initial) {
  return sControlValue(sContinuousValue{kSubtypeUInt, 0, 10, 0, nullptr, limits, nullptr, cell,
                                        initial, nullptr, nullptr, nullptr});
}
sControlValue g_addressValue = EntryValue(&P().address, &g_mapAddress, &kZeroU);
sControlValue g_dataValue = EntryValue(&P().data, &g_byte, &kZeroU);
sControlValue g_blockSizeValue = EntryValue(&P().blockSize, &g_mapBlock, &kZeroU);
sControlValue g_pciAddressValue = EntryValue(&P().pciAddress, &g_pciAddress, &kZeroU);
sControlValue g_rcDataValue = EntryValue(&P().rcData, &g_word32, &kZeroU);
// The one entry whose initial value is 1, so that an untouched block size still covers one word.
sControlValue g_ramBlockValue = EntryValue(&P().ramBlockSize, &g_ramBlock, &kOneU);
sControlValue g_captureActivityValue = UIntValue(&P().captureActivity, &g_word32);
sControlValue g_readoutActivityValue = UIntValue(&P().readoutActivity, &g_word32);
sControlValue g_readoutMaxValue = IntValue(&P().readoutMax);
sControlValue g_readoutMinValue = IntValue(&P().readoutMin);
sControlValue g_ch0MaxValue = UIntValue(&P().captureCh0Max, &g_byte);
sControlValue g_ch0MinValue = UIntValue(&P().captureCh0Min, &g_byte);
sControlValue g_ch1MaxValue = UIntValue(&P().captureCh1Max, &g_byte);
sControlValue g_ch1MinValue = UIntValue(&P().captureCh1Min, &g_byte);

// The read values answer "not available" after a reading that failed; set only by the panel's
// own reading (a change request from outside is refused).
uint16_t ApplyReadValue(sControl* c, sControlRequest* r) {
  // Anything but a query is turned away without a message; the readings are stored straight into
  // the panel and don't pass through here.
  if (!(r->flags & kReqQuery)) return kResultQuietRefused;
  int32_t valid = 0;
  // Each reading has its own flag, since a slot may deliver some of the values and not others: the
  // digital capture word, the three read-out values, and by default the capture peaks of both
  // channels.
  switch (c->id) {
    case kQdCaptureActivity: valid = P().digitalValid; break;
    case kQdReadoutActivity:
    case kQdReadoutMax:
    case kQdReadoutMin: valid = P().readoutValid; break;
    default: valid = P().captureValid; break;
  }
  // After a reading without a chip the cells hold 0, which is also a possible peak. The flag tells
  // the two apart, so such a 0 isn't reported as a measurement.
  return valid ? 0 : kResultDeferred;
}

// The notify routines drop the control and the second argument. What they start takes its choices
// from the shared panel, as ReadQuillonActivity does with the slot.
void NotifyReadActivity(sControl*, uint32_t) { ReadQuillonActivity(); }
void NotifyChip(sControl*, uint32_t) { SelectQuillonDebugChip(); }
void NotifySimulation(sControl*, uint32_t) { ToggleQuillonSimSlot(); }
void NotifyExecute(sControl*, uint32_t) { ExecuteQuillonDebugOp(); }
// Used by both the block and the operation selector. Choosing HW Access therefore reads the live
// registers at once, and choosing Peek carries out a peek.
void NotifyRefresh(sControl*, uint32_t) { RefreshQuillonDebugPanel(); }
void NotifySaveState(sControl*, uint32_t) { SaveQuillonDebugState(); }
void NotifyRestoreState(sControl*, uint32_t) { RestoreQuillonDebugState(); }
// A new address is peeked at once while the operation is Peek.
void NotifyAddress(sControl*, uint32_t) {
  // Other operations wait for Execute, so that entering an address can't start a poke or a test.
  if (P().operation == kQdOpPeek) ExecuteQuillonDebugOp();
}
void NotifyPciAddress(sControl*, uint32_t) { ReadQuillonPciWord(); }
void NotifyWriteRcData(sControl*, uint32_t) { WriteQuillonRcData(); }
void NotifyReadRcData(sControl*, uint32_t) { ReadQuillonRcData(); }
void NotifyClearStatus(sControl*, uint32_t) { ClearQuillonDebugStatus(); }
void NotifyInterpRatio(sControl*, uint32_t) { SetQuillonInterpRatio(); }

// The controls refer to these names by position, so a new name goes at the end. "Block Size"
// stands here twice, at 11 for the register map and at 14 for the acquisition RAM.
const char* const kNames[] = {"Quillon Block",     "Capture Activity", "Readout Activity",
                              "Readout Max",       "Readout Min",      "Capture Ch0 Max",
                              "Capture Ch0 Min",   "Capture Ch1 Max",  "Capture Ch1 Min",
                              "Read Activity",     "Simulation",       "Block Size",
                              "PCI R/W Address",   "RC Data",          "Block Size",
                              "Write RC Data",     "Read RC Data",     "Save State",
                              "Restore State",     "Clear Status",     "Interp Ratio"};

// The read values go with ApplyReadValue, which has to see the queries to be able to answer "not
// available".
constexpr uint32_t kReadFlags = kCtlQueryApply | kCtlSkip;

// All entries belong to group 41. Data, block sizes, test number and RC data have no notify
// routine: their values are just stored until an operation uses them. The Simulation entry alone
// asks for validation beforehand, which goes with the validate routine in its value.
sControl g_controls[] = {
    {kControlOneOfN, kCtlPreValidate, 41, kQdSimulation, &kNames[10], &g_simulationValue,
     NotifySimulation,
     nullptr, 0, nullptr},
    {kControlOneOfN, 0, 41, kQdChip, nullptr, &g_chipValue, NotifyChip, nullptr, 0, nullptr},
    {kControlOneOfN, 0, 41, kQdBlock, &kNames[0], &g_blockValue, NotifyRefresh, nullptr, 0,
     nullptr},
    {kControlOneOfN, 0, 41, kQdOperation, nullptr, &g_operationValue, NotifyRefresh, nullptr, 0,
     nullptr},
    {kControlContinuous, kReadFlags, 41, kQdCaptureActivity, &kNames[1], &g_captureActivityValue,
     nullptr, ApplyReadValue, 0, nullptr},
    {kControlContinuous, kReadFlags, 41, kQdReadoutActivity, &kNames[2], &g_readoutActivityValue,
     nullptr, ApplyReadValue, 0, nullptr},
    {kControlContinuous, kReadFlags, 41, kQdReadoutMax, &kNames[3], &g_readoutMaxValue, nullptr,
     ApplyReadValue, 0, nullptr},
    {kControlContinuous, kReadFlags, 41, kQdReadoutMin, &kNames[4], &g_readoutMinValue, nullptr,
     ApplyReadValue, 0, nullptr},
    {kControlContinuous, kReadFlags, 41, kQdCaptureCh0Max, &kNames[5], &g_ch0MaxValue, nullptr,
     ApplyReadValue, 0, nullptr},
    {kControlContinuous, kReadFlags, 41, kQdCaptureCh0Min, &kNames[6], &g_ch0MinValue, nullptr,
     ApplyReadValue, 0, nullptr},
    {kControlContinuous, kReadFlags, 41, kQdCaptureCh1Max, &kNames[7], &g_ch1MaxValue, nullptr,
     ApplyReadValue, 0, nullptr},
    {kControlContinuous, kReadFlags, 41, kQdCaptureCh1Min, &kNames[8], &g_ch1MinValue, nullptr,
     ApplyReadValue, 0, nullptr},
    {kControlMomentary, kCtlSkip, 41, kQdReadActivity, &kNames[9], nullptr, NotifyReadActivity,
     nullptr, 0, nullptr},
    {kControlMomentary, kCtlSkip, 41, kQdExecute, nullptr, nullptr, NotifyExecute, nullptr, 0,
     nullptr},
    {kControlMomentary, kCtlSkip, 41, kQdSaveState, &kNames[17], nullptr, NotifySaveState, nullptr,
     0, nullptr},
    {kControlMomentary, kCtlSkip, 41, kQdRestoreState, &kNames[18], nullptr, NotifyRestoreState,
     nullptr, 0, nullptr},
    {kControlContinuous, 0, 41, kQdAddress, nullptr, &g_addressValue, NotifyAddress, nullptr, 0,
     nullptr},
    {kControlContinuous, 0, 41, kQdData, nullptr, &g_dataValue, nullptr, nullptr, 0, nullptr},
    {kControlContinuous, 0, 41, kQdBlockSize, &kNames[11], &g_blockSizeValue, nullptr, nullptr, 0,
     nullptr},
    {kControlOneOfN, 0, 41, kQdTest, nullptr, &g_testValue, nullptr, nullptr, 0, nullptr},
    {kControlContinuous, 0, 41, kQdPciAddress, &kNames[12], &g_pciAddressValue, NotifyPciAddress,
     nullptr, 0, nullptr},
    {kControlContinuous, 0, 41, kQdRcData, &kNames[13], &g_rcDataValue, nullptr, nullptr, 0,
     nullptr},
    {kControlContinuous, 0, 41, kQdRamBlockSize, &kNames[14], &g_ramBlockValue, nullptr, nullptr,
     0, nullptr},
    {kControlMomentary, kCtlSkip, 41, kQdWriteRcData, &kNames[15], nullptr, NotifyWriteRcData,
     nullptr, 0, nullptr},
    {kControlMomentary, kCtlSkip, 41, kQdReadRcData, &kNames[16], nullptr, NotifyReadRcData,
     nullptr, 0, nullptr},
    {kControlMomentary, kCtlSkip, 41, kQdClearStatus, &kNames[19], nullptr, NotifyClearStatus,
     nullptr, 0, nullptr},
    {kControlOneOfN, 0, 41, kQdInterpRatio, &kNames[20], &g_ratioValue, NotifyInterpRatio, nullptr,
     0, nullptr},
};
// Counted from the table, so a control added above is listed without further changes.
constexpr int kControlCount = sizeof(g_controls) / sizeof(g_controls[0]);

// The panel's own controls, then the field controls.
struct List {
  // Joins pointers to both sets of controls and closes the list with a null pointer as its end
  // mark. The constructor runs during static initialisation, so QuillonDebugFieldControls has to
  // work that early.
  std::vector<sControl*> p;
  List() {
    int32_t fields = 0;
    sControl* const* more = QuillonDebugFieldControls(&fields);
    for (int i = 0; i < kControlCount; ++i) p.push_back(&g_controls[i]);
    p.insert(p.end(), more, more + fields);
    p.push_back(nullptr);
  }
};
List g_list;

// Takes the address of the list's storage, so g_list must be defined above and must not grow
// later: a push_back could move the storage and leave this pointer dangling. The same routine
// serves the start and a reset.
const sGroupTag g_descriptor[] = {GroupAfterInit(InitQuillonDebugPanel),
                                  GroupReset(InitQuillonDebugPanel), GroupList(g_list.p.data()),
                                  GroupEnd()};

void Changed(int32_t id) {
  // An id without a control is passed over silently.
  if (sControl* c = FindControl(41, id)) NotifyControlChanged(c);
}

}  // namespace

const sGroupTag* QuillonDebugGroupDescriptor() { return g_descriptor; }

void InstallQuillonDebugGroup() { SetGroupDescriptor(41, g_descriptor); }

// State and shadows are set first, then the field cells, and the chip is read last. The limits
// depend on selector fields such as the segment port, so they are computed after the fields are
// reset.
void InitQuillonDebugPanel(int32_t) {
  g_QuillonDebugPanel = kDefaults;
  g_chipShadow = kDefaultChip;
  g_blockShadow = kDefaultBlock;
  g_operationShadow = kDefaultOperation;
  g_testShadow = kDefaultTest;
  g_ratioShadow = kDefaultRatio;
  // The start value follows the real state of the default slot: 0 (Simulation) if the manager has
  // it in the simulation set, otherwise 1 (Hardware), also when there is no manager yet.
  g_QuillonDebugPanel.simulation = g_simulationShadow =
      g_pQuillonMgr && g_pQuillonMgr->SimulationSet().Test(kDefaultChip) ? 0 : kDefaultSimulation;
  ResetQuillonDebugFields();
  UpdateQuillonDebugLimits();
  RefreshQuillonDebugPanel();
}

// Rebuilds both sets from bit masks: slots 0x13 allows slots 0, 1 and 4, and simulationEntries 2
// allows Hardware alone. Bits past the last slot or entry are ignored. The present choice isn't
// changed, even if it is no longer allowed.
void SetQuillonDebugChipSets(uint32_t slots, uint32_t simulationEntries) {
  g_allowedChips = sSignalSet(kSlots);
  for (int32_t s = 0; s < kSlots; ++s)
    if (slots >> s & 1u) g_allowedChips.Add(s);
  g_allowedSimulation = sSignalSet(kSimulationEntries);
  for (int32_t e = 0; e < kSimulationEntries; ++e)
    if (simulationEntries >> e & 1u) g_allowedSimulation.Add(e);
}

// Reads the activity monitors of the selected slot into the panel and announces them. Values and
// flags are stored before the controls are told, since a control may be queried during the
// announcement.
void ReadQuillonActivity() {
  sQuillonDebugPanel& p = g_QuillonDebugPanel;
  const int32_t slot = p.chip;
  // A chip is read only when it is there: simulated, or present and mapped.
  cQuillonMgr* m = g_pQuillonMgr;
  // Live is asked just when one of the two conditions holds; in the other case the pointer is
  // null, the values become 0 and the flags mark them as not available.
  cQuillonChip* chip = m && (m->IsSimulated(slot) || m->IsHardwareUsable(slot)) ? m->Live(slot)
                                                                                : nullptr;
  // A digital slot gives whole activity words instead of peaks, so just its two controls are
  // announced and the peak values stay as they were.
  if (slot >= kQuillonFirstDigitalSlot) {
    p.digitalValid = chip ? 1 : 0;
    p.captureActivity = chip ? g_pQuillonUtil->ReadCaptureActivity(*chip) : 0;
    p.readoutValid = chip ? 1 : 0;
    p.readoutActivity = chip ? g_pQuillonUtil->ReadReadoutActivity(*chip) : 0;
    Changed(kQdCaptureActivity);
    Changed(kQdReadoutActivity);
    return;
  }
  // These zeros are what the panel shows for a missing chip, and for channel 1 on a chip with one
  // input.
  uint16_t ch0 = 0, ch1 = 0;
  uint32_t readout = 0;
  p.captureValid = chip ? 1 : 0;
  if (chip) {
    // The capture monitor follows the running peaks of the Running PD compressor.
    if (chip->compressor.Type() != kRunningPeakType) {
      // The switch is lasting: the previous type and interval aren't put back after the reading.
      // The refresh makes the compressor page show the new settings. A chip already on this type
      // keeps its interval.
      chip->compressor.SetType(kRunningPeakType);
      chip->compressor.SetInterval(1);
      RefreshQuillonDebugPanel();
    }
    ch0 = chip->activity.capture[0]->Read();
    // The second input only on a chip that takes both.
    const bool twoInputs = (chip->kind == kQuillonTwoChannel && chip->portMode == 0) ||
                           chip->kind == kQuillonDigital;
    // With the port mode set, a two-channel chip counts as having one input, and channel 1 reports
    // 0 for both peaks.
    if (twoInputs) ch1 = chip->activity.capture[1]->Read();
  }
  // One capture word holds both peaks, the maximum in the high byte and the minimum in the low
  // one: 0xC83C gives 200 and 60.
  p.captureCh0Max = ch0 >> 8;
  p.captureCh0Min = ch0 & 0xFFu;
  p.captureCh1Max = ch1 >> 8;
  p.captureCh1Min = ch1 & 0xFFu;
  p.readoutValid = chip ? 1 : 0;
  if (chip) readout = g_pQuillonUtil->ReadReadoutActivity(*chip);
  // The read-out word packs two signed halves, maximum above minimum. The int16_t casts keep the
  // sign: 0x0005FFFB gives 5 and -5, where without the cast the minimum would read 65531.
  p.readoutMax = static_cast<int16_t>(readout >> 16);
  p.readoutMin = static_cast<int16_t>(readout & 0xFFFFu);
  // Announced after a failed reading too, so that old numbers give way to "not available".
  for (int32_t id : {kQdReadoutMax, kQdReadoutMin, kQdCaptureCh0Max, kQdCaptureCh0Min,
                     kQdCaptureCh1Max, kQdCaptureCh1Min})
    Changed(id);
}
