// The acquisition-memory self tests' board on the instrument: the memory-controller chips through
// their manager and utility.
#include <string>

#include "calibration/selftest/selftest_mgr.h"
#include "families/velmar/selftest/velmar_acq_selftest.h"
#include "families/velmar/selftest/velmar_board_time.h"
#include "families/velmar/velmar_quillon_hw_vars.h"
#include "hardware/memctl/quillon_acq_mem.h"
#include "hardware/memctl/quillon_chip.h"
#include "hardware/memctl/quillon_mgr.h"
#include "hardware/memctl/quillon_util.h"

namespace Velmar {

namespace velmar_acq_selftest_board {

constexpr int32_t kSkippedKind = 3;
constexpr int32_t kStateSelector = 2;
constexpr int32_t kMinMaxReducerMode = 3;
constexpr int32_t kSixteenthReducerMode = 1;
constexpr uint32_t kSixteenthInterval = 16;

cQuillonChip* Chip(int32_t slot) {
  cQuillonMgr* m = g_pQuillonMgr;
  return m && slot >= 0 && slot < kQuillonSlotCount ? m->Live(slot) : nullptr;
}

class cHwAcqBoard final : public cVelmarAcqSelfTestBoard {
 public:
  std::vector<int32_t> Chips() override {
    std::vector<int32_t> out;
    cQuillonMgr* m = g_pQuillonMgr;
    if (!m) return out;
    for (int32_t s = 0; s < kQuillonSlotCount; ++s)
      if (m->Installed().Test(s) && m->Live(s) && m->Live(s)->kind != kSkippedKind)
        out.push_back(s);
    return out;
  }
  int32_t ChipsForSource(int32_t chip, int32_t out[2]) override {
    cQuillonMgr* m = g_pQuillonMgr;
    auto* vars = m ? dynamic_cast<cVelmarQuillonHwVars*>(m->Vars()) : nullptr;
    if (!vars) {
      out[0] = out[1] = chip;
      return 1;
    }
    return vars->GetChipsForSource(chip, out, 0);
  }
  int32_t Banks() override { return QuillonMemGeometry().devices; }
  uint32_t MemoryWords() override { return static_cast<uint32_t>(QuillonMemGeometry().words); }
  bool KeepsOrder(int32_t chip) override {
    cQuillonChip* c = Chip(chip);
    return !c || c->vars->GetPortSelect(c->kind) > 0;
  }
  // A run of the self test puts the chips' whole state aside when it starts (in the manager's one
  // saved state per chip) and brings it back when it ends: inside a run the routines' bracket
  // brings back that state and must not replace it with the state an earlier routine left.
  static bool RunHoldsStates() {
    const cSelfTestMgr* m = CurrentSelfTestMgr();
    return m && m->IsRunning();
  }
  void SaveChipStates() override {
    if (!RunHoldsStates()) g_pQuillonUtil->SaveChipStates(kStateSelector);
  }
  // The memory controllers' test acquisition makes every chip a one-channel chip: each gets its
  // configured kind back before its state.
  void RestoreChipStates() override {
    cQuillonMgr* m = g_pQuillonMgr;
    for (int32_t s = 0; m && s < kQuillonSlotCount; ++s)
      if (m->Installed().Test(s) && m->Live(s)) m->Live(s)->RestoreConfiguredKind();
    g_pQuillonUtil->RestoreChipStates(kStateSelector);
  }
  bool TestRegisters(int32_t chip) override {
    cQuillonChip* c = Chip(chip);
    return c && c->regs && c->regs->TestRegisters();
  }
  void PrepareTestAcq(uint32_t size, uint8_t a, uint8_t b) override {
    for (const int32_t s : Chips()) {
      cQuillonChip& c = *Chip(s);
      c.compressor.SetInterval(1);
      c.reducer.SetInterval(size);
      c.gos.first->Write(1);
      c.compressor.Reset();
      c.recon.Reset();
      c.reducer.LoadFromConfig();
      c.ClearAcqControls(0);
      c.reducer.SetInterval(size);
      c.timerBlock.SetTime(0, 0.0);
      c.timerBlock.SetTime(1, 0.0);
      g_pQuillonUtil->SetAcqTimeout(&c, 1, 1, 0, size, 1);
      c.acqMem.SetMaxSizes();
      c.compressor.typeCode->Write(0);
      c.compressor.SetInterval(1);
      c.reducer.SetDecimationMode(kMinMaxReducerMode);
      // The chip's own channel is read out: a partner's read-out that the last acquisition left
      // selected is refused on a one-channel chip, and the chip's data would never be looked at.
      c.reducer.channelSelect->Write(0);
      c.regCtl.SetPortOverride(0, 1, a);
      c.regCtl.SetPortOverride(1, 1, b);
    }
  }
  bool RunAcquisition() override { return g_pQuillonUtil->RunAcquisition(0, 0, nullptr, 1); }
  bool Readout(int32_t chip, uint32_t start, uint32_t count, int16_t* out) override {
    return g_pQuillonUtil->ReadoutCopy(chip, start, count, out, count * sizeof(int16_t), 0,
                                       nullptr);
  }
  void SetSixteenthReadout(int32_t chip) override {
    if (cQuillonChip* c = Chip(chip)) {
      c->reducer.SetDecimationMode(kSixteenthReducerMode);
      c->reducer.SetInterval(kSixteenthInterval);
      c->reducer.LoadFromConfig();
    }
  }
  uint32_t ReadDataCapture(int32_t chip) override {
    cQuillonChip* c = Chip(chip);
    if (!c) return 0;
    return static_cast<uint32_t>(c->activity.capture[0]->Read()) << 16 |
           c->activity.capture[1]->Read();
  }
  void RunMemCtlTestAcq() override { ::RunMemCtlTestAcq(); }
  bool ReadRam(int32_t chip, uint32_t byteAddress, uint32_t count, uint32_t* out) override {
    cQuillonChip* c = Chip(chip);
    return c && c->acqMem.ReadBlock(out, byteAddress, count);
  }
  void Wait(double seconds) override { VelmarBoardTime().LetPass(seconds); }
  bool Stopped() override { return cSelfTestMgr::StopRequested(); }
  void StepProgress() override {
    if (cSelfTestMgr* m = CurrentSelfTestMgr()) m->StepProgress();
  }
};

cVelmarAcqSelfTestBoard* g_installed = nullptr;

}  // namespace velmar_acq_selftest_board

cVelmarAcqSelfTestBoard& VelmarAcqSelfTestBoard() {
  static velmar_acq_selftest_board::cHwAcqBoard hardware;
  return velmar_acq_selftest_board::g_installed ? *velmar_acq_selftest_board::g_installed
                                                : hardware;
}
void SetVelmarAcqSelfTestBoard(cVelmarAcqSelfTestBoard* board) {
  velmar_acq_selftest_board::g_installed = board;
}

}  // namespace Velmar
