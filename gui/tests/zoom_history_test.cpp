// The zoom history over test records of the groups it reads and writes, with the signals, the
// screen conversions and the question box of a small stand-in world: request sequences to
// position and mask, the settings a zoom writes and an undo puts back, and the refusals that
// change nothing.
#include "gui/zoom_history.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "gui/tests/dialog_test_kit.h"
#include "settings/control.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"

namespace zoom_history_test {

using dialog_test::TestGroup;

// Drives the zoom history with zoom, undo and redo requests and compares the control values and
// the history's position and mask afterwards. The fixture installs one record group for each
// settings group involved and a World that answers questions about signals, screen positions and
// acquisition with fixed or adjustable values. Requests go through ZoomDisplay, mostly by way of
// the Zoom, Undo and Redo helpers, and their effects are read back from the records. Groups and
// World have to be in place before the first request. The tests that loop over cases start a new
// history for each case where an earlier request would shift the position.
constexpr int32_t kChannel1 = 0, kFunction1 = 44;
// Pixels to values (whole numbers, as the test records hold): x 1000 per column; y 100 per row
// above row 240.
constexpr double kSecondsPerPixel = 1000;
constexpr double kVoltsPerRow = 100;
// Rows count downwards and values upwards, so row 50 is (240 - 50) * 100 = 19000 and row 250 is
// -1000.
constexpr int32_t kCentreRow = 240;
constexpr int32_t kBig = 2000000000;

// Channel 1 shown, everything else off; function 1 (an FFT) has its own axis when shown.
class World final : public cZoomNeighbours {
 public:
  bool ChannelInstalled(int32_t id) override { return id == 0 || id == 1; }
  bool IsKind5Or6(int32_t) override { return false; }
  bool IsDisplayed(int32_t id) override { return displayed.count(id) != 0; }
  int32_t GridOf(int32_t) override { return 0; }
  bool IsSourceOfDisplayedFunction(int32_t) override { return false; }
  // Takes the function's index, not its signal number: function 1 is index 0 here but signal 44 in
  // the displayed set.
  bool FuncHasOwnHorizScale(int32_t f) override { return f == 0; }
  double ScreenXToValue(int32_t, int32_t, int32_t x) override { return x * kSecondsPerPixel; }
  double ScreenYToValue(int32_t, int32_t, int32_t y) override {
    return (kCentreRow - y) * kVoltsPerRow;
  }
  bool AcquisitionRunning() override { return running; }
  void PauseAcquisition() override {}
  bool AskToContinue(const char* text) override {
    // Keeps each text so that a test can check both which question came and that no second one
    // followed.
    asked.emplace_back(text);
    return answer;
  }
  std::set<int32_t> displayed{kChannel1};
  // Acquisition runs by default, and a running acquisition zooms without a question, so only a
  // test that sets this to false gets to see one.
  bool running = true;
  bool answer = true;
  std::vector<std::string> asked;
};

class ZoomHistoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The timebase: mode, delayed sweep, reference; the scale and position pairs.
    timebase_.AddChoice(0, {0, 1});
    timebase_.AddChoice(2, {0, 1});
    timebase_.AddChoice(3, {1, 0, 2});
    for (int32_t id : {4, 5, 6, 7, 9, 10, 11, 12}) timebase_.AddContinuous(id, -kBig, kBig, 500, 0);
    // Channel 1: scale, offset, the two trigger levels; the external trigger level.
    for (int32_t id : {3, 4, 17, 20}) channel_.AddContinuous(id, -kBig, kBig, 1000 + id, 0);
    trigger_.AddContinuous(104, -kBig, kBig, 7, 0);
    // The display: grids, persistence, mode.
    display_.AddChoice(2, {1, 2, 4});
    display_.AddChoice(6, {0, 1, 2, 3, 4, 5});
    display_.AddChoice(7, {0, 1});
    // Functions 1 and 2: vertical scale and offset, horizontal scale and position, the modes.
    for (TestGroup* f : {&function1_, &function2_}) {
      for (int32_t id : {6, 7, 8, 9}) f->AddContinuous(id, -kBig, kBig, 300 + id, 0);
      f->AddChoice(16, {0, 1});
      f->AddChoice(18, {0, 1});
    }
    for (TestGroup* g : {&timebase_, &channel_, &trigger_, &display_, &function1_, &function2_})
      g->Install();
    auto world = std::make_unique<World>();
    // The raw pointer is kept because ownership moves to the installed neighbours; it is valid
    // until TearDown installs null.
    world_ = world.get();
    InstallZoomNeighbours(std::move(world));
    history_ = std::make_unique<cZoomHistory>();
    // Reference 1 places the position in the middle of the zoomed range; the rectangle test sets
    // the other two itself.
    SetControlValueById(kGroupTimebase, kReference, 1);
  }
  void TearDown() override { InstallZoomNeighbours(nullptr); }

  int32_t Zoom(RECT r = RECT{100, 50, 300, 250}) {
    // The same rectangle serves as zoom area and box, and the scale of 0.0 leaves the rectangles
    // to decide the result.
    return history_->ZoomDisplay(kZoomAction, kZoomAllSignals, &r, &r, 0.0, 0.0, 0);
  }
  int32_t Undo() { return history_->ZoomDisplay(kUndoZoomAction, kZoomAllSignals, nullptr, nullptr, 0, 0, 0); }
  int32_t Redo() { return history_->ZoomDisplay(kRedoZoomAction, kZoomAllSignals, nullptr, nullptr, 0, 0, 0); }
  static double Value(int32_t group, int32_t id) { return GetControlDouble(group, id); }
  // The main window's pair of the current timebase mode.
  static bool OtherMode() { return GetControlInt(kGroupTimebase, kMode) != 0; }
  // Mode 0 uses records 9 and 10, any other mode 11 and 12, so the tests read the right pair
  // whatever mode is set.
  static double TimebaseScale() { return Value(kGroupTimebase, OtherMode() ? 11 : kMainScale); }
  static double TimebasePosition() {
    return Value(kGroupTimebase, OtherMode() ? 12 : kMainPosition);
  }

  static constexpr int32_t kMode = 0, kReference = 3, kMainScale = 9, kMainPosition = 10;
  TestGroup timebase_{kGroupTimebase};
  TestGroup channel_{ChannelGroup(0)};
  TestGroup trigger_{kGroupTrigger};
  TestGroup display_{kGroupDisplay};
  TestGroup function1_{FunctionGroup(0)};
  TestGroup function2_{FunctionGroup(1)};
  World* world_ = nullptr;
  std::unique_ptr<cZoomHistory> history_;
};

TEST_F(ZoomHistoryTest, RequestSequencesGiveTheirPositionAndMask) {
  const struct {
    const char* sequence;  // z zoom, u undo, r redo
    // Bit 0 of the mask says that an undo is possible, bit 1 a redo. In "zzuz" the last zoom takes
    // the place of the undone one and leaves 1; in "zzzuuz" the third entry survives behind it,
    // giving 3. Position stops at 10: an eleventh zoom is still accepted, but only ten undos can
    // follow.
    int32_t position, mask;
    std::string accepted;  // 1 acted, 0 refused, per request
  } cases[] = {
      {"zzuz", 2, 1, "1111"},
      {"zzzuuz", 2, 3, "111111"},
      {"zzzuuzr", 3, 1, "1111111"},
      {"zzzzzzzzzzz", 10, 1, "11111111111"},
      {"zzzzzzzzzzzuuuuuuuuuu", 0, 2, "111111111111111111111"},
      {"zzzzzzzzzzzuuuuuuuuuuu", 0, 2, "1111111111111111111110"},
      {"u", 0, 0, "0"},
      {"r", 0, 0, "0"},
      {"zr", 1, 1, "10"},
      {"zuru", 0, 2, "1111"},
      {"zzuu", 0, 2, "1111"},
      {"zzuur", 1, 3, "11111"},
  };
  for (const auto& c : cases) {
    // A new history for each sequence, as position and mask would otherwise carry over; the
    // control values do carry over, which does not matter here.
    history_ = std::make_unique<cZoomHistory>();
    std::string accepted;
    for (const char* s = c.sequence; *s; ++s)
      accepted += std::to_string(*s == 'z' ? Zoom() : *s == 'u' ? Undo() : Redo());
    EXPECT_EQ(accepted, c.accepted) << c.sequence;
    EXPECT_EQ(history_->Position(), c.position) << c.sequence;
    EXPECT_EQ(history_->Mask(), c.mask) << c.sequence;
    EXPECT_EQ(history_->CanUndo(), c.mask & 1) << c.sequence;
    EXPECT_EQ(history_->CanRedo(), (c.mask >> 1) & 1) << c.sequence;
  }
}

TEST_F(ZoomHistoryTest, ARectangleSetsScaleVoltsAndThePositionByTheReference) {
  const struct {
    int32_t reference;
    double position;
  } cases[] = {{0, 100000}, {2, 300000}, {1, 200000}};
  for (const auto& c : cases) {
    history_ = std::make_unique<cZoomHistory>();
    SetControlValueById(kGroupTimebase, kReference, c.reference);
    // Read before the zoom, to be compared after the undo.
    const double scale = TimebaseScale(), position = TimebasePosition();
    const double volts = Value(ChannelGroup(0), 3), offset = Value(ChannelGroup(0), 4);
    ASSERT_EQ(Zoom(), 1);
    // Ten divisions across 200 columns, eight down 200 rows (top 19000, bottom -1000).
    EXPECT_EQ(TimebaseScale(), 200 * kSecondsPerPixel * 0.1) << c.reference;
    EXPECT_EQ(TimebasePosition(), c.position) << c.reference;
    EXPECT_EQ(Value(ChannelGroup(0), 3), 20000 * 0.125) << c.reference;
    // The offset is the middle of the rows' values: (19000 + -1000) / 2 = 9000.
    EXPECT_EQ(Value(ChannelGroup(0), 4), 9000) << c.reference;
    ASSERT_EQ(Undo(), 1);
    EXPECT_EQ(TimebaseScale(), scale) << c.reference;
    EXPECT_EQ(TimebasePosition(), position) << c.reference;
    EXPECT_EQ(Value(ChannelGroup(0), 3), volts) << c.reference;
    EXPECT_EQ(Value(ChannelGroup(0), 4), offset) << c.reference;
  }
}

TEST_F(ZoomHistoryTest, RedoAppliesTheThirdZoomAgainOnTopOfTheNewOne) {
  Zoom(RECT{100, 50, 300, 250});
  Zoom(RECT{0, 0, 100, 100});
  Zoom(RECT{0, 0, 50, 100});
  Undo();
  Undo();
  // Two undos have brought the position from 3 to 1, so this zoom replaces the second entry and
  // leaves the third one valid, which is why both mask bits are set.
  Zoom(RECT{0, 0, 400, 100});
  ASSERT_EQ(history_->Mask(), 3);
  ASSERT_EQ(Redo(), 1);
  // The third zoom's rectangle: 50 columns across.
  EXPECT_EQ(TimebaseScale(), 50 * kSecondsPerPixel * 0.1);
  // The undo returns to the 400-column zoom, a scale of 40000, and not to the 10000 that was in
  // force when the third zoom was first made. The redo must therefore have saved the settings it
  // found.
  ASSERT_EQ(Undo(), 1);
  EXPECT_EQ(TimebaseScale(), 400 * kSecondsPerPixel * 0.1);
}

TEST_F(ZoomHistoryTest, TheQuestionBeforeLosingDisplayData) {
  constexpr int32_t kPersistence = 6, kDisplayMode = 7, kInfinite = 5;
  // Infinite persistence stays on for all cases, so the colour grade cases also show that its
  // question takes precedence and that only one is asked.
  SetControlValueById(kGroupDisplay, kPersistence, kInfinite);
  const struct {
    const char* name;
    bool running;
    int32_t colourGrade;
    int32_t noQuestion;
    bool answer;
    const char* asked;  // null: no question
    int32_t result;
  } cases[] = {
      {"stopped, colour grade: its question only, Cancel", false, 1, 0, false,
       "Zooming will cause color grade information to be lost.\nDo you wish to continue?", 0},
      {"stopped, colour grade, OK", false, 1, 0, true,
       "Zooming will cause color grade information to be lost.\nDo you wish to continue?", 1},
      {"stopped, infinite persistence, Cancel", false, 0, 0, false,
       "Zooming will cause infinite persistence information to be lost.\nDo you wish to "
       "continue?",
       0},
      {"running: no question", true, 1, 0, false, nullptr, 1},
      {"no-question flag", false, 1, 1, false, nullptr, 1},
  };
  for (const auto& c : cases) {
    history_ = std::make_unique<cZoomHistory>();
    SetControlValueById(kGroupDisplay, kDisplayMode, c.colourGrade);
    world_->running = c.running;
    world_->answer = c.answer;
    world_->asked.clear();
    // Taken anew for each case, since an accepted zoom before it has changed the scale.
    const double scale = TimebaseScale();
    RECT r{100, 50, 300, 250};
    EXPECT_EQ(history_->ZoomDisplay(kZoomAction, kZoomAllSignals, &r, &r, 0, 0, c.noQuestion),
              c.result)
        << c.name;
    if (c.asked) {
      ASSERT_EQ(world_->asked.size(), 1u) << c.name;
      EXPECT_EQ(world_->asked[0], c.asked) << c.name;
    } else {
      EXPECT_TRUE(world_->asked.empty()) << c.name;
    }
    // A refusal has to leave no trace: no entry to undo and no setting written.
    if (c.result == 0) {
      EXPECT_EQ(history_->Position(), 0) << c.name;
      EXPECT_EQ(history_->Mask(), 0) << c.name;
      EXPECT_EQ(TimebaseScale(), scale) << c.name;
    }
  }
}

TEST_F(ZoomHistoryTest, AZoomAtAFunctionWithItsOwnAxisChangesThatFunctionOnly) {
  world_->displayed.insert(kFunction1);
  const int32_t g = FunctionGroup(0);
  constexpr int32_t kHScale = 8, kHPosition = 9, kHMode = 18;
  SetControlValueById(g, kHMode, 0);
  // Function 2 starts in manual mode, so an undo that reset the modes of all functions would be
  // noticed below.
  SetControlValueById(FunctionGroup(1), kHMode, 1);
  const double tbScale = TimebaseScale(), tbPosition = TimebasePosition();
  const double volts = Value(ChannelGroup(0), 3);
  // No rectangles here: the scale 2e3 and the position 5e4 are given directly and arrive unchanged
  // in the function's records.
  ASSERT_EQ(history_->ZoomDisplay(kZoomAction, kFunction1, nullptr, nullptr, 2e3, 5e4, 1), 1);
  EXPECT_EQ(GetControlInt(g, kHMode), 1);
  EXPECT_EQ(Value(g, kHScale), 2e3);
  EXPECT_EQ(Value(g, kHPosition), 5e4);
  // The entry records with -1 that the timebase had no part in this zoom.
  EXPECT_EQ(history_->Entry(0).timebaseSignal, -1);
  EXPECT_EQ(TimebaseScale(), tbScale);
  EXPECT_EQ(TimebasePosition(), tbPosition);
  EXPECT_EQ(Value(ChannelGroup(0), 3), volts);
  // Undo puts the function back to automatic without scale writes, and leaves the others.
  ASSERT_EQ(Undo(), 1);
  EXPECT_EQ(GetControlInt(g, kHMode), 0);
  EXPECT_EQ(GetControlInt(FunctionGroup(1), kHMode), 1);
  EXPECT_EQ(TimebaseScale(), tbScale);
}

TEST_F(ZoomHistoryTest, UndoRestoresAManualFunctionScaleAndAlwaysTheExternalLevel) {
  world_->displayed.insert(kFunction1);
  const int32_t g = FunctionGroup(0);
  constexpr int32_t kVScale = 6, kVMode = 16, kExternalLevel = 104;
  const struct {
    int32_t mode;
  } cases[] = {{1}, {0}};
  for (const auto& c : cases) {
    history_ = std::make_unique<cZoomHistory>();
    SetControlValueById(g, kVMode, c.mode);
    const double saved = Value(g, kVScale);
    const double level = Value(kGroupTrigger, kExternalLevel);
    ASSERT_EQ(Zoom(), 1);
    EXPECT_EQ(GetControlInt(g, kVMode), 1) << c.mode;  // a rectangle makes it manual
    // Moves the level after the zoom, so the undo has a difference to put back; the zoom alone
    // need not have touched it.
    SetControlValueById(kGroupTrigger, kExternalLevel, static_cast<int32_t>(level) + 5);
    ASSERT_EQ(Undo(), 1);
    EXPECT_EQ(GetControlInt(g, kVMode), c.mode);
    // In automatic mode only the mode is checked, as the scale is promised back for a manual
    // function alone.
    if (c.mode == 1) EXPECT_EQ(Value(g, kVScale), saved);
    EXPECT_EQ(Value(kGroupTrigger, kExternalLevel), level) << c.mode;
  }
}

TEST_F(ZoomHistoryTest, BadRequestsAreRefusedWithNothingChanged) {
  RECT r{100, 50, 300, 250};
  const double scale = TimebaseScale();
  const struct {
    const char* name;
    int32_t action, signal;
    const RECT *zoom, *box;
    double scale;
  } cases[] = {
      {"no rectangle pair and scale 0", kZoomAction, kZoomAllSignals, nullptr, nullptr, 0.0},
      {"one rectangle and scale 0", kZoomAction, kZoomAllSignals, &r, nullptr, 0.0},
      {"undo at position 0", kUndoZoomAction, kZoomAllSignals, nullptr, nullptr, 0.0},
      {"redo on an invalid entry", kRedoZoomAction, kZoomAllSignals, nullptr, nullptr, 0.0},
      {"an action out of range", 3, kZoomAllSignals, &r, &r, 0.0},
      {"a signal out of range", kZoomAction, 77, &r, &r, 0.0},
  };
  for (const auto& c : cases) {
    // The last argument suppresses the question, so a 0 cannot stem from a declined one. One
    // history serves all cases, because each must leave it empty for the next.
    EXPECT_EQ(history_->ZoomDisplay(c.action, c.signal, c.zoom, c.box, c.scale, 0, 1), 0) << c.name;
    EXPECT_EQ(history_->Position(), 0) << c.name;
    EXPECT_EQ(history_->Mask(), 0) << c.name;
    EXPECT_EQ(TimebaseScale(), scale) << c.name;
  }
}

TEST_F(ZoomHistoryTest, ClearingEmptiesTheHistory) {
  Zoom();
  Zoom();
  // Leaves position 1 with an entry on either side, so Clear has both an undo and a redo to
  // remove.
  Undo();
  history_->Clear();
  EXPECT_EQ(history_->Position(), 0);
  EXPECT_EQ(history_->Mask(), 0);
  EXPECT_EQ(Redo(), 0);
}

}  // namespace zoom_history_test
