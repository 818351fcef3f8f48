// The display board's planes and persistence on the simulated board and controller.
#include "display/tests/board_fixture.h"

#include <memory>
#include <vector>

#include "display/screen_coords.h"

namespace planes_test {

using display_test::BoardTest;
using display_test::Word;

class Planes : public BoardTest {};

TEST_F(Planes, VariablePersistenceChoosesTheTypeByTime) {
  graphics->SetPersistence(1, 100, 0);
  EXPECT_EQ(graphics->PersistenceType(), 2);
  auto sent = requests->Of(IOCTL_DISPLAY_PERSISTENCE);
  ASSERT_EQ(sent.size(), 1u);
  ASSERT_EQ(sent[0].in.size(), 4u);  // only the value 2
  EXPECT_EQ(Word(sent[0].in, 0), 2u);

  struct sCase {
    int32_t ms, type;
    uint32_t rateCode, rate, count;
  } cases[] = {{101, 3, 0, 32, 3}, {401, 4, 1, 64, 5}, {950, 4, 2, 128, 7}, {5000, 4, 2, 128, 7}};
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.ms);
    requests->Clear();
    graphics->SetPersistence(1, c.ms, 0);
    EXPECT_EQ(graphics->PersistenceType(), c.type);
    sent = requests->Of(IOCTL_DISPLAY_PERSISTENCE);
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_EQ(sent[0].in.size(), 16u);
    EXPECT_EQ(Word(sent[0].in, 0), 3u);
    EXPECT_EQ(Word(sent[0].in, 2), c.rateCode);
    EXPECT_EQ(Word(sent[0].in, 3), c.count == 5 ? 32u : 0u);
    const double step = c.rate * c.count * (1.0 / 60.0) / (c.ms * 0.001);
    EXPECT_EQ(Word(sent[0].in, 1), static_cast<uint32_t>(step * 65536.0));
    EXPECT_EQ(PageByte(board::kPageDecayRate), c.rate);
  }
}

TEST_F(Planes, AnUnchangedTypeWithoutForceClearsNothing) {
  graphics->SetPersistence(0, 0, 1);
  cBaseDrawPrimitives& p = graphics->GetPrimitives(kPlaneAnalog, 0, -1);
  p.Pixel(10, 10);
  p.End();
  ASSERT_NE(Pixel(10, 10), 0u);
  model->Clear();
  graphics->SetPersistence(0, 0, 0);
  EXPECT_TRUE(model->WritesIn(board::kBlitCode, board::kBlitCode + 16).empty());
  EXPECT_NE(Pixel(10, 10), 0u);
  graphics->SetPersistence(0, 0, 1);  // forced: the waveform planes are cleared
  EXPECT_EQ(Pixel(10, 10), 0u);
}

TEST_F(Planes, EndFrameWithAnEmptyRedrawSetDoesNothing) {
  graphics->SetPersistence(0, 0, 1);
  waits->emptyRedrawSet = true;
  model->Clear();
  const uint8_t pending = PageByte(board::kPageUpdatePending);
  EXPECT_EQ(graphics->EndFrame(), 0);
  EXPECT_TRUE(model->Writes().empty());
  EXPECT_EQ(PageByte(board::kPageUpdatePending), pending);
}

TEST_F(Planes, MinimumPersistenceRotatesGenerationsAndEndsACycleOnceTheControllerShowedIt) {
  graphics->SetPersistence(0, 0, 1);
  EXPECT_EQ(graphics->CurrentGeneration(), 0x249u);
  EXPECT_EQ(requests->Of(IOCTL_DISPLAY_PERSISTENCE).back().in.size(), 4u);
  // The first frame: the previous generation is free, cleared and drawn next.
  graphics->BeginFrame();
  EXPECT_EQ(graphics->CurrentGeneration(), 0x492u);
  EXPECT_EQ(graphics->DrawValue(1), 0x492u & 0x1C7u);
  graphics->EndFrame();
  EXPECT_EQ(PageByte(board::kPageUpdatePending), 1);
  NextFrame();  // the controller shows the generation and clears update-pending
  EXPECT_EQ(PageByte(board::kPageUpdatePending), 0);
  EXPECT_EQ(graphics->EndCycle(), 2);
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(graphics->DisplayMask(), 0xF492);
  // The next frame goes back to the generation no longer shown.
  graphics->BeginFrame();
  EXPECT_EQ(graphics->CurrentGeneration(), 0x249u);
  graphics->EndFrame();
  NextFrame();
  EXPECT_EQ(graphics->EndCycle(), 1);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(Planes, AControllerThatNeverAnswersRaisesTheCriticalErrorBoxOnce) {
  graphics->SetPersistence(0, 0, 1);
  graphics->BeginFrame();
  graphics->EndFrame();
  // No frame passes: update-pending stays set.
  EXPECT_EQ(graphics->EndCycle(), 2);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("update pending"), std::string::npos);
  graphics->EndCycle();  // the board is not waited for again
  EXPECT_EQ(boxes.size(), 1u);
  NextFrame();
  graphics->EndCycle();
  EXPECT_EQ(boxes.size(), 1u);
}

TEST_F(Planes, SelectingTheCurrentPlaneDoesNothing) {
  graphics->SelectPlane(kPlaneGrid);
  model->Clear();
  graphics->SelectPlane(kPlaneGrid);
  EXPECT_TRUE(model->Writes().empty());
  graphics->SelectPlane(kPlaneMarker);
  EXPECT_EQ(graphics->CurrentValue(), 0x1000u);
  EXPECT_EQ(graphics->Io().Shadow(board::kProtect), static_cast<uint16_t>(~0x1000u));
}

TEST_F(Planes, InfinitePersistenceAndExtraPlanes) {
  graphics->SetPersistence(5, 0, 0);
  EXPECT_EQ(graphics->PersistenceType(), 5);
  EXPECT_EQ(Word(requests->Of(IOCTL_DISPLAY_PERSISTENCE).back().in, 0), 4u);
  EXPECT_EQ(graphics->DecayPeriodMs(), 17);
  EXPECT_EQ(graphics->DrawValue(1), 0xE02u);
  EXPECT_EQ(graphics->ExtraPlane(), 0x200u);
  EXPECT_EQ(graphics->AdvanceExtraPlane(), 0x200);
  EXPECT_EQ(graphics->ExtraPlane(), 0x400u);
  graphics->ClearExtraPlanes();
  EXPECT_EQ(graphics->ExtraPlane(), 0x400u);  // the rotation ends where it started
}

TEST_F(Planes, TheWaveAreaProgramsTheOffsetsAndTheDriver) {
  requests->Clear();
  graphics->SetWaveArea(6, 28, 638, 408);
  const auto sent = requests->Of(IOCTL_DISPLAY_AREA);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(Word(sent[0].in, 1), 380u);
  EXPECT_EQ(Word(sent[0].in, 3), 632u);
  EXPECT_EQ(graphics->Io().Shadow(board::kScanLine), 992u - 28u);
  EXPECT_EQ(graphics->Io().Shadow(board::kHorizontalOffset), 991u - 6u);
}

TEST(PlaneKinds, SignalsAndTheirPlanes) {
  struct sCase {
    int32_t signal, kind;
  } cases[] = {{0, 0}, {3, 0}, {4, 6}, {39, 6}, {40, 3}, {43, 3}, {44, 0}, {52, 4}, {53, 5}, {-1, 0}};
  for (const sCase& c : cases) EXPECT_EQ(PlaneKindOfSignal(c.signal), c.kind) << c.signal;
}

// A new grid layout starts the planes afresh with each active grid drawn on the grid plane: the
// dotted grid while the grid is on, only the frame and its ticks while it is off; two grids are
// two frames.
TEST_F(Planes, AGridLayoutDrawsTheActiveGridsOnTheGridPlane) {
  struct sGridSettings : cScreenCoordsNeighbours {
    int32_t count = 1, on = 1;
    int32_t GridCountSetting() override { return count; }
    int32_t GridOnSetting() override { return on; }
  };
  auto owned = std::make_unique<sGridSettings>();
  sGridSettings* settings = owned.get();
  InstallScreenCoordsNeighbours(std::move(owned));
  cMonoliteGraphics* const saved = g_pMonoliteGraphics;
  g_pMonoliteGraphics = graphics.get();
  constexpr uint32_t kGridPlane = 0x4000;
  auto grid = [&](int32_t x, int32_t y) { return (Pixel(x, y) & kGridPlane) != 0; };
  // Column 60 is the first division line; rows 10-80 lie inside the first grid, clear of the
  // ticks of its frame in every layout.
  auto divisionLine = [&] {
    for (int32_t y = 10; y <= 80; ++y)
      if (grid(60, y)) return true;
    return false;
  };
  ComputeGridLayouts(0, 0, 600, 368);
  struct sCase {
    int32_t count, on;
    bool dotted;
    std::vector<int32_t> tops;  // the top rows of the grids after the first
  } cases[] = {{1, 1, true, {}},
               {1, 0, false, {}},
               {2, 1, true, {188}},
               // Four grids with the grid off: four frames, none dotted (368 rows: tops at
               // 368/4 + 1, 368/2 + 1 and 3 x 368/4 + 2).
               {4, 0, false, {93, 185, 278}}};
  for (const sCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.count << " grids, grid on " << c.on);
    settings->count = c.count;
    settings->on = c.on;
    ApplyGridLayout();
    EXPECT_TRUE(grid(0, 50) && grid(600, 50) && grid(300, 0)) << "the first grid's frame";
    EXPECT_EQ(divisionLine(), c.dotted);
    for (int32_t top : c.tops) {
      EXPECT_TRUE(grid(300, top)) << "the frame of the grid from row " << top;
      EXPECT_TRUE(grid(0, top + 20) && grid(600, top + 20)) << "its sides, row " << top;
    }
    EXPECT_FALSE(grid(300, 30) && grid(301, 30) && grid(299, 30)) << "no grid fills the area";
  }
  g_pMonoliteGraphics = saved;
  InstallScreenCoordsNeighbours(nullptr);
  ComputeGridLayouts(0, 0, 0, 0);
}

}  // namespace planes_test
