// The menus: the menu bar's pruning by model and options, the context menus' adjustment, the
// separators, the mnemonics, the clock and the application menu's item records.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/instrument_info.h"
#include "core/options.h"
#include "gui/main_frame.h"
#include "gui/menu_edit.h"
#include "gui/menu_resources.h"
#include "gui/scope_bitmap.h"
#include "gui/scope_menu.h"
#include "gui/scope_view.h"
#include "platform/ui/menu.h"
#include "platform/ui/message.h"
#include "platform/ui/testkit/ui_testkit.h"

namespace frame_menus_test {

// Checks the menu resources, the helpers that edit them, the frame that adapts them to the
// instrument, and the item records CScopeMenu keeps for owner-drawn items. The Menus fixture feeds
// a frame its facts through the forced model, g_CmdSwitches and CreditsNeighbours. A test sets
// these first, then lets the frame prune its bar or adjust a freshly loaded context menu, and
// reads the result back with HasCommand and ExpectCleanSeparators. The MenuEdit tests need no
// frame, and ScopeMenuItems works on a pop-up of its own. Lookups by command search the sub-menus
// too, so a command counts as present at whatever depth it sits.
bool HasCommand(HMENU menu, UINT id) {
  return ui::GetMenuState(menu, id, MF_BYCOMMAND) != ui::kMenuFail;
}

// (A sub-menu's state word carries its item count, so its bits say nothing of a separator.)
bool IsSeparatorAt(HMENU menu, int i) {
  // The count sits in the high byte and MF_SEPARATOR is 0x0800, so a sub-menu of 10 items reads
  // 0x0A00 and would pass the bit test. GetSubMenu has to rule it out first.
  return !ui::GetSubMenu(menu, i) &&
         (ui::GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION) & MF_SEPARATOR) != 0;
}

// The sub-menus' titles, depth first.
void CollectSubMenus(HMENU menu, std::vector<std::string>& titles) {
  // A title goes in before those of its own sub-menus, so two lists are equal only if the same
  // titles stand in the same order. Plain items and separators leave no trace in the list.
  for (int i = 0; i < ui::GetMenuItemCount(menu); ++i)
    if (const HMENU sub = ui::GetSubMenu(menu, i)) {
      titles.push_back(CleanItemText(menu, i));
      CollectSubMenus(sub, titles);
    }
}

// No level starts or ends with a separator or has two in a row.
void ExpectCleanSeparators(HMENU menu, const std::string& where) {
  // The count is taken per level, since the first and last positions are judged within one menu
  // and not across the whole tree.
  const int n = ui::GetMenuItemCount(menu);
  for (int i = 0; i < n; ++i) {
    if (HMENU sub = ui::GetSubMenu(menu, i)) {
      // The path grows with each level, so a failure names the menu it was found in, such as "bar
      // > Measure".
      ExpectCleanSeparators(sub, where + " > " + CleanItemText(menu, i));
      continue;
    }
    if (!IsSeparatorAt(menu, i)) continue;
    EXPECT_NE(i, 0) << where << " starts with a separator";
    EXPECT_NE(i, n - 1) << where << " ends with a separator";
    // Looks one item ahead, so each neighbouring pair is reported once, by its first separator.
    // The bound keeps the last item from asking for a position past the end.
    if (i + 1 < n) EXPECT_FALSE(IsSeparatorAt(menu, i + 1)) << where << " doubles a separator";
  }
}

// The model the instrument takes (0: its own).
void UseModel(int32_t id) {
  // Forcing the id comes first, because SelectModel is the step that then makes the choice.
  // TearDown passes 0 so that a forced model does not carry over into the next test.
  g_InstrumentInfo.SetForcedModelId(id);
  g_InstrumentInfo.SelectModel();
}

bool g_credits = false;
// Answers the frame's questions about credits and about the clicked signal or probe. The installed
// object is handed over as a unique_ptr and the tests keep no pointer to it, so its answers live
// in a global and two static members that a test can change at any time, even after the frame
// exists.
class CreditsNeighbours : public cFrameNeighbours {
 public:
  bool CreditsUnlocked() override { return g_credits; }
  sSignalMenuFacts SignalMenuFacts() override { return signal; }
  sProbeMenuFacts ProbeMenuFacts() override { return probe; }
  static sSignalMenuFacts signal;
  static sProbeMenuFacts probe;
};
sSignalMenuFacts CreditsNeighbours::signal;
sProbeMenuFacts CreditsNeighbours::probe;

class Menus : public ::testing::Test {
 protected:
  // The switches are copied before a test touches them, and the neighbours are in place before
  // MakeFrame can create a frame that may ask them.
  void SetUp() override {
    saved_ = g_CmdSwitches;
    InstallFrameNeighbours(std::make_unique<CreditsNeighbours>());
  }
  void TearDown() override {
    // The frame goes first, while the neighbours it was created with are still installed. The
    // globals are put back only after that.
    frame_.reset();
    g_CmdSwitches = saved_;
    g_credits = false;
    UseModel(0);
    InstallFrameNeighbours(nullptr);
    MSG quit;
    // Takes just WM_QUIT messages out of the queue, until there are none. One left behind would be
    // met by the message loop of a later test.
    while (ui::PeekMessage(&quit, HWND(), WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
  }
  HMENU MakeFrame() {
    frame_ = std::make_unique<CMainFrame>();
    // EXPECT and not ASSERT, because the ASSERT macros return without a value and so do not
    // compile in a function that returns a handle. The handle is that of the frame's own menu, so
    // use it only as long as frame_ holds this frame.
    EXPECT_TRUE(frame_->Create(nullptr, false));
    return frame_->GetMainMenu()->GetSafeHmenu();
  }

  sCmdSwitches saved_;
  std::unique_ptr<CMainFrame> frame_;
};

// Rows are read against the plain one: model 9 keeps 32583 and 32577 there, "nomasktest" loses
// 32583 and "noeyemeas" loses 32577. Internal mode brings back 32636, 32505, 32612, 32443 and
// 32620, which the plain row expects gone.
TEST_F(Menus, PruningLeavesTheCommandsOfTheModelAndOptions) {
  struct Case {
    const char* name;
    int32_t model;
    bool internal, noMask, noEye, credits;
    std::vector<UINT> kept, gone;
  };
  const Case cases[] = {
      {"four-channel plain", 9, false, false, false, false,
       {32431, 32432, 32583, 32577, 32624}, {32501, 32564, 32636, 32505, 32612, 32443, 32620}},
      {"two-channel", 5, false, false, false, false, {32501, 32429, 32430}, {32431, 32432}},
      {"mixed-signal", 17, false, false, false, false, {32564}, {}},
      {"internal", 9, true, false, false, false, {32636, 32505, 32612, 32443, 32460, 32620}, {}},
      {"nomasktest", 9, false, true, false, false, {32575}, {32583}},
      {"noeyemeas", 9, false, false, true, false, {32639}, {32577, 32582}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Model and switches are set before the frame is made, so creation and pruning both see the
    // same state.
    UseModel(c.model);
    g_CmdSwitches.internalMode = c.internal ? 1 : 0;
    g_CmdSwitches.maskTest = c.noMask ? 0 : 1;
    g_CmdSwitches.eyeMeas = c.noEye ? 0 : 1;
    g_credits = c.credits;
    const HMENU menu = MakeFrame();
    frame_->PruneMainMenu();
    for (UINT id : c.kept) EXPECT_TRUE(HasCommand(menu, id)) << id;
    for (UINT id : c.gone) EXPECT_FALSE(HasCommand(menu, id)) << id;
    ExpectCleanSeparators(menu, "bar");
    // Pruning takes commands out of the bar for good, so each case needs a new frame. Resetting
    // here also destroys the old one before the next is built; assigning over it in MakeFrame
    // would have both alive for a moment.
    frame_.reset();
  }
}

TEST_F(Menus, TheMinimizeItemFollowsTheStopBeforeMinPreference) {
  MakeFrame();
  CScopeMenu* menu = frame_->GetMainMenu();
  frame_->SetMinimizeItem(1, nullptr, HMENU());
  // FindItem turns a command id into the index of its record, and Record turns that index into the
  // record. The record's text keeps the ampersand, so it is compared with the mnemonic mark in
  // place.
  const CScopeMenu::sItemRecord* record = menu->Record(menu->FindItem(32660));
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->text, "Stop and &Minimize");
  frame_->SetMinimizeItem(0, nullptr, HMENU());
  EXPECT_EQ(menu->Record(menu->FindItem(32660))->text, "&Minimize");
}

TEST_F(Menus, TheSignalMenuFollowsTheClickedSignal) {
  struct Case {
    int32_t index;
    std::vector<UINT> kept, gone;
  };
  // The indices lie around the points where the menu changes. From 39 to 40 command 32638 goes and
  // 32562 appears, 4 and 39 give the same menu, and of these rows only index 2 keeps all four
  // commands.
  const Case cases[] = {
      {-1, {32638}, {32563, 32562, 2423}},
      {2, {32562, 32563, 32638, 2423}, {}},
      {4, {32563, 32638}, {32562, 2423}},
      {39, {32563, 32638}, {32562, 2423}},
      {40, {32562, 32563}, {32638, 2423}},
      {55, {32638}, {32563, 32562, 2423}},
  };
  MakeFrame();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    CreditsNeighbours::signal.index = c.index;
    // Loaded anew for each case, because the adjustment deletes items. The resource is a root with
    // a single titled sub-menu: the frame adjusts the sub-menu, and destroying the root frees
    // both.
    const HMENU root = LoadMenuResource(653);
    const HMENU menu = ui::GetSubMenu(root, 0);
    frame_->AdjustContextMenu(menu, 653);
    for (UINT id : c.kept) EXPECT_TRUE(HasCommand(menu, id)) << id;
    for (UINT id : c.gone) EXPECT_FALSE(HasCommand(menu, id)) << id;
    ExpectCleanSeparators(menu, "signal");
    ui::DestroyMenu(root);
  }
}

TEST_F(Menus, TheProbeMenuOffersOneConnectItemPerAdapter) {
  const UINT adapters[] = {2318, 2320, 2322, 2354, 2356};
  MakeFrame();
  for (int32_t n = 0; n <= 6; ++n) {
    SCOPED_TRACE(n);
    CreditsNeighbours::probe = sProbeMenuFacts{2, true, n};
    const HMENU root = LoadMenuResource(2316);
    const HMENU menu = ui::GetSubMenu(root, 0);
    frame_->AdjustContextMenu(menu, 2316);
    // The first adapter item needs a count of 2, and each further one needs one more. With n = 3,
    // k = 0 and k = 1 pass, so 2318 and 2320 are there and 2322, which needs 4, is not. Counts 0
    // and 1 offer none, and 6 offers all five.
    for (int32_t k = 0; k < 5; ++k) EXPECT_EQ(HasCommand(menu, adapters[k]), n >= k + 2);
    EXPECT_FALSE(HasCommand(menu, 2330));  // probe type 2
    EXPECT_FALSE(HasCommand(menu, 2328));
    EXPECT_TRUE(HasCommand(menu, 2392));
    ExpectCleanSeparators(menu, "probe");
    ui::DestroyMenu(root);
  }
}

TEST_F(Menus, GeneralMenuCreditsAndTriggerSourcesByModel) {
  MakeFrame();
  struct Case {
    int32_t model;
    bool credits;
    std::vector<UINT> kept, gone;
  };
  const Case cases[] = {
      {9, false, {32494, 32496, 32497}, {32502, 32661, 32670, 593}},
      {5, true, {32502, 32497}, {32494, 32495, 32496}},
      {17, false, {32661, 32676}, {}},
  };
  for (const Case& c : cases) {
    // The frame was made before any model was chosen here, so this also shows that the adjustment
    // goes by the model at the time of the call and not at creation.
    UseModel(c.model);
    g_credits = c.credits;
    for (int32_t resource : {649, 654}) {
      SCOPED_TRACE(std::to_string(c.model) + " menu " + std::to_string(resource));
      const HMENU root = LoadMenuResource(resource);
      const HMENU menu = ui::GetSubMenu(root, 0);
      frame_->AdjustContextMenu(menu, resource);
      // Menu 649 is checked only for command 593, which must follow the credits answer. The kept
      // and gone lists are for menu 654.
      if (resource == 649) {
        EXPECT_EQ(HasCommand(menu, 593), c.credits);
      } else {
        for (UINT id : c.kept) EXPECT_TRUE(HasCommand(menu, id)) << id;
        for (UINT id : c.gone) EXPECT_FALSE(HasCommand(menu, id)) << id;
      }
      ExpectCleanSeparators(menu, "context");
      ui::DestroyMenu(root);
    }
  }
}

TEST_F(Menus, EveryMenuCommandWithAPictureShowsIt) {
  // The main menu's commands of the bitmap table: each is drawn with its picture.
  MakeFrame();
  // The test sets no bitmap itself: the records must already be there once the frame is created. A
  // command added to the frame's bitmap table is covered only if it is added here too.
  const UINT commands[] = {
      57665, 57607, 697,   32391, 32392, 32393, 32394, 32504, 32395, 32396, 32397, 32429, 32430,
      32431, 32432, 32564, 32501, 32389, 32390, 32348, 32349, 32350, 32351, 32352, 32353, 32354,
      32355, 32358, 32359, 32360, 32303, 32302, 32340, 32341, 32342, 32343, 32414, 32415, 32417,
      32416, 32614, 32356, 32357, 32577, 32578, 32579, 32580, 32581, 32582, 32304, 32413, 32412,
      32424, 32411, 32618, 32619, 32632, 32633, 32620, 32621, 32622, 32623, 32624, 32625, 32628,
      32629, 32660};
  const CScopeMenu* menu = frame_->GetMainMenu();
  for (UINT id : commands) {
    const CScopeMenu::sItemRecord* record = menu->Record(menu->FindItem(static_cast<int32_t>(id)));
    // Stops the test at a command without a record, as the checks below read through the pointer.
    ASSERT_TRUE(record) << id;
    EXPECT_TRUE(record->bitmap && record->bitmap->IsLoaded()) << id;
    EXPECT_GT(record->bitmapWidth, 0) << id;
  }
  // The pictures of the context menus' commands load too.
  for (uint32_t bitmap : {672u, 502u, 503u, 504u, 505u, 807u, 808u, 383u, 384u, 385u, 386u,
                          573u, 750u}) {
    // A new object for each id, so a picture loaded earlier cannot make a failed load look good.
    CScopeBitmap picture;
    EXPECT_TRUE(picture.LoadResource(bitmap)) << bitmap;
  }
}

TEST_F(Menus, AdjustingAContextMenuKeepsItsSubMenus) {
  // A sub-menu of 8 to 15 items has the separator bit in its state word: it must not be taken
  // for a separator and deleted ("Timing" starts the jitter menu with 10 items).
  MakeFrame();
  // Internal mode is on for the same reason as the model below: with nothing left out on purpose,
  // a sub-menu that disappears can only have been deleted by mistake.
  g_CmdSwitches.internalMode = true;
  UseModel(17);  // four channels, mixed signal: nothing of the sub-menus goes with the model
  for (int32_t resource : {642, 647, 649, 651, 654, 2301}) {
    SCOPED_TRACE(resource);
    const HMENU root = LoadMenuResource(resource);
    const HMENU menu = ui::GetSubMenu(root, 0);
    std::vector<std::string> before, after;
    CollectSubMenus(menu, before);
    frame_->AdjustContextMenu(menu, resource);
    CollectSubMenus(menu, after);
    EXPECT_EQ(after, before);
    ExpectCleanSeparators(menu, std::to_string(resource));
    ui::DestroyMenu(root);
  }
  // The bar keeps its menus too ("File" has 8 items).
  frame_->PruneMainMenu();
  const HMENU bar = frame_->GetMainMenu()->GetSafeHmenu();
  std::vector<std::string> titles;
  const int count = ui::GetMenuItemCount(bar);
  // Stops before the last item, which is the clock. That one is a command and no sub-menu, so it
  // is checked by its id below.
  for (int i = 0; i + 1 < count; ++i) titles.push_back(CleanItemText(bar, i));
  EXPECT_EQ(titles, (std::vector<std::string>{"File", "Control", "Setup", "Measure", "Analyze",
                                              "Utilities", "Help"}));
  EXPECT_EQ(ui::GetMenuItemID(bar, count - 1), kClockCommand);
}

TEST(MenuEdit, SeparatorsNeverStartEndOrDouble) {
  const HMENU menu = ui::CreatePopupMenu();
  ui::AppendMenu(menu, MF_SEPARATOR, 0, nullptr);
  ui::AppendMenu(menu, MF_STRING, 1, "a");
  ui::AppendMenu(menu, MF_SEPARATOR, 0, nullptr);
  ui::AppendMenu(menu, MF_SEPARATOR, 0, nullptr);
  const HMENU sub = ui::CreatePopupMenu();
  ui::AppendMenu(sub, MF_SEPARATOR, 0, nullptr);
  ui::AppendMenu(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), "sub");
  ui::AppendMenu(menu, MF_SEPARATOR, 0, nullptr);
  // Four separators go: the leading one, one of the pair, the trailing one and the one in the
  // sub-menu. The result is still 1, so it tells that something was removed and not how much; a
  // second run on the tidy menu gives 0. What stays is "a", a separator and "sub", since a
  // sub-menu that ends up empty is not removed.
  EXPECT_EQ(RemoveExtraSeparators(menu), 1);
  EXPECT_EQ(ui::GetMenuItemCount(menu), 3);
  EXPECT_EQ(ui::GetMenuItemCount(sub), 0);
  ExpectCleanSeparators(menu, "menu");
  EXPECT_EQ(RemoveExtraSeparators(menu), 0);
  ui::DestroyMenu(menu);
}

TEST(MenuEdit, TextsCompareCleanedAndCutAt79Characters) {
  // Cleaning drops leading blanks and every ampersand, even a doubled one that a menu would
  // display as "&". Cleaned texts are therefore for comparing, not for showing.
  EXPECT_EQ(CleanMenuText("        &More"), "More");
  EXPECT_EQ(CleanMenuText("A&&B"), "AB");
  const HMENU menu = ui::CreatePopupMenu();
  const std::string longText(100, 'x');
  ui::AppendMenu(menu, MF_STRING, 1, longText.c_str());
  EXPECT_EQ(CleanItemText(menu, 0).size(), 79u);
  ui::DestroyMenu(menu);
  // An unknown resource id gives a null handle, which callers can test for.
  EXPECT_EQ(LoadMenuResource(12345), HMENU());
}

TEST(MenuEdit, TheMainMenuResourceHasItsBarAndSubMenus) {
  const HMENU bar = LoadMenuResource(kMainMenuResource);
  ASSERT_TRUE(bar);
  const char* titles[] = {"File", "Control", "Setup", "Measure", "Analyze", "Utilities", "Help",
                          "Clock"};
  ASSERT_EQ(ui::GetMenuItemCount(bar), 8);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(CleanItemText(bar, i), titles[i]);
  EXPECT_EQ(ui::GetMenuItemID(bar, 7), 32572u);
  // Texts with blanks of their own keep them; sub-menus nest.
  const HMENU measure = ui::GetSubMenu(bar, 3);
  const HMENU voltage = ui::GetSubMenu(measure, 5);
  ASSERT_TRUE(voltage);
  const int last = ui::GetMenuItemCount(voltage) - 1;
  // GetMenuStringText returns the text as stored, with its eight blanks and the ampersand, where
  // CleanItemText would give just "More".
  EXPECT_EQ(ui::GetMenuStringText(voltage, static_cast<UINT>(last), MF_BYPOSITION), "        &More");
  // The bar itself holds only sub-menus and the clock, so this command is found by the search
  // going down from the bar.
  EXPECT_EQ(ui::GetMenuState(bar, 32460, MF_BYCOMMAND) & MF_CHECKED, MF_CHECKED);
  ui::DestroyMenu(bar);
}

// Every context menu: its titled sub-menu with its first and last items, its count of items at
// the first level, and what it must (not) hold.
TEST(MenuEdit, EveryContextMenuHasItsTitledSubMenu) {
  // The title is compared as stored, so it needs its ampersand in the table, while first and last
  // are compared cleaned and must be written without one. The item count includes separators and
  // sub-menus, so adding a separator to a resource changes it as well.
  struct Case {
    int32_t id;
    const char* title;
    int items;
    const char* first;
    const char* last;
    UINT checked;  // a command shown checked (0: none)
  };
  const Case cases[] = {
      {642, "&Annotation", 10, "Change Annotation Text...", "Delete All Annotations", 0},
      {646, "Acquisition", 2, "Setup Acquisition...", "Setup Display...", 0},
      {647, "Control", 11, "Run", "Zoom", 0},
      {648, "Dialogs", 5, "Opaque Dialogs", "Multiple Active Dialogs", 32449},
      {649, "General", 26, "Print...", "Credits...", 32499},
      {650, "Marker", 4, "Markers Off", "Markers Track Measurements", 32512},
      {651, "Measurement", 13, "Markers...", "Customize Fleetmeas+...", 0},
      {652, "Scale", 15, "Setup Channel 1...", "Jitter Spectrum...", 0},
      {653, "Signal", 6, "Setup Signal...", "Autoscale Vertical", 32563},
      {654, "Trigger", 4, "Trigger Mode", "Trigger Edge", 32492},
      {655, "Vertical", 7, "Setup Channel 1...", "Digital...", 0},
      {656, "Horizontal", 6, "Roll Mode", "Right Reference", 32532},
      {709, "Mask Test", 14, "Enable Mask Test", "Position To First Failure", 32590},
      {710, "Color Grade", 3, "Enable Color Grade", "Clear Display", 0},
      {711, "Histogram", 8, "Enable Histogram", "Clear Display", 32592},
      {809, "&Status Label", 1, "Jitter Setup...", "Jitter Setup...", 0},
      {870, "Navigation", 2, "Real Time Eye...", "Serial Search...", 0},
      {2299, "&Signal Label", 1, "Change Label Text...", "Change Label Text...", 0},
      {2301, "Jitter Meas", 3, "Timing", "Data", 0},
      {2302, "Specific Meas", 9, "Meas Title", "Zoom To Max", 0},
      {2303, "Sample Display Mode", 2, "Sample Rate (Sa/s)", "Sample Time (s/Sa)", 32651},
      {2316, "Configure Probe System", 11, "User Defined Probe", "Auto Zero Probe", 0},
      {2420, "Signal", 3, "Set to Max", "Set to Default", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const HMENU root = LoadMenuResource(c.id);
    ASSERT_TRUE(root);
    ASSERT_EQ(ui::GetMenuItemCount(root), 1);
    EXPECT_EQ(ui::GetMenuStringText(root, 0, MF_BYPOSITION), c.title);
    const HMENU menu = ui::GetSubMenu(root, 0);
    ASSERT_TRUE(menu);
    const int n = ui::GetMenuItemCount(menu);
    EXPECT_EQ(n, c.items);
    EXPECT_EQ(CleanItemText(menu, 0), c.first);
    EXPECT_EQ(CleanItemText(menu, n - 1), c.last);
    if (c.checked) EXPECT_EQ(ui::GetMenuState(menu, c.checked, MF_BYCOMMAND) & MF_CHECKED, MF_CHECKED);
    // The resources must be tidy as loaded, before any adjustment has run on them.
    ExpectCleanSeparators(menu, std::to_string(c.id));
    ui::DestroyMenu(root);
  }
  // The measurement menu is the bar's Measure menu without "Internal...", its eye pattern items
  // without mnemonics; the jitter menu's clock and data items are the bar's.
  const HMENU bar = LoadMenuResource(kMainMenuResource);
  const HMENU measurement = LoadMenuResource(651);
  const HMENU jitter = LoadMenuResource(2301);
  ASSERT_TRUE(bar && measurement && jitter);
  EXPECT_TRUE(HasCommand(bar, 32636));
  EXPECT_FALSE(HasCommand(measurement, 32636));
  for (UINT id : {32405u, 32538u, 32348u, 32358u, 32620u, 32413u, 32577u, 32639u, 32621u,
                  32629u, 32408u, 32387u})
    EXPECT_TRUE(HasCommand(measurement, id)) << id;
  EXPECT_EQ(ui::GetMenuStringText(measurement, 32577, MF_BYCOMMAND), "Eye height");
  EXPECT_EQ(ui::GetMenuStringText(bar, 32577, MF_BYCOMMAND), "Eye &height");
  for (UINT id : {32621u, 32618u, 32623u, 32632u, 32633u, 32619u, 32622u, 32628u, 32629u})
    EXPECT_EQ(ui::GetMenuStringText(jitter, id, MF_BYCOMMAND),
              ui::GetMenuStringText(bar, id, MF_BYCOMMAND));
  EXPECT_FALSE(HasCommand(jitter, 32416));  // no delta time among its 2-Source items
  for (HMENU m : {bar, measurement, jitter}) ui::DestroyMenu(m);
}

class ScopeMenuItems : public ::testing::Test {
 protected:
  void SetUp() override {
    popup_ = ui::CreatePopupMenu();
    // 120 items are more than the 100 records a menu can hold, so the limit test still has a plain
    // item to be refused. The ids start at 1 and each text carries its id, which lets a test tell
    // whether an item kept its own text.
    for (UINT id = 1; id <= 120; ++id)
      ui::AppendMenu(popup_, MF_STRING, id, ("Item &" + std::to_string(id)).c_str());
    menu_.Attach(popup_);
  }
  HMENU popup_;
  CScopeMenu menu_;
};

TEST_F(ScopeMenuItems, ASecondBitmapReplacesTheFirstAndNoneTurnsItBackToText) {
  // The null handle as last argument means the attached menu: the checks below find the change in
  // popup_.
  ASSERT_EQ(menu_.SetItemBitmap(1, 195, 1, HMENU()), TRUE);
  const CScopeMenu::sItemRecord* record = menu_.Record(menu_.FindItem(1));
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->text, "Item &1");
  EXPECT_TRUE(ui::GetMenuState(popup_, 1, MF_BYCOMMAND) & MF_OWNERDRAW);
  ASSERT_EQ(menu_.SetItemBitmap(1, 391, 0, HMENU()), TRUE);
  EXPECT_EQ(menu_.RecordCount(), 1);
  // Reads through the pointer fetched before the second call: the record is changed in place, and
  // the count above shows that no second one was added.
  EXPECT_EQ(record->bitmap->ResourceId(), 391u);
  EXPECT_EQ(record->transparent, 0);
  // Bitmap 0 takes the picture away. The item stops being owner-drawn and gets its text back,
  // mnemonic included.
  ASSERT_EQ(menu_.SetItemBitmap(1, 0, 0, HMENU()), TRUE);
  EXPECT_FALSE(ui::GetMenuState(popup_, 1, MF_BYCOMMAND) & MF_OWNERDRAW);
  EXPECT_EQ(ui::GetMenuStringText(popup_, 1, MF_BYCOMMAND), "Item &1");
  // A bitmap that does not exist leaves the item alone.
  EXPECT_EQ(menu_.SetItemBitmap(2, 9999, 0, HMENU()), 0);
  EXPECT_EQ(menu_.FindItem(2), -1);
}

TEST_F(ScopeMenuItems, SetItemTextWithoutARecordChangesOnlyTheText) {
  // An item without a record stays an ordinary menu item: the text changes in the menu, and no
  // record is made for it.
  EXPECT_EQ(menu_.SetItemText(3, "New", HMENU()), TRUE);
  EXPECT_EQ(menu_.FindItem(3), -1);
  EXPECT_FALSE(ui::GetMenuState(popup_, 3, MF_BYCOMMAND) & MF_OWNERDRAW);
  EXPECT_EQ(ui::GetMenuStringText(popup_, 3, MF_BYCOMMAND), "New");
  // With a record the colour and emphasis stay.
  menu_.SetItemStyle(4, RGB(1, 2, 3), "Title", 1, HMENU());
  menu_.SetItemText(4, "Other", HMENU());
  const CScopeMenu::sItemRecord* record = menu_.Record(menu_.FindItem(4));
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->text, "Other");
  EXPECT_EQ(record->colour, RGB(1, 2, 3));
  EXPECT_EQ(record->emphasis, 1);
}

TEST_F(ScopeMenuItems, PopupItemsMeasureWiderAndTallerThanTheirContent) {
  menu_.SetItemStyle(5, RGB(9, 9, 9), "&Abc", 0, HMENU());
  const CScopeMenu::sItemRecord* record = menu_.Record(menu_.FindItem(5));
  ASSERT_NE(record, nullptr);
  MEASUREITEMSTRUCT m{};
  m.CtlType = ODT_MENU;
  // The record travels in itemData, which is how the static MeasureItem gets at the item it has to
  // measure.
  m.itemData = reinterpret_cast<ULONG_PTR>(record);
  CScopeMenu::MeasureItem(m);
  EXPECT_EQ(static_cast<int32_t>(m.itemWidth), record->textWidth + menu_.LeftMargin() + 3);
  EXPECT_EQ(static_cast<int32_t>(m.itemHeight), record->textHeight + 4);
}

TEST_F(ScopeMenuItems, TheHundredAndFirstRecordIsRefused) {
  // Fills the table exactly. The ids 101 below and 120 in SetUp are written out, so both need a
  // look if kMaxItemRecords changes.
  for (int32_t id = 1; id <= CScopeMenu::kMaxItemRecords; ++id)
    ASSERT_EQ(menu_.SetItemStyle(id, RGB(1, 1, 1), nullptr, 0, HMENU()), TRUE) << id;
  EXPECT_EQ(menu_.SetItemStyle(101, RGB(1, 1, 1), nullptr, 0, HMENU()), 0);
  EXPECT_EQ(menu_.RecordCount(), CScopeMenu::kMaxItemRecords);
  // A refused item must be left untouched, neither switched to owner drawing nor robbed of its
  // text.
  EXPECT_FALSE(ui::GetMenuState(popup_, 101, MF_BYCOMMAND) & MF_OWNERDRAW);
  EXPECT_EQ(ui::GetMenuStringText(popup_, 101, MF_BYCOMMAND), "Item &101");
}

TEST(ScopeMenuClock, TwelveHoursForLanguageZeroElseTwentyFour) {
  struct Case {
    int32_t hours, minutes, language;
    const char* text;
  };
  // The hour is padded with a blank to two places and the minutes with a zero. In the twelve-hour
  // form hour 0 becomes 12 AM and 13 becomes 1 PM. Languages 1 and 2 both give the 24-hour form
  // without a suffix.
  const Case cases[] = {
      {0, 5, 0, "12:05 AM"}, {9, 30, 0, " 9:30 AM"}, {13, 0, 0, " 1:00 PM"},
      {23, 59, 0, "11:59 PM"}, {9, 30, 1, " 9:30"},   {13, 7, 2, "13:07"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CScopeMenu::ClockText(c.hours, c.minutes, c.language), c.text);
}

}  // namespace
namespace frame_menus_test {

TEST_F(Menus, MnemonicsOfOwnerDrawnItemsAnswerTheirPosition) {
  const HMENU bar = MakeFrame();
  struct Case {
    char typed;
    LRESULT want;
  };
  // The high word of the answer is 2, which tells Windows to execute an item, and the low word is
  // the item's position: 0x20005 is position 5, "Utilities". The letter's case does not matter,
  // and 0 means that no item matched.
  for (const Case& c : {Case{'u', 0x20005}, Case{'F', 0x20000}, Case{'a', 0x20004}, Case{'q', 0}}) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(ui::SendMessage(frame_->GetSafeHwnd(), WM_MENUCHAR, static_cast<WPARAM>(c.typed),
                              reinterpret_cast<LPARAM>(bar)),
              c.want);
  }
  // In a pop-up: "&&" is no mnemonic, plain items do not count.
  const HMENU popup = ui::CreatePopupMenu();
  ui::AppendMenu(popup, MF_STRING, 700, "&Plain");
  ui::AppendMenu(popup, MF_SEPARATOR, 0, nullptr);
  ui::AppendMenu(popup, MF_STRING, 701, "x");
  CScopeMenu drawn;
  drawn.Attach(ui::CreatePopupMenu());
  // The item is looked up in the pop-up passed last, not in the one attached to drawn. The record
  // thus belongs to a menu other than the frame's own, and OnMenuChar must find it all the same.
  drawn.SetItemStyle(701, RGB(1, 1, 1), "A&&B &Cd", 0, popup);
  EXPECT_EQ(frame_->OnMenuChar('p', popup), 0);
  EXPECT_EQ(frame_->OnMenuChar('b', popup), 0);
  // Position 2, because the separator counts as a position too. The search has to go past "&&" to
  // reach the mnemonic of "&Cd".
  EXPECT_EQ(frame_->OnMenuChar('c', popup), 0x20002);
  ui::DestroyMenu(popup);
}

}  // namespace
