// The acquisition status. The board has no acquisition interrupt: all the software learns of an
// acquisition comes from polling one 32-bit status word, and all it tells the board (arm, abort,
// force a trigger, the software time-out flag) goes through one 32-bit control word. cAcqStatus
// models that register pair; cHSAcqStatus is the pair of the Velmar and Tolvi boards. One status
// object exists at a time, in g_pAcqStatus.
//
// Every control write is a read-modify-write: the word written is the current status word with
// the named bits set or cleared, so the status word reads the control bits back.
//
// Status and control bits:
//   0x1      control, read back   general control bit (SetControlBit0, ReadBit0)
//   0x2      control              pulsed by PulseControlBit1
//   0x4      control              abort: set by Abort, cleared by Arm
//   0x8      control, read back   force trigger; read back set, the record was forced
//   0x10     status               busy (the trigger-position read-out waits on it)
//   0x20     status               trigger armed
//   0x80     status               acquisition complete
//   0x100    control              arm, pulsed by Arm
//   0x200    status               running: blocks completion unless the armed word is set
//   0x1000, 0x2000  status        further "not quiet" bits
//   0x4000   control, read back   software time-out flag
//   0x8000   control, read back   used by the register test only
//   0x10000  status               trigger seen
//   0x40000  status               ReadBit18
//   0x100000 control              SetControlBit20 (calibration and raw memory-controller runs)
//
// Locking: every control write and every write of the stop request, stop latch, time-out flag
// and armed word runs under the acquisition lock (acquisition/acq_lock.h). The tests of a status
// word and the reads take no lock. ResetControl and TestRegisters take none either: they run only
// while no acquisition runs.
#pragma once
#include <atomic>
#include <cstdint>

template <class T>
class cHwReg;

// The register test's patterns, in the order written, and the bits that read back.
inline constexpr uint32_t kStatusTestPatterns[] = {0x0, 0x4000, 0x8000, 0x8, 0x4, 0x2, 0x1};
inline constexpr uint32_t kStatusTestReadBackMask = 0xC00F;

class cAcqStatus {
 public:
  // Trigger kinds of the last record.
  static constexpr int32_t kTriggerNone = 0;
  static constexpr int32_t kTriggerNormal = 1;
  static constexpr int32_t kTriggerForced = 2;

  cAcqStatus();
  virtual ~cAcqStatus();
  cAcqStatus(const cAcqStatus&) = delete;
  cAcqStatus& operator=(const cAcqStatus&) = delete;

  // A fresh read of the status word.
  virtual uint32_t ReadStatus() = 0;
  // Tests of a status word already read.
  virtual bool IsTrigArmed(uint32_t s) = 0;
  virtual bool IsAcqDone(uint32_t s) = 0;
  virtual bool IsTriggeredNormally(uint32_t s) = 0;
  virtual bool IsAutoTriggered(uint32_t s) = 0;
  // The completion test of the real-time loops.
  virtual bool IsAcqDoneImplicit(uint32_t s) = 0;
  // Whether the board completed its record, whatever a stop in progress makes the done tests
  // answer (what a Stop's abort found).
  virtual bool IsRecordComplete(uint32_t s) { return IsAcqDone(s); }
  // The loops look at stop, completion and time-out only when this is true.
  virtual bool IsAcqEventPending(uint32_t s) = 0;
  // Fresh reads.
  virtual bool IsTriggerSeen() = 0;
  virtual bool IsBusy() = 0;
  // True while an abort has not taken effect yet.
  virtual bool IsAbortPending() { return false; }
  virtual bool IsQuiet(uint32_t /*s*/) { return false; }
  // True when the board is quiet and neither running nor complete.
  virtual bool IsRunning() { return false; }

  virtual void SetStopRequest(int32_t on) = 0;
  virtual void SetTimeoutBit(int32_t on);
  virtual void SetControlBit20(int32_t /*on*/) {}
  virtual void ForceTrigger() {}
  virtual void ClearForceTrigger() {}
  virtual void SetControlBit0() {}
  virtual bool ReadBit0() { return false; }
  virtual bool ReadBit18() { return false; }
  virtual void PulseControlBit1() {}
  virtual void Abort() {}
  // Clears the abort bit and pulses the arm bit; with `wait` set, waits until the board runs.
  virtual void Arm(int32_t /*wait*/) {}
  // Clears the stop latch alone (the stop request stays).
  virtual void ClearStopLatch() {}
  // Writes 0x104, then 0, to the control register (board bring-up).
  virtual void ResetControl() = 0;
  // Writes test patterns to the control register and reads them back; false with the first
  // pattern that did not read back and what was read (masked with 0xC00F).
  virtual bool TestRegisters(uint32_t* expected, uint32_t* read) = 0;

  int32_t GetStopRequest() const { return stopRequest_.load(); }
  int32_t GetTimeoutFlag() const { return timeoutFlag_.load(); }
  // Written by the inner loops: cleared when a pass starts, then normal or forced.
  int32_t GetTriggerKind() const { return triggerKind_.load(); }
  void SetTriggerKind(int32_t kind) { triggerKind_.store(kind); }
  // Set when an acquisition was started, cleared by the abort; both under the acquisition lock.
  int32_t GetArmedWord() const { return armed_.load(); }
  void SetArmedWord(int32_t on);

  // The memory controllers were set up anew (as when they switch to a simulation): the marks a
  // record leaves go back to those of a new object, the time-out flag (and its control bit) and
  // the trigger kind. The stop request, its latch and the armed word belong to the run control
  // and stay.
  void Reinitialise();
  // Status objects alive.
  static int32_t LiveCount();

 protected:
  std::atomic<int32_t> stopRequest_{0};
  std::atomic<int32_t> timeoutFlag_{0};
  std::atomic<int32_t> triggerKind_{0};
  std::atomic<int32_t> armed_{0};
};

class cHSAcqStatus : public cAcqStatus {
 public:
  // Bit masks of the status and control words.
  static constexpr uint32_t kControlBit0 = 0x1;
  static constexpr uint32_t kControlBit1 = 0x2;
  static constexpr uint32_t kAbort = 0x4;
  static constexpr uint32_t kForceTrigger = 0x8;
  static constexpr uint32_t kBusy = 0x10;
  static constexpr uint32_t kTrigArmed = 0x20;
  static constexpr uint32_t kComplete = 0x80;
  static constexpr uint32_t kArmPulse = 0x100;
  static constexpr uint32_t kRunning = 0x200;
  static constexpr uint32_t kNotQuiet = 0x3200;
  static constexpr uint32_t kTimeout = 0x4000;
  static constexpr uint32_t kTriggerSeen = 0x10000;
  static constexpr uint32_t kBit18 = 0x40000;
  static constexpr uint32_t kControlBit20 = 0x100000;
  // Arm(1) gives up waiting for the board to run after this many polls.
  static constexpr int32_t kArmPolls = 0xFFFF;

  // The registers belong to the board's register map and outlive the status object.
  cHSAcqStatus(cHwReg<unsigned int>* statusReg, cHwReg<unsigned int>* controlReg);

  uint32_t ReadStatus() override;
  bool IsTrigArmed(uint32_t s) override { return (s & kTrigArmed) != 0; }
  bool IsAcqDone(uint32_t s) override;
  bool IsTriggeredNormally(uint32_t s) override { return (s & kForceTrigger) == 0; }
  bool IsAutoTriggered(uint32_t s) override { return (s & kForceTrigger) != 0; }
  bool IsAcqDoneImplicit(uint32_t s) override;
  bool IsRecordComplete(uint32_t s) override;
  bool IsAcqEventPending(uint32_t s) override;
  bool IsTriggerSeen() override { return (ReadStatus() & kTriggerSeen) != 0; }
  bool IsBusy() override { return (ReadStatus() & kBusy) != 0; }
  bool IsQuiet(uint32_t s) override { return (s & kNotQuiet) == 0; }
  bool IsRunning() override;

  void SetStopRequest(int32_t on) override;
  void SetTimeoutBit(int32_t on) override;
  void SetControlBit20(int32_t on) override;
  void ForceTrigger() override;
  void ClearForceTrigger() override;
  void SetControlBit0() override;
  bool ReadBit0() override { return (ReadStatus() & kControlBit0) != 0; }
  bool ReadBit18() override { return (ReadStatus() & kBit18) != 0; }
  void PulseControlBit1() override;
  void Abort() override;
  // A board that does not run after kArmPolls polls is reported and counted (HwTimeoutCount of
  // eHwTimeout::kArm), and the caller goes on as if it ran.
  void Arm(int32_t wait) override;
  void ClearStopLatch() override { stopLatch_.store(0); }
  void ResetControl() override;
  bool TestRegisters(uint32_t* expected, uint32_t* read) override;

  // While set no done test reports completion; set with the stop request, cleared by
  // SetStopRequest(0) and ClearStopLatch.
  int32_t GetStopLatch() const { return stopLatch_.load(); }

 private:
  // control := (status & ~clear) | set, with the lock held by the caller.
  void Modify(uint32_t set, uint32_t clear);
  void WriteControl(uint32_t value);

  cHwReg<unsigned int>* statusReg_;
  cHwReg<unsigned int>* controlReg_;
  std::atomic<int32_t> stopLatch_{0};
};

extern cAcqStatus* g_pAcqStatus;
