// The SETUP block of a mask file against a recording command session.
#include "analysis/masks/mask_setup_runner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/masks/tests/mask_test_fixture.h"

namespace mask_setup_runner_test {

using mask_test_kit::MaskTest;

// The text has to match the runner's error query exactly. Ran drops commands by comparing with it,
// and the scripted reply further down answers an error only to it.
constexpr const char* kErrorQuery = ":SYST:ERR? STRING;";

// The commands the block ran, without the error queries.
std::vector<std::string> Ran(const std::vector<std::string>& commands) {
  // The order of the remaining commands is kept, so the expectations check both which lines ran
  // and in what sequence.
  std::vector<std::string> out;
  for (const std::string& c : commands)
    if (c != kErrorQuery) out.push_back(c);
  return out;
}

class MaskSetup : public MaskTest {
 protected:
  // Puts the SETUP keyword in front of the block and hands the text to the runner. Only the
  // recorded commands are cleared first; boxes, remote errors and scripted answers stay, so a test
  // that calls this in a loop has to reset those itself.
  void Run(const std::string& block) {
    rec->commands.clear();
    std::string text = "SETUP\r\n" + block;
    RunMaskSetup("C:\\scope\\masks\\t.msk", text, 0);
  }
};

// The table passes false for the second argument, so the acquisition mode plays no part in it. It
// pins that short, long and lower-case spellings count alike, that one refused command after a
// semicolon refuses the whole line, and that length alone can refuse: the last line holds a
// harmless command stretched to 11 + 300 + 1 = 312 characters.
TEST(MaskSetupLines, Verdicts) {
  struct Case {
    std::string line;
    eSetupLineVerdict verdict;
  } cases[] = {
      {":TIM:RANG 1E-3", eSetupLineVerdict::kRun},
      {":TIMEBASE:RANGE 1E-3", eSetupLineVerdict::kRun},
      {":CHAN2:RANG 1", eSetupLineVerdict::kRun},
      {":channel1:offset 0", eSetupLineVerdict::kRun},
      {":MTES:SCAL:X1 1E-9", eSetupLineVerdict::kRun},
      {":TIM:RANG?", eSetupLineVerdict::kQuery},
      {":DISP:PERS 1", eSetupLineVerdict::kSkip},
      {":DISPLAY:PERSISTENCE INF", eSetupLineVerdict::kSkip},
      {"*RST", eSetupLineVerdict::kRefused},
      {"*CLS", eSetupLineVerdict::kRefused},
      {":DISK:LOAD \"x.set\"", eSetupLineVerdict::kRefused},
      {":SELFTEST:SCOPETEST", eSetupLineVerdict::kRefused},
      {":MTES:ENAB ON", eSetupLineVerdict::kRefused},
      {":MTEST:START", eSetupLineVerdict::kRefused},
      {":MTES:LOAD \"a.msk\"", eSetupLineVerdict::kRefused},
      {":MTES:AMAS:CRE", eSetupLineVerdict::kRefused},
      {":SYST:SET #800000010", eSetupLineVerdict::kRefused},
      {":SYSTEM:DATE 2020,1,1", eSetupLineVerdict::kRefused},
      {":SERIAL:NEXT", eSetupLineVerdict::kRefused},
      {":TIM:RANG 1;:DISK:DEL \"x\"", eSetupLineVerdict::kRefused},
      {":TIM:RANG 1;:TIM:POS 0", eSetupLineVerdict::kRun},
      {":TIM:RANG 1" + std::string(300, ' ') + "0", eSetupLineVerdict::kRefused},
  };
  for (const Case& c : cases) EXPECT_EQ(ClassifySetupLine(c.line, false), c.verdict) << c.line;
  // The families without an acquisition mode skip its equivalent-time line.
  EXPECT_EQ(ClassifySetupLine(":ACQ:MODE ETIM", true), eSetupLineVerdict::kSkip);
  // The same line runs once the flag is false, which shows that the skip above comes from the flag
  // and not from the command.
  EXPECT_EQ(ClassifySetupLine(":ACQ:MODE ETIM", false), eSetupLineVerdict::kRun);
}

TEST_F(MaskSetup, ClearsFirstAndFillsThePlaceholders) {
  Set(kMaskGroup, kMaskSourceId, 1);  // channel 2
  Run(":CHAN%d:RANG 1\n:TRIG:EDGE:SOUR TRIGCH%D\n/* a comment */ :TIM:POS 0 // after\nEND_SETUP\n"
      ":TIM:RANG 5\n");
  // Source id 1 counts from zero and so gives CHAN2. With a channel as the source, TRIGCH%D names
  // that same channel. The comments before and after the third command are gone, and the line
  // behind END_SETUP is not sent.
  const std::vector<std::string> expected = {"*CLS;", ":CHAN2:RANG 1;\n",
                                             ":TRIG:EDGE:SOUR CHAN2;\n", ":TIM:POS 0;\n"};
  EXPECT_EQ(Ran(rec->commands), expected);
  EXPECT_TRUE(MaskFileState().setupDone);
}

TEST_F(MaskSetup, WithoutEndSetupEveryLineRunsOnce) {
  Set(kMaskGroup, kMaskSourceId, 0);
  // The last line has neither a line end nor an END_SETUP behind it, so this also checks that the
  // end of the text closes a line.
  Run(":TIM:RANG 1\n:TIM:POS 0");
  const std::vector<std::string> expected = {"*CLS;", ":TIM:RANG 1;\n", ":TIM:POS 0;\n"};
  EXPECT_EQ(Ran(rec->commands), expected);
}

// The line runs for the function; its copy for the trigger channel runs as the next line.
TEST_F(MaskSetup, AFunctionSourceRunsTheFunctionThenTheTriggerChannel) {
  Set(kMaskGroup, kMaskSourceId, 44);        // function 1
  Set(kMaskGroup, kMaskTriggerChannelId, 2);  // channel 3
  Run(":chan%d:rang 1\n:TRIG:EDGE:SOUR TRIGCH%D\n:ACQ:AMSR CHAN%D 1\n");
  // The lower-case line comes out in capitals, first for FUNC1 and then as a copy for CHAN3, which
  // is trigger channel id 2 plus one. The TRIGCH%D line names CHAN3 and is sent once. CHAN%D in
  // the AMSR line becomes CHAN2, neither the function nor the trigger channel, and gets no copy.
  const std::vector<std::string> expected = {"*CLS;", ":FUNC1:RANG 1;\n", ":CHAN3:RANG 1;\n",
                                             ":TRIG:EDGE:SOUR CHAN3;\n", ":ACQ:AMSR CHAN2;\n"};
  EXPECT_EQ(Ran(rec->commands), expected);
}

TEST_F(MaskSetup, RefusedLinesAreReportedNotRun) {
  struct Case {
    bool remote;
    std::vector<int32_t> answers;
    std::vector<std::string> ran;
    // Of the five lines in the block, the query, *RST and the disk command are reported, which
    // makes 3. The persistence line is dropped without a report, and the last line runs.
    size_t reports;
  } cases[] = {
      // Local: a box per refused line; OK goes on.
      {false, {}, {"*CLS;", ":TIM:POS 0;\n"}, 3},
      // Local: Cancel at the first box ends the block.
      {false, {kMaskAnswerCancel}, {"*CLS;"}, 1},
      // Remote: the error queue, and the block goes on.
      {true, {}, {"*CLS;", ":TIM:POS 0;\n"}, 3},
  };
  for (const Case& c : cases) {
    MaskFileState().remote = c.remote;
    // An empty list lets the recorder fall back to its default answer, which is what the first
    // case relies on for OK.
    rec->answers = c.answers;
    // Run does not empty these lists, so without the two clears the reports of one case would
    // count towards the next.
    rec->boxes.clear();
    rec->remoteErrors.clear();
    Set(kMaskGroup, kMaskSourceId, 0);
    Run(":TIM:RANG?\n*RST\n:DISP:PERS 1\n:DISK:LOAD \"x\"\n:TIM:POS 0\n");
    EXPECT_EQ(Ran(rec->commands), c.ran) << c.remote;
    if (c.remote) {
      // This has to be an ASSERT, because the lines below index into the list and would read past
      // its end if reports were absent.
      ASSERT_EQ(rec->remoteErrors.size(), c.reports);
      EXPECT_TRUE(rec->boxes.empty());
      EXPECT_EQ(rec->remoteErrors[0].number, kMaskSetupRefusedError);
      EXPECT_EQ(rec->remoteErrors[0].detail, ":TIM:RANG?");
      EXPECT_EQ(rec->remoteErrors[1].detail, "*RST");
    } else {
      ASSERT_EQ(rec->boxes.size(), c.reports);
      EXPECT_TRUE(rec->remoteErrors.empty());
      EXPECT_NE(rec->boxes[0].find("Query not allowed!"), std::string::npos);
      // The Cancel case stops after one box, so there is no second one to look at.
      if (c.reports > 1) {
        EXPECT_NE(rec->boxes[1].find("Command not allowed!"), std::string::npos);
      }
    }
  }
}

TEST_F(MaskSetup, ErrorsACommandLeavesAreReported) {
  MaskFileState().remote = true;
  Set(kMaskGroup, kMaskSourceId, 0);
  // Counts only the error queries. The first one returns an error and the later ones return number
  // 0, so a reader that asks until the queue is empty comes to an end.
  int32_t queries = 0;
  rec->reply = [&](const std::string& c) -> std::string {
    if (c != kErrorQuery) return "";
    return ++queries == 1 ? "-222,\"Data out of range\"" : "0,\"No error\"";
  };
  Run(":TIM:RANG 1E9\n");
  // One entry means that the closing "No error" answer is not itself reported. The detail is the
  // line as written in the block, without the terminator added for sending.
  ASSERT_EQ(rec->remoteErrors.size(), 1u);
  EXPECT_EQ(rec->remoteErrors[0].number, -222);
  EXPECT_EQ(rec->remoteErrors[0].detail, ":TIM:RANG 1E9");
}

TEST_F(MaskSetup, NoValidSourceEndsTheBlock) {
  // This id stands for no usable source. The clear command still goes out, so the source is
  // checked after it, and the block then stops with a box before its first line.
  Set(kMaskGroup, kMaskSourceId, 54);
  Run(":TIM:RANG 1\n");
  EXPECT_EQ(Ran(rec->commands), std::vector<std::string>{"*CLS;"});
  ASSERT_EQ(rec->boxes.size(), 1u);
  EXPECT_NE(rec->boxes[0].find("Invalid Mask Test Source."), std::string::npos);
}

// A placeholder is filled as text: other "%" in a line stay as they are.
TEST_F(MaskSetup, PercentSignsAreNotFormats) {
  Set(kMaskGroup, kMaskSourceId, 0);
  Run(":CHAN%d:LAB \"%s%n%d\"\n");
  // Source id 0 fills both %d with 1, even the one inside the quotes, while %s and %n pass
  // through. Used as a printf format, the line would make those two read arguments that do not
  // exist.
  EXPECT_EQ(Ran(rec->commands), (std::vector<std::string>{"*CLS;", ":CHAN1:LAB \"%s%n1\";\n"}));
}

}  // namespace mask_setup_runner_test
