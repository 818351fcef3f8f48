/*
 * Checks how showing a user function turns its settings record into a derived definition, and how
 * hiding it takes the definition away. The fixture gives channels 1 and 2 (signals 0 and 1) short
 * records and starts from default settings. A test then fills function records through F and Add,
 * switches them with SetFunctionDisplayed, and looks at FindDerived, at the function's signal or
 * at the messages in shown_. Settings and definitions number the user functions 4 to 7, while as
 * signals they are 48 to 51, so function n is signal n + 44.
 */
#include "math/function_definitions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "derived_fixture.h"
#include "math/function_settings.h"
#include "math/operator_kinds.h"

namespace function_definitions_test {

class FunctionDefinitions : public cDerivedTest {
 public:
  // The settings neighbours and the display state are globals, so both are reset here before the
  // two channels get their records.
  void SetUp() override {
    cDerivedTest::SetUp();
    InstallFunctionSettingsNeighbours(nullptr);  // a fresh section of defaults
    // Without this reset the checks on g_FunctionDisplay.sources could pass on channels that an
    // earlier test had left in the set.
    g_FunctionDisplay = sFunctionDisplayState();
    Record(0, {100, 200, 300});
    Record(1, {10, 20, 30});
  }
  // A test may have installed its own settings or display neighbours; both go back to the defaults
  // before the base fixture is taken down.
  void TearDown() override {
    InstallFunctionSettingsNeighbours(nullptr);
    InstallFunctionDisplayNeighbours(nullptr);
    cDerivedTest::TearDown();
  }
  // Channels 1 and 2 shown in a window: their analysis reports to the functions on them.
  void ShowChannels() {
    struct cShown : cFunctionDisplayNeighbours {
      // Signal ids count from 0, so channel 1 is signal 0 and channel 2 is signal 1.
      bool IsSignalDisplayed(int32_t signal) override { return signal == 0 || signal == 1; }
    };
    InstallFunctionDisplayNeighbours(std::make_unique<cShown>());
  }
  // Gives the live record, not a copy, so assignments through it change what the next
  // SetFunctionDisplayed reads. The pointer is not checked, so n has to be an existing function
  // number.
  sFuncSettings& F(int32_t n) { return *FunctionRecord(n); }
  // Leaves the operand kinds alone: both sources count as signals only while the record still
  // holds kind 0 for each operand, as the defaults do.
  void Add(int32_t n, int32_t a, int32_t b) {
    F(n).operatorKind = kKindAdd;
    F(n).sources[0] = a;
    F(n).sources[1] = b;
  }
};

TEST_F(FunctionDefinitions, Function1IsDefinedFromItsSettingsAndComputed) {
  ShowChannels();
  Add(4, 0, 1);
  ASSERT_TRUE(SetFunctionDisplayed(4, true));
  EXPECT_TRUE(IsDerivedDefined(4));
  EXPECT_EQ(FindDerived(4)->operatorKind, kKindAdd);
  EXPECT_EQ(FindDerived(4)->operandMode, kModeSignalSignal);
  EXPECT_TRUE(g_FunctionDisplay.sources.Contains(0));
  EXPECT_TRUE(g_FunctionDisplay.sources.Contains(1));
  EXPECT_TRUE(AnyFunctionEnabled());
  // Both operands report in turn, yet the function ends with one record rather than two.
  RunDependents(0, 1, 0, 0);
  RunDependents(1, 1, 0, 0);
  EXPECT_EQ(Sig(48)->GetAcquiredDataCount(), 1);
  // Hiding drops the definition and also the data: the record count of signal 48 goes back to 0.
  ASSERT_TRUE(SetFunctionDisplayed(4, false));
  EXPECT_FALSE(IsDerivedDefined(4));
  EXPECT_EQ(Sig(48)->GetAcquiredDataCount(), 0);
  EXPECT_FALSE(AnyFunctionEnabled());
}

// A function switched on while one of its operands holds no record (a channel switched off) gets
// the automatic screen of its operator from the operands' screens at once, without a record: the
// operator chose it, the controls are asked to take it (action 407), and the function holds no
// data. Channel 1 shows -4 V to 4 V with a record; channel 2 shows -0.5 V to 1.1 V without one.
// (The definition waited for channel 2's record, which never came: the function's range stayed
// the default one.)
TEST_F(FunctionDefinitions, AFunctionOfAnOperandWithoutARecordGetsItsAutomaticScreenAtOnce) {
  struct sCase {
    const char* name;
    int32_t kind;
    uint32_t operand1Kind, operand2Kind;
    int32_t source1, source2;
    double constant;
    double range, centre;
  };
  // Channel 1 spans -4 to 4 and channel 2 -0.5 to 1.1. Their sum reaches from -4.5 to 5.1, which
  // is 9.6 about 0.3, and the expected range is rounded up to 16; common mode halves that to 4.8
  // and expects 8. With a constant the range is expected exactly: 1.0 minus channel 2 runs from
  // -0.1 to 1.5, so 1.6 about 0.7.
  const sCase cases[] = {
      {"add", kKindAdd, 0, 0, 0, 1, 0.0, 16.0, 0.3},
      {"subtract", kKindSubtract, 0, 0, 0, 1, 0.0, 16.0, -0.3},
      {"common mode", kKindCommonMode, 0, 0, 0, 1, 0.0, 8.0, 0.15},
      {"multiply", kKindMultiply, 0, 0, 0, 1, 0.0, 16.0, 0.0},
      {"channel 2 plus a constant", kKindAdd, 0, kOperandConstant, 1, kConstantEntry, 0.5, 1.6, 0.8},
      {"a constant minus channel 2", kKindSubtract, kOperandConstant, 0, kConstantEntry, 1, 1.0, 1.6,
       0.7},
      {"channel 2 times a constant", kKindMultiply, 0, kOperandConstant, 1, kConstantEntry, 2.0, 3.2,
       0.6},
  };
  // The settings section outlives the test: function 1's record is put back after it.
  const sFuncSettings saved = F(4);
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.name);
    Record(1, {10, 20, 30});
    for (int32_t w = 0; w < 2; ++w) {
      Sig(0)->SetVerticalCentre(0.0, w);
      Sig(1)->SetVerticalRange(1.6, w);
      Sig(1)->SetVerticalCentre(0.3, w);
    }
    // Record has just filled channel 2; setting the count to 0 takes the record away while the
    // range and centre set above stay.
    Sig(1)->SetAcquiredDataCount(0);
    // Both logs grow from case to case. Uncleared, the checks for function 4 and for the action
    // would pass on what an earlier case had left.
    g_DerivedEval.autoScaleReports.Clear();
    eval_.actions.clear();
    // Undoes the operand kinds, sources and constants of the previous case before this one sets
    // its own.
    F(4) = saved;
    F(4).scaleFlags = kScaleVerticalAuto | kScaleHorizontalAuto;
    F(4).operatorKind = c.kind;
    F(4).operand1Kind = c.operand1Kind;
    F(4).operand2Kind = c.operand2Kind;
    F(4).sources[0] = c.source1;
    F(4).sources[1] = c.source2;
    F(4).constant1 = F(4).constant2 = c.constant;
    F(4).verticalScale = 8.0f;
    F(4).horizontalScale = 10.0f;
    ASSERT_TRUE(SetFunctionDisplayed(4, true));
    ASSERT_TRUE(IsDerivedDefined(4));
    EXPECT_NEAR(Sig(48)->GetVerticalRange(kContextCurrent), c.range, 1e-9);
    EXPECT_NEAR(Sig(48)->GetVerticalCentre(kContextCurrent), c.centre, 1e-6);
    EXPECT_TRUE(g_DerivedEval.autoScaleReports.Contains(4));
    EXPECT_NE(std::count(eval_.actions.begin(), eval_.actions.end(), kActionApplyAutoScales), 0);
    EXPECT_EQ(Sig(48)->GetAcquiredDataCount(), 0);
    // Hidden again so that the next case goes through a fresh definition with its own operator.
    ASSERT_TRUE(SetFunctionDisplayed(4, false));
  }
  F(4) = saved;
}

// Function 1 is defined because Function 2 reads signal 48, although it was not shown itself. It
// goes again with Function 2, its one user.
TEST_F(FunctionDefinitions, AFunctionOfAnUndisplayedFunctionDefinesBoth) {
  Add(4, 0, 1);
  Add(5, 48, 0);  // Function 2 = Function 1 + channel 1, Function 1 off
  ASSERT_TRUE(SetFunctionDisplayed(5, true));
  EXPECT_TRUE(IsDerivedDefined(5));
  EXPECT_TRUE(IsDerivedDefined(4));
  ASSERT_TRUE(SetFunctionDisplayed(5, false));
  EXPECT_FALSE(IsDerivedDefined(5));
  EXPECT_FALSE(IsDerivedDefined(4));
}

// Function 1 changes while it is in use beneath Function 2. Both definitions have to exist
// afterwards, and Function 1's must carry the new operator, which shows that it was rebuilt and
// not merely kept.
TEST_F(FunctionDefinitions, ANewOperatorUnderADisplayedFunctionBringsItBack) {
  Add(4, 0, 1);
  Add(5, 48, 0);
  ASSERT_TRUE(SetFunctionDisplayed(5, true));
  F(4).operatorKind = kKindSubtract;
  RedefineFunctionsAfterChange(4);
  EXPECT_TRUE(IsDerivedDefined(5));
  ASSERT_TRUE(IsDerivedDefined(4));
  EXPECT_EQ(FindDerived(4)->operatorKind, kKindSubtract);
}

TEST_F(FunctionDefinitions, SpansFromTheScaleSettings) {
  struct sCase {
    int32_t op;
    float span;
    // Compared with GetHorizontalStart. For versus this is the position itself, 1; for add it is
    // the left edge, 1 - 20 / 2 = -9.
    double centre;
  };
  // Scale 2 per division, position 1: versus spans 6 divisions about the position, the others
  // 10 divisions starting half a span before it.
  const sCase cases[] = {{kKindVersus, 12.0f, 1.0}, {kKindAdd, 20.0f, -9.0}};
  for (const sCase& c : cases) {
    Add(4, 0, 1);
    F(4).operatorKind = c.op;
    F(4).horizontalScale = 2.0f;
    F(4).position = 1.0;
    F(4).scaleFlags = 0;  // manual scales: the settings' span stands
    ASSERT_TRUE(SetFunctionDisplayed(4, true)) << c.op;
    EXPECT_NEAR(Sig(48)->GetHorizontalSpan(kContextWindow1), c.span, 1e-6) << c.op;
    EXPECT_NEAR(Sig(48)->GetHorizontalStart(kContextWindow1), c.centre, 1e-6) << c.op;
    // The next case changes the operator, so the function is hidden first and defined anew.
    SetFunctionDisplayed(4, false);
  }
}

// Three refusals, each with its own message. The first also checks that a refused function is left
// undefined and with its display setting at 0.
TEST_F(FunctionDefinitions, RefusedFunctionsShowTheirMessage) {
  Record(2, {1, 2, 3}, kKindPeakDetect);
  F(4).operatorKind = kKindFftMagnitude;
  F(4).sources[0] = 2;
  EXPECT_FALSE(SetFunctionDisplayed(4, true));
  EXPECT_FALSE(IsDerivedDefined(4));
  EXPECT_EQ(F(4).display, 0u);
  // Calling back() on an empty vector is undefined, so the test has to stop here if no message was
  // shown.
  ASSERT_FALSE(shown_.empty());
  EXPECT_EQ(shown_.back(), kMsgPeakDetectFunction);
  // A digital channel cannot be added.
  Record(4, {1, 2, 3}, kKindDigital);
  Add(5, 0, 4);
  EXPECT_FALSE(SetFunctionDisplayed(5, true));
  EXPECT_EQ(shown_.back(), kMsgFunctionNotPossible);
  // Two measurement functions.
  F(6).operatorKind = kKindMeasurement;
  F(6).operand1Kind = kOperandMeasurement;
  F(6).measurementSlot = 0;
  // Function 7 is defined directly, without touching its settings or showing it. That definition
  // is enough for the measurement function 6 to be refused, even though the two use different
  // slots.
  sDerivedRequest r;
  const int32_t src[1] = {0};
  r.sources = src;
  r.sourceCount = 1;
  r.measurementSlot = 1;
  ASSERT_NE(DefineDerived(7, kKindMeasurement, kModeMeasurementSlot, r), 0);
  EXPECT_FALSE(SetFunctionDisplayed(6, true));
  EXPECT_EQ(shown_.back(), kMsgOneMeasurementFunction);
}

// Slot 0 measures Function 2; serial decoding shown or not.
class cSlotOnFunction2 : public cFunctionSettingsNeighbours {
 public:
  explicit cSlotOnFunction2(bool decodeShown) : decodeShown_(decodeShown) {}
  // Slot 0 reports a single source, so both outputs get signal 49 and two is false. For other
  // slots the outputs stay untouched and the result is false.
  bool MeasurementSlotSources(int32_t slot, int32_t* s1, int32_t* s2, bool* two) override {
    if (slot != 0) return false;
    *s1 = *s2 = 49;
    *two = false;
    return true;
  }
  bool SerialDecodeShown() override { return decodeShown_; }

 private:
  bool decodeShown_;
};

// Function 1 takes signal 49 as its one source in both passes. What differs is Function 2 beneath
// it, which is defined along with it only while a decode is shown.
TEST_F(FunctionDefinitions, AMeasurementFunctionFollowsItsSlotWhileADecodeIsShown) {
  for (bool shown : {false, true}) {
    ResetDerivedDefinitions();
    // Installed before the settings are written, since the neighbours supply the section that Add
    // and F write into.
    InstallFunctionSettingsNeighbours(std::make_unique<cSlotOnFunction2>(shown));
    Add(5, 0, 1);
    F(4).operatorKind = kKindMeasurement;
    F(4).operand1Kind = kOperandMeasurement;
    F(4).measurementSlot = 0;
    ASSERT_TRUE(SetFunctionDisplayed(4, true)) << shown;
    ASSERT_TRUE(IsDerivedDefined(4));
    // The function measures the slot's source.
    EXPECT_EQ(FindDerived(4)->sources[0], 49);
    EXPECT_EQ(FindDerived(4)->sourceCount, 1);
    EXPECT_EQ(IsDerivedDefined(5), shown);
    SetFunctionDisplayed(4, false);
  }
}

TEST_F(FunctionDefinitions, InternalFunctionsAreNotSwitchedHere) {
  EXPECT_FALSE(SetFunctionDisplayed(0, true));
  // 8 is one past the last user function, 7.
  EXPECT_FALSE(SetFunctionDisplayed(8, true));
  EXPECT_FALSE(IsDerivedDefined(0));
}

TEST_F(FunctionDefinitions, TheTreeCheckFollowsFunctionsOnFunctions) {
  Record(2, {1, 2, 3}, kKindPeakDetect);
  struct sCase {
    const char* what;
    // A lambda without captures converts to this plain function pointer; it gets the fixture as
    // its argument to reach F and Add.
    void (*set)(FunctionDefinitions&);
    int32_t signal;
    int32_t result;
    std::vector<int32_t> messages;
  };
  const sCase cases[] = {
      {"not a function", [](FunctionDefinitions&) {}, 0, 0, {}},
      {"ch1 + ch2", [](FunctionDefinitions& t) { t.Add(4, 0, 1); }, 48, 0, {}},
      {"FFT of a peak-detect channel",
       [](FunctionDefinitions& t) {
         t.F(4).operatorKind = kKindFftMagnitude;
         t.F(4).sources[0] = 2;
       },
       48, 1, {kMsgPeakDetectFunction}},
      {"a sum over a refused function",
       [](FunctionDefinitions& t) {
         t.F(4).operatorKind = kKindVersus;
         t.F(4).sources[0] = 2;
         t.F(4).sources[1] = 0;
         t.Add(5, 48, 0);
       },
       // The sum cannot take an undefinable function, whose own refusal follows.
       49, 1, {kMsgFunctionNotPossible, kMsgPeakDetectFunction}},
      {"a function feeding itself",
       [](FunctionDefinitions& t) {
         t.Add(4, 49, 0);
         t.Add(5, 48, 1);
       },
       48, 0, {}},
  };
  for (const sCase& c : cases) {
    // A fresh section for each case, so that a loop or a refused operator from one case does not
    // reach the next.
    InstallFunctionSettingsNeighbours(nullptr);
    shown_.clear();
    c.set(*this);
    EXPECT_EQ(CheckFunctionTree(c.signal), c.result) << c.what;
    EXPECT_EQ(FunctionTreeAcceptable(c.signal), c.result == 0) << c.what;
    // Both queries above have walked the tree by now, yet each message is expected once.
    EXPECT_EQ(shown_, c.messages) << c.what;
    // The check defines nothing.
    EXPECT_FALSE(IsDerivedDefined(4)) << c.what;
  }
}

TEST_F(FunctionDefinitions, LeafSourcesFollowTheOperandModes) {
  Add(4, 0, 1);      // ch1 + ch2
  Add(5, 48, 40);    // Function 1 + memory 1
  F(6).operatorKind = kKindAdd;  // ch3 + constant
  F(6).sources[0] = 2;
  F(6).operand2Kind = kOperandConstant;
  F(7).operatorKind = kKindMagnify;  // of a constant
  F(7).operand1Kind = kOperandConstant;
  struct sCase {
    int32_t signal;
    std::vector<int32_t> leaves;
    // What CollectLeafSources returns: the operand mode for a function, -1 for a channel.
    int32_t last;
  };
  // Signal 49 is Function 1 plus memory 1. The walk goes through Function 1 to channels 1 and 2,
  // while the memory adds no leaf.
  const sCase cases[] = {
      {49, {0, 1}, kModeSignalSignal},
      {50, {2}, kModeSignalConstant},
      {51, {}, kModeOneConstant},
      {1, {1}, -1},
      {40, {}, 0},  // a memory: its class - 2
  };
  for (const sCase& c : cases) {
    sSignalSet set(kNoSource);
    EXPECT_EQ(CollectLeafSources(c.signal, &set), c.last) << c.signal;
    std::vector<int32_t> got;
    // Scanning the ids upwards gives the leaves in ascending order, as the table lists them.
    for (int32_t s = 0; s < kNoSource; ++s)
      if (set.Contains(s)) got.push_back(s);
    EXPECT_EQ(got, c.leaves) << c.signal;
  }
}

}  // namespace function_definitions_test
