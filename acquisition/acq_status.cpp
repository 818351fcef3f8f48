/*
 * Decides from polled status words whether a record is done, and changes the board's control bits
 * on request. A caller reads one word with ReadStatus and hands it to the tests, so several
 * answers can describe the same instant; the done tests also weigh the armed word and the stop
 * latch held here. Bit setters take the acquisition lock and then go through Modify.
 */
#include "acquisition/acq_status.h"

#include <cstdio>

#include "acquisition/acq_lock.h"
#include "acquisition/hw_faults.h"
#include "acquisition/hw_reg.h"
#include "core/os_wrappers.h"
#include "core/startup_trace.h"

cAcqStatus* g_pAcqStatus = nullptr;

namespace {
std::atomic<int32_t> g_liveStatusObjects{0};

constexpr uint32_t kResetPattern = 0x104;
}  // namespace

cAcqStatus::cAcqStatus() { g_liveStatusObjects.fetch_add(1); }
cAcqStatus::~cAcqStatus() { g_liveStatusObjects.fetch_sub(1); }

int32_t cAcqStatus::LiveCount() { return g_liveStatusObjects.load(); }

void cAcqStatus::SetTimeoutBit(int32_t on) {
  cCritSecLock hold(AcqLock());
  // Exactly 1 sets the flag and any other value, such as 2, clears it; SetArmedWord instead takes
  // any nonzero value as set.
  timeoutFlag_.store(on == 1 ? 1 : 0);
}

void cAcqStatus::Reinitialise() {
  // The call is virtual, so a cHSAcqStatus also clears 0x4000 on the board.
  SetTimeoutBit(0);
  triggerKind_.store(kTriggerNone);
}

void cAcqStatus::SetArmedWord(int32_t on) {
  cCritSecLock hold(AcqLock());
  armed_.store(on != 0 ? 1 : 0);
}

cHSAcqStatus::cHSAcqStatus(cHwReg<unsigned int>* statusReg, cHwReg<unsigned int>* controlReg)
    : statusReg_(statusReg), controlReg_(controlReg) {}

// A null register reads as 0, which IsRunning accepts, so Arm(1) then returns at its first poll.
uint32_t cHSAcqStatus::ReadStatus() { return statusReg_ ? statusReg_->Read() : 0; }

void cHSAcqStatus::WriteControl(uint32_t value) {
  if (controlReg_) controlReg_->Write(value);
}

// The lock keeps another setter from writing between the read and the write and losing bits. With
// status 0x4084, Modify(0x100, 0x4) writes 0x4180.
void cHSAcqStatus::Modify(uint32_t set, uint32_t clear) {
  WriteControl((ReadStatus() & ~clear) | set);
}

bool cHSAcqStatus::IsAcqDone(uint32_t s) {
  if (stopLatch_.load()) return false;
  return IsRecordComplete(s);
}

// 0x80 is complete by itself; 0x280 is complete only while the armed word is set.
bool cHSAcqStatus::IsRecordComplete(uint32_t s) {
  if ((s & (kRunning | kComplete)) == kComplete) return true;
  return armed_.load() != 0 && (s & kComplete) != 0;
}

bool cHSAcqStatus::IsAcqDoneImplicit(uint32_t s) {
  if (stopLatch_.load()) return false;
  // A forced or timed-out record is not done here: 0x88 passes IsAcqDone but fails this test, and
  // IsAcqEventPending reports it.
  if ((s & (kTimeout | kRunning | kComplete | kForceTrigger)) == kComplete) return true;
  return armed_.load() != 0 && (s & (kTimeout | kComplete | kForceTrigger)) == kComplete;
}

bool cHSAcqStatus::IsAcqEventPending(uint32_t s) {
  return (s & (kTimeout | kForceTrigger)) != 0 || stopLatch_.load() != 0;
}

bool cHSAcqStatus::IsRunning() {
  const uint32_t s = ReadStatus();
  return IsQuiet(s) && (s & (kRunning | kComplete)) == 0;
}

void cHSAcqStatus::SetStopRequest(int32_t on) {
  TraceStartupCall("cHSAcqStatus::SetStopRequest");
  cCritSecLock hold(AcqLock());
  const int32_t v = on == 1 ? 1 : 0;
  stopRequest_.store(v);
  stopLatch_.store(v);
}

void cHSAcqStatus::SetTimeoutBit(int32_t on) {
  cCritSecLock hold(AcqLock());
  timeoutFlag_.store(on == 1 ? 1 : 0);
  if (on == 1) {
    Modify(kTimeout, 0);
  } else {
    Modify(0, kTimeout);
  }
}

void cHSAcqStatus::SetControlBit20(int32_t on) {
  cCritSecLock hold(AcqLock());
  if (on == 1) {
    Modify(kControlBit20, 0);
  } else {
    Modify(0, kControlBit20);
  }
}

void cHSAcqStatus::ForceTrigger() {
  cCritSecLock hold(AcqLock());
  Modify(kForceTrigger, 0);
}

void cHSAcqStatus::ClearForceTrigger() {
  cCritSecLock hold(AcqLock());
  Modify(0, kForceTrigger);
}

void cHSAcqStatus::SetControlBit0() {
  cCritSecLock hold(AcqLock());
  Modify(kControlBit0, 0);
}

void cHSAcqStatus::PulseControlBit1() {
  cCritSecLock hold(AcqLock());
  Modify(kControlBit1, 0);
  Modify(0, kControlBit1);
}

void cHSAcqStatus::Abort() {
  cCritSecLock hold(AcqLock());
  Modify(kAbort, 0);
}

void cHSAcqStatus::Arm(int32_t wait) {
  cCritSecLock hold(AcqLock());
  // One write drops the abort bit and raises the arm bit; the next ends the pulse.
  Modify(kArmPulse, kAbort);
  Modify(0, kArmPulse);
  if (wait == 0) return;
  // The lock stays held while polling, so other setters wait; IsRunning takes no lock.
  for (int32_t i = 0; i < kArmPolls; ++i)
    if (IsRunning()) return;
  char text[128];
  std::snprintf(text, sizeof text,
                "the acquisition did not start running after the arm (status 0x%X); going on",
                ReadStatus());
  ReportHwTimeout(eHwTimeout::kArm, text);
}

void cHSAcqStatus::ResetControl() {
  WriteControl(kResetPattern);
  ReadStatus();
  WriteControl(0);
  ReadStatus();
}

bool cHSAcqStatus::TestRegisters(uint32_t* expected, uint32_t* read) {
  const uint32_t saved = ReadStatus();
  for (uint32_t pattern : kStatusTestPatterns) {
    WriteControl(pattern);
    // Status bits outside the mask are ignored: 0x8280 read for pattern 0x8000 becomes 0x8000 and
    // passes.
    const uint32_t got = ReadStatus() & kStatusTestReadBackMask;
    if (got != pattern) {
      if (expected) *expected = pattern;
      if (read) *read = got;
      return false;
    }
  }
  WriteControl(saved);
  return true;
}
