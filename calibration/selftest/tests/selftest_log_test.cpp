// The self-test log: its files under C:\scope\selftest (numbered run files, status and
// last-test files, customer and service logs), the routing of lines by owner, and the markup.
#include <gtest/gtest.h>

#include "calibration/selftest/tests/selftest_fixtures.h"
#include "platform/os/vfs.h"

namespace {

using sttest::Scripts;
using sttest::SelfTestTest;

using SelfTestLogTest = SelfTestTest;

// Each of these files comes from the fixture's set-up of the log, before the body runs, and holds
// three lines: a title, a date and a result code.
TEST_F(SelfTestLogTest, MissingFilesStartWithNoData) {
  for (const char* name : {"SelfTestLog.txt", "SerTestLog.txt", "LastTestLog.txt", "StStatus.txt"}) {
    const auto lines = FileLines(name);
    ASSERT_EQ(lines.size(), 3u) << name;
    EXPECT_EQ(lines[0], "No SelfTest data available");
    EXPECT_EQ(lines[1].size(), cSelfTestLog::kDateLength);
    EXPECT_EQ(lines[2], "6");
  }
  int32_t code = 0;
  std::string date, name;
  // The return value tells whether the date line is valid, so it is true even though no test has
  // run; the code alone says that there is no data.
  EXPECT_TRUE(log->GetStatus(&code, &date, &name));
  EXPECT_EQ(code, kSelfTestNoDataCode);
}

// Path {2, 0} is leaf "D", whose short id DST begins the file names. The files move down a number
// when the oldest goes: after runs 0 to 10, run 0 is gone, DST0 holds run 1 and file i holds run i
// + 1.
TEST_F(SelfTestLogTest, EleventhRunDropsTheOldestNumberedFile) {
  sSelfTestPath leafD{2, 0};
  for (int32_t run = 0; run < 11; ++run) {
    Scripts()[5].hook = [this, run] { log->WriteLine("run " + std::to_string(run)); };
    mgr->RunPath(leafD);
  }
  for (int32_t i = 0; i < cSelfTestLog::kNumberedFiles; ++i) {
    EXPECT_TRUE(log->LogExists("DST" + std::to_string(i))) << i;
    EXPECT_TRUE(FileHas("DST" + std::to_string(i) + ".txt", "run " + std::to_string(i + 1))) << i;
  }
  EXPECT_FALSE(log->LogExists("DST10"));
}

TEST_F(SelfTestLogTest, StatusFileOnlyAfterAWholeTestRun) {
  // Group 2 is of kind kNodeTest, so its run reaches the last-test file but leaves the status file
  // as it was set up.
  mgr->RunPath({2});
  EXPECT_EQ(FileLines("StStatus.txt")[0], "No SelfTest data available");
  EXPECT_EQ(FileLines("LastTestLog.txt")[0], "Second");
  EXPECT_EQ(FileLines("LastTestLog.txt")[2], "1");

  // Script 4 belongs to leaf "C" of group 1, the kNodeWholeTest group. Its one failure fails the
  // whole run, although "A" and "B" pass.
  Scripts()[4].results = {kSelfTestFailed};
  EXPECT_EQ(mgr->RunPath({1}), kSelfTestFailed);
  const auto lines = FileLines("StStatus.txt");
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "Scope Self Tests");
  EXPECT_EQ(lines[1].size(), 20u);
  EXPECT_TRUE(cSelfTestLog::IsValidDate(lines[1]));
  EXPECT_EQ(lines[2], "0");
  // 9 is no result code, so the check below holds only if GetStatus overwrites it.
  int32_t code = 9;
  std::string date, name;
  EXPECT_TRUE(log->GetStatus(&code, &date, &name));
  EXPECT_EQ(code, kSelfTestFailed);
  EXPECT_EQ(name, "Scope Self Tests");
}

// GetStatus judges the date and the code separately. A bad date makes it return false but still
// yields the code on line three; a code that is missing or not a number becomes the no-data code.
// The files are replaced after the log was built, so each call has to read the file again.
TEST_F(SelfTestLogTest, DamagedStatusFiles) {
  struct sCase {
    const char* text;
    int32_t code;
    bool valid;
  };
  const sCase cases[] = {
      {"Scope Self Tests\n", kSelfTestNoDataCode, false},
      {"", kSelfTestNoDataCode, false},
      {"Scope Self Tests\n14 XYZ 2026 10:00:00\n1\n", kSelfTestPassed, false},  // no month
      {"Scope Self Tests\n14 DEC 2026 10:00:00 and more\n1\n", kSelfTestPassed, false},
      {"Scope Self Tests\n14 DEC 2026 10:00:00\n3\n", kSelfTestCancelled, true},
      {"Scope Self Tests\n14 DEC 2026 10:00:00\nx\n", kSelfTestNoDataCode, true},
  };
  for (const sCase& c : cases) {
    root.WriteFile("drives/c/scope/selftest/StStatus.txt", c.text);
    int32_t code = -1;
    std::string date, name;
    EXPECT_EQ(log->GetStatus(&code, &date, &name), c.valid) << c.text;
    EXPECT_EQ(code, c.code) << c.text;
  }
}

TEST_F(SelfTestLogTest, LoggingOffSilencesTestBodiesOfThePages) {
  rec.settings.loggingOff = 1;
  mgr->SetOwnerMode(kOwnerServicePage);
  int32_t written = -1;
  Scripts()[5].hook = [&] { written = log->WriteLine("body line"); };
  mgr->RunPath({2, 0});
  // A silenced WriteLine still returns 1, so a test body can't tell that its line was dropped.
  EXPECT_EQ(written, 1);
  EXPECT_FALSE(FileHas("DST0.txt", "body line"));
  EXPECT_FALSE(FileHas("SerTestLog.txt", "body line"));
  // The user dialog logs regardless.
  mgr->SetOwnerMode(kOwnerUserDialog);
  // The hook is still set, so the same line is written again. This run gets DST1 because the
  // silenced one already took number 0.
  mgr->RunPath({2, 0});
  EXPECT_TRUE(FileHas("DST1.txt", "body line"));
}

TEST_F(SelfTestLogTest, CustomerLogGetsOnlyUserDialogRunsWithPlainNames) {
  mgr->SetOwnerMode(kOwnerUserDialog);
  mgr->RunPath({2});
  // The same result is worded twice: the customer log has the bare name D, the service log has it
  // as MarkName gives it, &B&UD&E.
  EXPECT_TRUE(FileHas("SelfTestLog.txt", " Test: D&B -- PASSED&E"));
  EXPECT_TRUE(FileHas("SerTestLog.txt", " Test: &B&UD&E&B -- PASSED&E"));
  EXPECT_TRUE(FileHas("SelfTestLog.txt", "&BFinal Result: &ESecond&B -- PASSED&E"));

  mgr->SetOwnerMode(kOwnerServicePage);
  Scripts()[6].results = {kSelfTestFailed};
  mgr->RunPath({2});
  EXPECT_FALSE(FileHas("SelfTestLog.txt", "FAILED"));
  EXPECT_TRUE(FileHas("SerTestLog.txt", " Test: &B&UE&E&C13&&B -- FAILED&E"));
  // The last E is the leaf's name, after the &E that ends the markup.
  EXPECT_TRUE(FileHas("SerTestLog.txt", "&BTesting: &EE"));
}

// With the fixture's default owner, results go to the user dialog with unmarked names. Codes
// without a suffix of their own, such as 5 and 7, leave just the name.
TEST_F(SelfTestLogTest, ResultSuffixes) {
  struct sCase {
    int32_t code;
    const char* plain;
  };
  const sCase cases[] = {
      {kSelfTestPassed, " Test: X&B -- PASSED&E"},
      {kSelfTestFailed, " Test: X&C13&&B -- FAILED&E"},
      {kSelfTestCancelled, " Test: X&C3&&B -- CANCELLED BY USER &E"},
      {kSelfTestWarning, " Test: X&C16&&B -- WARNING&E"},
      {4, " Test: X&B FINISHED&E"},
      {kSelfTestNoDataCode, " Test: X&BNO DATA&E"},
      {5, " Test: X"},
      {7, " Test: X"},
  };
  for (const sCase& c : cases) {
    rec.window.clear();
    log->WriteResult("X", c.code);
    ASSERT_EQ(rec.window[kUserSelfTestDialog].size(), 1u);
    EXPECT_EQ(rec.window[kUserSelfTestDialog][0], c.plain);
  }
}

// AppendMarked adds to what the string already holds. Zero arguments add no markup; 13 and 24 each
// become a &C..& code before the text, and a single &E closes them all.
TEST_F(SelfTestLogTest, Markup) {
  std::string out = "a";
  cSelfTestLog::AppendMarked("text", &out, 0, 0, 0, 0);
  EXPECT_EQ(out, "atext");
  out.clear();
  cSelfTestLog::AppendMarked("t", &out, 0, 13, 0, 24);
  EXPECT_EQ(out, "&C13&&C24&t&E");
  EXPECT_EQ(cSelfTestLog::MarkName("N"), "&B&UN&E");
  // Months must be in capitals: "14 DEC 2026 10:00:00" has a valid date, "14 Dec" does not.
  EXPECT_FALSE(cSelfTestLog::IsValidDate("14 Dec 2026 10:00:00"));
  EXPECT_TRUE(cSelfTestLog::IsValidDate(cSelfTestLog::FormatNow()));
}

TEST_F(SelfTestLogTest, OverlongTextsAreCut) {
  mgr->SetOwnerMode(kOwnerServicePage);
  Scripts()[5].hook = [this] { log->WriteLine(std::string(300, 'x')); };
  mgr->RunPath({2, 0});
  // This refers into rec.window, so it must not be used after the clear further down.
  const auto& lines = rec.window[kServiceTestPageDialog];
  bool found = false;
  for (const std::string& l : lines)
    if (l.find("xxx") != std::string::npos) {
      EXPECT_EQ(l.size(), cSelfTestLog::kLineMax);
      found = true;
    }
  // Without this check the test would also pass if the long line never reached the window.
  EXPECT_TRUE(found);
  log->SetStatusPair(std::string(100, 'a'), "b");
  EXPECT_EQ(rec.status.back().size(), cSelfTestLog::kStatusPairMax);

  // AddWarningLines gets only a pointer, so the null entry has to end the list. Texts beyond the
  // free slots are dropped, and the flush writes one line per slot and empties them.
  std::vector<const char*> many(30, "warning");
  many.push_back(nullptr);
  log->AddWarningLines(many.data());
  EXPECT_EQ(log->WarningCount(), cSelfTestLog::kWarningSlots);
  rec.window.clear();
  log->FlushWarnings();
  EXPECT_EQ(log->WarningCount(), 0);
  EXPECT_EQ(rec.window[kServiceTestPageDialog].size(), static_cast<size_t>(cSelfTestLog::kWarningSlots));
  EXPECT_EQ(rec.window[kServiceTestPageDialog][1], "&C16&&Bwarning&E");
}

TEST_F(SelfTestLogTest, ClearAllLogsKeepsTheStatusFile) {
  mgr->RunPath({1});
  ASSERT_TRUE(log->LogExists("AST0") || log->LogExists("WholeGrp0"));
  log->ClearAllLogs();
  EXPECT_FALSE(log->LogExists("WholeGrp0"));
  // Clearing removes the numbered files and resets the customer and service logs, but the status
  // of the last whole test stays readable.
  EXPECT_EQ(FileLines("StStatus.txt")[0], "Scope Self Tests");
  EXPECT_EQ(FileLines("SelfTestLog.txt")[0], "Print buffer is empty.");
  EXPECT_EQ(FileLines("SelfTestLog.txt")[2], "NO_DATA");
  EXPECT_EQ(FileLines("SerTestLog.txt")[1], "Print buffer is empty.");
}

}  // namespace
