// The view's menu commands: what each command opens or writes, the check and grey state its rule
// gives the item, the measurement commands, Undo Default Setup, the calibration bracket, the
// dialog commands by index, and help.
#include "gui/view_commands.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "analysis/masks/mask_fixed_files.h"
#include "core/instrument_info.h"
#include "core/run_state.h"
#include "core/user_messages.h"
#include "display/screen_coords.h"
#include "gui/main_frame.h"
#include "gui/meas_bar_drag.h"
#include "gui/scope_view.h"
#include "gui/tests/dialog_test_kit.h"
#include "gui/view_meas_commands.h"
#include "gui/help_popup.h"
#include "gui/view_service.h"
#include "gui/view_web_pages.h"
#include "measure/meas_definitions.h"
#include "measure/measurement_markers.h"
#include "measure/measurement_settings.h"
#include "measure/measurement_slots.h"
#include "platform/os/vfs.h"
#include "platform/ui/compositor.h"
#include "platform/ui/gfx_png.h"
#include "platform/ui/gfx_surface.h"
#include "platform/ui/menu.h"
#include "platform/ui/message.h"
#include "platform/ui/testkit/ui_testkit.h"
#include "platform/ui/window.h"
#include "settings/control_db.h"
#include "trigger/model/trig_group.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"
#include "settings/palette.h"
#include "settings/settings_bracket.h"
#include "settings/setup_slots.h"
#include "testing/temp_root.h"
#include "gui/image_converter.h"
#include "gui/screen_capture.h"
#include "gui/screen_image.h"
#include "gui/view_image_commands.h"
#include "platform/os/clock.h"
#include "platform/os/module.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/cursor.h"

namespace view_commands_test {

using dialog_test::DialogTest;

// The ids that FamilyDialogId gives for kinds 4 and 5. The tests expect them in log lines such as
// "open 1503 mode 1".
constexpr int32_t kFamilyChannelDialog = 1503, kFamilyAcquisitionDialog = 1504;

// What the commands asked of the view's neighbours, in order.
class cCommandNeighbours final : public cViewNeighbours {
 public:
  void PressKey(int32_t code, int32_t) override {
    // The recall state is noted at the moment of the key press, because the command has lowered it
    // again by the time the test can look.
    log.push_back("press " + std::to_string(code) + (IsRecallInProgress() ? " in recall" : ""));
  }
  void SaveUndoSetup() override { log.push_back("save undo"); }
  bool IsDialogOpen(int32_t id) override { return open.count(id) != 0; }
  // The request is logged before anything can throw, so a failed opening still shows in the log.
  // The id joins the open set last: a dialog that throws never counts as open, and IsDialogOpen
  // does not yet report it while whileOpen runs.
  int32_t OpenDialog(int32_t id, int32_t mode) override {
    log.push_back("open " + std::to_string(id) + " mode " + std::to_string(mode));
    if (id == throwOn) throw std::runtime_error("dialog failed");
    if (whileOpen) whileOpen(id);
    open.insert(id);
    return answer;
  }
  // The line is logged whether or not the dialog was open, so the log shows what was asked and not
  // what changed.
  void CloseDialog(int32_t id) override {
    open.erase(id);
    log.push_back("close " + std::to_string(id));
  }
  // Only the request is recorded; the open set stays as it is.
  void CloseAllDialogs() override { log.push_back("close all"); }
  void PressControl(int32_t group, int32_t id) override {
    log.push_back("press " + std::to_string(group) + "/" + std::to_string(id));
  }
  void SelectOnDialog(int32_t dialog, int32_t item) override {
    log.push_back("select " + std::to_string(dialog) + " " + std::to_string(item));
  }
  void ActivateDialogPage(int32_t page) override { log.push_back("page " + std::to_string(page)); }
  // Any other kind gets 0, which stands for no family dialog.
  int32_t FamilyDialogId(int32_t kind) override {
    return kind == 4 ? kFamilyChannelDialog : kind == 5 ? kFamilyAcquisitionDialog : 0;
  }
  void MinimizeMainWindow() override { log.push_back("minimize"); }
  bool StartProgram(const std::vector<std::string>& argv) override {
    std::string line = "start";
    for (const std::string& a : argv) line += " " + a;
    log.push_back(line);
    return true;
  }
  int32_t MessageBox(const std::string& text, const std::string& caption, UINT) override {
    log.push_back("box " + caption + ": " + text);
    return IDOK;
  }
  bool MaskInversionPossible() override { return invertible; }
  int32_t MaskFailureCount() override { return maskFailures; }
  void SetMaskReload() override { log.push_back("mask reload"); }
  void RecallUndoSetup() override { log.push_back("recall undo"); }
  // The type decides which configured set applies, and the result is cut down to what the caller
  // accepts. Working on a copy leaves the configured sets unchanged for the next call.
  sSignalSet UsableMeasurementSources(int32_t type, const sSignalSet& selectable) override {
    sSignalSet usable = IsTwoSourceMeasurement(type) ? twoSources : sources;
    return usable.IntersectWith(selectable);
  }
  int32_t MeasureSlotOnce(int32_t slot) override {
    log.push_back("measure slot " + std::to_string(slot));
    return measureStatus;
  }
  bool DialogExists(int32_t id) override { return missing.count(id) == 0; }
  int32_t WebAccessState() override { return webAccess; }
  // The largest value lies at 2e-6 with a span of 4e-7 and the smallest at -1e-6 with a span of
  // 2e-7; the zoom tests derive their expected scales and positions from these. When nothing was
  // found the outputs are left untouched.
  bool MeasuredExtreme(bool largest, double* time, double* span) override {
    if (!extremeFound) return false;
    *time = largest ? 2e-6 : -1e-6;
    *span = largest ? 4e-7 : 2e-7;
    return true;
  }
  int32_t SignalKindOf(int32_t id) override { return id == kSpectrumSignal ? 1 : 0; }
  int32_t MeasurementDropMode(int32_t type) override { return type == pointType ? 2 : 0; }
  // The outputs are filled even when the answer is false. A command that ignored the answer would
  // then write 3 and 0.25 into the settings, and the drop test would notice.
  bool MeasurementDropValues(int32_t type, int32_t signal, double value, int32_t* integer,
                             double* level) override {
    char line[96];
    std::snprintf(line, sizeof line, "drop values %d on %d at %.6g", type, signal, value);
    log.push_back(line);
    *integer = 3;
    *level = 0.25;
    return converts;
  }
  // The short number format makes the expected lines readable, for example "zoom 0 scale 4e-08 at
  // 2e-06".
  bool ZoomTimebase(int32_t signal, double scale, double position) override {
    char line[96];
    std::snprintf(line, sizeof line, "zoom %d scale %.3g at %.3g", signal, scale, position);
    log.push_back(line);
    return true;
  }

  // Tests clear this between commands, as otherwise the lines of earlier commands would be part of
  // the next comparison.
  std::vector<std::string> log;
  std::set<int32_t> open;
  // What the user does in a dialog while it is open (a modal one).
  std::function<void(int32_t)> whileOpen;
  // What OpenDialog returns, as if the user had ended the dialog with that button; 1 is IDOK.
  int32_t answer = 1;
  // The dialog whose opening throws; -1 matches none.
  int32_t throwOn = -1;
  bool invertible = true;
  int32_t maskFailures = 0;
  int32_t measureStatus = 0;
  // Ids that DialogExists denies. Empty means that every dialog is registered.
  std::set<int32_t> missing;
  // The web service's state, 1 or 0, or -1 when no service reports one.
  int32_t webAccess = -1;
  bool extremeFound = true;
  int32_t pointType = -1;  // the type that takes a point of the screen
  bool converts = true;
  static constexpr int32_t kSpectrumSignal = 41;
  // The sources measurements can use: channel 1 alone, two channels for two-source types.
  sSignalSet sources = sSignalSet(kSignalCount, 0);
  sSignalSet twoSources = sSignalSet(kSignalCount, 0, 1);
};

// A real main frame and view run on top of the recording neighbours, so a command travels the same
// way as from the menu and ends in the log or in a setting. The fixture saves the settings that
// its tests write and restores them afterwards, because the settings outlive a single test.
class ViewCommands : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    auto n = std::make_unique<cCommandNeighbours>();
    // Ownership moves to the installed neighbours in the next line; this plain pointer stays
    // usable until TearDown installs null.
    n_ = n.get();
    InstallViewNeighbours(std::move(n));
    // The frame is created after the neighbours are installed, so whatever its creation asks for
    // reaches the fake.
    frame_ = std::make_unique<CMainFrame>();
    ASSERT_TRUE(frame_->Create(&view_, false));
    Pump();
    InitUserMessages();
    InstallTriggerGroup();
    InitControlDescriptors();
    BuildAllControlGroups();
    // The definition table may remain from an earlier test, so it is built only when it is not
    // there yet.
    if (!IsMeasDefTableBuilt()) BuildMeasDefTable();
    // The values can be read only once the control groups are built, and they are read before the
    // test body changes any of them.
    for (sKept& k : kept_) k.value = GetControlInt(k.group, k.id);
    // Requests made during set-up are dropped, so each test starts with an empty log.
    n_->log.clear();
  }
  void TearDown() override {
    // A test may end with remote mode on, in which menu commands refuse to write, so it is lowered
    // before anything else.
    g_RemoteMode = 0;
    // The settings the commands wrote go back: their change handlers act on the dialogs' looks
    // and the frame, which later tests see.
    for (const sKept& k : kept_)
      if (FindControl(k.group, k.id)) SetControlIntById(k.group, k.id, k.value);
    CommitSettingChange(0);
    // The frame is destroyed while the fake is still installed, since closing windows may still
    // ask something of it. Installing null then gives up the fake, and n_ must not be used after
    // that.
    frame_.reset();
    InstallViewNeighbours(nullptr);
    DialogTest::TearDown();
    MSG quit;
    // Only WM_QUIT is taken out of the queue. One left behind by the destroyed main window would
    // end the message loop of the next test at once.
    while (ui::PeekMessage(&quit, HWND(), WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
  }
  // The command as the menu sends it to the main frame.
  void Command(UINT id) { ui::SendMessage(frame_->GetSafeHwnd(), WM_COMMAND, id, 0); }
  // A measurement icon dropped on `signal` at a point of the grid: the command goes out while
  // the toolbar publishes the drop.
  void Drop(int32_t signal, UINT id, sMeasDropPoint at = {120, 200, 0}) {
    PublishMeasDrop(signal, at, [&] { Command(id); });
  }
  // The write is committed at once, so that what follows sees the settled value. A model may
  // refuse a value, which is why several tests read the setting back before they rely on it.
  static void Set(int32_t group, int32_t id, int32_t value) {
    SetControlIntById(group, id, value);
    CommitSettingChange(0);
  }
  // Each query starts from a fresh state, so no check mark or grey state carries over from another
  // command.
  static sCommandState State(UINT id) {
    sCommandState s;
    UpdateViewCommand(id, &s);
    return s;
  }

  struct sKept {
    int32_t group, id, value;
  };
  // Each entry is a group, an id and a placeholder that SetUp overwrites with the current value. A
  // control that a new test writes needs an entry here, or the test must put it back itself; the
  // array size has to match.
  sKept kept_[26] = {{18, 0, 0},  {18, 1, 0},  {18, 2, 0}, {18, 3, 0}, {18, 4, 0},  {18, 35, 0}, {18, 34, 0},
                     {24, 2, 0},  {24, 7, 0},  {24, 23, 0}, {4, 2, 0},  {4, 3, 0},   {20, 0, 0},
                     {3, 0, 0},   {3, 2, 0},   {3, 7, 0},  {3, 110, 0}, {1, 5, 0},   {2, 4, 0},
                     {2, 5, 0},   {2, 6, 0},   {25, 23, 0}, {35, 46, 0}, {35, 18, 0}, {23, 72, 0}, {23, 0, 0}};
  vantor::testing::TempRoot root_;
  ui::testkit::BoxScript boxes_;
  cCommandNeighbours* n_ = nullptr;
  CScopeView view_;
  std::unique_ptr<CMainFrame> frame_;
};

using Log = std::vector<std::string>;

// ---- dialogs, files and programs

TEST_F(ViewCommands, EachDialogCommandOpensItsDialogInItsMode) {
  struct sCase {
    UINT command;
    Log want;
  };
  // The order inside a log counts. Some commands select an item before they open the dialog
  // (32521), while others open first and then select or turn to a page (32518, 32567). An empty
  // log means the command asks nothing of the neighbours.
  const sCase cases[] = {
      {32391, {"open 178 mode 0"}},
      {32392, {"open 180 mode 0"}},
      {32393, {"open 174 mode 0"}},
      {32394, {"open 176 mode 0"}},
      {32442, {"open 296 mode 1"}},
      {32521, {"select 296 0", "open 296 mode 1"}},
      {32524, {"select 296 3", "open 296 mode 1"}},
      {32429, {"select 1503 0", "open 1503 mode 1"}},
      {32432, {"select 1503 3", "open 1503 mode 1"}},
      {32403, {"open 1504 mode 1"}},
      {32501, {"open 510 mode 1"}},
      {32390, {"open 126 mode 1"}},
      {32564, {"open 25843 mode 1"}},
      {32567, {"open 25843 mode 1", "page 25611"}},
      {32568, {"open 25843 mode 1", "page 25612"}},
      {32570, {"open 25843 mode 1", "page 25615"}},
      {32571, {"open 25843 mode 1", "page 25617"}},
      {32389, {"open 124 mode 1"}},
      {32434, {"open 188 mode 1"}},
      {32405, {"open 127 mode 1"}},
      {32408, {"open 703 mode 1"}},
      {32636, {"open 2274 mode 2"}},
      {575, {"open 574 mode 2"}},
      {32406, {"open 128 mode 1"}},
      {32518, {"open 128 mode 1", "select 128 1"}},
      {32575, {"open 659 mode 1"}},
      {32583, {"open 668 mode 1"}},
      {32639, {"open 799 mode 1"}},
      {32640, {"select 800 2", "open 800 mode 1"}},
      {32685, {"open 868 mode 1"}},
      {32686, {"open 881 mode 1"}},
      {32607, {"open 25731 mode 1"}},
      {593, {"open 592 mode 1"}},
      {32609, {"open 673 mode 0"}},
      {32616, {"start c:\\scope\\bin\\zurozoru.exe"}},
      {32473, {}},
  };
  for (const sCase& c : cases) {
    n_->log.clear();
    Command(c.command);
    EXPECT_EQ(n_->log, c.want) << c.command;
  }
}

TEST_F(ViewCommands, TriggerAndExternalTriggerSetupAreGreyInRollMode) {
  for (int32_t roll : {0, 1}) {
    Set(kGroupDisplayConfig, 5, roll);
    // The write is confirmed first, as a refused roll mode would make the grey check below
    // meaningless.
    ASSERT_EQ(GetControlInt(kGroupDisplayConfig, 5), roll);
    for (UINT command : {32390u, 32501u}) EXPECT_EQ(State(command).enabled, roll == 0) << command;
    // This neighbouring item stays available in both modes, so the rule greys the trigger items
    // and not the whole menu.
    EXPECT_TRUE(State(32389).enabled);
  }
}

// A command whose dialog is not registered (not built yet, or not offered by the board family)
// shows grey and opens nothing.
TEST_F(ViewCommands, CommandsWhoseDialogIsNotRegisteredAreGreyAndOpenNothing) {
  struct sCase {
    UINT command;
    int32_t dialog;
  };
  // Several commands share a dialog, such as 32442 and 32523 with 296, and each must follow that
  // dialog on its own.
  const sCase cases[] = {
      {32391, 178},   {32392, 180},   {32393, 174},  {32394, 176}, {32562, 176},
      {32442, 296},   {32523, 296},   {32430, kFamilyChannelDialog},
      {32403, kFamilyAcquisitionDialog},             {32564, 25843}, {32570, 25843},
      {32519, 128},   {32642, 800},   {32387, 172},  {32680, 828}, {32685, 868},
      {32687, 852},   {32686, 881},   {32504, 590},  {32390, 126}, {32501, 510},
      {32439, 213},   {32440, 212},   {32648, 703},  {32615, 25959}, {593, 592},
  };
  for (const sCase& c : cases) {
    // The item must first be enabled with its dialog present; only then does the grey state after
    // the insert prove that the missing dialog caused it.
    n_->missing.clear();
    EXPECT_TRUE(State(c.command).enabled) << c.command;
    n_->missing.insert(c.dialog);
    EXPECT_FALSE(State(c.command).enabled) << c.command;
  }
  // Calibration without its dialog leaves the panels where they are.
  n_->missing = {213};
  n_->log.clear();
  // The command is sent although its item would be grey. The empty log shows that the dialog is
  // looked up before any panel is closed.
  Command(32439);
  EXPECT_TRUE(n_->log.empty());
  // Commands that open no dialog of their own keep their rules.
  EXPECT_TRUE(State(32395).enabled);
  EXPECT_TRUE(State(32473).enabled);
}

TEST_F(ViewCommands, TheDateAndScreenCommandsStartTheAppletAndAskWhereToSave) {
  Command(32507);
  ASSERT_EQ(n_->log.size(), 1U);
  // Only the program and applet names are checked, so the rest of the command line may vary.
  EXPECT_NE(n_->log[0].find("rundll32.exe"), std::string::npos) << n_->log[0];
  EXPECT_NE(n_->log[0].find("timedate.cpl"), std::string::npos) << n_->log[0];
  n_->log.clear();
  Command(32504);
  EXPECT_EQ(n_->log, (Log{"open 590 mode 0"}));
}

TEST_F(ViewCommands, WebControlTakesTheWebServicesStateBeforeItOpens) {
  // The preference must exist here, otherwise reading it back would say nothing about the command.
  ASSERT_NE(FindControl(18, 34), nullptr);
  struct sCase {
    int32_t service, before, after;
  };
  // -1: no service reports a state, and the preference stays as it is.
  const sCase cases[] = {{1, 0, 1}, {0, 1, 0}, {-1, 1, 1}, {-1, 0, 0}};
  // In the first two rows the preference starts opposite to the service's state, so a command that
  // did not copy the state would fail.
  for (const sCase& c : cases) {
    Set(18, 34, c.before);
    n_->webAccess = c.service;
    n_->log.clear();
    Command(32615);
    EXPECT_EQ(GetControlInt(18, 34), c.after) << c.service << " " << c.before;
    EXPECT_EQ(n_->log, (Log{"open 25959 mode 1"})) << c.service;
  }
}

TEST_F(ViewCommands, SaveWaveformWithoutAContextSignalKeepsTheSaveSource) {
  // The value is compared with itself before the command because only a signal under the pointer
  // may change it.
  const int32_t before = GetControlInt(kGroupFiles, 23);
  Command(32562);
  EXPECT_EQ(GetControlInt(kGroupFiles, 23), before);
  EXPECT_EQ(n_->log, (Log{"open 176 mode 0"}));
}

TEST_F(ViewCommands, FactoryDefaultRunsDefaultSetupInARaisedRecallAndLowersItAgain) {
  ASSERT_FALSE(IsRecallInProgress());
  Command(32653);
  // The undo set-up has to be saved before the key is pressed; in the other order it would hold
  // the defaults and there would be nothing to go back to.
  EXPECT_EQ(n_->log, (Log{"save undo", "press 51 in recall"}));
  EXPECT_FALSE(IsRecallInProgress());
  EXPECT_TRUE(view_.UndoDefaultSetupAvailable());
}

TEST_F(ViewCommands, MinimiseStopsFirstOnlyWithStopBeforeMin) {
  for (int32_t stopFirst : {1, 0}) {
    Set(kGroupPreferences, 35, stopFirst);
    n_->log.clear();
    Command(kMinimizeViewCommand);
    // The stop must come before the minimise in the log, and without the preference there is no
    // stop at all.
    const Log want = stopFirst ? Log{"press 43/1", "minimize"} : Log{"minimize"};
    EXPECT_EQ(n_->log, want) << stopFirst;
  }
}

TEST_F(ViewCommands, UndoAutoscaleClosesTheUndoBoxAndPressesItsKey) {
  EXPECT_FALSE(State(32400).enabled) << "no autoscale to undo yet";
  // The undo box is marked open so that there is something to close. The command then runs
  // although its item is grey, since it is sent directly and not picked from the menu.
  n_->open.insert(298);
  Command(32400);
  EXPECT_EQ(n_->log, (Log{"close 298", "press 462"}));
}

// ---- settings with check marks

TEST_F(ViewCommands, AdvancedTriggerModeGreysEverySourceAndEdgeItem) {
  Set(kGroupTrigger, 2, 2);
  // From 2 upwards the trigger mode counts as advanced, so a higher value than the one written is
  // also acceptable.
  ASSERT_GE(GetControlInt(kGroupTrigger, 2), 2);
  for (UINT command : {32492u, 32493u, 32494u, 32495u, 32661u, 32676u, 32496u, 32497u, 32490u, 32491u}) {
    const sCommandState s = State(command);
    EXPECT_FALSE(s.enabled) << command;
    // A grey item must not keep a check mark either, as it would name a source or edge that the
    // advanced mode does not use.
    EXPECT_FALSE(s.checked) << command;
  }
  EXPECT_TRUE(State(32486).checked);
}

TEST_F(ViewCommands, TriggerSourceItemsWriteTheSourceOfTheMode) {
  // In mode 0 the source is kept in control 7, and in mode 1 in control 110, so one menu item
  // writes to different places. Channels count from 0: the Channel 2 item, 32493, writes 1.
  Set(kGroupTrigger, 2, 0);
  Command(32493);
  EXPECT_EQ(GetControlInt(kGroupTrigger, 7), 1);
  EXPECT_TRUE(State(32493).checked);
  EXPECT_FALSE(State(32492).checked);
  Command(32502);
  EXPECT_EQ(GetControlInt(kGroupTrigger, 7), 3) << "External selects the value of Channel 4";
  EXPECT_TRUE(State(32495).checked);
  Set(kGroupTrigger, 2, 1);
  Command(32494);
  EXPECT_EQ(GetControlInt(kGroupTrigger, 110), 2);
  EXPECT_TRUE(State(32494).checked);
  EXPECT_FALSE(State(32496).enabled) << "Aux is an edge source only";
}

// Digital 5 in glitch mode takes digital channel 5 (source 9) as the glitch source; Vastview is
// grey while the mask test runs; a mask that cannot be inverted switches inversion off when its
// menu shows.
TEST_F(ViewCommands, DigitalVastviewAndInvertItemsFollowTheirRules) {
  constexpr int32_t kGlitchMode = 1, kGlitchSource = 110, kDigitalFive = 9;
  Set(kGroupTrigger, 2, kGlitchMode);
  // Without digital pods there is no digital source to choose, so this part is left out.
  if (g_InstrumentInfo.GetDigitalPodCount() > 0) {
    Command(32666);
    EXPECT_EQ(GetControlInt(kGroupTrigger, kGlitchSource), kDigitalFive);
    EXPECT_TRUE(State(32666).checked);
  }
  constexpr int32_t kMaskOn = 0, kInvert = 72;
  if (!FindControl(kGroupMaskTest, kMaskOn) || !FindControl(kGroupMaskTest, kInvert))
    GTEST_SKIP() << "no mask test settings";
  for (const int32_t on : {0, 1}) {
    Set(kGroupMaskTest, kMaskOn, on);
    // A model that refuses the mask test keeps its old value, and the expectation would then test
    // the wrong state.
    if (GetControlInt(kGroupMaskTest, kMaskOn) != on) continue;
    EXPECT_EQ(State(2406).enabled, on == 0) << on;
  }
  Set(kGroupMaskTest, kMaskOn, 0);
  Set(kGroupMaskTest, kInvert, 1);
  if (GetControlInt(kGroupMaskTest, kInvert) != 1) GTEST_SKIP() << "inversion refused";
  // The same item is asked for twice, first while inversion is possible, to show that the mark
  // really follows the setting.
  n_->invertible = true;
  EXPECT_TRUE(State(32597).checked);
  n_->invertible = false;
  // This query also changes a setting: asking for the state of an item whose mask cannot be
  // inverted writes inversion off, as the last check confirms.
  const sCommandState s = State(32597);
  EXPECT_FALSE(s.enabled);
  EXPECT_FALSE(s.checked);
  EXPECT_EQ(GetControlInt(kGroupMaskTest, kInvert), 0);
}

// "Position To First Failure" of the mask's menu starts the failure navigation; it is offered
// only with the real-time eye on, a clock recovery other than PCIE, acquisition stopped and a
// failure recorded.
TEST_F(ViewCommands, PositionToFirstFailureNeedsTheEyeAStopAndAFailure) {
  constexpr UINT kFirstFailure = 2424;
  constexpr int32_t kFolding = 81, kClockMethod = 121, kPcie = 1;
  if (!FindControl(kGroupMaskTest, kFolding) || !FindControl(kGroupMeasureSetup, kClockMethod))
    GTEST_SKIP() << "no mask or clock recovery settings";
  struct sCase {
    int32_t folding, method, running, failures;
    bool enabled;
  };
  // The first row meets all four conditions and each later row breaks exactly one: the eye is off,
  // the clock method is PCIE, acquisition runs, or no failure is recorded.
  const sCase cases[] = {
      {1, 0, 0, 3, true},  {0, 0, 0, 3, false}, {1, kPcie, 0, 3, false},
      {1, 0, 1, 3, false}, {1, 0, 0, 0, false},
  };
  // The running state is global, so it is saved here and put back after the loop.
  const int32_t running = g_AcqRunning;
  for (const sCase& c : cases) {
    Set(kGroupMaskTest, kFolding, c.folding);
    Set(kGroupMeasureSetup, kClockMethod, c.method);
    // A row is skipped when the model refuses one of its settings, because its expectation would
    // no longer fit.
    if (GetControlInt(kGroupMaskTest, kFolding) != c.folding ||
        GetControlInt(kGroupMeasureSetup, kClockMethod) != c.method)
      continue;
    g_AcqRunning = c.running;
    n_->maskFailures = c.failures;
    EXPECT_EQ(State(kFirstFailure).enabled, c.enabled) << c.folding << c.method << c.running;
  }
  g_AcqRunning = running;
  n_->log.clear();
  Command(kFirstFailure);
  EXPECT_EQ(n_->log, (Log{"press 23/86"}));
  // These two controls are not in the fixture's saved list, so the test sets them back to 0
  // itself.
  Set(kGroupMaskTest, kFolding, 0);
  Set(kGroupMeasureSetup, kClockMethod, 0);
}

TEST_F(ViewCommands, SettingItemsWriteTheirControlAndShowIt) {
  struct sCase {
    UINT command;
    int32_t group, id, value;
  };
  // Rows for the same control follow each other with different values, as with 0, 1 and 2 for
  // 32449 to 32451, so the value left by one row cannot satisfy the next.
  const sCase cases[] = {
      {32449, kGroupPreferences, 0, 0}, {32450, kGroupPreferences, 0, 1},
      {32451, kGroupPreferences, 0, 2}, {32455, kGroupPreferences, 1, 2},
      {32456, kGroupPreferences, 1, 0}, {32457, kGroupPreferences, 1, 1},
      {32460, kGroupPreferences, 3, 0}, {32461, kGroupPreferences, 3, 1},
      {32462, kGroupPreferences, 4, 0}, {32463, kGroupPreferences, 4, 1},
      {32464, kGroupPreferences, 4, 2}, {32584, kGroupDisplay, 7, 0},
      {32613, kGroupDisplay, 2, 2},
      {32655, kGroupDisplay, 2, 4},     {32654, kGroupDisplay, 2, 1},
      {32533, kGroupTimebase, 3, 2},    {32531, kGroupTimebase, 3, 0},
      {32512, kGroupMarkers, 0, 0},     {32515, kGroupMarkers, 0, 3},
      {32488, kGroupTrigger, 0, 0},     {32489, kGroupTrigger, 0, 1},
  };
  for (const sCase& c : cases) {
    Command(c.command);
    EXPECT_EQ(GetControlInt(c.group, c.id), c.value) << c.command;
    EXPECT_TRUE(State(c.command).checked) << c.command;
  }
}

TEST_F(ViewCommands, WithPeakDetectAveragingIsGreyUncheckedAndDoesNothing) {
  // Averaging is switched on before peak detect, so that there is a chosen averaging state for
  // peak detect to override.
  Set(kGroupAcquisition, 4, 1);
  Set(kGroupAcquisition, 5, 1);
  Set(kGroupAcquisition, 6, 1);
  if (GetControlInt(kGroupAcquisition, 6) != 1) GTEST_SKIP() << "no peak detect on this model";
  // The value is read after peak detect is on, as that may have changed it; the command must then
  // leave it alone.
  const int32_t averaging = GetControlInt(kGroupAcquisition, 5);
  const sCommandState s = State(32479);
  EXPECT_FALSE(s.enabled);
  EXPECT_FALSE(s.checked);
  Command(32479);
  EXPECT_EQ(GetControlInt(kGroupAcquisition, 5), averaging);
}

TEST_F(ViewCommands, ShowValuesNeedsMarkersThatTrackMeasurements) {
  // Marker mode 1 does not track measurements and mode 3 does, so the item must change from grey
  // to available.
  Set(kGroupMarkers, 0, 1);
  EXPECT_FALSE(State(32516).enabled);
  Set(kGroupMarkers, 0, 3);
  EXPECT_TRUE(State(32516).enabled);
}

TEST_F(ViewCommands, UnderRemoteControlWritesAreRefusedAndTheMarksStillShowTheValues) {
  // The starting value is written before remote mode goes on. The refused command would have
  // written 2, so a remaining 0 proves the refusal.
  Set(kGroupPreferences, 4, 0);
  g_RemoteMode = 1;
  Command(32464);
  EXPECT_EQ(GetControlInt(kGroupPreferences, 4), 0);
  EXPECT_TRUE(State(32462).checked);
  EXPECT_FALSE(State(32464).checked);
  // A refusal is not silent: message 30 must be among the active ones.
  const std::vector<int32_t> active = ActiveUserMessages();
  EXPECT_NE(std::find(active.begin(), active.end(), 30), active.end());
}

TEST_F(ViewCommands, AMenuThatOpensShowsEveryItemsState) {
  Set(kGroupPreferences, 4, 1);
  const HMENU menu = ui::CreatePopupMenu();
  for (UINT command : {32462u, 32463u, 32464u}) ui::AppendMenu(menu, MF_STRING, command, "item");
  // The item starts with a wrong check mark, so the handler must remove marks as well as set them.
  ui::CheckMenuItem(menu, 32462, MF_BYCOMMAND | MF_CHECKED);
  // Windows sends this message just before a pop-up shows, which is the last chance to bring its
  // items up to date.
  ui::SendMessage(frame_->GetSafeHwnd(), WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), 0);
  EXPECT_FALSE(ui::GetMenuState(menu, 32462, MF_BYCOMMAND) & MF_CHECKED);
  EXPECT_TRUE(ui::GetMenuState(menu, 32463, MF_BYCOMMAND) & MF_CHECKED);
  EXPECT_FALSE(ui::GetMenuState(menu, 32464, MF_BYCOMMAND) & MF_CHECKED);
  ui::DestroyMenu(menu);
}

// ---- measurements

TEST_F(ViewCommands, VppWithOnlyChannelOneOnIsAddedWithoutADialog) {
  // The source starts on channel 2, so finding channel 1 afterwards proves that the command wrote
  // it.
  SetControlIntById(kGroupMeasureSetup, 46, 1);
  Command(32348);
  EXPECT_EQ(GetControlInt(kGroupMeasureSetup, 13), 34);
  EXPECT_EQ(GetControlInt(kGroupMeasureSetup, 46), 0);
  // Control 35/48 is the press that adds the measurement. No "open" line comes before it, because
  // with one usable source there is nothing to ask.
  EXPECT_EQ(n_->log, (Log{"press 35/48"}));
}

TEST_F(ViewCommands, DeltaTimeAlwaysAsksForItsSources) {
  // Two channels are usable for this type, but the question comes regardless. A cancelled dialog
  // must end the command before the press that adds the measurement.
  n_->answer = IDCANCEL;
  Command(32416);
  EXPECT_EQ(n_->log, (Log{"open 185 mode 0"})) << "cancelled: nothing added";
  n_->answer = IDOK;
  n_->log.clear();
  Command(32416);
  EXPECT_EQ(n_->log, (Log{"open 185 mode 0", "press 35/48"}));
}

TEST_F(ViewCommands, NoUsableSourceSaysSo) {
  // An empty set leaves the command without a candidate, so it neither asks nor adds.
  n_->sources.Clear();
  Command(32348);
  EXPECT_TRUE(n_->log.empty());
  bool named = false;
  // The whole list is searched, as other messages may be active at the same time.
  for (const sActiveMessage& m : ActiveMessageElements())
    named = named || std::string(m.text).find("V p-p") != std::string::npos;
  EXPECT_TRUE(named) << "message 141 with the measurement's name";
}

TEST_F(ViewCommands, ADropOnASourceThatCannotBeMeasuredIsRefused) {
  // The fake offers only channel 1, which is signal 0, so a drop on signal 1 must leave the log
  // empty while the drop on signal 0 goes through.
  Drop(1, 32348);
  EXPECT_TRUE(n_->log.empty());
  Drop(0, 32348);
  EXPECT_EQ(n_->log, (Log{"press 35/48"}));
  EXPECT_EQ(GetControlInt(kGroupMeasureSetup, 46), 0);
  // In colour grade a drop measures the database when it can.
  n_->sources.Add(kDatabaseSignal);
  // Colour grade as a model with the database allows it.
  sSignalSet* modes = FindControl(kGroupDisplay, 7)->value->oneofn.allowed;
  // The allowed set belongs to the control itself, so it is copied, widened just long enough for
  // the write to be accepted, and then restored. The pointer may be null, in which case nothing is
  // widened.
  const sSignalSet allowedModes = modes ? *modes : sSignalSet();
  if (modes) modes->Add(1);
  Set(kGroupDisplay, 7, 1);
  if (modes) *modes = allowedModes;
  ASSERT_EQ(GetControlInt(kGroupDisplay, 7), 1);
  n_->log.clear();
  Drop(0, 32348);
  EXPECT_EQ(n_->log, (Log{"press 35/48"}));
  // The drop was on channel 1, yet the source becomes the database, because the colour grade
  // display is on and the database is usable.
  EXPECT_EQ(GetControlInt(kGroupMeasureSetup, 46), kDatabaseSignal);
}

TEST_F(ViewCommands, ADropTakesTheMeasurementsTwoValuesFromThePointOnlyForATypeThatAsks) {
  constexpr int32_t kVpp = 34;
  constexpr UINT kVppCommand = 32348;
  // The expected level is worked out with the same conversion at the height of the drop, y = 200,
  // so the log line matches whatever the current scale is.
  const double level = ScreenYToValue(0, 0, 200);
  char converted[96];
  std::snprintf(converted, sizeof converted, "drop values %d on 0 at %.6g", kVpp, level);
  struct sCase {
    const char* how;
    int32_t pointType;
    bool converts;
    bool dropped;  // false: the button clicked, no drop point
    Log log;
    int32_t integer;
    int32_t edgeDirDef;
  } cases[] = {
      {"a type that takes a point", kVpp, true, true, {converted, "press 35/48"}, 3, 1},
      {"the engine cannot convert", kVpp, false, true, {converted, "press 35/48"}, 1, 0},
      {"a type that takes none", -1, true, true, {"press 35/48"}, 1, 0},
      {"a click sends no point", kVpp, true, false, {"press 35/48"}, 1, 0},
  };
  for (const sCase& c : cases) {
    n_->pointType = c.pointType;
    n_->converts = c.converts;
    // The setting starts at 1. A 3 afterwards can only come from the fake's conversion, and a 1
    // shows that the values of the drop were not used.
    Set(kGroupMeasureSetup, 24, 1);
    n_->log.clear();
    if (c.dropped)
      Drop(0, kVppCommand, {140, 200, 0});
    else
      Command(kVppCommand);
    EXPECT_EQ(n_->log, c.log) << c.how;
    EXPECT_EQ(GetControlInt(kGroupMeasureSetup, 24), c.integer) << c.how;
    EXPECT_EQ(GetControlInt(kGroupMeasureSetup, 113), c.edgeDirDef) << c.how;
    // The level is written where the database holds its record.
    if (c.integer == 3 && FindControl(kGroupMeasureSetup, 83))
      EXPECT_DOUBLE_EQ(GetControlDouble(kGroupMeasureSetup, 83), 0.25) << c.how;
    EXPECT_EQ(MeasDropPoint().x, -1) << c.how << ": the point is published only during the call";
    EXPECT_EQ(TakeMeasDropTarget(), -1) << c.how << ": the view took the target";
  }
}

TEST_F(ViewCommands, SourceKindsAndPromptModes) {
  struct sCase {
    int32_t type, kind;
  };
  for (const sCase& c : {sCase{46, 4}, sCase{54, 3}, sCase{43, 11}, sCase{97, 10}, sCase{100, 5},
                         sCase{118, 6}, sCase{145, 7}, sCase{154, 8}, sCase{34, 1}})
    EXPECT_EQ(GetMeasurementSourceKind(c.type), c.kind) << c.type;
  sSignalSet one(kSignalCount, 0);
  sSignalSet two(kSignalCount, 0, 1);
  // One usable source needs no question (0), and two leave a choice (1). A two-source type gives 2
  // even when only one source is usable.
  EXPECT_EQ(GetMeasurementPromptMode(34, one), 0);
  EXPECT_EQ(GetMeasurementPromptMode(34, two), 1);
  EXPECT_EQ(GetMeasurementPromptMode(43, one), 2);
}

// A V p-p measurement on channel 1 in slot 0.
void PlaceVppOnChannelOne() {
  // Clearing first makes the new measurement land in slot 0, which the callers rely on.
  ClearAllMeasurements(0);
  g_MeasurementSettings.current.kind = 34;
  g_MeasurementSettings.current.source1 = 0;
  g_MeasurementSettings.current.source2 = 0;
  AddMeasurementSlot(-1);
  // An assertion that fails here leaves only this helper; the calling test goes on.
  ASSERT_EQ(MeasurementSlotCount(), 1);
}

// The measurement under the pointer in the results pane.
class cClickedSlot final : public cFrameNeighbours {
 public:
  sMeasMenuFacts MeasMenuFacts() override {
    sMeasMenuFacts f;
    f.slot = 0;
    return f;
  }
};

TEST_F(ViewCommands, ZoomToAnExtremeThatCannotBeMeasuredSaysSoAndDoesNotStop) {
  for (const int32_t status : {4, 5, 40, 0}) {
    n_->measureStatus = status;
    n_->log.clear();
    // Without a measurement under the pointer the command does nothing.
    Command(32657);
    EXPECT_TRUE(n_->log.empty()) << status;
  }
  PlaceVppOnChannelOne();
  InstallFrameNeighbours(std::make_unique<cClickedSlot>());
  struct sCase {
    int32_t status;
    bool zooms;
  };
  // Statuses 4 and 41 stop the command after the measuring, while 5, 40 and 0 let it go on to the
  // zoom.
  for (const sCase& c : {sCase{4, false}, sCase{41, false}, sCase{5, true}, sCase{40, true},
                         sCase{0, true}}) {
    n_->measureStatus = c.status;
    n_->log.clear();
    // The messages are set up anew for each case, so that one from a refused case is not counted
    // for the next.
    InitUserMessages();
    Command(32658);
    ASSERT_FALSE(n_->log.empty()) << c.status;
    EXPECT_EQ(n_->log.front(), "measure slot 0") << c.status;
    // The search from the end limited to position 0 is a test for the prefix: the last line must
    // begin with "zoom".
    const bool zoomed = n_->log.back().rfind("zoom", 0) == 0;
    EXPECT_EQ(zoomed, c.zooms) << c.status;
    bool said = false;
    for (const sActiveMessage& m : ActiveMessageElements())
      said = said || std::string(m.text).find("could not be made") != std::string::npos;
    EXPECT_EQ(said, !c.zooms) << c.status << ": message 81 with the measurement's name";
  }
  InstallFrameNeighbours(nullptr);
  ClearAllMeasurements(0);
}

// The zoom keeps the extreme where the horizontal reference is: a tenth of the span around it,
// moved by half the span towards a left or right reference.
// The menu of one measurement offers Zoom To Min and Max only where the walk records its
// extremes: a type whose edges the markers follow, followed by the markers. A V p-p records none.
TEST_F(ViewCommands, ZoomToIsOfferedOnlyForAMeasurementWhoseExtremesAreRecorded) {
  EXPECT_EQ(SpecificMeasMenuFacts(0).slot, -1);  // no measurement
  PlaceVppOnChannelOne();
  sMeasMenuFacts vpp = SpecificMeasMenuFacts(0);
  // Slot 0 exists now, so the facts name it, and even with the measurement present the zoom stays
  // off until there are extremes to go to.
  EXPECT_EQ(vpp.slot, 0);
  EXPECT_TRUE(vpp.customizable);
  EXPECT_FALSE(vpp.zoomToExtremes);
  // The first argument switches the tracking and the second names the slot; tracking goes off
  // again below so that it does not affect the next measurement.
  SetSlotMarkerTracking(1, 0);
  EXPECT_FALSE(SpecificMeasMenuFacts(0).zoomToExtremes) << "V p-p has no edges to follow";
  SetSlotMarkerTracking(0, 0);
  // One measurement fills slot 0 only, so slot 1 answers -1 just as an empty list does.
  EXPECT_EQ(SpecificMeasMenuFacts(1).slot, -1);
  ClearAllMeasurements(0);
  constexpr int32_t kPeriod = 30;
  g_MeasurementSettings.current.kind = kPeriod;
  AddMeasurementSlot(-1);
  ASSERT_EQ(MeasurementSlotCount(), 1);
  EXPECT_FALSE(SpecificMeasMenuFacts(0).zoomToExtremes) << "the markers do not follow it";
  // Followed, it records its extremes where the engine runs it (an instance carries the
  // markers).
  SetSlotMarkerTracking(1, 0);
  EXPECT_EQ(SpecificMeasMenuFacts(0).zoomToExtremes, SlotMarkersFollow(0));
  SetSlotMarkerTracking(0, 0);
  ClearAllMeasurements(0);
}

// Customize is offered while the slot's sources are still usable for its type, Change Source
// while another source could be chosen (always for two sources), Change Thresholds for a
// measurement computed from the top and base or threshold levels.
TEST_F(ViewCommands, TheMeasurementMenuOffersWhatTheSlotCanUse) {
  struct sCase {
    int32_t type, source1, source2;
    sSignalSet usable;
    bool customizable, sourceChangeable, hasThresholds;
  };
  const sSignalSet channel1(kSignalCount, 0), channel2(kSignalCount, 1);
  const sSignalSet both(kSignalCount, 0, 1);
  const sCase cases[] = {
      // V p-p on channel 1: min and max only, no thresholds.
      {34, 0, 0, channel1, true, false, false},
      {34, 0, 0, both, true, true, false},
      // Channel 1 no longer usable: no Customize, but channel 2 can be chosen instead.
      {34, 0, 0, channel2, false, true, false},
      // Rise time and V amptd rest on the levels.
      {28, 0, 0, both, true, true, true},
      {39, 0, 0, channel1, true, false, true},
      // Delta time from channel 1 to 2: Customize needs both, Change Source always shows.
      {43, 0, 1, both, true, true, true},
      {43, 0, 1, channel1, false, true, true},
  };
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.type);
    ClearAllMeasurements(0);
    g_MeasurementSettings.current.kind = c.type;
    g_MeasurementSettings.current.source1 = c.source1;
    g_MeasurementSettings.current.source2 = c.source2;
    AddMeasurementSlot(-1);
    ASSERT_EQ(MeasurementSlotCount(), 1);
    // Both sets get the same sources, so the one-source and two-source types in the table are
    // judged against the same row value.
    n_->sources = n_->twoSources = c.usable;
    const sMeasMenuFacts f = SpecificMeasMenuFacts(0);
    EXPECT_EQ(f.slot, 0);
    EXPECT_EQ(f.customizable, c.customizable);
    EXPECT_EQ(f.sourceChangeable, c.sourceChangeable);
    EXPECT_EQ(f.hasThresholds, c.hasThresholds);
  }
  ClearAllMeasurements(0);
}

TEST_F(ViewCommands, ZoomToMinAndMaxZoomATenthOfTheSpanAboutTheReference) {
  PlaceVppOnChannelOne();
  InstallFrameNeighbours(std::make_unique<cClickedSlot>());
  struct sCase {
    UINT command;
    int32_t reference;
    const char* zoom;
  };
  // The scale is a tenth of the span: 4e-7 gives 4e-08 for the maximum and 2e-7 gives 2e-08 for
  // the minimum. The position moves by half the span: with reference 0 the maximum goes from 2e-06
  // to 1.8e-06, with reference 2 to 2.2e-06, and the minimum with reference 2 goes from -1e-06 to
  // -9e-07.
  const sCase cases[] = {
      {32658, 1, "zoom 0 scale 4e-08 at 2e-06"},
      {32658, 0, "zoom 0 scale 4e-08 at 1.8e-06"},
      {32658, 2, "zoom 0 scale 4e-08 at 2.2e-06"},
      {32657, 1, "zoom 0 scale 2e-08 at -1e-06"},
      {32657, 2, "zoom 0 scale 2e-08 at -9e-07"},
  };
  for (const sCase& c : cases) {
    Set(kGroupTimebase, 3, c.reference);
    ASSERT_EQ(GetControlInt(kGroupTimebase, 3), c.reference);
    n_->log.clear();
    Command(c.command);
    // The slot is measured first, then acquisition is stopped, and the zoom comes last.
    const Log want = {"measure slot 0", "press 43/1", c.zoom};
    EXPECT_EQ(n_->log, want) << c.command << " " << c.reference;
  }
  // A walk that recorded no extreme stops the acquisition and zooms nothing.
  n_->extremeFound = false;
  n_->log.clear();
  Command(32658);
  EXPECT_EQ(n_->log, (Log{"measure slot 0", "press 43/1"}));
  InstallFrameNeighbours(nullptr);
  ClearAllMeasurements(0);
}

// The Delete submenu: an item for each measurement on the screen; deleting the last one left
// also clears the measurement area, deleting one of several does not.
TEST_F(ViewCommands, TheDeleteItemsFollowTheMeasurementsAndTheLastOneClearsTheArea) {
  PlaceVppOnChannelOne();
  AddMeasurementSlot(-1);
  ASSERT_EQ(MeasurementSlotCount(), 2);
  struct sCase {
    UINT command;
    bool enabled;
  };
  // Each command stands for one slot, beginning with 32534 for slot 0. With two measurements only
  // the first two items are available.
  for (const sCase& c : {sCase{32534, true}, sCase{32535, true}, sCase{32536, false},
                         sCase{32537, false}, sCase{32649, false}})
    EXPECT_EQ(State(c.command).enabled, c.enabled) << c.command;
  n_->log.clear();
  // The second of two goes first. The log stays empty because one measurement is left and the area
  // is still needed.
  Command(32535);
  EXPECT_EQ(MeasurementSlotCount(), 1);
  EXPECT_TRUE(n_->log.empty());
  EXPECT_FALSE(State(32535).enabled);
  Command(32534);
  EXPECT_EQ(MeasurementSlotCount(), 0);
  // Only this last deletion presses 35/0, which clears the area.
  EXPECT_EQ(n_->log, (Log{"press 35/0"}));
  EXPECT_FALSE(State(32534).enabled);
}

// Customize loads the measurement into the settings (the serial data settings follow it) and
// asks for its sources; whatever the user does in the dialog to the fixed clock mode goes back,
// after OK as after Cancel. A serial Data TIE measurement opens the serial data dialog instead.
TEST_F(ViewCommands, CustomizeLoadsTheSlotAndGivesTheFixedClockModeBack) {
  PlaceVppOnChannelOne();
  InstallFrameNeighbours(std::make_unique<cClickedSlot>());
  constexpr int32_t kMeasureGroup = 35, kFixedClock = 129, kSourceMode = 18;
  constexpr int32_t kLowSpeedDecode = 135, kSourceDialog = 185;
  const int32_t fixedClock = GetControlInt(kMeasureGroup, kFixedClock);
  // Tells whether a control of the measurement group is marked for refresh. An id that is not in
  // the group answers false.
  const auto refreshing = [](int32_t id) {
    int32_t count = 0;
    const sControlSlot* slots = GetGroupSlots(kMeasureGroup, &count);
    for (int32_t i = 0; i < count; ++i)
      if (slots[i].control && slots[i].control->id == id) return slots[i].refresh != 0;
    return false;
  };
  for (const int32_t answer : {IDOK, IDCANCEL}) {
    bool serialRefreshed = false;
    // This plays the user inside the open dialog: it notes whether the serial data settings were
    // already marked for refresh, then flips the fixed clock mode so that the command has
    // something to undo.
    n_->whileOpen = [&](int32_t) {
      serialRefreshed = refreshing(kLowSpeedDecode);
      SetControlIntById(kMeasureGroup, kFixedClock, fixedClock == 0 ? 1 : 0);
    };
    n_->answer = answer;
    n_->log.clear();
    Command(32646);
    EXPECT_EQ(n_->log, (Log{"open " + std::to_string(kSourceDialog) + " mode 0"})) << answer;
    EXPECT_TRUE(serialRefreshed) << answer;
    // The mode must be back at its original value for both answers, so the restore may not depend
    // on how the dialog ended.
    EXPECT_EQ(GetControlInt(kMeasureGroup, kFixedClock), fixedClock) << answer;
    // Customizing must not leave a second measurement behind.
    EXPECT_EQ(MeasurementSlotCount(), 1) << answer;
  }
  // The function refers to a variable of the finished loop pass, so it has to be removed before
  // another dialog opens.
  n_->whileOpen = nullptr;
  ClearAllMeasurements(0);
  constexpr int32_t kDataTie = 154, kSerialSourceMode = 2;
  g_MeasurementSettings.current.kind = kDataTie;
  AddMeasurementSlot(-1);
  // The serial source mode as a serial data wizard leaves it (the choice is not offered here).
  sControl* mode = FindControl(kMeasureGroup, kSourceMode);
  // Expectations are used here instead of assertions, so that a failure still reaches the clean-up
  // at the end of the test.
  EXPECT_EQ(MeasurementSlotCount(), 1) << "no Data TIE measurement";
  EXPECT_NE(mode, nullptr);
  if (MeasurementSlotCount() == 1 && mode) {
    // The current value is written directly, past the check of the allowed choices, so the old
    // value has to be put back the same way.
    const int32_t modeBefore = *mode->value->oneofn.current;
    *mode->value->oneofn.current = kSerialSourceMode;
    n_->log.clear();
    Command(32646);
    EXPECT_EQ(n_->log, (Log{"open 828 mode 1"}));
    *mode->value->oneofn.current = modeBefore;
  }
  InstallFrameNeighbours(nullptr);
  ClearAllMeasurements(0);
}

// ---- undo default setup, calibration, dialogs by index

TEST_F(ViewCommands, UndoDefaultSetupBringsTheMaskBackOnceAndRecallsEachTime) {
  ASSERT_TRUE(plat::vfs::CreateDirectories("C:\\scope\\temp"));
  ASSERT_TRUE(plat::vfs::ReplaceFileContents(kUndoMaskPath, "undo mask"));
  ASSERT_TRUE(plat::vfs::ReplaceFileContents(kCurrentMaskPath, "default mask"));
  // The current mask starts read-only, so the command must be able to replace such a file and
  // leave the new one read-only too.
  ASSERT_TRUE(plat::vfs::SetFileAttributes(kCurrentMaskPath, FILE_ATTRIBUTE_READONLY));
  Command(32503);
  // The reload is requested before the recall. It depends on the undo file being there, which is
  // why the second run below has no such line.
  EXPECT_EQ(n_->log, (Log{"mask reload", "close all", "recall undo"}));
  EXPECT_FALSE(plat::vfs::Exists(kUndoMaskPath));
  // The standard file stream does not know the instrument's drive paths, so the path is turned
  // into one of the host.
  std::ifstream current(plat::vfs::ToHostPath(kCurrentMaskPath));
  std::string text;
  std::getline(current, text);
  EXPECT_EQ(text, "undo mask");
  EXPECT_TRUE(plat::vfs::GetFileAttributes(kCurrentMaskPath) & FILE_ATTRIBUTE_READONLY);
  n_->log.clear();
  Command(32503);
  EXPECT_EQ(n_->log, (Log{"close all", "recall undo"}));
}

TEST_F(ViewCommands, CalibrationPutsThePanelsAndLabelsBackOnEveryEnding) {
  for (int32_t delayed : {0, 1}) {
    for (bool fails : {false, true}) {
      Set(kGroupTimebase, 2, delayed);
      Set(kGroupDisplay, 23, 1);
      n_->log.clear();
      // The fake throws only after it has logged the opening, so the expected log is the same
      // whether the dialog fails or not.
      n_->throwOn = fails ? 213 : -1;
      int32_t labelsDuring = -1;
      try {
        // The bracket lives inside the try block, so its destructor restores the panels and labels
        // while the exception unwinds, before the handler runs.
        const cModalServiceBracket bracket;
        labelsDuring = GetControlInt(kGroupDisplay, 23);
        ViewNeighbours().OpenDialog(213, 0);
      } catch (const std::runtime_error&) {
      }
      Log want = {"close all", "close 554", "close 139", "close 140", "close 291",
                  "open 213 mode 0", "open 554 mode 3", "open 139 mode 3", "open 140 mode 3"};
      // Panel 291 is closed in every case but comes back only when the delayed time base is on.
      if (delayed) want.push_back("open 291 mode 3");
      EXPECT_EQ(n_->log, want) << delayed << fails;
      EXPECT_EQ(labelsDuring, 0);
      EXPECT_EQ(GetControlInt(kGroupDisplay, 23), 1) << delayed << fails;
    }
  }
  // The last pass leaves the failure switched on, so it is cleared before the next command.
  n_->throwOn = -1;
  n_->log.clear();
  Command(32440);
  // The command also closes and reopens the panels, so the opening of dialog 212 is looked for
  // among the other lines.
  EXPECT_NE(std::find(n_->log.begin(), n_->log.end(), "open 212 mode 0"), n_->log.end());
}

TEST_F(ViewCommands, DialogCommandsByIndexStayInsideTheirTable) {
  EXPECT_TRUE(RunDialogCommand(0));
  EXPECT_EQ(n_->log, (Log{"close all"}));
  // Values below and far above the table are refused, and so are 41, 43 and 45. A refusal answers
  // false and asks nothing of the neighbours.
  for (int32_t bad : {-1, 41, 43, 45, 1000}) {
    n_->log.clear();
    EXPECT_FALSE(RunDialogCommand(bad)) << bad;
    EXPECT_TRUE(n_->log.empty()) << bad;
  }
  n_->log.clear();
  EXPECT_TRUE(RunDialogCommand(2));
  EXPECT_EQ(n_->log, (Log{"open 188 mode 1"}));
  // Entry 11 (the remote keyword FUNC2) opens the math dialog on Function 2.
  n_->log.clear();
  EXPECT_TRUE(RunDialogCommand(11));
  EXPECT_EQ(n_->log, (Log{"open 128 mode 1", "select 128 1"}));
  n_->log.clear();
  EXPECT_TRUE(RunDialogCommand(kDialogCommandAll));
  // The command for all dialogs is checked by its members and not by the full log, so their order
  // is left free. Dialog 510 must not be among them.
  for (const char* opened : {"open 188 mode 1", "open 124 mode 1", "open 126 mode 1", "open 25731 mode 1"})
    EXPECT_NE(std::find(n_->log.begin(), n_->log.end(), opened), n_->log.end()) << opened;
  EXPECT_EQ(std::find(n_->log.begin(), n_->log.end(), "open 510 mode 1"), n_->log.end());
}

// ---- help

TEST(HelpMapping, RequestsBecomeTheViewersCommands) {
  struct sCase {
    UINT command, mapped;
  };
  const POINT cursor{100, 200};
  // The last two rows, 2 and 9, have no mapping of their own and pass through unchanged.
  for (const sCase& c : {sCase{1, 15}, sCase{3, 1}, sCase{8, 14}, sCase{10, 16}, sCase{11, 0},
                         sCase{12, 17}, sCase{2, 2}, sCase{9, 9}}) {
    sHelpPopup popup;
    EXPECT_EQ(MapHelpCommand(77, c.command, cursor, true, &popup), c.mapped) << c.command;
  }
  sHelpPopup popup;
  // Request 8 becomes a pop-up, so the structure must carry the context id and take its point from
  // the cursor.
  MapHelpCommand(77, 8, cursor, true, &popup);
  EXPECT_EQ(popup.size, 52);
  EXPECT_EQ(popup.contextId, 77u);
  EXPECT_EQ(popup.point.x, 100);
  EXPECT_EQ(popup.point.y, 200);
  EXPECT_EQ(popup.foreground, -1);
  EXPECT_EQ(popup.margins.left, 4);
  EXPECT_EQ(popup.font, "Arial,10,,");
  // The flag turns the same request from 15 into 1.
  EXPECT_EQ(MapHelpCommand(77, 1, cursor, false, &popup), 1u) << "without help: the contents";
}

TEST(HelpMapping, PopupsStayOnTheMonitor) {
  const RECT monitor{0, 0, 640, 480};
  // In the middle: centred under the point.
  RECT r = PlaceHelpPopup(POINT{300, 100}, SIZE{206, 59}, monitor, 13);
  // Of the width of 206, 6 pixels do not count for the centring: 300 - (206 - 6) / 2 = 200. The
  // top lies 4 pixels above the point, at 96, and the bottom at 96 + 59 = 155.
  EXPECT_EQ(r.left, 200);
  EXPECT_EQ(r.top, 96);
  EXPECT_EQ(r.right, 406);
  EXPECT_EQ(r.bottom, 155);
  // At the right edge: shifted left so that it ends at the edge.
  r = PlaceHelpPopup(POINT{630, 100}, SIZE{206, 59}, monitor, 13);
  // The same 6 pixels may reach past the monitor: the right side ends at 646 and the width stays
  // 206, so the left side moves to 440.
  EXPECT_EQ(r.right - 6, 640);
  EXPECT_EQ(r.right - r.left, 206);
  // Wider than the monitor: the monitor's width and one more line.
  r = PlaceHelpPopup(POINT{320, 100}, SIZE{806, 59}, monitor, 13);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.right, 646);
  // This comes to 168, which is the top at 96 plus the height of 59 and one more line of 13.
  EXPECT_EQ(r.bottom, 100 + 59 - 9 + 13 + 5);
  // Below the bottom: moved up.
  r = PlaceHelpPopup(POINT{300, 470}, SIZE{206, 59}, monitor, 13);
  // Vertically 5 pixels may reach past the monitor, so the bottom ends at 485.
  EXPECT_EQ(r.bottom - 5, 480);
}

TEST(HelpMapping, HelpFilesStandForFoldersAndPopupsReadTheirTexts) {
  // The folder takes the name of the help file without its extension. A name with another
  // extension, or an empty one, gives an empty result.
  EXPECT_EQ(HelpFolderOf("C:\\scope\\bin\\corvane7125x.chm"), "C:\\scope\\help\\corvane7125x\\");
  EXPECT_EQ(HelpFolderOf("C:\\scope\\bin\\notes.txt"), "");
  EXPECT_EQ(HelpFolderOf(""), "");
  // The number must match the whole key at the start of a line: 2 must not be found inside
  // "12=Twelve". The line ending is not part of the text.
  EXPECT_EQ(HelpPopupText("1=Run\r\n12=Twelve\r\n2=Two\n", 2), "Two");
  EXPECT_EQ(HelpPopupText("1=Run\r\n12=Twelve\r\n", 12), "Twelve");
  // Key 1 is only the beginning of 12, so nothing is found and the text is empty.
  EXPECT_EQ(HelpPopupText("12=Twelve\n", 1), "");
}

TEST(WebPages, OnlyHttpsAddressesAndHelpFilesGoToTheOpener) {
  struct sCase {
    const char* address;
    bool ok;
  };
  // The scheme may be in any case, but a host must follow it directly, and neither a space nor a
  // leading dash is accepted.
  for (const sCase& c : {sCase{"https://example.com/notes", true}, sCase{"HTTPS://example.com", true},
                         sCase{"http://example.com", false}, sCase{"https://", false},
                         sCase{"https:///etc/passwd", false}, sCase{"file:///etc/passwd", false},
                         sCase{"https://a b", false}, sCase{"-https://x", false}, sCase{"", false}})
    EXPECT_EQ(IsOpenableAddress(c.address), c.ok) << c.address;
  // The path must name something below the help folder, in any case of letters. Parent steps, an
  // empty part between two backslashes and the bare folder itself are refused.
  for (const sCase& c : {sCase{"C:\\scope\\help\\x\\index.html", true},
                         sCase{"c:\\SCOPE\\help\\x\\1.html", true},
                         sCase{"C:\\scope\\help\\..\\setups\\a.set", false},
                         sCase{"C:\\scope\\help\\x\\..\\..\\y", false},
                         sCase{"C:\\scope\\help\\", false}, sCase{"C:\\scope\\bin\\a.html", false},
                         sCase{"C:\\scope\\help\\x\\\\y", false}})
    EXPECT_EQ(IsHelpFolderPath(c.address), c.ok) << c.address;
}

TEST_F(ViewCommands, HelpAndPagesGoThroughTheOpenerOrSayWhyNot) {
  ASSERT_TRUE(OpenHelpFile("C:\\scope\\help\\x\\index.html"));
  ASSERT_EQ(n_->log.size(), 1u);
  // The path handed to the opener begins with a slash, so it has already been turned into a host
  // path.
  EXPECT_EQ(n_->log[0].rfind("start open /", 0), 0u) << n_->log[0];
  EXPECT_NE(n_->log[0].find("index.html"), std::string::npos);
  n_->log.clear();
  // A file outside the help folder and a plain http address are both refused through the return
  // value alone; the log shows neither a program start nor a message box.
  EXPECT_FALSE(OpenHelpFile("C:\\scope\\setups\\setup1.set"));
  EXPECT_NE(OpenWebPage("http://127.0.0.1/Create.asp", nullptr), 0);
  EXPECT_TRUE(n_->log.empty());
  OpenReleaseNotes();
  EXPECT_EQ(n_->log, (Log{"box Web Page Not Found: Lumetra's was not able to open the release notes at"}));
  n_->log.clear();
  Command(32573);
  EXPECT_EQ(n_->log, (Log{"box Insert a Page: Lumetra's Vuduruduvu Vevavuvu could not be opened."}));
}

// ---- the picture of an open menu

// The open pop-up as the screen shows it, as a PNG with its check sum; VANTOR_DUMP_MENUS=<prefix>
// writes it to <prefix><name>.png for a look.
struct sMenuPicture {
  // The size stays 0 when no picture could be taken, and tests check for that before they look at
  // the pixels.
  size_t size = 0;
  uLong crc = 0;
  std::vector<uint8_t> png;
};
// The tracking hook is a plain function without room for a result, so the picture is passed back
// through this variable.
sMenuPicture g_picture;

// Runs while the menu is open, which is the only time its window can be captured.
void TakeMenuPicture(HWND popup) {
  g_picture = {};
  RECT r{};
  ui::GetWindowRect(popup, &r);
  // The pop-up is painted at once, as otherwise the composed screen could lack its latest content.
  ui::UpdateWindow(popup);
  const std::unique_ptr<gfx::Surface> screen = ui::ComposeWindows();
  const int w = r.right - r.left, h = r.bottom - r.top;
  if (screen && w > 0 && h > 0) {
    const std::unique_ptr<gfx::Surface> pixels = gfx::Surface::Create(w, h);
    // The picture is cut from the composed screen and not from the window alone, so it shows what
    // the user would see there.
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) pixels->SetPixel(x, y, screen->GetPixel(r.left + x, r.top + y));
    g_picture.png = gfx::EncodePng(*pixels);
    g_picture.size = g_picture.png.size();
    g_picture.crc = crc32(0, g_picture.png.data(), static_cast<uInt>(g_picture.size));
  }
  // The menu is ended even when nothing was captured; otherwise the tracking would go on waiting
  // for input and the test would hang.
  ui::EndMenu();
}

sMenuPicture OpenMenuPicture(CMainFrame& frame, int32_t resource, const char* name) {
  ui::SetMenuTrackingHook(TakeMenuPicture);
  // The call returns once the hook has ended the menu, so the picture is complete by the next
  // line. The hook is removed again so that later menus are not closed by it.
  frame.TrackContextMenu(100, 100, resource, HWND());
  ui::SetMenuTrackingHook(nullptr);
  if (const char* dump = std::getenv("VANTOR_DUMP_MENUS")) {
    if (FILE* f = std::fopen((std::string(dump) + name + ".png").c_str(), "wb")) {
      std::fwrite(g_picture.png.data(), 1, g_picture.png.size(), f);
      std::fclose(f);
    }
  }
  return g_picture;
}

// The measurement's menu is titled with its name, emphasised in the colour of its first source:
// channel 1's pixels show in the title row only, and a measurement on channel 2 takes its colour.
TEST_F(ViewCommands, TheMeasurementMenusTitleShowsInItsSourcesColour) {
  frame_->SetUiMode(UI_GRAPHICAL);
  Pump();
  InstallFrameNeighbours(std::make_unique<cClickedSlot>());
  // Counts the pixels that match a palette colour exactly and gives the last row that has one.
  // Rows are visited from top to bottom, so the last match is the lowest; -1 means none, also when
  // the picture cannot be decoded.
  auto countOf = [](const std::vector<uint8_t>& png, int32_t index) {
    const std::unique_ptr<gfx::Surface> picture = gfx::DecodePng(png);
    const RgbColour c = g_ScopePalette.GetColor(index);
    const COLORREF want = RGB(RgbRed(c), RgbGreen(c), RgbBlue(c));
    int32_t count = 0, lowest = -1;
    for (int y = 0; picture && y < picture->Height(); ++y)
      for (int x = 0; x < picture->Width(); ++x)
        if (picture->GetPixel(x, y) == want) {
          ++count;
          lowest = y;
        }
    return std::pair<int32_t, int32_t>{count, lowest};
  };
  struct sCase {
    // Each row swaps the two colours, so a title that always used one channel's colour would fail
    // in the other row.
    int32_t source, colour, other;
  } cases[] = {{0, 21, 22}, {1, 22, 21}};
  for (const sCase& c : cases) {
    ClearAllMeasurements(0);
    g_MeasurementSettings.current.kind = 34;
    g_MeasurementSettings.current.source1 = c.source;
    g_MeasurementSettings.current.source2 = c.source;
    AddMeasurementSlot(-1);
    ASSERT_EQ(MeasurementSlotCount(), 1);
    ui::SetMenuTrackingHook(TakeMenuPicture);
    frame_->TrackNamedContextMenu(100, 100, "Specific Meas", 2302, 0);
    ui::SetMenuTrackingHook(nullptr);
    ASSERT_GT(g_picture.size, 0u) << c.source;
    const auto [count, lowest] = countOf(g_picture.png, c.colour);
    // The count guards the next check, which a colour that never appears would also pass with its
    // -1.
    EXPECT_GT(count, 20) << c.source << ": the title's letters";
    EXPECT_LT(lowest, 24) << c.source << ": only in the first item";
    EXPECT_EQ(countOf(g_picture.png, c.other).first, 0) << c.source;
  }
  InstallFrameNeighbours(nullptr);
  ClearAllMeasurements(0);
}

// The dialogs menu opened with translucent dialogs and a 5 s time-out: the check marks follow the
// settings (the resource marks "Opaque"), golden.
TEST_F(ViewCommands, AnOpenMenuShowsTheCheckMarksOfTheSettings) {
  frame_->SetUiMode(UI_GRAPHICAL);
  Pump();
  // These two settings stay fixed, so the two pictures differ only in the setting that is changed
  // between them.
  Set(kGroupPreferences, 1, 1);
  Set(kGroupPreferences, 2, 1);
  Set(kGroupPreferences, 0, 0);
  const sMenuPicture opaque = OpenMenuPicture(*frame_, 648, "dialogs-opaque");
  Set(kGroupPreferences, 0, 1);
  const sMenuPicture translucent = OpenMenuPicture(*frame_, 648, "dialogs-translucent");
  ASSERT_GT(opaque.size, 0u);
  EXPECT_NE(opaque.crc, translucent.crc) << "the check mark moved";
  // The golden values depend on each pixel and on the PNG compression, so a change of font,
  // colour, layout or encoder alters them even when the check marks are right.
  EXPECT_EQ(translucent.size, 1259u);
  EXPECT_EQ(translucent.crc, 3807415557u);
}

// ---- screen images, the clipboard and the view's timers

// A capture of a plain colour, with the options the test gives.
class cTimerImageNeighbours final : public cScreenImageNeighbours {
 public:
  // Only the image format is chosen, as BMP; any other option answers 0.
  int32_t Option(int32_t id) override { return id == kImageFormatId ? kFormatBmp : 0; }
  bool CaptureScreen(sCaptureContext& context, bool) override {
    context.Resize(32, 16);
    // With all bytes equal the picture is the same grey in any channel order, so a test can expect
    // 90 for red, green and blue.
    std::fill(context.pixels.begin(), context.pixels.end(), uint8_t{90});
    return true;
  }
};

// Adds a fake screen capture, the image converter and a target path to the command fixture. They
// are set up after the base fixture and removed before it.
class ViewImageCommands : public ViewCommands {
 protected:
  void SetUp() override {
    ViewCommands::SetUp();
    InstallScreenImageNeighbours(std::make_unique<cTimerImageNeighbours>());
    RegisterImageConverter();
    // The folder has to exist before a picture can be saved into it.
    plat::vfs::CreateDirectories("C:\\scope\\data");
    SetSaveScreenPath("C:\\scope\\data\\menu.bmp");
  }
  void TearDown() override {
    InstallScreenImageNeighbours(nullptr);
    // The converter was registered as a module in SetUp, and it would stay registered for later
    // tests if it were not removed here.
    plat::module::Unregister("GFFLib.dll");
    ViewCommands::TearDown();
  }
  // The pointer's display count now (ShowCursor answers the count after its change).
  static int PointerCount() {
    // The count can be read only by changing it: from 0, showing answers 1 and the subtraction
    // gives 0 back; the hide that follows then undoes the change.
    const int count = ui::ShowCursor(TRUE) - 1;
    ui::ShowCursor(FALSE);
    return count;
  }
};

TEST_F(ViewImageCommands, SaveScreenWithOkSavesASecondLaterWithThePointerHiddenMeanwhile) {
  // With the virtual clock the delay passes without waiting, and the test can stop one millisecond
  // before the save.
  plat::clock::VirtualClock clock;
  const int shown = PointerCount();
  n_->answer = IDCANCEL;
  Command(32504);
  // Two seconds are twice the delay, so a save started despite the Cancel would have happened by
  // now.
  ui::testkit::AdvanceAndPump(clock, 2000);
  EXPECT_FALSE(plat::vfs::Exists(SaveScreenPath()));
  EXPECT_EQ(PointerCount(), shown);

  n_->answer = IDOK;
  Command(32504);
  EXPECT_EQ(PointerCount(), shown - 1);
  // The file must be missing after 999 ms and present after one more, which fixes the delay at
  // exactly one second.
  ui::testkit::AdvanceAndPump(clock, 999);
  EXPECT_FALSE(plat::vfs::Exists(SaveScreenPath()));
  ui::testkit::AdvanceAndPump(clock, 1);
  EXPECT_TRUE(plat::vfs::Exists(SaveScreenPath()));
  // The pointer returns together with the save; a count left lower would keep it hidden for good.
  EXPECT_EQ(PointerCount(), shown);
}

TEST_F(ViewImageCommands, CopyPutsTheCaptureOnTheClipboard) {
  Command(kEditCopyCommand);
  std::unique_ptr<gfx::Surface> copied = ui::GetClipboardImage();
  ASSERT_NE(copied, nullptr);
  EXPECT_EQ(copied->Width(), 32);
  EXPECT_EQ(copied->Height(), 16);
  // One pixel is enough, as the captured picture has a single colour.
  EXPECT_EQ(copied->GetPixel(5, 5), RGB(90, 90, 90));
  // A successful copy also tells the user so: message 89 must be the first active one.
  EXPECT_EQ(ActiveUserMessages().empty() ? 0 : ActiveUserMessages().front(), 89);
}

}  // namespace view_commands_test
