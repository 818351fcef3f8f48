/*
 * Checks the fixed tables, limits and code ranges the Tolvi acquisition interface answers with,
 * along with the filter choice and key mapping used beside it. Most tests build their own
 * interface object and only read from it. The calibration mode choices and g_InstrumentInfo are
 * shared by the whole process, however, so the tests that change them set the state they need
 * first.
 */
#include "families/tolvi/tolvi_acq_if.h"

#include <gtest/gtest.h>

#include <string>

#include "acquisition/front_end.h"
#include "acquisition/panel_key_map.h"
#include "core/instrument_info.h"
#include "families/velmar/velmar_acq_if.h"

namespace {

using namespace Tolvi;

TEST(TolviAcqIF, AnswersTheBoardsTablesAndLimits) {
  cTolviAcqIF acqIF;
  const int32_t* depths = nullptr;
  int32_t count = 0;
  acqIF.GetMemoryDepthTable(&depths, &count);
  // An assertion that ends the test, because the lines below index the table up to entry 27.
  ASSERT_EQ(count, 28);
  EXPECT_EQ(depths[20], 1025000);
  EXPECT_EQ(depths[22], 2050000);
  EXPECT_EQ(depths[27], 33554432);
  for (int32_t i = 1; i < count; ++i) EXPECT_LT(depths[i - 1], depths[i]) << i;
  EXPECT_EQ(acqIF.GetMaxMemoryDepth(), 32800000);
  EXPECT_EQ(acqIF.GetFixedDigitalDepth(), 262144);
  EXPECT_EQ(acqIF.GetMaxAcqDepth(), 33554432);
  EXPECT_EQ(acqIF.GetMaxDisplayDepth(), 67108864);
  sOffsetLimits skew;
  acqIF.GetSkewLimits(&skew);
  // The limits hold float values widened to double. The nearest float to -5e-5 differs from the
  // double by far more than this comparison allows, so the expected value needs the same widening.
  EXPECT_DOUBLE_EQ(skew.low, static_cast<double>(-5e-5f));
  EXPECT_DOUBLE_EQ(skew.high, static_cast<double>(1.5e-4f));
  const sPositionLimits position = acqIF.GetPositionLimits();
  EXPECT_EQ(position.min, -200.0);
  EXPECT_EQ(position.resolution, 1e-12);
}

TEST(TolviAcqIF, CorrectionFilterByTheIntervalRatio) {
  struct sCase {
    double ratio;
    int32_t filter;
  };
  // Each pair sits on both sides of a limit: 4.001, 2.001 and 1.001 still belong to the higher
  // filter number, and a ratio just above goes to the lower one.
  const sCase cases[] = {{4.0011, 0}, {4.001, 1}, {2.0011, 1}, {2.001, 2},
                         {1.0011, 2}, {1.001, 3}, {0.5, 3}};
  for (const auto& c : cases) EXPECT_EQ(Velmar::CorrectionFilterForRatio(c.ratio), c.filter) << c.ratio;
}

TEST(TolviAcqIF, PanelCodes) {
  cTolviAcqIF acqIF;
  // These codes and the accepted ones below mark the ends of the ranges: 0 to 31, 64 to 255 and
  // 512 to 527 pass, while 32 to 63, 256 to 511 and 528 do not.
  for (uint32_t code : {32u, 528u, 63u, 256u, 511u})
    EXPECT_FALSE(acqIF.IsValidPanelCode(code)) << code;
  for (uint32_t code : {0u, 31u, 64u, 255u, 512u, 527u}) EXPECT_TRUE(acqIF.IsValidPanelCode(code)) << code;
  struct sCase {
    uint32_t code, mapped;
  };
  // Codes without an entry in the key map, such as 0x25 and 0x300, come back unchanged.
  const sCase cases[] = {{0x0D, 0x1D}, {0x14, 0x204}, {0x25, 0x25}, {0x0B, 0x13}, {0x300, 0x300}};
  for (const auto& c : cases) EXPECT_EQ(MapKandorKeyCode(c.code, true), c.mapped) << c.code;
  EXPECT_EQ(MapKandorKeyCode(0x0D, false), 0x0Du) << "without the Kandor key map";
}

TEST(TolviAcqIF, ExtendedCalibrationModesComeAndGo) {
  cTolviAcqIF acqIF;
  acqIF.SetExtendedFeatures(0);
  // Without the extended features modes 3 to 10 are gone, and 0 to 2, 11 and 12 stay. Switching
  // the features on again brings all 13 back, which also leaves the shared choices complete.
  for (int32_t mode = 0; mode < 13; ++mode)
    EXPECT_EQ(CalSignalModeChoices().Test(mode), mode < 3 || mode > 10) << mode;
  acqIF.SetExtendedFeatures(1);
  for (int32_t mode = 0; mode < 13; ++mode) EXPECT_TRUE(CalSignalModeChoices().Test(mode)) << mode;
}

TEST(TolviAcqIF, FrontEndRegisterFilesRefuseABadChannelOrPath) {
  cTolviAcqIF acqIF;
  const char* missing = "C:\\scope\\temp\\no such folder\\pellow.txt";
  const char* none = nullptr;
  struct sCase {
    intptr_t channel;
    const char* const* path;
  };
  // The path travels as the address of a char pointer cast to an integer. The rows cover channels
  // -1 and 4, a valid channel with a file that cannot be opened, a null string and a null address;
  // each must give a nonzero answer both for reading and for writing.
  const sCase cases[] = {{-1, &missing}, {4, &missing}, {0, &missing}, {3, &none}, {1, nullptr}};
  for (const auto& c : cases) {
    EXPECT_NE(acqIF.ReadFrontEndReg(0, c.channel, reinterpret_cast<intptr_t>(c.path)), 0)
        << c.channel;
    EXPECT_NE(acqIF.WriteFrontEndReg(0, c.channel, reinterpret_cast<intptr_t>(c.path)), 0)
        << c.channel;
  }
}

}  // namespace

namespace {

// On the whole board every input's controller is claimed; without it none.
TEST(TolviAcqIF, TheBoardClaimsTheControllersOfAllFourInputs) {
  struct sCase {
    bool board;
    bool claimed;
  };
  for (const sCase c : {sCase{true, true}, sCase{false, false}}) {
    // The presence flags are global, so they are cleared before each case; otherwise the claims of
    // the first would show up in the second.
    g_InstrumentInfo.ClearHwPresent();
    if (c.board) g_InstrumentInfo.SetHwPresent(cInstrumentInfo::kAllHwPresent);
    // The interface is a temporary that is gone after this statement, while its claims remain in
    // g_InstrumentInfo for the checks below.
    Tolvi::cTolviAcqIF().Init();
    for (int32_t chip = 0; chip < 4; ++chip)
      EXPECT_EQ(g_InstrumentInfo.IsHwPresent(chip), c.claimed) << "board " << c.board << " chip " << chip;
  }
  // Leaves no claimed hardware behind for tests that run later in the same process.
  g_InstrumentInfo.ClearHwPresent();
}

}  // namespace
