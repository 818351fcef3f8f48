/*
 * Carries out the debug panel's commands on the selected chip: register peeks and pokes,
 * self-tests, the switch between simulation and hardware, saving and restoring state, and access
 * to acquisition memory. Each command takes its parameters from the shared panel record, looks the
 * chip up at that moment, and reports as lines of text through one status sink. Results written
 * back to the record are followed by a notification of their control. ExecuteQuillonDebugOp is the
 * entry for the operations; it stops acquisition before handing a test to RunDebugTest and asks
 * for the timebase set-up again afterwards.
 */
#include "hardware/memctl/quillon_debug_ops.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "acquisition/acq_cycles.h"
#include "hardware/memctl/quillon_board.h"
#include "hardware/memctl/quillon_chip.h"
#include "hardware/memctl/quillon_debug_pages.h"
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

// Null until a receiver is set, and status lines are dropped while it is.
QuillonDebugStatusSink g_statusSink = nullptr;
// Room for 159 characters and the closing null; longer lines are cut.
constexpr size_t kDebugLineBytes = 160;
// The entry numbers of the simulation choice, as stored in the panel's simulation member.
constexpr int32_t kSimulationEntry = 0, kHardwareEntry = 1;
constexpr uint32_t kPciWordBytes = 4;
// Clears the two lowest address bits, giving 0xFFFFFFFC.
constexpr uint32_t kPciWordAlign = ~(kPciWordBytes - 1);
// The panel's state: every block, as the manager keeps it per slot.
constexpr int32_t kDebugWholeState = 2;
// The front panel's run controls.
constexpr int32_t kRunControls = 43, kRun = 0, kStop = 1, kClearDisplay = 4;
constexpr int32_t kLastUpdatedGroup = 44;
// The timebase's apply control: it sets the chips up for the present window again.
constexpr int32_t kTimebaseApply = 13;

sQuillonDebugPanel& DebugPanel() { return g_QuillonDebugPanel; }


// To be called after the panel record is written directly, so that the control shows the new
// value. Nothing happens if the control is not found.
void DebugControlChanged(int32_t id) {
  if (sControl* c = FindControl(41, id)) NotifyControlChanged(c);
}

// Null when there is no manager or the slot has no live chip, so callers must test the result. A
// non-null result also proves that the manager exists, which later code relies on.
cQuillonChip* DebugChip() {
  return g_pQuillonMgr ? g_pQuillonMgr->Live(DebugPanel().chip) : nullptr;
}

const char* DebugVerdict(int32_t ok) { return ok ? "Passed" : "Failed"; }

// The DMA stress passes until the cancel box is pressed or a pass fails; a digital chip runs them
// as a one-channel analog chip and gets its kind and state back afterwards.
constexpr char kDmaDumpFile[] = "c:\\scope\\debug\\bad_dma.txt";
// The slot must be the panel's selected chip: the tests are run by slot number, while the kind and
// state changes go to the chip found through the panel.
void RunDmaBlitzLoop(int32_t slot) {
  cQuillonChip* c = DebugChip();
  // False when there is no chip, so the later uses of c under this flag need no null test of their
  // own.
  const bool digital = c && c->IsDigital();
  if (digital) {
    // Saved before the port mode, kind and blocks are changed, so that the copy holds the digital
    // set-up and not the temporary one.
    g_pQuillonMgr->SaveChipState(slot, kDebugWholeState);
    c->SetPortMode(0);
    c->kind = kQuillonOneChannel;
    c->ResetBlocks();
  }
  cQuillonBoardNeighbours& board = QuillonBoardNeighbours();
  board.ShowCancelBox(true);
  uint32_t passes = 0;
  // Cancel is looked at only between passes, so a pass that has begun runs to its end first.
  while (!board.CancelRequested()) {
    ++passes;
    if (passes == 1) ShowQuillonDebugStatusF("Initializing Acq RAM");
    char message[kQuillonTestTextBytes] = {};
    // The flag is 1 on the first pass only, the pass announced as initializing the RAM; later
    // passes send 0.
    if (!TestDmaBlitz(slot, passes == 1 ? 1 : 0, message, kDmaDumpFile)) {
      // The text goes through "%s" so that a percent sign inside it is not taken as a format.
      ShowQuillonDebugStatusF("%s", message);
      plat::crt::File dump;
      // Opening the file for reading only finds out whether it is there, to choose the line shown;
      // writing it is left to the test, which was given the same name.
      ShowQuillonDebugStatusF(dump.Open(kDmaDumpFile, "r") ? "DMA data dumped to file: %s"
                                               : "Could not save DMA data to file: %s",
                  kDmaDumpFile);
      // Leaves the loop instead of returning, so that the cancel box is closed and a digital chip
      // gets its kind and state back after a failure too.
      break;
    }
    if (passes == 1) ShowQuillonDebugStatusF("DMA Blitz In Progress ...");
  }
  board.ShowCancelBox(false);
  // The failing pass is counted: a failure on the third pass shows 3, and a cancel before the
  // first shows 0.
  ShowQuillonDebugStatusF("Number DMA Xfers: %u", passes);
  ShowQuillonDebugStatusF("%s", "");
  if (digital) {
    // The kind goes back before the state, the reverse of the set-up above, so the saved digital
    // state is loaded into a chip that is digital again.
    c->RestoreConfiguredKind();
    g_pQuillonMgr->RestoreChipState(slot, kDebugWholeState);
  }
}

// A test of the table: the line shown first, the test, the line shown after.
void RunDebugTest(int32_t test) {
  const int32_t slot = DebugPanel().chip;
  // Starts as an empty string, so a test that writes no message still leaves something valid to
  // print.
  char message[kQuillonTestTextBytes] = {};
  int32_t ok = 0;
  switch (test) {
    case kQuillonTestAll:
      ShowQuillonDebugStatusF("Running All Quillon Tests, Stop on Failure");
      RunAllQuillonTests(slot, message);
      ShowQuillonDebugStatusF("%s", message);
      return;
    case kQuillonTestAcquireRaw:
      ShowQuillonDebugStatusF("Running Acquire Raw Data Test ...");
      ok = TestAcquireRaw(slot, message);
      ShowQuillonDebugStatusF("%s", ok ? "Passed" : message);
      return;
    case kQuillonTestAcquireAvg:
      ShowQuillonDebugStatusF("Running Acquire Average Test ...");
      ok = TestAcquireAvg(slot, message);
      ShowQuillonDebugStatusF("%s", ok ? "Passed" : message);
      return;
    case kQuillonTestAcquirePeak:
      ShowQuillonDebugStatusF("Running Acquire Peak Test ...");
      ok = TestAcquirePeak(slot, message);
      ShowQuillonDebugStatusF("%s", ok ? "Passed" : message);
      return;
    case kQuillonTestRowSkip:
    case kQuillonTestRowSkipAll:
      ShowQuillonDebugStatusF(test == kQuillonTestRowSkip ? "Running Quick Quillon Row Skip Test ..."
                                              : "Running Full Quillon Row Skip Test ...");
      // Both row skip tests run the same function; the last argument is true for the full one.
      ok = TestRowSkip(slot, message, test == kQuillonTestRowSkipAll);
      ShowQuillonDebugStatusF("%s", ok ? "Passed" : message);
      return;
    case kQuillonTestGainOffSat:
      ShowQuillonDebugStatusF("Running Gain/Offset/Saturation Test ...");
      ok = TestGainOffSat(slot, message);
      ShowQuillonDebugStatusF("%s", ok ? "Passed" : message);
      return;
    case kQuillonTestIntrpCal:
      ShowQuillonDebugStatusF("Running Time Interp Cal Test Loop ...");
      RunIntrpCalStep(message);
      ShowQuillonDebugStatusF("%s", message);
      return;
    case kQuillonTestAcqStatus:
      ShowQuillonDebugStatusF("Running Acq Status Test ...");
      TestAcqStatus(message);
      ShowQuillonDebugStatusF("%s", message);
      return;
    case kQuillonTestRegs:
      ShowQuillonDebugStatusF("Testing Quillon Registers ...");
      ShowQuillonDebugStatusF("%s", DebugVerdict(TestQuillonRegs(slot)));
      return;
    case kQuillonTestAcqRam:
      ShowQuillonDebugStatusF("Testing Quillon Acq RAM ...");
      ok = TestAcqRam(slot, message);
      ShowQuillonDebugStatusF("%s", ok ? "Passed" : message);
      return;
    case kQuillonTestRamPciPort:
      ShowQuillonDebugStatusF("Testing Quillon Acq RAM PCI Port...");
      ShowQuillonDebugStatusF("%s", DebugVerdict(TestRamPciPort(slot)));
      return;
    case kQuillonTestDumpRaw:
      ShowQuillonDebugStatusF("Dumping Raw ADC Data To File ...");
      DumpRawAdcData(slot, message);
      ShowQuillonDebugStatusF("%s", message);
      return;
    case kQuillonTestAvgSlices:
      ShowQuillonDebugStatusF("Running Acquire Avg ADC Slices ...");
      ok = RunAvgAdcSlices(message);
      // Says Done and not Passed, since success here means only that the run was completed.
      ShowQuillonDebugStatusF("%s", ok ? "Done" : message);
      return;
    case kQuillonTestDmaBlitz:
      ShowQuillonDebugStatusF("Running Quillon DMA Blitz Loop");
      RunDmaBlitzLoop(slot);
      return;
    case kQuillonTestAcqBlitz:
      ShowQuillonDebugStatusF("Running Acq Blitz ...");
      TestAcqBlitz(slot, message);
      ShowQuillonDebugStatusF("%s", message);
      return;
    case kQuillonTestAcqRamCal:
      ShowQuillonDebugStatusF("Running Acq RAM Capture Clock Cal ...");
      ok = RunAcqRamCal(message);
      ShowQuillonDebugStatusF("%s", ok ? "Passed" : message);
      return;
    // The three clock loops use consecutive ids. The offset from the first picks the line and,
    // plus one, the loop number: the third id has offset 2, shows the AReset line and runs loop 3.
    // The ids and the lines must stay in the same order.
    case kQuillonTestClockLoop:
    case kQuillonTestClockLoop + 1:
    case kQuillonTestClockLoop + 2: {
      static const char* const kLoopLines[] = {
          "Running ADC Clock DiJog Init Loop - Start Sync...",
          "Running ADC Clock DiJog Init Loop - DiJog SYNC...",
          "Running ADC Clock AReset Init Loop - Start Sync...",
      };
      ShowQuillonDebugStatusF("%s", kLoopLines[test - kQuillonTestClockLoop]);
      RunAdcClockLoop(test - kQuillonTestClockLoop + 1);
      ShowQuillonDebugStatusF("Done");
      return;
    }
    case kQuillonTestPrbsGen:
      ShowQuillonDebugStatusF("Testing Software PRBS Generator...");
      ShowQuillonDebugStatusF("%s", DebugVerdict(TestPrbsGen()));
      return;
    case kQuillonTestCmprPrbs:
      ShowQuillonDebugStatusF("Testing Quillon Compressor PRBS ...");
      ShowQuillonDebugStatusF("%s", DebugVerdict(TestCmprPrbs()));
      return;
    case kQuillonTestRdcrPrbs:
      ShowQuillonDebugStatusF("Testing Quillon Reducer PRBS ...");
      ShowQuillonDebugStatusF("%s", DebugVerdict(TestRdcrPrbs()));
      return;
    case kQuillonTestRpScale:
      ShowQuillonDebugStatusF("Testing Quillon Readout Pipe Scale Constant");
      ShowQuillonDebugStatusF("%s", DebugVerdict(TestRpScale()));
      return;
    case kQuillonTestTrigCntr:
      ShowQuillonDebugStatusF("Testing Quillon Trig Delay Counter ...");
      ShowQuillonDebugStatusF("%s", DebugVerdict(TestTrigCntr()));
      return;
    case kQuillonTestCheckConfig:
      ShowQuillonDebugStatusF("Checking Quillon Configuration ...");
      ok = TestCheckConfig(slot, message);
      ShowQuillonDebugStatusF("%s", ok ? "Passed" : message);
      return;
    case kQuillonTestInit:
      ShowQuillonDebugStatusF("Initializing Quillons ...");
      InitQuillons();
      ShowQuillonDebugStatusF("Quillons Initialized");
      return;
    case kQuillonTestUnInit:
      ShowQuillonDebugStatusF("UnInitializing Quillons ...");
      UnInitQuillons();
      ShowQuillonDebugStatusF("Quillons UnInitialized");
      return;
    case kQuillonTestStopClocks:
      StopAdcClocks();
      ShowQuillonDebugStatusF("ADC Clocks Stopped");
      return;
    case kQuillonTestStartClocks:
      StartAdcClocks();
      ShowQuillonDebugStatusF("ADC Clocks Started");
      return;
    case kQuillonTestIncrRamClocks:
      ShowQuillonDebugStatusF("Incrementing Acq RAM Select Clk Phases ...");
      ok = IncrRamClockPhases(slot, message);
      ShowQuillonDebugStatusF("%s", ok ? "Done" : message);
      return;
    case kQuillonTestResetRamClocks:
      ResetRamClockPhases(slot);
      ShowQuillonDebugStatusF("Acq RAM Select Clk Phases Reset");
      return;
    case kQuillonTestDisplay:
      GetQuillonTestResultText(message);
      ShowQuillonDebugStatusF("%s", message);
      return;
    case kQuillonTestSave:
      SaveQuillonTestResult(message);
      ShowQuillonDebugStatusF("%s", message);
      return;
    case kQuillonTestRecall:
      RecallQuillonTestResult(message);
      ShowQuillonDebugStatusF("%s", message);
      return;
    // Also where kQuillonTestSocket would end up, but ExecuteQuillonDebugOp handles that test
    // before coming here.
    default:
      ShowQuillonDebugStatusF("Test Not Implemented");
      return;
  }
}

}  // namespace

// Presses Stop and then Clear Display, runs the control update after both, and resets the analyzer
// last.
void StopAcqForQuillonDebug() {
  PressControlById(kRunControls, kStop);
  PressControlById(kRunControls, kClearDisplay);
  UpdateControls(0, kLastUpdatedGroup);
  ResetAnalyzer(false);
}

void StopAcqForQuillonInit() {
  constexpr int32_t kTimebaseSettings = 13;
  // Marked before the stop, so that the UpdateControls call inside StopAcqForQuillonDebug comes
  // after the mark.
  MarkControlRefresh(FindControl(kGroupTimebase, kTimebaseSettings));
  StopAcqForQuillonDebug();
}

void SetQuillonDebugStatusSink(QuillonDebugStatusSink sink) { g_statusSink = sink; }

// A null line is dropped and not passed on, because a null sent to the sink means that the status
// is to be cleared.
void ShowQuillonDebugStatus(const char* line) {
  if (g_statusSink && line) g_statusSink(line);
}

// The text is built in a local buffer that is gone on return, so a sink that wants to keep a line
// must copy it. Text from elsewhere belongs in an argument, never in the format.
void ShowQuillonDebugStatusF(const char* format, ...) {
  char line[kDebugLineBytes];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  ShowQuillonDebugStatus(line);
}

void ClearQuillonDebugStatus() {
  // The sink must be ready for a null pointer, which is the signal to clear its lines.
  if (g_statusSink) g_statusSink(nullptr);
}

void ExecuteQuillonDebugOp() {
  sQuillonDebugPanel& p = DebugPanel();
  // Handled before the chip lookup because it needs no usable chip. It also returns without
  // stopping acquisition, unlike the tests below.
  if (p.operation == kQdOpTest && p.test == kQuillonTestSocket) {
    char message[kQuillonTestTextBytes] = {};
    ShowQuillonDebugStatusF("Testing Quillon Server Socket Connection ...");
    TestQuillonSocket(message);
    ShowQuillonDebugStatusF("%s", message);
    return;
  }
  cQuillonChip* c = DebugChip();
  // The order matters: a chip that was found means the manager exists, so the manager can be used
  // in the last test without a check of its own.
  if (!c || !c->regs || !g_pQuillonMgr->IsChipUsable(p.chip)) {
    ShowQuillonDebugStatusF("Unable To Access Quillon");
    return;
  }
  cQuillonHwObjs& map = *c->regs;
  switch (p.operation) {
    case kQdOpPeek: {
      uint8_t byte = 0;
      // Read into a local byte first, so a refused address leaves the panel's data as it was.
      if (!map.ReadBytes(p.address, &byte, 1)) {
        ShowQuillonDebugStatusF("Peek:  Invalid Address");
        return;
      }
      p.data = byte;
      DebugControlChanged(kQdData);
      return;
    }
    case kQdOpPoke:
      // Only the low byte of the panel's data is written: 0x1FF puts 0xFF in the register.
      if (map.WriteBytes(p.address, static_cast<uint8_t>(p.data), 1))
        ShowQuillonDebugStatusF("Poke, Addr: 0x%x, Data: 0x%x", p.address, p.data);
      else
        ShowQuillonDebugStatusF("Poke:  Invalid Address");
      return;
    case kQdOpBlockPeek: {
      std::vector<uint8_t> bytes(p.blockSize);
      // A size of 0 or one larger than the register map is refused before ReadBytes is called, and
      // gets the same line as a bad address.
      if (p.blockSize == 0 || p.blockSize > kQuillonMapBytes ||
          !map.ReadBytes(p.address, bytes.data(), p.blockSize)) {
        ShowQuillonDebugStatusF("Block Peek:  Invalid Address");
        return;
      }
      for (uint32_t i = 0; i < p.blockSize; ++i)
        ShowQuillonDebugStatusF("Peek, Addr: 0x%x, Datum: 0x%x", p.address + i, bytes[i]);
      return;
    }
    case kQdOpBlockPoke:
      // One byte value is given for the whole block. The size is checked first, so WriteBytes is
      // not reached with a size outside 1 to kQuillonMapBytes.
      if (p.blockSize != 0 && p.blockSize <= kQuillonMapBytes &&
          map.WriteBytes(p.address, static_cast<uint8_t>(p.data), p.blockSize))
        ShowQuillonDebugStatusF("Block Poke, Addr: 0x%x, Data: 0x%x, Size: 0x%x", p.address, p.data,
                    p.blockSize);
      else
        ShowQuillonDebugStatusF("Block Poke:  Invalid Address");
      return;
    case kQdOpTest:
      // Acquisition is stopped before the test starts, so that normal running does not drive the
      // chip at the same time.
      StopAcqForQuillonDebug();
      RunDebugTest(p.test);
      // A test leaves the chips as it drove them; the next run wants its window's set-up back.
      MarkControlRefresh(FindControl(kGroupTimebase, kTimebaseApply));
      UpdateControls(0, kLastUpdatedGroup);
      // The RAM clock-phase steps are watched on a running acquisition.
      if (p.test == kQuillonTestIncrRamClocks || p.test == kQuillonTestResetRamClocks) {
        // These two tests press Run again after the set-up has been updated; after the others this
        // routine does not restart acquisition.
        PressControlById(kRunControls, kRun);
        UpdateControls(0, kLastUpdatedGroup);
      }
      return;
    default:  // Hw Access only changes what the refresh reads
      return;
  }
}

// Brings the panel into line with a newly selected slot: first the simulation choice, then a line
// saying what kind of chip is there, then a refresh of the fields.
void SelectQuillonDebugChip() {
  sQuillonDebugPanel& p = DebugPanel();
  cQuillonMgr* m = g_pQuillonMgr;
  if (!m) return;
  p.simulation = m->SimulationSet().Test(p.chip) ? kSimulationEntry : kHardwareEntry;
  DebugControlChanged(kQdSimulation);
  const char* name = QuillonChipName(p.chip);
  // The live chip is tested for null first; otherwise an empty slot, with null on both sides,
  // would count as simulated.
  if (m->Live(p.chip) && m->Live(p.chip) == m->Simulated(p.chip))
    ShowQuillonDebugStatusF("%s is Simulation Quillon", name);
  else if (IsQuillonFunctional(p.chip))
    ShowQuillonDebugStatusF("%s is Real Hardware Quillon", name);
  else
    ShowQuillonDebugStatusF("%s is Fake Hardware Quillon", name);
  RefreshQuillonDebugPanel();
}

// The panel already holds the new choice when this runs, and the manager's simulation set is made
// to follow it.
void ToggleQuillonSimSlot() {
  sQuillonDebugPanel& p = DebugPanel();
  cQuillonMgr* m = g_pQuillonMgr;
  if (!m) return;
  if (p.simulation == kHardwareEntry) {
    m->RemoveFromSimSet(p.chip);
    return;
  }
  if (m->AddToSimSet(p.chip)) return;
  // The set took no further chip, so the choice is put back to hardware and shown again, keeping
  // the panel in step with the set.
  p.simulation = kHardwareEntry;
  DebugControlChanged(kQdSimulation);
  ShowQuillonDebugStatusF("Sorry, Number Simulation Quillons at MAX");
}

void SaveQuillonDebugState() {
  ShowQuillonDebugStatusF("Saving Quillon State ...");
  // With no manager the call is skipped and the failure line is shown. RunDmaBlitzLoop saves a
  // digital chip under the same slot and state number.
  const bool ok =
      g_pQuillonMgr && g_pQuillonMgr->SaveChipState(DebugPanel().chip, kDebugWholeState);
  ShowQuillonDebugStatusF(ok ? "Quillon State Saved" : "Unable To Save Quillon State");
}

void RestoreQuillonDebugState() {
  ShowQuillonDebugStatusF("Restoring Quillon State ...");
  // Needs a state saved earlier for this slot; a false result from the manager is reported, not
  // retried.
  const bool ok =
      g_pQuillonMgr && g_pQuillonMgr->RestoreChipState(DebugPanel().chip, kDebugWholeState);
  ShowQuillonDebugStatusF(ok ? "Quillon State Restored" : "Unable To Restore Quillon State");
}

void ReadQuillonPciWord() {
  sQuillonDebugPanel& p = DebugPanel();
  // The address is rounded down to a whole word and the corrected value shown before the read:
  // 0x1007 becomes 0x1004. The control is told only if the address really changed.
  if ((p.pciAddress & kPciWordAlign) != p.pciAddress) {
    p.pciAddress &= kPciWordAlign;
    DebugControlChanged(kQdPciAddress);
  }
  cQuillonChip* c = DebugChip();
  uint32_t word = 0;
  // The count is in 32-bit words, not bytes. The word goes into a local first, so a failed read
  // leaves the panel's rcData alone.
  if (!c || !c->acqMem.ReadBlock(&word, p.pciAddress, 1)) {
    ShowQuillonDebugStatusF("Acq RAM PCI Access Error");
    return;
  }
  p.rcData = word;
  DebugControlChanged(kQdRcData);
}

void WriteQuillonRcData() {
  sQuillonDebugPanel& p = DebugPanel();
  ShowQuillonDebugStatusF("Acq RAM Block Write...");
  cQuillonChip* c = DebugChip();
  // Every word of the block gets the same value, and ramBlockSize counts words.
  const std::vector<uint32_t> words(p.ramBlockSize, p.rcData);
  // An empty vector means a block size of 0, which is reported as an access error without touching
  // the memory.
  if (!c || words.empty() || !c->acqMem.WriteBlock(words.data(), p.pciAddress, p.ramBlockSize)) {
    ShowQuillonDebugStatusF("Acq RAM PCI Access Error");
    return;
  }
  ShowQuillonDebugStatusF("   PCI Addr: 0x%x, Data: 0x%x, Block Size: 0x%x", p.pciAddress, p.rcData,
         p.ramBlockSize);
}

void ReadQuillonRcData() {
  sQuillonDebugPanel& p = DebugPanel();
  ShowQuillonDebugStatusF("Acq RAM Block Read...");
  cQuillonChip* c = DebugChip();
  std::vector<uint32_t> words(p.ramBlockSize);
  // Nothing is listed unless the whole block was read, so the lines below do not show the vector's
  // initial zeros as data after a failure.
  if (!c || words.empty() || !c->acqMem.ReadBlock(words.data(), p.pciAddress, p.ramBlockSize)) {
    ShowQuillonDebugStatusF("Acq RAM PCI Access Error");
    return;
  }
  // Addresses advance by 4 bytes for each word: in a block at 0x100 the word with index 3 is shown
  // at 0x10C.
  for (uint32_t i = 0; i < p.ramBlockSize; ++i)
    ShowQuillonDebugStatusF("   PCIAddr: 0x%x, Datum: 0x%x", p.pciAddress + kPciWordBytes * i, words[i]);
}

void SetQuillonInterpRatio() {
  constexpr int32_t kLargestRatio = 16;
  const int32_t ratio = DebugPanel().interpRatio;
  cQuillonChip* c = DebugChip();
  // A ratio outside 1 to 16 is ignored without a line. The check also keeps the division below
  // away from zero.
  if (!c || ratio < 1 || ratio > kLargestRatio) return;
  // The register takes 16 / ratio - 1: ratio 1 writes 15, 4 writes 3 and 16 writes 0. The division
  // drops any remainder, so 3 gives 16 / 3 = 5 and writes 4.
  c->recon.ratio->Write(static_cast<u8>(kLargestRatio / ratio - 1));
}
