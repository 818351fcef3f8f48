// The self-test manager: which node a path runs, the loops and their counts, cancelling, the
// interactive nodes, the progress share of a test, and the inputs the test bodies iterate.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "calibration/selftest/tests/selftest_fixtures.h"

namespace {

using sttest::Scripts;
using sttest::SelfTestTest;

using SelfTestMgrTest = SelfTestTest;

// Each row runs one path and compares how often functions 1 to 6 were called. Depth decides the
// amount of work: {1} runs functions 1 to 4, {1, 0, 1} runs leaf B's functions 2 and 3, and one
// index more, {1, 0, 1, 1}, picks function 3 alone.
TEST_F(SelfTestMgrTest, PathSelectsTheNodeThatRuns) {
  struct sCase {
    sSelfTestPath path;
    std::vector<int32_t> calls;  // calls of functions 1 .. 6
  };
  const sCase cases[] = {
      {{2, -1}, {0, 0, 0, 0, 1, 1}},          // every child of group 2
      {{1, 0, 1, -1}, {0, 1, 1, 0, 0, 0}},    // leaf B: both its functions
      {{1, 0, 1, 1, -1}, {0, 0, 1, 0, 0, 0}}, // deeper than B: B's function 1 only
      {{1, -1}, {1, 1, 1, 1, 0, 0}},          // the whole test
      {{1, 1, -1}, {0, 0, 0, 1, 0, 0}},       // leaf C
  };
  for (const sCase& c : cases) {
    // The scripts keep their call counts across runs, so they are cleared for each row. Function 3
    // runs in rows two, three and four and would otherwise reach 3 where 1 is expected.
    for (auto& s : Scripts()) s = {};
    EXPECT_EQ(mgr->RunPath(c.path), kSelfTestPassed);
    // Entry 0 belongs to the interactive node, so the functions checked here start at 1 and the
    // expected vector is read at k - 1.
    for (int32_t k = 1; k <= 6; ++k)
      EXPECT_EQ(Scripts()[k].calls, c.calls[k - 1]) << "path " << c.path[0] << c.path[1] << " fn " << k;
  }
}

TEST_F(SelfTestMgrTest, NodeAtPathStopsAtALeaf) {
  // The indices 1, 0, 1 already reach leaf B, and the remaining 1, 0, 0 are ignored instead of
  // making the lookup fail.
  EXPECT_STREQ(mgr->NameAt({1, 0, 1, 1, 0, 0}), "B");
  EXPECT_STREQ(mgr->NameAt({0, 1}), "Interactive");  // no child 1: stays at the group
  EXPECT_EQ(mgr->NodeAtPath({}), nullptr);
  EXPECT_EQ(mgr->KindAt({1}), kNodeWholeTest);
}

TEST_F(SelfTestMgrTest, FailureAndLoopModes) {
  struct sCase {
    int32_t loopSelect, loopCount;
    int32_t owner;
    int32_t completed, passed, failed;
  };
  // Function 5 (leaf D) fails in the first loop only.
  const sCase cases[] = {
      {2, 5, kOwnerServicePage, 1, 0, 1},  // stop on failure: one loop
      {1, 5, kOwnerServicePage, 5, 4, 1},  // all five loops
      {1, 5, kOwnerUserDialog, 1, 0, 1},   // the user dialog never loops
      {0, 5, kOwnerServicePage, 1, 0, 1},
  };
  for (const sCase& c : cases) {
    for (auto& s : Scripts()) s = {};
    // One scripted result covers the first call; the calls after it pass, which is how row two
    // gets 4 passed and 1 failed out of 5.
    Scripts()[5].results = {kSelfTestFailed};
    rec.settings.loopSelect = c.loopSelect;
    rec.settings.loopCount = c.loopCount;
    // The owner matters as much as the loop settings: rows two and three both ask for mode 1 with
    // 5 loops, but the service page runs 5 and the user dialog 1.
    mgr->SetOwnerMode(c.owner);
    // One failed loop makes the whole run a failure, even when the four loops after it pass.
    EXPECT_EQ(mgr->RunPath({2}), kSelfTestFailed);
    EXPECT_EQ(mgr->GetLoopsCompleted(), c.completed) << c.loopSelect << " " << c.owner;
    EXPECT_EQ(mgr->GetLoopsPassed(), c.passed);
    EXPECT_EQ(mgr->GetLoopsFailed(), c.failed);
  }
}

TEST_F(SelfTestMgrTest, CancelInLoopThreeCountsTheCompletedLoops) {
  rec.settings.loopSelect = 1;
  rec.settings.loopCount = 5;
  mgr->SetOwnerMode(kOwnerServicePage);
  // Function 6 is the last one of group 2, and its count already includes the current call when
  // the hook runs. The cancel therefore comes at the very end of loop 3, after function 5 has run
  // three times.
  Scripts()[6].hook = [this] {
    if (Scripts()[6].calls == 3) rec.cancel = true;
  };
  EXPECT_EQ(mgr->RunPath({2}), kSelfTestCancelled);
  // Loop 3 was cancelled, so it counts neither as completed nor as passed, although both its
  // functions were called.
  EXPECT_EQ(mgr->GetLoopsCompleted(), 2);
  EXPECT_EQ(mgr->GetLoopsPassed(), 2);
  EXPECT_FALSE(mgr->IsRunning());
}

TEST_F(SelfTestMgrTest, CancelStopsAtTheNextFunction) {
  // The cancel request is raised inside the first function of the whole test. That function still
  // returns normally; functions 2 and 4, which belong to the leaves B and C, must not start.
  Scripts()[1].hook = [this] { rec.cancel = true; };
  EXPECT_EQ(mgr->RunPath({1}), kSelfTestCancelled);
  EXPECT_EQ(Scripts()[2].calls, 0);
  EXPECT_EQ(Scripts()[4].calls, 0);
}

TEST_F(SelfTestMgrTest, InteractiveNodePassesWhateverItReturns) {
  // The scripted failure is there to be ignored: an interactive node reports passed once its
  // function has run.
  Scripts()[0].results = {kSelfTestFailed};
  EXPECT_EQ(mgr->RunPath({0, 0}), kSelfTestPassed);
  EXPECT_EQ(Scripts()[0].calls, 1);
  EXPECT_EQ(mgr->OnKeyCode(42), 0);  // no run: nothing takes the key
}

TEST_F(SelfTestMgrTest, KeyCodesReachTheHandlerOnlyDuringAnInteractiveRun) {
  std::vector<int32_t> keys;
  mgr->SetKeyHandler([&](int32_t k) { keys.push_back(k); });
  // The key is sent from inside the running function, because outside a run OnKeyCode returns 0.
  Scripts()[0].hook = [this] { EXPECT_EQ(mgr->OnKeyCode(7), 1); };
  mgr->RunPath({0, 0});
  // Leaf D is an ordinary test. The manager still takes the key and returns 1, but does not pass
  // it on, so 8 is missing from the recorded keys.
  Scripts()[5].hook = [this] { EXPECT_EQ(mgr->OnKeyCode(8), 1); };
  mgr->RunPath({2, 0});
  EXPECT_EQ(keys, std::vector<int32_t>{7});
}

TEST_F(SelfTestMgrTest, AStartDuringARunIsRefused) {
  int32_t nested = 0;
  // The nested start comes from inside function 5, while leaf D is still running. It must return
  // at once without disturbing the outer run, which goes on to pass.
  Scripts()[5].hook = [&] { nested = mgr->RunPath({2, 1}); };
  EXPECT_EQ(mgr->RunPath({2, 0}), kSelfTestPassed);
  EXPECT_EQ(nested, kSelfTestRefused);
  EXPECT_EQ(Scripts()[6].calls, 0);
  // One preparation and one finish belong to the outer run; a refused start must cause neither.
  EXPECT_EQ(rec.prepared, 1);
  EXPECT_EQ(rec.finished, 1);
}

TEST_F(SelfTestMgrTest, ProgressUnits) {
  EXPECT_EQ(cSelfTestMgr::TestUnits(*mgr->NodeAtPath({1, 0, 1})), kUnitsPerTest);  // two fns
  // The share is counted per leaf, not per function: A, B and C make three tests although they
  // hold four functions.
  EXPECT_EQ(cSelfTestMgr::TestUnits(*mgr->NodeAtPath({1})), 3 * kUnitsPerTest);
  // Leaf B (step 250, two functions): each function fills its share, the bar stops at the end.
  Scripts()[2].hook = [this] {
    // Three steps of 250 give 750.
    for (int i = 0; i < 3; ++i) mgr->StepProgress();
    EXPECT_EQ(rec.progress, 750);
  };
  Scripts()[3].hook = [this] {
    // Six more steps are 1500 units. Even counted from the 750 already shown they would reach
    // 2250, so the expected 2000 proves that the bar is held at its end.
    for (int i = 0; i < 6; ++i) mgr->StepProgress();
    EXPECT_EQ(rec.progress, 2000);
  };
  mgr->RunPath({1, 0, 1});
  EXPECT_EQ(rec.progressRange, kUnitsPerTest);
}

TEST_F(SelfTestMgrTest, TreeItemsHideServiceNodesOutsideServiceMode) {
  mgr->NodeAtPath({2})->Desc().kind = kNodeServiceTest;
  EXPECT_EQ(mgr->TreeItemCount(*mgr->NodeAtPath({2})), 0);
  rec.service = true;
  // In service mode the group counts itself and its children D and E, which makes 3.
  EXPECT_EQ(mgr->TreeItemCount(*mgr->NodeAtPath({2})), 1 + 1 + 1);
}

// The service page's tree as BuildTestTree fills it: "name <- parent (path)" per item.
class cRecordingTree : public cSelfTestTreePage {
 public:
  // Keeps one more than the requested number, so a tree of 10 items is seen as 11 in the checks
  // below.
  void AllocItemRecords(int32_t n) override { records = n + 1; }
  // An item is its position in names counted from 1, which leaves 0 free to mean "no parent". All
  // lookups below therefore subtract 1.
  Item AddTreeItem(const std::string& name, Item parent, bool) override {
    names.push_back(name);
    parents.push_back(parent);
    return static_cast<Item>(names.size());
  }
  // Needs the item to have been added first, since its name and parent are looked up here. The
  // path is written up to its first negative entry, so 1, 0, 1, -1 becomes "1,0,1".
  void SetItemRecord(Item item, const sSelfTestPath& path, int32_t index) override {
    std::string p;
    for (int32_t i = 0; path[i] >= 0; ++i) p += (i ? "," : "") + std::to_string(path[i]);
    lines.push_back(names[static_cast<size_t>(item - 1)] + " <- " +
                    (parents[static_cast<size_t>(item - 1)]
                         ? names[static_cast<size_t>(parents[static_cast<size_t>(item - 1)] - 1)]
                         : std::string("top")) +
                    " (" + p + ") #" + std::to_string(index));
  }
  void ShowTreeItem(Item item) override { shown.push_back(names[static_cast<size_t>(item - 1)]); }
  void SelectTreeItem(Item item) override { selected = names[static_cast<size_t>(item - 1)]; }
  int32_t records = 0;
  std::vector<std::string> names, lines, shown;
  std::vector<Item> parents;
  std::string selected;
};

// Groups list their children; a leaf with two functions lists none unless it lists its children;
// a service-only group appears in service mode only; the whole test is selected.
TEST_F(SelfTestMgrTest, TheServiceTreeListsEveryNodeItShows) {
  cRecordingTree tree;
  mgr->BuildTestTree(tree);
  // The index after # runs depth first through the tree, parents before their children. B has two
  // functions but gets a single line here.
  EXPECT_EQ(tree.lines, (std::vector<std::string>{
                            "Interactive <- top (0) #0", "Keys <- Interactive (0,0) #1",
                            "Whole <- top (1) #2", "First <- Whole (1,0) #3", "A <- First (1,0,0) #4",
                            "B <- First (1,0,1) #5", "C <- Whole (1,1) #6", "Second <- top (2) #7",
                            "D <- Second (2,0) #8", "E <- Second (2,1) #9"}));
  EXPECT_EQ(tree.records, 11);
  EXPECT_EQ(tree.shown, (std::vector<std::string>{"Interactive", "Whole", "First", "Second"}));
  EXPECT_EQ(tree.selected, "Whole");

  mgr->NodeAtPath({1, 0, 1})->Desc().listChildren = 1;  // B lists its two functions
  mgr->NodeAtPath({2})->Desc().kind = kNodeServiceTest;
  cRecordingTree user;
  mgr->BuildTestTree(user);
  // The ten items gain two for B's functions and lose three with the hidden group 2 and its
  // leaves, which leaves nine.
  EXPECT_EQ(user.records, 9 + 1);
  ASSERT_EQ(user.lines.size(), 9u);
  // The first function's line carries the same name as the leaf, so B appears as its own parent;
  // the paths tell the two apart.
  EXPECT_EQ(user.lines[6], "B <- B (1,0,1,0) #6");
  EXPECT_EQ(user.lines[7], "second <- B (1,0,1,1) #7");
  rec.service = true;
  cRecordingTree service;
  mgr->BuildTestTree(service);
  // Service mode brings back group 2, D and E: 9 + 3 = 12.
  EXPECT_EQ(service.lines.size(), 12u);
}

TEST_F(SelfTestMgrTest, NextChannelIteratesTheSetOrYieldsTheSelectedInputOnce) {
  rec.channels = 0xB | (1ull << 40);  // 0, 1, 3, then a member above 3 ends
  std::vector<int32_t> seen;
  int32_t c = -1;
  // Passing 0 starts the iteration and 1 continues it. The same variable goes back in on each
  // call, and a zero return ends the loop.
  for (int32_t restart = 0; mgr->NextChannel(restart, &c); restart = 1) seen.push_back(c);
  EXPECT_EQ(seen, (std::vector<int32_t>{0, 1, 3}));

  // A single selected input from the service page, even one that is not a channel.
  mgr->SetOwnerMode(kOwnerServicePage);
  sSelfTestPath leafD{2, 0};
  // The choice list is built for the selected node, so the selection and that node's input mode
  // are set before BuildInputChoiceList.
  mgr->SetSelection(&leafD);
  mgr->NodeAtPath(leafD)->Desc().inputMode = kInputAny;
  mgr->BuildInputChoiceList();
  ASSERT_GE(mgr->inputCodes.size(), 6u);
  // channelSelect is a position in inputCodes, which is why the size was checked first.
  rec.settings.channelSelect = 5;  // all, 4 inputs, then the auxiliary trigger
  seen.clear();
  for (int32_t restart = 0; mgr->NextChannel(restart, &c); restart = 1) seen.push_back(c);
  EXPECT_EQ(seen, (std::vector<int32_t>{kAuxTriggerInput}));
}

TEST_F(SelfTestMgrTest, NextInputYieldsTheTriggerInputs) {
  // Members 36 and 37 are delivered here, unlike in NextChannel, where a member above 3 ends the
  // iteration.
  rec.inputs = 0x3 | (1ull << 36) | (1ull << 37);
  std::vector<int32_t> seen;
  int32_t c = -1;
  for (int32_t restart = 0; mgr->NextInput(restart, &c); restart = 1) seen.push_back(c);
  EXPECT_EQ(seen, (std::vector<int32_t>{0, 1, 36, 37}));
}

TEST_F(SelfTestMgrTest, TriggerSources) {
  struct sCase {
    int32_t input, alternate;
    bool twoChannel;
    int32_t boardId, source;
  };
  // Inputs 0 to 3 give 191 + input, or 223 + input with the alternate flag: input 3 gives 194 and
  // 226. In a two-channel configuration input 3 without the flag gives 195 instead, and input 5
  // has no source and gives 0.
  const sCase cases[] = {
      {0, 0, false, 0, 191}, {2, 0, false, 0, 193}, {1, 1, false, 0, 224},
      {3, 0, false, 0, 194}, {3, 1, false, 0, 226}, {3, 0, true, 0, 195},
      {3, 1, true, 63, 226}, {36, 0, false, 0, 196}, {37, 1, false, 0, 241},
      {5, 0, false, 0, 0},
  };
  for (const sCase& c : cases) {
    // TriggerSourceOf is static and takes no configuration argument, so the model is set up
    // through the recorder before the call.
    rec.twoChannel = c.twoChannel;
    rec.boardId = c.boardId;
    EXPECT_EQ(cSelfTestMgr::TriggerSourceOf(c.input, c.alternate), c.source) << c.input;
  }
  rec.twoChannel = true;
  // This board id overrides the two-channel flag set just above.
  rec.boardId = kBoardIdNeverTwoChannel;
  EXPECT_FALSE(cSelfTestMgr::IsTwoChannelConfig());
}

TEST_F(SelfTestMgrTest, InputChoiceListOfATwoChannelModelNamesTheExternalTrigger) {
  sSelfTestPath leafD{2, 0};
  mgr->SetSelection(&leafD);
  mgr->NodeAtPath(leafD)->Desc().inputMode = kInputAny;
  rec.twoChannel = true;
  rec.inputs = 0x9 | (1ull << 37);
  mgr->BuildInputChoiceList();
  // The set holds inputs 0, 3 and 37. After the "all" entry they appear as 4, the external name
  // and 9, so input 3 is the one shown as external.
  EXPECT_EQ(mgr->inputCodes, (std::vector<int32_t>{kInputNameAll, 4, kInputNameExternal, 9}));
  mgr->NodeAtPath(leafD)->Desc().inputMode = kInputChannel;
  rec.channels = 0x5;
  mgr->BuildInputChoiceList();
  EXPECT_EQ(mgr->inputCodes, (std::vector<int32_t>{kInputNameAll, 0, 1}));
  ASSERT_EQ(mgr->inputMap.size(), 2u);
  // The map has no entry for "all". Channels 0 and 2 are in the set, so the second choice has code
  // 1 but stands for input 2.
  EXPECT_EQ(mgr->inputMap[1].input, 2);
}

}  // namespace
