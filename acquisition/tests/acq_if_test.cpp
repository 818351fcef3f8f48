// The base acquisition interface's data strategies, and what the acquisition answers the signals
// through it and the acquisition status.
#include "acquisition/acq_if.h"

#include <gtest/gtest.h>

#include <typeinfo>

#include "acquisition/acq_factory.h"
#include "acquisition/acq_signal_neighbours.h"
#include "acquisition/hw_reg.h"
#include "signals/hw_data_strategy.h"
#include "signals/reducer_strategy.h"
#include "testing/acq_status_fake.h"

namespace acq_if_test {

TEST(AcqIFStrategies, HardwareOrSoftwareReducer) {
  cAcqIF acq;
  auto hw = acq.CreateDataStrategy(1);
  auto sw = acq.CreateDataStrategy(0);
  ASSERT_NE(hw, nullptr);
  ASSERT_NE(sw, nullptr);
  EXPECT_EQ(typeid(*hw), typeid(cHwDataStrategy));
  EXPECT_NE(dynamic_cast<cSWReducerDataStrategy*>(sw.get()), nullptr);
}

TEST(AcqSignalNeighbours, AnswerThroughTheFamilyObjectsWhileTheyExist) {
  cAcqSignalNeighbours answers;
  // Before the family's objects are made: no strategy, and a stop request goes nowhere.
  EXPECT_EQ(answers.CreateDataStrategy(1), nullptr);
  answers.RequestStop();
  EXPECT_EQ(answers.FixedDigitalDepth(), cAcquisitionNeighbours::kDefaultFixedDigitalDepth);

  cAcqIF acq;
  fake::MemoryAcqStatus status;
  g_pAcqIF = &acq;
  g_pAcqStatus = &status;
  auto hw = answers.CreateDataStrategy(1);
  ASSERT_NE(hw, nullptr);
  EXPECT_EQ(typeid(*hw), typeid(cHwDataStrategy));
  EXPECT_NE(dynamic_cast<cSWReducerDataStrategy*>(answers.CreateDataStrategy(0).get()), nullptr);
  EXPECT_EQ(status.GetStopRequest(), 0);
  answers.RequestStop();
  EXPECT_EQ(status.GetStopRequest(), 1);
  g_pAcqIF = nullptr;
  g_pAcqStatus = nullptr;
}

TEST(HwObj, RegisterListByKey) {
  alignas(4) uint32_t window[8] = {};
  cHwObj hw;
  EXPECT_EQ(hw.FindReg(0), nullptr) << "empty list";
  hw.SetWindowBase(window);
  cHwReg<unsigned int>* first = hw.AddReg(8);
  cHwReg<unsigned int>* second = hw.AddReg(8);
  hw.AddReg(4)->Write(7);
  EXPECT_EQ(window[1], 7u) << "at window base + offset";
  EXPECT_EQ(hw.RegCount(), 3u) << "a key added twice has two entries";
  EXPECT_NE(first, second);
  EXPECT_EQ(hw.FindReg(8), first) << "the first entry wins";
  EXPECT_EQ(hw.FindReg(12), nullptr);
  hw.ClearRegs();
  EXPECT_EQ(hw.RegCount(), 0u);
  EXPECT_EQ(hw.FindReg(8), nullptr);

  EXPECT_TRUE(IsDigitalChannelId(4));
  EXPECT_TRUE(IsDigitalChannelId(35));
  EXPECT_FALSE(IsDigitalChannelId(3));
  EXPECT_FALSE(IsDigitalChannelId(36));
}

// Without a family the status stands on ordinary memory: it arms at once and reads back what
// its control writes left.
TEST(AcqObjects, BaseStatusReadsBackItsControlWord) {
  CreateAcqObjects(21);
  ASSERT_NE(g_pAcqStatus, nullptr);
  EXPECT_EQ(g_pAcqStatus->ReadStatus(), 0u);
  EXPECT_TRUE(g_pAcqStatus->IsRunning());
  g_pAcqStatus->Arm(1);
  g_pAcqStatus->ForceTrigger();
  EXPECT_EQ(g_pAcqStatus->ReadStatus(), 0x8u);
  uint32_t expected = 0, read = 0;
  EXPECT_TRUE(g_pAcqStatus->TestRegisters(&expected, &read));
  DeleteAcqObjects();
  EXPECT_EQ(g_pAcqStatus, nullptr);
  EXPECT_EQ(g_pHwObj, nullptr);
}

}  // namespace acq_if_test
