// The quick-measure key's actions by mode, the outside program it runs, and its macro: the file
// reader, the runner's loops, steps and halts, and the View Macro File listing.
#include "gui/quick_key_actions.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/user_messages.h"
#include "gui/quick_key_macro.h"
#include "gui/screen_image.h"
#include "platform/os/config.h"
#include "platform/os/process.h"
#include "platform/os/vfs.h"
#include "testing/temp_root.h"

namespace quick_key_test {

using Log = std::vector<std::string>;

// Stands in for the key's surroundings. Settings live in a map, and outward calls such as
// printing, loading or starting a program append one text line each to log, so a test checks both
// what happened and in which order by comparing a single list. Reads and PauseAcquisition leave no
// line.
class cFakeQuickKey final : public cQuickKeyNeighbours {
 public:
  // Tests for the key before indexing, because operator[] on a map would insert an entry; an
  // option that was never set reads as 0.
  int32_t Option(int32_t id) override { return options.count(id) ? options[id] : 0; }
  void SetOption(int32_t id, int32_t value) override {
    options[id] = value;
    log.push_back("set " + std::to_string(id) + " " + std::to_string(value));
  }
  std::string ProgramArguments() override { return arguments; }
  int32_t IncrementMinimum() override { return 1; }
  int32_t IncrementMaximum() override { return 999; }
  void StartPrint() override { log.push_back("print"); }
  // Writes the map directly, not through SetOption, so this overwrite leaves no "set" line. The
  // "set 90 4" that the setup case expects after the load can therefore come only from the code
  // under test.
  void LoadSetup(const std::string& path) override {
    log.push_back("load " + path);
    options[kQuickKeyModeId] = 0;  // the setup carries a mode of its own
  }
  int32_t SaveWaveform(int32_t, int32_t source, const std::string& path) override {
    log.push_back("save " + std::to_string(source) + " " + path);
    return 0;
  }
  // Logs the command line first and then hands over to the base class, so a start that fails is
  // still in the log and a program mapped in the configuration really runs.
  std::shared_ptr<plat::Process> StartProgram(const std::vector<std::string>& argv) override {
    std::string line = "start";
    for (const std::string& a : argv) line += " " + a;
    log.push_back(line);
    return cQuickKeyNeighbours::StartProgram(argv);
  }
  void MessageBox(const std::string& text) override { log.push_back("box " + text); }
  void PauseAcquisition() override {}
  void CommitChange() override { log.push_back("commit"); }
  void ClearDevice() override { log.push_back("device clear"); }

  std::map<int32_t, int32_t> options;
  std::string arguments;
  Log log;
};

// The commands the macro sends, and a gate the test can hold a command at.
class cFakeMacro final : public cMacroNeighbours {
 public:
  // Runs on the macro's own thread. The command is recorded before the gate is tested, so holdAt =
  // 2 stops inside the second command with both already in sent. Waiting releases the mutex, which
  // lets the test read the state meanwhile; only setting holdAt back to 0 and notifying lets the
  // run go on.
  void Execute(const std::string& command) override {
    std::unique_lock<std::mutex> lock(mutex);
    sent.push_back(command);
    if (holdAt == static_cast<int32_t>(sent.size())) {
      held = true;
      changed.notify_all();
      changed.wait(lock, [this] { return !holdAt; });
    }
  }
  bool HardwarePresent() override { return hardware; }
  // Goes into the same list as the commands, so a test can see that it falls between the reset and
  // the command after it.
  void ReselectMacroMode() override {
    std::lock_guard<std::mutex> lock(mutex);
    sent.push_back("reselect");
  }
  void PostListingRedraw() override { ++redraws; }
  // Keeps only the length, which is enough to tell a refused pass from a sent one without a long
  // expected text.
  void LogRefused(const std::string& line) override {
    std::lock_guard<std::mutex> lock(mutex);
    sent.push_back("refused " + std::to_string(line.size()));
  }
  // Returns a copy made under the lock, so the caller can compare it while a run may still be
  // adding commands.
  Log Sent() {
    std::lock_guard<std::mutex> lock(mutex);
    return sent;
  }

  std::mutex mutex;
  std::condition_variable changed;
  Log sent;
  bool hardware = true;
  // Counts from 1; 0 means no hold, since sent has at least one entry when Execute compares the
  // two.
  int32_t holdAt = 0;
  // Set once the gate is reached and not cleared again, so one instance serves for one hold.
  bool held = false;
  std::atomic<int32_t> redraws{0};
};

// Gives each test new fakes and an empty macro runner. The runner is reached through
// QuickKeyMacro() and lives on between tests, so SetUp and TearDown both wait for it and unload
// it.
class QuickKey : public ::testing::Test {
 protected:
  void SetUp() override {
    auto n = std::make_unique<cFakeQuickKey>();
    // The raw pointer is taken before the move gives the object away; the tests use it to set
    // options and read the log while the fake stays installed.
    n_ = n.get();
    InstallQuickKeyNeighbours(std::move(n));
    auto m = std::make_unique<cFakeMacro>();
    m_ = m.get();
    InstallMacroNeighbours(std::move(m));
    InitUserMessages();
    plat::vfs::CreateDirectories("C:\\scope\\data");
    QuickKeyMacro().Join();
    QuickKeyMacro().Unload();
    ResetFleetrun();
  }
  void TearDown() override {
    // The wait comes first because a run still going would call the fakes, which are taken out
    // below.
    QuickKeyMacro().Join();
    QuickKeyMacro().Unload();
    ResetFleetrun();
    InstallQuickKeyNeighbours(nullptr);
    InstallMacroNeighbours(nullptr);
  }
  // The folder drives/c under the temporary root is what the program sees as drive C, so this is
  // the file in C:\scope\data.
  void WriteMacro(const std::string& text) { root_.WriteFile("drives/c/scope/data/Fleetmacro.mcr", text); }
  // One press of the key in macro mode, waiting for its run to end.
  void Press() {
    // The action returns while the macro still runs on its own thread; without the join a test
    // would read a partial list.
    RunQuickKeyAction();
    QuickKeyMacro().Join();
  }
  static std::string NewestMessage() {
    const std::vector<sActiveMessage> m = ActiveMessageElements();
    return m.empty() ? std::string() : std::string(m.front().text);
  }

  vantor::testing::TempRoot root_;
  cFakeQuickKey* n_ = nullptr;
  cFakeMacro* m_ = nullptr;
};

TEST(QuickKeyMacroText, TheReaderCutsLinesAsTheFileSays) {
  struct sCase {
    const char* name;
    const char* text;
    Log want;
  };
  // A line counts only when a ; or a line feed closes it, and the ; itself is not kept. In ":a
  // 1;:b 2;LOOP 3" the last part has neither, so the loop is lost and two lines remain.
  const sCase cases[] = {
      {"commands and a loop, each ended by ;", ":a 1;:b 2;LOOP 3;", {":a 1", ":b 2", "LOOP 3"}},
      {"a loop line without ; is not counted", ":a 1;:b 2;LOOP 3", {":a 1", ":b 2"}},
      {"one command without an end", ":a 1", {}},
      {"blank lines and blanks around lines go", "  :a 1  \n\n\t\n:b 2 \t\n", {":a 1", ":b 2"}},
      {"a trailing empty line is dropped", ":a\n   ", {":a"}},
  };
  for (const sCase& c : cases) EXPECT_EQ(cQuickKeyMacro::CutLines(c.text), c.want) << c.name;
  std::string many;
  // Makes 150 closed lines, more than the reader keeps, to show that the surplus is dropped and
  // the list stops at kMaxLines.
  for (int i = 0; i < 150; ++i) many += ":a;";
  EXPECT_EQ(cQuickKeyMacro::CutLines(many).size(), static_cast<size_t>(cQuickKeyMacro::kMaxLines));
  // Only the first 4095 bytes are read: a line cut there has no end and is dropped.
  const std::string big = std::string(4092, ' ') + ":abc;:def;";
  // After 4092 blanks only ":ab" fits into the 4095 bytes. It has no end, so the result is empty
  // and not a shortened command.
  EXPECT_EQ(cQuickKeyMacro::CutLines(big), Log{});
  // An overlong line that does have its end is cut to kMaxLineChars, not dropped.
  EXPECT_EQ(cQuickKeyMacro::CutLines(std::string(300, 'x') + ";")[0].size(), cQuickKeyMacro::kMaxLineChars);
}

TEST(QuickKeyMacroText, CommandsTakeTheLoopCountAndKeepEveryOtherPercent) {
  EXPECT_EQ(cQuickKeyMacro::CommandOf(":chan1:offs %d", 3), ":CHAN1:OFFS 3;");
  // Only %d is replaced: in "%%d" the first percent stays and the rest becomes 2, giving "%2".
  // Other marks are merely upper-cased with the text, and a ; already at the end is not doubled.
  EXPECT_EQ(cQuickKeyMacro::CommandOf(":a %s %n %%d;", 2), ":A %S %N %2;");
  EXPECT_EQ(cQuickKeyMacro::CommandOf("*rst", 1), "*RST;");
}

TEST_F(QuickKey, AMacroLoopsStepsAndLeavesTheCountAtOne) {
  struct sCase {
    const char* name;
    const char* text;
    int32_t presses;
    Log want;
    int32_t status;
  };
  const sCase cases[] = {
      {"two commands three times", ":a %d;:b;LOOP 3;", 1,
       {":A 1;", ":B;", ":A 2;", ":B;", ":A 3;", ":B;"}, cQuickKeyMacro::kStoppedAtEnd},
      {"loop line not counted: once", ":a %d;:b;LOOP 3", 1, {":A 1;", ":B;"}, cQuickKeyMacro::kStoppedAtEnd},
      {"steps stop each press", ":a;STEP;:b;", 1, {":A;"}, cQuickKeyMacro::kStoppedAtStep},
      {"the next press goes on after the step", ":a;STEP;:b;", 2, {":A;", ":B;"}, cQuickKeyMacro::kStoppedAtEnd},
      {"comments and queries are not sent; a last # ends", ":a;#note;:b?;#end;", 1, {":A;"},
       cQuickKeyMacro::kStoppedAtEnd},
      {"a reset keeps the macro and reselects its mode", "*rst;:a;", 1, {"*RST;", "reselect", ":A;"},
       cQuickKeyMacro::kStoppedAtEnd},
  };
  n_->options[kQuickKeyModeId] = kQuickMacro;
  for (const sCase& c : cases) {
    // The runner keeps its lines and its place between presses, as the step case needs, so each
    // case has to drop them for its own text to be read from the top.
    QuickKeyMacro().Unload();
    m_->sent.clear();
    WriteMacro(c.text);
    for (int32_t i = 0; i < c.presses; ++i) Press();
    EXPECT_EQ(m_->Sent(), c.want) << c.name;
    EXPECT_EQ(QuickKeyMacro().StopStatus(), c.status) << c.name;
    // The count is back at 1 after three passes as well as after a stop at a step, so the next run
    // starts with %d as 1.
    EXPECT_EQ(QuickKeyMacro().LoopCount(), 1) << c.name;
  }
}

TEST_F(QuickKey, WithoutHardwareOrWithTooLongACommandNothingIsSent) {
  n_->options[kQuickKeyModeId] = kQuickMacro;
  m_->hardware = false;
  WriteMacro(":a;:b;");
  Press();
  EXPECT_TRUE(m_->Sent().empty());
  // The run still walks through its lines without hardware; it just sends nothing and ends in the
  // normal way.
  EXPECT_EQ(QuickKeyMacro().StopStatus(), cQuickKeyMacro::kStoppedAtEnd);

  // A line of the longest kept length whose six counts grow past the command's limit once the
  // count has three digits: those passes are refused, the others sent.
  m_->hardware = true;
  QuickKeyMacro().Unload();
  m_->sent.clear();
  // The line has 3 + 240 + 12 = 255 characters. With the closing ; a command has 250 for counts 1
  // to 9, 256 for 10 to 99 and 262 from 100 on.
  WriteMacro(":a " + std::string(240, 'x') + "%d%d%d%d%d%d;LOOP 101;");
  Press();
  const Log sent = m_->Sent();
  ASSERT_EQ(sent.size(), 101u);
  // Index 98 is pass 99, the last with two digits; passes 100 and 101 follow as the refused ones.
  EXPECT_EQ(sent[98].size(), 3 + 240 + 12 + 1u);
  EXPECT_EQ(sent[99], "refused 262");
  EXPECT_EQ(sent[100], "refused 262");
}

TEST_F(QuickKey, AMissingOrEmptyMacroGivesTheBox) {
  n_->options[kQuickKeyModeId] = kQuickMacro;
  // The null entry must come first, because a file written by a later entry stays in the folder.
  // ":a" counts as empty too, since its only line has no end.
  for (const char* text : {static_cast<const char*>(nullptr), "", "   \n", ":a"}) {
    QuickKeyMacro().Unload();
    n_->log.clear();
    if (text) WriteMacro(text);
    Press();
    EXPECT_EQ(n_->log, Log{"box " + std::string(kMacroFailureText)}) << (text ? text : "no file");
    EXPECT_TRUE(m_->Sent().empty());
  }
}

TEST_F(QuickKey, APressWhileAMacroRunsHaltsItAtTheNextLoop) {
  n_->options[kQuickKeyModeId] = kQuickMacro;
  WriteMacro(":a;LOOP 100;");
  // Lets the first pass finish and holds the run inside its second command, so the next press is
  // sure to find the macro running.
  m_->holdAt = 2;
  RunQuickKeyAction();
  {
    std::unique_lock<std::mutex> lock(m_->mutex);
    ASSERT_TRUE(m_->changed.wait_for(lock, std::chrono::seconds(10), [this] { return m_->held; }));
  }
  // The second press: the halt, its message and the device clear.
  RunQuickKeyAction();
  EXPECT_EQ(n_->log, Log{"device clear"});
  EXPECT_EQ(NewestMessage(), "Fleetmacro looped execution halted.");
  {
    std::lock_guard<std::mutex> lock(m_->mutex);
    // Changed under the mutex that the waiting thread tests it with, so the wake-up below cannot
    // be missed.
    m_->holdAt = 0;
  }
  m_->changed.notify_all();
  QuickKeyMacro().Join();
  // The held command still completes, and the halt takes effect before a third pass: two commands
  // out of a possible hundred.
  EXPECT_EQ(m_->Sent(), (Log{":A;", ":A;"}));
  EXPECT_EQ(QuickKeyMacro().StopStatus(), cQuickKeyMacro::kHalted);
  EXPECT_EQ(QuickKeyMacro().LoopCount(), 1);
}

TEST_F(QuickKey, TheListingMarksTheLineThatRanLast) {
  WriteMacro(":a;STEP;:b;");
  ASSERT_TRUE(QuickKeyMacro().Read(GetMacroFilePath()));
  // The empty first entry carries the mark while no line has run. Each line has a prefix of four
  // characters, either blanks or the arrow.
  EXPECT_EQ(QuickKeyMacro().Listing(), (Log{"===>", "    :a", "    STEP", "    :b"}));
  QuickKeyMacro().RunNow();  // runs :a and stops at STEP
  EXPECT_EQ(QuickKeyMacro().Listing(), (Log{"", "    :a", "===>STEP", "    :b"}));
  QuickKeyMacro().RunNow();  // runs :b, the last line: the mark goes back to the top
  EXPECT_EQ(QuickKeyMacro().Listing(), (Log{"===>", "    :a", "    STEP", "    :b"}));
  EXPECT_GE(m_->redraws.load(), 3);
}

TEST_F(QuickKey, EachModeDoesItsJob) {
  SetQuickKeyScreenPath("C:\\scope\\data\\screen.bmp");
  ASSERT_TRUE(StoreQuickKeyFileName(kQuickSetup, "C:\\scope\\data\\quick.set"));
  struct sCase {
    int32_t mode;
    Log want;
  };
  // Modes 0 and 7 do nothing. In the setup case the load resets the mode in the fake, so the mode
  // has to be written after the load and before the commit.
  const sCase cases[] = {
      {0, {}},
      {kQuickPrint, {"print"}},
      {kQuickSetup, {"load C:\\scope\\data\\quick.set", "set 90 4", "commit"}},
      {7, {}},
  };
  for (const sCase& c : cases) {
    n_->log.clear();
    n_->options[kQuickKeyModeId] = c.mode;
    RunQuickKeyAction();
    EXPECT_EQ(n_->log, c.want) << c.mode;
  }
  EXPECT_EQ(n_->options[kQuickKeyModeId], 7);
}

TEST_F(QuickKey, FleetrunGetsTheNumberedArgumentsAndASecondPressEndsIt) {
  // A program that runs until it is ended.
  plat::config::Set("program.C:\\scope\\util\\my prog.exe", "/bin/sleep");
  ASSERT_TRUE(StoreQuickKeyFileName(kQuickRun, "C:\\scope\\util\\my prog.exe"));
  n_->arguments = "30 %d";
  n_->options[kQuickKeyModeId] = kQuickRun;
  n_->options[kQuickKeyIncrementId] = 7;
  RunQuickKeyAction();
  // An increment of 7 goes out as 007 and is then stored as 8. The log shows the configured name,
  // not the program it maps to.
  EXPECT_EQ(n_->log, (Log{"start C:\\scope\\util\\my prog.exe 30 007", "set 101 8"}));
  // Multi-run off, still running: the first press arms, the second ends it.
  n_->log.clear();
  RunQuickKeyAction();
  EXPECT_EQ(NewestMessage(), "Press Fleetmeas+ again to terminate Fleetrun.");
  RunQuickKeyAction();
  EXPECT_EQ(NewestMessage(), "Fleetrun terminated.");
  EXPECT_TRUE(n_->log.empty());
  // Without "%d" the increment stays; a program that cannot start says so (multi-run on: the
  // ended program is not waited for).
  n_->options[kQuickKeyMultiRunId] = 1;
  n_->arguments = "1";
  ASSERT_TRUE(StoreQuickKeyFileName(kQuickRun, "C:\\scope\\util\\missing.exe"));
  plat::config::Set("program.C:\\scope\\util\\missing.exe", "/nonexistent/program");
  RunQuickKeyAction();
  // Still 8 from the first start, because the arguments "1" hold no %d to use up a number.
  EXPECT_EQ(n_->options[kQuickKeyIncrementId], 8);
  EXPECT_EQ(ActiveUserMessages().empty() ? 0 : ActiveUserMessages().front(), 146);
}

TEST(FleetrunArguments, EveryCountMarkTakesTheThreeDigitValue) {
  int32_t replaced = 0;
  // Quotes join "b c" into one argument and are removed. Only the %d marks change, so "%d%%"
  // becomes "007%%".
  EXPECT_EQ(FleetrunArguments("a%d \"b c\" %d%%", 7, &replaced), (std::vector<std::string>{"a007", "b c", "007%%"}));
  EXPECT_EQ(replaced, 2);
  EXPECT_EQ(FleetrunArguments("x", 7, &replaced), std::vector<std::string>{"x"});
  // The counter is overwritten by each call, not added to: it held 2 before this one.
  EXPECT_EQ(replaced, 0);
}

}  // namespace quick_key_test
