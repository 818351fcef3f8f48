// The advanced sub-modes over the recording driver: the setup/hold ceiling, the TV line table and
// its limits, the delay program, and the serial trigger's record and pattern checks.
#include <gtest/gtest.h>

#include <vector>

#include "acquisition/acq_control_record.h"
#include "core/options.h"
#include "core/user_messages.h"
#include "trigger/model/tests/model_fixture.h"
#include "trigger/model/trig_services.h"
#include "trigger/model/trig_tv_table.h"

using namespace trigger_model_test;

namespace {

// Drives the advanced sub-modes by setting controls and reads the outcome from the recorded driver
// calls, the active trigger sources and the acquisition record.
class TriggerSubModes : public TriggerModel {
 protected:
  // The secondary-chip switch and the message neighbour are global, so they are put back before
  // the base teardown. Otherwise the next test would start with them, and the neighbour would
  // still point to a vector of the finished test.
  void TearDown() override {
    g_CmdSwitches.krn = 0;
    InstallUserMessageNeighbours(nullptr);
    TriggerModel::TearDown();
  }
  // Replaces the allowed set before choosing the sub-mode, so the choice does not depend on what
  // the current model or mode left there. The ASSERT shows that the sub-mode was really taken.
  void Advanced(int32_t sub) {
    Set(kTrigMode, 2);
    *TrigControl(kTrigAdvMode)->value->oneofn.allowed = sSignalSet(6, 0, 5);
    Set(kTrigAdvMode, sub);
    ASSERT_EQ(TrigInt(kTrigAdvMode), sub);
  }
  static void Press(int32_t id) {
    SetI(TrigControl(id), 1);
    UpdateControls(0, 44);
  }
  // Takes control values, not symbol values: 0 is "1", 1 is "0" and 2 is "-1". Symbols past the
  // end of the vector keep what they had.
  static void SetSymbols(std::vector<int32_t> values) {
    for (size_t i = 0; i < values.size(); ++i) Set(kTrigSerialSymbol1 + static_cast<int32_t>(i), values[i]);
  }
  static std::vector<int32_t> Symbols() {
    std::vector<int32_t> v;
    for (int32_t i = 0; i < 6; ++i) v.push_back(TrigInt(kTrigSerialSymbol1 + i));
    return v;
  }
};

TEST_F(TriggerSubModes, SetupAndHoldTogetherStayUnderTwentyNanoseconds) {
  Start(kVelmar);
  Advanced(3);
  Set(kTrigViolType, 1);
  Set(kTrigSetupHoldMode, 2);
  SetTime(kTrigHoldTime, 10e-9);
  driver_.calls.clear();
  // 12 ns of setup with the 10 ns hold would make 22 ns. The value just entered wins, and the hold
  // is cut to 20 - 12 = 8 ns.
  SetTime(kTrigSetupTime, 12e-9);
  EXPECT_NEAR(TrigDouble(kTrigSetupTime), 12e-9, 1e-15);
  EXPECT_NEAR(TrigDouble(kTrigHoldTime), 8e-9, 1e-15) << "the hold gives way";
  const Call* data = driver_.Last("SetDataDelay");
  ASSERT_NE(data, nullptr);
  // In mode 2 the data delay is the sum of both times, 12 + 8 = 20 ns, while the clock delay is
  // the hold alone.
  EXPECT_NEAR(data->x, 20e-9, 1e-15);
  EXPECT_EQ(data->a, 3);
  const Call* clock = driver_.Last("SetClockDelay");
  ASSERT_NE(clock, nullptr);
  EXPECT_NEAR(clock->x, 8e-9, 1e-15);
}

TEST_F(TriggerSubModes, SetupAndHoldDelaysByMode) {
  Start(kVelmar);
  Advanced(3);
  Set(kTrigViolType, 1);
  struct Case {
    int32_t mode;
    double data, clock;
    int32_t clockMode;
  };
  // Setup 5 ns, hold 3 ns.
  const Case cases[] = {{0, 5e-9, 0, 0}, {1, 3e-9, 3e-9, 3}, {2, 8e-9, 3e-9, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    Set(kTrigSetupHoldMode, c.mode);
    SetTime(kTrigSetupTime, 5e-9);
    // The hold is first put at 2 ns so that the step to 3 ns after the record is emptied is a real
    // change, and the calls checked below come from it.
    SetTime(kTrigHoldTime, 2e-9);
    driver_.calls.clear();
    SetTime(kTrigHoldTime, 3e-9);
    ASSERT_NE(driver_.Last("SetDataDelay"), nullptr);
    EXPECT_NEAR(driver_.Last("SetDataDelay")->x, c.data, 1e-15);
    EXPECT_NEAR(driver_.Last("SetClockDelay")->x, c.clock, 1e-15);
    EXPECT_EQ(driver_.Last("SetClockDelay")->a, c.clockMode);
  }
}

TEST_F(TriggerSubModes, TvLinesOutsideTheTableAreRefused) {
  Start(kKandorFourChannel);
  Advanced(4);
  Set(kTrigTvStandard, 1);
  Set(kTrigTvField, 1);  // field 2 of 625/50: lines 314-625
  Set(78, 400);
  ASSERT_EQ(TrigInt(78), 400);
  // 300 and 1 belong to the other field, 626 lies one past the table and -5 is negative. The
  // checks ask only that the control ends within 314 to 625, not which line it ends on.
  for (int32_t bad : {300, 1, 626, -5}) {
    SCOPED_TRACE(bad);
    Set(78, bad);
    EXPECT_NE(TrigInt(78), bad);
    EXPECT_GE(TrigInt(78), 314);
    EXPECT_LE(TrigInt(78), 625);
  }
}

TEST_F(TriggerSubModes, TvLineProgramsItsEventCount) {
  struct Case {
    bool krn;
    int32_t count;
    int32_t qualifierCalls;
  };
  // 525/60 field 1 line 20: 261 + 20 with the secondary chip, 278 + 20 without.
  for (const Case& c : {Case{true, 281, 1}, Case{false, 298, 2}}) {
    SCOPED_TRACE(c.krn);
    // The switch must be set before Start, and the ASSERT after it confirms that the started model
    // reports the chip as the case expects.
    g_CmdSwitches.krn = c.krn ? 1 : 0;
    Start(kKandorFourChannel);
    ASSERT_EQ(g_InstrumentInfo.HasKrnTrigger(), c.krn);
    Advanced(4);
    Set(kTrigTvStandard, 0);
    Set(kTrigTvField, 0);
    Set(78, 30);
    driver_.calls.clear();
    Set(78, 20);
    const Call* events = driver_.Last("SetDelayEvents");
    ASSERT_NE(events, nullptr);
    EXPECT_EQ(events->a, c.count);
    EXPECT_EQ(driver_.Count("SetQualifierTime"), c.qualifierCalls);
  }
}

TEST_F(TriggerSubModes, TheTvTablesCoverTheirFields) {
  struct Case {
    bool krn;
    int32_t standard, field, first, last;
  };
  // The two fields add up to the whole frame: 263 + 262 = 525, 313 + 312 = 625 and 438 + 437 =
  // 875. Field 2 of standard 1 goes on counting from 314, while in the other two standards it
  // starts again at 1.
  const Case cases[] = {{true, 0, 0, 1, 263},  {true, 0, 1, 1, 262},  {true, 1, 0, 1, 313},
                        {true, 1, 1, 314, 625}, {false, 1, 1, 314, 625}, {false, 2, 0, 1, 438},
                        {false, 2, 1, 1, 437}};
  for (const Case& c : cases) {
    int32_t first = 0, last = 0;
    ASSERT_TRUE(TvLineRange(TvLineTable(c.krn), c.standard, c.field, &first, &last));
    EXPECT_EQ(first, c.first);
    EXPECT_EQ(last, c.last);
  }
  int32_t first = 0, last = 0;
  // The range function reports a standard without rows by returning false, so a caller must look
  // at the result before using first and last.
  EXPECT_FALSE(TvLineRange(TvLineTable(true), 3, 0, &first, &last)) << "user defined: no rows";
  // A null row is a permitted argument and gives a program that uses time instead of events.
  EXPECT_TRUE(TvLineProgram(nullptr, 5).useTime) << "no row: a time of 0";
}

TEST_F(TriggerSubModes, TheTvSourceProgramBySyncPolarityAndChip) {
  struct Case {
    bool krn;
    int32_t polarity;
    int32_t logic, pattern, qualInput, qualValue, edge;
  };
  // The secondary chip qualifies on its own input 20; without it the source itself qualifies,
  // high for a positive sync.
  const Case cases[] = {{true, 1, 0, 1, 20, 0, 1},
                        {false, 0, 0, 1, 2, 0, 0},
                        {false, 1, 1, 0, 2, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.krn << "/" << c.polarity);
    g_CmdSwitches.krn = c.krn ? 1 : 0;
    Start(kKandorFourChannel);
    // The number of logic calls depends on this set: with four level sources, three are set to
    // don't care and the chosen one comes last.
    g_ModelAnalogInputs = sSignalSet(4, 0, 3);  // the level sources of a four-channel model
    Advanced(4);
    Set(kTrigTvStandard, 0);
    Set(kTrigTvSource, 2);
    Set(kTrigTvPolarity, c.polarity);
    driver_.calls.clear();
    Press(kTrigTvSourceApply);
    std::vector<Call> logic;
    // Keeps the logic calls in their recorded order, since the test checks the first and the last
    // of them.
    for (const Call& k : driver_.calls)
      if (k.op == "SetLogicInput") logic.push_back(k);
    ASSERT_EQ(logic.size(), 4u) << "the other three don't care, then the source";
    EXPECT_EQ(logic[0].b, 2);
    EXPECT_EQ(logic.back().a, 2);
    EXPECT_EQ(logic.back().b, c.logic);
    EXPECT_EQ(driver_.Last("SetPatternSource")->b, c.pattern);
    EXPECT_EQ(driver_.Last("SetQualInput")->a, c.qualInput);
    EXPECT_EQ(driver_.Last("SetQualInput")->b, c.qualValue);
    EXPECT_EQ(driver_.Last("SetEdgeSource")->b, c.edge);
    // Although four sources receive a logic input, only the TV source counts as an active trigger
    // source.
    EXPECT_TRUE(ActiveTrigSources().Contains(2));
    EXPECT_EQ(ActiveTrigSources().Count(), 1);
  }
}

TEST_F(TriggerSubModes, UserDefinedTvWithTheSecondaryChipIgnoresTheMaximum) {
  g_CmdSwitches.krn = 1;
  Start(kKandorFourChannel);
  Advanced(4);
  Set(kTrigTvStandard, 3);
  driver_.calls.clear();
  // With the chip, a change of the maximum must not reach the qualifier time. The minimum set next
  // does, which shows that the silence here is not due to the sub-mode being idle.
  SetTime(kTrigTvUserMaxTime, 3e-5);
  EXPECT_EQ(driver_.Count("SetQualifierTime"), 0);
  SetTime(kTrigTvUserMinTime, 1e-5);
  ASSERT_NE(driver_.Last("SetQualifierTime"), nullptr);
  EXPECT_EQ(driver_.Last("SetQualifierTime")->b, 1) << "the minimum alone qualifies";
}

TEST_F(TriggerSubModes, DelayByEventsOnOneChannelAddsItOnce) {
  Start(kVelmar);
  Advanced(2);
  Set(kTrigDelayBy, 1);
  Set(kTrigArmSource, 1);
  Set(kTrigDelaySource, 1);
  Set(kTrigEventSource, 2);
  // Arm and delay share source 1 and the events come from source 2. Counting the shared channel
  // twice would give three active sources instead of two.
  driver_.calls.clear();
  Press(kTrigDelayApply);
  EXPECT_EQ(TrigInt(kTrigArmSource), 1);
  EXPECT_EQ(TrigInt(kTrigDelaySource), 1);
  // The delay's use of source 1 must not strike it from the arm's choices, or the arm source could
  // not stay where it is.
  EXPECT_TRUE(TrigControl(kTrigArmSource)->value->oneofn.allowed->Contains(1));
  EXPECT_EQ(ActiveTrigSources().Count(), 2);
  ASSERT_NE(driver_.Last("SetQualSource"), nullptr);
  EXPECT_EQ(driver_.Last("SetQualSource")->a, 1);
  // The event source supplies the pattern, while the shared channel serves both as qualifier and
  // as edge.
  EXPECT_EQ(driver_.Last("SetPatternSource")->a, 2);
  EXPECT_EQ(driver_.Last("SetEdgeSource")->a, 1);
}

TEST_F(TriggerSubModes, ASourceOfMinusOneAddsNothing) {
  Start(kVelmar);
  Advanced(3);
  Set(kTrigViolType, 3);
  // No source is listed as -1; a caller that stores it directly runs the notify.
  sControl* source = TrigControl(kTrigViolSource);
  *source->value->oneofn.current = -1;
  driver_.calls.clear();
  // The store above bypasses the control's own handling, so the notify is run by hand. The active
  // set must come out empty even though -1 is still passed on to SelectSingleSource.
  source->notify(source, 0);
  EXPECT_TRUE(ActiveTrigSources().IsEmpty());
  ASSERT_NE(driver_.Last("SelectSingleSource"), nullptr);
  EXPECT_EQ(driver_.Last("SelectSingleSource")->a, -1);
}

TEST_F(TriggerSubModes, SerialTriggerPositionAndOffset) {
  Start(kVelmar);
  struct Case {
    int32_t kind, polarity;
    std::vector<int32_t> symbols;  // control values: 0 "1", 1 "0", 2 "-1"
    int32_t count, position;
  };
  // Positions count from 1, and only the first count symbols are searched. In the first row the
  // last "1" among five symbols is the fifth. In the "0","1" row the last pair lies at indexes 2
  // and 3, so the position is 4, that of its second symbol. Without a match the position is the
  // count itself.
  const Case cases[] = {
      {0, 1, {0, 1, 0, 1, 0, 1}, 5, 5},  // "1","0","1","0","1": the last "1"
      {0, 1, {0, 1, 1, 1, 1, 1}, 5, 1},
      {0, 0, {0, 2, 0, 1, 0, 1}, 5, 2},  // negative: the last "-1"
      {0, 1, {1, 1, 1, 1, 1, 1}, 4, 4},  // none: the count
      {1, 1, {1, 0, 1, 0, 1, 1}, 5, 4},  // "0","1" pair: symbol 2 then 3
      {1, 1, {0, 0, 0, 0, 0, 0}, 6, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.kind << "/" << c.polarity << "/" << c.position);
    Set(kTrigSerialKind, c.kind);
    Set(kTrigSerialPolarity, c.polarity);
    SetSymbols(c.symbols);
    SetI(TrigControl(kTrigSerialCount), c.count);
    SetTime(kTrigSerialBitTime, 1e-7);
    const sAcqControlRecord& r = AcqControlRecord();
    EXPECT_EQ(r.serialPosition, c.position);
    EXPECT_EQ(r.serialCount, c.count);
    // The offset points back to the middle of the found bit: position 5 at 100 ns a bit gives -(5
    // - 0.5) * 100 = -450 ns.
    EXPECT_NEAR(r.serialTimeOffset, -(c.position - 0.5) * 1e-7, 1e-15);
    EXPECT_EQ(r.serialInvertedKind, c.kind == 0 ? 1 : 0);
    // The record holds the symbol's real value, 1 minus the control value: 0 becomes 1, 1 becomes
    // 0 and 2 becomes -1.
    EXPECT_EQ(r.serialSymbols[0], 1 - c.symbols[0]);
  }
}

TEST_F(TriggerSubModes, CheckSerialPatternMendsKindOnePatterns) {
  // Collects the numbers of the messages shown. It keeps only a pointer, so the vector belongs to
  // the test and must exist as long as messages can be reported.
  struct Shown : cUserMessageNeighbours {
    std::vector<int32_t>* shown;
    explicit Shown(std::vector<int32_t>* s) : shown(s) {}
    void ReportShownMessage(int32_t n) override { shown->push_back(n); }
  };
  std::vector<int32_t> shown;
  InstallUserMessageNeighbours(std::make_unique<Shown>(&shown));
  Start(kVelmar);
  Set(kTrigSerialKind, 1);
  Set(kTrigSerialPolarity, 1);
  SetI(TrigControl(kTrigSerialCount), 5);
  UpdateControls(0, 44);
  // "1", "-1", "1", "-1", "0": every "-1" becomes "0".
  SetSymbols({0, 2, 0, 2, 1, 1});
  // The message number is both returned and shown, once. The mended symbols read
  // "1","0","1","0","0", which holds the "0","1" pair that this kind looks for.
  EXPECT_EQ(CheckSerialPattern(), 137);
  for (int32_t v : Symbols()) EXPECT_NE(v, 2);
  EXPECT_EQ(shown, std::vector<int32_t>{137});
  // Now well formed: nothing changes, nothing is shown.
  shown.clear();
  // A second run must find nothing to mend, so the symbols are kept for comparison and the
  // returned number is 0.
  const std::vector<int32_t> before = Symbols();
  EXPECT_EQ(CheckSerialPattern(), 0);
  EXPECT_EQ(Symbols(), before);
  EXPECT_TRUE(shown.empty());
  EXPECT_EQ(NormaliseSerialPattern(), 0);
}

TEST_F(TriggerSubModes, NormaliseGivesKindZeroItsWantedSymbol) {
  Start(kVelmar);
  Set(kTrigSerialKind, 0);
  Set(kTrigSerialPolarity, 1);
  SetI(TrigControl(kTrigSerialCount), 4);
  UpdateControls(0, 44);
  SetSymbols({1, 2, 1, 1, 1, 1});  // no "1": the last "-1" becomes "1"
  // The result 1 reports a change. Symbol 2 goes from control value 2 to 0, and the record's
  // position moves to 2 with it.
  EXPECT_EQ(NormaliseSerialPattern(), 1);
  EXPECT_EQ(TrigInt(kTrigSerialSymbol1 + 1), 0);
  EXPECT_EQ(AcqControlRecord().serialPosition, 2);
}

TEST_F(TriggerSubModes, TheSerialCountNeedsTwoSymbolsWithoutReturnToZero) {
  Start(kVelmar);
  Set(kTrigSerialKind, 1);
  SetI(TrigControl(kTrigSerialCount), 1);
  UpdateControls(0, 44);
  // Kind 1 looks for a pair of symbols, so a count of 1 could never hold one and is raised to 2.
  EXPECT_EQ(TrigInt(kTrigSerialCount), 2);
}

}  // namespace
