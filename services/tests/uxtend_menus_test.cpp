/*
 * Takes menu entries from file text through to menu items and started programs. A test writes the
 * entry file, loads it into the manager, and lets the manager insert into a menu tree that a fake
 * host supplies, or start programs registered as built-ins. Those programs record their arguments
 * and then block, so a test can look at them while they still run. Load must come before
 * installing or running, since command ids are handed out at that point.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/user_messages.h"
#include "platform/os/process.h"
#include "platform/os/vfs.h"
#include "platform/ui/menu.h"
#include "services/uxtend_mgr.h"
#include "services/uxtend_neighbours.h"
#include "testing/temp_root.h"

namespace uxtend_menus_test {

constexpr const char* kEntryFile = "C:\\scope\\config\\menus.txt";

// A menu bar "MAIN" with File and Measure pop-ups, Measure holding `measureItems` ("-" is a
// separator), as the main window's menu tree.
struct sMenuTree {
  HMENU bar{};
  // Kept only for inspection. The pop-up is attached to the bar, and destroying the bar destroys
  // it too, so it has no cleanup of its own.
  HMENU measure{};
  explicit sMenuTree(const std::vector<std::string>& measureItems) {
    bar = ui::CreateMenu();
    HMENU file = ui::CreatePopupMenu();
    ui::AppendMenu(file, MF_STRING, 100, "&Open");
    ui::AppendMenu(bar, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(file), "&File");
    measure = ui::CreatePopupMenu();
    // Separators use up no id: "A", "-", "B" gives A the id 200 and B the id 201.
    UINT id = 200;
    for (const std::string& item : measureItems) {
      if (item == "-") ui::AppendMenu(measure, MF_SEPARATOR, 0, nullptr);
      else ui::AppendMenu(measure, MF_STRING, id++, item.c_str());
    }
    ui::AppendMenu(bar, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(measure), "&Measure");
  }
  ~sMenuTree() { ui::DestroyMenu(bar); }
};

// The items of a menu as texts, "-" for a separator and "text>" for a pop-up.
std::vector<std::string> Items(HMENU menu) {
  std::vector<std::string> out;
  for (int i = 0; i < ui::GetMenuItemCount(menu); ++i) {
    const std::string text = ui::GetMenuStringText(menu, static_cast<UINT>(i), MF_BYPOSITION);
    // The pop-up check comes first because a pop-up also has a text. With that ruled out, an empty
    // text can stand for a separator.
    if (ui::GetSubMenu(menu, i)) out.push_back(text + ">");
    else out.push_back(text.empty() ? "-" : text);
  }
  return out;
}

// The main window as the entries see it: its tree "MAIN", a tidy step that drops a leading
// separator (enough to see that it is asked for), and the Run Options answer.
class cFakeMenuHost : public cUxtendNeighbours {
 public:
  // Borrowed from the sMenuTree of the running test, which destroys it. Each test that installs
  // entries sets it first.
  HMENU tree{};
  bool confirm = true;
  std::vector<std::string> confirmCaptions;
  int tidies = 0;
  // An unknown name yields a null handle, which is how an entry for the tree "OTHER" comes to
  // insert nothing.
  HMENU MenuTree(const std::string& name) override { return name == "MAIN" ? tree : HMENU(); }
  // Only counts the calls and leaves the menu alone, so the item lists compared in the tests are
  // the manager's own work.
  void TidySeparators(HMENU) override { ++tidies; }
  bool ConfirmRun(const std::string& caption) override {
    confirmCaptions.push_back(caption);
    return confirm;
  }
};

class UxtendMenus : public vantor::testing::TempRootTest {
 protected:
  void SetUp() override {
    plat::vfs::CreateDirectories("C:\\scope\\config");
    auto host = std::make_unique<cFakeMenuHost>();
    // The raw pointer is taken before ownership moves away, so that tests can still steer the fake
    // and read its counters. It is good only while this host stays installed.
    host_ = host.get();
    InstallUxtendNeighbours(std::move(host));
    InitUserMessages();
  }
  void TearDown() override {
    // The order matters. The manager lets go of its entries while the host and the programs are
    // still registered, and the release comes last, so Clear meets programs that are still
    // running.
    mgr.Clear(false);
    InstallUxtendNeighbours(nullptr);
    for (const std::string& name : builtins_) plat::process::UnregisterBuiltin(name);
    release_.set_value();
  }
  // Builds one complete entry. The argument run is a whole MENU_RUN line rather than a bare path,
  // and more takes any further fields, each with its own braces.
  static std::string Entry(const std::string& path, const std::string& more = "",
                           const std::string& run = "MENU_RUN={C:\\scope\\util\\tool.exe}") {
    return "UXTEND_ITEM_MENU\n MENU_PATH={" + path + "}\n " + run + "\n" + more + "\nUXTEND_END_ITEM;\n";
  }
  void Load(const std::string& text) {
    // Starting from an empty manager lets the tests treat index 0 as the first entry of the new
    // text.
    mgr.Clear(false);
    // A failed ASSERT leaves only this helper, not the calling test, so the test would go on with
    // no entries loaded.
    ASSERT_TRUE(plat::vfs::ReplaceFileContents(kEntryFile, text));
    mgr.Load(kEntryFile);
  }
  // A program of the program map that records its arguments and runs until the test ends.
  void AddProgram(const std::string& name) {
    builtins_.push_back(name);
    std::shared_future<void> release = released_;
    std::shared_ptr<sRuns> runs = runs_;
    // The body captures shared copies and not the fixture itself, so a program that is still
    // finishing when the fixture goes away keeps valid state. It ignores the flag it is passed and
    // returns only after the release.
    plat::process::RegisterBuiltin(name, [runs, release](const std::vector<std::string>& argv,
                                                         const std::atomic<bool>&) -> DWORD {
      {
        // The lock covers just the recording. Holding it during the wait below would block
        // WaitForRuns and Runs for the rest of the test.
        std::lock_guard<std::mutex> guard(runs->lock);
        runs->argvs.push_back(argv);
      }
      runs->changed.notify_all();
      release.wait();
      return 0;
    });
  }
  // The runs recorded once there are `n` (a watchdog ends the wait).
  size_t WaitForRuns(size_t n) {
    std::unique_lock<std::mutex> guard(runs_->lock);
    // On a timeout the count reached so far is returned, so a program that never ran shows up as a
    // failed comparison instead of a hang.
    runs_->changed.wait_for(guard, std::chrono::seconds(20), [&] { return runs_->argvs.size() >= n; });
    return runs_->argvs.size();
  }
  size_t Runs() {
    std::lock_guard<std::mutex> guard(runs_->lock);
    return runs_->argvs.size();
  }
  std::vector<std::string> LastArguments() {
    std::lock_guard<std::mutex> guard(runs_->lock);
    return runs_->argvs.empty() ? std::vector<std::string>() : runs_->argvs.back();
  }
  static bool MessageShown(int32_t n) {
    // Slots count from 0 and message numbers from 1, so message 147 is looked for in slot 146.
    for (const sActiveMessage& e : ActiveMessageElements())
      if (e.slot + 1 == n) return true;
    return false;
  }

  cUxtendMgr mgr;
  cFakeMenuHost* host_ = nullptr;

 private:
  std::vector<std::string> builtins_;
  std::promise<void> release_;
  // Has to be declared after release_, because members are initialised in declaration order and
  // this one takes its future from that promise. It is shared so that several programs can wait on
  // it.
  std::shared_future<void> released_ = release_.get_future().share();
  struct sRuns {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::vector<std::string>> argvs;
  };
  std::shared_ptr<sRuns> runs_ = std::make_shared<sRuns>();
};

TEST_F(UxtendMenus, EntriesLandWhereTheirPathPositionAndSeparatorSay) {
  const std::vector<std::string> six = {"A", "B", "C", "D", "E", "F"};
  const struct {
    const char* name;
    std::vector<std::string> measure;
    std::string file;
    // Counts entries, not menu items: an entry that brings two separators is still 1, and a second
    // entry with the same path adds nothing.
    int32_t installed;
    // Positions count from 0. With MENU_POS={4} the items A to D stay in front, the separator
    // takes index 4 and the new item index 5. Where index 3 is already a separator, none is added
    // and the item itself takes index 4.
    std::vector<std::string> after;
  } cases[] = {
      {"before the fifth item with a separator above it", six,
       Entry("MAIN\\Measure\\Deruduro", "MENU_POS={4}\nMENU_SEP={BEFORE}"), 1,
       {"A", "B", "C", "D", "-", "Deruduro", "E", "F"}},
      {"no second separator under one already there", {"A", "B", "C", "-", "E", "F"},
       Entry("MAIN\\Measure\\Deruduro", "MENU_POS={4}\nMENU_SEP={BEFORE}"), 1,
       {"A", "B", "C", "-", "Deruduro", "E", "F"}},
      {"after, at the end", {"A", "B"}, Entry("MAIN\\Measure\\Z", "MENU_SEP={AFTER}"), 1,
       {"A", "B", "Z", "-"}},
      {"before and after, in the middle", {"A", "B"},
       Entry("MAIN\\Measure\\Z", "MENU_POS={1}\nMENU_SEP={BEFORE_AND_AFTER}"), 1,
       {"A", "-", "Z", "-", "B"}},
      {"a position past the end appends", {"A", "B"}, Entry("MAIN\\Measure\\Z", "MENU_POS={9}"), 1,
       {"A", "B", "Z"}},
      {"mnemonics are ignored; a new sub-menu holds the item", {"A"},
       Entry("MAIN\\&Measure\\Tools\\Run"), 1, {"A", "Tools>"}},
      {"the same path twice goes in once", {"A"},
       Entry("MAIN\\Measure\\Z") + Entry("MAIN\\Measure\\Z"), 1, {"A", "Z"}},
      {"an item already there is not doubled", {"A", "&Z"}, Entry("MAIN\\Measure\\Z"), 0, {"A", "&Z"}},
      {"an unknown first level inserts nothing", {"A"}, Entry("MAIN\\Nowhere\\Z"), 0, {"A"}},
      {"another tree's entry inserts nothing", {"A"}, Entry("OTHER\\Measure\\Z"), 0, {"A"}},
      {"a sub-menu-only entry makes the sub-menu", {"A"},
       "UXTEND_ITEM_MENU MENU_PATH={MAIN\\Measure\\Tools\\} UXTEND_END_ITEM;", 1, {"A", "Tools>"}},
  };
  for (const auto& c : cases) {
    sMenuTree tree(c.measure);
    host_->tree = tree.bar;
    Load(c.file);
    EXPECT_EQ(mgr.InstallAll(), c.installed) << c.name;
    EXPECT_EQ(mgr.InstalledCount(), c.installed) << c.name;
    EXPECT_EQ(Items(tree.measure), c.after) << c.name;
    // Taking the entries out leaves the menu as it was.
    EXPECT_EQ(mgr.UninstallAll(), c.installed) << c.name;
    // Removal has to tell its own separators from those already there: the row that starts with A,
    // B, C, "-" must keep its separator, while the others lose the ones that were added.
    EXPECT_EQ(Items(tree.measure), c.measure) << c.name;
    EXPECT_EQ(mgr.InstalledCount(), 0) << c.name;
    // Drops the entries while this row's tree still exists, since the tree is destroyed at the end
    // of the loop body.
    mgr.Clear(false);
  }
}

TEST_F(UxtendMenus, ANewSubMenuHoldsTheCommandAndGoesWithIt) {
  sMenuTree tree({"A"});
  host_->tree = tree.bar;
  Load(Entry("MAIN\\&Measure\\Tools\\Run"));
  // The id is fetched before installing, which shows that loading assigns it. It is needed again
  // after the removal for the reverse lookup.
  const int32_t command = mgr.CommandOfIndex(0);
  ASSERT_EQ(mgr.InstallAll(), 1);
  // Tools was appended behind "A", so it sits at index 1.
  HMENU tools = ui::GetSubMenu(tree.measure, 1);
  ASSERT_TRUE(tools);
  EXPECT_EQ(Items(tools), std::vector<std::string>{"Run"});
  EXPECT_EQ(ui::GetMenuItemID(tools, 0), static_cast<UINT>(command));
  EXPECT_GT(host_->tidies, 0);
  EXPECT_EQ(mgr.UninstallAll(), 1);
  // The sub-menu was made for this entry, so it must be destroyed with it and not just detached
  // from Measure.
  EXPECT_FALSE(ui::IsMenu(tools));
  // The command id went back to the pool: the entry is not inserted again until a reload.
  EXPECT_EQ(mgr.IndexOfCommand(command), -1);
  EXPECT_EQ(mgr.InstallAll(), 0);
  Load(Entry("MAIN\\Measure\\Tools\\Run"));
  EXPECT_EQ(mgr.InstallAll(), 1);
}

TEST_F(UxtendMenus, APathNeedingMoreThanSixteenSubMenusIsNotInserted) {
  sMenuTree tree({"A"});
  host_->tree = tree.bar;
  std::string deep = "MAIN\\Measure";
  // Measure exists already, so this path needs one new sub-menu more than kUxtendMaxPopups before
  // it even reaches Run.
  for (int i = 0; i < kUxtendMaxPopups + 1; ++i) deep += "\\P" + std::to_string(i);
  Load(Entry(deep + "\\Run") + Entry("MAIN\\Measure\\Z"));
  // The count of 1 is the second entry: one that is refused must not stop those after it.
  EXPECT_EQ(mgr.InstallAll(), 1);
  // The sub-menus made on the way are gone again.
  EXPECT_EQ(Items(tree.measure), (std::vector<std::string>{"A", "Z"}));
}

TEST_F(UxtendMenus, NothingLoadedAnswersNothing) {
  EXPECT_EQ(mgr.InstallAll(), 0);
  EXPECT_EQ(mgr.UninstallAll(), 0);
  // No Load comes first, so even the first id of the range belongs to no entry.
  EXPECT_EQ(mgr.IndexOfCommand(kUxtendFirstCommand), -1);
  EXPECT_EQ(mgr.CommandOfIndex(0), kUxtendNoCommand);
  EXPECT_FALSE(mgr.RunCommand(kUxtendFirstCommand));
}

TEST_F(UxtendMenus, TheProgramGetsItsArgumentsAsAListAndABlankPathIsQuoted) {
  const struct {
    const char* name;
    std::string run;
    std::string args;
    // The name the program is registered under. It is the MENU_RUN text without its outer blanks
    // and quotes, and it must match what the manager resolves, or the start fails.
    std::string mapped;
    // The program path comes first, without quotes. Arguments split at blanks outside quotes, so
    // -a "b c" d gives three, while "a;b|c && d" splits only at its blanks and no shell interprets
    // it.
    std::vector<std::string> argv;
  } cases[] = {
      {"a path with a blank", "C:\\Program Files\\Tool\\t.exe", "-a \"b c\" d",
       "C:\\Program Files\\Tool\\t.exe", {"C:\\Program Files\\Tool\\t.exe", "-a", "b c", "d"}},
      {"a quoted path as written", "\"C:\\Program Files\\Tool\\q.exe\"", "x",
       "C:\\Program Files\\Tool\\q.exe", {"C:\\Program Files\\Tool\\q.exe", "x"}},
      {"no arguments", "  C:\\scope\\util\\tool.exe  ", "", "C:\\scope\\util\\tool.exe",
       {"C:\\scope\\util\\tool.exe"}},
      {"shell characters stay text", "C:\\scope\\util\\tool.exe", "a;b|c && d",
       "C:\\scope\\util\\tool.exe", {"C:\\scope\\util\\tool.exe", "a;b|c", "&&", "d"}},
  };
  for (const auto& c : cases) {
    AddProgram(c.mapped);
    // Two rows use tool.exe and its earlier run is still blocked, so the flag keeps the
    // single-copy rule out of this test.
    Load(Entry("MAIN\\Measure\\Z", "MENU_RUN_ARGS={" + c.args + "}\nUXTEND_FLAGS={ALLOW_MULTIPLE_RUNNING}",
               "MENU_RUN={" + c.run + "}"));
    bool started = false;
    // The recorded runs add up over the rows, so each row waits for one more than it found.
    const size_t before = Runs();
    ASSERT_TRUE(mgr.RunCommand(mgr.CommandOfIndex(0), &started)) << c.name;
    EXPECT_TRUE(started) << c.name;
    // The program runs alongside the test, so its arguments can be read only after the wait has
    // seen the run.
    ASSERT_EQ(WaitForRuns(before + 1), before + 1) << c.name;
    EXPECT_EQ(LastArguments(), c.argv) << c.name;
  }
}

TEST_F(UxtendMenus, AProgramStillRunningIsNotStartedAgainUnlessSeveralMayRun) {
  const struct {
    const char* flags;
    size_t runs;
  } cases[] = {{"", 1}, {"ALLOW_MULTIPLE_RUNNING", 2}};
  for (const auto& c : cases) {
    // The flag text is part of the file name, which gives each row its own program and keeps a
    // copy left running by one row from affecting the next.
    const std::string program = std::string("C:\\scope\\util\\t") + c.flags + ".exe";
    AddProgram(program);
    const size_t before = Runs();
    Load(Entry("MAIN\\Measure\\Z", std::string("UXTEND_FLAGS={") + c.flags + "}", "MENU_RUN={" + program + "}"));
    const int32_t command = mgr.CommandOfIndex(0);
    bool started = false;
    ASSERT_TRUE(mgr.RunCommand(command, &started));
    EXPECT_TRUE(started) << c.flags;
    ASSERT_TRUE(mgr.RunCommand(command, &started));
    // The return value is true both times, as the command belongs to an entry. Whether a program
    // was really started is told only by the out parameter.
    EXPECT_EQ(started, c.runs == 2) << c.flags;
    EXPECT_EQ(WaitForRuns(before + c.runs) - before, c.runs) << c.flags;
  }
}

TEST_F(UxtendMenus, RunOptionsAsksWithTheEntrysNameAndCancelStartsNothing) {
  AddProgram("C:\\scope\\util\\tool.exe");
  Load(Entry("MAIN\\Measure\\&Tool Run", "UXTEND_FLAGS={SHOW_RUN_OPTIONS}"));
  host_->confirm = false;
  // Starts as true, so the false expected below must have been written by RunCommand.
  bool started = true;
  ASSERT_TRUE(mgr.RunCommand(mgr.CommandOfIndex(0), &started));
  EXPECT_FALSE(started);
  // The caption is the last level of the path with its mnemonic mark removed: "&Tool Run" becomes
  // "Tool Run".
  EXPECT_EQ(host_->confirmCaptions, std::vector<std::string>{"Tool Run"});
  host_->confirm = true;
  ASSERT_TRUE(mgr.RunCommand(mgr.CommandOfIndex(0), &started));
  EXPECT_TRUE(started);
  // Only the confirmed run started the program.
  EXPECT_EQ(WaitForRuns(1), 1u);
}

TEST_F(UxtendMenus, AProgramThatCannotStartShowsMessage147) {
  // No built-in is registered under this path, so the start fails. The command still counts as
  // handled, and the user learns of the failure from the message.
  Load(Entry("MAIN\\Measure\\Z", "", "MENU_RUN={C:\\nowhere\\missing.exe}"));
  bool started = true;
  ASSERT_TRUE(mgr.RunCommand(mgr.CommandOfIndex(0), &started));
  EXPECT_FALSE(started);
  EXPECT_TRUE(MessageShown(147));
}

TEST_F(UxtendMenus, ClearingEndsTheProgramsThatMayNotRunOn) {
  // Either flag is enough to spare the program; only an entry with neither has its program ended.
  const struct {
    const char* flags;
    bool ended;
  } cases[] = {{"", true}, {"LEAVE_RUNNING_AFTER_EXIT", false}, {"ALLOW_MULTIPLE_RUNNING", false}};
  for (const auto& c : cases) {
    const std::string program = std::string("C:\\scope\\util\\c") + c.flags + ".exe";
    AddProgram(program);
    Load(Entry("MAIN\\Measure\\Z", std::string("UXTEND_FLAGS={") + c.flags + "}", "MENU_RUN={" + program + "}"));
    ASSERT_TRUE(mgr.RunCommand(mgr.CommandOfIndex(0)));
    // Keeps a reference of its own, because Clear drops the entry that holds the process.
    std::shared_ptr<plat::Process> started = mgr.Entries()[0].process;
    ASSERT_TRUE(started);
    mgr.Clear(false);
    // The program body is still waiting for the release at this point, so an exit seen here was
    // caused by Clear and not by the program finishing.
    EXPECT_EQ(started->HasExited(), c.ended) << c.flags;
  }
}

}  // namespace uxtend_menus_test
