// The pane base: shared fonts and the GUI-thread mark, invalidation and deferral, the repaint
// rule for other threads and a minimised main window, text output, the right click, and the
// picture a pane draws (golden PNG).
#include "gui/scope_wnd.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "gui/main_frame.h"
#include "gui/scope_view.h"
#include "gui/scope_palette_dc.h"
#include "platform/ui/gfx_png.h"
#include "platform/ui/input.h"
#include "platform/ui/message.h"
#include "platform/ui/paint.h"
#include "platform/ui/testkit/ui_testkit.h"
#include "platform/ui/window.h"

namespace scope_wnd_test {

using ui::testkit::PumpUntilIdle;
using ui::testkit::Recorder;

// A pane that counts its paints and off-screen builds.
class CountingPane : public CScopeWnd {
 public:
  // Counts every call, whatever rectangle was painted. SetUp has already painted once the window
  // is up, so the tests compare with a count read beforehand and not with zero.
  void OnPaintAfter(HDC, const RECT&) override { ++paints; }
  void OnOffscreenCreated(HDC, SIZE) override { ++builds; }
  int paints = 0;
  int builds = 0;
};

// A pane of 100 x 50 in a host window on the screen.
class Pane : public ::testing::Test {
 protected:
  // A pane left over from an earlier test would already hold the shared fonts and the GUI-thread
  // mark, hence the check that none is alive. The pump at the end drains the messages of creation,
  // so each test starts with the pane already painted.
  void SetUp() override {
    ASSERT_EQ(CScopeWnd::PaneCount(), 0);
    host_ = rec_.Create("host", WS_POPUP | WS_VISIBLE);
    // With the host at the screen's origin, a pane point is its screen point less (10, 10).
    ui::SetWindowPos(host_, HWND(), 0, 0, 300, 200, SWP_NOZORDER);
    pane_ = std::make_unique<CountingPane>();
    ASSERT_TRUE(pane_->Create(host_, RECT{10, 10, 110, 60}, 5));
    PumpUntilIdle();
  }
  void TearDown() override {
    // The pane goes before its host window, and the count has to be back at zero for the next
    // SetUp.
    pane_.reset();
    ui::DestroyWindow(host_);
    PumpUntilIdle();
  }
  HWND Hwnd() const { return pane_->GetSafeHwnd(); }
  // The pane's pixel as last painted on the screen.
  COLORREF Shown(int x, int y) const { return ui::CopyWindowPixels(Hwnd())->GetPixel(x, y); }

  Recorder rec_;
  HWND host_;
  std::unique_ptr<CountingPane> pane_;
};

TEST(PaneFonts, TheFirstPaneTakesTheFontsAndMarksTheGuiThread) {
  ASSERT_EQ(CScopeWnd::PaneCount(), 0);
  EXPECT_EQ(CScopeWnd::GetScopeFont(0), nullptr);
  // The counter runs on over the whole process, so only its growth from here counts.
  const int32_t loads = CScopeWnd::FontLoads();
  {
    CScopeWnd first;
    EXPECT_EQ(CScopeWnd::FontLoads(), loads + 1);
    CScopeWnd second;
    EXPECT_EQ(CScopeWnd::FontLoads(), loads + 1);  // the second pane loads no fonts
    struct Case {
      int32_t index;
      std::string face;
      int height, width, weight;
    } fonts[] = {{0, "Scope Fixed", 12, 6, 400},
                 {1, "Scope Variable", 13, 6, 400},
                 {2, "", 0, 0, 400},
                 {3, "", 0, 0, 700}};
    for (const Case& f : fonts) {
      const gfx::Font* font = CScopeWnd::GetScopeFont(f.index);
      ASSERT_NE(font, nullptr) << f.index;
      // An empty face marks a font of which only the weight is checked.
      if (!f.face.empty()) {
        EXPECT_EQ(font->face, f.face);
        EXPECT_EQ(font->height, f.height);
        EXPECT_EQ(font->average_width, f.width);
      }
      EXPECT_EQ(font->weight, f.weight) << f.index;
    }
    // Three characters of the fixed font at 6 pixels each: 3 * 6 = 18.
    EXPECT_EQ(CScopeWnd::GetTextWidth("abc", 0), 18);
    EXPECT_EQ(CScopeWnd::GetTextWidthByStyle("abc", 0), 18);
    EXPECT_TRUE(IsGuiThread());
    // Starts as true, so a false can only come from the helper. The variable is captured by
    // reference and must not be read before the join.
    bool helperIsGui = true;
    auto helper = ui::testkit::RunOnHelper([&] { helperIsGui = IsGuiThread(); });
    helper->Join();
    EXPECT_FALSE(helperIsGui);
  }
  // Both panes are gone with the block: the last one gives up the fonts and the GUI-thread mark.
  EXPECT_EQ(CScopeWnd::GetScopeFont(0), nullptr);
  EXPECT_FALSE(IsGuiThread());
}

TEST(PaneFonts, SelectorsAndAlignments) {
  const int32_t fonts[] = {0, 1, 2, 1, 1, 0, 0};
  const int32_t selectors[] = {0, 1, 2, 3, 4, 5, -1};
  // Selectors 1, 3 and 4 share font 1, and the values outside the range, 5 and -1, fall back to
  // font 0.
  for (size_t i = 0; i < std::size(selectors); ++i)
    EXPECT_EQ(FontOfSelector(selectors[i]), fonts[i]) << selectors[i];
  EXPECT_EQ(TextAlignOf(0), TA_LEFT);
  EXPECT_EQ(TextAlignOf(1), TA_CENTER);
  EXPECT_EQ(TextAlignOf(2), TA_RIGHT);
}

TEST_F(Pane, TheEmptyRectangleCoversThePaneAndDeferralHoldsThePaint) {
  EXPECT_EQ(pane_->InvalidateArea(RECT{}, false), 0);
  RECT update{};
  ASSERT_TRUE(ui::GetUpdateRect(Hwnd(), &update, FALSE));
  EXPECT_EQ(update.right, 100);
  EXPECT_EQ(update.bottom, 50);
  PumpUntilIdle();
  // Read after the pump, so the paint for the first invalidation is already in the count.
  const int paints = pane_->paints;
  pane_->BeginDeferUpdate();
  EXPECT_EQ(pane_->InvalidateArea(RECT{}, true), 1);
  // The whole-pane invalidation and this fill must end in a single paint. Nothing is pumped from
  // here on, so a paint seen after EndDeferUpdate was made inside that call.
  pane_->FillArea(RECT{0, 0, 10, 10}, 21);
  EXPECT_EQ(pane_->paints, paints);
  pane_->EndDeferUpdate();  // one paint for the batch, at once
  EXPECT_EQ(pane_->paints, paints + 1);
  EXPECT_EQ(Shown(5, 5), PaletteColorRef(21));
}

TEST_F(Pane, ADrawFromAnotherThreadWaitsForTheGuiThreadsPaint) {
  const int paints = pane_->paints;
  auto helper = ui::testkit::RunOnHelper([&] { pane_->FillArea(RECT{}, 22); });
  // The join makes sure the fill is complete, and without a pump no paint can have followed yet.
  // So the off-screen surface has the new colour while the screen still shows the old one.
  helper->Join();
  EXPECT_EQ(pane_->paints, paints);
  EXPECT_EQ(pane_->OffscreenSurface()->GetPixel(5, 5), PaletteColorRef(22));
  EXPECT_EQ(Shown(5, 5), PaletteColorRef(kPaneColour));
  PumpUntilIdle();
  EXPECT_EQ(pane_->paints, paints + 1);
  EXPECT_EQ(Shown(5, 5), PaletteColorRef(22));
}

TEST_F(Pane, WhileMinimisedNothingPaintsAndTheRestoreRefreshesOnce) {
  const int paints = pane_->paints, builds = pane_->builds;
  // A global that outlives the test. The checks up to its reset are EXPECT and not ASSERT, so a
  // failure can't return early and leave later tests minimised.
  g_MainWindowMinimised = 1;
  pane_->FillArea(RECT{}, 23);
  PumpUntilIdle();
  EXPECT_EQ(pane_->paints, paints);
  EXPECT_TRUE(CScopeWnd::RefreshPending());
  CScopeWnd::RunPendingRefresh();  // still minimised: nothing
  EXPECT_TRUE(CScopeWnd::RefreshPending());
  g_MainWindowMinimised = 0;
  CScopeWnd::RunPendingRefresh();
  PumpUntilIdle();
  EXPECT_FALSE(CScopeWnd::RefreshPending());
  // The refresh builds the off-screen surface anew, exactly once. The number of paints that follow
  // is only bounded from below, so it is read again for the last check.
  EXPECT_EQ(pane_->builds, builds + 1);
  EXPECT_GE(pane_->paints, paints + 1);
  const int after = pane_->paints;
  CScopeWnd::RunPendingRefresh();  // nothing pending any more
  PumpUntilIdle();
  EXPECT_EQ(pane_->paints, after);
}

TEST_F(Pane, TextSwapsItsColoursForInverseOrTheInverseAttribute) {
  // Only inverse 1 or the inverse attribute swaps the colours; inverse 2 and attribute 1 do not.
  // With text 21 on background 22, a swap leaves 21 as the background.
  struct Case {
    int32_t inverse;
    uint32_t attributes;
    int32_t background;
  } cases[] = {{0, 0, 22}, {1, 0, 21}, {0, kTextAttributeInverse, 21}, {0, 1, 22}, {2, 0, 22}};
  for (const Case& c : cases) {
    PumpUntilIdle();
    // An opaque space draws nothing but background. Its cell starts at (2, 2) and is 6 x 12, so
    // the pixel (4, 6) lies inside it.
    pane_->DrawText(21, 22, OPAQUE, 0, 2, 2, 0, c.inverse, c.attributes, " ");
    EXPECT_EQ(pane_->OffscreenSurface()->GetPixel(4, 6), PaletteColorRef(c.background))
        << c.inverse << "/" << c.attributes;
  }
  // A text invalidates just the cells it covered.
  pane_->BeginDeferUpdate();
  PumpUntilIdle();
  pane_->DrawText(21, 22, OPAQUE, 0, 2, 2, 0, 0, 0, "ab");
  RECT update{};
  ASSERT_TRUE(ui::GetUpdateRect(Hwnd(), &update, FALSE));
  // Two cells of 6 from x 2 end at 14, and 12 rows from y 2 end at 14; right and bottom are
  // exclusive.
  EXPECT_EQ(update.left, 2);
  EXPECT_EQ(update.right, 14);
  EXPECT_EQ(update.bottom, 14);
  pane_->EndDeferUpdate();
}

class MenuRecorder : public cFrameNeighbours {
 public:
  void TrackContextMenu(int32_t menu, POINT screen) override { shown->push_back({menu, screen}); }
  // Owned by the test and set before the recorder is installed. The recorder itself is moved away,
  // so the test reads the results through its own vector.
  std::vector<std::pair<int32_t, POINT>>* shown;
};

TEST_F(Pane, ARightClickWithTheLeftButtonHeldShowsNoMenu) {
  std::vector<std::pair<int32_t, POINT>> shown;
  auto recorder = std::make_unique<MenuRecorder>();
  recorder->shown = &shown;
  InstallFrameNeighbours(std::move(recorder));
  ui::SendMessage(Hwnd(), WM_RBUTTONUP, MK_LBUTTON, MAKELPARAM(3, 4));
  EXPECT_TRUE(shown.empty());
  ui::SendMessage(Hwnd(), WM_RBUTTONUP, 0, MAKELPARAM(3, 4));
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].first, kPaneContextMenu);
  // The pane's point (3, 4) plus the pane's corner (10, 10) gives the screen point (13, 14).
  EXPECT_EQ(shown[0].second.x, 13);
  EXPECT_EQ(shown[0].second.y, 14);
  // The recorder points to a local vector, so it is removed before that vector goes.
  InstallFrameNeighbours(nullptr);
  EXPECT_EQ(ui::SendMessage(Hwnd(), WM_ERASEBKGND, 0, 0), 1);
}

// A pane that takes wheel turns.
class WheelPane : public CountingPane {
 public:
  // True claims the turn. The sum shows whether a refused turn reached the pane all the same.
  bool OnPaneWheel(uint32_t, int32_t delta, int32_t, int32_t) override {
    turned += delta;
    return true;
  }
  int32_t turned = 0;
};

TEST(PaneWheel, TheViewGivesTheWheelToThePaneUnderThePointerWhenThePointerIsInIt) {
  Recorder rec;
  const HWND host = rec.Create("host", WS_POPUP | WS_VISIBLE);
  ui::SetWindowPos(host, HWND(), 0, 0, 300, 200, SWP_NOZORDER);
  {
    WheelPane pane;
    ASSERT_TRUE(pane.Create(host, RECT{10, 10, 110, 60}, 5));
    CScopeView view;
    // The point (20, 20) is already inside the pane, yet the turn is refused: the pane becomes the
    // one under the pointer only through a mouse message.
    EXPECT_FALSE(view.ForwardMouseWheel(0, 120, 20, 20));  // no pane under the pointer yet
    ui::SendMessage(pane.GetSafeHwnd(), WM_MOUSEMOVE, 0, MAKELPARAM(1, 1));
    EXPECT_TRUE(view.ForwardMouseWheel(0, 120, 20, 20));
    EXPECT_FALSE(view.ForwardMouseWheel(0, 120, 200, 20));  // the pointer left the pane
    EXPECT_EQ(pane.turned, 120);
  }
  EXPECT_EQ(CScopeWnd::GetPaneUnderMouse(), nullptr);  // a destroyed pane is forgotten
  ui::DestroyWindow(host);
  PumpUntilIdle();
}

TEST_F(Pane, TheMouseMakesThePaneThePaneUnderIt) {
  // Clears the shared pointer first, so the pane found below was set by this mouse move.
  CScopeWnd::SetPaneUnderMouse(nullptr);
  ui::SendMessage(Hwnd(), WM_MOUSEMOVE, 0, MAKELPARAM(1, 1));
  EXPECT_EQ(CScopeWnd::GetPaneUnderMouse(), pane_.get());
  EXPECT_EQ(CScopeWnd::FromHandle(Hwnd()), pane_.get());
  EXPECT_EQ(CScopeWnd::FromHandle(host_), nullptr);
}

// The golden picture: a pane in colour 39 with a text in each scope font and an inverse text.
// VANTOR_DUMP_PANE=<file> writes the PNG for a look.
constexpr size_t kGoldenSize = 706;
// Taken over the encoded PNG and not over the pixels, so a change in the encoder or its
// compression alters it as well as a change in the drawing.
constexpr uLong kGoldenCrc = 1250751791;

TEST_F(Pane, ThePicturesTextsAreGolden) {
  pane_->DrawText(40, kPaneColour, TRANSPARENT, 0, 2, 2, 0, 0, 0, "Fixed 1.00 \xBFs");
  pane_->DrawText(40, kPaneColour, TRANSPARENT, 1, 2, 15, 0, 0, 0, "Variable 20 mV");
  pane_->DrawText(40, kPaneColour, TRANSPARENT, 2, 2, 29, 0, 0, 0, "Menu");
  // None of the selectors tested above leads to font 3, so it is selected directly and drawn
  // through the off-screen DC. Font 0 is put back afterwards.
  pane_->SelectFont(3);
  HDC dc = pane_->GetOffscreenDC();
  ASSERT_NE(dc, nullptr);
  dc->SetTextAlign(TA_LEFT | TA_TOP);
  dc->SetBkMode(TRANSPARENT);
  dc->TextOut(40, 29, "Bold");
  pane_->SelectFont(0);
  // Alignment 2 makes x 98 the right edge: three cells of 6 start at 80. Inverse 1 puts the text
  // on colour 21.
  pane_->DrawText(21, 32, OPAQUE, 0, 98, 36, 2, 1, 0, "INV");
  std::string error;
  const std::vector<uint8_t> png = gfx::EncodePng(*pane_->OffscreenSurface(), &error);
  ASSERT_FALSE(png.empty()) << error;
  const uLong crc = crc32(0, png.data(), static_cast<uInt>(png.size()));
  // Written before the comparisons, so the picture is there to look at when they fail.
  if (const char* dump = std::getenv("VANTOR_DUMP_PANE")) {
    if (FILE* f = std::fopen(dump, "wb")) {
      std::fwrite(png.data(), 1, png.size(), f);
      std::fclose(f);
    }
  }
  EXPECT_EQ(png.size(), kGoldenSize);
  EXPECT_EQ(crc, kGoldenCrc);
}

}  // namespace
