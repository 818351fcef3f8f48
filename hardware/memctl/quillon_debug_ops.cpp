#include "hardware/memctl/quillon_debug_ops.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "acquisition/acq_cycles.h"
#include "hardware/memctl/quillon_board.h"
#include "hardware/memctl/quillon_chip.h"
#include "hardware/memctl/quillon_debug_panel.h"
#include "hardware/memctl/quillon_mgr.h"
#include "hardware/memctl/quillon_regs.h"
#include "hardware/memctl/quillon_selftests.h"
#include "hardware/memctl/quillon_types.h"
#include "platform/os/file.h"
#include "settings/control_db.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"

namespace {

QuillonDebugStatusSink g_statusSink = nullptr;
constexpr size_t kDebugLineBytes = 160;
constexpr int32_t kSimulationEntry = 0, kHardwareEntry = 1;
constexpr uint32_t kPciWordBytes = 4;
constexpr uint32_t kPciWordAlign = ~(kPciWordBytes - 1);
// The panel's state: every block, as the manager keeps it per slot.
constexpr int32_t kDebugWholeState = 2;
// The front panel's run controls.
constexpr int32_t kRunControls = 43, kRun = 0, kStop = 1, kClearDisplay = 4;
constexpr int32_t kLastUpdatedGroup = 44;
// The timebase's apply control: it sets the chips up for the present window again.
constexpr int32_t kTimebaseApply = 13;

// No acquisition may run while a test drives the chips.
void StopAcqForQuillonDebug() {
  PressControlById(kRunControls, kStop);
  PressControlById(kRunControls, kClearDisplay);
  UpdateControls(0, kLastUpdatedGroup);
  ResetAnalyzer(false);
}

sQuillonDebugPanel& DebugPanel() { return g_QuillonDebugPanel; }

void DebugStatus(const char* format, ...) __attribute__((format(printf, 1, 2)));
void DebugStatus(const char* format, ...) {
  char line[kDebugLineBytes];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  ShowQuillonDebugStatus(line);
}

void DebugControlChanged(int32_t id) {
  if (sControl* c = FindControl(41, id)) NotifyControlChanged(c);
}

cQuillonChip* DebugChip() {
  return g_pQuillonMgr ? g_pQuillonMgr->Live(DebugPanel().chip) : nullptr;
}

const char* DebugVerdict(int32_t ok) { return ok ? "Passed" : "Failed"; }

// The DMA stress passes until the cancel box is pressed or a pass fails; a digital chip runs them
// as a one-channel analog chip and gets its kind and state back afterwards.
constexpr char kDmaDumpFile[] = "c:\\scope\\debug\\bad_dma.txt";
void RunDmaBlitzLoop(int32_t slot) {
  cQuillonChip* c = DebugChip();
  const bool digital = c && c->IsDigital();
  if (digital) {
    g_pQuillonMgr->SaveChipState(slot, kDebugWholeState);
    c->SetPortMode(0);
    c->kind = kQuillonOneChannel;
    c->ResetBlocks();
  }
  cQuillonBoardNeighbours& board = QuillonBoardNeighbours();
  board.ShowCancelBox(true);
  uint32_t passes = 0;
  while (!board.CancelRequested()) {
    ++passes;
    if (passes == 1) DebugStatus("Initializing Acq RAM");
    char message[kQuillonTestTextBytes] = {};
    if (!TestDmaBlitz(slot, passes == 1 ? 1 : 0, message, kDmaDumpFile)) {
      DebugStatus("%s", message);
      plat::crt::File dump;
      DebugStatus(dump.Open(kDmaDumpFile, "r") ? "DMA data dumped to file: %s"
                                               : "Could not save DMA data to file: %s",
                  kDmaDumpFile);
      break;
    }
    if (passes == 1) DebugStatus("DMA Blitz In Progress ...");
  }
  board.ShowCancelBox(false);
  DebugStatus("Number DMA Xfers: %u", passes);
  DebugStatus("%s", "");
  if (digital) {
    c->RestoreConfiguredKind();
    g_pQuillonMgr->RestoreChipState(slot, kDebugWholeState);
  }
}

// A test of the table: the line shown first, the test, the line shown after.
void RunDebugTest(int32_t test) {
  const int32_t slot = DebugPanel().chip;
  char message[kQuillonTestTextBytes] = {};
  int32_t ok = 0;
  switch (test) {
    case kQuillonTestAll:
      DebugStatus("Running All Quillon Tests, Stop on Failure");
      RunAllQuillonTests(slot, message);
      DebugStatus("%s", message);
      return;
    case kQuillonTestAcquireRaw:
      DebugStatus("Running Acquire Raw Data Test ...");
      ok = TestAcquireRaw(slot, message);
      DebugStatus("%s", ok ? "Passed" : message);
      return;
    case kQuillonTestAcquireAvg:
      DebugStatus("Running Acquire Average Test ...");
      ok = TestAcquireAvg(slot, message);
      DebugStatus("%s", ok ? "Passed" : message);
      return;
    case kQuillonTestAcquirePeak:
      DebugStatus("Running Acquire Peak Test ...");
      ok = TestAcquirePeak(slot, message);
      DebugStatus("%s", ok ? "Passed" : message);
      return;
    case kQuillonTestRowSkip:
    case kQuillonTestRowSkipAll:
      DebugStatus(test == kQuillonTestRowSkip ? "Running Quick Quillon Row Skip Test ..."
                                              : "Running Full Quillon Row Skip Test ...");
      ok = TestRowSkip(slot, message, test == kQuillonTestRowSkipAll);
      DebugStatus("%s", ok ? "Passed" : message);
      return;
    case kQuillonTestGainOffSat:
      DebugStatus("Running Gain/Offset/Saturation Test ...");
      ok = TestGainOffSat(slot, message);
      DebugStatus("%s", ok ? "Passed" : message);
      return;
    case kQuillonTestIntrpCal:
      DebugStatus("Running Time Interp Cal Test Loop ...");
      RunIntrpCalStep(message);
      DebugStatus("%s", message);
      return;
    case kQuillonTestAcqStatus:
      DebugStatus("Running Acq Status Test ...");
      TestAcqStatus(message);
      DebugStatus("%s", message);
      return;
    case kQuillonTestRegs:
      DebugStatus("Testing Quillon Registers ...");
      DebugStatus("%s", DebugVerdict(TestQuillonRegs(slot)));
      return;
    case kQuillonTestAcqRam:
      DebugStatus("Testing Quillon Acq RAM ...");
      ok = TestAcqRam(slot, message);
      DebugStatus("%s", ok ? "Passed" : message);
      return;
    case kQuillonTestRamPciPort:
      DebugStatus("Testing Quillon Acq RAM PCI Port...");
      DebugStatus("%s", DebugVerdict(TestRamPciPort(slot)));
      return;
    case kQuillonTestDumpRaw:
      DebugStatus("Dumping Raw ADC Data To File ...");
      DumpRawAdcData(slot, message);
      DebugStatus("%s", message);
      return;
    case kQuillonTestAvgSlices:
      DebugStatus("Running Acquire Avg ADC Slices ...");
      ok = RunAvgAdcSlices(message);
      DebugStatus("%s", ok ? "Done" : message);
      return;
    case kQuillonTestDmaBlitz:
      DebugStatus("Running Quillon DMA Blitz Loop");
      RunDmaBlitzLoop(slot);
      return;
    case kQuillonTestAcqBlitz:
      DebugStatus("Running Acq Blitz ...");
      TestAcqBlitz(slot, message);
      DebugStatus("%s", message);
      return;
    case kQuillonTestAcqRamCal:
      DebugStatus("Running Acq RAM Capture Clock Cal ...");
      ok = RunAcqRamCal(message);
      DebugStatus("%s", ok ? "Passed" : message);
      return;
    case kQuillonTestClockLoop:
    case kQuillonTestClockLoop + 1:
    case kQuillonTestClockLoop + 2: {
      static const char* const kLoopLines[] = {
          "Running ADC Clock DiJog Init Loop - Start Sync...",
          "Running ADC Clock DiJog Init Loop - DiJog SYNC...",
          "Running ADC Clock AReset Init Loop - Start Sync...",
      };
      DebugStatus("%s", kLoopLines[test - kQuillonTestClockLoop]);
      RunAdcClockLoop(test - kQuillonTestClockLoop + 1);
      DebugStatus("Done");
      return;
    }
    case kQuillonTestPrbsGen:
      DebugStatus("Testing Software PRBS Generator...");
      DebugStatus("%s", DebugVerdict(TestPrbsGen()));
      return;
    case kQuillonTestCmprPrbs:
      DebugStatus("Testing Quillon Compressor PRBS ...");
      DebugStatus("%s", DebugVerdict(TestCmprPrbs()));
      return;
    case kQuillonTestRdcrPrbs:
      DebugStatus("Testing Quillon Reducer PRBS ...");
      DebugStatus("%s", DebugVerdict(TestRdcrPrbs()));
      return;
    case kQuillonTestRpScale:
      DebugStatus("Testing Quillon Readout Pipe Scale Constant");
      DebugStatus("%s", DebugVerdict(TestRpScale()));
      return;
    case kQuillonTestTrigCntr:
      DebugStatus("Testing Quillon Trig Delay Counter ...");
      DebugStatus("%s", DebugVerdict(TestTrigCntr()));
      return;
    case kQuillonTestCheckConfig:
      DebugStatus("Checking Quillon Configuration ...");
      ok = TestCheckConfig(slot, message);
      DebugStatus("%s", ok ? "Passed" : message);
      return;
    case kQuillonTestInit:
      DebugStatus("Initializing Quillons ...");
      InitQuillons();
      DebugStatus("Quillons Initialized");
      return;
    case kQuillonTestUnInit:
      DebugStatus("UnInitializing Quillons ...");
      UnInitQuillons();
      DebugStatus("Quillons UnInitialized");
      return;
    case kQuillonTestStopClocks:
      StopAdcClocks();
      DebugStatus("ADC Clocks Stopped");
      return;
    case kQuillonTestStartClocks:
      StartAdcClocks();
      DebugStatus("ADC Clocks Started");
      return;
    case kQuillonTestIncrRamClocks:
      DebugStatus("Incrementing Acq RAM Select Clk Phases ...");
      ok = IncrRamClockPhases(slot, message);
      DebugStatus("%s", ok ? "Done" : message);
      return;
    case kQuillonTestResetRamClocks:
      ResetRamClockPhases(slot);
      DebugStatus("Acq RAM Select Clk Phases Reset");
      return;
    case kQuillonTestDisplay:
      GetQuillonTestResultText(message);
      DebugStatus("%s", message);
      return;
    case kQuillonTestSave:
      SaveQuillonTestResult(message);
      DebugStatus("%s", message);
      return;
    case kQuillonTestRecall:
      RecallQuillonTestResult(message);
      DebugStatus("%s", message);
      return;
    default:
      DebugStatus("Test Not Implemented");
      return;
  }
}

}  // namespace

void SetQuillonDebugStatusSink(QuillonDebugStatusSink sink) { g_statusSink = sink; }

void ShowQuillonDebugStatus(const char* line) {
  if (g_statusSink && line) g_statusSink(line);
}

void ClearQuillonDebugStatus() {
  if (g_statusSink) g_statusSink(nullptr);
}

void ExecuteQuillonDebugOp() {
  sQuillonDebugPanel& p = DebugPanel();
  if (p.operation == kQdOpTest && p.test == kQuillonTestSocket) {
    char message[kQuillonTestTextBytes] = {};
    DebugStatus("Testing Quillon Server Socket Connection ...");
    TestQuillonSocket(message);
    DebugStatus("%s", message);
    return;
  }
  cQuillonChip* c = DebugChip();
  if (!c || !c->regs || !g_pQuillonMgr->IsChipUsable(p.chip)) {
    DebugStatus("Unable To Access Quillon");
    return;
  }
  cQuillonHwObjs& map = *c->regs;
  switch (p.operation) {
    case kQdOpPeek: {
      uint8_t byte = 0;
      if (!map.ReadBytes(p.address, &byte, 1)) {
        DebugStatus("Peek:  Invalid Address");
        return;
      }
      p.data = byte;
      DebugControlChanged(kQdData);
      return;
    }
    case kQdOpPoke:
      if (map.WriteBytes(p.address, static_cast<uint8_t>(p.data), 1))
        DebugStatus("Poke, Addr: 0x%x, Data: 0x%x", p.address, p.data);
      else
        DebugStatus("Poke:  Invalid Address");
      return;
    case kQdOpBlockPeek: {
      std::vector<uint8_t> bytes(p.blockSize);
      if (p.blockSize == 0 || p.blockSize > kQuillonMapBytes ||
          !map.ReadBytes(p.address, bytes.data(), p.blockSize)) {
        DebugStatus("Block Peek:  Invalid Address");
        return;
      }
      for (uint32_t i = 0; i < p.blockSize; ++i)
        DebugStatus("Peek, Addr: 0x%x, Datum: 0x%x", p.address + i, bytes[i]);
      return;
    }
    case kQdOpBlockPoke:
      if (p.blockSize != 0 && p.blockSize <= kQuillonMapBytes &&
          map.WriteBytes(p.address, static_cast<uint8_t>(p.data), p.blockSize))
        DebugStatus("Block Poke, Addr: 0x%x, Data: 0x%x, Size: 0x%x", p.address, p.data,
                    p.blockSize);
      else
        DebugStatus("Block Poke:  Invalid Address");
      return;
    case kQdOpTest:
      StopAcqForQuillonDebug();
      RunDebugTest(p.test);
      // A test leaves the chips as it drove them; the next run wants its window's set-up back.
      MarkControlRefresh(FindControl(kGroupTimebase, kTimebaseApply));
      UpdateControls(0, kLastUpdatedGroup);
      // The RAM clock-phase steps are watched on a running acquisition.
      if (p.test == kQuillonTestIncrRamClocks || p.test == kQuillonTestResetRamClocks) {
        PressControlById(kRunControls, kRun);
        UpdateControls(0, kLastUpdatedGroup);
      }
      return;
    default:  // Hw Access only changes what the refresh reads
      return;
  }
}

void SelectQuillonDebugChip() {
  sQuillonDebugPanel& p = DebugPanel();
  cQuillonMgr* m = g_pQuillonMgr;
  if (!m) return;
  p.simulation = m->SimulationSet().Test(p.chip) ? kSimulationEntry : kHardwareEntry;
  DebugControlChanged(kQdSimulation);
  const char* name = QuillonChipName(p.chip);
  if (m->Live(p.chip) && m->Live(p.chip) == m->Simulated(p.chip))
    DebugStatus("%s is Simulation Quillon", name);
  else if (IsQuillonFunctional(p.chip))
    DebugStatus("%s is Real Hardware Quillon", name);
  else
    DebugStatus("%s is Fake Hardware Quillon", name);
  if (p.operation == kQdOpPeek) ExecuteQuillonDebugOp();
}

void ToggleQuillonSimSlot() {
  sQuillonDebugPanel& p = DebugPanel();
  cQuillonMgr* m = g_pQuillonMgr;
  if (!m) return;
  if (p.simulation == kHardwareEntry) {
    m->RemoveFromSimSet(p.chip);
    return;
  }
  if (m->AddToSimSet(p.chip)) return;
  p.simulation = kHardwareEntry;
  DebugControlChanged(kQdSimulation);
  DebugStatus("Sorry, Number Simulation Quillons at MAX");
}

void SaveQuillonDebugState() {
  DebugStatus("Saving Quillon State ...");
  const bool ok =
      g_pQuillonMgr && g_pQuillonMgr->SaveChipState(DebugPanel().chip, kDebugWholeState);
  DebugStatus(ok ? "Quillon State Saved" : "Unable To Save Quillon State");
}

void RestoreQuillonDebugState() {
  DebugStatus("Restoring Quillon State ...");
  const bool ok =
      g_pQuillonMgr && g_pQuillonMgr->RestoreChipState(DebugPanel().chip, kDebugWholeState);
  DebugStatus(ok ? "Quillon State Restored" : "Unable To Restore Quillon State");
}

void ReadQuillonPciWord() {
  sQuillonDebugPanel& p = DebugPanel();
  if ((p.pciAddress & kPciWordAlign) != p.pciAddress) {
    p.pciAddress &= kPciWordAlign;
    DebugControlChanged(kQdPciAddress);
  }
  cQuillonChip* c = DebugChip();
  uint32_t word = 0;
  if (!c || !c->acqMem.ReadBlock(&word, p.pciAddress, 1)) {
    DebugStatus("Acq RAM PCI Access Error");
    return;
  }
  p.rcData = word;
  DebugControlChanged(kQdRcData);
}

void WriteQuillonRcData() {
  sQuillonDebugPanel& p = DebugPanel();
  DebugStatus("Acq RAM Block Write...");
  cQuillonChip* c = DebugChip();
  const std::vector<uint32_t> words(p.ramBlockSize, p.rcData);
  if (!c || words.empty() || !c->acqMem.WriteBlock(words.data(), p.pciAddress, p.ramBlockSize)) {
    DebugStatus("Acq RAM PCI Access Error");
    return;
  }
  DebugStatus("   PCI Addr: 0x%x, Data: 0x%x, Block Size: 0x%x", p.pciAddress, p.rcData,
         p.ramBlockSize);
}

void ReadQuillonRcData() {
  sQuillonDebugPanel& p = DebugPanel();
  DebugStatus("Acq RAM Block Read...");
  cQuillonChip* c = DebugChip();
  std::vector<uint32_t> words(p.ramBlockSize);
  if (!c || words.empty() || !c->acqMem.ReadBlock(words.data(), p.pciAddress, p.ramBlockSize)) {
    DebugStatus("Acq RAM PCI Access Error");
    return;
  }
  for (uint32_t i = 0; i < p.ramBlockSize; ++i)
    DebugStatus("   PCIAddr: 0x%x, Datum: 0x%x", p.pciAddress + kPciWordBytes * i, words[i]);
}

void SetQuillonInterpRatio() {
  constexpr int32_t kLargestRatio = 16;
  const int32_t ratio = DebugPanel().interpRatio;
  cQuillonChip* c = DebugChip();
  if (!c || ratio < 1 || ratio > kLargestRatio) return;
  c->recon.ratio->Write(static_cast<u8>(kLargestRatio / ratio - 1));
}
