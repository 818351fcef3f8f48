/*
 * Checks the rules that hold for function settings: the defaults, the operand mode and the
 * ownership of the horizontal scale worked out from a record, the stepping of smoothing points and
 * averages, and the repair of a recalled section. The tests up to the last work on local records
 * and need no fixture. The last one edits the live section and therefore puts it back.
 */
#include "math/function_settings.h"

#include <gtest/gtest.h>

#include <cstring>

#include "math/derived_defs.h"
#include "math/operator_kinds.h"

namespace function_settings_test {

TEST(FunctionSettings, Defaults) {
  sFunctionSection s;
  WriteFunctionDefaults(&s);
  EXPECT_EQ(s.scaling, 1u);
  for (int32_t n = kFirstUserFunction; n < kMathFunctionCount; ++n) {
    EXPECT_EQ(s.functions[n].operatorKind, kKindMagnify) << n;
    EXPECT_EQ(s.functions[n].sources[0], 0) << n;  // channel 1
    EXPECT_EQ(s.functions[n].display, 0u);
    EXPECT_EQ(s.functions[n].scaleFlags, 0xFu);
    EXPECT_EQ(FunctionOperandMode(s.functions[n]), kModeOneSignal);
  }
  EXPECT_EQ(s.functions[0].operatorKind, kKindClockRecovery);
  EXPECT_EQ(s.functions[3].operatorKind, kKindFftMagnitude);
  // Function 3, the internal FFT magnitude, is the one whose spectrum is linear by default.
  for (int32_t n = 0; n < kMathFunctionCount; ++n)
    EXPECT_EQ(s.fft[n].logarithmic, n == 3 ? 0u : 1u) << n;
  EXPECT_STREQ(s.functions[4].shortName, "f1");
  EXPECT_STREQ(s.labels[0], "i1");
  EXPECT_EQ(s.averages[5], 16);
  EXPECT_EQ(s.smoothPoints[5], 5);
  EXPECT_FLOAT_EQ(s.functions[6].bandwidth, 350e6f);
  // Defaults pass their own check untouched.
  EXPECT_EQ(RevalidateFunctionSection(&s), 0);
}

TEST(FunctionSettings, OperandModes) {
  struct sCase {
    int32_t op;
    uint32_t kind1, kind2;
    int32_t mode;
  };
  // For add the mode is twice the first kind plus the second, so kinds 1 and 0 give 2. Magnify
  // gives 4 plus its one kind, while measurement and bus have modes of their own. With no operator
  // the first operand's kind decides.
  const sCase cases[] = {
      {kKindAdd, 0, 0, 0},         {kKindAdd, 0, 1, 1},     {kKindAdd, 1, 0, 2},
      {kKindAdd, 1, 1, 3},         {kKindMagnify, 0, 0, 4}, {kKindMagnify, 1, 0, 5},
      {kKindMeasurement, 0, 0, 7}, {kKindBus, 0, 0, 6},     {kNoOperator, 2, 0, 7},
      {kNoOperator, 1, 0, 5},      {kNoOperator, 0, 0, 4},
  };
  for (const sCase& c : cases) {
    sFuncSettings r{};
    r.operatorKind = c.op;
    r.operand1Kind = c.kind1;
    r.operand2Kind = c.kind2;
    EXPECT_EQ(FunctionOperandMode(r), c.mode) << c.op << " " << c.kind1 << c.kind2;
  }
}

TEST(FunctionSettings, OwnHorizontalScale) {
  struct sCase {
    int32_t n, op;
    uint32_t kind1;
    bool owns;
  };
  const sCase cases[] = {
      {4, kKindMagnify, 0, true},   {4, kKindAdd, 0, false},     {4, kKindAdd, 1, true},
      {1, kKindMagnify, 0, false},  {2, kKindMagnify, 0, false}, {5, kKindFftMagnitude, 0, true},
      {6, kKindIntegrate, 1, true},  // one constant
  };
  for (const sCase& c : cases) {
    sFuncSettings r{};
    r.operatorKind = c.op;
    r.operand1Kind = c.kind1;
    // The single kind in the table serves both operands, so the add case with kind 1 is a sum of
    // two constants.
    r.operand2Kind = c.kind1;
    EXPECT_EQ(FunctionOwnsHorizontalScale(c.n, r), c.owns) << c.n << " " << c.op;
  }
}

TEST(FunctionSettings, SmoothPointsStayOddAndAveragesStep) {
  // An even count goes down to the odd one below it, 10 to 9, within the limits 3 and 100001.
  EXPECT_EQ(SmoothPointsForValue(10), 9);
  EXPECT_EQ(SmoothPointsForValue(9), 9);
  EXPECT_EQ(SmoothPointsForValue(2), 3);
  EXPECT_EQ(SmoothPointsForValue(200000), 100001);
  EXPECT_EQ(SmoothPointsStep(5, 1), 7);
  EXPECT_EQ(SmoothPointsStep(5, -1), 3);
  // A step of 2 moves no further than a step of 1.
  EXPECT_EQ(SmoothPointsStep(5, 2), 7);
  EXPECT_EQ(SmoothPointsStep(3, -1), 3);
  EXPECT_EQ(AveragesStep(16, 1), 64);
  EXPECT_EQ(AveragesStep(16, -1), 4);
  // 20 is not one of the steps 4, 16, 64; going up from it leads to the next larger one. At the
  // ends, 2 and 4096, the value stays.
  EXPECT_EQ(AveragesStep(20, 1), 64);
  EXPECT_EQ(AveragesStep(4096, 1), 4096);
  EXPECT_EQ(AveragesStep(2, -1), 2);
  // The bandwidth is 0.35 divided by the rise time.
  EXPECT_DOUBLE_EQ(BandwidthForRiseTime(1e-9), 3.5e8);
}

TEST(FunctionSettings, ARecalledSectionIsCheckedBeforeUse) {
  sFunctionSection s;
  WriteFunctionDefaults(&s);
  s.functions[4].operatorKind = 40;
  s.functions[5].operatorKind = 3;  // a data kind, not a function operator
  // One past 55, the constant entry, which is itself accepted below.
  s.functions[6].sources[2] = 56;
  s.functions[7].sources[0] = -5;
  s.functions[4].measurementSlot = 9;
  s.functions[4].operand1Kind = 7;
  s.smoothPoints[1] = 100002;
  s.averages[2] = 5000;
  s.averages[3] = 1;
  s.fft[0].window = 3;
  // Fills seven characters without a terminator; the check has to put a zero at index 6.
  std::memset(s.labels[2], 'x', 7);
  // Eleven fields were damaged above and each counts once. The damaged fields take usable values,
  // not just a report.
  EXPECT_EQ(RevalidateFunctionSection(&s), 11);
  EXPECT_EQ(s.functions[4].operatorKind, kKindMagnify);
  EXPECT_EQ(s.functions[5].operatorKind, kKindMagnify);
  EXPECT_EQ(s.functions[6].sources[2], 0);
  EXPECT_EQ(s.functions[7].sources[0], 0);
  EXPECT_EQ(s.functions[4].measurementSlot, -1);
  EXPECT_EQ(s.smoothPoints[1], 5);
  EXPECT_EQ(s.averages[2], 16);
  EXPECT_EQ(s.labels[2][6], '\0');
  // "No operator" and the constant entry are values in their own right.
  s.functions[4].operatorKind = kNoOperator;
  s.functions[4].sources[1] = 55;
  // A result of 0 also shows that the repaired values pass the check themselves.
  EXPECT_EQ(RevalidateFunctionSection(&s), 0);
}

TEST(FunctionSettings, RestingDirectlyOnChannels) {
  // The default neighbours hold one section: function 4's record is the one tested.
  sFuncSettings& r = FunctionSettingsNeighbours().Current()->functions[4];
  // The record is shared with whatever runs later in this program, so the whole of it is saved and
  // written back at the end.
  const sFuncSettings saved = r;
  struct sCase {
    int32_t op;
    uint32_t kind1, kind2;
    int32_t s1, s2;
    bool direct;
  } const cases[] = {
      {kKindAdd, 0, 0, 0, 41, true},       // channel and memory
      {kKindAdd, 0, 0, 0, 48, false},      // a function below
      {kKindAdd, 0, 0, 4, 0, false},       // a digital channel
      {kKindAdd, 0, 1, 1, 48, true},       // the constant second operand is not looked at
      {kKindAdd, 1, 0, 48, 2, true},       // nor a constant first one
      {kKindAdd, 1, 1, 48, 48, true},      // constants only
      {kKindMagnify, 0, 0, 52, 0, false},  // the histogram
      {kKindMagnify, 0, 0, -1, 0, false},  // no source
      {kKindMeasurement, 2, 0, 0, 0, false},
  };
  for (const sCase& c : cases) {
    r.operatorKind = c.op;
    r.operand1Kind = c.kind1;
    r.operand2Kind = c.kind2;
    r.sources[0] = c.s1;
    r.sources[1] = c.s2;
    EXPECT_EQ(RestsDirectlyOnChannels(4), c.direct) << c.op << " " << c.s1 << " " << c.s2;
  }
  // A number outside the functions gives false rather than reading past the records.
  EXPECT_FALSE(RestsDirectlyOnChannels(8));
  EXPECT_FALSE(RestsDirectlyOnChannels(-1));
  r = saved;
}

}  // namespace function_settings_test
