// A measurement icon dragged from the toolbar over a fixture grid: the probe point, the status
// line and colour of what lies under it, the drop that sends the command with its point.
#include "gui/meas_bar_drag.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/gfx_surface.h"

namespace meas_bar_drag_test {
namespace meas_bar_drag_test_local {

// Drives a measurement icon drag through press, move and release against a fake scope, and checks
// the status text, colours and commands that come out. Two tests call the geometry and recolouring
// functions directly; the others share a fixture whose fake says what lies under the icon, how
// many grids there are and whether roll mode runs. A press must come before moves and a release
// ends the drag, so each table row starts its own. The dropped source is kept globally until it is
// taken, which is why the fixture clears it first.
constexpr RECT kGrid{100, 50, 601, 451};
constexpr RECT kButton{2, 60, 42, 99};
constexpr UINT kVppCommand = 32348;
constexpr int32_t kChannel1Colour = 21;

// Answers the drag's questions from public fields that a test sets beforehand, and counts or
// records what the drag asks for. The target in under is returned for whatever point is probed, so
// a refusal that depends on position must come from the drag itself.
class cFakeDrag final : public cMeasBarDragNeighbours {
 public:
  int32_t grids = 1;
  bool roll = false, hardware = true;
  sMeasDropTarget under{0, "Channel 1", kChannel1Colour};
  std::vector<std::string> statuses;
  std::vector<UINT> commands;
  // Filled together with commands, so equal indexes belong to the same drop.
  std::vector<sMeasDropPoint> dropsSeen;
  std::vector<POINT> probes;
  int32_t drawn = 0, erased = 0, pauses = 0, resumes = 0;

  RECT GridScreenRect() override { return kGrid; }
  bool HardwarePresent() override { return hardware; }
  sMeasDropTarget HitTarget(POINT probe) override {
    probes.push_back(probe);
    return under;
  }
  int32_t GridCount() override { return grids; }
  // With two grids the lower one starts at screen row 250, about the middle of the grid's 50 to
  // 450. With one grid the answer is false everywhere.
  bool InLowerGrid(POINT screen) override { return grids == 2 && screen.y >= 250; }
  bool RollModeRunning() override { return roll; }
  void DefineStatus(const char* text) override { statuses.emplace_back(text); }
  void RemoveStatus() override {}
  void SendCommand(UINT command) override {
    commands.push_back(command);
    // The drop point is read inside the call because it is set for just that long; after Release
    // returns it is back to -1, -1.
    dropsSeen.push_back(MeasDropPoint());
  }
  void DrawIcon(POINT, int32_t, int32_t, int32_t) override { ++drawn; }
  void EraseIcon() override { ++erased; }
  void PauseAcquisition() override { ++pauses; }
  void ResumeAcquisition() override { ++resumes; }
};

class MeasBarDrag : public ::testing::Test {
 protected:
  void SetUp() override {
    auto fake = std::make_unique<cFakeDrag>();
    n = fake.get();
    InstallMeasBarDragNeighbours(std::move(fake));
    // Taking the target also clears it, so a source left by an earlier test cannot be mistaken for
    // one set here.
    TakeMeasDropTarget();
  }
  void TearDown() override { InstallMeasBarDragNeighbours(nullptr); }
  // A press is refused while a drag is under way, so this also checks that the previous one has
  // ended. The assertion returns from this helper alone; the calling test carries on after a
  // failure.
  void Begin() { ASSERT_TRUE(d.Press(4, 7, kButton)); }

  cFakeDrag* n = nullptr;
  cMeasBarDrag d;
};

TEST(MeasDropProbeTest, TheProbeKeepsTheIconsCentreInsideTheGrid) {
  struct Case {
    int32_t x, y;
    POINT probe;
  };
  // A grid of 501 x 401.
  const Case cases[] = {
      {5, 5, {17, 17}},       // 5 pixels inside the left edge: x = 33 - 16
      {100, 200, {84, 184}},  // the icon's centre
      {33, 33, {17, 17}},
      {700, 900, {484, 384}},  // beyond the grid: its last column and row, less 16
      {-20, 450, {17, 384}},
  };
  // Coordinates are relative to the grid. Each is held between 33 and the last column or row, then
  // 16 is taken off: -20 rises to 33 and gives 17, while 450 falls to 400, the last of 401 rows,
  // and gives 384.
  for (const Case& c : cases) {
    const POINT p = MeasDropProbe(c.x, c.y, 501, 401);
    EXPECT_EQ(p.x, c.probe.x) << c.x;
    EXPECT_EQ(p.y, c.probe.y) << c.y;
  }
}

TEST(RecolorIconTest, TheBorderTakesTheFrameAndTheKeyInsideTheFill) {
  constexpr COLORREF kKey = RGB(1, 2, 3), kOther = RGB(9, 9, 9);
  constexpr COLORREF kFill = RGB(200, 0, 0), kFrame = RGB(0, 0, 200);
  auto icon = gfx::Surface::Create(4, 4);
  ASSERT_TRUE(icon);
  // A checkerboard puts both colours on the border and inside. Corner 0,0 has the key colour and
  // 3,0 the other, yet both must become the frame; inside, 1,1 takes the fill and 1,2 keeps its
  // colour.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) icon->SetPixel(x, y, (x + y) % 2 ? kOther : kKey);
  RecolorIcon(*icon, kKey, kFill, kFrame);
  struct Case {
    int x, y;
    COLORREF colour;
  };
  const Case cases[] = {
      {0, 0, kFrame}, {3, 0, kFrame}, {0, 2, kFrame}, {3, 3, kFrame}, {2, 3, kFrame},
      {1, 1, kFill},  {2, 2, kFill},  {1, 2, kOther}, {2, 1, kOther},
  };
  for (const Case& c : cases) EXPECT_EQ(icon->GetPixel(c.x, c.y), c.colour) << c.x << "," << c.y;
}

TEST_F(MeasBarDrag, TheStatusLineSaysWhatAReleaseWouldDo) {
  struct Case {
    bool roll;
    int32_t grids;
    POINT at;
    sMeasDropTarget under;
    const char* status;
    int32_t colour, frame;
  };
  const sMeasDropTarget channel1{0, "Channel 1", kChannel1Colour};
  const Case cases[] = {
      {false, 1, {300, 200}, channel1, "Release mouse button here to measure Channel 1",
       kChannel1Colour, kChannel1Colour},
      {false, 1, {300, 200}, {}, "Drag measurement icon to an active source.", kMeasIconColour,
       kMeasNoTargetFrame},
      {false, 2, {300, 300}, {}, "Drag measurement icon to an active source in the lower grid.",
       kMeasIconColour, kMeasNoTargetFrame},
      // Over the upper of two grids: nothing to measure there.
      {false, 2, {300, 100}, channel1, "Drag measurement icon to an active source in the lower grid.",
       kMeasIconColour, kMeasNoTargetFrame},
      {true, 1, {300, 200}, channel1,
       "Dragging measurements is not allowed while roll mode is running.", kMeasIconColour,
       kMeasNoTargetFrame},
  };
  for (const Case& c : cases) {
    // The fake is set up before the drag begins, so the whole drag sees one situation. In the roll
    // mode row a valid channel lies under the icon, which shows that roll mode outranks the
    // target.
    n->roll = c.roll;
    n->grids = c.grids;
    n->under = c.under;
    Begin();
    d.Move(c.at);
    ASSERT_FALSE(n->statuses.empty());
    EXPECT_EQ(n->statuses.back(), c.status);
    // Colour and frame have to be read before the release, which puts them back to their idle
    // values.
    EXPECT_EQ(d.Colour(), c.colour) << c.status;
    EXPECT_EQ(d.Frame(), c.frame) << c.status;
    // The point 0,0 lies outside both the grid and the button, so the drag ends without a command
    // and the list is still empty after all rows.
    d.Release(POINT{0, 0}, kVppCommand);
    EXPECT_FALSE(d.Active());
  }
  EXPECT_TRUE(n->commands.empty());
}

TEST_F(MeasBarDrag, TheIconIsRecolouredOnlyWhenItsColourChanges) {
  Begin();
  // Counts are compared with a baseline taken after the press, so recolouring done by the press
  // itself does not matter.
  const int32_t before = d.Recolourings();
  d.Move(POINT{300, 200});
  EXPECT_EQ(d.Recolourings(), before + 1);
  d.Move(POINT{301, 200});
  d.Move(POINT{302, 201});
  EXPECT_EQ(d.Recolourings(), before + 1);
  // The status line is written again only when its text changes.
  EXPECT_EQ(n->statuses.size(), 1u);
  // Losing the target changes the colour back, which costs one more recolouring; the next move
  // over nothing costs none.
  n->under = sMeasDropTarget{};
  d.Move(POINT{303, 200});
  EXPECT_EQ(d.Recolourings(), before + 2);
  d.Move(POINT{304, 200});
  EXPECT_EQ(d.Recolourings(), before + 2);
  // Off the grid the picture goes and the acquisition resumes.
  const int32_t erased = n->erased;
  d.Move(POINT{10, 10});
  EXPECT_EQ(n->erased, erased + 1);
  EXPECT_GT(n->pauses, 0);
  EXPECT_GT(n->resumes, 0);
}

// Screen point 105, 200 is 5, 150 within the grid. The 5 is raised to 33, so the probe is 33 - 16
// = 17 across and 150 - 16 = 134 down. Release returns false although the command went out,
// because its result reports a click on the button, not a drop.
TEST_F(MeasBarDrag, ADropSendsTheCommandWithItsPointSetOnlyDuringTheCall) {
  Begin();
  d.Move(POINT{105, 200});
  EXPECT_FALSE(d.Release(POINT{105, 200}, kVppCommand));
  ASSERT_EQ(n->commands, std::vector<UINT>{kVppCommand});
  EXPECT_EQ(n->dropsSeen[0].x, 17);
  EXPECT_EQ(n->dropsSeen[0].y, 134);
  EXPECT_EQ(MeasDropPoint().x, -1);
  EXPECT_EQ(MeasDropPoint().y, -1);
  // Unlike the point, the dropped source outlives the command: the first take returns source 0,
  // the second -1 for none.
  EXPECT_EQ(TakeMeasDropTarget(), 0);
  EXPECT_EQ(TakeMeasDropTarget(), -1);
  EXPECT_FALSE(d.Active());
  EXPECT_EQ(d.Colour(), kMeasIconColour);
  EXPECT_EQ(d.Frame(), kMeasNoTargetFrame);
}

// Three rows still have Channel 1 under the icon, so position alone stops the command there. The
// last point, 20, 80, falls inside the button and is the one release that returns true, meaning a
// plain click.
TEST_F(MeasBarDrag, ReleasesThatSendNothing) {
  struct Case {
    const char* how;
    POINT at;
    int32_t grids;
    sMeasDropTarget under;
    bool click;
  };
  const Case cases[] = {
      {"on nothing", {300, 200}, 1, {}, false},
      {"on the upper grid", {300, 100}, 2, {0, "Channel 1", kChannel1Colour}, false},
      {"outside the grid", {650, 200}, 1, {0, "Channel 1", kChannel1Colour}, false},
      {"on the button", {20, 80}, 1, {0, "Channel 1", kChannel1Colour}, true},
  };
  for (const Case& c : cases) {
    n->grids = c.grids;
    n->under = c.under;
    Begin();
    EXPECT_EQ(d.Release(c.at, kVppCommand), c.click) << c.how;
    EXPECT_TRUE(n->commands.empty()) << c.how;
    EXPECT_EQ(TakeMeasDropTarget(), -1) << c.how;
    EXPECT_FALSE(d.Active());
  }
  // A second press while a drag is under way is not a new drag; a release without a drag is
  // nothing.
  Begin();
  // The refused press leaves the first drag running, and the next release ends it. Repeating that
  // release at the same point then gives false, so a click needs a drag in progress as well as the
  // right place.
  EXPECT_FALSE(d.Press(1, 4, kButton));
  d.Release(POINT{20, 80}, kVppCommand);
  EXPECT_FALSE(d.Release(POINT{20, 80}, kVppCommand));
}

}  // namespace meas_bar_drag_test_local
}  // namespace meas_bar_drag_test
