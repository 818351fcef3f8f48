/*
 * Runs each memory test as one cycle: save the chip states, drive the board interface, compare
 * what comes back, restore the states. The data, min/max and persistence tests share
 * CheckChipData, which gathers wrong bits in errorBytes_, and AnalyseBits, which sorts them by
 * sixteenth into scratch_ until MergeScratch adds them to bitWords_. The address test keeps one
 * table per chip and fills in addresses, expected bytes and read bytes, in that order, before
 * comparing. Results stay in the instance from pass to pass, so a routine resets the arrays it
 * reports from before its first pass.
 */
#include "families/velmar/selftest/velmar_acq_selftest.h"

#include <algorithm>
#include <cstring>

#include "calibration/selftest/acq_mem_report.h"
#include "calibration/selftest/selftest_tree.h"
#include "families/velmar/selftest/velmar_selftest_lines.h"
#include "hardware/memctl/prbs_models.h"

namespace Velmar {

namespace velmar_acq_selftest {

// Null until SetVelmarAcqSelfTest stores an instance; the leaves then report a failure instead of
// running. Nothing here deletes the instance.
cVelmarAcqSelfTestUtils* g_utils = nullptr;

// The two bytes are complements, so between them each data bit is tested once as 0 and once as 1.
constexpr uint8_t kDataBytes[] = {0x55, 0xAA};
constexpr int32_t kByteValues = 256;
constexpr int32_t kMinMaxProgressEvery = 5;
// AnalyseBits runs only with this many banks. With fewer, the block words stay zero and a data
// failure gets its summary line alone.
constexpr int32_t kFullBanks = 4;
constexpr uint32_t kAddressStep = 4;
// The test acquisition's generator: its range and seed.
constexpr uint32_t kPatternRange = 64;
constexpr uint32_t kPatternSeed = 0xD93AB50A;
constexpr uint8_t kOddByte = 0x55, kEvenByte = 0xAA;

// The sample is taken as unsigned before the shift, so a negative one keeps its top bits: -22016
// is 0xAA00 and gives 0xAA.
uint8_t HighByte(int16_t sample) { return static_cast<uint8_t>(static_cast<uint16_t>(sample) >> 8); }

}  // namespace velmar_acq_selftest

cVelmarAcqSelfTestUtils* VelmarAcqSelfTest() { return velmar_acq_selftest::g_utils; }
void SetVelmarAcqSelfTest(cVelmarAcqSelfTestUtils* utils) { velmar_acq_selftest::g_utils = utils; }

cVelmarAcqSelfTestUtils::cVelmarAcqSelfTestUtils() { BuildNames(); }

// Each name is made from the pair of chips that serve the chip's source. A source with one chip
// passes that chip twice, and a chip with none keeps an empty name. The constructor calls this, so
// the board must be reachable by then.
void cVelmarAcqSelfTestUtils::BuildNames() {
  for (std::string& n : names_) n.clear();
  for (const int32_t chip : Board().Chips()) {
    int32_t pair[2] = {chip, chip};
    const int32_t n = Board().ChipsForSource(chip, pair);
    if (n == 1) pair[1] = pair[0];
    if (n >= 1) names_[Index(chip)] = AcqMemChipName(pair[0], pair[1]);
  }
}

// ---- the leaves

namespace velmar_acq_selftest {
// Bridges the static leaf routines, which the test tree can call without an object, to the member
// routine of the current instance.
int32_t Run(int32_t (cVelmarAcqSelfTestUtils::*routine)()) {
  cVelmarAcqSelfTestUtils* u = VelmarAcqSelfTest();
  return u ? (u->*routine)() : kSelfTestFailed;
}
}  // namespace velmar_acq_selftest

int32_t cVelmarAcqSelfTestUtils::QuillonRegisterTest() {
  return velmar_acq_selftest::Run(&cVelmarAcqSelfTestUtils::RunRegisterTest);
}
int32_t cVelmarAcqSelfTestUtils::DataTest() {
  return velmar_acq_selftest::Run(&cVelmarAcqSelfTestUtils::RunDataTest);
}
int32_t cVelmarAcqSelfTestUtils::MinMaxTest() {
  return velmar_acq_selftest::Run(&cVelmarAcqSelfTestUtils::RunMinMaxTest);
}
int32_t cVelmarAcqSelfTestUtils::PersistenceTest() {
  return velmar_acq_selftest::Run(&cVelmarAcqSelfTestUtils::RunPersistenceTest);
}
int32_t cVelmarAcqSelfTestUtils::AddressTest() {
  return velmar_acq_selftest::Run(&cVelmarAcqSelfTestUtils::RunAddressTest);
}

// Clears only the names and the reporting state of the persistence test. errorBytes_ and bitWords_
// are left alone, so the routines that report from them clear them separately.
void cVelmarAcqSelfTestUtils::ResetState() {
  // The names follow the chips the manager has now (the objects may be made before it).
  BuildNames();
  std::fill(std::begin(unreported_), std::end(unreported_), true);
  for (int32_t c = 0; c < kChips; ++c) {
    passedCount_[c] = 0;
    std::fill(std::begin(passedWaits_[c]), std::end(passedWaits_[c]), 0);
  }
}

void cVelmarAcqSelfTestUtils::FailureLine(const char* test, int32_t chip, const std::string& tail) {
  SelfTestLine(AcqMemFailureLine(test, ChipName(chip), tail));
}

int32_t cVelmarAcqSelfTestUtils::RunRegisterTest() {
  ResetState();
  cVelmarAcqSelfTestBoard& b = Board();
  b.SaveChipStates();
  int32_t result = kSelfTestPassed;
  for (const int32_t chip : b.Chips()) {
    b.StepProgress();
    // A failing chip does not end the loop, so one run names all the chips whose registers fail.
    if (!b.TestRegisters(chip)) {
      FailureLine("register test ", chip);
      result = kSelfTestFailed;
    }
  }
  b.RestoreChipStates();
  return result;
}

// ---- data, min/max and persistence

bool cVelmarAcqSelfTestUtils::RunTestAcq() {
  if (Board().RunAcquisition()) return true;
  SelfTestLine(kAcqMemAcquisitionError);
  SelfTestLine(kAcqMemAcquisitionLate);
  return false;
}

// The acquisition reduces the data to a minimum and a maximum, so the smaller byte is expected
// first whichever port carried it. Wrong bits are ORed into the error byte of this chip and wait:
// with 0x55 and 0xAA expected, reading 0x54 and 0xAA adds 0x01. Reading the same wrong bit again
// returns false but leaves newError false.
bool cVelmarAcqSelfTestUtils::CheckChipData(int32_t chip, uint8_t a, uint8_t b, int32_t wait,
                                            bool* newError) {
  using velmar_acq_selftest::HighByte;
  *newError = false;
  int16_t samples[2] = {};
  if (!Board().Readout(chip, 0, 2, samples)) return false;
  const uint8_t low = std::min(a, b), high = std::max(a, b);
  if (HighByte(samples[0]) == low && HighByte(samples[1]) == high) return true;
  uint8_t& e = errorBytes_[Index(chip)][wait];
  const uint8_t before = e;
  e |= static_cast<uint8_t>((HighByte(samples[1]) ^ high) | (HighByte(samples[0]) ^ low));
  *newError = e != before;
  return false;
}

// Finds which sixteenths of the memory hold wrong bits, from the two bytes the capture register
// shows after each read-out; the samples themselves are not used. Bits 0-7 of a word mark ones
// read as 0, bits 8-15 zeros read as 1. With 0x55 expected, 0x54 in both bytes gives 0x01, while
// 0x55 and 0x54 give only kNotSingleValued, as the two disagree.
void cVelmarAcqSelfTestUtils::AnalyseBits(int32_t chip, uint8_t a, uint8_t b) {
  cVelmarAcqSelfTestBoard& board = Board();
  std::fill(std::begin(scratch_), std::end(scratch_), 0u);
  board.SetSixteenthReadout(chip);
  // The expected bytes alternate between sixteenths, and the chip's interleave setting decides
  // which of the two comes first.
  const uint8_t first = board.KeepsOrder(chip) ? a : b, second = board.KeepsOrder(chip) ? b : a;
  const uint32_t length = std::max<uint32_t>(board.MemoryWords() / kSixteenths, 2);
  std::vector<int16_t> part(length);
  for (int32_t i = 0; i < kSixteenths; ++i) {
    if (!board.Readout(chip, static_cast<uint32_t>(i), length, part.data())) break;
    const uint8_t r1 = static_cast<uint8_t>(board.ReadDataCapture(chip) >> 24);
    const uint8_t r2 = static_cast<uint8_t>(board.ReadDataCapture(chip) >> 8);
    const uint8_t want = i % 2 == 0 ? first : second;
    uint32_t w = 0;
    w |= static_cast<uint32_t>(want & ~r1 & ~r2 & 0xFF);         // read 0 where 1 was expected
    w |= static_cast<uint32_t>((~want & r1 & r2) & 0xFF) << 8;   // read 1 where 0 was expected
    if (r1 != r2) w |= kNotSingleValued;
    scratch_[i] = w;
  }
}

// ORs the words in, so findings of earlier passes survive. Clearing scratch_ afterwards means that
// a merge without a new analysis adds nothing.
void cVelmarAcqSelfTestUtils::MergeScratch(int32_t chip) {
  for (int32_t i = 0; i < kSixteenths; ++i) bitWords_[Index(chip)][i] |= scratch_[i];
  std::fill(std::begin(scratch_), std::end(scratch_), 0u);
}

// The block header is written only once a sixteenth with errors turns up; the failure line follows
// in any case.
void cVelmarAcqSelfTestUtils::ReportDataErrors(int32_t chip) {
  bool header = false;
  for (int32_t i = 0; i < kSixteenths; ++i) {
    const uint32_t w = bitWords_[Index(chip)][i];
    if (w == 0) continue;
    if (!header) SelfTestLine(kAcqMemBlockHeader);
    header = true;
    SelfTestLine(AcqMemBlockLine(i, w));
  }
  FailureLine("data test ", chip);
}

// A failure still lets the remaining chips be checked with the same byte, but the next byte is not
// run. A stop replaces an earlier failure with cancelled. errorBytes_ is not cleared here, which
// does no harm because newError is ignored and any mismatch counts.
int32_t cVelmarAcqSelfTestUtils::RunDataTest() {
  ResetState();
  cVelmarAcqSelfTestBoard& b = Board();
  b.SaveChipStates();
  for (auto& words : bitWords_) std::fill(std::begin(words), std::end(words), 0u);
  int32_t result = kSelfTestPassed;
  for (const uint8_t p : velmar_acq_selftest::kDataBytes) {
    b.StepProgress();
    if (b.Stopped()) result = kCancelled;
    if (result != kSelfTestPassed) break;
    b.PrepareTestAcq(b.MemoryWords(), p, p);
    if (!RunTestAcq()) {
      result = kSelfTestFailed;
      break;
    }
    for (const int32_t chip : b.Chips()) {
      b.StepProgress();
      if (b.Stopped()) {
        result = kCancelled;
        break;
      }
      bool newError = false;
      if (CheckChipData(chip, p, p, 0, &newError)) continue;
      if (b.Banks() == velmar_acq_selftest::kFullBanks) AnalyseBits(chip, p, p);
      MergeScratch(chip);
      ReportDataErrors(chip);
      result = kSelfTestFailed;
    }
  }
  // The chips go back to their states on every way out (a cancelled or failed acquisition
  // included): acquisition depends on them.
  b.RestoreChipStates();
  return result;
}

// One acquisition and check of all chips for a byte pair, shared by the min/max and persistence
// tests. The wait lies between acquisition and read-out, so the memories have to hold their data
// for that long.
int32_t cVelmarAcqSelfTestUtils::DataPass(uint8_t a, uint8_t b, int32_t wait) {
  cVelmarAcqSelfTestBoard& board = Board();
  board.PrepareTestAcq(board.MemoryWords(), a, b);
  if (board.Stopped()) return kCancelled;
  if (!RunTestAcq()) return kSelfTestFailed;
  if (kWaitSeconds[wait] > 0) board.Wait(kWaitSeconds[wait]);
  int32_t result = kSelfTestPassed;
  for (const int32_t chip : board.Chips()) {
    if (board.Stopped()) return kCancelled;
    bool newError = false;
    // CheckChipData has to stand first, since it sets newError. Bits already recorded for this
    // chip and wait are not analysed again, which spares the slow read-out by sixteenths in later
    // passes.
    if (CheckChipData(chip, a, b, wait, &newError) || !newError) continue;
    if (board.Banks() == velmar_acq_selftest::kFullBanks) AnalyseBits(chip, a, b);
    MergeScratch(chip);
    result = kSelfTestFailed;
  }
  return result;
}

// Makes 512 passes: each byte with its complement, such as 0x00 with 0xFF, then the same pairs
// with the ports exchanged. Errors add up under wait index 0 and are reported per chip after the
// last pass, so a repeated fault gives one report.
int32_t cVelmarAcqSelfTestUtils::RunMinMaxTest() {
  cVelmarAcqSelfTestBoard& b = Board();
  b.SaveChipStates();
  ResetState();
  std::memset(errorBytes_, 0, sizeof errorBytes_);
  for (auto& words : bitWords_) {
    std::fill(std::begin(words), std::end(words), 0u);
    b.StepProgress();
  }
  int32_t result = kSelfTestPassed;
  for (const bool swapped : {false, true}) {
    for (int32_t i = 0; i < velmar_acq_selftest::kByteValues; ++i) {
      const uint8_t x = static_cast<uint8_t>(i), y = static_cast<uint8_t>(255 - i);
      // Only a failure changes the result, so a later pass that finds nothing new cannot hide an
      // earlier one.
      if (DataPass(swapped ? y : x, swapped ? x : y, 0) == kSelfTestFailed)
        result = kSelfTestFailed;
      if (i % velmar_acq_selftest::kMinMaxProgressEvery == 0) b.StepProgress();
    }
  }
  for (const int32_t chip : b.Chips()) {
    if (errorBytes_[Index(chip)][0] != 0) ReportDataErrors(chip);
    b.StepProgress();
  }
  b.RestoreChipStates();
  return result;
}

// Repeats one byte pair with a fresh acquisition for each wait. Each wait has its own error byte,
// so the same bad bit counts as new at each of them.
int32_t cVelmarAcqSelfTestUtils::RunPersistenceTest() {
  cVelmarAcqSelfTestBoard& b = Board();
  b.SaveChipStates();
  std::memset(errorBytes_, 0, sizeof errorBytes_);
  b.StepProgress();
  ResetState();
  int32_t result = kSelfTestPassed;
  for (int32_t w = 0; w < kWaits; ++w) {
    if (DataPass(0x55, 0xAA, w) == kSelfTestFailed) result = kSelfTestFailed;
    b.StepProgress();
    EvaluatePersistence(w);
    b.StepProgress();
  }
  b.RestoreChipStates();
  return result;
}

void cVelmarAcqSelfTestUtils::EvaluatePersistence(int32_t wait) {
  for (const int32_t chip : Board().Chips()) {
    uint8_t& e = errorBytes_[Index(chip)][wait];
    if (e != 0) {
      // The report reads the error byte from errorBytes_, so the byte may be cleared only after
      // it.
      ReportPersistence(chip, eOutcome::kFailed, wait);
      e = 0;
    } else {
      ReportPersistence(chip, eOutcome::kPassed, wait);
    }
  }
}

void cVelmarAcqSelfTestUtils::DataBitLine(uint8_t bits) { SelfTestLine(AcqMemDataBitLine(bits)); }

// Passed waits of an analog chip are held back until its first failure, which writes the heading
// and then those waits. A chip that passes at 0 and 10 seconds and fails at 100 gets the heading,
// two passed lines and the wrong bits; one that never fails gets no lines.
void cVelmarAcqSelfTestUtils::ReportPersistence(int32_t chip, eOutcome outcome, int32_t wait) {
  const int32_t c = Index(chip);
  const bool analog = c < kAnalogChips;
  const uint8_t bits = errorBytes_[c][wait];
  if (outcome == eOutcome::kFailed) {
    // unreported_ has entries for the four analog chips only, so the analog check must come before
    // the index. Chips 4 and 5 get their data bit line without a heading.
    if (analog && unreported_[c]) {
      unreported_[c] = false;
      FailureLine("min/max test ", chip);
      for (int32_t k = 0; k < passedCount_[c]; ++k)
        SelfTestLine(AcqMemPassedWaitLine(kWaitSeconds[passedWaits_[c][k]]));
      passedCount_[c] = 0;
    }
    DataBitLine(bits);
  } else if (analog && unreported_[c] && passedCount_[c] < kWaits) {
    passedWaits_[c][passedCount_[c]++] = wait;
  }
  if (wait != kWaits - 1) return;
  // Bytes of earlier waits that failed were cleared when they were reported.
  const uint8_t* e = errorBytes_[c];
  if (e[0] != e[1] || e[1] != e[2]) {
    SelfTestLine(kAcqMemCorruptedOverTime1);
    SelfTestLine(kAcqMemCorruptedOverTime2);
  } else if (e[0] != 0) {
    DataBitLine(e[0]);
    SelfTestLine(kAcqMemSteadyError);
  }
}

// ---- address lines

int32_t cVelmarAcqSelfTestUtils::AddressBits(uint32_t words, int32_t banks) {
  if (banks <= 0) return 0;
  // The smallest n with 2^n at least this quotient is returned: 1048576 words in 4 banks give
  // 65536, so 16. Zero words give 0.
  const uint64_t per = uint64_t{words} / (4u * static_cast<uint32_t>(banks));
  int32_t n = 0;
  while ((uint64_t{1} << n) < per) ++n;
  return n;
}

// Visits the word of each bank at one base, then doubles the base, so that each new base sets a
// single higher address bit. Four banks give 0, 4, 8, 12, 16, 20, 24, 28, 32; one bank gives 0, 4,
// 8, 16.
std::vector<uint32_t> cVelmarAcqSelfTestUtils::AddressList(int32_t banks, int32_t n) {
  const uint32_t k = static_cast<uint32_t>(std::max(banks, 1));
  const uint32_t step = k >= 4 ? 16 : k == 2 ? 8 : 4;
  std::vector<uint32_t> out;
  const int32_t count = std::clamp(n, 0, kMaxAddresses);
  uint32_t base = 0;
  for (uint32_t i = 0; static_cast<int32_t>(out.size()) < count; ++i) {
    if (i > 0 && i % k == 0) base = base == 0 ? step : base * 2;
    out.push_back(base + velmar_acq_selftest::kAddressStep * (i % k));
  }
  return out;
}

std::array<uint8_t, cVelmarAcqSelfTestUtils::kAddressBytes>
cVelmarAcqSelfTestUtils::ExpectedAddressData(uint32_t address) {
  using namespace velmar_acq_selftest;
  // A fresh model for each call makes the result depend on the address alone. The first step moves
  // it by the whole address, the other 87 by one each.
  cPrbsModel model;
  model.Reset(kPatternRange, kPatternSeed);
  std::array<uint8_t, kAddressBytes> out{};
  for (int32_t i = 0; i < kAddressBytes; ++i) {
    const uint32_t v = model.Step(i == 0 ? static_cast<int32_t>(address) : 1);
    out[static_cast<size_t>(i)] = v % 2 ? kOddByte : kEvenByte;
  }
  return out;
}

void cVelmarAcqSelfTestUtils::BuildAddressList(int32_t chip) {
  sAddressTable& t = tables_[Index(chip)];
  // Clearing the whole table drops the data and findings of an earlier run. AddressList limits the
  // count to kMaxAddresses, so the copy below fits.
  t = sAddressTable{};
  const std::vector<uint32_t> list =
      AddressList(Board().Banks(), AddressBits(Board().MemoryWords(), Board().Banks()));
  t.count = static_cast<int32_t>(list.size());
  std::copy(list.begin(), list.end(), t.address);
}

void cVelmarAcqSelfTestUtils::FillExpectedData(int32_t chip) {
  sAddressTable& t = tables_[Index(chip)];
  for (int32_t i = 0; i < t.count; ++i) {
    const auto bytes = ExpectedAddressData(t.address[i]);
    std::copy(bytes.begin(), bytes.end(), t.expected[i]);
  }
}

// Splits each word with its lowest byte first, whatever the host's byte order: 0xAA5555AA becomes
// AA, 55, 55, AA.
bool cVelmarAcqSelfTestUtils::ReadAddressData(int32_t chip) {
  sAddressTable& t = tables_[Index(chip)];
  bool ok = true;
  for (int32_t i = 0; i < t.count; ++i) {
    uint32_t words[kAddressWords] = {};
    if (!Board().ReadRam(chip, t.address[i], kAddressWords, words)) ok = false;
    for (int32_t w = 0; w < kAddressWords; ++w)
      for (int32_t k = 0; k < 4; ++k)
        t.read[i][4 * w + k] = static_cast<uint8_t>(words[w] >> (8 * k));
  }
  return ok;
}

// Wrong addresses are reported first, while matches is still zero, so they get no list of shorted
// lines. Then each address that read correctly is compared with the later ones: if A2 is right and
// A4 returned the same 88 bytes, bit 4 is set in the entry of A2 and its report lists A4.
bool cVelmarAcqSelfTestUtils::CompareAddressData(int32_t chip) {
  sAddressTable& t = tables_[Index(chip)];
  std::fill(std::begin(t.matches), std::end(t.matches), 0u);
  bool passed = true;
  for (int32_t i = 0; i < t.count; ++i) {
    t.mismatch[i] = std::memcmp(t.read[i], t.expected[i], kAddressBytes) != 0;
    if (!t.mismatch[i]) continue;
    ReportAddressError(chip, i);
    passed = false;
  }
  for (int32_t i = 0; i < t.count; ++i) {
    if (t.mismatch[i]) continue;
    for (int32_t j = i + 1; j < t.count; ++j)
      if (std::memcmp(t.read[i], t.read[j], kAddressBytes) == 0) t.matches[i] |= 1u << j;
    if (t.matches[i] != 0) ReportAddressError(chip, i);
  }
  return passed;
}

void cVelmarAcqSelfTestUtils::ReportAddressError(int32_t chip, int32_t index) {
  const sAddressTable& t = tables_[Index(chip)];
  const std::string line = SelfTestPrintf("addr line A%i", index);
  FailureLine("address test ", chip, line);
  if (t.matches[index] == 0) return;
  SelfTestLine(kAcqMemShortedLines1);
  SelfTestLine(kAcqMemShortedLines2);
  std::string list;
  for (int32_t j = 0; j < kMaxAddresses; ++j)
    if (t.matches[index] & (1u << j)) list += SelfTestPrintf("A%i,", j);
  FailureLine("address test ", chip, line + list);
}

// The address lists are built before the acquisition and the memories read after it. A stop during
// the first loop skips the acquisition, and a failing chip does not keep the others from being
// tested.
int32_t cVelmarAcqSelfTestUtils::RunAddressTest() {
  ResetState();
  cVelmarAcqSelfTestBoard& b = Board();
  b.SaveChipStates();
  int32_t result = kSelfTestPassed;
  for (const int32_t chip : b.Chips()) {
    b.StepProgress();
    if (b.Stopped()) {
      result = kCancelled;
      break;
    }
    BuildAddressList(chip);
  }
  if (result == kSelfTestPassed) b.RunMemCtlTestAcq();
  for (const int32_t chip : b.Chips()) {
    if (result == kCancelled) break;
    b.StepProgress();
    if (b.Stopped()) {
      result = kCancelled;
      break;
    }
    FillExpectedData(chip);
    ReadAddressData(chip);
    if (!CompareAddressData(chip)) result = kSelfTestFailed;
  }
  b.RestoreChipStates();
  return result;
}

}  // namespace Velmar
