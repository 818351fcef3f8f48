// The graticule drag items: the table's rows by kind, the marker rows that follow a tracked
// waveform, and grabs and moves of each kind of item on a screen whose conversions are straight
// lines (one value unit per 100 rows upwards from row 240, one microsecond per column).
#include "gui/graticule_drag.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "settings/control_db.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"
#include "settings/digital_channels.h"
#include "settings/marker_modes.h"
#include "settings/preference_records.h"
#include "settings/tests/control_test_kit.h"

namespace graticule_drag_test {

constexpr double kValuePerRow = 0.01;
constexpr int32_t kCentreRow = 240;
constexpr double kTimePerColumn = 1e-6;

class cLinearScreen final : public cGraticuleDragNeighbours {
 public:
  void GridOrigin(int32_t* x, int32_t* y) override { *x = *y = 0; }
  double YToValue(int32_t, int32_t, int32_t y) override { return (kCentreRow - y) * kValuePerRow; }
  int32_t ValueToY(int32_t, int32_t, double v) override {
    return kCentreRow - static_cast<int32_t>(std::lround(v / kValuePerRow));
  }
  double XToValue(int32_t, int32_t, int32_t x) override { return x * kTimePerColumn; }
  int32_t ValueToX(int32_t, int32_t, double v) override {
    return static_cast<int32_t>(std::lround(v / kTimePerColumn));
  }
  int32_t ReferenceY(int32_t, int32_t) override { return referenceY; }
  int32_t SignalKind(int32_t) override { return signalKind; }
  bool HorizontalReversed() override { return reversed; }
  // Two grids of 200 rows from row 40: the histogram goes to the one under the pointer.
  bool HistogramRowAtY(int32_t y, int32_t* signal, int32_t* row) override {
    *signal = kHistogramSignal;
    if (y < kFirstGridRow || y >= kFirstGridRow + 2 * kGridRows) return false;
    *row = (y - kFirstGridRow) / kGridRows;
    return true;
  }
  static constexpr int32_t kHistogramSignal = 52, kFirstGridRow = 40, kGridRows = 200;
  void OpenReadout(sControl* c, const char* title) override {
    readouts.push_back(std::to_string(c->group) + "," + std::to_string(c->id) + " " + title);
  }
  void CloseReadout() override { readouts.push_back("closed"); }
  int32_t signalKind = 0;
  int32_t referenceY = kCentreRow;
  bool reversed = false;
  std::vector<std::string> readouts;
};

class cDragOwner final : public cPreferenceRecords {
 public:
  void Changed(sControl* c, uint32_t) override {
    if (c->id == kPrefDragItem) GrabDragItem();
    if (c->id == kPrefDragPointer) MoveDragItem();
    if (c->id == kPrefDragEnd) EndDragItem();
  }
};

class GraticuleDrag : public ::testing::Test {
 protected:
  void SetUp() override {
    settings_test::StartDatabase();
    auto screen = std::make_unique<cLinearScreen>();
    screen_ = screen.get();
    InstallGraticuleDragNeighbours(std::move(screen));
    InstallPreferenceRecords(std::make_unique<cDragOwner>());
    ResetDragItem();
  }
  void TearDown() override {
    InstallPreferenceRecords(nullptr);
    InstallGraticuleDragNeighbours(nullptr);
    ResetDragItem();
  }
  static void Pointer(int32_t x, int32_t y) {
    SetControlValueById(kGroupPreferences, kPrefDragPointer,
                        static_cast<int32_t>(static_cast<uint32_t>(x) << 16 | static_cast<uint32_t>(y)));
  }
  static void Grab(int32_t item, int32_t x, int32_t y) {
    Pointer(x, y);
    SetControlValueById(kGroupPreferences, kPrefDragItem, item);
  }
  static void End() {
    SetControlValueById(kGroupPreferences, kPrefDragEnd, 1);
    SetControlValueById(kGroupPreferences, kPrefDragItem, 0);
  }
  static double Value(int32_t group, int32_t id) {
    double v = 0.0;
    GetContinuousAsDouble(FindControl(group, id), &v);
    return v;
  }
  static void SetValue(int32_t group, int32_t id, double v) { SetControlDoubleById(group, id, v); }
  cLinearScreen* screen_ = nullptr;
};

TEST_F(GraticuleDrag, TheRowsHaveTheirKindsAndReadouts) {
  struct Case {
    int32_t first, last, kind, readout;
  };
  const Case cases[] = {
      {0, 0, kDragNone, 0},          {1, 12, kDragVerticalOffset, 1},
      {13, 20, kDragHorizontalPosition, 1}, {21, 24, kDragVerticalOffset, 1},
      {25, 28, kDragHorizontalPosition, 1}, {29, 29, kDragHistogramEdge, 0},
      {30, 31, kDragMarkerX, 1},     {32, 34, kDragMarkerY, 1},
      {35, 42, kDragLevel, 1},       {43, 46, kDragMarkerX, 1},
      {47, 48, kDragMarkerY, 1},     {49, 50, kDragMarkerX, 1},
      {51, 52, kDragMarkerY, 1},     {53, 60, kDragHorizontalPosition, 1},
      {61, 61, kDragNone, 0},        {62, 93, kDragDigitalPosition, 0},
      {94, 157, kDragHorizontalPosition, 1}, {158, 161, kDragDigitalPosition, 0},
      {162, 169, kDragHorizontalPosition, 1}, {170, 181, kDragLevel, 0},
      {182, 213, kDragDigitalThreshold, 0},
  };
  for (const Case& c : cases)
    for (int32_t n = c.first; n <= c.last; ++n) {
      EXPECT_EQ(DragItemRow(n).kind, c.kind) << n;
      EXPECT_EQ(DragItemRow(n).readout, c.readout) << n;
    }
  // Codes are signal ids: channel 2's offset, function 8's position, D31's threshold, bus 4's
  // delayed position, memory 1's level.
  EXPECT_EQ(DragItemRow(2).code, 1);
  EXPECT_EQ(DragItemRow(20).code, 51);
  EXPECT_EQ(DragItemRow(213).code, 35);
  EXPECT_EQ(DragItemRow(169).code, 39);
  EXPECT_EQ(DragItemRow(178).code, 40);
  EXPECT_EQ(DragItemRow(30).code, 39000 + 400 * 20 + kMarkerSourceAId);
  // The x markers as the tracking mode picks them: the same settings as rows 30 and 31.
  EXPECT_EQ(DragItemRow(43).id, 4);
  EXPECT_EQ(DragItemRow(43).code, DragItemRow(30).code);
  EXPECT_EQ(DragItemRow(44).id, 5);
  EXPECT_EQ(DragItemRow(44).code, DragItemRow(31).code);
  EXPECT_EQ(DragItemRow(-1).kind, kDragNone);
  EXPECT_EQ(DragItemRow(214).kind, kDragNone);
}

TEST_F(GraticuleDrag, MarkerRowsFollowATrackedWaveform) {
  const int32_t plain[4] = {4, 5, 6, 7}, tracked[4] = {6, 7, 4, 5};
  struct Case {
    int32_t mode, kind;
    const int32_t* ids;
  };
  const Case cases[] = {{2, 5, tracked}, {2, 0, plain}, {0, 5, plain}};
  for (const Case& c : cases) {
    SetControlValueById(20, kMarkerModeId, c.mode, kReqSkipNotify);
    screen_->signalKind = c.kind;
    for (int32_t row = 30; row <= 33; ++row)
      EXPECT_EQ(ResolveDragItem(row).id, c.ids[row - 30]) << c.mode << " " << c.kind << " " << row;
  }
  SetControlValueById(20, kMarkerModeId, 0, kReqSkipNotify);
}

TEST_F(GraticuleDrag, ALevelFollowsThePointerWithoutAJump) {
  settings_test::Kit kit;
  kit.Double(9, 17, -10.0, 10.0, 1e-4, 0.0);
  kit.Install();  // channel 1's trigger level on row 240
  Grab(35, 50, 200);     // grabbed 40 rows above it
  EXPECT_NEAR(Value(9, 17), 0.0, 1e-9);
  Pointer(50, 190);
  EXPECT_NEAR(Value(9, 17), 0.1, 1e-6);
  Pointer(50, 230);
  EXPECT_NEAR(Value(9, 17), -0.3, 1e-6);
  End();
}

TEST_F(GraticuleDrag, AnOffsetMovesByThePointersChange) {
  SetValue(9, 4, 0.0);
  Grab(1, 50, 200);
  Pointer(50, 150);  // 50 rows up: the value under the pointer grew by 0.5
  EXPECT_NEAR(Value(9, 4), -0.5, 1e-6);
  Pointer(50, 170);
  EXPECT_NEAR(Value(9, 4), -0.3, 1e-6);
  End();
}

TEST_F(GraticuleDrag, APositionMovesByThePointersChangeReversedWhenTheWindowSaysSo) {
  settings_test::Kit kit;
  kit.Double(4, 10, -1.0, 1.0, 1e-9, 0.0);
  kit.Install();
  for (const bool reversed : {false, true}) {
    SetValue(4, 10, 0.0);
    screen_->reversed = reversed;
    Grab(53, 100, 100);
    Pointer(150, 100);
    EXPECT_NEAR(Value(4, 10), reversed ? 50e-6 : -50e-6, 1e-9) << reversed;
    End();
  }
}

TEST_F(GraticuleDrag, AFunctionOffsetDragIsMarkedAndTheEndRestoresTheMark) {
  SetControlValueById(26, 16, 0);
  Grab(5, 50, 200);
  EXPECT_EQ(GetControlInt(26, 16), 0);
  Pointer(50, 190);
  EXPECT_EQ(GetControlInt(26, 16), 1);
  End();
  EXPECT_EQ(GetControlInt(26, 16), 0);
}

TEST_F(GraticuleDrag, TheReadoutOpensForFlaggedRowsWithTheControlsName) {
  Grab(35, 50, 200);
  ASSERT_EQ(screen_->readouts.size(), 1u);
  EXPECT_EQ(screen_->readouts[0].rfind("9,17 ", 0), 0u) << screen_->readouts[0];
  End();
  screen_->readouts.clear();
  Grab(170, 50, 200);
  EXPECT_EQ(screen_->readouts, (std::vector<std::string>{"closed"}));
  End();
}

// A digital row's position (kind 7) and its serial symbols' position (kind 8) go to the lane
// nearest to the row under the pointer, kept at the distance the grab had from the lane.
TEST_F(GraticuleDrag, DigitalRowsGoToTheLaneUnderThePointer) {
  // The digital groups take writes only on a model with digital channels.
  settings_test::TestSettingsNeighbours().digitalChannels = true;
  const auto rowOf = [](int32_t lane) {
    return kCentreRow - static_cast<int32_t>(std::lround(DigitalPositionLevel(lane) / kValuePerRow));
  };
  ASSERT_NE(rowOf(0), rowOf(18)) << "the lanes have no levels";
  struct Case {
    int32_t item, group, id, from, to;
  };
  const Case cases[] = {
      {62, 14, 11, 3, 7},    // D0's position
      {93, 17, 18, 9, 0},    // D31's position
      {182, 14, 67, 18, 4},  // D0's serial symbols
      {213, 17, 74, 0, 18},  // D31's serial symbols
      {158, 13, 6, 5, 12},   // bus 1's position
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    const uint16_t result = SetControlValueById(c.group, c.id, c.from);
    ASSERT_EQ(GetControlInt(c.group, c.id), c.from) << "the setting takes no write: " << result;
    // A grab three rows below the lane's own row: the lane follows the pointer without a jump.
    screen_->referenceY = rowOf(c.from);
    Grab(c.item, 50, rowOf(c.from) + 3);
    Pointer(50, rowOf(c.to) + 3);
    EXPECT_EQ(GetControlInt(c.group, c.id), c.to);
    // Beyond the top and the bottom lanes the row stays on them.
    Pointer(50, 0);
    EXPECT_EQ(GetControlInt(c.group, c.id), 0);
    Pointer(50, 5000);
    EXPECT_EQ(GetControlInt(c.group, c.id), 18);
    End();
  }
  settings_test::TestSettingsNeighbours().digitalChannels.reset();
}

// The histogram window (row 29) moves to the grid under the pointer: the display's histogram
// signal (24, 3) and grid row (24, 4) are written with the drag flag; off the grids nothing moves.
TEST_F(GraticuleDrag, TheHistogramGoesToTheGridUnderThePointer) {
  settings_test::Kit kit;
  kit.Int(24, 3, 0, 60, 1, 0);
  kit.Int(24, 4, 0, 15, 1, 0);
  kit.Install();
  struct Case {
    int32_t y, signal, row;
  };
  const Case cases[] = {
      {300, 52, 1},  // into the second grid
      {5, 52, 1},    // above the grids: stays
      {60, 52, 0},   // back into the first
      {900, 52, 0},  // below the grids: stays
  };
  Grab(29, 50, 100);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.y);
    settings_test::Notifies().clear();
    Pointer(50, c.y);
    EXPECT_EQ(GetControlInt(24, 3), c.signal);
    EXPECT_EQ(GetControlInt(24, 4), c.row);
    for (const settings_test::NotifyRecord& r : settings_test::Notifies())
      if (r.group == 24) EXPECT_NE(r.flags & kReqNoMessage, 0u) << r.id;
  }
  End();
}

TEST_F(GraticuleDrag, NothingHappensWithoutAGrabbedItem) {
  settings_test::Kit kit;
  kit.Double(9, 17, -10.0, 10.0, 1e-4, 0.2);
  kit.Install();
  Grab(61, 50, 10);
  Pointer(50, 100);
  Grab(0, 50, 10);
  Pointer(50, 100);
  EXPECT_NEAR(Value(9, 17), 0.2, 1e-6);
  EXPECT_EQ(DragReadoutTitle(nullptr), "");
}

}  // namespace graticule_drag_test
