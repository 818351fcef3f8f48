/*
 * Loads the global MaskTestCounts with distinguishable numbers, asks ComputeMaskTestCount for one
 * measurement type at a time and compares the status and value it writes. The fixture refills the
 * global before each test and clears it afterwards, so a test may change single fields without
 * affecting the next.
 */
#include "measure/mask_test_counts.h"

#include <gtest/gtest.h>

#include "measure/meas_instances.h"

namespace mask_test_counts_test {

struct sCount {
  // Neither start value is expected by a test, so an output that was never written shows up.
  int32_t status = -99;
  double value = -1.0;
};

class MaskTestCountTypes : public ::testing::Test {
 protected:
  void SetUp() override {
    sMaskTestCounts& c = MaskTestCounts;
    c = sMaskTestCounts{};
    c.countStatus1 = 1;
    c.countStatus2 = 2;
    c.countStatus3 = 3;
    c.waveformCount = 3000000000u;  // above 2^31: stays positive
    c.failedWaveformCount = 11;
    c.sampleCount = 4294967295u;
    c.hitCount = 13;
    c.pulseCount = 17;
    c.failedPulseCount = 19;
    c.percentValue = 12.5f;
    for (int32_t r = 0; r < kMaskRegionCount; ++r) {
      // Region r holds 100 * (r + 1) hits, so a value names its region: 400 can only be region 3.
      c.regionHits[r] = 100u * (r + 1);
      c.regionTotals[r] = 10u * (r + 1);
      c.regionEnabled[r] = true;
    }
    c.regionDefined[0] = c.regionDefined[2] = true;  // hits 100 + 300, totals 10 + 30
  }
  void TearDown() override { MaskTestCounts = sMaskTestCounts{}; }
  static sCount Run(int32_t type) {
    sMeasInstance in;
    in.type = type;
    sCount r;
    EXPECT_EQ(ComputeMaskTestCount(&in, &r.status, &r.value, 1), 0);
    return r;
  }
};

TEST_F(MaskTestCountTypes, StatusesAndValues) {
  // Types 85 to 92 read regions 0 to 7, defined or not. Type 103 is defined hits minus defined
  // totals, 400 - 40 = 360.
  const struct {
    int32_t type, status;
    double value;
  } cases[] = {
      {81, 1, 3000000000.0}, {82, 2, 11},   {83, 1, 4294967295.0}, {84, 1, 13},
      {85, 0, 100},          {88, 0, 400},  {92, 0, 800},          {101, 0, 12.5},
      {102, 1, 13},          {103, 0, 360}, {104, 0, 400},         {168, 1, 17},
      {169, 3, 19},          {172, 0, 0},   {180, 0, 0},           {181, 0, 0},
  };
  for (const auto& c : cases) {
    const sCount r = Run(c.type);
    EXPECT_EQ(r.status, c.status) << c.type;
    EXPECT_DOUBLE_EQ(r.value, c.value) << c.type;
  }
}

TEST_F(MaskTestCountTypes, RegionTotalsAboveHitsGiveTheAbsoluteDifference) {
  MaskTestCounts.regionTotals[0] = 1000;  // totals 1030 against hits 400
  // Subtracting as unsigned 32-bit numbers would wrap to 4294966666 instead of giving 630.
  EXPECT_DOUBLE_EQ(Run(103).value, 630);
}

TEST_F(MaskTestCountTypes, DefinedRegionNotEnabled) {
  // Region 2 belongs to type 87. Its status becomes 4 but the value is still delivered, and region
  // 0 is unaffected.
  MaskTestCounts.regionEnabled[2] = false;
  EXPECT_EQ(Run(87).status, 4);
  EXPECT_DOUBLE_EQ(Run(87).value, 300);
  EXPECT_EQ(Run(103).status, 4);
  EXPECT_EQ(Run(104).status, 4);
  EXPECT_EQ(Run(85).status, 0);
  // A region that is not defined does not count for 103 and 104.
  MaskTestCounts.regionEnabled[2] = true;
  MaskTestCounts.regionEnabled[5] = false;
  EXPECT_EQ(Run(103).status, 0);
  EXPECT_EQ(Run(104).status, 0);
}

TEST_F(MaskTestCountTypes, CountsUnavailable) {
  MaskTestCounts.countsUnavailable = 1;
  // Type 86 reads this disabled region and must still report 36.
  MaskTestCounts.regionEnabled[1] = false;
  for (int32_t type = 85; type <= 92; ++type) EXPECT_EQ(Run(type).status, 36) << type;
  EXPECT_EQ(Run(81).status, 1);
}

TEST_F(MaskTestCountTypes, BeforeAnyMaskTestEveryCountIsZero) {
  MaskTestCounts = sMaskTestCounts{};
  for (int32_t type : {81, 82, 83, 84, 101, 102, 103, 104, 168, 169, 172, 180, 181}) {
    const sCount r = Run(type);
    EXPECT_EQ(r.status, 0) << type;
    EXPECT_EQ(r.value, 0.0) << type;
  }
}

}  // namespace
