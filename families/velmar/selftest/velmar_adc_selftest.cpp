#include "families/velmar/selftest/velmar_adc_selftest.h"

#include <bit>
#include <ctime>
#include <string>
#include <vector>

#include "acquisition/shift_reg.h"
#include "calibration/selftest/selftest_mgr.h"
#include "families/velmar/selftest/velmar_selftest_lines.h"
#include "families/velmar/velmar_hw_obj.h"
#include "families/velmar/velmar_ostrel_mgr.h"
#include "hardware/chips/ostrel/ostrel_chip.h"
#include "hardware/memctl/quillon_util.h"

namespace Velmar {

namespace velmar_adc_selftest {

constexpr int32_t kBankCount = 2;
constexpr int32_t kResumeMode = 0;
constexpr uint32_t kBlockMask = (1u << cVelmarADCSelfTestUtils::kBlocks) - 1;

// The chip of the instrument's board through the family's objects.
class cHwAdcBoard final : public cVelmarAdcSelfTestBoard {
 public:
  cOstrelChip* Chip(int32_t n) override {
    return g_pVelmarHwObj ? g_pVelmarHwObj->OstrelChip(n) : nullptr;
  }
  void RunMemoryTests(int32_t selector, int32_t kind) override {
    if (cVelmarOstrelMgr* m = Mgr()) m->RunMemoryBist(selector, kind);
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

 private:
  static cVelmarOstrelMgr* Mgr() { return g_pVelmarHwObj ? g_pVelmarHwObj->OstrelMgr() : nullptr; }
};

cVelmarAdcSelfTestBoard* g_board = nullptr;

const char* KindName(int32_t kind) { return kind == cVelmarADCSelfTestUtils::kBist ? "BIST test" : "Ptest"; }

void StartLine(int32_t channel, const char* test) {
  SelfTestLine(SelfTestPrintf("Start Channel %i %s", channel + 1, test));
}
void EndLine(int32_t channel, const char* test, bool passed) {
  SelfTestLine(SelfTestPrintf("Channel %i %s", channel + 1, test) + SelfTestWord(passed));
}

// The per-channel body on the selected input, or on every channel with a step after each.
int32_t ForChannels(int32_t (*body)(int32_t), void (*after)(int32_t)) {
  const bool single = SelfTestSingleInput();
  bool passed = true;
  for (const int32_t c : SelfTestChannels()) {
    if (!body(c)) passed = false;
    if (after) after(c);
    if (!single)
      if (cSelfTestMgr* m = CurrentSelfTestMgr()) m->StepProgress();
  }
  return passed ? 1 : 0;
}

}  // namespace velmar_adc_selftest

cVelmarAdcSelfTestBoard& VelmarAdcSelfTestBoard() {
  static velmar_adc_selftest::cHwAdcBoard hardware;
  return velmar_adc_selftest::g_board ? *velmar_adc_selftest::g_board : hardware;
}

void SetVelmarAdcSelfTestBoard(cVelmarAdcSelfTestBoard* board) {
  velmar_adc_selftest::g_board = board;
}

// ---- pattern

void cVelmarTestPattern::FillRandom(int32_t bits, uint8_t* buffer) {
  const int32_t bytes = (bits + 7) / 8;
  for (int32_t i = 0; i < bytes; ++i) buffer[i] = 0;
  std::srand(static_cast<unsigned>(std::time(nullptr)));
  for (int32_t i = 0; i < bytes; ++i) buffer[i] = static_cast<uint8_t>(std::rand() & 0xFF);
}

bool cVelmarTestPattern::BitsEqual(const uint8_t* a, const uint8_t* b, int32_t bits) {
  for (int32_t i = 0; i < bits; ++i) {
    const int32_t bit = 1 << (i % 8);
    if ((a[i / 8] & bit) != (b[i / 8] & bit)) return false;
  }
  return true;
}

// ---- register test

bool cVelmarADCSelfTestUtils::TestRegister(cOstrelChip& chip, int32_t entry) {
  const cOstrelChip::sChainEntry e = chip.GetChainEntry(entry);
  if (!e.chain) return true;
  cShiftReg& reg = *e.chain;
  const int32_t n = reg.Length();
  const size_t bytes = static_cast<size_t>((n + 7) / 8);
  std::vector<uint8_t> saved(bytes), pattern(bytes), back(bytes);
  reg.GetBits(0, saved.data(), n);
  cVelmarTestPattern::FillRandom(n, pattern.data());
  reg.PutBits(0, pattern.data(), n);
  reg.Send();
  reg.GetBits(0, back.data(), n);
  const bool passed = cVelmarTestPattern::BitsEqual(pattern.data(), back.data(), n);
  SelfTestLine(SelfTestPrintf("%s Register: %s", e.name ? e.name : "", "Random Pattern Test") +
               SelfTestWord(passed));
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
  for (int32_t e = 0; chip && e < kRegisterEntries; ++e)
    if (!TestRegister(*chip, e)) passed = false;
  EndLine(channel, kName, passed);
  return passed ? 1 : 0;
}

int32_t cVelmarADCSelfTestUtils::RegisterTest() {
  using namespace velmar_adc_selftest;
  cVelmarAdcSelfTestBoard& board = VelmarAdcSelfTestBoard();
  board.PauseAdcClocks();
  const int32_t result = ForChannels(TestChipRegisters, [](int32_t c) {
    VelmarAdcSelfTestBoard().ProgramChip(c);
    VelmarAdcSelfTestBoard().ApplyCal(c);
  });
  if (cSelfTestMgr* m = CurrentSelfTestMgr()) m->StepProgress();
  board.ResumeAdcClocks();
  return result;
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
  const int32_t count = std::popcount(mask & kBlockMask);
  if (count == 0) return 1;
  const bool passed = count == 1;
  SelfTestLine(SelfTestPrintf("Memory Bank %i.%i %s:", group, bank, name) + SelfTestWord(passed));
  return passed ? 1 : 0;
}

int32_t cVelmarADCSelfTestUtils::CheckChipMemory(int32_t channel, int32_t kind) {
  using namespace velmar_adc_selftest;
  cVelmarAdcSelfTestBoard& board = VelmarAdcSelfTestBoard();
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
