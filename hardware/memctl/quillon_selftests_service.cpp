// The memory-controller service tests: the RAM port's words, the raw-code dump, the slice means of
// the first chip pair, the DMA stress pass, the RAM capture-clock calibration and the ADC clock
// loops.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "acquisition/acq_status.h"
#include "acquisition/scope_timer.h"
#include "core/instrument_info.h"
#include "hardware/memctl/quillon_acquire_raw.h"
#include "hardware/memctl/quillon_board.h"
#include "hardware/memctl/quillon_chip.h"
#include "hardware/memctl/quillon_hw_vars.h"
#include "hardware/memctl/quillon_mgr.h"
#include "hardware/memctl/quillon_selftest_support.h"
#include "hardware/memctl/quillon_selftests.h"
#include "hardware/memctl/quillon_timer.h"
#include "hardware/memctl/quillon_types.h"
#include "hardware/memctl/quillon_util.h"
#include "platform/os/file.h"
#include "settings/control_db.h"

namespace {

constexpr char kServiceFunctionalRefusal[] = "Did not start test, must be functional Quillon.";
constexpr char kServiceAnalogRefusal[] = "Did not start test, must be Analog Quillon.";

// RAM PCI Port: twenty single words, then one block of twenty.
constexpr int32_t kPciSingleWords = 20;
constexpr uint32_t kPciBlockWords = 20;
constexpr uint32_t kWordAlign = ~uint32_t{3};

// A random 32-bit value of three random numbers: ((r1 << 15) + r2) x 4 + r3.
uint32_t PciRandom() {
  // Separate declarations fix the order in which the three random numbers are drawn. For 1, 2, 3
  // the result is (32768 + 2) * 4 + 3 = 131083; larger values wrap modulo 2^32, which unsigned
  // arithmetic allows.
  const uint32_t r1 = QuillonTestRandom(), r2 = QuillonTestRandom(), r3 = QuillonTestRandom();
  return ((r1 << 15) + r2) * 4 + r3;
}

// Dump Raw Data: 32000 raw codes per input channel.
constexpr char kRawFile[] = "c:\\scope\\data\\raw.txt";
constexpr int32_t kRawDumpPoints = 32000;

// The slice means of the first pair: slice 4 at list position 0.
constexpr uint32_t kAvgSlice = 4;
constexpr int32_t kPairFirst = 0, kPairSecond = 1;

// DMA Blitz: the buffer, the RAM image and the run number in each sample's low byte.
constexpr uint32_t kDmaPoints = 2'000'000;
// The last word address of the image: 1,999,996 plus its four bytes makes 2,000,000 bytes, one RAM
// byte for each point of the buffer.
constexpr uint32_t kDmaFillEnd = 1'999'996;
constexpr uint32_t kDmaMinCount = 4;
constexpr uint32_t kDmaCountScale = 200;
// Run numbers repeat after 32 passes. They stay far below 256, so adding one to a sample never
// carries into the high byte that holds the RAM data.
constexpr uint32_t kDmaRuns = 32;
constexpr int32_t kDmaLeastSegmentLog2 = 15;
constexpr uint32_t kDmaFillWords = 1024;
constexpr size_t kDmaDumpBlock = 1 << 16;

// The buffer and the pass counter outlive a single call: TestDmaBlitz sets them up on its first
// pass and uses them again on the later ones.
struct sDmaBlitz {
  uint32_t runs = 0;
  sBufferDesc buffer;
};
sDmaBlitz& DmaBlitz() {
  static sDmaBlitz state;
  return state;
}

// The RAM word at a byte address: bytes b, b + 1, b + 2, b + 3 (lowest first), b = a mod 256.
uint32_t DmaRamWord(uint32_t address) {
  // Word addresses are multiples of 4, so b is at most 252 and b + 3 still fits in a byte. Address
  // 0x1FC gives b = 0xFC and the word 0xFFFEFDFC.
  const uint32_t b = address & 0xFF;
  return b | (b + 1) << 8 | (b + 2) << 16 | (b + 3) << 24;
}

void WriteDmaDump(const char* path, const cQuillonChip& c, uint32_t count, uint32_t run,
                  const uint16_t* samples, uint64_t physical) {
  plat::crt::File f;
  // The dump is optional: without a path, or when the file cannot be opened, it is skipped and the
  // caller's report remains the only trace of the error.
  if (!path || !f.Open(path, "w")) return;
  f.Printf("Quillon: %s\n", QuillonChipName(c.slot));
  f.Printf("NumPts: %u\n", kDmaPoints);
  f.Printf("XferCount: %u\n", count);
  f.Printf("InvalidSample: 0x%04X\n", kQuillonInvalidSample);
  f.Printf("LSByte Indicates DMA Run %% 32\n\n");
  f.Printf("Phys Addr , Calc  , Actual\n");
  // The lines go out a block at a time: two million of them.
  std::string block;
  char line[64];
  for (uint32_t l = 0; l < kDmaPoints; ++l) {
    // Points past the transfer count should still hold the fill value, so samples written beyond
    // the requested end are marked as errors here, although the error count of the test covers
    // only the first count points.
    const uint16_t want = l < count ? ExpectedDmaSample(l, run) : kQuillonInvalidSample;
    // A sample takes two bytes, so index 3 is listed at the physical address plus 6. Even with a
    // 16-digit address the line stays below 64 characters, so n is the length really stored.
    const int n = std::snprintf(line, sizeof line, "0x%08llX, 0x%04X, 0x%04X%s\n",
                                static_cast<unsigned long long>(physical + 2ull * l), want,
                                samples[l], want != samples[l] ? "  ERROR" : "");
    block.append(line, static_cast<size_t>(n));
    // The second condition writes out the last, partly filled block, which would otherwise be
    // lost.
    if (block.size() >= kDmaDumpBlock || l + 1 == kDmaPoints) {
      f.Write(block.data(), 1, block.size());
      block.clear();
    }
  }
  f.Close();
}

// Acq Blitz: acquisitions with random time-outs and a trigger level sweeping -1 V to 0 V and
// back, each ended by its trigger, a forced trigger or an abort, and read out briefly.
constexpr uint32_t kBlitzPoints = 100'000;
constexpr int32_t kBlitzTimer = 6;
constexpr double kBlitzTimerSeconds = 0.006;
constexpr double kBlitzTimeoutScale = 1e-7, kBlitzTimeoutBase = 0.0025;
constexpr double kBlitzPostTrigger = 0.0025;
constexpr double kBlitzLowestLevel = -1.0, kBlitzHighestLevel = 0.0, kBlitzLevelStep = 0.05;
// This is 0.1 / 32768: a random number of 10000 gives a pause of about 0.03 s between the
// acquisitions.
constexpr double kBlitzWaitScale = 3.0517578125e-6;
constexpr uint32_t kBlitzPollsSimulated = 1000, kBlitzPollsHardware = 100'000;
constexpr uint32_t kBlitzReadScale = 10, kBlitzLeastRead = 2;
constexpr int32_t kBlitzUpdatedGroups = 44;

// The ADC clock loops: 1000 pauses and resumptions, 5 us apart.
constexpr int32_t kClockLoops = 1000;
constexpr double kClockLoopWait = 5e-6;

void WaitOnCurrentTimer(double seconds) {
  // Without a manager or a current timer the function returns at once, so callers get no pause at
  // all in that case.
  if (cQuillonTimer* t = g_pQuillonMgr ? g_pQuillonMgr->CurrentTimer() : nullptr) t->Wait(seconds);
}

}  // namespace

int32_t TestRamPciPort(int32_t slot) {
  cQuillonChip* c = QuillonTestChip(slot);
  const uint64_t bytes = QuillonMemGeometry().words;
  // Requiring at least four bytes also keeps the remainder in the address lambda from dividing by
  // zero. Masking off the two low bits then rounds the address down to a word: 1003 becomes 1000.
  bool passed = c != nullptr && bytes >= 4;
  auto address = [&] { return static_cast<uint32_t>(PciRandom() % bytes) & kWordAlign; };
  for (int32_t i = 0; passed && i < kPciSingleWords; ++i) {
    const uint32_t a = address(), datum = PciRandom();
    // The read-back variable starts as the complement of the datum, so a read that reports success
    // without storing anything cannot pass for a match.
    uint32_t back = ~datum;
    // A difference marks the test failed; the passes go on.
    if (!c->acqMem.WriteBlock(&datum, a, 1) || !c->acqMem.ReadBlock(&back, a, 1) || back != datum)
      passed = false;
  }
  // The block is tried even after a failing single word has ended the loop above, but it can only
  // clear the flag, never set it again. The size condition keeps the subtraction below from
  // wrapping around.
  if (c && bytes >= 4 * kPciBlockWords) {
    // The range lets the block end exactly at the end of the RAM: with 80 bytes the remainder is 0
    // to 3, which is rounded down to address 0.
    const uint32_t a =
        static_cast<uint32_t>(PciRandom() % (bytes - 4 * kPciBlockWords + 4)) & kWordAlign;
    uint32_t block[kPciBlockWords], back[kPciBlockWords] = {};
    for (uint32_t& w : block) w = PciRandom();
    if (!c->acqMem.WriteBlock(block, a, kPciBlockWords) ||
        !c->acqMem.ReadBlock(back, a, kPciBlockWords) ||
        !std::equal(block, block + kPciBlockWords, back))
      passed = false;
  }
  SetQuillonTestResult(kQuillonTestRamPciPort, passed ? 1 : 0, slot);
  return passed ? 1 : 0;
}

int32_t DumpRawAdcData(int32_t slot, char* message) {
  // Recorded as failed up front; only the end of the function changes that, so a refusal, a file
  // error or a failed acquisition needs no further entry.
  SetQuillonTestResult(kQuillonTestDumpRaw, 0, slot);
  cQuillonChip* c = QuillonTestChip(slot);
  if (!c || !IsQuillonFunctional(slot)) {
    QuillonTestMessage(message, kServiceFunctionalRefusal);
    return 0;
  }
  if (c->IsDigital()) {
    QuillonTestMessage(message, kServiceAnalogRefusal);
    return 0;
  }
  // The slot itself is the default source, used when the chip has no vars. The second channel is
  // dumped only for a two-channel chip in port mode 0 that really has two sources.
  int32_t sources[2] = {slot, slot};
  const int32_t found = c->vars ? c->vars->SourcesOfSlot(slot, sources) : 1;
  const int32_t channels = c->kind == kQuillonTwoChannel && c->portMode == 0 && found > 1 ? 2 : 1;
  plat::crt::File f;
  char text[kQuillonTestTextBytes];
  if (!f.Open(kRawFile, "w")) {
    std::snprintf(text, sizeof text, "Failed - Could Not Open File: %s", kRawFile);
    QuillonTestMessage(message, text);
    return 0;
  }
  std::snprintf(text, sizeof text, "Data Saved in File: %s", kRawFile);
  // The success text is put in place early, and a failure in the loop overwrites it.
  QuillonTestMessage(message, text);
  for (int32_t i = 0; i < channels; ++i) {
    const int32_t channel = sources[i];
    // Channels count from 0 in the code and from 1 in the file, so source 0 is headed "Channel 1".
    f.Printf("%d Points Raw ADC Data From Channel %d\n\n", kRawDumpPoints, channel + 1);
    cQuillonAcquireRaw raw;
    if (!raw.Prepare(channel, kRawDumpPoints, 1)) {
      QuillonTestMessage(message, "Failed - could not configure Quillon");
      f.Close();
      return 0;
    }
    int16_t* samples = nullptr;
    if (!raw.Acquire(&samples, 0) || !samples) {
      QuillonTestMessage(message, "Failed - could not acquire raw data");
      f.Close();
      return 0;
    }
    // The code is in the upper byte. The uint16_t cast makes a negative sample such as -25600
    // (0x9C00) print as 156.
    for (int32_t k = 0; k < kRawDumpPoints; ++k)
      f.Printf("%u\n", static_cast<uint32_t>(static_cast<uint16_t>(samples[k]) >> 8));
    f.Printf("\n");
  }
  if (!f.Close()) return 0;
  SetQuillonTestResult(kQuillonTestDumpRaw, 1, slot);
  return 1;
}

int32_t RunAvgAdcSlices(char* message) {
  SetQuillonTestResult(kQuillonTestAvgSlices, 0, kQuillonNoChip);
  // The measurement needs both chips of the pair, and simulated ones are not enough:
  // IsQuillonFunctional accepts a simulated chip, hence the additional check for present hardware.
  if (!IsQuillonFunctional(kPairFirst) || !IsQuillonFunctional(kPairSecond) ||
      !g_InstrumentInfo.IsHwPresent(cInstrumentInfo::kAllHwPresent)) {
    QuillonTestMessage(message, "Did not start test, QUILLON_A1 & QUILLON_A2 must be real HW.");
    return 0;
  }
  cQuillonAcquireAvgAdcSlices slices;
  slices.SetSlice(0, kAvgSlice);
  if (!slices.Prepare(0, static_cast<int32_t>(QuillonTestRandom()), 1)) {
    QuillonTestMessage(message, "Could not configure QUILLON_A1 and QUILLON_A2");
    return 0;
  }
  float means[cQuillonAcquireAdcSlices::kSliceMeans] = {};
  // The means are not compared with anything; the test passes when both setting up and acquiring
  // succeed.
  if (!slices.MeasureSlices(means, 0)) {
    QuillonTestMessage(message, "Could not acquire QUILLON_A1 and QUILLON_A2");
    return 0;
  }
  SetQuillonTestResult(kQuillonTestAvgSlices, 1, kQuillonNoChip);
  return 1;
}

uint16_t ExpectedDmaSample(uint32_t index, uint32_t run) {
  // The cast keeps 16 bits, so the high byte is the index modulo 256, just like the bytes of the
  // RAM image. Index 3 in run 5 gives 0x0305, and index 300 in the same run gives 0x2C05.
  return static_cast<uint16_t>(index * 256 + run);
}

bool IsDmaSampleWrong(const uint16_t* samples, uint32_t index, uint32_t run) {
  return samples[index] != ExpectedDmaSample(index, run);
}

int32_t TestDmaBlitz(int32_t slot, int32_t firstRun, char* message, const char* dumpPath) {
  cQuillonChip* c = QuillonTestChip(slot);
  if (!c || !g_pQuillonUtil) {
    QuillonTestMessage(message, kServiceFunctionalRefusal);
    SetQuillonTestResult(kQuillonTestDmaBlitz, 0, slot);
    return 0;
  }
  if (c->IsDigital()) {
    QuillonTestMessage(message, kServiceAnalogRefusal);
    SetQuillonTestResult(kQuillonTestDmaBlitz, 0, slot);
    return 0;
  }
  cQuillonUtil& util = *g_pQuillonUtil;
  sDmaBlitz& blitz = DmaBlitz();
  // Only a first pass allocates the buffer, configures the chip and loads the RAM. Later passes
  // build on this, so a series has to begin with a nonzero firstRun and stay on the same slot.
  if (firstRun) {
    blitz.runs = 0;
    if (!util.AllocReadoutBuffer(-1, slot, kDmaPoints, &blitz.buffer)) {
      QuillonTestMessage(message, "Software Error");
      SetQuillonTestResult(kQuillonTestDmaBlitz, 0, slot);
      return 0;
    }
    c->ResetCompressorAndTimer();
    c->reducer.LoadFromConfig();
    c->reducer.Reset();
    c->ClearAcqControls(0);
    const int32_t log2 = std::max(c->acqMem.GetMaxSizeLog2(), kDmaLeastSegmentLog2);
    c->acqMem.SetSizeLog2(0, log2);
    c->acqMem.SetSizeLog2(1, log2);
    c->acqMem.readCount->Write(0);
    // Pass-thru has to be off, because it would bypass the offset through which the run number
    // reaches the samples.
    c->gos.passThru->Write(0);
    c->gos.ResetChannel(0);
    c->gos.ResetChannel(1);
    std::vector<uint32_t> words(kDmaFillWords);
    // The image is written in blocks of 1024 words, 4096 bytes apart. The last block begins at
    // 1,998,848 and has (1,999,996 - 1,998,848) / 4 + 1 = 288 words, which ends the image exactly
    // at 2,000,000 bytes.
    for (uint32_t a = 0; a <= kDmaFillEnd; a += 4 * kDmaFillWords) {
      const uint32_t n = std::min<uint32_t>(kDmaFillWords, (kDmaFillEnd - a) / 4 + 1);
      for (uint32_t i = 0; i < n; ++i) words[i] = DmaRamWord(a + 4 * i);
      c->acqMem.WriteBlock(words.data(), a, n);
    }
  }
  auto* samples = reinterpret_cast<uint16_t*>(blitz.buffer.data);
  if (!samples) {
    QuillonTestMessage(message, "Software Error");
    SetQuillonTestResult(kQuillonTestDmaBlitz, 0, slot);
    return 0;
  }
  // The whole buffer is overwritten before the transfer, not just the part to be read, so the dump
  // can show where samples did or did not arrive.
  std::fill(samples, samples + kDmaPoints, kQuillonInvalidSample);
  // The run number becomes the offset of both channels and so the low byte of the samples, which
  // tells this pass's data from the previous pass's. Pass 33 has the counter at 32 and uses 0
  // again.
  const uint32_t run = blitz.runs % kDmaRuns;
  c->gos.SetOffset(0, static_cast<int32_t>(run));
  c->gos.SetOffset(1, static_cast<int32_t>(run));
  ++blitz.runs;
  // A random number of 12345 gives 2,469,000 modulo 2,000,000 = 469,000 points. 10000 would give
  // 0, which is raised to 4. The result always stays below the buffer size.
  const uint32_t count =
      std::max((QuillonTestRandom() * kDmaCountScale) % kDmaPoints, kDmaMinCount);
  char text[kQuillonTextSize] = {};
  if (!util.Readout(slot, 0, count, &blitz.buffer, 0, text, 0)) {
    QuillonTestMessage(message, text);
    SetQuillonTestResult(kQuillonTestDmaBlitz, 0, slot);
    return 0;
  }
  uint32_t errors = 0, first = 0;
  // The counter is incremented only for a wrong sample, because && skips it otherwise; its old
  // value of 0 identifies the first error.
  for (uint32_t j = 0; j < count; ++j)
    if (IsDmaSampleWrong(samples, j, run) && errors++ == 0) first = j;
  if (errors == 0) {
    SetQuillonTestResult(kQuillonTestDmaBlitz, 1, slot);
    return 1;
  }
  // The marker is pulsed before the report and the long dump are written, so it comes as close to
  // the failed transfer as this function allows.
  util.PulseDmaErrorMarker();
  char report[kQuillonTestTextBytes];
  std::snprintf(report, sizeof report, "XferCnt: %u, NumErrors: %u, 1stError: %u", count, errors,
                first);
  QuillonTestMessage(message, report);
  WriteDmaDump(dumpPath, *c, count, run, samples, blitz.buffer.physical);
  SetQuillonTestResult(kQuillonTestDmaBlitz, 0, slot);
  return 0;
}

void OnAcqBlitzTimer() {
  if (g_pAcqStatus) g_pAcqStatus->SetTimeoutBit(1);
}

namespace {

// One acquisition of the stress loop: started, polled until done, forced on an even loop's
// time-out or aborted on an odd one's. False when the polls ran out.
bool RunBlitzAcquisition(cQuillonBoardNeighbours& board, uint32_t loop, uint32_t polls,
                         bool* aborted) {
  *aborted = false;
  // Arming and clearing an earlier forced trigger come before the start, so that the new
  // acquisition does not begin with a trigger request left by the last one.
  if (g_pAcqStatus) {
    g_pAcqStatus->Arm(0);
    g_pAcqStatus->ClearForceTrigger();
  }
  board.StartAcquisition(0, 1);
  // The timer is stopped before the time-out bit is cleared and started only afterwards. In
  // another order a late callback of the previous loop could set the bit again and cut this
  // acquisition short.
  g_ScopeTimerTable.Stop(kBlitzTimer);
  if (g_pAcqStatus) g_pAcqStatus->SetTimeoutBit(0);
  g_ScopeTimerTable.Start(kBlitzTimer, kBlitzTimerSeconds, OnAcqBlitzTimer);
  for (uint32_t p = 0; p < polls; ++p) {
    // Completion is checked ahead of the time-out, so an acquisition that has just ended by itself
    // is neither forced nor aborted.
    if (board.IsDone(board.ReadStatus())) return true;
    if (!g_pAcqStatus || !g_pAcqStatus->GetTimeoutFlag()) continue;
    // The bit is cleared so that one time-out is acted on once. After a forced trigger the polling
    // goes on until the acquisition is done or the polls are used up.
    g_pAcqStatus->SetTimeoutBit(0);
    if (loop % 2) {
      board.AbortAcquisition();
      *aborted = true;
      return true;
    }
    g_pAcqStatus->ForceTrigger();
  }
  // An acquisition that used up its polls is stopped before the failure is reported, so it does
  // not keep running behind the test.
  board.AbortAcquisition();
  return false;
}

}  // namespace

int32_t TestAcqBlitz(int32_t slot, char* message) {
  SetQuillonTestResult(kQuillonTestAcqBlitz, 0, slot);
  int32_t simulated = 0;
  cQuillonChip* c = QuillonTestChip(slot);
  if (!c || !g_pQuillonUtil || !g_pQuillonUtil->IsRealOrSimulatorUp(&simulated)) {
    QuillonTestMessage(message, "Acq Blitz not started  -  can't run on fake Quillons");
    return 0;
  }
  cQuillonUtil& util = *g_pQuillonUtil;
  sBufferDesc buffer;
  if (!util.AllocReadoutBuffer(-1, slot, kBlitzPoints, &buffer)) {
    QuillonTestMessage(message, "Software Error");
    return 0;
  }
  util.ResetChips(0);
  const int32_t log2 = std::max(c->acqMem.GetMaxSizeLog2(), kDmaLeastSegmentLog2);
  c->acqMem.SetSizeLog2(0, log2);
  c->acqMem.SetSizeLog2(1, log2);
  c->acqMem.readCount->Write(0);
  if (g_pAcqStatus) g_pAcqStatus->SetTimeoutBit(0);
  // If the chip has no vars, the slot number stays as the channel to trigger on.
  int32_t sources[2] = {slot, slot};
  if (c->vars) c->vars->SourcesOfSlot(slot, sources);
  const int32_t channel = sources[0];
  cQuillonBoardNeighbours& board = QuillonBoardNeighbours();
  char text[kQuillonTestTextBytes];
  std::snprintf(text, sizeof text, "Connect Aux Out to channel %d", channel + 1);
  board.ShowMessage(text);
  board.ShowCancelBox(true);
  board.SetEdgeTrigger(channel, kBlitzLowestLevel);
  const uint32_t polls = simulated ? kBlitzPollsSimulated : kBlitzPollsHardware;
  double level = kBlitzLowestLevel, step = kBlitzLevelStep;
  uint32_t loops = 0;
  // Failures inside the loop leave through here so that the cancel box is closed. The record needs
  // no change, as it has said failed since the start.
  auto fail = [&](const char* why) {
    QuillonTestMessage(message, why);
    board.ShowCancelBox(false);
    return 0;
  };
  // Cancelling is the normal way to end and counts as a pass. Pressed before the first loop, it
  // gives "Passed - Ran 0 Acq Loops".
  while (!board.CancelRequested()) {
    for (int32_t s = 0; s < kQuillonSlots; ++s)
      if (cQuillonChip* m = QuillonTestChip(s); m && m->master)
        m->timerBlock.SetTimeout(QuillonTestRandom() * kBlitzTimeoutScale + kBlitzTimeoutBase);
    util.SetPostTriggerDelays(kBlitzPostTrigger);
    // The count goes up before the acquisition, so the first loop is number 1: odd, and therefore
    // aborted if it times out.
    ++loops;
    board.SetTriggerLevel(channel, level);
    // The direction changes at the ends, after the level has been used. Repeated adding of 0.05 is
    // not exact, so the limits are tested with >= and <=; an equality test could miss them and let
    // the level run away.
    if (level >= kBlitzHighestLevel) step = -kBlitzLevelStep;
    if (level <= kBlitzLowestLevel) step = kBlitzLevelStep;
    level += step;
    UpdateControls(0, kBlitzUpdatedGroups);
    WaitOnCurrentTimer(QuillonTestRandom() * kBlitzWaitScale);
    bool aborted = false;
    if (!RunBlitzAcquisition(board, loops, polls, &aborted)) {
      std::snprintf(text, sizeof text, "Failed - Acq timed out after %u loops", loops);
      return fail(text);
    }
    // An aborted acquisition has no complete data, so its read-out is skipped and the next loop
    // begins.
    if (aborted) continue;
    const uint32_t count =
        std::min(QuillonTestRandom() * kBlitzReadScale + kBlitzLeastRead, kBlitzPoints);
    char why[kQuillonTextSize] = {};
    if (!util.Readout(slot, 0, count, &buffer, 0, why, 0)) return fail(why);
  }
  std::snprintf(text, sizeof text, "Passed - Ran %u Acq Loops", loops);
  QuillonTestMessage(message, text);
  SetQuillonTestResult(kQuillonTestAcqBlitz, 1, slot);
  board.ShowCancelBox(false);
  return 1;
}

int32_t RunAcqRamCal(char* message) {
  // The refusal returns before anything is recorded, so the previous test's result stays in the
  // record.
  if (g_pQuillonMgr && g_pQuillonMgr->IsSimulationActive()) {
    if (message) QuillonTestMessage(message, "Can't run this test on simulation Quillon");
    return 0;
  }
  if (g_pQuillonUtil) {
    // The clocks are paused and resumed, and the slice defaults and capture settings are written
    // to the chips, before the calibration starts, so it does not begin from values left by
    // earlier adjustments.
    g_pQuillonUtil->PauseAdcClocks();
    g_pQuillonUtil->ResumeAdcClocks(0);
    for (int32_t slot = 0; slot < kQuillonSlots; ++slot) {
      cQuillonChip* c = QuillonTestChip(slot);
      if (!c) continue;
      c->slice.LoadDefaults();
      if (c->vars) c->acqMem.portTiming2->Write(c->vars->RamCaptureSetting());
    }
  }
  char text[kQuillonTestTextBytes] = {};
  const int32_t ok = RunRamCalibration(text) ? 1 : 0;
  // The message pointer may be null here, and an empty calibration text leaves the caller's buffer
  // untouched.
  if (message && text[0]) QuillonTestMessage(message, text);
  SetQuillonTestResult(kQuillonTestAcqRamCal, ok, kQuillonNoChip);
  return ok;
}

int32_t RunAdcClockLoop(int32_t startMode) {
  // Start modes 1, 2 and 3 are recorded as tests 27, 28 and 29. Another mode would be entered
  // under some other test's number, for example mode 0 as 26.
  const int32_t test = kQuillonTestClockLoop + startMode - 1;
  // The loop measures nothing, so the pass is recorded in advance; it says that the loop was run,
  // not that the clocks were checked.
  SetQuillonTestResult(test, 1, kQuillonNoChip);
  if (g_pQuillonUtil) {
    cQuillonUtil& util = *g_pQuillonUtil;
    for (int32_t i = 0; i < kClockLoops; ++i) {
      util.PauseAdcClocks();
      WaitOnCurrentTimer(kClockLoopWait);
      util.ResumeAdcClocks(startMode);
      WaitOnCurrentTimer(kClockLoopWait);
    }
  }
  QuillonBoardNeighbours().ShowCancelBox(false);
  // After the last resumption the clocks are restarted once more, so they are not left as the
  // tested start mode brought them up.
  if (g_pQuillonUtil) g_pQuillonUtil->RestartAdcClocks();
  return 1;
}
