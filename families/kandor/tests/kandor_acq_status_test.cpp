// The Kandor acquisition status: the done tests by status word, arm, reset, the register test
// (which gives the register its value back also when it fails) and the arm field by hardware.
#include "families/kandor/kandor_acq_status.h"

#include <gtest/gtest.h>

#include <vector>

#include "families/kandor/tests/kandor_test_window.h"
#include "hardware/memctl/sim/quillon_sim_client.h"

namespace kandor_acq_status_test {

using namespace Kandor;

// A simulator that keeps the one register in a word, records the writes, counts the reads and
// can hold bits clear on read.
class WordSim : public cQuillonSimClient {
 public:
  // Bits in stuckLow read as 0 but stay in word, so a test can tell what was written from what a
  // read gives back. With word 0x4000 and stuckLow 0x4000 the read returns 0 while word keeps
  // 0x4000.
  uint32_t ReadRegister(uint32_t, uint32_t address) override {
    ++reads;
    lastAddress = address;
    return word & ~stuckLow;
  }
  void WriteRegister(uint32_t, uint32_t address, uint32_t value) override {
    lastAddress = address;
    writes.push_back(value);
    word = value;
  }
  uint32_t word = 0, stuckLow = 0, lastAddress = 0;
  int reads = 0;
  std::vector<uint32_t> writes;
};

// One status object on a memory map and a simulator. The destructor's body runs before the members
// are destroyed, so map and sim still exist while DeleteAcqStatus works; status is a plain pointer
// that this call makes invalid.
struct Status {
  explicit Status(bool hw = true) : map(1) {
    CreateAcqStatus(map.Base(), hw, &sim);
    status = g_pKandorAcqStatus;
  }
  ~Status() { DeleteAcqStatus(); }
  kandor_test::Map map;
  WordSim sim;
  cKandorAcqStatus* status;
};

// Each row gives a status word, the armed word, the stop request and the two expected answers. Bit
// 0x80 is needed for done; 0x200 blocks it unless the armed word is 1, so 0x280 changes from not
// done to done. Bits 0x4000 and 0x8 spoil only the implicit test, and a stop request makes both
// false.
TEST(KandorAcqStatus, DoneTestsByStatusWord) {
  struct Case {
    uint32_t s;
    bool override, stop;
    bool done, implicitDone;
  };
  const Case cases[] = {
      {0x80, false, false, true, true},     {0x280, false, false, false, false},
      {0x280, true, false, true, true},     {0x4080, false, false, true, false},
      {0x4080, true, false, true, false},   {0x208, true, false, false, false},
      {0x88, true, false, true, false},     {0x80, false, true, false, false},
      {0x280, true, true, false, false},
  };
  Status st;
  for (const Case& c : cases) {
    // Both settings are written for every row, because the status object is shared and would
    // otherwise carry over the previous row's values.
    st.status->SetArmedWord(c.override ? 1 : 0);
    st.status->SetStopRequest(c.stop ? 1 : 0);
    EXPECT_EQ(st.status->IsAcqDone(c.s), c.done) << std::hex << c.s << " " << c.override;
    EXPECT_EQ(st.status->IsAcqDoneImplicit(c.s), c.implicitDone) << std::hex << c.s << " "
                                                                  << c.override;
  }
  // The last row leaves the stop request at 1; it is cleared so that the answers below come from
  // the status word alone. Either 0x4000 or 0x8 is enough for stopped.
  st.status->SetStopRequest(0);
  EXPECT_TRUE(st.status->IsStopped(0x4000));
  EXPECT_TRUE(st.status->IsStopped(0x8));
  EXPECT_FALSE(st.status->IsStopped(0x80));
}

TEST(KandorAcqStatus, ArmResetAndTheBoundedWait) {
  Status st;
  st.status->UseSimulatedRegister();
  // Arm(0) keeps the other bits: 0x3205 loses 0x4 and gains 0x100, which gives 0x3301 in a single
  // write.
  st.sim.word = 0x3205;
  st.status->Arm(0);
  EXPECT_EQ(st.sim.writes, (std::vector<uint32_t>{0x3301}));
  EXPECT_EQ(st.sim.lastAddress, kRegAcqStatus + cKandorAcqStatus::kSimOffset);

  // The count restarts because the first Arm has read the register too. One read comes on top of
  // the polls, hence 1 + kArmPolls here and 2 when the first poll already finds the register idle.
  st.sim.reads = 0;
  st.status->Arm(1);  // never idle: 0x1000 stays
  EXPECT_EQ(st.sim.reads, 1 + cKandorAcqStatus::kArmPolls);
  st.sim.word = 0;
  st.sim.reads = 0;
  st.status->Arm(1);  // idle at the first poll
  EXPECT_EQ(st.sim.reads, 2);

  st.sim.writes.clear();
  // None of the bits of 0x55 turn up in the two writes, so Reset writes fixed words and does not
  // merge them with the old value.
  st.sim.word = 0x55;
  EXPECT_EQ(st.status->Reset(), 0u);
  EXPECT_EQ(st.sim.writes, (std::vector<uint32_t>{0x104, 0}));

  st.status->UseHardwareRegister();
  st.status->Abort();
  EXPECT_EQ(st.map.acq.U32(kRegAcqStatus), 0x4u);
}

TEST(KandorAcqStatus, TheRegisterTestGivesTheRegisterItsValueBack) {
  Status st;
  // Both start at 1, a value the failing run must replace: it reports the pattern 0x4000 and the 0
  // it read back.
  uint32_t pattern = 1, value = 1;
  st.map.acq.bytes[kRegAcqStatus] = 0x23;
  EXPECT_TRUE(st.status->RegisterTest(&pattern, &value));
  EXPECT_EQ(st.map.acq.U32(kRegAcqStatus), 0x23u);

  st.status->UseSimulatedRegister();
  st.sim.word = 0x23;
  // Pattern 0 still reads back correctly with this bit held low; 0x4000 is the first to fail. The
  // third write is the saved 0x23, not another pattern.
  st.sim.stuckLow = 0x4000;
  EXPECT_FALSE(st.status->RegisterTest(&pattern, &value));
  EXPECT_EQ(pattern, 0x4000u);
  EXPECT_EQ(value, 0u);
  EXPECT_EQ(st.sim.writes, (std::vector<uint32_t>{0x0, 0x4000, 0x23}));
  EXPECT_EQ(st.sim.word, 0x23u) << "the failing pattern does not stay";
}

TEST(KandorAcqStatus, TheArmFieldNeedsTheHardware) {
  {
    Status st(true);
    ASSERT_NE(st.status->ArmField(), nullptr);
    st.status->SetControlBit20(1);
    EXPECT_EQ(st.map.acq.U32(kRegControlFields), kFieldArm);
  }
  {
    // Without hardware the control bit goes nowhere and the timeout bit lands in a word of the
    // object's own, so both registers in the map must stay 0.
    Status st(false);
    EXPECT_EQ(st.status->ArmField(), nullptr);
    st.status->SetControlBit20(1);
    EXPECT_EQ(st.map.acq.U32(kRegControlFields), 0u);
    st.status->SetTimeoutBit(1);
    EXPECT_EQ(st.status->ReadStatus(), cKandorAcqStatus::kSoftwareMode) << "a plain word";
    EXPECT_EQ(st.map.acq.U32(kRegAcqStatus), 0u);
  }
  // Taken after the two scopes above have closed, so their objects are no longer counted.
  const int32_t before = cKandorAcqStatus::InstanceCount();
  {
    Status st;
    EXPECT_EQ(cKandorAcqStatus::InstanceCount(), before + 1);
    EXPECT_EQ(g_pAcqStatus, st.status);
  }
  EXPECT_EQ(cKandorAcqStatus::InstanceCount(), before);
  EXPECT_EQ(g_pAcqStatus, nullptr);
}

}  // namespace kandor_acq_status_test
