// The colour schemes and their editing, with the display settings and the board scripted.
#include "settings/colour_schemes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "settings/control.h"

namespace colour_schemes_test {

// Drives the colour schemes with everything around them scripted: the global g answers for the
// scheme, the edited colour, the display mode and the running operations, and records the board
// loads, scheme writes, captions and redraws that come back. A test sets up g and some scheme
// colours, calls the functions under test and compares the palette, the scheme table and the
// records. Loads are kept in the order of the calls, because one colour can be loaded more than
// once with different flags. The palette and the schemes are process-wide, so the fixture resets
// both before and after each test.
struct sLoad {
  int32_t index;
  RgbColour rgb;
  int32_t flag;
};

// The display settings and the board as the test scripts them.
struct sScript {
  int32_t scheme = 0;
  int32_t edit = 21;
  int32_t mode = kDisplayModeNormal;
  bool captureOption = true;
  bool captureBackground = false;
  bool bulkReset = false, defaultSetup = false, recall = false;
  bool redrawRunning = false;
  // Value 0 is allowed from the start, so after a capture the list must be back to this one entry.
  std::vector<int32_t> allowedScheme{0};
  std::vector<sLoad> loads;
  std::vector<std::pair<int32_t, int32_t>> refreshed;
  std::vector<int32_t> written;
  int updatePasses = 0, redraws = 0, queued = 0, notified = 0;
  std::string caption;
  // Points at the colour handed over by PointEditItems; writing through it edits that colour as
  // the items would.
  sHsv* editItems = nullptr;
  int32_t* gridItem = nullptr;
};
sScript g;

class ScriptedSettings : public cColourSchemeNeighbours {
 public:
  int32_t SchemeIndex() override { return g.scheme; }
  // Changes the scripted scheme too, so that a later SchemeIndex returns what was written.
  void WriteSchemeIndex(int32_t s) override {
    g.written.push_back(s);
    g.scheme = s;
  }
  void AllowSchemeValue(int32_t v, bool allowed) override {
    // Erased first, so that allowing a value twice does not list it twice.
    std::erase(g.allowedScheme, v);
    if (allowed) g.allowedScheme.push_back(v);
  }
  int32_t EditColour() override { return g.edit; }
  int32_t DisplayMode() override { return g.mode; }
  bool CaptureBackgroundOn() override { return g.captureBackground; }
  bool CaptureColoursOption() override { return g.captureOption; }
  bool BulkResetRunning() override { return g.bulkReset; }
  bool DefaultSetupRunning() override { return g.defaultSetup; }
  bool RecallRunning() override { return g.recall; }
  void RunControlUpdatePass() override { ++g.updatePasses; }
  void PointEditItems(sHsv* colour, const sHsv*) override { g.editItems = colour; }
  void PointGridIntensity(int32_t* value, const int32_t*) override { g.gridItem = value; }
  void RefreshItems(int32_t first, int32_t last) override { g.refreshed.emplace_back(first, last); }
  void SetDefaultButtonCaption(const char* c) override { g.caption = c; }
  void NotifySchemeControls() override { ++g.notified; }
  void Queue(void (*work)()) override {
    ++g.queued;
    // The work runs at once, so its effects can be checked as soon as the call returns. The
    // counter alone shows that it went through the queue.
    work();
  }
  void LoadBoardColour(int32_t index, RgbColour rgb, int32_t flag) override {
    g.loads.push_back({index, rgb, flag});
  }
  void RedrawInNewColours() override { ++g.redraws; }
  bool ScreenRedrawRunning() override { return g.redrawRunning; }
};

// The expected value uses the same conversion as the palette, so comparisons with it show that the
// right colour arrived, not that the conversion is right. The board palette test has literal RGB
// values for that.
RgbColour Rule(const sHsv& c) {
  const sPaletteEntry e = HsvToPaletteEntry(c.hue, c.saturation, c.value);
  return MakeRgb(e.red, e.green, e.blue);
}

bool Same(const sHsv& a, const sHsv& b) {
  return a.hue == b.hue && a.saturation == b.saturation && a.value == b.value;
}

class ColourSchemes : public ::testing::Test {
 protected:
  void SetUp() override {
    g = sScript{};
    // The resets come before the recorder is installed, so nothing they send can be in g when the
    // test begins.
    ResetPalette();
    ResetColourSchemes();
    InstallColourSchemeNeighbours(std::make_unique<ScriptedSettings>());
  }
  void TearDown() override {
    InstallColourSchemeNeighbours(nullptr);
    ResetColourSchemes();
    ResetPalette();
  }
  // The loads of one index, in order.
  static std::vector<sLoad> LoadsOf(int32_t index) {
    std::vector<sLoad> out;
    for (const sLoad& l : g.loads)
      if (l.index == index) out.push_back(l);
    return out;
  }
  static bool Refreshed(int32_t first, int32_t last) {
    for (auto& r : g.refreshed)
      if (r.first == first && r.second == last) return true;
    return false;
  }
};

TEST_F(ColourSchemes, ChoosingASchemeColoursThePaletteAndTheBoard) {
  *SchemeColour(2, 22) = {50, 100, 100};
  g.scheme = 2;
  ApplyColorScheme();
  // Every colour 20-66 reaches the board with flag 1; 20 (the background) keeps its colour.
  for (int32_t i = kFirstDisplayColour; i <= kLastDisplayColour; ++i) {
    const auto loads = LoadsOf(i);
    ASSERT_FALSE(loads.empty()) << i;
    EXPECT_EQ(loads[0].flag, 1) << i;
  }
  EXPECT_EQ(g_ScopePalette.GetColor(22), Rule({50, 100, 100}));
  EXPECT_EQ(LoadsOf(22)[0].rgb, Rule({50, 100, 100}));
  // The grid intensity through the queue (flag 0), the edited colour's preview and caption.
  EXPECT_EQ(g.queued, 1);
  // The grid is loaded at least twice: the loop above found flag 1 on its first load, and the
  // queued intensity comes later with flag 0, so the last load is the one to look at.
  EXPECT_EQ(LoadsOf(kGridColour).back().flag, 0);
  // The edited colour is 21 by the script's default, so the preview follows 21 although 22 is the
  // colour that was changed.
  EXPECT_EQ(g_ScopePalette.GetColor(kPreviewColour), g_ScopePalette.GetColor(21));
  EXPECT_EQ(g.caption, "Default Channel 1 Color");
  EXPECT_EQ(g.notified, 1);
  EXPECT_EQ(g.redraws, 1);
}

TEST_F(ColourSchemes, TheEditedColourPointsTheItemsAtTheUserScheme) {
  g.edit = kGridColour;
  SelectEditColor();
  // The items get the address of the scheme's own entry, not of a copy, which is why the write
  // through editItems below is already an edit of the user scheme.
  EXPECT_EQ(g.editItems, SchemeColour(kUserScheme, kGridColour));
  EXPECT_EQ(g.caption, "Default Grid Color");
  EXPECT_TRUE(Refreshed(11, 13));

  // An edit through the items reaches the palette and the preview, and the grid intensity item.
  g.editItems->value = 60;
  // Forgets the refreshes of the selection, so that the one checked below can only come from the
  // edit.
  g.refreshed.clear();
  ApplyEditedColor();
  // The edit changed only the value; hue and saturation keep the 0 of the grid's default {0, 0,
  // 35}.
  EXPECT_EQ(g_ScopePalette.GetColor(kGridColour), Rule({0, 0, 60}));
  EXPECT_EQ(g_ScopePalette.GetColor(kPreviewColour), Rule({0, 0, 60}));
  EXPECT_TRUE(Refreshed(14, 14));

  // Its default back; then every colour back.
  ResetEditedColor();
  EXPECT_TRUE(Same(*SchemeColour(kUserScheme, kGridColour), {0, 0, 35}));
  EXPECT_EQ(g_ScopePalette.GetColor(kGridColour), Rule({0, 0, 35}));
  *SchemeColour(kUserScheme, 23) = {1, 2, 3};
  // The edited colour is still the grid, so only the reset of the whole scheme can bring 23 back.
  ResetAllColors();
  EXPECT_TRUE(Same(*SchemeColour(kUserScheme, 23), {77, 100, 100}));
  EXPECT_EQ(g_ScopePalette.GetColor(23), Rule({77, 100, 100}));
}

TEST_F(ColourSchemes, AnEditColourOutsideTheListFallsBackToTheFirst) {
  g.edit = 40;  // not editable
  SelectEditColor();
  // 40 is among the display colours 20 to 66 but cannot be edited, so the items go to 21.
  EXPECT_EQ(g.editItems, SchemeColour(kUserScheme, 21));
  EXPECT_STREQ(EditableColourName(40), "");
}

TEST_F(ColourSchemes, ApplyLoadsTheCurrentSchemeWithFlagZero) {
  *SchemeColour(kUserScheme, 24) = {10, 20, 30};
  ApplyColorsToDisplay();
  EXPECT_EQ(LoadsOf(24).size(), 1u);
  // The same colour gets flag 1 when a scheme is chosen, as the first test shows.
  EXPECT_EQ(LoadsOf(24)[0].flag, 0);
  EXPECT_EQ(LoadsOf(24)[0].rgb, Rule({10, 20, 30}));
  EXPECT_EQ(g.redraws, 1);
}

TEST_F(ColourSchemes, AHueStepGoesRoundAtEitherEnd) {
  int32_t hue = 0;
  sContinuousValue value{};
  value.subtype = kSubtypeInt;
  value.current = &hue;
  // The record reaches the hue through a pointer, so assigning to hue in the loop is enough to
  // change the control's present value.
  sControlValue record(value);
  sControl control{};
  control.kind = kControlContinuous;
  control.value = &record;
  struct sCase {
    int32_t hue, step, value;
    bool relative;
  } cases[] = {{95, 10, 4, false}, {3, -5, 99, false}, {50, 10, 10, true}, {100, 0, 0, true}};
  // A step past either end goes round the 101 values 0 to 100: 95 + 10 = 105 becomes 105 - 101 =
  // 4, and 3 - 5 = -2 becomes 99. The request then holds the new hue and loses kReqStep. A step
  // that stays inside is left relative: from 50, the 10 remains a step of 10.
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.hue);
    hue = c.hue;
    sControlRequest r{};
    r.flags = kReqStep;
    r.value.i = c.step;
    ValidateHue(&control, &r);
    EXPECT_EQ(r.value.i, c.value);
    EXPECT_EQ((r.flags & kReqStep) != 0, c.relative);
  }
  // An absolute request passes as it is.
  sControlRequest absolute{};
  absolute.value.i = 150;
  ValidateHue(&control, &absolute);
  // 150 lies above 100 and still comes through, because only steps are brought into range here.
  EXPECT_EQ(absolute.value.i, 150);
  // A null control has to be accepted too.
  ValidateHue(nullptr, &absolute);
}

TEST_F(ColourSchemes, ACaptureBuildsItsSchemeOnceAndLeavesTheSchemeAsItWas) {
  EnterCaptureColors();
  ASSERT_TRUE(CaptureColorsActive());
  EXPECT_EQ(g.scheme, kCaptureScheme);
  EXPECT_EQ(g.updatePasses, 1);
  // 21, 32 and 35 are among the colours the capture sets itself; 25 below still has the user
  // scheme's colour.
  EXPECT_TRUE(Same(*SchemeColour(kCaptureScheme, 21), {10, 100, 100}));
  EXPECT_TRUE(Same(*SchemeColour(kCaptureScheme, 32), {0, 0, 100}));
  EXPECT_TRUE(Same(*SchemeColour(kCaptureScheme, 35), {0, 0, 100}));
  EXPECT_TRUE(Same(*SchemeColour(kCaptureScheme, 25), {55, 100, 100}));  // copied, not overridden
  EXPECT_NE(std::find(g.allowedScheme.begin(), g.allowedScheme.end(), 1), g.allowedScheme.end());

  // A second capture while one runs builds nothing.
  *SchemeColour(kCaptureScheme, 25) = {1, 1, 1};
  EnterCaptureColors();
  EXPECT_TRUE(Same(*SchemeColour(kCaptureScheme, 25), {1, 1, 1}));
  EXPECT_EQ(g.updatePasses, 1);

  LeaveCaptureColors();
  EXPECT_FALSE(CaptureColorsActive());
  EXPECT_EQ(g.scheme, kUserScheme);
  EXPECT_EQ(g.allowedScheme, std::vector<int32_t>{0});
  LeaveCaptureColors();  // none active: nothing
  // One write entered the capture scheme and one left it; the second enter and the second leave
  // added none.
  EXPECT_EQ(g.written.size(), 2u);
}

TEST_F(ColourSchemes, CaptureBackgroundDarkensTheResultsTextAndTheOptionGatesTheCapture) {
  g.captureBackground = true;
  EnterCaptureColors();
  // The same colour has value 100 when the capture background is off, as in the test above.
  EXPECT_EQ(SchemeColour(kCaptureScheme, 35)->value, 0);
  LeaveCaptureColors();

  // A new script also drops the writes of the first capture, so the empty list below speaks for
  // the second attempt alone.
  g = sScript{};
  g.captureOption = false;
  EnterCaptureColors();
  EXPECT_FALSE(CaptureColorsActive());
  EXPECT_TRUE(g.written.empty());
}

TEST_F(ColourSchemes, LevelColoursFollowTheDisplayMode) {
  *SchemeColour(kUserScheme, kFirstLevelColour) = {40, 40, 40};  // the user's level 1
  g.mode = kDisplayModeVastview;
  SwitchLevelColors();
  // The Vastview version replaces the levels; they go to the board with flag 1.
  EXPECT_TRUE(Same(*SchemeColour(kUserScheme, kFirstLevelColour), {33, 75, 75}));
  for (int32_t k = 0; k < kLevelColourCount; ++k) {
    ASSERT_EQ(LoadsOf(kFirstLevelColour + k).size(), 1u);
    EXPECT_EQ(LoadsOf(kFirstLevelColour + k)[0].flag, 1);
  }
  *SchemeColour(kUserScheme, kFirstLevelColour + 1) = {70, 70, 70};  // edited in Vastview
  // Leaves only the loads made by the return to normal mode for the checks below.
  g.loads.clear();
  g.mode = kDisplayModeNormal;
  SwitchLevelColors();
  EXPECT_TRUE(Same(*SchemeColour(kUserScheme, kFirstLevelColour), {40, 40, 40}));
  // The edit made in Vastview stays with that version, so this level shows its normal colour
  // again.
  EXPECT_TRUE(Same(*SchemeColour(kUserScheme, kFirstLevelColour + 1), {65, 100, 100}));
  // In normal mode the channel colours are applied (flag 0), not the levels.
  EXPECT_TRUE(LoadsOf(kFirstLevelColour).empty());
  for (int32_t c = 21; c <= 24; ++c) {
    ASSERT_EQ(LoadsOf(c).size(), 1u);
    EXPECT_EQ(LoadsOf(c)[0].flag, 0);
  }
  // Back in Vastview the edit made there is still there.
  g.mode = kDisplayModeVastview;
  SwitchLevelColors();
  EXPECT_TRUE(Same(*SchemeColour(kUserScheme, kFirstLevelColour + 1), {70, 70, 70}));
}

TEST_F(ColourSchemes, ARefreshRequestTakesTheCurrentLevelsAsTheNormalVersion) {
  // Colour grade and normal share one version: switching between them keeps the levels.
  *SchemeColour(kUserScheme, kFirstLevelColour) = {12, 34, 56};
  g.mode = kDisplayModeColourGrade;
  SwitchLevelColors();
  EXPECT_TRUE(Same(*SchemeColour(kUserScheme, kFirstLevelColour), {12, 34, 56}));

  // In Vastview a setup recall brings new level colours; its refresh keeps them as the normal
  // version, which the return to normal mode then shows.
  g.mode = kDisplayModeVastview;
  SwitchLevelColors();
  *SchemeColour(kUserScheme, kFirstLevelColour) = {1, 2, 3};
  // Stores the levels as the normal version although the mode is Vastview. Without this call the
  // return to normal would bring back {12, 34, 56}, as the next test shows.
  RequestLevelColorRefresh(1);
  EXPECT_TRUE(Same(*SchemeColour(kUserScheme, kFirstLevelColour), {1, 2, 3}));
  g.mode = kDisplayModeNormal;
  SwitchLevelColors();
  EXPECT_TRUE(Same(*SchemeColour(kUserScheme, kFirstLevelColour), {1, 2, 3}));
}

TEST_F(ColourSchemes, WithoutARefreshTheNormalVersionIsTheOneLeftBehind) {
  *SchemeColour(kUserScheme, kFirstLevelColour) = {12, 34, 56};
  g.mode = kDisplayModeVastview;
  SwitchLevelColors();
  *SchemeColour(kUserScheme, kFirstLevelColour) = {1, 2, 3};
  g.mode = kDisplayModeNormal;
  SwitchLevelColors();
  // {12, 34, 56} was put aside on entering Vastview; {1, 2, 3} was written there without a refresh
  // and so does not reach the normal version.
  EXPECT_TRUE(Same(*SchemeColour(kUserScheme, kFirstLevelColour), {12, 34, 56}));
}

TEST_F(ColourSchemes, ColourChangesWaitForARunningRedraw) {
  g.redrawRunning = true;
  ApplyColorChanges();
  EXPECT_TRUE(ColorChangesPending());
  EXPECT_EQ(g.redraws, 0);
  g.redrawRunning = false;
  // The pending change is carried out by calling this again once the redraw has ended; the test
  // expects exactly one redraw from the two calls.
  ApplyColorChanges();
  EXPECT_FALSE(ColorChangesPending());
  EXPECT_EQ(g.redraws, 1);
}

TEST_F(ColourSchemes, TheBoardPaletteTakesTheCurrentScheme) {
  RgbColour colours[kSchemeColourCount];
  CurrentSchemeBoardColours(colours);
  EXPECT_EQ(colours[0], MakeRgb(249, 255, 0));            // entry 1: colour 21
  // The order is not simply 21 plus the index, which would give 32 here.
  EXPECT_EQ(colours[11], Rule(DefaultDisplayColour(31)));  // entry 12: the grid
  g.scheme = 2;
  *SchemeColour(2, 21) = {0, 0, 100};
  CurrentSchemeBoardColours(colours);
  // At saturation 0 the hue has no effect, and value 100 gives 255 in each component.
  EXPECT_EQ(colours[0], MakeRgb(255, 255, 255));
  g.scheme = 7;  // outside the schemes: the user's
  CurrentSchemeBoardColours(colours);
  // Scheme 2 was made white here just before, so staying with the last scheme used would not give
  // this colour.
  EXPECT_EQ(colours[0], MakeRgb(249, 255, 0));
}

}  // namespace colour_schemes_test
