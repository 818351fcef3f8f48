// A test instrument for the memory-controller code: chip register windows served by a small
// register model (plat::mmio windows over plain memory, with hooks for registers whose reads a
// test scripts), family variables that map them, a manager over them with virtual-clock timers,
// and board neighbours whose status, cancel box and stopwatch the test scripts.
#pragma once
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/instrument_info.h"
#include "hardware/memctl/quillon_board.h"
#include "hardware/memctl/quillon_chip.h"
#include "hardware/memctl/quillon_hw_vars.h"
#include "hardware/memctl/quillon_mgr.h"
#include "hardware/memctl/quillon_types.h"
#include "hardware/memctl/quillon_util.h"
#include "hardware/memctl/sim/quillon_sim_client.h"
#include "platform/device/mmio.h"

namespace quillon_test {

// Reads answer the last write unless `onRead` answers (by chip offset and width in bytes);
// `onWrite` sees every write by chip offset.
class cChipWindowModel : public plat::mmio::RegisterModel {
 public:
  std::function<bool(uint32_t chip, uint32_t width, uint32_t* value)> onRead;
  std::function<void(uint32_t chip, uint32_t width, uint32_t value)> onWrite;
  uint8_t bytes[4096] = {};

  uint8_t Read8(uint32_t o) override { return static_cast<uint8_t>(Read(o, 1)); }
  uint16_t Read16(uint32_t o) override { return static_cast<uint16_t>(Read(o, 2)); }
  uint32_t Read32(uint32_t o) override { return Read(o, 4); }
  void Write8(uint32_t o, uint8_t v) override { Write(o, 1, v); }
  void Write16(uint32_t o, uint16_t v) override { Write(o, 2, v); }
  void Write32(uint32_t o, uint32_t v) override { Write(o, 4, v); }

  static uint32_t Chip(uint32_t host, uint32_t width) {
    return width == 1 ? host ^ 3u : width == 2 ? host ^ 2u : host;
  }

 private:
  uint32_t Read(uint32_t o, uint32_t w) {
    uint32_t v = 0;
    if (onRead && onRead(Chip(o, w) & 0x7FF, w, &v)) return v;
    std::memcpy(&v, bytes + o, w);
    return v;
  }
  void Write(uint32_t o, uint32_t w, uint32_t v) {
    std::memcpy(bytes + o, &v, w);
    if (onWrite) onWrite(Chip(o, w) & 0x7FF, w, v);
  }
};

// A timer on a virtual clock.
class cVirtualTimer : public cQuillonTimer {
 public:
  double now = 0.0;
  int waits = 0;
  void Wait(double seconds) override {
    ++waits;
    if (seconds > 0) now += seconds;
  }
};

class cRigVars : public cQuillonHwVars {
 public:
  volatile void* windows[6] = {};
  int32_t kinds[6] = {0, 0, 0, 0, 3, 3};
  int32_t chain[6] = {0, 6, 6, 6, 6, 6};
  volatile void* MappedRegisterBase(int32_t slot) override {
    return slot >= 0 && slot < 6 ? windows[slot] : nullptr;
  }
  int32_t ChipKind(int32_t slot) override { return slot >= 0 && slot < 6 ? kinds[slot] : 0; }
  int32_t ChainOrder(int32_t p) override { return p >= 0 && p < 6 ? chain[p] : 6; }
  // A board family's slice delays and clock settings, when set.
  cQuillonHwVars* family = nullptr;
  int32_t SliceVariantNumber() override { return family ? family->SliceVariantNumber() : 0; }
  int32_t DefaultSliceDelay(int32_t i) override {
    return family ? family->DefaultSliceDelay(i) : 0;
  }
  int32_t ClockSetting(int32_t n) override { return family ? family->ClockSetting(n) : 0; }
  int32_t MasterClockSetting() override { return family ? family->MasterClockSetting() : 0; }
};

class cRigBoard : public cQuillonBoardNeighbours {
 public:
  int doneAfter = 3;  // status reads until done (-1: never)
  int statusReads = 0, starts = 0, aborts = 0, boxShown = 0, boxHidden = 0;
  bool cancel = false;
  uint32_t status = 0;                    // bits every status read shows
  double clock = 0.0, clockStep = 0.001;  // the stopwatch's virtual clock, advanced per look
  std::vector<std::string> errors;

  uint32_t ReadStatus() override { return status | static_cast<uint32_t>(++statusReads) << 20; }
  bool IsDone(uint32_t st) override {
    return doneAfter >= 0 && static_cast<int>(st >> 20) >= doneAfter;
  }
  void StartAcquisition(int32_t, int32_t) override {
    ++starts;
    statusReads = 0;
  }
  void AbortAcquisition() override { ++aborts; }
  bool simulatedStatus = true;  // the status follows simulated chips
  bool HasSimulatedStatus() override { return simulatedStatus; }
  bool CancelRequested() override { return cancel; }
  void ShowCancelBox(bool show) override { ++(show ? boxShown : boxHidden); }
  void ShowCriticalError(const char* text) override { errors.emplace_back(text); }
  // Board latches 4 and 5 exist when set; their writes are kept.
  bool latches = false;
  std::vector<std::pair<int32_t, uint32_t>> latchWrites;
  bool HasBoardLatch(int32_t) override { return latches; }
  void WriteBoardLatch(int32_t n, uint32_t v) override { latchWrites.emplace_back(n, v); }
  void StartStopwatch() override { clock = 0.0; }
  double StopwatchSeconds() override { return clock += clockStep; }
};

// The instrument: windows for the given slots, a manager with chips over them.
class cRig {
 public:
  using ReadScript = bool (*)(int32_t slot, uint32_t chip, uint32_t width, uint32_t* value);
  explicit cRig(std::vector<int32_t> slots, std::unique_ptr<cQuillonSimClient> client = nullptr,
                ReadScript script = nullptr, std::vector<std::pair<int32_t, int32_t>> kinds = {}) {
    g_InstrumentInfo.SetHwPresent(cInstrumentInfo::kAllHwPresent);
    for (auto [slot, kind] : kinds) vars.kinds[slot] = kind;
    for (int32_t s : slots) {
      models[s] = std::make_shared<cChipWindowModel>();
      if (script)
        models[s]->onRead = [script, s](uint32_t chip, uint32_t w, uint32_t* v) {
          return script(s, chip, w, v);
        };
      ids.push_back(plat::mmio::AddWindow(memory[s], sizeof memory[s], models[s]));
      vars.windows[s] = memory[s];
    }
    auto b = std::make_unique<cRigBoard>();
    board = b.get();
    InstallQuillonBoardNeighbours(std::move(b));
    mgr = std::make_unique<cHwQuillonMgr>(std::move(client), &vars);
    auto hw = std::make_unique<cVirtualTimer>();
    auto sim = std::make_unique<cVirtualTimer>();
    hwTimer = hw.get();
    simTimer = sim.get();
    mgr->SetTimers(std::move(hw), std::move(sim));
    g_pQuillonMgr = mgr.get();
    for (int32_t s : slots) mgr->CreateChip(s, 1);
    QuillonMemGeometry() = sQuillonMemGeometry{};
    for (int32_t s : slots) mgr->Live(s)->ResetBlocks();
  }
  ~cRig() {
    g_pQuillonUtil->UnInit();
    g_pQuillonUtil->StopAdcClocks();
    g_pQuillonMgr = nullptr;
    mgr.reset();
    for (uint32_t id : ids) plat::mmio::RemoveWindow(id);
    InstallQuillonBoardNeighbours(nullptr);
    g_InstrumentInfo.ClearHwPresent();
  }
  cQuillonChip& Chip(int32_t slot) { return *mgr->Live(slot); }

  alignas(8) uint8_t memory[6][4096] = {};
  std::shared_ptr<cChipWindowModel> models[6];
  std::vector<uint32_t> ids;
  cRigVars vars;
  cRigBoard* board = nullptr;
  std::unique_ptr<cHwQuillonMgr> mgr;
  cVirtualTimer* hwTimer = nullptr;
  cVirtualTimer* simTimer = nullptr;
};

// Four chips over the rig with a family's hardware variables and its utility installed, the family
// flag B as the acquisition interface's Init leaves it, and the master's writes recorded (chip
// offset, value).
template <class FamilyVars, class FamilyUtil>
struct tFamilyInitRig {
  FamilyVars family;
  cRig rig{{0, 1, 2, 3}};
  FamilyUtil util;
  cQuillonUtil* held = g_pQuillonUtil;
  int32_t heldFlagB = g_InstrumentInfo.GetSpareFlagB();
  std::vector<std::pair<uint32_t, uint32_t>> masterWrites;

  explicit tFamilyInitRig(int32_t flagB) {
    rig.vars.family = &family;
    g_pQuillonUtil = &util;
    g_InstrumentInfo.SetSpareFlagB(flagB);
    rig.models[0]->onWrite = [this](uint32_t chip, uint32_t, uint32_t v) {
      masterWrites.emplace_back(chip, v);
    };
  }
  ~tFamilyInitRig() {
    rig.models[0]->onWrite = nullptr;
    util.UnInit();
    util.StopAdcClocks();
    g_pQuillonUtil = held;
    g_InstrumentInfo.SetSpareFlagB(heldFlagB);
  }
  std::string Errors() const {
    std::string all;
    for (const std::string& e : rig.board->errors) all += e;
    return all;
  }
};

// The two 16-bit halves whose de-interleaving gives the word.
inline uint32_t InterleaveBits(uint32_t word) {
  uint32_t v = 0;
  for (int32_t i = 0; i < 16; ++i) {
    v |= ((word >> i) & 1u) << (2 * i);
    v |= ((word >> (16 + i)) & 1u) << (2 * i + 1);
  }
  return v;
}

}  // namespace quillon_test
