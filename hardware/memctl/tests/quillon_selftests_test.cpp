/*
 * Tests the chip self tests and the one result record they share. A self test leaves its number,
 * chip and status in the record behind QuillonTestResult; from there the result is shown as a line
 * of text, saved to a file of five lines, or recalled from it. The fixture blanks the record and
 * supplies a temporary file root, because the record would otherwise carry over from one test to
 * the next. The record and its file come first, then the self tests that run on software models
 * alone, then those that need a rig with chips, up to the full run that stops at its first
 * failure.
 */
#include "hardware/memctl/quillon_selftests.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "hardware/memctl/quillon_chip.h"
#include "hardware/memctl/quillon_mgr.h"
#include "hardware/memctl/quillon_util.h"
#include "hardware/memctl/tests/quillon_test_rig.h"
#include "testing/temp_root.h"

namespace quillon_selftests_test {

using namespace quillon_test;
// The result file as it lies under the temporary root; the messages show the same file as
// c:\scope\data\QuillonTest.txt.
constexpr char kFile[] = "drives/c/scope/data/QuillonTest.txt";

// Each test starts from the record as the program starts.
class QuillonSelfTests : public ::testing::Test {
 protected:
  // The neighbour file puts the data directory in place without creating the result file, whose
  // absence some of the tests depend on.
  void SetUp() override {
    QuillonTestResult() = sQuillonTestResult{};
    root.WriteFile("drives/c/scope/data/other.txt", "x");
  }
  // Drops the returned status; tests that check it call GetQuillonTestResultText themselves.
  static std::string Text() {
    char text[kQuillonTestTextBytes];
    GetQuillonTestResultText(text);
    return text;
  }
  vantor::testing::TempRoot root;
  char message[kQuillonTestTextBytes] = {};
};

TEST_F(QuillonSelfTests, BeforeAnyTestThereIsNothingToShowOrSave) {
  EXPECT_EQ(Text(), "No Test Performed");
  // A blank record returns status 1 although nothing has run, so the text and not the status tells
  // that there is no result.
  EXPECT_EQ(GetQuillonTestResultText(message), 1);
  EXPECT_EQ(SaveQuillonTestResult(message), 0);
  EXPECT_STREQ(message, "No Test Results To Save");
  EXPECT_EQ(root.ReadFile(kFile), "");
}

TEST_F(QuillonSelfTests, TheResultTextNamesTheChipWhenTheTestHasOne) {
  struct Case {
    int32_t test, status, slot;
    const char* text;
    int32_t chip;
  };
  const Case cases[] = {
      {kQuillonTestPrbsGen, 1, kQuillonNoChip, "Test: PRBS Gen, Status: Passed", 0},
      {kQuillonTestRegs, 0, 1, "Test: QUILLON_A2 Quillon Regs, Status: Failed", 1},
      {kQuillonTestAcqRam, 1, 4, "Test: QUILLON_D1 Acq RAM, Status: Passed", 4},
      {kQuillonTestNone, 1, kQuillonNoChip, "No Test Performed", 0},
  };
  for (const Case& c : cases) {
    SetQuillonTestResult(c.test, c.status, c.slot);
    EXPECT_EQ(Text(), c.text);
    // A test without a chip stores chip 0, the same as a test on slot 0. Only the text tells the
    // two apart.
    EXPECT_EQ(QuillonTestResult().chip, c.chip);
    EXPECT_EQ(GetQuillonTestResultText(message), c.status);
  }
}

TEST_F(QuillonSelfTests, SaveAndRecallGiveBackTheFiveFields) {
  SetQuillonTestResult(kQuillonTestRegs, 0, 2);
  // A fixed time makes the last line of the file predictable.
  QuillonTestResult().time = 1765850000;
  const sQuillonTestResult saved = QuillonTestResult();
  EXPECT_EQ(SaveQuillonTestResult(message), 1);
  EXPECT_STREQ(message, "Test Saved To File c:\\scope\\data\\QuillonTest.txt");
  // One field per line, in the order test, chip, status, text, time: the first 2 is
  // kQuillonTestRegs, the second is the slot of QUILLON_A3, and 0 means failed.
  EXPECT_EQ(root.ReadFile(kFile),
            "2\n2\n0\nTest: QUILLON_A3 Quillon Regs, Status: Failed\n1765850000\n");
  // Blanked so that the values checked after the recall can only have come from the file.
  QuillonTestResult() = sQuillonTestResult{};
  EXPECT_EQ(RecallQuillonTestResult(message), 1);
  EXPECT_STREQ(message, "Test Recalled From File c:\\scope\\data\\QuillonTest.txt");
  const sQuillonTestResult& r = QuillonTestResult();
  EXPECT_EQ(r.test, saved.test);
  EXPECT_EQ(r.chip, saved.chip);
  EXPECT_EQ(r.status, saved.status);
  EXPECT_STREQ(r.text, saved.text);
  EXPECT_EQ(r.time, saved.time);
}

TEST_F(QuillonSelfTests, AMissingOrDamagedFileLeavesWhatItCannotGive) {
  SetQuillonTestResult(kQuillonTestTrigCntr, 1, kQuillonNoChip);
  QuillonTestResult().time = 77;
  EXPECT_EQ(RecallQuillonTestResult(message), 0);
  EXPECT_STREQ(message, "Could Not Read File c:\\scope\\data\\QuillonTest.txt");
  EXPECT_EQ(QuillonTestResult().test, kQuillonTestTrigCntr);
  EXPECT_EQ(Text(), "Test: Trig Cntr, Status: Passed");
  struct Case {
    const char* file;
    int32_t test, chip, status;
    const char* text;
    long long time;
  };
  // Each line is read on its own, and a missing or non-numeric one leaves its field alone. In the
  // third case x keeps test 9, 3 becomes the chip, q keeps status 1, the text is taken, and the
  // word in the time line keeps 77. The last case ends without a newline and its text is still
  // taken whole.
  const Case cases[] = {
      {"", 9, 0, 1, "Test: Trig Cntr, Status: Passed", 77},
      {"5\n", 5, 0, 1, "Test: Trig Cntr, Status: Passed", 77},
      {"x\n3\nq\nsome text\nlater\n", 9, 3, 1, "some text", 77},
      {"2\n1\n0\nTest: QUILLON_A2 Quillon Regs, Status: Failed", 2, 1, 0,
       "Test: QUILLON_A2 Quillon Regs, Status: Failed", 77},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // A recall merges into the record, so each case has to start again from the same known values.
    SetQuillonTestResult(kQuillonTestTrigCntr, 1, kQuillonNoChip);
    QuillonTestResult().time = 77;
    root.WriteFile(kFile, c.file);
    // A file that can be opened counts as recalled even when it is empty; the missing file above
    // gave 0.
    EXPECT_EQ(RecallQuillonTestResult(message), 1);
    const sQuillonTestResult& r = QuillonTestResult();
    EXPECT_EQ(r.test, c.test);
    EXPECT_EQ(r.chip, c.chip);
    EXPECT_EQ(r.status, c.status);
    EXPECT_STREQ(r.text, c.text);
    EXPECT_EQ(static_cast<long long>(r.time), c.time);
  }
  // A text longer than the record is cut, never overrun.
  root.WriteFile(kFile, "1\n0\n1\n" + std::string(5000, 'a') + "\n5\n");
  EXPECT_EQ(RecallQuillonTestResult(message), 1);
  EXPECT_EQ(std::strlen(QuillonTestResult().text), size_t{kQuillonTestTextBytes - 1});
}

TEST_F(QuillonSelfTests, TheSoftwareModelTestsPass) {
  struct Case {
    const char* name;
    int32_t (*run)();
    int32_t test;
  };
  const Case cases[] = {
      {"PRBS Gen", TestPrbsGen, kQuillonTestPrbsGen},
      {"Cmpr PRBS", TestCmprPrbs, kQuillonTestCmprPrbs},
      {"Rdcr PRBS", TestRdcrPrbs, kQuillonTestRdcrPrbs},
      {"RP Scale", TestRpScale, kQuillonTestRpScale},
      {"Trig Cntr", TestTrigCntr, kQuillonTestTrigCntr},
  };
  // Fixes the sequence of std::rand, so that values drawn from it repeat from run to run.
  std::srand(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.run(), 1);
    EXPECT_EQ(QuillonTestResult().test, c.test);
    EXPECT_EQ(Text(), std::string("Test: ") + c.name + ", Status: Passed");
  }
}

TEST(QuillonSelfTestParts, CounterWordsAndTheScaledRamp) {
  EXPECT_EQ(TranslateCounterWord(0x06070809u), 0x88C4E271u);
  EXPECT_EQ(TranslateCounterWord(0xFEDCBA98u), 0x051459CAu);
  // The pipe scales an interval's sums back to 256 per count: within 40 counts at every point.
  for (const uint32_t n : {2u, 3u, 16u, 100u, 1000u, 32767u})
    for (const uint32_t m : {0u, 1u, 7u, 255u, 32767u})
      EXPECT_LE(RpScaleDeviation(n, m), 40u) << n << " " << m;
  // An interval and a divisor of 1 leave a factor of 1, which the code cannot scale up: the
  // ramp stays k, and the test fails.
  EXPECT_GT(RpScaleDeviation(1, 1), 40u);
}

TEST_F(QuillonSelfTests, ChipTestsRecordFailedFirstAndPassedAtTheEnd) {
  cRig rig({0, 4});
  EXPECT_EQ(TestQuillonRegs(3), 0);  // no chip in slot 3
  // The record names the slot that was asked for, even though no chip is in it.
  EXPECT_EQ(Text(), "Test: QUILLON_A4 Quillon Regs, Status: Failed");
  EXPECT_EQ(TestCheckConfig(0, message), 1);
  EXPECT_EQ(Text(), "Test: QUILLON_A1 Check Config, Status: Passed");
  EXPECT_EQ(InitQuillons(), 1);
  EXPECT_EQ(Text(), "Test: Init Quillons, Status: Passed");
  EXPECT_EQ(StopAdcClocks(), 1);
  EXPECT_EQ(StartAdcClocks(), 1);
  EXPECT_EQ(Text(), "Test: Start ADC Clks, Status: Passed");
  EXPECT_EQ(UnInitQuillons(), 1);
  EXPECT_EQ(ResetRamClockPhases(0), 1);
  EXPECT_EQ(Text(), "Test: QUILLON_A1 Reset RAM Clks, Status: Passed");
}

TEST_F(QuillonSelfTests, RamClockStepsNeedAFunctionalChip) {
  cRig rig({0});
  EXPECT_EQ(IncrRamClockPhases(0, message), 1);
  EXPECT_EQ(Text(), "Test: QUILLON_A1 Incr RAM Clks, Status: Passed");
  // The chip object is still there but no longer counts as functional. The refused step is
  // recorded as a failed test, not left out of the record.
  g_InstrumentInfo.ClearHwPresent();
  EXPECT_EQ(IncrRamClockPhases(0, message), 0);
  EXPECT_STREQ(message, "Did not increment, must be functional Quillon.");
  EXPECT_EQ(Text(), "Test: QUILLON_A1 Incr RAM Clks, Status: Failed");
}

TEST_F(QuillonSelfTests, TheSocketTestTellsTheClientsText) {
  cRig rig({0});
  EXPECT_EQ(TestQuillonSocket(message), 0);  // nobody serves the simulation here
  // rfind at position 0 is a starts-with check; the wording after "Error" is left open.
  EXPECT_EQ(std::string(message).rfind("Error", 0), 0u) << message;
  EXPECT_EQ(Text(), "Test: Socket, Status: Failed");
}

// The bench's chips take no acquisition: Test All passes the register, model and configuration
// steps and stops at Acq RAM, whose failed record stays.
TEST_F(QuillonSelfTests, TestAllStopsAtTheFirstFailureAndKeepsItsRecord) {
  cRig rig({0, 4});
  for (const int32_t slot : {0, 4}) {
    // Cleared so that the text checked below must come from this slot's run.
    message[0] = '\0';
    EXPECT_EQ(RunAllQuillonTests(slot, message), 0);
    EXPECT_STREQ(message, "Failed Quillon Acq RAM Test");
    EXPECT_EQ(QuillonTestResult().test, kQuillonTestAcqRam);
    EXPECT_EQ(QuillonTestResult().status, 0);
    EXPECT_EQ(QuillonTestResult().chip, slot);
  }
  // Without a chip the first step fails.
  EXPECT_EQ(RunAllQuillonTests(2, message), 0);
  EXPECT_STREQ(message, "Failed Quillon Registers Test");
  EXPECT_EQ(Text(), "Test: QUILLON_A3 Quillon Regs, Status: Failed");
}

TEST_F(QuillonSelfTests, AcquiringTestsNeedAFunctionalAnalogChip) {
  cRig rig({0, 4});
  struct Case {
    int32_t (*run)(int32_t, char*);
    int32_t slot;
    const char* text;
  };
  // Slot 4 holds the digital chip and slot 3 is empty, which gives the two different refusals. A
  // test that did not start still leaves status 0 in the record.
  const Case cases[] = {
      {TestAcquireRaw, 4, "Did not start test, must be Analog Quillon."},
      {TestAcquireAvg, 4, "Did not start test, must be Analog Quillon."},
      {TestAcquirePeak, 3, "Did not start test, must be functional Quillon."},
      {TestGainOffSat, 3, "Did not start test, must be functional Quillon."},
  };
  for (const Case& c : cases) {
    message[0] = '\0';
    EXPECT_EQ(c.run(c.slot, message), 0);
    EXPECT_STREQ(message, c.text);
    EXPECT_EQ(QuillonTestResult().status, 0);
  }
}

// Acq RAM reads the second channel's data (from byte 32) only on a two-channel chip in port mode
// 0; the bench's RAM holds nothing of the capture, so the test fails with its text.
TEST_F(QuillonSelfTests, AcqRamReadsWhereTheChipKeepsItsFirstChannel) {
  constexpr uint32_t kPortAddressRegister = 388;
  struct Case {
    int32_t kind, portMode;
    uint32_t address;
  };
  const Case cases[] = {
      {kQuillonOneChannel, 0, 0},
      {kQuillonTwoChannel, 0, 32},
      {kQuillonTwoChannel, 1, 0},
      {kQuillonPairedChannel, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind * 10 + c.portMode);
    // The last argument sets the kind of the chip in slot 0 as the rig is built, so each case
    // needs a new rig; the port mode is set on the finished chip.
    cRig rig({0}, nullptr, nullptr, {{0, c.kind}});
    rig.Chip(0).portMode = c.portMode;
    // RunAcquisition refuses to start while the ADC clocks are stopped.
    g_pQuillonUtil->StartAdcClocks(0);
    std::vector<uint32_t> addresses;
    // Keeps the values written to register 388. Only the last one is compared below, so earlier
    // writes to the same register during the test do not matter.
    rig.models[0]->onWrite = [&addresses](uint32_t chip, uint32_t, uint32_t v) {
      if (chip == kPortAddressRegister) addresses.push_back(v);
    };
    message[0] = '\0';
    EXPECT_EQ(TestAcqRam(0, message), 0);
    EXPECT_STREQ(message, "Failed Acq RAM Test");
    ASSERT_FALSE(addresses.empty());
    EXPECT_EQ(addresses.back(), c.address);
    EXPECT_EQ(Text(), "Test: QUILLON_A1 Acq RAM, Status: Failed");
  }
}

}  // namespace quillon_selftests_test
