#include "families/velmar/velmar_ostrel_mgr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "families/velmar/velmar_cal_block.h"
#include "families/velmar/velmar_ostrel_cal_mgr.h"
#include "hardware/chips/ostrel/ostrel_cal_block.h"
#include "hardware/chips/ostrel/ostrel_chip.h"
#include "hardware/chips/ostrel/ostrel_if.h"
#include "hardware/chips/ostrel/tests/ostrel_fake_bus.h"
#include "hardware/chips/ostrel/tests/ostrel_test_env.h"

namespace velmar_ostrel_mgr_test {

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

// The radix coefficients of the default bit weights: a group's bits add up; the slice offset
// joins the first group from the third on that stays below 2048 with it, and that group only.
TEST(VelmarOstrelRadix, CoefficientsOfTheDefaultWeights) {
  float w[12];
  std::copy(std::begin(kOstrelDefaultRadix.weight), std::end(kOstrelDefaultRadix.weight), w);
  const float offset = kOstrelDefaultRadix.offset;
  struct Case {
    int32_t g, j;
    uint32_t expected;
  };
  const Case cases[] = {
      {0, 0, 0},    {0, 1, 3},    {0, 7, 20},  // 2.7777 + 6.181 + 11.033
      {1, 2, 29},   {1, 4, 46},                // 28.6621, 45.856
      {2, 0, 1028}, {2, 1, 1101},              // the offset in group 2: 1027.862 + 73.381
      {3, 4, 768},  {3, 0, 0},                 // no offset past the group that took it
  };
  for (const Case& c : cases)
    EXPECT_EQ(OstrelRadixCoefficient(w, offset, c.g, c.j), c.expected)
        << c.g << "/" << c.j;
  // A third group too large for the offset passes it to the fourth.
  w[6] = 1200.0f;
  w[9] = w[10] = w[11] = 1.0f;
  EXPECT_EQ(OstrelRadixCoefficient(w, offset, 2, 0), 0u);
  EXPECT_EQ(OstrelRadixCoefficient(w, offset, 3, 0), 1028u);
  // Outside the four groups nothing.
  EXPECT_EQ(OstrelRadixCoefficient(w, offset, 4, 1), 0u);
}

// The block's chip data reach the chip image and go out; the timing comes back from the chip.
TEST_F(VelmarOstrelMgr, ApplyCalPutsTheBlocksDataIntoTheChip) {
  Velmar::cVelmarOstrelMgr mgr;
  g_pOstrelMgr = &mgr;
  cFakeOstrelBus bus;
  cOstrelChip* chip = mgr.CreateChip(1, 0, &bus.data, &bus.addr, &bus.second, nullptr, nullptr,
                                     nullptr, nullptr, nullptr);
  ASSERT_NE(chip, nullptr);
  auto block = std::make_unique<Velmar::sVelmarCalBlock>();
  Velmar::sVelmarVertChanCal& cal = block->vert[1];
  Velmar::cVelmarOstrelCalMgr::SetCalDefaults(cal, true);
  EXPECT_EQ(cal.sliceDac[79][0], 24);
  EXPECT_EQ(cal.sliceDac[79][1], 8);
  EXPECT_EQ(static_cast<int32_t>(cal.thermalTail[1]), -100);
  EXPECT_EQ(cal.termAdj[0], 96u);
  cal.sliceDac[5][0] = 17;
  cal.sliceDac[5][1] = 3;
  cal.globalGainDac[2] = 11;
  bus.log.clear();
  mgr.ApplyCal(1, cal);  // the read-back is checked on the simulated board
  // The 5-bit DAC fields read back signed: their low bits hold the codes.
  EXPECT_EQ(chip->GetSliceGainDac(5) & 0x1F, 17);
  EXPECT_EQ(chip->GetSliceOffsetDac(5) & 0x1F, 3);
  EXPECT_EQ(chip->GetSliceGainDac(6) & 0x1F, 24);
  EXPECT_EQ(chip->GetGlobalGainDac(2), 11);
  EXPECT_EQ(chip->GetRadixCoef(0, 0, 7), 20u);
  EXPECT_EQ(chip->GetRadixCoef(79, 2, 1), 1101u);
  // ROSTEL_CTL out and back, SAMPL_CAL and RADIX_COEFS out.
  for (const char* sent : {"D1", "R1", "D2", "D4"})
    EXPECT_NE(std::find(bus.log.begin(), bus.log.end(), sent), bus.log.end()) << sent;
  // A chip that was not made takes nothing.
  EXPECT_FALSE(mgr.ApplyCal(2, cal));
  EXPECT_FALSE(mgr.ApplyCal(-1, cal));
  g_pOstrelMgr = nullptr;
}

}  // namespace velmar_ostrel_mgr_test
