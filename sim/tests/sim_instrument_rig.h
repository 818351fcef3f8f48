// The instrument's memory-controller code over the simulated scope device, without a test
// framework (tests and benchmarks share it): board neighbours that play the family's glue (arm,
// start the chips, force when asked), the hardware variables that hand the manager the chip
// windows, and timers on the virtual clock that the waits of the memory-controller code and every
// status read move on.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "acquisition/acq_status.h"
#include "acquisition/hw_reg.h"
#include "core/instrument_info.h"
#include "drivers/scope_device.h"
#include "drivers/scope_ioctl.h"
#include "hardware/memctl/quillon_board.h"
#include "hardware/memctl/quillon_chip.h"
#include "hardware/memctl/quillon_hw_vars.h"
#include "hardware/memctl/quillon_mgr.h"
#include "hardware/memctl/quillon_timer.h"
#include "hardware/memctl/quillon_types.h"
#include "hardware/memctl/quillon_util.h"
#include "hardware/memctl/sim/quillon_sim_client.h"
#include "platform/device/device.h"
#include "platform/device/mmio.h"
#include "platform/os/clock.h"
#include "signals/common_buffer.h"
#include "sim/scope_device.h"

namespace sim_rig {

constexpr uint64_t kPollNs = 100;  // time that passes with each status read

inline plat::clock::VirtualClock*& Clock() {
  static plat::clock::VirtualClock* c = nullptr;
  return c;
}

class cClockTimer : public cQuillonTimer {
 public:
  void Wait(double seconds) override {
    if (seconds > 0) Clock()->AdvanceNs(static_cast<uint64_t>(seconds * 1e9) + 1);
  }
};

class cVars : public cQuillonHwVars {
 public:
  volatile void* windows[6] = {};
  volatile void* MappedRegisterBase(int32_t slot) override {
    return slot >= 0 && slot < 4 ? windows[slot] : nullptr;
  }
  int32_t ChipKind(int32_t) override { return 0; }
  int32_t ChainOrder(int32_t p) override { return p >= 0 && p < 4 ? p : 6; }
};

class cBoard : public cQuillonBoardNeighbours {
 public:
  explicit cBoard(cHSAcqStatus& s) : status(s) {}
  cHSAcqStatus& status;
  bool forceOnStart = false;
  int startWaits = 0;

  uint32_t ReadStatus() override {
    Clock()->AdvanceNs(kPollNs);
    return status.ReadStatus();
  }
  bool IsDone(uint32_t s) override { return status.IsAcqDone(s); }
  void StartAcquisition(int32_t autoTrigger, int32_t) override {
    status.ClearForceTrigger();
    status.Arm(1);
    for (int32_t s = 0; s < 4; ++s)
      if (cQuillonChip* c = g_pQuillonMgr->Live(s)) c->acqCtl.control->Write(1);
    // The board start waits until the board is no longer quiet.
    for (startWaits = 0; startWaits < 0xFFFF && status.IsRunning(); ++startWaits) {
    }
    if (autoTrigger || forceOnStart) status.ForceTrigger();
  }
  void SetRawRun(bool on) override { status.SetControlBit20(on ? 1 : 0); }
  void AbortAcquisition() override { status.Abort(); }
  void Arm(int32_t wait) override { status.Arm(wait); }
  // The reset of the acquisition logic pulses the force bit.
  void SetForceTrigger() override {
    status.ForceTrigger();
    status.ClearForceTrigger();
  }
  void SetAbortControl() override { status.Abort(); }
  void StartStopwatch() override { start_ = plat::clock::NowNs(); }
  double StopwatchSeconds() override {
    Clock()->AdvanceNs(1'000'000);
    return static_cast<double>(plat::clock::NowNs() - start_) * 1e-9;
  }
  void ShowCriticalError(const char* text) override { errors += text; }
  std::string errors;
  // The cancel box: pressed at its `cancelAfter`th look since it was shown (0: never).
  void ShowCancelBox(bool show) override {
    cancelShown = show;
    cancelLooks = 0;
  }
  bool CancelRequested() override { return cancelAfter > 0 && ++cancelLooks >= cancelAfter; }
  int cancelAfter = 0, cancelLooks = 0;
  bool cancelShown = false;

 private:
  uint64_t start_ = 0;
};

// The simulated device registered and opened, the status object over its 0x1000/0x1004 pair and,
// once started, the memory-controller manager over its four chips.
class cSimInstrument {
 public:
  // False when the device cannot be made or opened.
  bool Open() {
    clock = std::make_unique<plat::clock::VirtualClock>();
    Clock() = clock.get();
    device = sim::ScopeDevice::Create(sim::sSimConfig{"velmar", 21, 6, "SIM0000001"});
    if (!device || !plat::device::Register(kScopeDeviceName, device)) return false;
    g_hScopeDevice = plat::device::Open(kScopeDeviceName);
    if (!g_hScopeDevice) return false;
    uint32_t slots[7] = {};
    if (!plat::device::Control(g_hScopeDevice, IOCTL_SCOPE_GET_SLOT_ADDRESSES, nullptr, 0, slots,
                               28, nullptr))
      return false;
    board = static_cast<uint8_t*>(plat::device::Resolve(slots[0], 0x10000));
    if (board == nullptr) return false;
    for (int32_t i = 0; i < 4; ++i) {
      chips[i] = static_cast<uint8_t*>(plat::device::Resolve(slots[2 + i], 0x1000));
      if (chips[i] == nullptr) return false;
    }
    statusReg = std::make_unique<cHwReg<unsigned int>>(board + 0x1000, 0);
    controlReg = std::make_unique<cHwReg<unsigned int>>(board + 0x1004, 0);
    status = std::make_unique<cHSAcqStatus>(statusReg.get(), controlReg.get());
    return true;
  }
  // The memory-controller side: manager, chips and board neighbours.
  void StartInstrument() {
    g_InstrumentInfo.SetHwPresent(cInstrumentInfo::kAllHwPresent);
    for (int32_t i = 0; i < 4; ++i) vars.windows[i] = chips[i];
    auto b = std::make_unique<cBoard>(*status);
    neighbours = b.get();
    InstallQuillonBoardNeighbours(std::move(b));
    mgr = std::make_unique<cHwQuillonMgr>(std::make_unique<cQuillonSimClient>(), &vars);
    mgr->SetTimers(std::make_unique<cClockTimer>(), std::make_unique<cClockTimer>());
    g_pQuillonMgr = mgr.get();
    QuillonMemGeometry() = sQuillonMemGeometry{};
    for (int32_t s = 0; s < 4; ++s) mgr->CreateChip(s, 1);
  }
  void Close() {
    if (mgr) {
      g_pQuillonUtil->UnInit();
      g_pQuillonUtil->StopAdcClocks();
      g_pQuillonMgr = nullptr;
      mgr.reset();
      InstallQuillonBoardNeighbours(nullptr);
      g_InstrumentInfo.ClearHwPresent();
    }
    DeleteCommonBufferMgr();
    status.reset();
    g_hScopeDevice.reset();
    plat::device::Unregister(kScopeDeviceName);
    device.reset();
    Clock() = nullptr;
  }

  sim::cSimAcquisition& Acq() { return device->Acquisition(); }
  // The chips' ACQ_CTL written directly (8 bits, host byte 327 ^ 3), bank 1 or 2.
  void ChipControl(int32_t chip, uint8_t code, bool bank2 = false) {
    plat::mmio::Store(
        reinterpret_cast<volatile uint8_t*>(chips[chip] + ((327 ^ 3) + (bank2 ? 2048 : 0))), code);
  }
  void AllChips(uint8_t code) {
    for (int32_t i = 0; i < 4; ++i) ChipControl(i, code);
  }

  // Where the instrument places the trigger sample of a chip's last record, in ns from the
  // crossing: the timebase interpolator's fine time (board 0x1014 and 0x1018, default gain),
  // the master's coarse register (chip offset 87) x 8 ns, the chip's coarse count x 0.5 ns and
  // the memory-controller path's -7.569 ns delay.
  double PlacedTriggerNs(int32_t chip) {
    auto word = [this](uint32_t offset) {
      return plat::mmio::Load(reinterpret_cast<volatile uint32_t*>(board + offset));
    };
    auto coarse = [this](int32_t c) { return plat::mmio::Load(chips[c] + (87 ^ 3)); };
    const int32_t fine = static_cast<int32_t>((word(0x1014) & 0x3FFF) ^ 0x2000) - 0x2000;
    const double fineNs = ((word(0x1018) & 0xFF) + 3) % 8 * 1.0 + fine * 3.2e-4;
    return coarse(0) * 8.0 - fineNs + (coarse(chip) - 1) * 0.5 + 7.569;
  }
  // The mark address (92), or the channel 0 / 1 end address (96, 100) the driver reads.
  uint32_t TriggerAddress(int32_t chip, uint32_t reg = 92) {
    return plat::mmio::Load(reinterpret_cast<volatile uint32_t*>(chips[chip] + reg));
  }

  std::unique_ptr<plat::clock::VirtualClock> clock;
  std::shared_ptr<sim::ScopeDevice> device;
  uint8_t* board = nullptr;
  uint8_t* chips[4] = {};
  std::unique_ptr<cHwReg<unsigned int>> statusReg, controlReg;
  std::unique_ptr<cHSAcqStatus> status;
  cVars vars;
  cBoard* neighbours = nullptr;
  std::unique_ptr<cHwQuillonMgr> mgr;
};

}  // namespace sim_rig
