/*
 * Tests the acquisition memory controllers and writes the findings as lines of the self-test log.
 * Each check walks the installed slots or takes one slot, reaches the chips through the global
 * manager and utility, and leaves its results in per-slot arrays that the report methods read. The
 * min/max masks, accumulated block errors and address records must be filled before their checks
 * or reports run. The min/max reports also carry state from one wait to the next, so ResetState
 * has to come before a new series, and the last wait closes it with a summary.
 */
#include "families/tolvi/tolvi_acq_selftest.h"

#include <cstdio>
#include <cstring>

#include "calibration/selftest/acq_mem_report.h"
#include "calibration/selftest/selftest_log.h"
#include "calibration/selftest/selftest_mgr.h"
#include "hardware/memctl/quillon_chip.h"
#include "hardware/memctl/quillon_hw_vars.h"
#include "hardware/memctl/quillon_mgr.h"
#include "hardware/memctl/quillon_regs.h"
#include "hardware/memctl/quillon_types.h"
#include "hardware/memctl/quillon_util.h"

namespace Tolvi {

namespace {

constexpr int32_t kAnalogSlots = 4;
// Chip states saved and restored around the register test: every block.
constexpr int32_t kAllBlocks = 2;
// Reaching this wait makes ReportMinMaxResult write its closing judgement on a chip.
constexpr int32_t kLastWait = cTolviAcqSelfTestUtils::kWaits - 1;
constexpr uint32_t kHighBytes = 0xFFu;
// Address lines named per group of nine bits: A0-A8, A10-A18, A20-A28.
constexpr int32_t kLinesPerGroup = 9;
constexpr int32_t kNamedLines = 27;

cQuillonChip* LiveChip(int32_t slot) { return g_pQuillonMgr ? g_pQuillonMgr->Live(slot) : nullptr; }

}  // namespace

cTolviAcqSelfTestUtils::cTolviAcqSelfTestUtils() { SetChipNames(); }

const std::string& cTolviAcqSelfTestUtils::ChipName(int32_t slot) const {
  return names_[Index(slot)];
}

// ---- the memory controllers

std::vector<int32_t> cTolviAcqSelfTestUtils::InstalledSlots() {
  // Slots come out in ascending order, which is also the order of the report lines; without a
  // manager the list is empty.
  std::vector<int32_t> slots;
  if (!g_pQuillonMgr) return slots;
  for (int32_t s = 0; s < kSlots; ++s)
    if (g_pQuillonMgr->Installed().Test(s)) slots.push_back(s);
  return slots;
}

int32_t cTolviAcqSelfTestUtils::ChipKind(int32_t slot) {
  const cQuillonChip* c = LiveChip(slot);
  // A slot with no live chip counts as digital, so the naming and the min/max check pass over it.
  return c ? c->kind : kQuillonDigital;
}

int32_t cTolviAcqSelfTestUtils::ChipChannels(int32_t slot, int32_t pair[2]) {
  cQuillonHwVars* vars = g_pQuillonMgr ? g_pQuillonMgr->Vars() : nullptr;
  // Without the variables the result is 0 and pair keeps the caller's values.
  return vars ? vars->SourcesOfSlot(slot, pair) : 0;
}

bool cTolviAcqSelfTestUtils::TestRegisters(int32_t slot) {
  cQuillonChip* c = LiveChip(slot);
  // A slot without a live chip or without registers fails the test instead of being skipped.
  return c && c->regs && c->regs->TestRegisters();
}

void cTolviAcqSelfTestUtils::SaveChipStates() {
  if (g_pQuillonUtil) g_pQuillonUtil->SaveChipStates(kAllBlocks);
}

void cTolviAcqSelfTestUtils::RestoreChipStates() {
  if (g_pQuillonUtil) g_pQuillonUtil->RestoreChipStates(kAllBlocks);
}

bool cTolviAcqSelfTestUtils::RunAcquisition() {
  char text[kQuillonTextSize] = {};
  return g_pQuillonUtil && g_pQuillonUtil->RunAcquisition(0, 0, text, 0);
}

bool cTolviAcqSelfTestUtils::ReadoutBlock(int32_t slot, uint32_t start, uint32_t count) {
  char text[kQuillonTextSize] = {};
  // No destination is passed; CheckReadoutBlocks judges the block by the activity register
  // afterwards.
  return g_pQuillonUtil && g_pQuillonUtil->ReadoutCopy(slot, start, count, nullptr, 0, 0, text);
}

uint32_t cTolviAcqSelfTestUtils::ReadActivityReadout(int32_t slot) {
  cQuillonChip* c = LiveChip(slot);
  return c && c->activity.readout ? c->activity.readout->Read() : 0;
}

int32_t cTolviAcqSelfTestUtils::PortSelect(int32_t slot) {
  cQuillonHwVars* vars = g_pQuillonMgr ? g_pQuillonMgr->Vars() : nullptr;
  // The fallback of 1 makes CheckReadoutBlocks keep the order of its two patterns.
  return vars ? vars->GetPortSelect(ChipKind(slot)) : 1;
}

void cTolviAcqSelfTestUtils::StepProgress() {
  if (cSelfTestMgr* m = CurrentSelfTestMgr()) m->StepProgress();
}

void cTolviAcqSelfTestUtils::WriteLine(const std::string& line) {
  if (cSelfTestLog* log = CurrentSelfTestLog()) log->WriteLine(line);
}

// ---- names and state

void cTolviAcqSelfTestUtils::SetChipNames() {
  for (std::string& n : names_) n.clear();
  for (const int32_t slot : InstalledSlots()) {
    if (ChipKind(slot) == kQuillonDigital) continue;
    int32_t pair[2] = {slot, slot};
    const int32_t n = ChipChannels(slot, pair);
    if (n < 1) continue;
    // A chip with a single channel is looked up in the name table as a pair of that channel with
    // itself.
    if (n < 2) pair[1] = pair[0];
    names_[Index(slot)] = AcqMemChipName(pair[0], pair[1]);
  }
  // A chip the table does not name (a digital chip, an unlisted pair) goes by its chip name, so
  // that no report line ends without saying which chip it means.
  for (const int32_t slot : InstalledSlots())
    if (names_[Index(slot)].empty()) names_[Index(slot)] = std::string(QuillonChipName(slot)) + " ";
}

void cTolviAcqSelfTestUtils::ResetState() {
  for (int32_t s = 0; s < kSlots; ++s) {
    // The mark starts at 1, meaning that no failure has been reported yet for the slot; it exists
    // for the first four slots, while the deferred count is cleared for all of them.
    if (s < kAnalogSlots) firstFailure[s] = 1;
    deferredCount[s] = 0;
  }
}

// ---- register test and test acquisition

bool cTolviAcqSelfTestUtils::RunQuillonRegisterTest() {
  ResetState();
  return TestChipRegisters();
}

bool cTolviAcqSelfTestUtils::TestChipRegisters() {
  // The register test overwrites chip state, so everything is saved first. A failing chip does not
  // end the loop: the remaining chips are still tested, and the restore below is reached either
  // way.
  SaveChipStates();
  bool result = true;
  for (const int32_t slot : InstalledSlots()) {
    StepProgress();
    if (TestRegisters(slot)) continue;
    WriteLine(AcqMemFailureLine("register test ", ChipName(slot)));
    result = false;
  }
  RestoreChipStates();
  return result;
}

bool cTolviAcqSelfTestUtils::RunTestAcquisition() {
  if (RunAcquisition()) return true;
  WriteLine(kAcqMemAcquisitionError);
  WriteLine(kAcqMemAcquisitionLate);
  return false;
}

// ---- read-out blocks

bool cTolviAcqSelfTestUtils::CheckReadoutBlocks(int32_t slot, uint32_t count, uint8_t first,
                                                uint8_t second) {
  // The two patterns alternate between even and odd blocks, and a port select of 0 or less swaps
  // which comes first.
  const bool keepOrder = PortSelect(slot) > 0;
  const uint8_t even = keepOrder ? first : second, odd = keepOrder ? second : first;
  for (int32_t i = 0; i < kBlocks; ++i) {
    // False means that a block could not be read, not that its data was wrong; mismatches go to
    // blockError, and the entries from this block on keep their old values.
    if (!ReadoutBlock(slot, static_cast<uint32_t>(i), count)) return false;
    const uint8_t max = static_cast<uint8_t>(ReadActivityReadout(slot) >> 24);
    const uint8_t min = static_cast<uint8_t>(ReadActivityReadout(slot) >> 8);
    const uint8_t e = i % 2 == 0 ? even : odd;
    uint32_t word = 0;
    // A good block holds one value, so its minimum and maximum both equal the pattern. With
    // pattern 0xAA, minimum 0xA8 and maximum 0xAA, bit 1 was read low at least once: the low byte
    // becomes 0x02, the high byte stays 0 and the not-single-valued flag is added.
    if (min != e || max != e) {
      word |= static_cast<uint32_t>(e & ~(min & max)) & kHighBytes;          // read low
      word |= (static_cast<uint32_t>(~e & (min | max)) & kHighBytes) << 8;  // read high
      if (min != max) word |= kAcqMemNotSingleValued;
    }
    blockError[i] = word;
  }
  return true;
}

// ---- min/max and persistence

bool cTolviAcqSelfTestUtils::CheckMinMaxResults(int32_t w) {
  if (w < 0 || w >= kWaits) return false;
  bool result = true;
  for (const int32_t slot : InstalledSlots()) {
    if (ChipKind(slot) == kQuillonDigital) continue;
    uint8_t& mask = minMaxMask[Index(slot)][w];
    if (mask != 0) {
      ReportMinMaxResult(slot, kVerdictFailed, w);
      // Cleared after the report, which still takes the failing data bits from this mask.
      mask = 0;
      result = false;
    } else {
      ReportMinMaxResult(slot, kVerdictPassed, w);
    }
  }
  return result;
}

void cTolviAcqSelfTestUtils::ReportMinMaxResult(int32_t slot, int32_t verdict, int32_t w) {
  if (w < 0 || w >= kWaits) return;
  const int32_t s = Index(slot);
  if (verdict == kVerdictFailed) {
    // The heading is written at a slot's first failure, followed by the waits that had passed
    // before it. If waits 0 and 1 pass and 2 fails, the log shows the heading, two passed lines
    // and then the data bits.
    if (firstFailure[s] == 1) {
      firstFailure[s] = 0;
      WriteLine(AcqMemFailureLine("min/max test ", ChipName(slot)));
      for (int32_t k = 0; k < deferredCount[s]; ++k)
        WriteLine(AcqMemPassedWaitLine(kWaitSeconds[deferred[s][k]]));
      deferredCount[s] = 0;
    }
    if (minMaxMask[s][w] != 0) WriteLine(AcqMemDataBitLine(minMaxMask[s][w]));
  } else if (verdict == kVerdictPassed && firstFailure[s] == 1 && deferredCount[s] < kWaits) {
    // A pass is merely remembered, so a chip that passes every wait with clear masks adds nothing
    // to the log. Passes after the first failure are not kept.
    deferred[s][deferredCount[s]++] = w;
  }
  if (w != kLastWait) return;
  // The masks of earlier failing waits were cleared as they were reported: masks that differ
  // here tell an error that came with time, equal non-zero masks one that stayed.
  const uint8_t* m = minMaxMask[s];
  // The three waits are compared by index, so a change of kWaits must be carried into this test.
  if (m[0] != m[1] || m[1] != m[2]) {
    WriteLine(kAcqMemCorruptedOverTime1);
    WriteLine(kAcqMemCorruptedOverTime2);
  } else if (m[0] != 0) {
    WriteLine(AcqMemDataBitLine(m[0]));
    WriteLine(kAcqMemSteadyError);
  }
}

// ---- data test

void cTolviAcqSelfTestUtils::ReportDataTestFailure(int32_t slot) {
  bool header = false;
  for (int32_t i = 0; i < kBlocks; ++i) {
    const uint32_t w = accumulatedError[Index(slot)][i];
    if (w == 0) continue;
    // The table heading waits for the first block with an error; the closing failure line is
    // written even if no block has one.
    if (!header) WriteLine(kAcqMemBlockHeader);
    header = true;
    WriteLine(AcqMemBlockLine(i, w));
  }
  WriteLine(AcqMemFailureLine("data test ", ChipName(slot)));
}

// ---- address test

bool cTolviAcqSelfTestUtils::CompareAddressData(int32_t slot) {
  sAddressRecord& r = addresses[Index(slot)];
  // The record's count may exceed the array, so the loops stop at kMaxAddresses.
  const int32_t n = static_cast<int32_t>(r.count > kMaxAddresses ? kMaxAddresses : r.count);
  bool result = true;
  // Alias words of an earlier run must not show in this run's mismatch reports.
  std::memset(r.alias, 0, sizeof r.alias);
  for (int32_t i = 0; i < n; ++i) {
    r.dataError[i] = 0;
    for (int32_t k = 0; k < kAddressBytes; ++k) {
      if (r.written[i][k] == r.read[i][k]) continue;
      r.dataError[i] = 1;
      result = false;
      ReportAddressFailure(slot, i);
    }
  }
  for (int32_t i = 0; i < n; ++i) {
    // An address that failed its own data comparison is not used as the base of an alias search,
    // since its contents are already known to be wrong.
    if (r.dataError[i] == 1) continue;
    for (int32_t j = i + 1; j < n; ++j) {
      if (std::memcmp(r.read[i], r.read[j], kAddressBytes) != 0) continue;
      // Two addresses that read back the same bytes are taken as shorted, and the lower one
      // records the higher: 2 matching 5 sets 0x20 in alias[2]. The shift needs address indexes
      // below 32.
      r.alias[i] |= 1u << j;
      result = false;
      ReportAddressFailure(slot, i);
    }
  }
  return result;
}

void cTolviAcqSelfTestUtils::ReportAddressFailure(int32_t slot, int32_t address) {
  char line[16];
  std::snprintf(line, sizeof line, "addr line A%i", address);
  WriteLine(AcqMemFailureLine("address test ", ChipName(slot), line));
  // The failure line is already written for an address out of range; the test guards the array
  // access that follows.
  if (address < 0 || address >= kMaxAddresses) return;
  const uint32_t alias = addresses[Index(slot)].alias[address];
  std::string lines;
  // The first pass of CompareAddressData runs with cleared alias words, so its reports end here
  // without the shorted-line text.
  if (alias == 0 || !ListAddressLines(&lines, alias)) return;
  WriteLine(kAcqMemShortedLines1);
  WriteLine(kAcqMemShortedLines2);
  WriteLine(lines);
}

bool cTolviAcqSelfTestUtils::ListAddressLines(std::string* text, uint32_t word) {
  text->clear();
  bool any = false;
  for (int32_t bit = 0; bit < kNamedLines; ++bit) {
    if (!(word & (1u << bit))) continue;
    // Each group of nine bits starts at a multiple of ten, so A9 and A19 are skipped: bit 8 is A8,
    // bit 9 is A10 and bit 19 is A21.
    const int32_t group = bit / kLinesPerGroup, line = bit % kLinesPerGroup;
    *text += "A" + std::to_string(group * 10 + line) + ",";
    any = true;
  }
  // False means no named line was set, which includes a word with bits from 27 upwards alone.
  return any;
}

}  // namespace Tolvi
