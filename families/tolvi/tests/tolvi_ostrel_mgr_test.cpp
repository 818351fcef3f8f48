#include "families/tolvi/tolvi_ostrel_mgr.h"

#include <gtest/gtest.h>

#include "acquisition/shift_reg.h"
#include "hardware/chips/ostrel/ostrel_chip.h"
#include "hardware/chips/ostrel/tests/ostrel_fake_bus.h"
#include "hardware/chips/ostrel/tests/ostrel_test_env.h"

namespace {

class TolviOstrelMgr : public cOstrelTestEnv {};

TEST_F(TolviOstrelMgr, HoldsItsInputHooksAndGivesTheChipsNoScanOutput) {
  UseModel(kTolviModel);
  Tolvi::cTolviOstrelMgr mgr;
  cFakeOstrelBus bus, scan;
  cOstrelChip* chip = mgr.CreateChip(1, 0, &bus.data, &bus.addr, &scan.second, nullptr, nullptr,
                                     nullptr, nullptr, nullptr);
  ASSERT_NE(chip, nullptr);
  EXPECT_EQ(mgr.GetChipForChannel(1), chip);
  scan.log.clear();
  chip->GetChain(kOstrelRsScan)->Send();
  EXPECT_TRUE(scan.log.empty());
  EXPECT_FALSE(chip->SetRostelMode(1));  // the Tolvi chip has no front-end fields
  mgr.SetInputMode(2);
  mgr.SetInputFlag(1);
  EXPECT_EQ(mgr.GetInputMode(), 2);
  EXPECT_EQ(mgr.GetInputFlag(), 1);
}

}  // namespace
