#include "sim/roll_ring.h"

#include <gtest/gtest.h>

#include <mutex>

#include "sim/tests/sim_acq_rig.h"

namespace roll_ring_test {

using sim_rig::SimAcqTest;
using Acq = sim::cSimAcquisition;

// The controllers' write-segment register (8 bits, host byte 294 ^ 3), written directly.
constexpr uint32_t kWriteSegmentHost = 294 ^ 3;
// The compressor interval (32 bits at 8): 20000 x 0.5 ns, a stored sample every 10 us.
constexpr uint32_t kIntervalHost = 8;
constexpr uint32_t kInterval = 20000;
constexpr uint64_t kSampleNs = 10'000;
constexpr uint8_t kRingCode = 10;  // 2^20 addresses

class RollRingTest : public SimAcqTest {
 protected:
  void Program(bool roll) {
    for (uint8_t* chip : chips) {
      plat::mmio::Store(reinterpret_cast<volatile uint32_t*>(chip + kIntervalHost), kInterval);
      plat::mmio::Store(chip + kWriteSegmentHost,
                        static_cast<uint8_t>(kRingCode | (roll ? sim::kRollOption : 0)));
    }
  }
  void Start() {
    status->Arm(1);
    AllChips(1);
  }
  uint32_t WriteAddress(int32_t chip) { return TriggerAddress(chip, 96); }
};

// While the roll option is set (on the Velmar board the rig simulates, as on every board) a run
// takes no trigger: the record counts as complete once the pre-trigger samples are in, the chips'
// write addresses move on with the clock (an arm does not restart them) and every address holds
// the newest sample written there; an abort freezes the rings.
TEST_F(RollRingTest, TheRingsRollOnWithTheClockUntilTheRunIsAborted) {
  Program(true);
  Start();
  EXPECT_EQ(status->ReadStatus() & 0x280u, 0x200u) << "pre-trigger samples not in yet";
  clock->AdvanceNs(Acq::kPreTriggerNs);
  const uint32_t s = status->ReadStatus();
  EXPECT_TRUE(status->IsAcqDoneImplicit(s)) << std::hex << s;
  status->ForceTrigger();  // a force is no trigger here
  status->ClearForceTrigger();
  const uint32_t first = WriteAddress(0);
  clock->AdvanceNs(100 * kSampleNs);
  EXPECT_EQ(WriteAddress(0), first + 100);
  EXPECT_EQ(WriteAddress(2), WriteAddress(0)) << "every controller rolls";
  // The cycle arms between its roll passes: the status reads armed (the arm's wait for it ends
  // at once) until the controllers get their run codes again, and the rings roll on throughout.
  status->Arm(1);
  EXPECT_TRUE(status->IsRunning()) << std::hex << status->ReadStatus();
  EXPECT_FALSE(status->IsAcqDoneImplicit(status->ReadStatus()));
  clock->AdvanceNs(kSampleNs);
  EXPECT_EQ(WriteAddress(0), first + 101) << "the arm left the rings rolling";
  AllChips(1);
  EXPECT_TRUE(status->IsAcqDoneImplicit(status->ReadStatus()));
  EXPECT_EQ(WriteAddress(0), first + 101) << "the run codes did not start the rings afresh";
  {
    std::lock_guard<std::mutex> hold(Acq().Mutex());
    const Acq::sSegment seg = Acq().Segment(0);
    EXPECT_TRUE(seg.rolling);
    // The newest sample sits at the write address, the one before it a sample earlier.
    const uint64_t w = seg.AddressRegister();
    EXPECT_EQ(seg.IndexOf(w), static_cast<int64_t>(seg.postSamples));
    EXPECT_EQ(seg.IndexOf(w - 1) + 1, seg.IndexOf(w));
    EXPECT_FALSE(seg.Holds(w + 1)) << "the ring has not come round yet";
    EXPECT_EQ(Acq().Completed(), 0u);
  }
  status->Abort();
  const uint32_t stopped = WriteAddress(0);
  clock->AdvanceNs(100 * kSampleNs);
  EXPECT_EQ(WriteAddress(0), stopped);
}

// After a whole ring the addresses hold the last lap; without the roll option a run is the
// usual triggered record.
TEST_F(RollRingTest, ALapOverwritesTheRingAndWithoutTheOptionRecordsComplete) {
  Program(true);
  Start();
  constexpr uint64_t kRing = uint64_t{1} << 20;
  clock->AdvanceNs((kRing + 5) * kSampleNs);
  {
    std::lock_guard<std::mutex> hold(Acq().Mutex());
    const Acq::sSegment seg = Acq().Segment(0);
    EXPECT_TRUE(seg.Holds(seg.AddressRegister() + 1));
    EXPECT_EQ(seg.IndexOf(seg.AddressRegister() + 1), seg.IndexOf(seg.AddressRegister()) - static_cast<int64_t>(kRing) + 1);
  }
  status->Abort();
  Program(false);
  Start();
  clock->AdvanceNs(2 * Acq::kPreTriggerNs);
  status->ForceTrigger();
  clock->AdvanceNs(Acq::kBusyNs + Acq::kMinPostTriggerNs);
  EXPECT_TRUE(status->IsAcqDone(status->ReadStatus()));
  std::lock_guard<std::mutex> hold(Acq().Mutex());
  EXPECT_EQ(Acq().Completed(), 1u);
  EXPECT_FALSE(Acq().Segment(0).rolling);
}

}  // namespace roll_ring_test
