// The base acquisition interface's data strategies, and what the acquisition answers the signals
// through it and the acquisition status.
#include "acquisition/acq_if.h"

#include <gtest/gtest.h>

#include <typeinfo>

#include "acquisition/acq_signal_neighbours.h"
#include "signals/hw_data_strategy.h"
#include "signals/reducer_strategy.h"

namespace {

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

  cAcqIF acq;
  cHSAcqStatus status;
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

}  // namespace
