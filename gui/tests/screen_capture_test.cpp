// Screen capture geometry and the merge of the frame buffer over the waveform area, with the main
// window's image scripted; the window utilities on the platform's windows.
#include "gui/screen_capture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "core/window_utils.h"
#include "display/frame_buffer.h"
#include "platform/ui/message.h"
#include "platform/ui/window.h"
#include "settings/palette.h"

namespace screen_capture_test {

RECT g_main{0, 0, 640, 480};
RECT g_grid{10, 20, 10 + 637, 20 + 413};
bool g_haveMain = true;
std::vector<RECT> g_copied;
const RgbColour kBackground = MakeRgb(0, 0, 40);
const RgbColour kText = MakeRgb(200, 200, 200);
const RgbColour kTrace = MakeRgb(255, 255, 0);
// Channel 1 drawn in the first generation (0x249 & 0x1C7).
constexpr uint16_t kTraceWord = 0x041;

void Bgr(RgbColour c, uint8_t out[3]) {
  out[0] = RgbBlue(c);
  out[1] = RgbGreen(c);
  out[2] = RgbRed(c);
}
bool PixelIs(const sCaptureContext& ctx, int32_t x, int32_t y, RgbColour c) {
  uint8_t want[3];
  Bgr(c, want);
  const uint8_t* p = ctx.Pixel(x, y);
  return p && std::memcmp(p, want, 3) == 0;
}

// The colour the screen shows in the waveform area's place.
RgbColour g_screenBackground = kBackground;

// The screen: g_screenBackground everywhere, one text pixel at screen (15, 26).
void PaintScreen(const RECT& r, sCaptureContext& ctx) {
  g_copied.push_back(r);
  uint8_t bg[3], text[3];
  Bgr(g_screenBackground, bg);
  Bgr(kText, text);
  for (int32_t y = 0; y < ctx.height; ++y)
    for (int32_t x = 0; x < ctx.width; ++x)
      std::memcpy(ctx.Pixel(x, y), r.left + x == 15 && r.top + y == 26 ? text : bg, 3);
}

// The palette's display with the mask test off.
struct MaskTestOff : cPaletteNeighbours {
  bool MaskTestOn() override { return false; }
};

// The main window, the grid and the screen as scripted above.
class ScriptedScreen final : public cCaptureNeighbours {
 public:
  bool MainWindowRect(RECT* out) override {
    *out = g_main;
    return g_haveMain;
  }
  bool GridScreenRect(RECT* out) override {
    *out = g_grid;
    return true;
  }
  void CopyScreen(const RECT& r, sCaptureContext& ctx) override { PaintScreen(r, ctx); }
};

class ScreenCapture : public ::testing::Test {
 protected:
  void SetUp() override {
    g_main = RECT{0, 0, 640, 480};
    g_grid = RECT{10, 20, 10 + 637, 20 + 413};
    g_haveMain = true;
    g_screenBackground = kBackground;
    g_copied.clear();
    InstallCaptureNeighbours(std::make_unique<ScriptedScreen>());
    ResetPalette();
    InstallPaletteNeighbours(std::make_unique<MaskTestOff>());
    g_ScopePalette.SetColor(kGraticuleBackgroundIndex, kBackground);
    SetColourByKey(21, 0, kTrace, 1);  // trace 1: the words of groups 0 and 2 of each trace page, index 21
    fb_ = std::make_unique<cDisplayFrameBuffer>(637, 413, 0x7FFF);
    g_pDisplayFrameBuffer = fb_.get();
  }
  void TearDown() override {
    g_pDisplayFrameBuffer = nullptr;
    InstallCaptureNeighbours(nullptr);
    InstallPaletteNeighbours(nullptr);
    ResetPalette();
  }
  std::unique_ptr<cDisplayFrameBuffer> fb_;
};

TEST(CaptureAlignment, WidensToMultiplesOfEight) {
  struct Case {
    RECT grid;
    RECT aligned;
    int32_t left, top;
  };
  const Case cases[] = {
      {{0, 0, 637, 413}, {-1, -1, 639, 415}, 1, 1},
      {{5, 5, 645, 421}, {5, 5, 645, 421}, 0, 0},
      {{10, 10, 643, 419}, {7, 7, 647, 423}, 3, 3},
      {{0, 0, 1, 1}, {-3, -3, 5, 5}, 3, 3},
  };
  for (const Case& c : cases) {
    int32_t left = -1, top = -1;
    const RECT r = AlignCaptureRect(c.grid, &left, &top);
    EXPECT_EQ(r, c.aligned);
    EXPECT_EQ(left, c.left);
    EXPECT_EQ(top, c.top);
    EXPECT_EQ((r.right - r.left) % 8, 0);
    EXPECT_EQ((r.bottom - r.top) % 8, 0);
  }
}

TEST_F(ScreenCapture, AlignedCaptureOfTheGrid) {
  sCaptureContext ctx;
  int32_t top = -1, left = -1;
  ASSERT_TRUE(CaptureMainWindow(ctx, 1, &top, &left));
  EXPECT_EQ(ctx.width, 640);
  EXPECT_EQ(ctx.height, 416);
  EXPECT_EQ(left, 1);
  EXPECT_EQ(top, 1);
  ASSERT_EQ(g_copied.size(), 1u);
  EXPECT_EQ(g_copied[0], (RECT{9, 19, 649, 435}));
  EXPECT_EQ(ctx.pixels.size(), 640u * 416u * 3u);
}

TEST_F(ScreenCapture, UnalignedCaptureOfTheWholeWindow) {
  g_main = RECT{100, 50, 740, 530};
  g_grid = RECT{110, 70, 747, 483};
  sCaptureContext ctx;
  int32_t top = -1, left = -1;
  ASSERT_TRUE(CaptureMainWindow(ctx, 0, &top, &left));
  EXPECT_EQ(ctx.width, 640);
  EXPECT_EQ(ctx.height, 480);
  EXPECT_EQ(left, 10);
  EXPECT_EQ(top, 20);
  EXPECT_EQ(g_copied[0], g_main);
}

TEST_F(ScreenCapture, NoMainWindowOrNoGridGivesNoCapture) {
  sCaptureContext ctx;
  int32_t top = -7, left = -7;
  g_haveMain = false;
  EXPECT_FALSE(CaptureMainWindow(ctx, 1, &top, &left));
  EXPECT_FALSE(CaptureScreenWithWaveforms(ctx, 1, 0));
  g_haveMain = true;
  g_grid = RECT{10, 10, 10, 300};  // empty
  EXPECT_FALSE(CaptureMainWindow(ctx, 1, &top, &left));
  g_grid = RECT{0, 0, kMaxCaptureSide + 1, 10};  // absurd
  EXPECT_FALSE(CaptureMainWindow(ctx, 0, &top, &left));
  EXPECT_EQ(top, -7);
  EXPECT_EQ(left, -7);
  EXPECT_EQ(ctx.width, 0);
  EXPECT_TRUE(g_copied.empty());
}

TEST_F(ScreenCapture, WaveformPixelsFillTheBackground) {
  fb_->SetWord(0, 0, kTraceWord);          // trace 1
  fb_->SetWord(4, 6, 0x8000 | kTraceWord);  // trace 1 with a bit outside the colour mask
  fb_->SetWord(7, 7, 0x0300);        // an entry that shows no colour
  fb_->SetWord(636, 412, kTraceWord);       // the last pixel of the area
  sCaptureContext ctx;
  ASSERT_TRUE(CaptureScreenWithWaveforms(ctx, 1, 0));
  // The area starts at (1, 1) of the aligned bitmap.
  EXPECT_TRUE(PixelIs(ctx, 1, 1, kTrace));
  EXPECT_TRUE(PixelIs(ctx, 5, 7, kTrace));
  EXPECT_TRUE(PixelIs(ctx, 8, 8, kBackground));
  EXPECT_TRUE(PixelIs(ctx, 637, 413, kTrace));
  EXPECT_TRUE(PixelIs(ctx, 2, 2, kBackground));
  EXPECT_TRUE(PixelIs(ctx, 0, 0, kBackground));  // outside the area
}

// The waveform pane paints its grid area in the colour key, through which the screen shows the
// frame buffer: those pixels take the waveforms too.
TEST_F(ScreenCapture, KeyColourPixelsTakeTheWaveforms) {
  const RgbColour key = MakeRgb(10, 9, 9);
  g_ScopePalette.SetColor(kDisplayBackgroundIndex, key);
  g_screenBackground = key;
  fb_->SetWord(0, 0, kTraceWord);
  sCaptureContext ctx;
  ASSERT_TRUE(CaptureScreenWithWaveforms(ctx, 1, 0));
  EXPECT_TRUE(PixelIs(ctx, 1, 1, kTrace));
  EXPECT_TRUE(PixelIs(ctx, 0, 0, key)) << "outside the area the screen stays as it is";
}

TEST_F(ScreenCapture, OnlyBackgroundPixelsUnlessAllPixelsAreAsked) {
  // Screen (15, 26) is a text pixel: area (5, 6), bitmap (6, 7).
  fb_->SetWord(5, 6, kTraceWord);
  sCaptureContext ctx;
  ASSERT_TRUE(CaptureScreenWithWaveforms(ctx, 1, 0));
  EXPECT_TRUE(PixelIs(ctx, 6, 7, kText));
  ASSERT_TRUE(CaptureScreenWithWaveforms(ctx, 1, 1));
  EXPECT_TRUE(PixelIs(ctx, 6, 7, kTrace));
}

TEST_F(ScreenCapture, WithoutAFrameBufferTheCaptureHasNoWaveforms) {
  fb_->Fill(kTraceWord);
  g_pDisplayFrameBuffer = nullptr;
  sCaptureContext ctx;
  ASSERT_TRUE(CaptureScreenWithWaveforms(ctx, 1, 1));
  for (int32_t y = 0; y < ctx.height; y += 13)
    for (int32_t x = 0; x < ctx.width; x += 11)
      ASSERT_FALSE(PixelIs(ctx, x, y, kTrace)) << x << "," << y;
}

TEST_F(ScreenCapture, ASmallerFrameBufferIsReadOnlyWhereItReaches) {
  fb_ = std::make_unique<cDisplayFrameBuffer>(4, 4, 0xFFFF);
  fb_->Fill(kTraceWord);
  g_pDisplayFrameBuffer = fb_.get();
  sCaptureContext ctx;
  ASSERT_TRUE(CaptureScreenWithWaveforms(ctx, 0, 1));
  // Not aligned: the area starts at the grid's corner (10, 20).
  EXPECT_TRUE(PixelIs(ctx, 13, 23, kTrace));
  EXPECT_FALSE(PixelIs(ctx, 14, 23, kTrace));
}

// ---- window utilities

LRESULT Proc(HWND h, UINT m, WPARAM w, LPARAM l) {
  static int paints = 0;
  if (m == WM_PAINT) ++paints;
  if (m == WM_USER) return paints;
  return ui::DefWindowProc(h, m, w, l);
}

TEST(WindowUtils, ClassTitleAndOverlap) {
  WNDCLASS wc;
  wc.lpfnWndProc = Proc;
  wc.lpszClassName = "ConsoleWindowClass";
  ui::RegisterClass(wc);
  wc.lpszClassName = "CaptureTestWindow";
  ui::RegisterClass(wc);
  HWND console = ui::CreateWindowEx(0, "ConsoleWindowClass", "cmd", WS_POPUP, 0, 0, 100, 100, HWND(), nullptr,
                                    nullptr, nullptr);
  HWND plain = ui::CreateWindowEx(0, "CaptureTestWindow", "", WS_POPUP, 50, 50, 100, 100, HWND(), nullptr,
                                  nullptr, nullptr);
  HWND apart = ui::CreateWindowEx(0, "CaptureTestWindow", "apart", WS_POPUP, 300, 300, 10, 10, HWND(), nullptr,
                                  nullptr, nullptr);
  ASSERT_TRUE(console && plain && apart);
  EXPECT_TRUE(IsConsoleWindow(console));
  EXPECT_FALSE(IsConsoleWindow(plain));
  EXPECT_FALSE(IsConsoleWindow(HWND()));
  EXPECT_TRUE(HasEmptyTitle(plain));
  EXPECT_FALSE(HasEmptyTitle(console));
  EXPECT_TRUE(WindowsOverlap(console, plain));
  EXPECT_FALSE(WindowsOverlap(console, apart));
  EXPECT_FALSE(WindowsOverlap(console, HWND()));

  // Nothing of another program to wait for or to raise.
  EXPECT_EQ(WaitWindowIdle(console), 0);
  EXPECT_EQ(RaiseTopLevelWindow(console, 0), TRUE);
  ForceForeground(HWND(), console);

  ui::PostMessage(plain, WM_PAINT, 0, 0);
  ui::PostMessage(plain, WM_PAINT, 0, 0);
  ui::PostMessage(plain, WM_USER + 1, 0, 0);
  EXPECT_EQ(PumpPaintMessages(), 2);
  EXPECT_EQ(ui::SendMessage(plain, WM_USER, 0, 0), 2);
  MSG msg;
  EXPECT_TRUE(ui::PeekMessage(&msg, HWND(), WM_USER + 1, WM_USER + 1, PM_REMOVE));  // left alone
  for (HWND h : {console, plain, apart}) ui::DestroyWindow(h);
}

}  // namespace
