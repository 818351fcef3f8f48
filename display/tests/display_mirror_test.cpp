// The display mirror: off-screen pictures, the shadow and the dirty rectangle.
#include "display/display_mirror.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "display/frame_buffer.h"
#include "display/graphics_neighbours.h"
#include "display/text_win_canvas.h"
#include "platform/device/mmio.h"
#include "platform/os/touched_pages.h"
#include "platform/ui/compositor.h"
#include "sim/scope_device.h"

namespace display_mirror_test {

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
    bgr[2] = index == 21 ? 255 : (index == 32 && blackBackground) ? 0 : 1;
  }
  bool blackBackground = false;  // plane word 0 shows black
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
    g_pDisplayMirror->SetOn(true);  // the external monitor's mirror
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

// A full redraw writes no black pixel on a page of the picture never touched: a black screen
// with one red pixel takes one page, and shows the same pixels as a picture written whole.
TEST_F(Mirror, AFullRedrawLeavesBlankPagesOfThePictureUntouched) {
  palette->blackBackground = true;
  fb->SetWord(300, 200, 0x41);  // screen (306, 228)
  g_pOffscreen->Allocate(kMirrorWidth, kMirrorHeight);
  g_pOffscreen->Update();
  gfx::Surface& dib = *g_pOffscreen->WaveformDib();
  size_t touched = 0;
  for (bool t : plat::TouchedPages(dib.Bits(), dib.SizeBytes())) touched += t;
  EXPECT_EQ(touched, 1u);
  EXPECT_EQ(At(306, 228), RGB(255, 0, 0));
  EXPECT_EQ(At(100, 100), RGB(0, 0, 0));
  const RECT dirty = g_pOffscreen->DirtyRect();
  EXPECT_EQ(dirty.left, 6);
  EXPECT_EQ(dirty.top, 28);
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

// The two ways the board's picture is brought up to date: the mirror's update (the external
// monitor's, on request) and the screen's own refresh (the scan-out, the mirror off).
enum class eRefresh { kMirrorUpdate, kScreenRefresh };

class BoardPicture : public Mirror, public ::testing::WithParamInterface<eRefresh> {
 protected:
  void SetUp() override {
    Mirror::SetUp();
    if (GetParam() == eRefresh::kScreenRefresh) {
      // As the program starts: the mirror never on.
      DeleteDisplayMirror();
      CreateDisplayMirror();
      g_pDisplayMirror->SetRect(6, 28, 638, 408);
    }
    screen = gfx::Surface::Create(kMirrorWidth, kMirrorHeight);
  }
  // Brings the picture up to date the parameter's way; the picture the screen then shows.
  gfx::Surface& Refresh() {
    if (GetParam() == eRefresh::kMirrorUpdate) {
      g_pOffscreen->Update();
      return *g_pOffscreen->WaveformDib();
    }
    EXPECT_TRUE(g_pOffscreen->ScanOut(*screen));
    return *screen;
  }
  // Pixels of the area whose shadow or picture differ from a conversion of the whole board
  // (plane word 0 is palette index 32, 0x41 red 21, 0x42 index 130 without colour); the first
  // of them in `first`.
  int WrongPixels(const cDisplayFrameBuffer& board, const gfx::Surface& picture,
                  std::string& first) {
    const RECT area = g_pDisplayMirror->Rect();  // screen (6, 28) is board (0, 0)
    auto indexOf = [](uint16_t w) -> uint8_t {
      return w == 0 ? 32 : w == 0x41 ? 21 : w == 0x42 ? 130 : 255;
    };
    int wrong = 0;
    for (LONG x = area.left; x < area.right; ++x)
      for (LONG y = area.top; y < area.bottom; ++y) {
        const uint8_t index = indexOf(board.Word(x - area.left, y - area.top));
        const COLORREF colour = index == 21 ? RGB(255, 0, 0) : RGB(1, 0, 0);
        if (g_pDisplayMirror->ShadowAt(x, y) == index &&
            (index > 32 || picture.GetPixel(x, y) == colour))
          continue;
        if (wrong++ == 0) first = std::to_string(x) + "," + std::to_string(y);
      }
    return wrong;
  }
  std::unique_ptr<gfx::Surface> screen;
};

INSTANTIATE_TEST_SUITE_P(BothWays, BoardPicture,
                         ::testing::Values(eRefresh::kMirrorUpdate, eRefresh::kScreenRefresh),
                         [](const auto& info) {
                           return info.param == eRefresh::kMirrorUpdate ? "MirrorUpdate"
                                                                        : "ScreenRefresh";
                         });

// Over the simulated board, whose change stamps let the conversion read only the columns drawn
// into, every refresh leaves the shadow and the picture as a conversion of the whole frame would.
TEST_P(BoardPicture, OverTheSimulatedBoardEveryRefreshShowsTheWholeFrame) {
  auto device = sim::ScopeDevice::Create(sim::sSimConfig{"velmar", 21, 6, "SIM0000003"});
  ASSERT_TRUE(device);
  auto* window = reinterpret_cast<uint8_t*>(device->DisplayWindow().data());
  cDisplayFrameBuffer board(window, nullptr);
  g_pDisplayFrameBuffer = &board;
  const uint16_t kWords[] = {0, 0x41, 0x42, 0x7};
  uint32_t seed = 12345;
  auto next = [&](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  for (int round = 0; round < 24; ++round) {
    // A few drawings of each kind, some rounds none.
    for (uint32_t i = 0, n = round % 5 == 4 ? 0 : next(6); i < n; ++i) {
      const int32_t x = static_cast<int32_t>(next(640)), y = static_cast<int32_t>(next(512));
      const uint16_t w = kWords[next(4)];
      if (next(2) == 0) {
        board.SetWord(x, y, w);
      } else {
        auto* at = reinterpret_cast<volatile uint32_t*>(window + 4 * (x * 1024 + y));
        const bool row = next(2) == 0;
        plat::mmio::FillWords(at, w, row ? std::min<uint32_t>(next(40) + 1, 640 - x) : 512 - y,
                              row ? 1024 : 1);
      }
    }
    const gfx::Surface& picture = Refresh();
    std::string first;
    EXPECT_EQ(WrongPixels(board, picture, first), 0) << "round " << round << ", first at " << first;
  }
  g_pDisplayFrameBuffer = fb.get();
}

// The analyzer draws while the screen refreshes (tearing is allowed, a lost column is not): once
// the drawing ends, the next refresh shows the whole frame.
TEST_P(BoardPicture, DrawingDuringTheRefreshesLosesNoColumn) {
  auto device = sim::ScopeDevice::Create(sim::sSimConfig{"velmar", 21, 6, "SIM0000003"});
  ASSERT_TRUE(device);
  auto* window = reinterpret_cast<uint8_t*>(device->DisplayWindow().data());
  cDisplayFrameBuffer board(window, nullptr);
  g_pDisplayFrameBuffer = &board;
  constexpr int kFills = 3000;
  std::atomic<bool> drawn{false};
  std::thread drawer([&] {
    uint32_t seed = 777;
    for (int i = 0; i < kFills; ++i) {
      seed = seed * 1103515245u + 12345u;
      const uint32_t x = (seed >> 8) % 640, y = (seed >> 4) % 400;
      const uint16_t w = (seed >> 20) % 3 == 0 ? 0 : (seed >> 20) % 3 == 1 ? 0x41 : 0x42;
      auto* at = reinterpret_cast<volatile uint32_t*>(window + 4 * (x * 1024 + y));
      plat::mmio::FillWords(at, w, 1 + (seed >> 12) % 100, 1);  // a span down one column
    }
    drawn = true;
  });
  int refreshes = 0;
  while (!drawn.load()) {
    Refresh();
    ++refreshes;
  }
  drawer.join();
  const gfx::Surface& picture = Refresh();
  std::string first;
  EXPECT_EQ(WrongPixels(board, picture, first), 0)
      << "after " << refreshes << " refreshes, first at " << first;
  g_pDisplayFrameBuffer = fb.get();
}

// Without the external monitor the screen takes the board's picture on its own refresh: a
// drawing asks for no mirror action (so nothing holds the acquisition) and shows at the next
// refresh. With it, the screen shows the mirror's picture, which the action's update brings up
// to date; switched off again, the screen's refresh goes on from the mirror's picture.
TEST_F(Mirror, TheScreenReadsTheBoardItselfOnlyWithoutTheExternalMonitor) {
  auto screen = gfx::Surface::Create(kMirrorWidth, kMirrorHeight);
  auto shown = [&](int x, int y) { return screen->GetPixel(x, y); };
  g_pDisplayMirror->SetOn(false);
  ASSERT_TRUE(g_pOffscreen->ScanOut(*screen));
  fb->SetWord(10, 20, 0x41);  // screen (16, 48)
  g_pDisplayMirror->RequestRedrawAfterDrawing();
  EXPECT_FALSE(g_pDisplayMirror->RedrawPosted());
  ASSERT_TRUE(g_pOffscreen->ScanOut(*screen));
  EXPECT_EQ(shown(16, 48), RGB(255, 0, 0));
  // Only the drawn pixel was converted.
  EXPECT_EQ(g_pOffscreen->DirtyRect().left, 16);
  EXPECT_EQ(g_pOffscreen->DirtyRect().right, 17);
  EXPECT_EQ(g_pOffscreen->DirtyRect().top, 48);
  EXPECT_EQ(g_pOffscreen->DirtyRect().bottom, 49);
  // Nothing drawn since: nothing converted.
  ASSERT_TRUE(g_pOffscreen->ScanOut(*screen));
  EXPECT_GE(g_pOffscreen->DirtyRect().left, g_pOffscreen->DirtyRect().right);

  g_pDisplayMirror->SetOn(true);
  g_pOffscreen->Update();
  fb->SetWord(30, 5, 0x41);  // screen (36, 33)
  g_pDisplayMirror->RequestRedrawAfterDrawing();
  EXPECT_TRUE(g_pDisplayMirror->RedrawPosted());
  ASSERT_TRUE(g_pOffscreen->ScanOut(*screen));
  EXPECT_NE(shown(36, 33), RGB(255, 0, 0)) << "the refresh read the board beside the mirror";
  g_pOffscreen->Update();
  EXPECT_FALSE(g_pDisplayMirror->RedrawPosted());
  ASSERT_TRUE(g_pOffscreen->ScanOut(*screen));
  EXPECT_EQ(shown(36, 33), RGB(255, 0, 0));
  EXPECT_EQ(shown(16, 48), RGB(255, 0, 0));

  g_pDisplayMirror->SetOn(false);
  fb->SetWord(10, 20, 0);  // screen (16, 48) back to the background
  ASSERT_TRUE(g_pOffscreen->ScanOut(*screen));
  EXPECT_EQ(shown(16, 48), RGB(1, 0, 0));
  EXPECT_EQ(shown(36, 33), RGB(255, 0, 0));
}

TEST_F(Mirror, SwitchingOnTwiceDoesNothingTheSecondTime) {
  EXPECT_TRUE(g_pOffscreen->IsOn());
  ui::SetOverlaySource(nullptr);
  g_pOffscreen->SetOn(true);
  EXPECT_TRUE(g_pDisplayMirror->IsOn());
  g_pOffscreen->SetOn(false);
  EXPECT_FALSE(g_pDisplayMirror->IsOn());
  EXPECT_FALSE(g_pOffscreen->IsOn()) << "the off-screen context follows the mirror off";
}

// ---- the pane's drawing context

// A window device context of the test's own, and which thread asks.
struct sWindow final : cGraphicsNeighbours {
  explicit sWindow(gfx::Surface& pixels) : canvas(pixels) {}
  void PaletteColourBGR(int32_t index, uint8_t bgr[3]) override {
    bgr[0] = static_cast<uint8_t>(index);  // blue carries the index
    bgr[1] = bgr[2] = 0;
  }
  gfx::Canvas* GetWindowDC() override {
    ++taken;
    return available ? &canvas : nullptr;
  }
  void ReleaseWindowDC(gfx::Canvas* dc) override {
    EXPECT_EQ(dc, &canvas);
    ++released;
  }
  bool IsGuiThread() override { return gui; }
  gfx::Canvas canvas;
  bool available = true;
  bool gui = true;
  int taken = 0, released = 0;
};

COLORREF IndexColour(int32_t index) { return RGB(0, 0, index); }

class PaneDrawing : public ::testing::Test {
 protected:
  void SetUp() override {
    pixels = gfx::Surface::Create(640, 480);
    auto n = std::make_unique<sWindow>(*pixels);
    window = n.get();
    InstallGraphicsNeighbours(std::move(n));
    CreateDisplayMirror();
    g_pDisplayMirror->SetOn(true);
  }
  void TearDown() override {
    DeleteDisplayMirror();
    InstallGraphicsNeighbours(nullptr);
  }
  // Whether any pixel of the rectangle has the colour.
  static bool Has(gfx::Surface& s, RECT r, COLORREF c) {
    for (LONG y = r.top; y < r.bottom; ++y)
      for (LONG x = r.left; x < r.right; ++x)
        if (s.GetPixel(x, y) == c) return true;
    return false;
  }
  std::unique_ptr<gfx::Surface> pixels;
  sWindow* window = nullptr;
};

TEST_F(PaneDrawing, LockGivesTheOverlayWhileOnAndTheWindowWhileOff) {
  ASSERT_TRUE(g_pOffscreen->IsOn());
  gfx::Canvas* dc = g_pOffscreen->Lock();
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(&dc->GetSurface(), g_pOffscreen->OverlayDib());
  EXPECT_EQ(g_pOffscreen->LockDepth(true), 1);
  g_pOffscreen->Unlock();
  EXPECT_EQ(g_pOffscreen->LockDepth(true), 0);
  EXPECT_EQ(window->taken, 0);

  g_pDisplayMirror->SetOn(false);
  ASSERT_FALSE(g_pOffscreen->IsOn());
  // Nested locks share one window context, given back when the outer lock ends.
  window->gui = false;
  EXPECT_EQ(g_pOffscreen->Lock(), &window->canvas);
  EXPECT_EQ(g_pOffscreen->Lock(), &window->canvas);
  EXPECT_EQ(g_pOffscreen->LockDepth(false), 2);
  EXPECT_EQ(g_pOffscreen->LockDepth(true), 0);
  g_pOffscreen->Unlock();
  EXPECT_EQ(window->released, 0);
  g_pOffscreen->Unlock();
  EXPECT_EQ(window->released, 1);
  EXPECT_EQ(window->taken, 1);
  EXPECT_EQ(g_pOffscreen->LockDepth(false), 0);

  // No window context to be had: null, and nothing to give back.
  window->available = false;
  EXPECT_EQ(g_pOffscreen->Lock(), nullptr);
  g_pOffscreen->Unlock();
  EXPECT_EQ(window->released, 1);
}

TEST_F(PaneDrawing, TextsAreDrawnCellByCellWhereTheLockLeadsThem) {
  InstallTextWinNeighbours(nullptr);  // pane origins of layout 0
  cLockedTextOutput out(IndexColour);
  const POINT o = TextWinNeighbours().PaneOrigin(1);
  // On: into the overlay, each character in its 6 x 12 cell on its background.
  out.DrawText(1, 12, 24, "A B", 35, 40, false, 0);
  gfx::Surface& overlay = *g_pOffscreen->OverlayDib();
  const LONG x = o.x + 12, y = o.y + 24;
  EXPECT_TRUE(Has(overlay, RECT{x, y, x + 6, y + 12}, IndexColour(35)));          // 'A'
  EXPECT_FALSE(Has(overlay, RECT{x + 6, y, x + 12, y + 12}, IndexColour(35)));    // ' '
  EXPECT_EQ(overlay.GetPixel(x + 6, y), IndexColour(40));
  EXPECT_TRUE(Has(overlay, RECT{x + 12, y, x + 18, y + 12}, IndexColour(35)));    // 'B'
  EXPECT_FALSE(Has(overlay, RECT{x + 18, y, x + 30, y + 12}, IndexColour(40)));   // nothing past it
  // Highlighted: the colours change places.
  out.DrawText(1, 0, 0, " ", 35, 39, true, 0);
  EXPECT_EQ(overlay.GetPixel(o.x, o.y), IndexColour(35));
  EXPECT_EQ(g_pOffscreen->LockDepth(true), 0);

  // Off: into the window's own context.
  g_pDisplayMirror->SetOn(false);
  out.DrawText(0, 6, 0, "x", 36, 39, false, 0);
  const POINT o0 = TextWinNeighbours().PaneOrigin(0);
  EXPECT_TRUE(Has(*pixels, RECT{o0.x + 6, o0.y, o0.x + 12, o0.y + 12}, IndexColour(36)));
  out.FillRect(0, RECT{0, 0, 4, 4}, 20);
  EXPECT_EQ(pixels->GetPixel(o0.x, o0.y), IndexColour(20));
  EXPECT_EQ(window->released, 2);
}

TEST_F(PaneDrawing, WithoutTheOffscreenContextNothingIsDrawn) {
  DeleteDisplayMirror();
  cLockedTextOutput out(IndexColour);
  out.DrawText(1, 0, 0, "A", 35, 39, false, 0);
  out.FillRect(1, RECT{0, 0, 4, 4}, 20);
  EXPECT_EQ(window->taken, 0);
}

}  // namespace display_mirror_test
