#include "families/velmar/velmar_ostrel_mgr.h"

#include <gtest/gtest.h>

#include "hardware/chips/ostrel/ostrel_chip.h"
#include "hardware/chips/ostrel/ostrel_if.h"
#include "hardware/chips/ostrel/tests/ostrel_fake_bus.h"
#include "hardware/chips/ostrel/tests/ostrel_test_env.h"

namespace {

class VelmarOstrelMgr : public cOstrelTestEnv {};

TEST_F(VelmarOstrelMgr, MakesFourChipsServingTheirChannels) {
  Velmar::cVelmarOstrelMgr mgr;
  g_pOstrelMgr = &mgr;
  cFakeOstrelBus bus;
  for (int32_t n = 0; n < 4; ++n)
    ASSERT_NE(mgr.CreateChip(n, 0, &bus.data, &bus.addr, &bus.second, nullptr, nullptr, nullptr,
                             nullptr, nullptr),
              nullptr);
  EXPECT_EQ(mgr.CreateChip(4, 0, &bus.data, &bus.addr, &bus.second, nullptr, nullptr, nullptr,
                           nullptr, nullptr),
            nullptr);
  for (int32_t c = 0; c < 6; ++c)
    EXPECT_EQ(mgr.GetChipForChannel(c), mgr.GetChip(c >= 1 && c <= 3 ? c : 0)) << c;
  EXPECT_EQ(mgr.GetInterface(2)->GetChipIndex(), 2);
  EXPECT_NE(mgr.GetCalMgr(3), nullptr);
  EXPECT_EQ(mgr.IsSpare(), 0);
  // The Velmar chips carry the front-end fields; programming them restarts the clocks through
  // the memory controllers without a board.
  mgr.ProgramAllChips();
  EXPECT_EQ(mgr.GetChip(1)->GetRostelMode(), 1);
  g_pOstrelMgr = nullptr;
}

}  // namespace
