/*
 * Checks the board's depth, rate and type answers against literal values, then runs the register
 * map over plain memory in place of the board. The fixture's Build makes registers, fields, DACs
 * and serial outputs in that order for a chosen revision. The tests then either write through a
 * field and look at the word that lands in the window, or ask which lookups return null for that
 * revision.
 */
#include "families/tolvi/tolvi_reg_map.h"

#include <gtest/gtest.h>

#include <vector>

#include "acquisition/acq_if.h"
#include "acquisition/dac.h"
#include "acquisition/serial_out.h"
#include "families/tolvi/tolvi_acq_hw_vars.h"

namespace {

using namespace Tolvi;

TEST(TolviAcqHwVars, AnswersTheBoardsDepthsRatesAndTypes) {
  cTolviAcqHwVars vars;
  int32_t out = -1;
  struct sDepthCase {
    int32_t flag, kind, mode, depth;
  };
  // Out-of-range arguments are clamped: {0, -1, 9} takes the last mode row and the kind-0 column,
  // 32800000, while kind 5 in mode 1 counts as kind 1 and gives 1048576.
  const sDepthCase depths[] = {{0, 5, 1, 1048576},  {1, 0, 0, 32800000}, {0, 0, 1, 32800000},
                               {0, 0, 0, 1025000},  {0, 1, 0, 1025000},  {0, 0, 2, 32800000},
                               {0, -1, 9, 32800000}};
  for (const auto& c : depths)
    EXPECT_EQ(vars.GetMaxMemoryDepth(c.flag, c.kind, c.mode), c.depth)
        << c.flag << " " << c.kind << " " << c.mode;
  EXPECT_EQ(vars.GetMaxDepth(0, 0, 1), 32800000) << "the HS layer's view of the same table";
  struct sRateCase {
    float rate;
    int32_t interleaved;
    bool allowed;
  };
  // The comparison is strictly less-than against a limit 0.01 above the round figure, so exactly
  // 2e9 passes and 2.0001e9 fails.
  const sRateCase rates[] = {{2e9f, 0, true}, {2.0001e9f, 0, false}, {4e9f, 1, true},
                             {4.001e9f, 1, false}};
  for (const auto& c : rates)
    EXPECT_EQ(vars.IsSampleRateAllowed(c.rate, c.interleaved), c.allowed) << c.rate;
  // The result is 1 for an unmapped type too, so a caller learns of it from the untouched out
  // value.
  EXPECT_EQ(vars.MapAcqType(7, &out), 1);
  EXPECT_EQ(out, -1) << "type 7 leaves out as it was";
  EXPECT_EQ(vars.MapAcqType(2, &out), 1);
  EXPECT_EQ(out, 2);
  for (int32_t type : {0, 4, -1}) EXPECT_EQ(vars.GetAcqTypeCode(type), 0) << type;
  EXPECT_EQ(vars.GetAcqTypeCode(3), 3);
  EXPECT_EQ(vars.GetDigitalDepth(), 262144);
}

// A register map over plain memory.
class TolviRegMap : public ::testing::Test {
 protected:
  void Build(int32_t revision) {
    map_.BuildRegisters(reinterpret_cast<volatile uint8_t*>(window_.data()), nullptr, list_);
    map_.BuildFields(revision);
    map_.BuildDacs(revision);
    map_.BuildSerialOuts();
  }
  // Offsets are in bytes and the window holds 32-bit words, hence the division by 4.
  uint32_t Word(int32_t offset) const { return window_[offset / 4]; }
  std::vector<uint32_t> window_ = std::vector<uint32_t>(kRegWindowBytes / 4);
  cHwObj list_;
  cTolviRegMap map_;
};

TEST_F(TolviRegMap, FieldsOfOneRegisterShareItsShadow) {
  Build(kRevisionUnread);
  ASSERT_NE(map_.Field(kRegSerialSelect, 0x400), nullptr);
  map_.Field(kRegSerialSelect, 0x400)->Write(1);
  // Writing 0 to the neighbouring bit must leave the first one set: both fields work on one
  // shadow, so the masked word stays 0x400.
  map_.Field(kRegSerialSelect, 0x800)->Write(0);
  EXPECT_EQ(Word(kRegSerialSelect) & 0xC00u, 0x400u);
  EXPECT_EQ(list_.RegCount(), 1u) << "only the keyed register is in the hardware object's list";
  EXPECT_NE(list_.FindReg(kRegKeyed), nullptr);
  EXPECT_EQ(Word(kRegTimerA), 0xFFFFFFFFu) << "the timer loaded with the longest count";
}

TEST_F(TolviRegMap, EarlyBoardsInvertTheCalibratorRouteAndHaveNoClockPath) {
  struct sCase {
    int32_t revision;
    bool clockPath;
    uint32_t storedForOne;
    bool rangeDacs;
  };
  const sCase cases[] = {{0, false, 0u, false}, {1, false, 0u, false},
                         {2, true, 0x100u, true}, {16, true, 0x100u, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.revision);
    // The cases share one fixture, so the map is emptied before it is built for the next revision.
    map_.Clear();
    Build(c.revision);
    EXPECT_EQ(map_.Field(kRegSwitches, kFieldClockPath) != nullptr, c.clockPath);
    ASSERT_NE(map_.Field(kRegSwitches, kFieldCalToAux), nullptr);
    map_.Field(kRegSwitches, kFieldCalToAux)->Write(1);
    // Writing 1 stores a clear bit at revisions 0 and 1 and 0x100 from revision 2 on; callers
    // write the same logical value for either.
    EXPECT_EQ(Word(kRegSwitches) & 0x100u, c.storedForOne);
    for (int32_t ch = 0; ch < 4; ++ch) {
      EXPECT_EQ(map_.RangeDac(ch) != nullptr, c.rangeDacs) << ch;
      // Channel 29 of the second chip tunes an oscillator: no test DAC there on later boards.
      EXPECT_EQ(map_.TestDac(ch) != nullptr, !c.rangeDacs || ch != 1) << ch;
    }
  }
}

TEST_F(TolviRegMap, TheExternalTriggerLevelRoutesToFour) {
  Build(kRevisionUnread);
  EXPECT_EQ(map_.DacRoute(kDacExtTrig), kExtTrigRoute);
  EXPECT_EQ(map_.DacRoute(kDacTrigB), 2) << "other channels route to their chip";
  EXPECT_NE(map_.DacChannel(kDacRefTune), nullptr);
  EXPECT_NE(map_.CalLevelReg(), nullptr);
  for (int32_t n = 0; n < Velmar::kSerialOutCount; ++n) EXPECT_NE(map_.SerialOut(n), nullptr) << n;
  for (int32_t n = 0; n < 4; ++n) {
    EXPECT_NE(map_.OstrelOut(n), nullptr);
    EXPECT_NE(map_.OstrelAddrOut(n), nullptr);
  }
  // One past the last index answers null instead of reading beyond the table.
  EXPECT_EQ(map_.SerialOut(Velmar::kSerialOutCount), nullptr);
}

}  // namespace
