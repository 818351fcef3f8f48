// The Kandor acquisition status: one 32-bit register at 0xA11040, read for status and written
// for control, through which the acquisition thread arms the board, aborts, forces and polls for
// completion. Its register can be switched to the memory-controller simulator's twin and back.
// Without the acquisition hardware the register is a plain word and there is no arm field.
//
// The board's operations keep their own names; the framework's slots map onto them in order:
// the done tests, bit 3 (a forced record), bit 10, bit 16 (the time-limit bit), bit 4 clear,
// bit 5, the idle tests, the mode flag with control bit 0x4000, the arm field, bit 3, bit 0,
// the bit-1 pulse, abort, arm, reset and the register test.
//
// Read-modify-writes and the arm-field write take the acquisition lock; reads and the stop flag
// do not.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>

#include "acquisition/acq_status.h"
#include "acquisition/hw_reg.h"

class cQuillonSimClient;

namespace Kandor {

class cKandorAcqStatus final : public cAcqStatus {
 public:
  static constexpr uint32_t kComplete = 0x80;
  static constexpr uint32_t kRunning = 0x200;
  static constexpr uint32_t kForced = 0x8;
  static constexpr uint32_t kSoftwareMode = 0x4000;
  static constexpr uint32_t kDoneMask = 0x280;
  static constexpr uint32_t kImplicitDoneMask = 0x4288;
  static constexpr uint32_t kImplicitOverrideMask = 0x4088;
  static constexpr uint32_t kStoppedMask = 0x4008;
  static constexpr uint32_t kIdleMask = 0x3200;
  static constexpr uint32_t kAbort = 0x4;
  static constexpr uint32_t kArm = 0x100;
  static constexpr uint32_t kPulse = 0x2;
  static constexpr uint32_t kControlBit0 = 0x1;
  static constexpr uint32_t kResetPattern = 0x104;
  static constexpr int32_t kArmPolls = 0xFFFF;
  // The simulator's address of the register: its offset plus this.
  static constexpr uint32_t kSimOffset = 0x70000000;

  // `base` + `offset` is the register with the hardware present; the arm field is used only then.
  // Without a simulator client there is no simulated register.
  cKandorAcqStatus(uint8_t* base, uint32_t offset, cLatchBits<unsigned int>* armField,
                   bool hwPresent, cQuillonSimClient* simClient);
  ~cKandorAcqStatus() override;

  // The board's tests of a status word.
  static uint32_t Bit(uint32_t s, int32_t n) { return (s >> n) & 1u; }
  bool IsDone(uint32_t s) const;
  bool IsDoneImplicit(uint32_t s) const;
  bool IsStopped(uint32_t s) const;
  static bool IdleBitsClear(uint32_t s) { return (s & kIdleMask) == 0; }
  bool IsIdle();
  // 0x104, then 0, written with a read between; answers a fresh read.
  uint32_t Reset();
  // The register test; whatever its outcome the register gets its first value back.
  bool RegisterTest(uint32_t* pattern, uint32_t* value);
  void UseSimulatedRegister();
  void UseHardwareRegister();
  // Whether there is a simulated register to switch to (a simulator client was given).
  bool HasSimulatedRegister() const { return simulated_ != nullptr; }
  cLatchBits<unsigned int>* ArmField() const { return armField_; }
  cHwReg<unsigned int>* ActiveRegister() const { return active_; }
  int32_t GetStopFlag() const { return stop_.load(); }

  uint32_t ReadStatus() override { return active_->Read(); }
  bool IsTrigArmed(uint32_t s) override { return Bit(s, 10) != 0; }
  bool IsAcqDone(uint32_t s) override { return IsDone(s); }
  bool IsTriggeredNormally(uint32_t s) override { return (s & kForced) == 0; }
  bool IsAutoTriggered(uint32_t s) override { return Bit(s, 3) != 0; }
  bool IsAcqDoneImplicit(uint32_t s) override { return IsDoneImplicit(s); }
  bool IsAcqEventPending(uint32_t s) override { return IsStopped(s); }
  bool IsTriggerSeen() override { return Bit(ReadStatus(), 16) != 0; }
  bool IsBusy() override { return (ReadStatus() & 0x10) == 0; }
  bool IsAbortPending() override { return Bit(ReadStatus(), 5) != 0; }
  bool IsQuiet(uint32_t s) override { return IdleBitsClear(s); }
  bool IsRunning() override { return IsIdle(); }

  void SetStopRequest(int32_t on) override;
  // The mode flag, with control bit 0x4000.
  void SetTimeoutBit(int32_t on) override;
  // The arm field's write (nothing without the field).
  void SetControlBit20(int32_t on) override;
  void ForceTrigger() override;
  void ClearForceTrigger() override;
  void SetControlBit0() override;
  bool ReadBit0() override { return (ReadStatus() & kControlBit0) != 0; }
  void PulseControlBit1() override;
  void Abort() override;
  // (register AND NOT abort) OR arm; with `wait`, at most kArmPolls polls of IsIdle.
  void Arm(int32_t wait) override;
  // The stop request the done tests read (the run control's stays).
  void ClearStopLatch() override { stop_.store(0); }
  void ResetControl() override { Reset(); }
  bool TestRegisters(uint32_t* expected, uint32_t* read) override {
    return RegisterTest(expected, read);
  }

  static int32_t InstanceCount();

 private:
  void Modify(uint32_t set, uint32_t clear);

  uint32_t plainWord_ = 0;
  std::unique_ptr<cHwReg<unsigned int>> hardware_;
  std::unique_ptr<cHwReg<unsigned int>> simulated_;
  cHwReg<unsigned int>* active_;
  cLatchBits<unsigned int>* armField_;
  std::atomic<int32_t> stop_{0};
};

inline cKandorAcqStatus* g_pKandorAcqStatus = nullptr;
// Over the register base and the arm field of the register map; installed as g_pAcqStatus.
void CreateAcqStatus(uint8_t* base, bool hwPresent, cQuillonSimClient* simClient);
void DeleteAcqStatus();

}  // namespace Kandor
