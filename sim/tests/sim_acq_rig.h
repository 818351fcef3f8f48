// The simulated scope device with the instrument's memory-controller code and HS status object
// over it: the device's slot-0 board and slot 2-5 chips, a manager whose four chips map the chip
// windows, the status object over 0x1000/0x1004, and board neighbours that play the family's
// glue (arm, start the chips, force when asked). Time runs on a virtual clock that the waits of
// the memory-controller code and every status read move on.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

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
#include "platform/os/clock.h"
#include "signals/common_buffer.h"
#include "sim/scope_device.h"
#include "testing/temp_root.h"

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

 private:
  uint64_t start_ = 0;
};

class SimAcqTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clock = std::make_unique<plat::clock::VirtualClock>();
    Clock() = clock.get();
    device = sim::ScopeDevice::Create(sim::sSimConfig{"velmar", 21, 6, "SIM0000001"});
    ASSERT_TRUE(device);
    ASSERT_TRUE(plat::device::Register(kScopeDeviceName, device));
    g_hScopeDevice = plat::device::Open(kScopeDeviceName);
    ASSERT_TRUE(g_hScopeDevice);
    uint32_t slots[7] = {};
    ASSERT_TRUE(plat::device::Control(g_hScopeDevice, IOCTL_SCOPE_GET_SLOT_ADDRESSES, nullptr, 0,
                                      slots, 28, nullptr));
    board = static_cast<uint8_t*>(plat::device::Resolve(slots[0], 0x10000));
    ASSERT_NE(board, nullptr);
    for (int32_t i = 0; i < 4; ++i) {
      chips[i] = static_cast<uint8_t*>(plat::device::Resolve(slots[2 + i], 0x1000));
      ASSERT_NE(chips[i], nullptr);
    }
    statusReg = std::make_unique<cHwReg<unsigned int>>(board + 0x1000, 0);
    controlReg = std::make_unique<cHwReg<unsigned int>>(board + 0x1004, 0);
    status = std::make_unique<cHSAcqStatus>(statusReg.get(), controlReg.get());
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
  void TearDown() override {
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
  // One forced record through the instrument's utility.
  bool ForcedRecord() {
    char text[kQuillonTextSize] = {};
    const bool ok = g_pQuillonUtil->RunAcquisition(1, 0, text, 1);
    EXPECT_STREQ(text, "");
    return ok;
  }

  vantor::testing::TempRoot root;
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
