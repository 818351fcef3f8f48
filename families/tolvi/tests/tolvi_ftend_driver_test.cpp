/*
 * Checks how the front-end driver turns a wanted voltage range into a gain setting and writes it
 * to the chip. Each test builds a FrontEndRig, which supplies the calibration data, the Pellow
 * chip's registers, a log and the memory controller's table, then hands rig.hw to a driver. Tests
 * edit the calibration in place through rig.Vert(), call the driver, and read the result back from
 * the rig. The last tests load the list of allowed settings, with and without its file.
 */
#include "families/tolvi/tolvi_ftend_driver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "calibration/cal_mgr.h"
#include "families/tolvi/tests/tolvi_front_end_rig.h"
#include "families/tolvi/tolvi_ostrel_mgr.h"
#include "platform/os/vfs.h"
#include "testing/temp_root.h"

namespace {

using namespace Tolvi;
using tolvitest::FrontEndRig;

// An entry with a window of its own (the rest of the gain table is left as it is).
void SetWindow(sTolviVertCal& v, int32_t code, double lo, double hi) {
  // The packed code is taken apart into the three table indices. Only the kSet20 half of the table
  // changes, so a lookup must ask for kSet20 to see the window.
  sTolviGainEntry& e = v.range[GainCodeAtten(code)][cTolviFtEndDriver::kSet20]
                           .gain[GainCodeGain2(code)][GainCodeGain3(code)];
  e.minRange = lo;
  e.maxRange = hi;
}

// A window holds a range only strictly between its ends. If none does, the smallest minimum above
// the range decides, and list order breaks ties: at 2.0, b and c both start at 3, and b comes
// first.
TEST(TolviFtEndDriver, SelectsTheAllowedSetting) {
  const int32_t a = PackGainCode(1, 0, 0), b = PackGainCode(2, 0, 0), c = PackGainCode(3, 0, 0);
  struct sCase {
    const char* what;
    double range;
    int32_t expected;
  };
  // a: (1, 2), b: (3, 4), c: (3, 5); listed a, b, c.
  const sCase cases[] = {
      {"inside a window", 1.5, a},
      {"a window's minimum is no containment: the next minimum above wins", 1.0, b},
      {"the window's maximum is no containment either", 2.0, b},
      {"between windows the smaller minimum wins, the first of equals", 2.5, b},
      {"inside the first window that holds it", 3.5, b},
      {"inside the later window only", 4.5, c},
      {"above every window: code 0", 6.0, 0},
  };
  FrontEndRig rig;
  sTolviVertCal& v = rig.Vert();
  v.scalesToUse[0] = a;
  v.scalesToUse[1] = b;
  v.scalesToUse[2] = c;
  // The end marker closes the list, so slots behind it take no part in the selection.
  v.scalesToUse[3] = cTolviFtEndDriver::kEndOfList;
  SetWindow(v, a, 1, 2);
  SetWindow(v, b, 3, 4);
  SetWindow(v, c, 3, 5);
  cTolviFtEndDriver driver(0, rig.hw);
  for (const sCase& k : cases)
    EXPECT_EQ(driver.SelectGainCode(k.range, cTolviFtEndDriver::kSet20), k.expected) << k.what;
  // b and c still stand in slots 1 and 2, but a marker in slot 0 ends the list before them. The
  // same 1.5 gave a above, so the driver must notice the edit.
  v.scalesToUse[0] = cTolviFtEndDriver::kEndOfList;
  EXPECT_EQ(driver.SelectGainCode(1.5, cTolviFtEndDriver::kSet20), 0) << "an empty list";
}

TEST(TolviFtEndDriver, TheDefaultsProgram200mVPerDivision) {
  FrontEndRig rig;
  cTolviFtEndDriver driver(0, rig.hw);
  driver.SetRange(1.6, 1.0);
  EXPECT_EQ(rig.chip.GetAttenBits(), 4);
  EXPECT_EQ(rig.chip.Get(cPellowChip::kGainStage2), 0);
  EXPECT_EQ(rig.chip.Get(cPellowChip::kGainStage3), 1);
  EXPECT_EQ(rig.chip.Get(cPellowChip::kGainVernier), 14710);
  EXPECT_EQ(driver.GetAttenuatorStep(), 4);
  EXPECT_NEAR(driver.GetEffectiveRange(), 1.6, 1e-12);
  // 1.6 V over 245 codes is about 6.53 mV a code, and a 247.875th of that is about 26.3 uV per
  // sample count.
  EXPECT_NEAR(rig.increment, 1.6 / 245 / 247.875, 1e-12) << "a code's 247.875 sample counts";
  EXPECT_FALSE(rig.Logged("Set Scale Error")) << "the vernier reaches 1.6 V within a step";
  // The default vernier's range curve and its inverse agree.
  const sTolviGainEntry& e = rig.Vert().range[4][cTolviFtEndDriver::kSet20].gain[0][1];
  // rangeEq gives the vernier for a range and invRangeEq the range for a vernier, so 1.3 must come
  // back unchanged. The entry is the one the registers above show: step 4, gains 0 and 1.
  EXPECT_NEAR(EvalCubic(e.invRangeEq, EvalCubic(e.rangeEq, 1.3)), 1.3, 1e-12);
  // Each channel on its own converter: channel 0 uses output 0 only.
  EXPECT_EQ(rig.chip.Get(cPellowChip::kOutputEnable0), 1);
  EXPECT_EQ(rig.chip.Get(cPellowChip::kOutputEnable1), 0);
  // The linearity table went to the memory controller once.
  ASSERT_EQ(rig.table.size(), 256u);
  EXPECT_EQ(rig.table[0], -32736);
  // 247.875 * 255 is 63208.125, which ends at 30472.125; the cast cuts it to 30472.
  EXPECT_EQ(rig.table[255], static_cast<int16_t>(-32736 + 247.875 * 255));
}

TEST(TolviFtEndDriver, ARangeTheVernierCannotReachIsLogged) {
  FrontEndRig rig;
  sTolviVertCal& v = rig.Vert();
  // With a single setting in the list, a range below its window still selects it, through the rule
  // of the next minimum above.
  v.scalesToUse[0] = PackGainCode(0, 3, 3);
  v.scalesToUse[1] = cTolviFtEndDriver::kEndOfList;
  sTolviGainEntry& e = v.range[0][0].gain[3][3];
  const double lo = e.minRange;
  cTolviFtEndDriver driver(0, rig.hw);
  // Below the window the vernier takes its high end, which reaches more than asked.
  driver.SetRange(lo / 2, 1.0);
  EXPECT_EQ(rig.chip.Get(cPellowChip::kGainVernier), cTolviFtEndDriver::kVernierHigh);
  // This must be checked before the second SetRange, which does log the error.
  EXPECT_FALSE(rig.Logged("Set Scale Error"));
  // A curve whose high end falls short: logged, the scaling keeps the range asked for.
  e.invRangeEq[0] = lo / 4;
  e.invRangeEq[1] = 0.0;
  driver.SetRange(lo / 2, 1.0);
  EXPECT_TRUE(rig.Logged("Set Scale Error Range Wanted"));
  EXPECT_DOUBLE_EQ(driver.GetEffectiveRange(), lo / 2);
}

// In mode 1 channels 0 and 2 drive both outputs while channel 1 drives none; channel 3 drives both
// in modes 2 and 4 and none in mode 3. Enables are read after SetRange, the call that has to
// program them.
TEST(TolviFtEndDriver, PathStatesSetTheOutputEnables) {
  struct sCase {
    int32_t channel, flag, mode, e0, e1;
  };
  // Per-chip apply: both; mode 0: each on its own (even channels output 0); pairs by mode.
  const sCase cases[] = {{1, 1, 3, 1, 1}, {1, 0, 0, 0, 1}, {2, 0, 0, 1, 0}, {0, 0, 1, 1, 1},
                         {2, 0, 1, 1, 1}, {1, 0, 1, 0, 0}, {3, 0, 2, 1, 1}, {3, 0, 3, 0, 0}, {3, 0, 4, 1, 1},
                         {1, 0, 7, 0, 0}};
  for (const sCase& c : cases) {
    // A new rig for each case keeps the enables of the case before from passing for this one's.
    FrontEndRig rig(c.channel);
    cTolviOstrelMgr ostrel;
    ostrel.SetPerChipApply(c.flag);
    ostrel.SetInputMode(c.mode);
    ostrel.SetInputFlag(1 - c.flag);  // the interleave switch does not decide the path
    // The rig holds a plain pointer to a local. The driver is declared after the manager and so is
    // destroyed before it.
    rig.hw.ostrel = &ostrel;
    cTolviFtEndDriver driver(c.channel, rig.hw);
    driver.SetRange(1.6, 1.0);
    EXPECT_EQ(rig.chip.Get(cPellowChip::kOutputEnable0), c.e0) << c.channel << " mode " << c.mode;
    EXPECT_EQ(rig.chip.Get(cPellowChip::kOutputEnable1), c.e1) << c.channel << " mode " << c.mode;
  }
}

TEST(TolviFtEndDriver, AManualSettingServesNeighbouringKeys) {
  FrontEndRig rig;
  cTolviFtEndDriver driver(0, rig.hw);
  const int32_t key = driver.SetManualGain(2, 1, 0, 9000);
  const sTolviGainEntry& e = rig.Vert().range[2][0].gain[1][0];
  // The key is the range in steps of 1/125 V (8 mV), cut to a whole number.
  EXPECT_EQ(key, static_cast<int32_t>(EvalCubic(e.invRangeEq, 9000) * 125));
  for (int32_t k : {key - 1, key, key + 1}) {
    // The half puts the range in the middle of key k, so rounding cannot tip it into a neighbour:
    // key 100 gives 0.804 V, and 0.804 * 125 is 100.5, cut to 100.
    const double range = (k + 0.5) / 125.0;
    EXPECT_EQ(driver.SelectGainCode(range, 0), PackGainCode(2, 1, 0)) << k;
    EXPECT_TRUE(driver.CacheUsed());
  }
  // The middle of key + 1: the neighbour gets the manual vernier too, not one computed from the
  // curve.
  driver.SetRange((key + 1.5) / 125.0, 1.0);
  EXPECT_EQ(rig.chip.Get(cPellowChip::kGainVernier), 9000);
  cTolviFtEndDriver other(0, rig.hw);
  other.SetManualGain(2, 1, 0, 9000);
  other.SelectGainCode((key + 2.5) / 125.0, 0);
  EXPECT_FALSE(other.CacheUsed()) << "two keys away";
}

TEST(TolviFtEndDriver, LinearityIsHeldToTheTablesRange) {
  FrontEndRig rig;
  sTolviVertCal& v = rig.Vert();
  // The line is -40000 + 400 * code. Code 0 is raised to -32736, code 100 gives exactly 0, and
  // code 255 would give 62000 but is held to 30720.
  const double linearity[6] = {-40000, 400, 0, 0, 0, 0};
  for (int32_t k = 0; k < 6; ++k) v.linearity[k] = linearity[k];
  cTolviFtEndDriver driver(0, rig.hw);
  driver.LoadLinearityTable();
  ASSERT_EQ(rig.table.size(), 256u);
  EXPECT_EQ(rig.table[0], -32736);
  EXPECT_EQ(rig.table[100], 0);
  EXPECT_EQ(rig.table[255], 30720);
}

class TolviScaleList : public vantor::testing::TempRootTest {
 protected:
  // The folder has to exist before a test calls Write().
  TolviScaleList() { plat::vfs::CreateDirectories(cCalMgr::kCalFolder); }
  void Write(const std::string& text) {
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_TRUE(plat::vfs::ReplaceFileContents(cTolviFtEndDriver::kScaleFile, text));
  }
};

TEST_F(TolviScaleList, DefaultsInOrderWithoutTheFile) {
  FrontEndRig rig;
  cTolviFtEndDriver driver(0, rig.hw);
  driver.LoadScaleList();
  // Attenuator step 0 has six settings and steps 1 to 7 two each, 20 in all, so the end marker
  // sits in slot 20.
  const int32_t expected[] = {
      PackGainCode(0, 2, 2), PackGainCode(0, 3, 3), PackGainCode(0, 3, 1), PackGainCode(0, 1, 3),
      PackGainCode(0, 1, 1), PackGainCode(0, 0, 0), PackGainCode(1, 0, 1), PackGainCode(1, 0, 0),
      PackGainCode(2, 0, 1), PackGainCode(2, 0, 0), PackGainCode(3, 0, 1), PackGainCode(3, 0, 0),
      PackGainCode(4, 0, 1), PackGainCode(4, 0, 0), PackGainCode(5, 0, 1), PackGainCode(5, 0, 0),
      PackGainCode(6, 0, 1), PackGainCode(6, 0, 0), PackGainCode(7, 0, 1), PackGainCode(7, 0, 0)};
  for (size_t i = 0; i < std::size(expected); ++i) EXPECT_EQ(rig.Vert().scalesToUse[i], expected[i]) << i;
  EXPECT_EQ(rig.Vert().scalesToUse[20], -1);
  EXPECT_TRUE(rig.Logged("Loaded 20 Scales to use"));
}

TEST_F(TolviScaleList, BadLinesAreSkippedAndTheListStopsAt127) {
  std::string text = "# atten, gain2, gain3\n1,2,3\n\n4,0\nx,1,1\n# only a comment\n2, 1, 0 # tail\n";
  // With the two good lines above this makes 132 settings: 127 are kept in slots 0 to 126, slot
  // 127 takes the end marker, and 5 are dropped.
  for (int32_t i = 0; i < 130; ++i) text += "3,0,1\n";
  Write(text);
  FrontEndRig rig;
  cTolviFtEndDriver driver(0, rig.hw);
  driver.LoadScaleList();
  const sTolviVertCal& v = rig.Vert();
  EXPECT_EQ(v.scalesToUse[0], PackGainCode(1, 2, 3));
  EXPECT_EQ(v.scalesToUse[1], PackGainCode(2, 1, 0));
  EXPECT_EQ(v.scalesToUse[126], PackGainCode(3, 0, 1));
  EXPECT_EQ(v.scalesToUse[127], -1);
  EXPECT_TRUE(rig.Logged("Loaded 127 Scales to use"));
  EXPECT_TRUE(rig.Logged("5 Scales past the first 127 dropped"));
}

}  // namespace
