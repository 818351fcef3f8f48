/*
 * Wraps the acquisition status and control register: it judges status words as done, stopped or
 * idle, and changes control bits by read-modify-write. Every access goes through one active
 * pointer, which can be switched between the hardware register and a simulated one. The control
 * setters hold the acquisition lock around their changes, while the stop and armed flags are
 * atomics that the status tests read without it. The create and delete functions at the end keep
 * the family pointer and the general status pointer in step.
 */
#include "families/kandor/kandor_acq_status.h"

#include <atomic>

#include "acquisition/acq_lock.h"
#include "core/os_wrappers.h"
#include "families/kandor/kandor_regs.h"
#include "hardware/memctl/quillon_sim_regs.h"

namespace Kandor {

namespace kandor_acq_status {
std::atomic<int32_t> g_instances{0};
}

// Without hardware or a base address the register is laid over plainWord_, so reads and writes
// still work on ordinary memory. active_ is initialised from hardware_, so hardware_ must stay
// declared before it. The simulated register is only built here; UseSimulatedRegister puts it to
// use.
cKandorAcqStatus::cKandorAcqStatus(uint8_t* base, uint32_t offset,
                                   cLatchBits<unsigned int>* armField, bool hwPresent,
                                   cQuillonSimClient* simClient)
    : hardware_(std::make_unique<cHwReg<unsigned int>>(
          hwPresent && base != nullptr ? static_cast<volatile void*>(base + offset)
                                       : static_cast<volatile void*>(&plainWord_),
          0)),
      active_(hardware_.get()),
      armField_(hwPresent ? armField : nullptr) {
  if (simClient != nullptr)
    simulated_ = std::make_unique<cHwRegSim<unsigned int>>(offset + kSimOffset, simClient);
  kandor_acq_status::g_instances.fetch_add(1);
}

cKandorAcqStatus::~cKandorAcqStatus() {
  // Whoever deletes it (the bring-up's exit or the factory's shutdown), the global goes with it.
  if (g_pKandorAcqStatus == this) g_pKandorAcqStatus = nullptr;
  kandor_acq_status::g_instances.fetch_sub(1);
}

int32_t cKandorAcqStatus::InstanceCount() { return kandor_acq_status::g_instances.load(); }

bool cKandorAcqStatus::IsDone(uint32_t s) const {
  // A stop request outranks completion: while it is set this is false and IsStopped is true.
  // Otherwise the bits under the done mask must equal kComplete exactly, or, once armed, kComplete
  // may appear alongside others.
  if (stop_.load() != 0) return false;
  return (s & kDoneMask) == kComplete || (armed_.load() != 0 && (s & kComplete) != 0);
}

bool cKandorAcqStatus::IsDoneImplicit(uint32_t s) const {
  if (stop_.load() != 0) return false;
  // Stricter than IsDone when armed: the bits under the override mask must equal kComplete
  // exactly.
  return (s & kImplicitDoneMask) == kComplete ||
         (armed_.load() != 0 && (s & kImplicitOverrideMask) == kComplete);
}

bool cKandorAcqStatus::IsStopped(uint32_t s) const {
  return (s & kStoppedMask) != 0 || stop_.load() != 0;
}

bool cKandorAcqStatus::IsIdle() {
  // Both tests use one read, so they judge the same moment.
  const uint32_t s = ReadStatus();
  return IdleBitsClear(s) && (s & kDoneMask) == 0;
}

void cKandorAcqStatus::Modify(uint32_t set, uint32_t clear) {
  // The read and the write are separate accesses, so the caller must hold AcqLock or another
  // setter's change could be lost. A bit given in both set and clear ends up set.
  active_->Write((active_->Read() & ~clear) | set);
}

void cKandorAcqStatus::SetStopRequest(int32_t on) {
  cCritSecLock hold(AcqLock());
  // Only 1 means on; any other value, 2 included, withdraws the request.
  const int32_t v = on == 1 ? 1 : 0;
  stopRequest_.store(v);
  stop_.store(v);
}

void cKandorAcqStatus::SetTimeoutBit(int32_t on) {
  cCritSecLock hold(AcqLock());
  if (on == 1) {
    timeoutFlag_.store(1);
    Modify(kSoftwareMode, 0);
  } else {
    timeoutFlag_.store(0);
    Modify(0, kSoftwareMode);
  }
}

void cKandorAcqStatus::SetControlBit20(int32_t on) {
  if (armField_ == nullptr) return;
  cCritSecLock hold(AcqLock());
  armField_->Write(static_cast<unsigned int>(on));
}

void cKandorAcqStatus::ForceTrigger() {
  cCritSecLock hold(AcqLock());
  Modify(kForced, 0);
}

void cKandorAcqStatus::ClearForceTrigger() {
  cCritSecLock hold(AcqLock());
  Modify(0, kForced);
}

void cKandorAcqStatus::SetControlBit0() {
  cCritSecLock hold(AcqLock());
  Modify(kControlBit0, 0);
}

void cKandorAcqStatus::PulseControlBit1() {
  cCritSecLock hold(AcqLock());
  // Both writes happen under one hold of the lock, so no other setter can get between the rising
  // and falling edge.
  Modify(kPulse, 0);
  Modify(0, kPulse);
}

void cKandorAcqStatus::Abort() {
  cCritSecLock hold(AcqLock());
  Modify(kAbort, 0);
}

void cKandorAcqStatus::Arm(int32_t wait) {
  cCritSecLock hold(AcqLock());
  // The abort bit is cleared in the same write that arms, so an earlier Abort does not carry over
  // into the new acquisition.
  Modify(kArm, kAbort);
  if (wait == 0) return;
  // The wait is bounded by kArmPolls and keeps the lock throughout. Running out of polls is not
  // reported, so returning does not prove the register went idle.
  for (int32_t i = 0; i < kArmPolls; ++i)
    if (IsIdle()) return;
}

uint32_t cKandorAcqStatus::Reset() {
  active_->Write(kResetPattern);
  active_->Read();
  active_->Write(0);
  return active_->Read();
}

bool cKandorAcqStatus::RegisterTest(uint32_t* pattern, uint32_t* value) {
  const uint32_t saved = active_->Read();
  bool passed = true;
  for (uint32_t p : kStatusTestPatterns) {
    active_->Write(p);
    // Only the read value is masked, so a test pattern must have no bits outside the mask or it
    // could never match. The first mismatch ends the loop; on a pass, pattern and value are left
    // untouched.
    const uint32_t got = active_->Read() & kStatusTestReadBackMask;
    if (got != p) {
      if (pattern) *pattern = p;
      if (value) *value = got;
      passed = false;
      break;
    }
  }
  // A failing pattern may be an abort or a force: it does not stay in the control register.
  active_->Write(saved);
  return passed;
}

void cKandorAcqStatus::UseSimulatedRegister() {
  // Without a simulation client there is no simulated register, and the current one stays active.
  if (simulated_) active_ = simulated_.get();
}

void cKandorAcqStatus::UseHardwareRegister() { active_ = hardware_.get(); }

void CreateAcqStatus(uint8_t* base, bool hwPresent, cQuillonSimClient* simClient) {
  // The old object goes first, since the new one takes over both globals. The arm field is
  // captured at construction, so g_pControlFields must be set up earlier for SetControlBit20 to
  // have any effect.
  DeleteAcqStatus();
  g_pKandorAcqStatus = new cKandorAcqStatus(
      base, kRegAcqStatus, g_pControlFields ? &g_pControlFields->arm : nullptr, hwPresent,
      simClient);
  g_pAcqStatus = g_pKandorAcqStatus;
}

void DeleteAcqStatus() {
  // Compared before the delete, while the family pointer still holds the object; a general pointer
  // set to some other status object is left alone. Calling this twice does no harm, as deleting
  // null does nothing.
  if (g_pAcqStatus == g_pKandorAcqStatus) g_pAcqStatus = nullptr;
  delete g_pKandorAcqStatus;
  g_pKandorAcqStatus = nullptr;
}

}  // namespace Kandor
