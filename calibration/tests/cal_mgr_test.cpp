// The calibration manager: its lists and their limits, the passes with their log lines, the
// results, the user calibration and the debug runs.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "acquisition/nvram.h"
#include "calibration/tests/cal_fixtures.h"
#include "core/run_state.h"
#include "platform/ui/message_box.h"
#include "platform/ui/winuser.h"
#include "settings/control.h"

namespace {

using caltest::CalTest;
using caltest::cDummyMgr;
using caltest::cScriptedStep;
using caltest::Lines;
using caltest::kDummyRev;
using caltest::sDummyBlock;

// The count field of the block framecal.dat holds (-1 when there is none whole).
int32_t StoredCount() {
  // The file is read through the host's own stream rather than through the manager, so the check
  // does not rest on the code under test.
  std::ifstream f(plat::vfs::ToHostPath(cCalMgr::kFrameCalFile), std::ios::binary);
  sDummyBlock stored{};
  f.read(reinterpret_cast<char*>(&stored), sizeof stored);
  // A missing or short file sets the stream's fail state, so both give -1 instead of a count from
  // a half-filled block.
  return f ? stored.count : -1;
}

// Joins a dummy manager to the fixture's log window and gathers the text of each message box. The
// manager, the text panel table and the message box responder all end up pointing into this
// object, so the destructor has to undo the two global hooks while the members still exist.
class CalMgr : public CalTest {
 protected:
  CalMgr() {
    // Answering IDOK at once keeps a run from waiting for a user. The lambda holds this, so it
    // must not stay installed after the test object is gone.
    previous = ui::SetMessageBoxResponder([this](const ui::MessageBoxRequest& r) {
      boxes.push_back(r.text);
      return IDOK;
    });
    mgr.SetLogWindowAndProgress(&log, CalProgress);
    // Gives the block the revision that Validate accepts and a zeroed header, so pass times start
    // at 0. This also counts as one call in familyDefaults, so tests have to compare that counter
    // with an earlier reading.
    mgr.SetFamilyDefaults();
    g_TextPanels[kCalLogTextPanel] = &log;
  }
  ~CalMgr() override {
    // The destructor body runs before the base class destroys log, so the table never holds a
    // pointer to a dead window.
    g_TextPanels[kCalLogTextPanel] = nullptr;
    ui::SetMessageBoxResponder(previous);
  }
  bool Logged(const std::string& line) const {
    // The whole row has to match once Lines has cut its trailing blanks; a part of a row is not
    // enough.
    for (const auto& l : Lines(log))
      if (l == line) return true;
    return false;
  }
  cDummyMgr mgr;
  std::vector<std::string> boxes;
  ui::MessageBoxResponder previous;
};

TEST_F(CalMgr, AMainPassLogsEveryStepAndRunsOnAfterAFailure) {
  cScriptedStep a("Alpha"), b("Beta", {kCalFailed}), c("Gamma");
  mgr.AddMainCal(&a, kCalFlagMain);
  mgr.AddMainCal(&b, kCalFlagMain);
  mgr.AddMainCal(&c, kCalFlagMain);
  // The name is already in the status block here, before any step has run, so adding a step is
  // what writes it.
  EXPECT_STREQ(mgr.block.status.mainNames[1], "Beta");
  // Gamma passes after Beta's failure, yet the pass as a whole still reports the failure.
  EXPECT_EQ(mgr.RunMainCals(), kCalFailed);
  EXPECT_EQ(c.runs, 1u);
  // Steps that belong to no channel are run with channel -1, whereas their SetDefaults call gets
  // 0, as the last check shows.
  EXPECT_EQ(c.channels, std::vector<int32_t>{-1});
  const std::vector<std::string> expected = {
      "Starting ---- Alpha ----", ">>Time 0 Seconds", "Finished ---- Alpha ---- PASSED",
      "Starting ---- Beta ----",  ">>Time 0 Seconds", "Finished ---- Beta ---- FAILED",
      "Starting ---- Gamma ----", ">>Time 0 Seconds", "Finished ---- Gamma ---- PASSED"};
  EXPECT_EQ(Lines(log), expected);
  // In the status cells 0 means passed and 1 means failed or not calibrated.
  EXPECT_EQ(mgr.block.status.mainStatus[0], 0);
  EXPECT_EQ(mgr.block.status.mainStatus[1], 1);
  // The header began at 0, so even a pass that takes no measurable time leaves a nonzero time
  // behind.
  EXPECT_EQ(mgr.block.header.mainCalTime, 1);
  EXPECT_EQ(mgr.begins, 1);
  EXPECT_EQ(mgr.ends, 1);
  EXPECT_EQ(a.defaults, std::vector<int32_t>{0}) << "the pass starts from the defaults";
}

// Three ways to end a pass early. A result of 7 is no known outcome, so no Finished line follows
// the time line. An aborted step is logged as such. In the cancelled case the step itself passes
// and is logged as PASSED, but the first progress call answers kCalAborted. Beta must not run in
// any of them.
TEST_F(CalMgr, UnknownResultsAndCancelsEndAPassAsAborted) {
  const struct {
    const char* what;
    int32_t result;
    int cancelAt;
    const char* finished;  // the last line of the log, or null for none
  } cases[] = {
      {"result 7", 7, 0, ">>Time 0 Seconds"},
      {"aborted", kCalAborted, 0, "Finished ---- Alpha ---- ABORTED"},
      {"cancelled", kCalPassed, 1, "Finished ---- Alpha ---- PASSED"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh manager and window for each case keep status cells and log rows from carrying over
    // into the next one.
    cDummyMgr m;
    sTextWin w(20, 80);
    SetCalLogWindow(&w);
    m.SetLogWindowAndProgress(&w, CalProgress);
    // The fake compares a running total of calls with cancelAtCall, so the total has to restart
    // for the cancel to fall on the first call of this case.
    dialogs->progressCalls = 0;
    dialogs->cancelAtCall = c.cancelAt;
    cScriptedStep a("Alpha", {c.result}), b("Beta");
    m.AddSecondaryCal(&a, kCalFlagExternal);
    m.AddSecondaryCal(&b, kCalFlagExternal);
    // 55 is a marker that a pass would overwrite if it recorded its time.
    m.block.header.secondaryCalTime = 55;
    EXPECT_EQ(m.RunSecondaryCals(), kCalAborted);
    EXPECT_EQ(b.runs, 0u);
    EXPECT_EQ(Lines(w).back(), c.finished);
    EXPECT_EQ(m.block.header.secondaryCalTime, 55) << "no time for an unfinished pass";
    EXPECT_EQ(m.ends, 1);
  }
  dialogs->cancelAtCall = 0;
}

// The last two arguments of AddChannelCal mark a step as shared by all channels and as skipped.
// The second argument of RunChannelCals asks for the reference pass. Channel 0 runs as reference
// and channel 1 as an ordinary pass, so Shared runs once and Each runs twice.
TEST_F(CalMgr, ChannelPassesRunAllChannelAndSkippedEntriesAsTheySay) {
  // Skipped is scripted to fail, so a run by mistake would show up in the pass results as well as
  // in its run count.
  cScriptedStep shared("Shared"), skipped("Skipped", {kCalFailed}), each("Each");
  mgr.AddChannelCal(&shared, kCalFlagVertical, 1, 0);
  mgr.AddChannelCal(&skipped, kCalFlagVertical, 0, 1);
  mgr.AddChannelCal(&each, kCalFlagTrigger, 0, 0);
  // All cells start as not calibrated, so a 0 found later was written by the passes.
  mgr.MarkAllUncal();
  EXPECT_EQ(mgr.RunChannelCals(0, 1), kCalPassed);
  EXPECT_EQ(mgr.RunChannelCals(1, 0), kCalPassed);
  EXPECT_EQ(shared.runs, 1u) << "the reference pass only";
  // The single run of the shared step fills the cells of all four channels, including 2 and 3,
  // which had no pass.
  for (int c = 0; c < 4; ++c) EXPECT_EQ(mgr.block.status.channelStatus[0][c], 0) << c;
  EXPECT_EQ(skipped.runs, 0u);
  EXPECT_EQ(mgr.block.status.channelStatus[1][1], 0) << "a skipped step counts as passed";
  EXPECT_EQ(each.channels, (std::vector<int32_t>{0, 1}));
  EXPECT_TRUE(Logged("Starting ---- Shared Chan 1 ----"));
  EXPECT_TRUE(Logged("Finished ---- Each Chan 2 ---- PASSED"));
  EXPECT_TRUE(Logged(">>>> Chan 1, cal time 0 min"));
  EXPECT_TRUE(Logged(">>>> Chan 2, cal time 0 min"));
  // The reference pass stores its time in slotRefTime and the ordinary pass in slotCalTime, each
  // under its own channel index.
  EXPECT_EQ(mgr.block.header.slotRefTime[0], 1);
  EXPECT_EQ(mgr.block.header.slotCalTime[1], 1);

  // With Diagnostics "view wforms" no pass time changes.
  dialogs->diagnostics = kCalDiagViewWforms;
  mgr.block.header.slotCalTime[2] = 77;
  mgr.RunChannelCals(2, 0);
  EXPECT_EQ(mgr.block.header.slotCalTime[2], 77);
}

TEST_F(CalMgr, AnAbortedChannelStepRunsTheAbortStep) {
  cScriptedStep abort("Abort"), step("Step", {kCalAborted});
  mgr.SetAbortStep(&abort);
  mgr.AddChannelCal(&step, kCalFlagVertical, 0, 0);
  EXPECT_EQ(mgr.RunChannelCals(2, 1), kCalAborted);
  // The abort step receives the zero-based channel that was interrupted, 2, while the log counts
  // from one and says Chan 3.
  EXPECT_EQ(abort.channels, std::vector<int32_t>{2});
  EXPECT_TRUE(Logged("Finished ---- Step Chan 3 ---- ABORTED"));
}

TEST_F(CalMgr, ResultsAndFailedStepLists) {
  // Vert takes its results in run order. The loop below runs it once for each channel, so channels
  // 0 and 1 pass and channels 2 and 3 fail.
  cScriptedStep m1("M1", {kCalFailed}), v("Vert", {kCalPassed, kCalPassed, kCalFailed, kCalFailed}),
      t("Trig"), x("Ext", {kCalFailed});
  mgr.AddMainCal(&m1, kCalFlagMain);
  mgr.AddChannelCal(&v, kCalFlagVertical, 0, 0);
  mgr.AddChannelCal(&t, kCalFlagTrigger, 0, 0);
  mgr.AddSecondaryCal(&x, kCalFlagExternal);
  // Running a step directly, outside a pass, still writes its status cell, which is what the lists
  // below are built from.
  m1.RunStep(-1, 0, 0);
  for (int c = 0; c < 4; ++c) {
    v.RunStep(c, 0, 0);
    t.RunStep(c, 0, 0);
  }
  x.RunStep(-1, 0, 0);
  std::vector<std::string> failed;
  const struct {
    int32_t channel, mask;
    std::vector<std::string> names;
  } cases[] = {{0, kCalFlagMain, {"M1"}},
               {0, kCalFlagVertical, {}},
               {2, kCalFlagVertical, {"Vert"}},
               {2, kCalFlagTrigger, {}},
               {0, kCalFlagExternal, {"Ext"}},
               {3, kCalFlagMain | kCalFlagVertical | kCalFlagExternal, {"M1", "Vert", "Ext"}}};
  for (const auto& c : cases) {
    // The same vector is used for each case without being cleared, so the call has to replace its
    // contents: the second case expects an empty list right after one that held M1.
    mgr.ListFailedSteps(c.channel, c.mask, &failed);
    EXPECT_EQ(failed, c.names) << c.channel << " " << c.mask;
  }
  EXPECT_EQ(mgr.AllCalsPassed(), 0);
  m1.RunStep(-1, 0, 0);  // M1 keeps failing
  // Clearing the main and secondary cells by hand leaves Vert's failures on channels 2 and 3 as
  // the sole reason for a 0.
  mgr.block.status.mainStatus[0] = 0;
  mgr.block.status.secondaryStatus[0] = 0;
  EXPECT_EQ(mgr.AllCalsPassed(), 0) << "channels 2 and 3 failed their vertical step";
  g_InstrumentInfo.SetForceTwoChannel(1);
  EXPECT_EQ(mgr.AllCalsPassed(), 1) << "a two-channel model has only channels 0 and 1";
  // The instrument info is global, so the forced setting is taken back here.
  g_InstrumentInfo.SetForceTwoChannel(0);
}

TEST_F(CalMgr, ListsAndLogEntriesAreBounded) {
  // The manager is given plain pointers, so this vector owns the steps and keeps them alive until
  // the end of the test.
  std::vector<std::unique_ptr<cScriptedStep>> steps;
  auto make = [&] {
    steps.push_back(std::make_unique<cScriptedStep>("S"));
    return steps.back().get();
  };
  for (int i = 0; i < 20; ++i) EXPECT_EQ(mgr.AddMainCal(make(), kCalFlagMain), i);
  EXPECT_EQ(mgr.AddMainCal(make(), kCalFlagMain), -1);
  // A refused step leaves the list as it was, at its limit of 20.
  EXPECT_EQ(mgr.MainList().size(), 20u);
  EXPECT_EQ(mgr.AddMainCal(nullptr, kCalFlagMain), -1);
  for (int i = 0; i < 50; ++i) mgr.AddChannelCal(make(), kCalFlagVertical, 0, 0);
  EXPECT_EQ(mgr.AddChannelCal(make(), kCalFlagVertical, 0, 0), -1);
  for (int i = 0; i < 20; ++i) mgr.AddSecondaryCal(make(), kCalFlagExternal);
  // Each accepted step also takes a log entry and refused ones take none: 20 main + 50 channel +
  // 20 secondary = 90. Ten more fill the table at 100, after which single entries and groups are
  // both refused.
  EXPECT_EQ(mgr.GetLogEntryCount(), 90);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(mgr.AddLogEntry(make()), 90 + i);
  EXPECT_EQ(mgr.AddLogEntry(make()), -1);
  auto group = std::make_unique<sCalLogEntry>();
  EXPECT_EQ(mgr.AddCalGroup(std::move(group)), -1);
  const sOneOfNEntry* table = mgr.BuildSelectionList();
  EXPECT_EQ(table[99].value, 99);
  // The table holds a pointer to the name pointer, hence the dereference.
  EXPECT_STREQ(*table[0].name, "S");
}

// The family frames a debug run: its hook before the steps, and its hook after them before the
// results are saved (what the steps left set up for themselves is put back first).
TEST_F(CalMgr, TheFamilyFramesADebugRunsSteps) {
  size_t runsAtAfter = 0;
  int32_t storedAtAfter = 0;
  cScriptedStep a("Alpha", {kCalPassed, kCalFailed});
  a.onRun = [&](int32_t) {
    // One frame call so far means that the hook before the steps has run and the one after them
    // has not.
    EXPECT_EQ(mgr.frames.size(), 1u) << "inside the frame";
    mgr.block.count = 5;
  };
  mgr.AddMainCal(&a, kCalFlagMain);
  const int32_t entry = mgr.GetLogEntryCount() - 1;
  // 99 goes to the file and the step later sets 5 in memory, so the stored count tells whether the
  // save has happened yet.
  mgr.block.count = 99;
  ASSERT_EQ(mgr.SaveFrameCal(), 1);
  dialogs->count = 2;
  mgr.frames.clear();
  mgr.afterRun = [&] {
    runsAtAfter = a.runs;
    storedAtAfter = StoredCount();
  };
  mgr.RunDebugEntry(entry);
  // The two repetitions share one pair of frame calls; the hooks do not run once per repetition.
  EXPECT_EQ(mgr.frames, (std::vector<std::pair<int32_t, bool>>{{entry, true}, {entry, false}}));
  EXPECT_EQ(runsAtAfter, 2u);
  EXPECT_EQ(storedAtAfter, 99) << "not yet stored";
  EXPECT_EQ(StoredCount(), 5);
}

TEST_F(CalMgr, ADebugRunThatStopsOnFailureStillSaves) {
  cScriptedStep a("Alpha"), b("Beta", {kCalPassed, kCalFailed});
  mgr.AddMainCal(&a, kCalFlagMain);
  mgr.AddMainCal(&b, kCalFlagMain);
  auto group = std::make_unique<sCalLogEntry>();
  std::strcpy(group->name, "Both");
  group->steps = {&a, &b};
  const int32_t entry = mgr.AddLogEntryGroup(std::move(group));
  // A debug run stores its results over an existing calibration, so one has to be on file before
  // the 42 can arrive there.
  ASSERT_EQ(mgr.SaveFrameCal(), 1);
  mgr.block.count = 42;
  // Five repetitions are asked for. Beta passes in the first and fails in the second, so both
  // steps end at two runs.
  dialogs->count = 5;
  dialogs->stopOnFailure = 1;
  // With channel 1 selected, the steps run on that channel and their status lands in its cell.
  dialogs->selection = 1;
  mgr.RunDebugEntry(entry);
  EXPECT_EQ(a.runs, 2u);
  EXPECT_EQ(b.runs, 2u) << "the second iteration's failure ends the repetitions";
  EXPECT_EQ(b.channels, (std::vector<int32_t>{1, 1}));
  EXPECT_EQ(b.GetChannelStatus(1), 1);
  EXPECT_EQ(StoredCount(), 42) << "the results are stored";
  EXPECT_EQ(a.GetPassCount(), 2);
}

// A debug run runs some steps only: it stores its results over a stored calibration, but an
// instrument without one stays uncalibrated (the next start loads the defaults with the
// not-calibrated notice).
TEST_F(CalMgr, ADebugRunLeavesTheCalibratedStateAsItWas) {
  // In each row the step sets the count to 5. With no file none is made (-1), a block of another
  // revision keeps its 99, and a valid one is replaced by 5. The next read then loads the defaults
  // in the first two rows and not in the third.
  const struct {
    const char* what;
    bool storedBefore;
    bool foreignRevision;
    int32_t storedAfter;  // the count framecal.dat holds after the run (-1: none)
    bool defaultsAtStart;
  } cases[] = {
      {"never calibrated", false, false, -1, true},
      {"a foreign block stored", true, true, 99, true},
      {"calibrated", true, false, 5, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The file outlives the manager of the previous row, so it is removed to give each row its own
    // starting state.
    plat::vfs::DeleteFile(cCalMgr::kFrameCalFile);
    cDummyMgr m;
    m.SetFamilyDefaults();
    cScriptedStep a("Alpha");
    a.onRun = [&](int32_t) { m.block.count = 5; };
    m.AddMainCal(&a, kCalFlagMain);
    if (c.storedBefore) {
      m.block.count = 99;
      if (c.foreignRevision) m.block.header.rev = kDummyRev + 1;
      ASSERT_EQ(m.SaveFrameCal(), 1);
      // The block in memory is valid again while the stored one is not, so the run has to judge by
      // what is on file.
      m.block.header.rev = kDummyRev;
    }
    m.RunDebugEntry(m.GetLogEntryCount() - 1);
    EXPECT_EQ(a.runs, 1u);
    EXPECT_EQ(StoredCount(), c.storedAfter);
    // The counter is already above zero, so only its growth across ReadFrameCal shows that the
    // defaults were loaded.
    const int defaults = m.familyDefaults;
    m.ReadFrameCal();
    EXPECT_EQ(m.familyDefaults > defaults, c.defaultsAtStart);
  }
}

TEST_F(CalMgr, AUserCalibrationStoresTheResultAndRestoresTheInstrument) {
  uint8_t marker = 0;
  // The store writes into a local byte, so the test can read what the calibration left there. The
  // global pointer to it is cleared right after the run because both are locals.
  cMonolNvRam nv(&marker);
  g_pNvStartupMarker = &nv;
  int32_t running = -1, inProgress = -1;
  cScriptedStep main("Main"), vert("Vert");
  // Both flags are back at 0 once the calibration returns, so they have to be sampled from inside
  // a step.
  main.onRun = [&](int32_t) {
    running = g_CalRunning;
    inProgress = g_CalInProgress;
  };
  mgr.AddMainCal(&main, kCalFlagMain);
  mgr.AddChannelCal(&vert, kCalFlagVertical, 0, 0);
  EXPECT_EQ(mgr.RunUserCalibration(), kCalPassed);
  g_pNvStartupMarker = nullptr;
  EXPECT_EQ(running, 1);
  EXPECT_EQ(inProgress, 1);
  EXPECT_EQ(g_CalRunning.load(), 0);
  EXPECT_EQ(g_CalInProgress.load(), 0);
  EXPECT_EQ(marker, 'Z');
  EXPECT_EQ(vert.channels, (std::vector<int32_t>{0, 1, 2, 3}));
  EXPECT_EQ(boxes, std::vector<std::string>{"Calibration Complete"});
  EXPECT_EQ(dialogs->savedLogs, std::vector<std::string>{"CalDebug.txt"});
  // The sample rate state is switched on once and then off once, so it does not stay on after the
  // run.
  EXPECT_EQ(dialogs->sampleRateStates, (std::vector<int32_t>{1, 0}));
  EXPECT_EQ(dialogs->probeEvents, 1);
  EXPECT_TRUE(plat::vfs::Exists(cCalMgr::kFrameCalFile));
  EXPECT_EQ(mgr.block.header.status, 1);
  EXPECT_NE(std::memcmp(&mgr.block.header.date, &kNeverCalibratedDate, sizeof(sTimeStamp)), 0)
      << "the stored calibration carries the run's date";
}

TEST_F(CalMgr, ACancelInTheFirstChannelBringsTheStoredCalibrationBack) {
  cScriptedStep main("Main"), vert("Vert", {kCalAborted}), ext("Ext"), abort("Abort");
  mgr.SetAbortStep(&abort);
  mgr.AddMainCal(&main, kCalFlagMain);
  mgr.AddChannelCal(&vert, kCalFlagVertical, 0, 0);
  mgr.AddSecondaryCal(&ext, kCalFlagExternal);
  mgr.block.count = 99;
  ASSERT_EQ(mgr.SaveFrameCal(), 1);
  // Memory now differs from the file (5 against 99), so finding 99 afterwards proves that the
  // block was read back.
  mgr.block.count = 5;
  const int appliesBefore = mgr.applies;
  EXPECT_EQ(mgr.RunUserCalibration(), kCalAborted);
  EXPECT_EQ(vert.runs, 1u) << "no further channel";
  EXPECT_EQ(ext.runs, 0u) << "no secondary pass";
  EXPECT_EQ(abort.channels, std::vector<int32_t>{0});
  EXPECT_EQ(boxes, std::vector<std::string>{"Calibration Cancelled"});
  EXPECT_EQ(mgr.block.count, 99) << "the stored block is back";
  // The block that came back is also applied, exactly once, so the instrument does not go on with
  // the settings of the cancelled run.
  EXPECT_EQ(mgr.applies, appliesBefore + 1);
}

TEST_F(CalMgr, AFailedCalibrationKeepsAStoredOneThatPassed) {
  cScriptedStep main("Main", {kCalPassed, kCalFailed});
  mgr.AddMainCal(&main, kCalFlagMain);
  // This direct run uses up the scripted pass. The user calibration then gets the second result,
  // the failure. It also sets the status cell to passed, so the block saved next is marked as
  // good.
  main.RunStep(-1, 0, 0);
  mgr.block.count = 99;
  ASSERT_EQ(mgr.SaveFrameCal(), 1);
  ASSERT_EQ(mgr.block.header.status, 1);
  std::vector<plat::vfs::FindData> before;
  plat::vfs::FindAll("C:\\scope\\cal\\*.stat", before);
  EXPECT_EQ(mgr.RunUserCalibration(), kCalFailed);
  EXPECT_EQ(boxes, std::vector<std::string>{"Calibration Failed"});
  EXPECT_EQ(mgr.block.count, 99) << "the stored calibration is back";
  EXPECT_EQ(mgr.block.header.status, 1);
  EXPECT_TRUE(Logged("Calibration failed: the stored calibration is kept"));
  // The report names the step that failed in the run, not the stored results that came back.
  std::vector<std::string> failed;
  // The run's own failures are kept apart from the status cells, because restoring the stored
  // block overwrites those cells with passing ones.
  mgr.ListRunFailedSteps(0, kCalFlagMain, &failed);
  EXPECT_EQ(failed, std::vector<std::string>{"Main"});
  mgr.ListFailedSteps(0, kCalFlagMain, &failed);
  EXPECT_TRUE(failed.empty()) << "the stored cells passed";
  std::vector<plat::vfs::FindData> after;
  plat::vfs::FindAll("C:\\scope\\cal\\*.stat", after);
  EXPECT_GE(after.size(), before.size()) << "the failed block is archived";
}

TEST_F(CalMgr, AStatisticsRunShowsTheHeaderTheSummaryAndNoMessages) {
  cScriptedStep a("Alpha");
  // AddMainCal returns a place in the main list. It serves as the log entry here because this is
  // the first step added, so both are 0.
  const int32_t entry = mgr.AddMainCal(&a, kCalFlagMain);
  dialogs->count = 3;
  dialogs->mode = kCalStatsMode;
  mgr.RunDebugEntry(entry);
  const auto lines = Lines(log);
  // Statistics mode must leave out the step messages, which would otherwise push the table off its
  // fixed rows.
  for (const auto& l : lines) EXPECT_EQ(l.find("Starting"), std::string::npos) << l;
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[2],
            "Name                 |  Current  |    Mean   |   StdDev  |    Min    |    Max");
  // The final summary on top, the last iteration's below it, the statistics beside the names.
  EXPECT_EQ(lines[0].rfind("Alpha", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find("3 PASSED"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("3 RUNS"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("3 RUNS"), std::string::npos) << lines[1];
  EXPECT_EQ(lines[3].rfind("Gain", 0), 0u) << lines[3];
  // The dummy step records the constant gain 1.5 in each of the three runs, shown with four
  // decimals.
  EXPECT_NE(lines[3].find("1.5000"), std::string::npos) << lines[3];
  EXPECT_EQ(a.GetPassCount(), 3);
}

TEST_F(CalMgr, AMainPassPreparesOnlyTheSelectedChannels) {
  cScriptedStep main("Main"), vert("Vert");
  mgr.AddMainCal(&main, kCalFlagMain);
  mgr.AddChannelCal(&vert, kCalFlagVertical, 0, 0);
  for (int c = 0; c < 4; ++c) mgr.block.status.channelStatus[0][c] = 0;
  // 0x5 has bits 0 and 2 set, which are the zero-based channels 0 and 2.
  dialogs->selected = 0x5;  // channels 1 and 3
  mgr.RunMainCals();
  EXPECT_EQ(vert.defaults, (std::vector<int32_t>{0, 2}));
  // The selected channels lose their passed state and count as not calibrated (1), while channels
  // 1 and 3 keep their 0.
  const int32_t want[4] = {1, 0, 1, 0};
  for (int c = 0; c < 4; ++c) EXPECT_EQ(mgr.block.status.channelStatus[0][c], want[c]) << c;
  // SetDefaultsAll ignores the selection. It adds channels 0 to 3 after the two calls already
  // recorded and marks all four as not calibrated.
  mgr.SetDefaultsAll();
  EXPECT_EQ(vert.defaults, (std::vector<int32_t>{0, 2, 0, 1, 2, 3}));
  for (int c = 0; c < 4; ++c) EXPECT_EQ(mgr.block.status.channelStatus[0][c], 1) << c;
}

}  // namespace
