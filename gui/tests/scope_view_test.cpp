// The main view: its action table, the messages other threads send it, the batches of
// front-panel words with their knob dispatches, and the keyboard's and the wheel's routing.
#include "gui/scope_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/options.h"
#include "core/system_action.h"
#include "core/user_messages.h"
#include "drivers/scope_device.h"
#include "gui/main_frame.h"
#include "gui/tests/dialog_test_kit.h"
#include "platform/ui/beep.h"
#include "platform/ui/message.h"
#include "platform/ui/testkit/ui_testkit.h"
#include "platform/ui/vkeys.h"
#include "platform/ui/window.h"
#include "settings/control_db.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"
#include "settings/settings_bracket.h"
#include "signals/removal_set.h"
#include "testing/scope_device_fake.h"
#include "testing/temp_root.h"

namespace scope_view_test {

using dialog_test::DialogTest;

// What the view asked of its neighbours, in order.
struct sPress {
  int32_t code;
  // The steps gathered for a knob, negative for a left turn; 0 for a key.
  int32_t knobCount;
  bool clearsMessage;
  bool operator==(const sPress&) const = default;
};

// Takes the place of the dialogs, settings and signals around the view. Calls go to the log in
// order, so a test can check sequences across different kinds of call, while presses keeps the
// details of the keys. The open set makes IsDialogOpen agree with earlier opens and closes.
class cRecordingNeighbours final : public cViewNeighbours {
 public:
  void PressKey(int32_t code, int32_t clearMessage) override {
    // The count is not passed along, so it is read from the view during the call, where the real
    // key handler would find it. Before a view exists it is taken as 0.
    presses.push_back(
        sPress{code, g_pScopeView ? g_pScopeView->GetKnobCount() : 0, clearMessage != 0});
    log.push_back("press " + std::to_string(code));
  }
  void SaveUndoSetup() override { log.push_back("save undo"); }
  bool IsDialogOpen(int32_t id) override { return open.count(id) != 0; }
  int32_t OpenDialog(int32_t id, int32_t mode) override {
    open.insert(id);
    log.push_back("open " + std::to_string(id) + " mode " + std::to_string(mode));
    return 1;
  }
  void CloseDialog(int32_t id) override {
    open.erase(id);
    log.push_back("close " + std::to_string(id));
  }
  void CloseAllDialogs() override { log.push_back("close all"); }
  void OpenKnobAdjust(int32_t group, int32_t id, int32_t colour,
                      const std::string& title) override {
    log.push_back("adjust " + std::to_string(group) + "/" + std::to_string(id) + " colour " +
                  std::to_string(colour) + " " + title);
  }
  bool SelfTestRunning() override { return selfTest; }
  bool OfferFrontPanelWord(uint32_t word) override {
    offered.push_back(word);
    // Answering true means that the self test took the word.
    return true;
  }
  void RequestShutdown() override { log.push_back("shutdown"); }
  void RedisplayAllSignals() override { log.push_back("redisplay"); }

  std::vector<sPress> presses;
  std::vector<std::string> log;
  std::set<int32_t> open;
  bool selfTest = false;
  std::vector<uint32_t> offered;
};

constexpr int64_t kMicros = 1000;
// The steps go into the low four bits as two's complement, so Knob(208, -2) is 208 | 14 = 222.
// Steps must lie within -8 to 7, and the knob's code must be a multiple of 16 or the two would
// mix.
uint32_t Knob(uint32_t knob, int32_t steps) { return knob | (static_cast<uint32_t>(steps) & 0xF); }
constexpr uint32_t kHorizontalKnob = 208, kChannelScaleKnob = 128, kFineKnob = 0;
constexpr uint32_t kRunKey = 48, kRelease = 53, kKeepMessage = 433;

class ScopeView : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    auto n = std::make_unique<cRecordingNeighbours>();
    n_ = n.get();
    // Installed before the frame is created, so that calls made during creation already reach the
    // recorder.
    InstallViewNeighbours(std::move(n));
    frame_ = std::make_unique<CMainFrame>();
    ASSERT_TRUE(frame_->Create(&view_, false));
    Pump();
    // Drops what creating the frame and view has recorded; tests compare the whole log and would
    // otherwise see it.
    n_->presses.clear();
    n_->log.clear();
    g_KnobStepReady = 1;
    g_KnobHoldExpired = 0;
    // Taking the tones empties their list, so sounds from earlier do not count in the beep test.
    ui::TakeSoundedTones();
  }
  void TearDown() override {
    CScopeView::SetKnobBeep(false);
    g_KnobStepReady = 1;
    g_KnobHoldExpired = 0;
    // The frame goes first, while the neighbours are still there to answer calls made as its
    // windows close.
    frame_.reset();
    InstallViewNeighbours(nullptr);
    DialogTest::TearDown();
    MSG quit;
    // Removes a quit message left by the closed frame, which could otherwise end the message loop
    // of the next test.
    while (ui::PeekMessage(&quit, HWND(), WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
  }
  HWND View() const { return view_.GetSafeHwnd(); }
  // Queues the words as the hardware-event thread would, then lets the view take them.
  void Words(const std::vector<uint32_t>& words) {
    // All words are queued before the first is handled, because the view builds a batch from what
    // is already waiting. Pumping after every post would turn five turns into five batches.
    for (uint32_t w : words) ASSERT_TRUE(ui::PostMessage(View(), WM_PANEL_WORD, w, kMicros));
    Pump();
  }
  void Post(UINT msg, WPARAM w = 0, LPARAM l = 0) {
    ASSERT_TRUE(ui::PostMessage(View(), msg, w, l));
  }
  // Sets a control and lets the update pass apply it.
  static void Set(int32_t group, int32_t id, int32_t value) {
    // Setting alone is not enough for tests that look at the effect; the commit runs the update
    // pass.
    SetControlIntById(group, id, value);
    CommitSettingChange(0);
  }
  // Builds the settings (for the actions that read them).
  void BuildSettings() {
    // Controls can be read or set after this, so tests that touch them call it first.
    InitUserMessages();
    InitControlDescriptors();
    BuildAllControlGroups();
  }

  vantor::testing::TempRoot root_;
  ui::testkit::BoxScript boxes_;
  cRecordingNeighbours* n_ = nullptr;
  // The frame holds a pointer to the view, so the view is declared before it and destroyed after
  // it.
  CScopeView view_;
  std::unique_ptr<CMainFrame> frame_;
};

// ---- front-panel words

TEST_F(ScopeView, KnobBatchesDispatchOncePerBatchWithTheirSteps) {
  // Steps of one knob add up until a key, another knob or the end of the queue: 1 + 2 before the
  // run key gives one press with 3. A fine knob acts on its first word, then stays silent until
  // the total reaches 15, the first word included; 14 words therefore give one press and 15 give
  // two, with 1 and 15. Code 600 is out of range, and 0x10000 | 48 counts as 48 because the upper
  // half is cut off.
  struct Case {
    const char* what;
    std::vector<uint32_t> words;
    std::vector<sPress> presses;
  } cases[] = {
      {"five words of a coarse knob",
       std::vector<uint32_t>(5, Knob(kHorizontalKnob, 1)),
       {{208, 5, true}}},
      {"a fine knob four times: its first word only",
       std::vector<uint32_t>(4, Knob(kFineKnob, 1)),
       {{0, 1, true}}},
      {"a fine knob below the threshold",
       std::vector<uint32_t>(14, Knob(kFineKnob, 1)),
       {{0, 1, true}}},
      {"a fine knob reaching 15",
       std::vector<uint32_t>(15, Knob(kFineKnob, 1)),
       {{0, 1, true}, {0, 15, true}}},
      {"a fine knob turned left steadily",
       std::vector<uint32_t>(15, Knob(kFineKnob, -1)),
       {{0, -1, true}, {0, -15, true}}},
      {"a key in the middle applies the knob first",
       {Knob(kHorizontalKnob, 1), Knob(kHorizontalKnob, 2), kRunKey, Knob(kHorizontalKnob, 1)},
       {{208, 3, true}, {48, 0, true}, {208, 1, true}}},
      {"another knob ends the first",
       {Knob(kHorizontalKnob, 1), Knob(kHorizontalKnob, 1), Knob(kChannelScaleKnob, -3)},
       {{208, 2, true}, {128, -3, true}}},
      {"the release word ends the turn", {Knob(kHorizontalKnob, -2), kRelease}, {{208, -2, true}}},
      {"the poll word keeps the message line", {kKeepMessage}, {{433, 0, false}}},
      {"words outside 0-527 are ignored; a word's own half counts",
       {600, 0x10000 | kRunKey},
       {{48, 0, true}}},
  };
  for (const Case& c : cases) {
    n_->presses.clear();
    Words(c.words);
    EXPECT_EQ(n_->presses, c.presses) << c.what;
    // No turn may stay open after a batch, or the next case would add to its steps.
    EXPECT_EQ(view_.CurrentKnob(), CScopeView::kNoKnob) << c.what;
  }
}

// While a limit hold is in force the turns are counted and dropped; once the hold timer has
// fired the next batch dispatches and the hold is over.
TEST_F(ScopeView, KnobWordsDuringALimitHoldAreDropped) {
  // The two flags together say that a hold is in force and its timer has not fired yet.
  g_KnobStepReady = 0;
  g_KnobHoldExpired = 0;
  Words(std::vector<uint32_t>(3, Knob(kHorizontalKnob, 1)));
  EXPECT_TRUE(n_->presses.empty());
  OnKnobHoldTimer();
  // The timer merely notes that the time is up; the next batch ends the hold and resets both
  // flags.
  EXPECT_EQ(g_KnobHoldExpired, 1);
  Words(std::vector<uint32_t>(2, Knob(kHorizontalKnob, 1)));
  // The count is 2 and not 5: the three steps turned during the hold are not made up later.
  EXPECT_EQ(n_->presses, (std::vector<sPress>{{208, 2, true}}));
  EXPECT_EQ(g_KnobStepReady, 1);
  EXPECT_EQ(g_KnobHoldExpired, 0);
}

TEST_F(ScopeView, TheMessageLineStaysForThePollWordOnly) {
  InitUserMessages();
  constexpr int32_t kMessage = 23;
  for (uint32_t word : {kKeepMessage, kRunKey}) {
    // Shown anew for each word, since a word may have cleared it.
    ShowUserMessage(kMessage);
    ASSERT_FALSE(ActiveUserMessages().empty());
    Words({word});
    const auto active = ActiveUserMessages();
    const bool kept = std::find(active.begin(), active.end(), kMessage) != active.end();
    EXPECT_EQ(kept, word == kKeepMessage) << word;
  }
}

TEST_F(ScopeView, TheKnobBeepSoundsLeftAndRight) {
  CScopeView::SetKnobBeep(true);
  // The beep belongs to the word, not the batch: three words of the same knob sound three times.
  Words({Knob(kHorizontalKnob, -1), Knob(kHorizontalKnob, 1), Knob(kHorizontalKnob, 0)});
  const std::vector<ui::sTone> tones = ui::TakeSoundedTones();
  ASSERT_EQ(tones.size(), 3u);
  const DWORD want[] = {800, 500, 800};  // no steps count as a left turn
  for (size_t i = 0; i < tones.size(); ++i) {
    EXPECT_EQ(tones[i].frequency, want[i]) << i;
    EXPECT_EQ(tones[i].durationMs, 150u) << i;
  }
}

// A running self test takes the words: the batch ends at the word it took.
TEST_F(ScopeView, ARunningSelfTestTakesTheWordAndTheRestWaits) {
  n_->selfTest = true;
  Post(WM_PANEL_WORD, kRunKey, kMicros);
  Post(WM_PANEL_WORD, 49, kMicros);
  MSG msg;
  // One message is taken by hand instead of pumping, so the queue can be checked between the two
  // words.
  ASSERT_TRUE(ui::PeekMessage(&msg, View(), WM_PANEL_WORD, WM_PANEL_WORD, PM_REMOVE));
  ui::DispatchMessage(&msg);
  EXPECT_EQ(n_->offered, (std::vector<uint32_t>{48}));
  // PM_NOREMOVE leaves the second word waiting for the pump below.
  EXPECT_TRUE(ui::PeekMessage(&msg, View(), WM_PANEL_WORD, WM_PANEL_WORD, PM_NOREMOVE));
  Pump();
  EXPECT_EQ(n_->offered, (std::vector<uint32_t>{48, 49}));
  // A word taken by the self test is not pressed as well.
  EXPECT_TRUE(n_->presses.empty());
}

// ---- actions

TEST_F(ScopeView, ActionsWithoutHandlerShowTheBoxAndNothingRunsFor435) {
  // 435 counts as handled although it does nothing, so it gives neither a box nor a press.
  EXPECT_TRUE(view_.RunAction(435));
  EXPECT_TRUE(boxes_.Shown().empty());
  EXPECT_FALSE(view_.RunAction(408));
  ASSERT_EQ(boxes_.Shown().size(), 1u);
  EXPECT_EQ(boxes_.Shown()[0].text, "No handler for that key");
  EXPECT_EQ(boxes_.Shown()[0].type & MB_ICONMASK, 0u);
  // Codes beyond the table are refused without a box.
  EXPECT_FALSE(view_.RunAction(528));
  EXPECT_FALSE(view_.RunAction(0xFFFFFFFF));
  EXPECT_EQ(boxes_.Shown().size(), 1u);
  EXPECT_TRUE(n_->presses.empty());
}

// Queued refreshes (445) behind which a front-panel word waits run once; the action queued
// behind them still runs, after it.
TEST_F(ScopeView, QueuedRefreshesBeforeAWordRunOnce) {
  // The order of posting is the point: three refreshes, another action, then the word.
  for (int i = 0; i < 3; ++i) Post(WM_SYSTEM_ACTION, 445);
  Post(WM_SYSTEM_ACTION, 420);
  Post(WM_PANEL_WORD, kRunKey, kMicros);
  Pump();
  // The refresh shows up as key 38, once instead of three times. The word is handled next although
  // 420 was posted before it, and 420 follows without being lost.
  EXPECT_EQ(n_->presses, (std::vector<sPress>{{38, 0, true}, {48, 0, true}, {420, 0, false}}));
}

TEST_F(ScopeView, TheOperationCountRunsDownToTheDialogsClose) {
  struct Case {
    int32_t count;
    int32_t runs;
  } cases[] = {{3, 3}, {1, 1}, {0, 1}};
  for (const Case& c : cases) {
    // The dialog has to be open at the start of each case, because the case before has closed it.
    n_->open.insert(2300);
    n_->log.clear();
    view_.SetOperationCount(c.count);
    Post(WM_SYSTEM_ACTION, 449);
    int32_t runs = 0;
    MSG msg;
    // Messages are taken singly, as a run with operations left posts the next one. A count of 3
    // gives three runs; 0 still gives the one that was posted and closes the dialog.
    while (ui::PeekMessage(&msg, View(), WM_SYSTEM_ACTION, WM_SYSTEM_ACTION, PM_REMOVE)) {
      ++runs;
      EXPECT_EQ(n_->open.count(2300), 1u) << "closed before its last run";
      ui::DispatchMessage(&msg);
    }
    EXPECT_EQ(runs, c.runs) << c.count;
    EXPECT_EQ(view_.OperationCount(), 0);
    // One close per case shows that the earlier runs leave the dialog alone.
    EXPECT_EQ(n_->log, (std::vector<std::string>{"close 2300"})) << c.count;
  }
}

TEST_F(ScopeView, DefaultSetupSavesTheUndoSlotBeforeItsKey) {
  EXPECT_FALSE(view_.UndoDefaultSetupAvailable());
  view_.RunAction(51);
  // Saved after the key, the undo slot would hold the default setup instead of the user's.
  EXPECT_EQ(n_->log, (std::vector<std::string>{"save undo", "press 51"}));
  EXPECT_TRUE(view_.UndoDefaultSetupAvailable());
}

TEST_F(ScopeView, PanelsAreClosedAndReopenedAroundTheirAction) {
  BuildSettings();
  // With control 2 of the timebase group on, panel 291 joins the three others.
  for (int32_t delayed : {0, 1}) {
    Set(kGroupTimebase, 2, delayed);
    ASSERT_EQ(GetControlInt(kGroupTimebase, 2), delayed);
    n_->log.clear();
    view_.RunAction(430);
    // Every close comes before the press and every open after it, in the same order of panels.
    std::vector<std::string> want = {"close 554", "close 139", "close 140"};
    if (delayed) want.push_back("close 291");
    want.push_back("press 430");
    for (const char* id : {"554", "139", "140"})
      want.push_back(std::string("open ") + id + " mode 3");
    if (delayed) want.push_back("open 291 mode 3");
    EXPECT_EQ(n_->log, want) << delayed;
  }
  Set(kGroupTimebase, 2, 0);
}

TEST_F(ScopeView, RollModeSilencesItsKeyAndTheOffsetKnobOpensItsAdjustDialog) {
  BuildSettings();
  // While this control is on, action 224 leaves no trace in the log, not even its key press.
  SetControlIntById(1, 5, 1);
  view_.RunAction(224);
  EXPECT_TRUE(n_->log.empty());
  SetControlIntById(1, 5, 0);
  view_.RunAction(224);
  EXPECT_EQ(n_->log, (std::vector<std::string>{"press 224"}));
  n_->log.clear();
  ASSERT_NE(GetControlInt(9, 0), 0) << "channel 1 is shown";
  view_.RunAction(64);
  // The key is pressed first and the adjust dialog opened after it.
  EXPECT_EQ(n_->log,
            (std::vector<std::string>{"press 64", "adjust 9/4 colour 21 Channel 1 Offset"}));
  n_->log.clear();
  // Hiding the channel takes away the dialog but not the key press.
  Set(9, 0, 0);
  ASSERT_EQ(GetControlInt(9, 0), 0);
  view_.RunAction(64);
  EXPECT_EQ(n_->log, (std::vector<std::string>{"press 64"})) << "a hidden channel has no popup";
  Set(9, 0, 1);
}

TEST_F(ScopeView, LowMemoryRemovesTheMarkedSignalsByClass) {
  BuildSettings();
  // Maps a signal to the control that switches it off. Signals 0 and 3 use control 0 of groups 9
  // and 12, one group per channel, while 40 and 43 share group 25 and differ in the control.
  // Several signals may share one control, as 45 and 46 do.
  struct Case {
    int32_t signal;
    int32_t group, id;
  } cases[] = {{0, 9, 0},     {3, 12, 0},    {40, 25, 2}, {43, 25, 5}, {44, 35, 120}, {45, 35, 117},
               {46, 35, 117}, {47, 35, 119}, {48, 30, 0}, {51, 33, 0}, {20, 30, 0}};
  for (const Case& c : cases) {
    const sControlId got = RemovalControlOf(c.signal);
    EXPECT_EQ(got.group, c.group) << c.signal;
    EXPECT_EQ(got.id, c.id) << c.signal;
  }
  // Switched on first, so that the 0 read after the action is the removal's doing.
  Set(9, 0, 1);
  ASSERT_NE(GetControlInt(9, 0), 0);
  MarkSignalForRemoval(0);
  view_.RunAction(452);
  EXPECT_EQ(GetControlInt(9, 0), 0);
  const auto active = ActiveUserMessages();
  EXPECT_NE(std::find(active.begin(), active.end(), 97), active.end());
  // The action takes the marks with it, so running it again would not remove the signal a second
  // time.
  EXPECT_TRUE(TakeSignalsToRemove().IsEmpty());
}

// Out of memory ends the instrument in order after the box; the host is left alone.
TEST_F(ScopeView, OutOfMemoryEndsTheInstrumentAfterTheBox) {
  BuildSettings();
  view_.RunAction(453);
  ASSERT_EQ(boxes_.Shown().size(), 1u);
  EXPECT_EQ(boxes_.Shown()[0].type & MB_ICONMASK, MB_ICONEXCLAMATION);
  // The shutdown request must be the last call; nothing may follow it.
  EXPECT_EQ(n_->log.back(), "shutdown");
  EXPECT_EQ(GetControlInt(kGroupAcquisition, 3), 1);
}

// ---- messages

TEST_F(ScopeView, MessagesOfOtherThreads) {
  BuildSettings();
  // +15 marks the ring's controls for the update pass and commits it.
  Post(WM_REDISPLAY_ALL);
  Pump();
  EXPECT_EQ(n_->log, (std::vector<std::string>{"redisplay"}));
  // +16 closes the dialogs.
  n_->log.clear();
  // Sent rather than posted, so the handler has finished on return and no pump is needed.
  ui::SendMessage(View(), WM_CLOSE_ALL_DIALOGS, 0, 0);
  EXPECT_EQ(n_->log, (std::vector<std::string>{"close all"}));
}

TEST_F(ScopeView, AutomationEventsTravelByValueAndSaveTheUndoSetupFirst) {
  BuildSettings();
  struct Case {
    sPanelEvent event;
    bool savesUndo;
  } cases[] = {
      {{kGroupTimebase, 2, 1, 0, 0}, true},
  };
  for (const Case& c : cases) {
    n_->log.clear();
    ASSERT_TRUE(PostAutomationPanelEvent(c.event, false));
    Pump();
    // The save has to be the first entry, ahead of anything the event itself causes.
    const bool saved = !n_->log.empty() && n_->log[0] == "save undo";
    EXPECT_EQ(saved, c.savesUndo) << c.event.group << "/" << c.event.id;
  }
  EXPECT_EQ(GetControlInt(kGroupTimebase, 2), 1);
  // A burst: every event arrives as it was posted, none overwritten by a later one.
  for (int32_t v : {0, 1, 0})
    ASSERT_TRUE(PostAutomationPanelEvent({kGroupTimebase, 2, v, 0, 0}, false));
  Post(WM_NULL);
  MSG msg;
  std::vector<int32_t> seen;
  // Events are taken one by one and the control read after each. A pump would run all three and
  // show just the final 0, which could not reveal a lost or overwritten event.
  while (ui::PeekMessage(&msg, View(), WM_AUTOMATION_EVENT, WM_AUTOMATION_EVENT, PM_REMOVE)) {
    ui::DispatchMessage(&msg);
    seen.push_back(GetControlInt(kGroupTimebase, 2));
  }
  EXPECT_EQ(seen, (std::vector<int32_t>{0, 1, 0}));
  // An event that names no control changes nothing.
  n_->log.clear();
  // Posting succeeds even for a group that does not exist; the event is dropped when the view
  // handles it, before an undo setup is saved.
  ASSERT_TRUE(PostAutomationPanelEvent({99, 1, 1, 0, 0}, false));
  Pump();
  EXPECT_TRUE(n_->log.empty());
  Set(kGroupTimebase, 2, 0);
}

// Catches the messages the settings would show and keeps them as "number text", with a null text
// taken as empty.
class cLimitMessages final : public dialog_test::cDialogSettingsNeighbours {
 public:
  explicit cLimitMessages(std::vector<std::string>* shown) : shown_(shown) {}
  void ShowMessage(int32_t n, const char* text) override {
    shown_->push_back(std::to_string(n) + " " + (text ? text : ""));
  }

 private:
  std::vector<std::string>* shown_;
};

TEST_F(ScopeView, AStepThatChangesNothingShowsTheLimitMessage) {
  BuildSettings();
  std::vector<std::string> shown;
  InstallSettingsNeighbours(std::make_unique<cLimitMessages>(&shown));
  const sControl* scale = FindControl(kGroupTimebase, 9);
  ASSERT_NE(scale, nullptr);
  // Far past the largest scale: the last steps leave it where it is.
  for (int i = 0; i < 40; ++i)
    ASSERT_TRUE(PostAutomationPanelEvent({kGroupTimebase, 9, 5, 0, 0}, false));
  Pump();
  ASSERT_FALSE(shown.empty());
  // The last entry is checked because the first steps still change the scale and the limit is
  // reached somewhere within the 40.
  EXPECT_EQ(shown.back(), "23 " + ControlName(scale));
  // An absolute value shows nothing, whatever it does.
  shown.clear();
  // The fourth field marks an absolute value, carried in the fifth; with 0 there, the third field
  // is a number of steps.
  ASSERT_TRUE(PostAutomationPanelEvent({kGroupTimebase, 9, 0, 1, 1e-3}, false));
  Pump();
  EXPECT_TRUE(shown.empty());
}

// The board's key interrupt follows the frame: on while it is maximised, off otherwise.
TEST_F(ScopeView, TheFrontPanelKeysFollowTheFrame) {
  // The fake has to be registered before the device is opened by name.
  fake::RegisteredScope scope;
  g_hScopeDevice = plat::device::Open(kScopeDeviceName);
  ASSERT_TRUE(g_hScopeDevice);
  struct Case {
    int show;
    DWORD code;
  } cases[] = {{SW_MINIMIZE, IOCTL_ACQ_DISABLE_KEYS},
               {SW_MAXIMIZE, IOCTL_ACQ_ENABLE_KEYS},
               {SW_RESTORE, IOCTL_ACQ_DISABLE_KEYS}};
  for (const Case& c : cases) {
    // The log grows over the cases, so its size beforehand shows that the last entry was written
    // by this change of the window.
    const size_t before = scope.device->Log().size();
    ui::ShowWindow(frame_->GetSafeHwnd(), c.show);
    Pump();
    const std::vector<DWORD> log = scope.device->Log();
    ASSERT_GT(log.size(), before) << c.show;
    EXPECT_EQ(log.back(), c.code) << c.show;
  }
  // Closed and cleared while the fake still exists, because the handle is a global that outlives
  // the test.
  plat::device::Close(g_hScopeDevice);
  g_hScopeDevice.reset();
}

// ---- keyboard and wheel

TEST_F(ScopeView, ServiceKeysNeedTheInternalOption) {
  // The switch is global and is put back at the end, so that other tests find it unchanged.
  const int32_t saved = g_CmdSwitches.internalMode;
  struct Case {
    UINT key;
    int32_t code;
  } cases[] = {{VK_LEFT, 483}, {VK_PRIOR, 483}, {VK_DOWN, 483},
               {VK_UP, 482},   {VK_NEXT, 482},  {VK_RIGHT, 482}};
  for (int32_t internal : {0, 1}) {
    g_CmdSwitches.internalMode = internal;
    for (const Case& c : cases) {
      n_->presses.clear();
      // Without the option the key is reported as not handled, and nothing is pressed.
      EXPECT_EQ(view_.OnKeyDown(c.key), internal != 0) << c.key;
      const std::vector<sPress> want =
          internal ? std::vector<sPress>{{c.code, 0, true}} : std::vector<sPress>{};
      EXPECT_EQ(n_->presses, want) << c.key << " internal " << internal;
    }
  }
  g_CmdSwitches.internalMode = saved;
}

TEST_F(ScopeView, WheelNotchesKeepTheRemainderTruncatingTowardZero) {
  // A notch is 120. The remainder is added to the turn, and reversing negates the turn but not the
  // remainder: 200 reversed with 50 left over is -150, which gives -1 and leaves -30. Division
  // truncates toward zero, so -200 gives -1 and -80, and -32768 gives -273 and -8.
  struct Case {
    int32_t delta, remainderBefore;
    bool reverse;
    int32_t notches, remainderAfter;
  } cases[] = {
      {120, 0, false, 1, 0},           {60, 0, false, 0, 60},     {60, 60, false, 1, 0},
      {-60, 0, false, 0, -60},         {-200, 0, false, -1, -80}, {200, 50, true, -1, -30},
      {0x10000 + 120, 0, false, 1, 0},  // only the low 16 bits count
      {-32768, 0, false, -273, -8},
  };
  for (const Case& c : cases) {
    int32_t remainder = c.remainderBefore;
    EXPECT_EQ(CScopeView::WheelNotches(c.delta, &remainder, c.reverse), c.notches) << c.delta;
    EXPECT_EQ(remainder, c.remainderAfter) << c.delta;
  }
  // Without a place for the remainder the 10 left from 250 are dropped.
  EXPECT_EQ(CScopeView::WheelNotches(250, nullptr, false), 2);
}

class cTestLabel final : public cWheelLabel {
 public:
  explicit cTestLabel(HWND hwnd) : hwnd_(hwnd) {}
  HWND LabelHwnd() const override { return hwnd_; }
  // Counts the turns and claims every one that is offered, so a false from the view means the
  // label was not asked.
  bool OnLabelWheel(uint32_t, int32_t, int32_t, int32_t) override {
    ++turns;
    return true;
  }
  int32_t turns = 0;

 private:
  HWND hwnd_;
};

// Outside the graphical interface the wheel is ignored; in it a label under the pointer takes
// it when no dialog does.
TEST_F(ScopeView, TheWheelGoesToTheLabelWhenNoDialogTakesIt) {
  RECT r{};
  ui::GetWindowRect(View(), &r);
  // The label borrows the view's own window, so its area is the rectangle read above.
  cTestLabel label(View());
  CScopeView::SetLabelUnderMouse(&label);
  const int32_t x = r.left + 5, y = r.top + 5;
  // The flags can only be toggled here, so the current state is tested first to start from the
  // front-panel interface.
  if (frame_->HasUiFlags(UI_GRAPHICAL)) frame_->ToggleUiFlags(UI_GRAPHICAL);
  EXPECT_FALSE(view_.ForwardMouseWheel(0, 120, x, y)) << "front-panel interface";
  EXPECT_EQ(label.turns, 0);
  frame_->ToggleUiFlags(UI_GRAPHICAL);
  EXPECT_TRUE(view_.ForwardMouseWheel(0, 120, x, y));
  EXPECT_EQ(label.turns, 1);
  // A label that is still set does not get the wheel when the pointer lies outside its window.
  EXPECT_FALSE(view_.ForwardMouseWheel(0, 120, r.right + 50, y)) << "outside the label";
  CScopeView::ClearWheelTargets();
  EXPECT_EQ(CScopeView::GetLabelUnderMouse(), nullptr);
  // The same point that worked before is refused once the targets are cleared.
  EXPECT_FALSE(view_.ForwardMouseWheel(0, 120, x, y));
}

}  // namespace
