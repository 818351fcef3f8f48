// The acquisition status of the Velmar and Tolvi boards: the done tests with the stop latch and
// the armed word, the read-modify-write control bits, the arm and its bounded wait, and the
// register test.
#include "acquisition/acq_status.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "acquisition/hw_faults.h"
#include "acquisition/hw_reg.h"
#include "testing/acq_status_fake.h"
#include "testing/hw_reg_fake.h"

namespace acq_status_test {

// Status and control share one register, so a control write shows at once in the word that the
// status tests read. The order of the members matters: word and status refer to reg, which has to
// be built before them.
struct RecordingStatus {
  fake::RecordingReg reg;
  uint32_t& word = reg.word;
  cHSAcqStatus status{&reg, &reg};
};

const uint32_t kWords[] = {0x0, 0x80, 0x88, 0x280, 0x4080, 0x4288, 0x10080, 0xFFFFFFFF};

// The armed word is set so that 0x280, too, would count as done without the latch. With the latch
// up no word is done, and each one counts as a pending event, even 0x0.
TEST(HSAcqStatus, StopLatchHoldsOffEveryCompletion) {
  fake::MemoryAcqStatus status;
  status.SetArmedWord(1);
  status.SetStopRequest(1);
  EXPECT_EQ(status.GetStopRequest(), 1);
  EXPECT_EQ(status.GetStopLatch(), 1);
  for (uint32_t s : kWords) {
    EXPECT_FALSE(status.IsAcqDone(s)) << std::hex << s;
    EXPECT_FALSE(status.IsAcqDoneImplicit(s)) << std::hex << s;
    EXPECT_TRUE(status.IsAcqEventPending(s)) << std::hex << s;
  }
  // The latch alone can be cleared; clearing the stop request clears both.
  status.ClearStopLatch();
  EXPECT_EQ(status.GetStopRequest(), 1);
  // Done again although the stop request is still 1: the done tests look at the latch, not at the
  // request.
  EXPECT_TRUE(status.IsAcqDone(0x80));
  status.SetStopRequest(1);
  status.SetStopRequest(0);
  EXPECT_EQ(status.GetStopRequest(), 0);
  EXPECT_EQ(status.GetStopLatch(), 0);
  status.SetStopRequest(2);  // only 1 sets it
  EXPECT_EQ(status.GetStopRequest(), 0);
}

TEST(HSAcqStatus, DoneTestsOfAStatusWord) {
  fake::MemoryAcqStatus status;
  // 0x280 is done only with the armed word set, while 0x80 is done without it. Adding 0x4000
  // (time-out) or 0x8 (forced trigger) to a done word keeps done true but turns implicit false and
  // pending true, as 0x4080 and 0x88 show. Bit 0x10000 changes nothing.
  struct Case {
    uint32_t word;
    int32_t armed;
    bool done, implicit, pending;
  } cases[] = {
      {0x280, 0, false, false, false}, {0x280, 1, true, true, false},
      {0x4080, 0, true, false, true},  {0x88, 0, true, false, true},
      {0x80, 0, true, true, false},    {0x4280, 1, true, false, true},
      {0x10080, 0, true, true, false}, {0x0, 1, false, false, false},
  };
  for (const Case& c : cases) {
    status.SetArmedWord(c.armed);
    EXPECT_EQ(status.IsAcqDone(c.word), c.done) << std::hex << c.word << " armed " << c.armed;
    EXPECT_EQ(status.IsAcqDoneImplicit(c.word), c.implicit) << std::hex << c.word;
    EXPECT_EQ(status.IsAcqEventPending(c.word), c.pending) << std::hex << c.word;
  }
  EXPECT_TRUE(status.IsTriggeredNormally(0x80));
  EXPECT_TRUE(status.IsAutoTriggered(0x88));
  EXPECT_TRUE(status.IsTrigArmed(0x20));
  EXPECT_TRUE(status.IsQuiet(0x4CFF));
  EXPECT_FALSE(status.IsQuiet(0x1000));
}

TEST(HSAcqStatus, ControlWritesRewriteTheStatusWord) {
  RecordingStatus r;
  r.word = 0x10080;
  r.status.ForceTrigger();
  r.status.ClearForceTrigger();
  r.status.SetTimeoutBit(1);
  EXPECT_EQ(r.status.GetTimeoutFlag(), 1);
  r.status.SetTimeoutBit(0);
  EXPECT_EQ(r.status.GetTimeoutFlag(), 0);
  r.status.SetControlBit20(1);
  r.status.SetControlBit20(0);
  r.status.SetControlBit0();
  r.status.PulseControlBit1();
  r.status.Abort();
  // The control calls make one write each, except PulseControlBit1 with two (0x10083, 0x10081).
  // Bits that a call does not own survive: 0x10080 stays throughout, and bit 0, once set, is still
  // there in the 0x10085 of the abort.
  const std::vector<uint32_t> want = {0x10088, 0x10080, 0x14080, 0x10080, 0x110080,
                                      0x10080, 0x10081, 0x10083, 0x10081, 0x10085};
  EXPECT_EQ(r.reg.writes, want);
  EXPECT_TRUE(r.status.ReadBit0());
  r.word = 0x40010;
  EXPECT_TRUE(r.status.ReadBit18());
  EXPECT_TRUE(r.status.IsBusy());
  EXPECT_FALSE(r.status.IsTriggerSeen());
}

// Re-initialised, the status keeps no time-out or trigger kind of an earlier record (the time-out
// bit goes off the control word) and keeps what the run control set.
TEST(HSAcqStatus, ReinitialisingClearsTheRecordsMarksAndKeepsTheRunControls) {
  // The two rows have opposite values for time-out, stop and armed word, so each is tried both set
  // and clear.
  struct Case {
    const char* name;
    int32_t timeout, kind, stop, armed;
  } cases[] = {{"a timed-out forced record", 1, cAcqStatus::kTriggerForced, 0, 1},
               {"a normal record while stopping", 0, cAcqStatus::kTriggerNormal, 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingStatus r;
    r.word = 0x80;
    r.status.SetTimeoutBit(c.timeout);
    r.status.SetTriggerKind(c.kind);
    r.status.SetStopRequest(c.stop);
    r.status.SetArmedWord(c.armed);
    r.status.Reinitialise();
    EXPECT_EQ(r.status.GetTimeoutFlag(), 0);
    EXPECT_EQ(r.word & cHSAcqStatus::kTimeout, 0u);
    EXPECT_EQ(r.status.GetTriggerKind(), cAcqStatus::kTriggerNone);
    EXPECT_EQ(r.status.GetStopRequest(), c.stop);
    EXPECT_EQ(r.status.GetStopLatch(), c.stop);
    EXPECT_EQ(r.status.GetArmedWord(), c.armed);
  }
}

TEST(HSAcqStatus, ArmClearsTheAbortAndPulsesTheArmBit) {
  RecordingStatus r;
  // 0x5 holds the abort bit 0x4 and bit 0. Arm first writes 0x101, which drops the abort and
  // raises 0x100, then 0x1, which lowers 0x100 again.
  r.word = 0x5;
  r.status.Arm(0);
  EXPECT_EQ(r.reg.writes, (std::vector<uint32_t>{0x101, 0x1}));
  r.reg.writes.clear();
  const uint64_t before = HwTimeoutCount(eHwTimeout::kArm);
  r.status.Arm(1);  // quiet and neither running nor complete: runs at once
  EXPECT_EQ(r.reg.writes.size(), 2u);
  EXPECT_EQ(HwTimeoutCount(eHwTimeout::kArm), before);
}

TEST(HSAcqStatus, ArmGivesUpOnABoardThatNeverRunsAndCountsIt) {
  RecordingStatus r;
  r.reg.stuckHigh = 0x200;  // running never ends
  // The count belongs to no one object and may already be above zero, so only its rise is
  // compared. Arm returns nothing, which leaves this count as the sign that the wait ran out.
  const uint64_t before = HwTimeoutCount(eHwTimeout::kArm);
  r.reg.reads = 0;
  r.status.Arm(1);
  EXPECT_EQ(HwTimeoutCount(eHwTimeout::kArm), before + 1);
  // Two reads for the pulse, the bounded polls, one for the report.
  EXPECT_EQ(r.reg.reads, 2 + cHSAcqStatus::kArmPolls + 1);
  EXPECT_FALSE(r.status.IsRunning());
}

TEST(HSAcqStatus, RegisterTest) {
  RecordingStatus good;
  good.word = 0x123;
  uint32_t expected = 1, read = 1;
  EXPECT_TRUE(good.status.TestRegisters(&expected, &read));
  EXPECT_EQ(good.reg.writes,
            (std::vector<uint32_t>{0x0, 0x4000, 0x8000, 0x8, 0x4, 0x2, 0x1, 0x123}));
  EXPECT_EQ(good.word, 0x123u) << "the remembered word is written back";

  RecordingStatus stuck;
  stuck.word = 0x123;
  // 0x4000 passes, then 0x8000 reads back as 0 and the test stops there: expected and read name
  // the failing bit, and the remaining patterns and the write-back are skipped.
  stuck.reg.stuckLow = 0x8000;
  EXPECT_FALSE(stuck.status.TestRegisters(&expected, &read));
  EXPECT_EQ(expected, 0x8000u);
  EXPECT_EQ(read, 0x0u);
  EXPECT_EQ(stuck.reg.writes, (std::vector<uint32_t>{0x0, 0x4000, 0x8000}));
  EXPECT_EQ(stuck.word, 0x8000u) << "left at the failing pattern";
}

TEST(HSAcqStatus, ResetControlAndLiveCount) {
  const int32_t before = cAcqStatus::LiveCount();
  {
    RecordingStatus r;
    EXPECT_EQ(cAcqStatus::LiveCount(), before + 1);
    r.word = 0xFF;
    // The two writes ignore the old word 0xFF: 0x104 raises abort and arm together, then 0x0
    // clears the whole word.
    r.status.ResetControl();
    EXPECT_EQ(r.reg.writes, (std::vector<uint32_t>{0x104, 0x0}));
  }
  EXPECT_EQ(cAcqStatus::LiveCount(), before);
}

}  // namespace acq_status_test
