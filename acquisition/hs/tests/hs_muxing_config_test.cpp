#include "acquisition/hs/hs_muxing_config.h"

#include <gtest/gtest.h>

#include "acquisition/acq_hw_vars.h"
#include "acquisition/hs/tests/hs_chip_double.h"
#include "hardware/chips/ostrel_access.h"

namespace {

struct DepthVars : cAcqHwVars {
  int32_t ChipsForSource(int32_t, bool paired) override { return paired ? 2 : 1; }
  int32_t GetMaxDepth(int32_t, int32_t, int32_t chips) override { return 1000 * chips; }
};

struct RecordingOstrel : cOstrelMgrAccess {
  void SetMuxingMode(int32_t v) override { mode = v; }
  void SetMuxingOn(int32_t f) override { on = f; }
  int32_t mode = -1, on = -1;
};

TEST(HSMuxingConfig, PairedDepthDoublesAndAnalogWithoutTheFlagHalves) {
  DepthVars vars;
  hsdouble::Chips chips;
  cHSMuxingConfig m(&vars, 1, 1000, &chips);
  m.SetMuxingMode(0);
  EXPECT_EQ(m.GetMaxRecordDepth(1, 0, 0, 0), 1000);
  EXPECT_EQ(m.GetMaxRecordDepth(0, 0, 0, 0), 500);
  m.SetMuxingMode(1);
  ASSERT_TRUE(m.IsPairedActive());
  EXPECT_EQ(m.GetMaxRecordDepth(1, 0, 0, 0), 4000) << "two chips, doubled";
  EXPECT_EQ(m.GetMaxRecordDepth(0, 0, 0, 0), 2000);
  EXPECT_EQ(m.GetMaxRecordDepth(0, 1, 0, 1), 2000) << "one chip asked; digital not halved";
}

TEST(HSMuxingConfig, TheConvertersHearOfEveryNewMode) {
  RecordingOstrel ostrel;
  cHSMuxingConfig m(nullptr, 1, 1, nullptr, &ostrel);
  m.SetMuxingMode(3);
  EXPECT_EQ(ostrel.mode, 3);
  EXPECT_EQ(ostrel.on, 1);
  m.SetMuxingMode(0);
  EXPECT_EQ(ostrel.on, 0);
  ostrel.mode = -1;
  m.SetMuxingMode(0);
  EXPECT_EQ(ostrel.mode, -1) << "an unchanged mode is not passed on";
}

}  // namespace
