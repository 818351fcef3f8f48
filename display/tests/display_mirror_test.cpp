// The display mirror: off-screen pictures, the shadow and the dirty rectangle.
#include <gtest/gtest.h>

#include <cstring>

#include "display/display_mirror.h"
#include "display/frame_buffer.h"
#include "display/graphics_neighbours.h"
#include "platform/ui/compositor.h"

namespace {

// Plane word 0x41 is palette index 21 (red); 0x42 index 130 (no colour); everything else none.
struct sPalette final : cGraphicsNeighbours {
  void BuildPlaneLookupTable(uint8_t* table) override {
    std::memset(table, 255, 65536);
    table[0] = 32;
    table[0x41] = 21;
    table[0x42] = 130;
  }
  void PaletteColourBGR(int32_t index, uint8_t bgr[3]) override {
    bgr[0] = 0;
    bgr[1] = 0;
    bgr[2] = index == 21 ? 255 : 1;
  }
  RECT grid{0, 0, 0, 0};
  bool useGrid = false;
  bool MirrorGridRect(RECT* out) override {
    if (useGrid) *out = grid;
    return useGrid;
  }
};

class Mirror : public ::testing::Test {
 protected:
  void SetUp() override {
    auto n = std::make_unique<sPalette>();
    palette = n.get();
    InstallGraphicsNeighbours(std::move(n));
    fb = std::make_unique<cDisplayFrameBuffer>(640, 512, 0xFFFF);
    g_pDisplayFrameBuffer = fb.get();
    CreateDisplayMirror();
    g_pDisplayMirror->SetRect(6, 28, 638, 408);
  }
  void TearDown() override {
    DeleteDisplayMirror();
    g_pDisplayFrameBuffer = nullptr;
    InstallGraphicsNeighbours(nullptr);
  }
  COLORREF At(int x, int y) { return g_pOffscreen->WaveformDib()->GetPixel(x, y); }

  sPalette* palette = nullptr;
  std::unique_ptr<cDisplayFrameBuffer> fb;
};

TEST_F(Mirror, AllocationIsAtLeastTheScreen) {
  g_pOffscreen->Allocate(320, 200);
  EXPECT_EQ(g_pOffscreen->WaveformDib()->Width(), 640);
  EXPECT_EQ(g_pOffscreen->WaveformDib()->Height(), 480);
  EXPECT_EQ(g_pOffscreen->OverlayDib()->Width(), 640);
  EXPECT_EQ(g_pOffscreen->OverlayDib()->Height(), 480);
  g_pOffscreen->Allocate(800, 600);
  EXPECT_EQ(g_pOffscreen->WaveformDib()->Width(), 800);
}

TEST_F(Mirror, ChangedPixelsAreMirroredAndBoundTheDirtyRectangle) {
  g_pOffscreen->Update();  // the full redraw
  fb->SetWord(10, 20, 0x41);
  fb->SetWord(30, 5, 0x41);
  g_pOffscreen->Update();
  EXPECT_EQ(At(16, 48), RGB(255, 0, 0));
  EXPECT_EQ(At(36, 33), RGB(255, 0, 0));
  const RECT dirty = g_pOffscreen->DirtyRect();
  EXPECT_EQ(dirty.left, 16);
  EXPECT_EQ(dirty.top, 33);
  EXPECT_EQ(dirty.right, 37);
  EXPECT_EQ(dirty.bottom, 49);
  // No change: an empty rectangle.
  g_pOffscreen->Update();
  EXPECT_TRUE(g_pOffscreen->DirtyRect().right <= g_pOffscreen->DirtyRect().left);
}

TEST_F(Mirror, AnIndexWithoutColourOnlyUpdatesTheShadow) {
  g_pOffscreen->Update();
  fb->SetWord(10, 20, 0x42);
  const COLORREF before = At(16, 48);
  g_pOffscreen->Update();
  EXPECT_EQ(At(16, 48), before);
  EXPECT_EQ(g_pDisplayMirror->ShadowAt(16, 48), 130);
}

TEST_F(Mirror, AGridLargerThanTheScreenIsClampedToTheShadowAndThePicture) {
  palette->useGrid = true;
  palette->grid = RECT{-20, -10, 951, 700};
  fb->SetWord(25, 15, 0x41);  // screen (5, 5)
  g_pOffscreen->Update();
  EXPECT_EQ(At(5, 5), RGB(255, 0, 0));
  const RECT dirty = g_pOffscreen->DirtyRect();
  EXPECT_LE(dirty.right, 640);
  EXPECT_LE(dirty.bottom, 480);
}

TEST_F(Mirror, SwitchingOnTwiceDoesNothingTheSecondTime) {
  EXPECT_TRUE(g_pOffscreen->IsOn());
  ui::SetOverlaySource(nullptr);
  g_pOffscreen->SetOn(true);
  EXPECT_TRUE(g_pDisplayMirror->IsOn());
  g_pOffscreen->SetOn(false);
  EXPECT_FALSE(g_pDisplayMirror->IsOn());
  auto into = gfx::Surface::Create(640, 480);
  EXPECT_FALSE(g_pOffscreen->CopyWaveform(*into));
}

}  // namespace
