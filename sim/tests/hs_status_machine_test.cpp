#include "sim/hs_status_machine.h"

#include <optional>

#include <gtest/gtest.h>

#include "sim/tests/sim_acq_rig.h"

namespace hs_status_machine_test {

using sim_rig::SimAcqTest;
using Acq = sim::cSimAcquisition;

class HsStatusMachineTest : public SimAcqTest {
 protected:
  void Start() {
    status->Arm(1);
    AllChips(1);
  }
  uint32_t Status() { return status->ReadStatus(); }
};

TEST_F(HsStatusMachineTest, ArmIsQuietUntilTheChipsStart) {
  EXPECT_EQ(Status(), 0u);
  status->Arm(1);
  EXPECT_TRUE(status->IsRunning());  // quiet: Arm(1) returns at once
  EXPECT_EQ(Status() & 0x3200u, 0u);
  ChipControl(0, 5);
  EXPECT_EQ(Status(), 0x200u);
  EXPECT_FALSE(status->IsRunning());  // the board start waits for this
  clock->AdvanceNs(Acq::kPreTriggerNs);
  EXPECT_EQ(Status(), 0x220u);
}

TEST_F(HsStatusMachineTest, ForcedRecordCompletes) {
  Start();
  clock->AdvanceNs(2000);
  status->ForceTrigger();
  EXPECT_EQ(Status(), 0x10238u | 0x10u);  // triggered, busy, force read back
  clock->AdvanceNs(Acq::kBusyNs);
  EXPECT_EQ(Status() & 0x10u, 0u);
  clock->AdvanceNs(Acq::kMinPostTriggerNs);
  EXPECT_EQ(Status(), 0x10088u);
  EXPECT_TRUE(status->IsAcqDone(Status()));
  EXPECT_TRUE(status->IsAutoTriggered(Status()));
  {
    std::lock_guard<std::mutex> hold(Acq().Mutex());
    EXPECT_EQ(Acq().Completed(), 1u);
    EXPECT_EQ(Acq().Forced(), 1u);
  }
  // Forcing again over the complete word writes it back with the force bit.
  status->ForceTrigger();
  EXPECT_EQ(Status(), 0x10088u);
}

TEST_F(HsStatusMachineTest, ForceBeforeThePreTriggerIsInWaitsForIt) {
  Start();
  status->ForceTrigger();
  EXPECT_EQ(Status() & 0x10000u, 0u);
  clock->AdvanceNs(Acq::kPreTriggerNs);
  EXPECT_NE(Status() & 0x10000u, 0u);
}

// The record of the first chips completes before the last chip gets its run code (a slow start):
// that late code starts nothing, so the next arm finds the board quiet and the next record runs
// only once the chips get their codes after it.
TEST_F(HsStatusMachineTest, ARunCodeAfterTheRecordCompletedWaitsForTheNextArm) {
  status->Arm(1);
  for (int32_t chip = 0; chip < 3; ++chip) ChipControl(chip, 1);
  status->ForceTrigger();
  clock->AdvanceNs(Acq::kPreTriggerNs + Acq::kMinPostTriggerNs + Acq::kBusyNs);
  ChipControl(3, 1);
  EXPECT_EQ(Status() & 0x10280u, 0x10080u);
  status->ClearForceTrigger();
  status->Arm(1);
  EXPECT_EQ(Status(), 0u);
  EXPECT_TRUE(status->IsRunning());
  clock->AdvanceNs(5'000'000);
  EXPECT_EQ(Status(), 0u) << "nothing runs before a run code after the arm";
  AllChips(1);
  EXPECT_EQ(Status(), 0x200u);
}

TEST_F(HsStatusMachineTest, NothingCompletesWithoutATrigger) {
  Start();
  clock->AdvanceNs(5'000'000'000);
  EXPECT_EQ(Status(), 0x220u);
  EXPECT_FALSE(status->IsAcqDone(Status()));
}

TEST_F(HsStatusMachineTest, SourceTriggerCompletesTheRecord) {
  sim::cPatternSource::sPattern p;
  p.triggerDelayNs = 5000;
  {
    std::lock_guard<std::mutex> hold(Acq().Mutex());
    Acq().SetSource(std::make_shared<sim::cPatternSource>(p));
  }
  Start();
  clock->AdvanceNs(Acq::kPreTriggerNs + 4999);
  EXPECT_EQ(Status(), 0x220u);
  clock->AdvanceNs(1);
  EXPECT_EQ(Status(), 0x10230u);
  EXPECT_TRUE(status->IsTriggeredNormally(Status()));
  clock->AdvanceNs(Acq::kMinPostTriggerNs);
  EXPECT_EQ(Status(), 0x10080u);
  std::lock_guard<std::mutex> hold(Acq().Mutex());
  EXPECT_EQ(Acq().Completed(), 1u);
  EXPECT_EQ(Acq().Forced(), 0u) << "the signal triggered it";
}

// A poll may wait for the status word's next change only when it is sure: each step of a
// triggered record names the moment the word changes next, exactly; a run that only a write can
// end (no trigger from the source) and an idle board name none.
TEST_F(HsStatusMachineTest, TheNextChangeOfTheStatusIsKnownExactlyOrNotAtAll) {
  sim::cPatternSource::sPattern p;
  p.triggerDelayNs = 5000;
  auto next = [&]() -> std::optional<uint64_t> {
    std::lock_guard<std::mutex> hold(Acq().Mutex());
    const std::optional<uint64_t> at = Acq().NextStatusChangeNs();
    if (!at) return std::nullopt;
    return *at - plat::clock::NowNs();
  };
  EXPECT_EQ(next(), std::nullopt) << "idle";
  Start();
  EXPECT_EQ(next(), Acq::kPreTriggerNs) << "the pre-trigger samples come in";
  clock->AdvanceNs(Acq::kPreTriggerNs);
  EXPECT_EQ(next(), std::nullopt) << "running without a trigger source";
  {
    std::lock_guard<std::mutex> hold(Acq().Mutex());
    Acq().SetSource(std::make_shared<sim::cPatternSource>(p));
  }
  status->Arm(0);  // the chips run on from the run before: the arm starts the next at once
  const uint64_t runNs = plat::clock::NowNs();
  struct sStep {
    uint64_t atNs;  // after the run started
    uint32_t status;
    std::optional<uint64_t> nextInNs;
  };
  const sStep steps[] = {
      {0, 0x200u, Acq::kPreTriggerNs},
      {Acq::kPreTriggerNs, 0x220u, 5000},
      {Acq::kPreTriggerNs + 4000, 0x220u, 1000},
      {Acq::kPreTriggerNs + 5000, 0x10230u, Acq::kBusyNs},
      {Acq::kPreTriggerNs + 5000 + Acq::kMinPostTriggerNs, 0x10080u, std::nullopt},
  };
  for (const sStep& s : steps) {
    SCOPED_TRACE(s.atNs);
    clock->AdvanceNs(runNs + s.atNs - plat::clock::NowNs());
    EXPECT_EQ(Status(), s.status);
    EXPECT_EQ(next(), s.nextInNs);
  }
}

// The master chip's time-out register holds the pre-trigger delay (ticks of 128 ns, plus 5): a
// normal run takes no trigger before it is over and never ends on it; only a raw run (control
// bit 20) ends there, counted as forced. No record reads the force bit unless it was written.
TEST_F(HsStatusMachineTest, TheMasterTimeOutDelaysTheTriggerAndEndsOnlyARawRun) {
  constexpr uint32_t kTicks = 100;  // 12.8 us, past the pre-trigger fill
  constexpr uint64_t kDelayNs = kTicks * Acq::kTimeoutTickNs;
  struct sCase {
    const char* name;
    bool raw;
    std::optional<uint64_t> crossingNs;  // the signal's crossing after the run takes a trigger
    bool completes;
    bool forced;
  };
  const sCase cases[] = {
      {"no signal trigger: never ends", false, std::nullopt, false, false},
      {"signal trigger: taken after the delay", false, 3000, true, false},
      {"raw run: the time-out ends it", true, std::nullopt, true, true},
  };
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.name);
    {
      std::lock_guard<std::mutex> hold(Acq().Mutex());
      sim::cPatternSource::sPattern p;
      p.triggerDelayNs = c.crossingNs;
      Acq().SetSource(std::make_shared<sim::cPatternSource>(p));
      Acq().Chip(0).timeout = kTicks + Acq::kTimeoutExtra;
    }
    status->SetControlBit20(c.raw ? 1 : 0);
    status->ClearForceTrigger();
    const uint64_t forcedBefore = [&] {
      std::lock_guard<std::mutex> hold(Acq().Mutex());
      return Acq().Forced();
    }();
    Start();
    // Until the delay is over the pre-trigger is not in and nothing triggers.
    clock->AdvanceNs(kDelayNs - 1);
    EXPECT_EQ(Status() & (Acq::kPreTriggerIn | Acq::kTriggered), 0u);
    clock->AdvanceNs(1);
    EXPECT_NE(Status() & Acq::kPreTriggerIn, 0u);
    if (c.crossingNs) {
      clock->AdvanceNs(*c.crossingNs);
      EXPECT_NE(Status() & Acq::kTriggered, 0u);
    }
    clock->AdvanceNs(10'000'000);
    const uint32_t s = Status();
    EXPECT_EQ(status->IsAcqDone(s), c.completes);
    EXPECT_FALSE(status->IsAutoTriggered(s));
    if (c.completes) {
      std::lock_guard<std::mutex> hold(Acq().Mutex());
      EXPECT_EQ(Acq().Forced() - forcedBefore, c.forced ? 1u : 0u);
    }
    status->Abort();
    status->Arm(0);
  }
  status->SetControlBit20(0);
}

TEST_F(HsStatusMachineTest, AbortGivesZero) {
  struct sCase {
    const char* name;
    bool bank2;  // stop every chip with ACQ_CTL 4 in bank 2 instead of the abort bit
  };
  for (const sCase& c : {sCase{"abort bit", false}, sCase{"chip stop in bank 2", true}}) {
    SCOPED_TRACE(c.name);
    Start();
    clock->AdvanceNs(2000);
    ASSERT_EQ(Status(), 0x220u);
    if (c.bank2) {
      for (int32_t i = 0; i < 4; ++i) ChipControl(i, 4, true);
    } else {
      status->Abort();
    }
    // The state bits are gone; the abort bit reads back until the next arm clears it.
    EXPECT_EQ(Status(), c.bank2 ? 0u : Acq::kAbort);
    status->Arm(0);
    EXPECT_EQ(Status(), 0u);
  }
}

TEST_F(HsStatusMachineTest, ControlBitsReadBack) {
  for (uint32_t bit : {0x1u, 0x2u, 0x4u, 0x8u, 0x4000u, 0x8000u, 0x100000u}) {
    plat::mmio::Store(reinterpret_cast<volatile uint32_t*>(board + 0x1004), bit);
    EXPECT_EQ(Status(), bit) << std::hex << bit;
    // One pair: the status word reads at either address, the control word writes at either.
    plat::mmio::Store(reinterpret_cast<volatile uint32_t*>(board + 0x1000), 0u);
    EXPECT_EQ(plat::mmio::Load(reinterpret_cast<volatile uint32_t*>(board + 0x1004)), 0u);
  }
  for (uint32_t bit : {0x10u, 0x20u, 0x80u, 0x200u, 0x10000u, 0x40000u}) {
    plat::mmio::Store(reinterpret_cast<volatile uint32_t*>(board + 0x1004), bit);
    EXPECT_EQ(Status(), 0u) << std::hex << bit;
  }
}

TEST_F(HsStatusMachineTest, TheInstrumentsRegisterTestPasses) {
  // Idle, and again over a completed record: every pattern reads back and the word before the
  // test is written back.
  for (bool afterRecord : {false, true}) {
    SCOPED_TRACE(afterRecord ? "after a record" : "idle");
    if (afterRecord) {
      Start();
      status->ForceTrigger();
      clock->AdvanceNs(Acq::kPreTriggerNs + Acq::kMinPostTriggerNs + Acq::kBusyNs);
    }
    const uint32_t before = Status();
    uint32_t expected = 0, read = 0;
    EXPECT_TRUE(status->TestRegisters(&expected, &read)) << std::hex << expected << " " << read;
    EXPECT_EQ(Status() & Acq::kReadBack, before & Acq::kReadBack);
  }
}

TEST_F(HsStatusMachineTest, AnotherHandlerCannotTakeThePair) {
  struct sNull : sim::cBoardRegisterHandler {
    uint32_t Read(uint32_t, uint32_t, sim::cBoardAccess&) override { return 0; }
    void Write(uint32_t, uint32_t, uint32_t, sim::cBoardAccess&) override {}
  };
  auto& b = device->AcquisitionBoard();
  EXPECT_FALSE(b.AddHandler(0x1004, 0x1008, std::make_shared<sNull>()));
  EXPECT_FALSE(b.AddHandler(0x20, 0x20, std::make_shared<sNull>()));  // the timer's own
  EXPECT_FALSE(b.AddHandler(0xFFFC, 0x10000, std::make_shared<sNull>()));
  EXPECT_TRUE(b.AddHandler(0x2000, 0x2000, std::make_shared<sNull>()));
}

}  // namespace hs_status_machine_test

namespace hs_status_machine_pause_test {

struct sNoWords final : sim::cBoardAccess {
  uint32_t Word(uint32_t) const override { return 0; }
  void SetWord(uint32_t, uint32_t) override {}
};

// On the host's clock an idle board (no change known ahead) answers a poll that keeps reading the
// same word at once for a while, then after a pause; a new word answers at once again.
TEST(HsStatusMachinePause, AQuietPollPausesUntilTheWordChanges) {
  using Machine = sim::cHsStatusMachine;
  sim::cSimAcquisition acq;
  Machine machine(acq);
  sNoWords words;
  machine.Read(Machine::kRegStatus, 0, words);
  for (uint32_t i = 0; i < Machine::kQuietReadsBeforePause; ++i)
    ASSERT_EQ(machine.ReadDelayNs(Machine::kRegStatus), 0u) << "read " << i;
  EXPECT_EQ(machine.ReadDelayNs(Machine::kRegStatus), Machine::kQuietReadPauseNs);
  machine.Write(Machine::kRegControl, sim::cSimAcquisition::kAbort, 0, words);
  EXPECT_EQ(machine.ReadDelayNs(Machine::kRegStatus), 0u) << "the abort bit reads back";
  machine.Read(Machine::kRegStatus, 0, words);
  EXPECT_EQ(machine.ReadDelayNs(Machine::kRegStatus), 0u) << "the count starts again";
}

}  // namespace hs_status_machine_pause_test
