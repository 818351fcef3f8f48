#include "platform/ui/compositor.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>

#include "platform/ui/controls.h"
#include "platform/ui/gfx_canvas.h"
#include "platform/ui/gfx_png.h"
#include "platform/ui/nonclient.h"
#include "platform/ui/paint.h"
#include "platform/ui/sys_colours.h"
#include "platform/ui/testkit/pixel_art.h"
#include "platform/ui/testkit/ui_testkit.h"
#include "platform/ui/window.h"

namespace compositor_test {

// The golden PNG of the fixed scene below; VANTOR_DUMP_SCENE=<file> writes the PNG for a look.
constexpr size_t kGoldenSize = 1605;
constexpr uLong kGoldenCrc = 252922398;

using Art = std::vector<std::string>;
using ui::testkit::FromArt;
using ui::testkit::Recorder;
using ui::testkit::ToArt;

const ui::testkit::Legend kLegend = {{'.', ui::kDesktopColour}, {'k', ui::kOverlayKey},
                                     {'r', RGB(255, 0, 0)},     {'b', RGB(0, 0, 255)},
                                     {'g', RGB(0, 255, 0)},     {'w', RGB(255, 255, 255)}};

// The top-left w x h pixels of the screen.
Art Corner(const gfx::Surface& screen, int w, int h) {
  auto part = gfx::Surface::Create(w, h);
  gfx::Canvas(*part).BitBlt(0, 0, w, h, screen, 0, 0);
  return ToArt(*part, kLegend);
}

// Paints rows of legend characters into the client area.
void PaintArt(HWND h, const Art& art) {
  HDC dc = ui::GetDC(h);
  ASSERT_TRUE(dc);
  for (size_t y = 0; y < art.size(); ++y)
    for (size_t x = 0; x < art[y].size(); ++x)
      for (const auto& [ch, colour] : kLegend)
        if (ch == art[y][x]) dc->SetPixel(static_cast<int>(x), static_cast<int>(y), colour);
  ui::ReleaseDC(h, dc);
}

class BlueOverlay : public ui::OverlaySource {
 public:
  bool CopyOverlay(gfx::Surface& into) override {
    into.Fill(RGB(0, 0, 255));
    return true;
  }
};

struct OverlayGuard {
  explicit OverlayGuard(std::shared_ptr<ui::OverlaySource> s) { ui::SetOverlaySource(std::move(s)); }
  ~OverlayGuard() { ui::SetOverlaySource(nullptr); }
};

TEST(Compositor, KeyColourPixelsShowTheOverlayAndNoOthers) {
  Recorder rec;
  HWND h = rec.Create("scope", WS_POPUP | WS_VISIBLE);
  ui::SetWindowPos(h, nullptr, 2, 1, 4, 3, SWP_NOZORDER);
  PaintArt(h, {"krkr", "rkkr", "rrrr"});
  OverlayGuard overlay(std::make_shared<BlueOverlay>());
  EXPECT_EQ(Corner(*ui::ComposeScreen(), 8, 5),
            (Art{"........", "..brbr..", "..rbbr..", "..rrrr..", "........"}));
  // The windows alone keep the key colour, for a capture that merges the overlay itself.
  EXPECT_EQ(Corner(*ui::ComposeWindows(), 8, 5),
            (Art{"........", "..krkr..", "..rkkr..", "..rrrr..", "........"}));
  ui::DestroyWindow(h);
}

TEST(Compositor, WindowsStackInZOrderAndChildrenStayInTheirParent) {
  Recorder rec;
  HWND low = rec.Create("low", WS_POPUP | WS_VISIBLE);
  ui::SetWindowPos(low, nullptr, 0, 0, 4, 3, SWP_NOZORDER);
  PaintArt(low, {"rrrr", "rrrr", "rrrr"});
  HWND high = rec.Create("high", WS_POPUP | WS_VISIBLE);
  ui::SetWindowPos(high, HWND_TOP, 2, 1, 4, 3, 0);
  PaintArt(high, {"gggg", "gggg", "gggg"});
  HWND child = rec.Create("child", WS_CHILD | WS_VISIBLE, high, 1);
  ui::SetWindowPos(child, nullptr, 3, 1, 5, 5, SWP_NOZORDER);  // reaches past its parent
  PaintArt(child, {"wwwww", "wwwww", "wwwww", "wwwww", "wwwww"});
  HWND hidden = rec.Create("hidden", WS_POPUP);
  ui::SetWindowPos(hidden, HWND_TOP, 0, 0, 8, 5, 0);
  PaintArt(hidden, Art(5, "bbbbbbbb"));
  EXPECT_EQ(Corner(*ui::ComposeWindows(), 8, 5),
            (Art{"rrrr....", "rrgggg..", "rrgggw..", "..gggw..", "........"}));
  for (HWND w : {child, high, low, hidden}) ui::DestroyWindow(w);
}

TEST(Compositor, FramesCaptionsAndMenuBarsAreDrawn) {
  Recorder rec;
  HWND h = rec.Create("Title", WS_POPUP | WS_CAPTION | WS_VISIBLE);
  ui::SetWindowPos(h, nullptr, 10, 10, 100, 60, SWP_NOZORDER);
  auto screen = ui::ComposeWindows();
  gfx::Frame3dColours frame;
  EXPECT_EQ(screen->GetPixel(10, 10), frame.light);         // outer raised edge, top left
  EXPECT_EQ(screen->GetPixel(109, 69), frame.dark_shadow);  // outer raised edge, bottom right
  EXPECT_EQ(screen->GetPixel(11, 11), frame.highlight);
  EXPECT_EQ(screen->GetPixel(100, 13), ui::kCaptionColour);
  ui::DestroyWindow(h);
}

// A fixed scene as the headless presenter writes it: frame with menu bar and caption, a pane
// with text, a key-colour area over the overlay. The PNG's bytes are golden (size and CRC-32).
TEST(Compositor, HeadlessPngOfAFixedSceneIsGolden) {
  Recorder rec;
  HWND frame = rec.Create("Vantor", WS_POPUP | WS_CAPTION | WS_VISIBLE);
  ui::SetWindowPos(frame, nullptr, 20, 20, 200, 120, SWP_NOZORDER);
  HDC dc = ui::GetDC(frame);
  ASSERT_TRUE(dc);
  dc->FillSolidRect(RECT{0, 0, 196, 98}, RGB(255, 255, 255));
  dc->FillSolidRect(RECT{10, 40, 180, 90}, ui::kOverlayKey);
  dc->SelectFont(gfx::GetFont(gfx::FontId::kScopeFixed));
  dc->SetBkMode(TRANSPARENT);
  dc->TextOut(10, 10, "1.00 \xBFs/div");
  ui::ReleaseDC(frame, dc);
  OverlayGuard overlay(std::make_shared<BlueOverlay>());
  std::string error;
  const std::vector<uint8_t> png = gfx::EncodePng(*ui::ComposeScreen(), &error);
  ASSERT_FALSE(png.empty()) << error;
  const uLong crc = crc32(0, png.data(), static_cast<uInt>(png.size()));
  if (const char* dump = std::getenv("VANTOR_DUMP_SCENE")) {
    FILE* f = std::fopen(dump, "wb");
    if (f) {
      std::fwrite(png.data(), 1, png.size(), f);
      std::fclose(f);
    }
  }
  EXPECT_EQ(png.size(), kGoldenSize);
  EXPECT_EQ(crc, kGoldenCrc);
  ui::DestroyWindow(frame);
}

// A source that holds its copy until released (the watchdog ends the hold in any case).
class HeldOverlay : public ui::OverlaySource {
 public:
  static constexpr std::chrono::seconds kWatchdog{60};
  bool CopyOverlay(gfx::Surface& into) override {
    copying = true;
    entered.set_value();
    release.wait_for(kWatchdog);
    into.Fill(RGB(0, 0, 255));
    copying = false;
    return true;
  }
  std::atomic<bool> copying{false};
  std::promise<void> entered;
  std::shared_future<void> release;
};

// The display frees what its source reads as soon as it has taken the source away: a source that
// is replaced while a composition copies its picture is no longer in use once the replacement
// returns.
TEST(Compositor, ReplacingTheSourceWaitsForTheCopyUnderWay) {
  auto held = std::make_shared<HeldOverlay>();
  std::promise<void> release;
  held->release = release.get_future().share();
  std::future<void> entered = held->entered.get_future();
  ui::SetOverlaySource(held);
  std::thread composer([] { ui::ComposeScreen(); });
  ASSERT_EQ(entered.wait_for(HeldOverlay::kWatchdog), std::future_status::ready);
  std::promise<void> replacing;
  std::atomic<bool> copyingAfterwards{true};
  std::thread replacer([&] {
    replacing.set_value();
    ui::SetOverlaySource(nullptr);
    copyingAfterwards = held->copying.load();
  });
  replacing.get_future().wait();
  release.set_value();
  replacer.join();
  composer.join();
  EXPECT_FALSE(copyingAfterwards);
}

// A group box made after the controls it frames (so above them) still shows them: only its frame
// and title are its own.
TEST(Compositor, AGroupBoxLiesUnderTheControlsItFrames) {
  Recorder rec;
  HWND parent = rec.Create("dialog", WS_POPUP | WS_VISIBLE);
  ui::SetWindowPos(parent, nullptr, 0, 0, 100, 60, SWP_NOZORDER);
  HWND inside = ui::CreateWindowEx(0, WC_STATIC, "", WS_CHILD | WS_VISIBLE | SS_BLACKRECT, 20, 20,
                                   30, 20, parent, ui::ChildId(1), nullptr, nullptr);
  HWND frame = ui::CreateWindowEx(0, WC_BUTTON, "Group", WS_CHILD | WS_VISIBLE | BS_GROUPBOX, 5,
                                  5, 90, 50, parent, ui::ChildId(2), nullptr, nullptr);
  ASSERT_TRUE(inside && frame);
  ui::testkit::PumpUntilIdle();
  const std::unique_ptr<gfx::Surface> screen = ui::ComposeWindows();
  EXPECT_EQ(screen->GetPixel(35, 30), ui::GetSysColor(COLOR_WINDOWFRAME));
  EXPECT_NE(screen->GetPixel(70, 30), ui::GetSysColor(COLOR_WINDOWFRAME));
  ui::DestroyWindow(parent);
}

}  // namespace compositor_test
