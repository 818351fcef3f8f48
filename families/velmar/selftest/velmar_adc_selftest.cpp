#include "families/velmar/selftest/velmar_adc_selftest.h"

#include <algorithm>
#include <bit>
#include <ctime>
#include <string>
#include <vector>

#include <cstddef>
#include <cstring>

#include "acquisition/shift_reg.h"
#include "calibration/selftest/selftest_mgr.h"
#include "families/velmar/selftest/velmar_selftest_lines.h"
#include "families/velmar/velmar_cal_block.h"
#include "families/velmar/velmar_chan_dacs.h"
#include "families/velmar/velmar_hw_obj.h"
#include "families/velmar/velmar_ostrel_cal_mgr.h"
#include "families/velmar/velmar_ostrel_mgr.h"
#include "hardware/chips/ostrel/ostrel_chip.h"
#include "hardware/chips/ostrel/ostrel_quillon_acquire.h"
#include "hardware/memctl/quillon_util.h"

namespace Velmar {

namespace velmar_adc_selftest {

constexpr int32_t kBankCount = 2;
constexpr int32_t kResumeMode = 0;
// One bit for each of the 17 blocks, 0x1FFFF; higher bits of a bad-bits word are not block results
// and must not be counted.
constexpr uint32_t kBlockMask = (1u << cVelmarADCSelfTestUtils::kBlocks) - 1;

// Output port test modes of the converter's TEST_MODE chain: each of a port's 8 bits is its own
// 2-bit field, one row per port.
constexpr int32_t kPortNormal = 0, kPortAllOnes = 1, kPortAllZeros = 2;
constexpr int32_t kPorts = 2;
constexpr uint8_t kAllZeros = 0x00, kAllOnes = 0xFF;

// The converter's part of the channel's calibration record: from the group gain DACs up to the
// input-bias null that follows the memory test bytes.
constexpr size_t kChipCalFirst = offsetof(sVelmarVertChanCal, globalGainDac);
// Exclusive end: the bytes from kChipCalFirst up to but not including offsetNull are saved and put
// back by the analog test.
constexpr size_t kChipCalEnd = offsetof(sVelmarVertChanCal, offsetNull);
// The ideal slice: the low four raw bits weigh nothing, the others a binary ladder.
constexpr float kIdealWeights[12] = {0, 0, 0, 0, 8, 16, 32, 64, 128, 256, 512, 1024};
// The weights sum to 2040, so by the arithmetic given below for the multiplexer, all raw bits set
// give (2040 + 1024) / 8 - 128 = 255 and none set give 1024 / 8 - 128 = 0, the two codes the
// analog test expects.
constexpr float kIdealOffset = 1024;
constexpr int32_t kOffsetDacTop = cVelmarChanDacs::kFullCode, kOffsetDacBottom = 0;

// Coefficients under which a slice outputs its own number: (0 + 0 + 1024 + 8s) / 8 - 128 = s.
constexpr uint32_t kMuxCoefConstant = 1024, kMuxCoefPerSlice = 8;
constexpr int32_t kMuxConstantCoef = 2, kMuxSliceCoef = 3;

// The chip of the instrument's board through the family's objects.
class cHwAdcBoard final : public cVelmarAdcSelfTestBoard {
 public:
  cOstrelChip* Chip(int32_t n) override {
    return g_pVelmarHwObj ? g_pVelmarHwObj->OstrelChip(n) : nullptr;
  }
  // The memory tests are run by the manager's power-up, so asking for a test powers the selected
  // chips up again with the given kind.
  void RunMemoryTests(int32_t selector, int32_t kind) override {
    if (cVelmarOstrelMgr* m = Mgr()) m->PowerUpChips(selector, kind);
  }
  void ProgramChip(int32_t n) override {
    if (cOstrelChip* c = Chip(n)) c->ProgramAll();
  }
  void ApplyCal(int32_t n) override {
    if (g_pVelmarHwObj) g_pVelmarHwObj->ApplyOstrelCal(n);
  }
  void PauseAdcClocks() override {
    if (g_pQuillonUtil) g_pQuillonUtil->PauseAdcClocks();
  }
  void ResumeAdcClocks() override {
    if (g_pQuillonUtil) g_pQuillonUtil->ResumeAdcClocks(kResumeMode);
  }
  // The result has exactly `points` entries on every return, because it is sized before the first
  // step that can fail; entries past what the acquisition delivered stay 0.
  bool AcquireRaw(int32_t channel, int32_t points, std::vector<uint8_t>* codes) override {
    codes->assign(static_cast<size_t>(points), 0);
    cOstrelQuillonAcquire* acq = g_pOstrelAcquire;
    if (!acq) return false;
    sOstrelAcqRequest request;
    request.channel = channel;
    request.points = points;
    request.resetDecimation = 1;
    if (!acq->Setup(request)) return false;
    int16_t* samples = nullptr;
    if (!acq->Acquire(&samples, 0) || !samples) return false;
    // The acquisition may hold fewer points than were asked for, and reading past its count would
    // run off the sample buffer.
    const int32_t n = std::min(points, acq->Points());
    for (int32_t i = 0; i < n; ++i)
      (*codes)[static_cast<size_t>(i)] = static_cast<uint8_t>(samples[i] & 0xFF);
    return true;
  }
  void SetUserOffset(int32_t channel, int32_t code) override {
    if (cVelmarChanDacs* dacs = g_pVelmarHwObj ? g_pVelmarHwObj->ChanDacs(channel) : nullptr)
      dacs->SetUserOffset(code);
  }
  // Hands out the calibration manager's own record, not a copy: TestChipAnalog edits it in place
  // and has to put the old bytes back.
  sVelmarVertChanCal* ChannelCal(int32_t channel) override {
    cVelmarOstrelCalMgr* cal = Mgr() ? Mgr()->VelmarCalMgr(channel) : nullptr;
    return cal ? cal->Area() : nullptr;
  }

 private:
  static cVelmarOstrelMgr* Mgr() { return g_pVelmarHwObj ? g_pVelmarHwObj->OstrelMgr() : nullptr; }
};

// Not owned: whoever installs a board keeps it alive until it is replaced or set back to null.
cVelmarAdcSelfTestBoard* g_board = nullptr;

// Any kind other than kBist is logged as the Ptest, so kBistAndPtest would be too.
const char* KindName(int32_t kind) { return kind == cVelmarADCSelfTestUtils::kBist ? "BIST test" : "Ptest"; }

// Channels count from 0 in the code and from 1 in the log, so channel 0 appears as "Channel 1".
void StartLine(int32_t channel, const char* test) {
  SelfTestLine(SelfTestPrintf("Start Channel %i %s", channel + 1, test));
}
void EndLine(int32_t channel, const char* test, bool passed) {
  SelfTestLine(SelfTestPrintf("Channel %i %s", channel + 1, test) + SelfTestWord(passed));
}

// The per-channel body on the selected input, or on every channel with a step after each.
int32_t ForChannels(int32_t (*body)(int32_t), void (*after)(int32_t)) {
  // With a single selected input the progress is not stepped here, only when the whole set of
  // channels is run.
  const bool single = SelfTestSingleInput();
  bool passed = true;
  for (const int32_t c : SelfTestChannels()) {
    // A failure is only remembered, so the remaining channels still run, and the hook below
    // follows a failed body as well, which RegisterTest needs to get its chip restored.
    if (!body(c)) passed = false;
    if (after) after(c);
    if (!single)
      if (cSelfTestMgr* m = CurrentSelfTestMgr()) m->StepProgress();
  }
  return passed ? 1 : 0;
}

}  // namespace velmar_adc_selftest

cVelmarAdcSelfTestBoard& VelmarAdcSelfTestBoard() {
  // Built on the first call and kept as the fallback. The choice is made anew on each call, so the
  // installed board should not change while a routine is running.
  static velmar_adc_selftest::cHwAdcBoard hardware;
  return velmar_adc_selftest::g_board ? *velmar_adc_selftest::g_board : hardware;
}

void SetVelmarAdcSelfTestBoard(cVelmarAdcSelfTestBoard* board) {
  velmar_adc_selftest::g_board = board;
}

// ---- pattern

void cVelmarTestPattern::FillRandom(int32_t bits, uint8_t* buffer) {
  // Rounds up to whole bytes: 13 bits take 2 bytes, and the 3 spare bits are filled as well but
  // ignored by BitsEqual.
  const int32_t bytes = (bits + 7) / 8;
  for (int32_t i = 0; i < bytes; ++i) buffer[i] = 0;
  // The seed is the current time, so calls within the same clock tick repeat the same bytes;
  // seeding also restarts the sequence of every other std::rand user in the process.
  std::srand(static_cast<unsigned>(std::time(nullptr)));
  for (int32_t i = 0; i < bytes; ++i) buffer[i] = static_cast<uint8_t>(std::rand() & 0xFF);
}

bool cVelmarTestPattern::BitsEqual(const uint8_t* a, const uint8_t* b, int32_t bits) {
  for (int32_t i = 0; i < bits; ++i) {
    // Bits are numbered from the least significant bit of byte 0: bit 10 is mask 0x04 in byte 1.
    const int32_t bit = 1 << (i % 8);
    if ((a[i / 8] & bit) != (b[i / 8] & bit)) return false;
  }
  return true;
}

// ---- register test

bool cVelmarADCSelfTestUtils::TestRegister(cOstrelChip& chip, int32_t entry) {
  const cOstrelChip::sChainEntry e = chip.GetChainEntry(entry);
  // The loop over the entries relies on this: an entry without a chain counts as passed and writes
  // no log line.
  if (!e.chain) return true;
  cShiftReg& reg = *e.chain;
  const int32_t n = reg.Length();
  const size_t bytes = static_cast<size_t>((n + 7) / 8);
  std::vector<uint8_t> saved(bytes), pattern(bytes), back(bytes);
  // The image is kept before the pattern overwrites it, since it is the only source for the
  // restore below.
  reg.GetBits(0, saved.data(), n);
  cVelmarTestPattern::FillRandom(n, pattern.data());
  reg.PutBits(0, pattern.data(), n);
  reg.Send();
  reg.GetBits(0, back.data(), n);
  const bool passed = cVelmarTestPattern::BitsEqual(pattern.data(), back.data(), n);
  SelfTestLine(SelfTestPrintf("%s Register: %s", e.name ? e.name : "", "Random Pattern Test") +
               SelfTestWord(passed));
  // Only the image is restored here; nothing is sent. The chip still holds the pattern until
  // RegisterTest's hook calls ProgramChip, so another caller has to reprogram the chip too.
  reg.PutBits(0, saved.data(), n);
  return passed;
}

int32_t cVelmarADCSelfTestUtils::TestChipRegisters(int32_t channel) {
  using namespace velmar_adc_selftest;
  constexpr const char* kName = "Register Test";
  StartLine(channel, kName);
  bool passed = true;
  cOstrelChip* chip = VelmarAdcSelfTestBoard().Chip(channel);
  if (!chip) passed = false;
  // A missing chip skips the loop and fails the channel, while the start and end lines are still
  // written.
  for (int32_t e = 0; chip && e < kRegisterEntries; ++e)
    if (!TestRegister(*chip, e)) passed = false;
  EndLine(channel, kName, passed);
  return passed ? 1 : 0;
}

int32_t cVelmarADCSelfTestUtils::RegisterTest() {
  using namespace velmar_adc_selftest;
  cVelmarAdcSelfTestBoard& board = VelmarAdcSelfTestBoard();
  // The converter clocks stay paused from before the first pattern is shifted until the last chip
  // has been reprogrammed and calibrated; a return added in between must resume them.
  board.PauseAdcClocks();
  // The hook cannot capture, because ForChannels takes a plain function pointer, so it fetches the
  // board again. It shifts the restored image out first and then applies the calibration on top.
  const int32_t result = ForChannels(TestChipRegisters, [](int32_t c) {
    VelmarAdcSelfTestBoard().ProgramChip(c);
    VelmarAdcSelfTestBoard().ApplyCal(c);
  });
  // This extra step comes once per run, also for a single input, in addition to the steps
  // ForChannels makes.
  if (cSelfTestMgr* m = CurrentSelfTestMgr()) m->StepProgress();
  board.ResumeAdcClocks();
  return result;
}

// ---- output ports

namespace velmar_adc_selftest {

void SetPorts(cOstrelChip& chip, int32_t mode) {
  // Both rows are set in the image first and then go out in one write.
  for (int32_t port = 0; port < kPorts; ++port) chip.SetTestPatternRow(port, mode);
  chip.WriteTestMode();
}

// Both ports forced to `mode`: each passes when its sample (0 or 1) came out as `expected`.
void CheckPorts(int32_t channel, cOstrelChip& chip, int32_t mode, uint8_t expected,
                const char* format, bool* passed) {
  SetPorts(chip, mode);
  std::vector<uint8_t> codes;
  // The two ports deliver alternate samples, so a record of kPorts samples holds one from each:
  // sample 0 is port 0's and sample 1 is port 1's.
  VelmarAdcSelfTestBoard().AcquireRaw(channel, kPorts, &codes);
  bool port[kPorts];
  for (int32_t p = 0; p < kPorts; ++p) {
    port[p] = codes.size() > static_cast<size_t>(p) && codes[static_cast<size_t>(p)] == expected;
    // The flag is only ever cleared, so the caller can pass the same one through several checks
    // and keep an earlier failure.
    if (!port[p]) *passed = false;
  }
  SelfTestLine(SelfTestPrintf(format, SelfTestWord(port[0]).c_str(), SelfTestWord(port[1]).c_str()));
}

}  // namespace velmar_adc_selftest

int32_t cVelmarADCSelfTestUtils::TestChipPorts(int32_t channel) {
  using namespace velmar_adc_selftest;
  constexpr const char* kName = "Interface Test";
  StartLine(channel, kName);
  cOstrelChip* chip = VelmarAdcSelfTestBoard().Chip(channel);
  bool passed = chip != nullptr;
  if (chip) {
    CheckPorts(channel, *chip, kPortAllZeros, kAllZeros, "Output set to all 0's: Port 0:%s  Port 1:%s",
               &passed);
    CheckPorts(channel, *chip, kPortAllOnes, kAllOnes, "Output set to all 1's: Port 0:%s  Port 1:%s",
               &passed);
  }
  EndLine(channel, kName, passed);
  // Without this the ports would go on sending the forced pattern instead of converted samples.
  if (chip) SetPorts(*chip, kPortNormal);
  return passed ? 1 : 0;
}

int32_t cVelmarADCSelfTestUtils::InterfaceTest() {
  return velmar_adc_selftest::ForChannels(TestChipPorts, nullptr);
}

// ---- analog full scale

int32_t cVelmarADCSelfTestUtils::TestAnalogLevel(int32_t channel, bool minimum) {
  using namespace velmar_adc_selftest;
  cVelmarAdcSelfTestBoard& board = VelmarAdcSelfTestBoard();
  // The bottom DAC code must drive the converter to 0x00 and the full code to 0xFF; two samples
  // are read, and both have to match.
  board.SetUserOffset(channel, minimum ? kOffsetDacBottom : kOffsetDacTop);
  std::vector<uint8_t> codes;
  board.AcquireRaw(channel, kPorts, &codes);
  const uint8_t expected = minimum ? kAllZeros : kAllOnes;
  const bool passed = codes.size() >= 2 && codes[0] == expected && codes[1] == expected;
  SelfTestLine(SelfTestPrintf(minimum ? "Analog input set to Minimum:%s" : "Analog input set to Maximum:%s",
                              SelfTestWord(passed).c_str()));
  return passed ? 1 : 0;
}

int32_t cVelmarADCSelfTestUtils::TestChipAnalog(int32_t channel) {
  using namespace velmar_adc_selftest;
  constexpr const char* kName = "Analog Test";
  StartLine(channel, kName);
  cVelmarAdcSelfTestBoard& board = VelmarAdcSelfTestBoard();
  sVelmarVertChanCal* cal = board.ChannelCal(channel);
  bool passed = false;
  if (cal) {
    uint8_t* bytes = reinterpret_cast<uint8_t*>(cal);
    // The copy covers the converter's part of the record only, so any field changed below must lie
    // inside this range to be undone.
    std::vector<uint8_t> saved(bytes + kChipCalFirst, bytes + kChipCalEnd);
    cal->is12Bit = 1;
    for (sOstrelSliceWeights& w : cal->sliceWeights) {
      std::copy(std::begin(kIdealWeights), std::end(kIdealWeights), std::begin(w.weight));
      w.offset = kIdealOffset;
    }
    // Editing the record does not reach the chip; this call does, and must come before the levels
    // are measured.
    board.ApplyCal(channel);
    // Both levels are measured before the results are combined, so the minimum is logged even when
    // the maximum failed.
    const int32_t top = TestAnalogLevel(channel, false);
    const int32_t bottom = TestAnalogLevel(channel, true);
    passed = top && bottom;
    std::memcpy(bytes + kChipCalFirst, saved.data(), saved.size());
  }
  EndLine(channel, kName, passed);
  // Runs after the record has its old bytes back, so that the ideal weights are replaced on the
  // chip as well.
  board.ApplyCal(channel);
  return passed ? 1 : 0;
}

int32_t cVelmarADCSelfTestUtils::AnalogTest() {
  return velmar_adc_selftest::ForChannels(TestChipAnalog, nullptr);
}

// ---- output multiplexer

int32_t cVelmarADCSelfTestUtils::TestChipMux(int32_t channel) {
  using namespace velmar_adc_selftest;
  constexpr const char* kName = "Output MUX Test";
  StartLine(channel, kName);
  cVelmarAdcSelfTestBoard& board = VelmarAdcSelfTestBoard();
  cOstrelChip* chip = board.Chip(channel);
  bool passed = chip != nullptr;
  // The calibration sends the coefficients only where they differ from what it sent last: the
  // image's own go back to the chip first, so that the chip holds what the calibration believes.
  std::vector<uint32_t> saved;
  if (chip) {
    // The values are stored flat in slice, coefficient, weight order; the restoring loop below
    // must nest the same way, or they return to the wrong places.
    for (int32_t s = 0; s < cOstrelChip::kSlices; ++s)
      for (int32_t c = 0; c < cOstrelChip::kCoefficients; ++c)
        for (int32_t b = 0; b < cOstrelChip::kWeights; ++b)
          saved.push_back(chip->GetRadixCoef(s, c, b));
    // Slice 5 gets the constant 1024 and the term 40, and so outputs 1064 / 8 - 128 = 5 whatever
    // its input; the other coefficients are 0, which removes the input's share.
    for (int32_t s = 0; s < cOstrelChip::kSlices; ++s)
      for (int32_t b = 0; b < cOstrelChip::kWeights; ++b)
        for (int32_t c = 0; c < cOstrelChip::kCoefficients; ++c)
          chip->SetRadixCoef(s, c, b,
                             c == kMuxConstantCoef ? kMuxCoefConstant
                             : c == kMuxSliceCoef  ? kMuxCoefPerSlice * static_cast<uint32_t>(s)
                                                   : 0u);
    chip->WriteRadixCoefs();
    std::vector<uint8_t> codes;
    // One sample per slice is taken, and sample s must come from slice s, so a wrong number shows
    // a selection or order error at that place.
    board.AcquireRaw(channel, cOstrelChip::kSlices, &codes);
    for (int32_t s = 0; s < cOstrelChip::kSlices; ++s) {
      if (static_cast<size_t>(s) < codes.size() && codes[static_cast<size_t>(s)] == s) continue;
      SelfTestLine(SelfTestPrintf("ADC Mux error at slice %i", s));
      passed = false;
    }
  }
  EndLine(channel, kName, passed);
  if (chip) {
    size_t k = 0;
    for (int32_t s = 0; s < cOstrelChip::kSlices; ++s)
      for (int32_t c = 0; c < cOstrelChip::kCoefficients; ++c)
        for (int32_t b = 0; b < cOstrelChip::kWeights; ++b) chip->SetRadixCoef(s, c, b, saved[k++]);
    chip->WriteRadixCoefs();
  }
  board.ApplyCal(channel);
  return passed ? 1 : 0;
}

int32_t cVelmarADCSelfTestUtils::OutputMuxTest() {
  return velmar_adc_selftest::ForChannels(TestChipMux, nullptr);
}

// ---- memory self tests

int32_t cVelmarADCSelfTestUtils::CheckBankMemory(uint32_t mask, int32_t group, int32_t bank,
                                                 int32_t kind) {
  using namespace velmar_adc_selftest;
  const char* name = KindName(kind);
  for (int32_t i = 0; i < kBlocks; ++i)
    if (mask & (1u << i))
      SelfTestLine(SelfTestPrintf("Memory Block %i.%i.%i %s:", group, bank, i, name) +
                   SelfTestWarningWord());
  // Mask 0x00008 gives one warning and a passed bank; 0x00012 names blocks 1 and 4 and fails the
  // bank. An empty mask passes without a log line.
  const int32_t count = std::popcount(mask & kBlockMask);
  if (count == 0) return 1;
  const bool passed = count == 1;
  SelfTestLine(SelfTestPrintf("Memory Bank %i.%i %s:", group, bank, name) + SelfTestWord(passed));
  return passed ? 1 : 0;
}

int32_t cVelmarADCSelfTestUtils::CheckChipMemory(int32_t channel, int32_t kind) {
  using namespace velmar_adc_selftest;
  cVelmarAdcSelfTestBoard& board = VelmarAdcSelfTestBoard();
  // The tests must run first, as the bad bits and done flags read below are their results.
  board.RunMemoryTests(channel, kind);
  cOstrelChip* chip = board.Chip(channel);
  if (!chip) return 0;
  bool passed = true;
  for (int32_t g = 0; g < kMemGroups; ++g) {
    // Memory group g lies in chain group 7 - g.
    const int32_t chainGroup = kMemGroups - 1 - g;
    for (int32_t bank = 0; bank < kBankCount; ++bank) {
      const uint32_t mask = static_cast<uint32_t>(chip->GetBadBits(chainGroup, bank)) & kBlockMask;
      if (!CheckBankMemory(mask, g, bank, kind)) passed = false;
    }
    // A clear mask is not enough: a group that did not report the test as done fails, whatever its
    // banks show.
    if (!chip->IsBistDone(chainGroup, kind)) {
      SelfTestLine(SelfTestPrintf("Memory Group %i. %s:", g, kind == kBist ? "BIST test" : "Ptest") +
                   SelfTestWord(false));
      passed = false;
    }
  }
  return passed ? 1 : 0;
}

int32_t cVelmarADCSelfTestUtils::TestChipBist(int32_t channel) {
  using namespace velmar_adc_selftest;
  constexpr const char* kName = "BIST Test";
  StartLine(channel, kName);
  // Each kind is run and read out before the next starts, and the second runs even if the first
  // failed, so both end lines carry a real result.
  const int32_t b = CheckChipMemory(channel, kBist);
  const int32_t p = CheckChipMemory(channel, kPtest);
  EndLine(channel, kName, b != 0);
  EndLine(channel, "Ptest", p != 0);
  return b && p ? 1 : 0;
}

int32_t cVelmarADCSelfTestUtils::BistTest() {
  using namespace velmar_adc_selftest;
  const int32_t result = ForChannels(TestChipBist, nullptr);
  // Every chip powers up again in its normal mode, also after a single input's test.
  VelmarAdcSelfTestBoard().RunMemoryTests(kAllChips, kBistAndPtest);
  return result;
}

}  // namespace Velmar
