// The calibration step base: where results are stored, the report and its fields, the
// statistics and the calibration log.
#include <gtest/gtest.h>

#include <string>

#include "calibration/tests/cal_fixtures.h"

namespace {

using caltest::CalTest;
using caltest::cScriptedStep;
using caltest::Lines;

TEST(CalStep, RunStepStoresWhereItShould) {
  // The cells start at 1 so that a pass, stored as 0, can be seen. A skipped step counts as passed
  // for its channel without Run being called, although its script would have failed. Channels -1
  // and 7 have no cell of their own and fall back to cell 0, while the all-channels flag writes
  // the one result to the four cells.
  const struct {
    const char* what;
    int32_t channel, allChannels, skip;
    bool bound;
    int32_t result;
    int32_t expect;    // RunStep's result
    size_t runs;       // calls of Run
    int32_t cells[4];  // the cells afterwards (all start at 1)
  } cases[] = {
      {"skip", 2, 0, 1, true, kCalFailed, kCalPassed, 0, {1, 1, 0, 1}},
      {"channel -1", -1, 0, 0, true, kCalFailed, kCalFailed, 1, {1, 1, 1, 1}},
      {"channel -1 passing", -1, 0, 0, true, kCalPassed, kCalPassed, 1, {0, 1, 1, 1}},
      {"channel 3", 3, 0, 0, true, kCalPassed, kCalPassed, 1, {1, 1, 1, 0}},
      {"channel 7 goes to cell 0", 7, 0, 0, true, kCalAborted, kCalAborted, 1, {3, 1, 1, 1}},
      {"all channels", 1, 1, 0, true, kCalPassed, kCalPassed, 1, {0, 0, 0, 0}},
      {"unbound", 1, 0, 0, false, kCalPassed, kCalPassed, 1, {1, 1, 1, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    int32_t cells[4] = {1, 1, 1, 1};
    cScriptedStep step("Step", {c.result});
    // An unbound step still runs and returns its result but has nowhere to store it, so the cells
    // keep their 1 and GetStatus gives 0.
    if (c.bound) step.BindStatus(cells);
    EXPECT_EQ(step.RunStep(c.channel, c.allChannels, c.skip), c.expect);
    EXPECT_EQ(step.runs, c.runs);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(cells[i], c.cells[i]) << i;
    if (!c.bound) {
      EXPECT_EQ(step.GetStatus(), 0);
    }
  }
  int32_t cells[4] = {0, 0, 0, 0};
  cScriptedStep step("Step");
  step.BindStatus(cells);
  // Marking uses the same fallback as RunStep: channel -1 lands in cell 0.
  step.MarkUncal(-1);
  EXPECT_EQ(cells[0], 1);
  step.MarkUncal(2);
  EXPECT_EQ(cells[2], 1);
  EXPECT_EQ(step.GetChannelStatus(2), 1);
  // Reading has no such fallback. Cell 0 holds 1 by now, so the 0 shows that channel 4 was not
  // redirected there.
  EXPECT_EQ(step.GetChannelStatus(4), 0);
}

TEST(CalStep, NamesAndIndexesAreBounded) {
  cScriptedStep step("A name that is longer than twenty-three");
  // 23 characters are kept; value names below are cut at the same length.
  EXPECT_STREQ(step.GetName(), "A name that is longer t");
  const char packed[] = "First\0Second";
  // Rename takes the text up to the first terminator and returns the position after it. "First"
  // and its terminator fill six bytes, so the result points at "Second" and a caller can walk a
  // packed list.
  EXPECT_EQ(step.Rename(packed), packed + 6);
  EXPECT_STREQ(step.GetName(), "First");
  step.SetLastPassed(1);
  step.RecordValue(cCal::kMaxValues, 5.0);  // outside: nothing
  step.RecordValue(-1, 5.0);
  step.RecordValue(cCal::kMaxValues - 1, 4.0);
  EXPECT_EQ(step.GetValue(cCal::kMaxValues - 1), 4.0);
  // Reading outside the range gives 0.0, and the refused writes above left the last valid value
  // alone.
  EXPECT_EQ(step.GetValue(cCal::kMaxValues), 0.0);
  step.SetValueName(cCal::kMaxValues, "nowhere");
  step.SetValueName(0, "abcdefghijklmnopqrstuvwxyz");
  EXPECT_STREQ(step.GetValueName(0), "abcdefghijklmnopqrstuvw");
}

TEST(CalStep, ARenameResetsTheStatisticsAndKeepsTheNames) {
  cScriptedStep step("Step");
  step.SetLastPassed(1);
  step.SetValueName(2, "Gain");
  const char* given = step.GetValueName(2);
  step.SetValueName(900, "Far");  // a name far out moves none of the names given out
  step.RecordValue(1, 2.5);
  step.RecordValue(1, 4.5);
  // This compares pointers, not text: callers may hold on to a returned name while other names are
  // added.
  EXPECT_EQ(step.GetValueName(2), given);
  // Index 1 shows 4.5, the latest value, not the mean of 2.5 and 4.5. An index without a name
  // gives an empty string rather than null.
  const struct {
    int32_t index;
    const char* name;
    double value;
  } cases[] = {{1, "", 4.5}, {2, "Gain", 0.0}, {900, "Far", 0.0}, {901, "", 0.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    EXPECT_STREQ(step.GetValueName(c.index), c.name);
    EXPECT_EQ(step.GetValue(c.index), c.value);
  }
  step.Rename("Again");
  EXPECT_EQ(step.GetValue(1), 0.0) << "a rename starts the statistics afresh";
  EXPECT_STREQ(step.GetValueName(900), "Far");
  // The extremes too: after the rename two passes of 7 and 9 show 7 and 9, not 2.5.
  step.RecordValue(1, 7.0);
  step.RecordValue(1, 9.0);
  step.NameValues(0);
  // The count is set by hand to match the two values recorded, because the statistics show their
  // further columns from the second pass on.
  step.SetPassCount(2);
  // This setting is static and shared by all steps, so each test that prints statistics sets it
  // first.
  cCal::SetStepsInRun(0);
  sTextWin w(4, 90);
  step.PrintStatistics(&w, 0);
  // The columns hold the current value, the mean (7 + 9) / 2 = 8, the minimum and the maximum. A
  // minimum left over from before the rename would show 2.5.
  const struct {
    int32_t column;
    float value;
  } fields[] = {{21, 9.0f}, {33, 8.0f}, {57, 7.0f}, {69, 9.0f}};
  for (const auto& f : fields) {
    SCOPED_TRACE(f.column);
    sTextWin expect(1, 90);
    // The expected text comes from the same formatter, so the test checks which number stands in
    // which column and not how it is written.
    cCal::FormatField(&expect, 11, 0, f.column, f.value, 1e-15f, 4, nullptr);
    EXPECT_EQ(w.RowText(1).substr(f.column, 10), expect.RowText(0).substr(f.column, 10));
  }
}

TEST_F(CalTest, AFailingReportNamesTheChannel) {
  int32_t cells[4] = {0, 0, 0, 0};
  cScriptedStep step("Vert Gain", {kCalFailed});
  step.BindStatus(cells);
  sTextWin w(10, 80);
  // PrintReport runs the step itself: the result goes to the cell of channel 2, and the heading
  // counts from 1.
  EXPECT_EQ(step.PrintReport(&w, 2, 0), kCalFailed);
  EXPECT_EQ(cells[2], 1);
  const auto lines = Lines(w);
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[0], "Vert Gain Chan 3");
  EXPECT_EQ(lines[1], "---------- FAILED----------");
  EXPECT_EQ(lines[2].substr(0, 7), "   Gain");
  EXPECT_EQ(step.GetPassCount(), 0) << "a failed run stays out of the statistics";

  cScriptedStep good("Vert Offset");
  sTextWin w2(10, 80);
  EXPECT_EQ(good.PrintReport(&w2, 0, 0), kCalPassed);
  EXPECT_EQ(Lines(w2)[0], "Vert Offset ++++++++++ PASSED++++++++++");
  EXPECT_EQ(good.GetPassCount(), 1);
}

TEST(CalStep, FieldsThatDoNotFitShowAsterisks) {
  sTextWin w(2, 40);
  // Eight hexadecimal digits in a field of width 6.
  cCal::FormatField(&w, 6, 0, 0, 123.0f, 1.0f, 18, " X");
  EXPECT_EQ(Lines(w)[0], "****** X");
  // 255 is FF, padded with zeros to eight digits and set to the right of its field; the null
  // suffix adds nothing.
  cCal::FormatField(&w, 11, 1, 0, 255.0f, 1.0f, 18, nullptr);
  EXPECT_EQ(Lines(w)[1], "  000000FF");
}

TEST(CalStep, StatisticsAfterOneAndTwoPasses) {
  cScriptedStep step("Step");
  step.NameValues(0);
  // A pass is put together by hand, without running the step, so the count has to be raised here.
  auto pass = [&] {
    step.SetLastPassed(1);
    step.SetPassCount(step.GetPassCount() + 1);
    step.RecordValues(0);
  };
  cCal::SetStepsInRun(0);
  pass();
  sTextWin one(6, 90);
  step.PrintStatistics(&one, 0);
  const std::string row = Lines(one)[0];
  // The current value starts at column 21 and the mean at column 33, so a length between the two
  // means that nothing follows the current value.
  EXPECT_GT(row.size(), 21u);
  EXPECT_LE(row.size(), 33u) << "one pass: the current value only";

  pass();
  sTextWin two(6, 90);
  step.PrintStatistics(&two, 0);
  const std::string both = two.RowText(0);
  // Equal passes: the deviation column shows the variance itself (0), the same text as a 0.
  sTextWin zero(1, 90);
  cCal::FormatField(&zero, 11, 0, 45, 0.0f, 1e-15f, 4, nullptr);
  EXPECT_EQ(both.substr(45, 10), zero.RowText(0).substr(45, 10));
  sTextWin mean(1, 90);
  cCal::FormatField(&mean, 11, 0, 33, 1.5f, 1e-15f, 4, nullptr);
  EXPECT_EQ(both.substr(33, 10), mean.RowText(0).substr(33, 10));
}

TEST_F(CalTest, TheLogCutsLongLines) {
  const std::string longText(300, 'x');
  // The return value is the length after the cut, 255 of 300 characters. The next message is found
  // on row 1, so the long one takes a single row.
  EXPECT_EQ(CalLogPrintf("%s", longText.c_str()), 255);
  EXPECT_EQ(CalLogPrintf("%d", 42), 2);
  EXPECT_EQ(Lines(log)[1], "42");
  SetCalLogWindow(nullptr);
  EXPECT_EQ(CalLogPrintf("nowhere"), 7);  // written to no window, and no crash
  SetCalLogWindow(&log);
  CalLogValue("Gain %s %s", 255.0f, 1.0f, 18, "codes");
  // Finding this on row 2 also proves that the message logged without a window left no row behind.
  EXPECT_EQ(Lines(log)[2], "Gain 000000FF codes");
}

}  // namespace
