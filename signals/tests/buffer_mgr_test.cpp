#include "signals/buffer_mgr.h"

#include <gtest/gtest.h>

namespace buffer_mgr_test {

constexpr int32_t kDepth = 16777216;

TEST(BufferMgrRules, FetchModeAndBytesPerType) {
  EXPECT_EQ(ToFetchMode(-5), 3);
  EXPECT_EQ(ToFetchMode(-4), 2);
  EXPECT_EQ(ToFetchMode(-2), 1);
  for (int32_t c : {-3, -1, 0, 4001}) EXPECT_EQ(ToFetchMode(c), 0);

  struct Case {
    int32_t type, bytes;
  } cases[] = {{0, 4 * 102}, {1, 2 * 102}, {2, 0}, {3, 200}, {4, 400}, {5, 200}, {6, 400},
               {7, 800},     {8, 200},     {9, 400}, {10, 200}, {11, 300}, {12, 300}, {13, 0}, {-1, 0}};
  for (const Case& c : cases) EXPECT_EQ(BytesForPoints(100, c.type, 3, kDepth), c.bytes) << c.type;
  EXPECT_EQ(BytesForPoints(0, 3, 2, kDepth), 0);
  // Limited to twice the function depth, also where n x size would overflow 32 bits.
  EXPECT_EQ(BytesForPoints(kDepth, 7, 2, kDepth), 2 * kDepth);
  EXPECT_EQ(BytesForPoints(INT32_MAX, 0, 2, kDepth), 2 * kDepth);
}

TEST(BufferMgrRules, PointCounts) {
  sPointCountInputs in;
  in.span = 10000e-9;
  in.interval = 1e-9;
  in.storedLastIndex = 99999999;  // a long record
  EXPECT_EQ(PointCount(0, 9999, kCountReduced, in), 4001);
  in.rollDisplay = true;
  EXPECT_EQ(PointCount(0, 9999, kCountReduced, in), 2001);
  // An explicit count stands, also while rolling.
  EXPECT_EQ(PointCount(0, 9999, 5000, in), 5000);
  in.rollDisplay = false;
  // A span of 4,000,000 samples: 4,000,000 / 399.
  in.span = 4e6 * 1e-9;
  EXPECT_EQ(PointCount(0, 9999, kCountReduced, in), 10025);
  // The stored record limits what is shown.
  in.storedLastIndex = 3999999 / 2;
  EXPECT_EQ(PointCount(0, 9999, kCountReduced, in), 5012);
  in.lengthMultiplier = 3;
  EXPECT_EQ(PointCount(0, 9999, kCountReducedScaled, in), 15037);
  EXPECT_EQ(PointCount(0, 9999, kCountSpecialA, in), 5012);
  EXPECT_EQ(PointCount(0, 9999, kCountAllPoints, in), 10000);
  EXPECT_EQ(PointCount(0, 9999, -9, in), -9);  // not a special count: unchanged
  EXPECT_EQ(PointCount(0, 9999, 0, in), 0);
  EXPECT_EQ(PointCount(10, 9, kCountAllPoints, in), 0);
  // Every point when the manager does not reduce ("nodatareduction", the standard strategy).
  in.allPoints = true;
  EXPECT_EQ(PointCount(0, 9999, kCountReduced, in), 10000);
  EXPECT_EQ(PointCount(0, 9999, 5, in), 10000);
  // No geometry yet: the output length.
  sPointCountInputs none;
  EXPECT_EQ(PointCount(0, 99, kCountReduced, none), 4001);
  none.span = 1e300;
  none.interval = 1e-300;
  none.storedLastIndex = INT32_MAX - 1;
  EXPECT_EQ(PointCount(0, 99, kCountReducedScaled, none), 5382164);  // the record bounds an endless span
}

TEST(BufferMgrRules, RecordChoice) {
  const sRecordSizes sizes{0x80000, 0x200000};
  // Type 0 always takes the peak-detect record outside fetch modes 2 and 3.
  EXPECT_EQ(ChooseRecord(0x7FFFFFFF, 0, 0, sizes), kRecordPeakDetect);
  EXPECT_EQ(ChooseRecord(0x80000, 0, 1, sizes), kRecordDisplay);
  EXPECT_EQ(ChooseRecord(0x80001, 0, 1, sizes), kRecordCommon);
  EXPECT_EQ(ChooseRecord(100, 1, 3, sizes), kRecordDisplay);
  EXPECT_EQ(ChooseRecord(0x200000, 0, 10, sizes), kRecordLarge);
  EXPECT_EQ(ChooseRecord(0x200001, 0, 10, sizes), kRecordCommon);
  EXPECT_EQ(ChooseRecord(0x7FFFFFFF, 2, 3, sizes), kRecordSideB);
  EXPECT_EQ(ChooseRecord(0x7FFFFFFF, 3, 4, sizes), kRecordSideA);
  EXPECT_EQ(ChooseRecord(0x7FFFFFFF, 3, 10, sizes), kRecordDisplay);
}

TEST(BufferMgrRules, GrowableCapacitySequence) {
  const int32_t depth = 100000;
  EXPECT_EQ(NextTypedCapacity(0, 10, depth), 50000);         // unbound: the minimum
  EXPECT_EQ(NextTypedCapacity(50000, 10, depth), 50000);     // kept
  EXPECT_EQ(NextTypedCapacity(50000, 60000, depth), 100000); // twice, limited by the depth
  EXPECT_EQ(NextTypedCapacity(100000, 1000, depth), 50000);  // below a quarter: halved
  EXPECT_EQ(NextTypedCapacity(120000, 1000, kDepth), 60000);
  EXPECT_EQ(NextTypedCapacity(50000, 0, depth), 0);
  EXPECT_EQ(NextTypedCapacity(50000, INT32_MAX, kDepth), kDepth);
}

}  // namespace buffer_mgr_test
