#include "math/function_lists.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "math/operator_kinds.h"

namespace function_lists_test {

constexpr uint32_t kEveryModel = 0x01;

size_t At(const std::vector<int32_t>& list, int32_t kind) {
  return static_cast<size_t>(std::find(list.begin(), list.end(), kind) - list.begin());
}

TEST(FunctionLists, OperatorLists) {
  const sOperatorLists plain = BuildOperatorLists(kEveryModel, false);
  const sOperatorLists internal = BuildOperatorLists(kEveryModel, true);
  EXPECT_EQ(plain.internal.size(), 25u);
  EXPECT_EQ(plain.user.size(), 18u);
  EXPECT_EQ(internal.user.size(), 21u);
  // Sorted by name without regard to case.
  EXPECT_LT(At(plain.internal, kKindAbsolute), At(plain.internal, kKindAdd));
  EXPECT_EQ(plain.internal.front(), kKindAbsolute);
  EXPECT_LT(At(plain.user, kKindFftMagnitude), At(plain.user, kKindHighPass));
  for (int32_t k :
       {kKindMeasurement, kKindDigitalMarkers, kKindClockRecovery, kKindAbsolute, kKindPathA})
    EXPECT_EQ(At(plain.user, k), plain.user.size()) << k;
  for (int32_t k : {kKindPathA, kKindPathB, kKindSlice})
    EXPECT_LT(At(internal.user, k), internal.user.size()) << k;
  // A model whose flags share no bit with the masks is offered nothing but the always-offered.
  EXPECT_TRUE(BuildOperatorLists(0, false).user.empty());
}

TEST(FunctionLists, SourceEntries) {
  sSourceListInputs in;
  in.operatorKind = kKindAdd;
  // Function 2 (number 5): channels, Function 1, memories, constant.
  EXPECT_EQ(BuildSourceIds(5, in), (std::vector<int32_t>{0, 1, 2, 3, 48, 40, 41, 42, 43, 55}));
  // An internal function: lower internal functions, then the four user functions.
  in.operatorKind = kKindVersus;
  in.analogChannels = 2;
  EXPECT_EQ(BuildSourceIds(1, in),
            (std::vector<int32_t>{0, 1, 44, 48, 49, 50, 51, 40, 41, 42, 43, 55}));
  // No constant entry for a kind without a constant mode; the trend entries while they are on.
  in.operatorKind = kKindFftPhase;
  in.analogChannels = 4;
  in.measTrendOn = true;
  in.jitterSpectrumOn = true;
  EXPECT_EQ(BuildSourceIds(4, in), (std::vector<int32_t>{0, 1, 2, 3, 40, 41, 42, 43, 46, 47}));
  EXPECT_TRUE(BuildSourceIds(8, in).empty());
  EXPECT_LE(BuildSourceIds(7, sSourceListInputs{4, kKindAdd, true, true}).size(), 13u + 7u);
}

}  // namespace function_lists_test
