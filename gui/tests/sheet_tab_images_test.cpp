// A property sheet's tab pictures (each at its page's index, masked by a palette colour or by
// each picture's own top-left colour, renewed on a redraw after a palette change), making every
// page active, invalidating the sheet and its pages, and the sheet's parent.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "gui/dlg_mgr.h"
#include "gui/scope_bitmap.h"
#include "gui/scope_prop_sheet.h"
#include "gui/tests/dialog_test_kit.h"
#include "gui/tests/palette_guard.h"
#include "platform/ui/compositor.h"
#include "platform/ui/controls.h"
#include "platform/ui/gfx_png.h"
#include "platform/ui/imagelist.h"
#include "platform/ui/message.h"
#include "platform/ui/paint.h"
#include "platform/ui/testkit/control_host.h"
#include "platform/ui/testkit/pixel_art.h"
#include "platform/ui/window.h"
#include "settings/palette.h"

namespace dialog_test {
namespace sheet_tab_images_test {

using ui::testkit::CountPixels;
using ui::testkit::TabItemOnScreen;

// Opens a three-page property sheet and judges its tab pictures by composing the windows into one
// surface and counting pixels of known colours inside a tab's rectangle. Pictures and mask colour
// are given to TestSheet before Open, which shows the sheet through the dialog manager. Loops over
// cases call TearDown and SetUp themselves, so each case registers the same dialog ids with a
// fresh fixture. The last two tests leave pictures aside and follow page activation and update
// regions instead.
constexpr int32_t kSheet = 5401;
constexpr int32_t kPictureSide = 10;
// The frame colour of FramedPicture. It fills the top-left pixel and so becomes the picture's own
// mask colour.
constexpr COLORREF kKey = RGB(255, 0, 255);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kGreen = RGB(0, 255, 0);
// A checkerboard resource of palette colours 32 (top left) and 41.
constexpr uint32_t kCheckerResource = 268;
constexpr int32_t kCheckerKeyIndex = 32;
constexpr int32_t kCheckerOtherIndex = 41;
// A palette index the tests may colour freely.
constexpr int32_t kFreeIndex = 50;

// A picture of one colour inside a one-pixel frame of the key colour.
std::unique_ptr<CScopeBitmap> FramedPicture(COLORREF inner) {
  // Bytes per row, rounded up to whole 16-bit words: 10 pixels of 24 bits are 240 bits, 15 words,
  // 30 bytes.
  const int32_t row = ((kPictureSide * 24 + 15) / 16) * 2;
  std::vector<uint8_t> bits(static_cast<size_t>(row * kPictureSide));
  for (int32_t y = 0; y < kPictureSide; ++y)
    for (int32_t x = 0; x < kPictureSide; ++x) {
      // For a side of 10 the frame has 4 * 9 = 36 pixels, which leaves 64 inside; the tests count
      // on both numbers.
      const bool frame = x == 0 || y == 0 || x == kPictureSide - 1 || y == kPictureSide - 1;
      const COLORREF c = frame ? kKey : inner;
      uint8_t* p = &bits[static_cast<size_t>(y * row + x * 3)];
      // 24-bit pixels are stored blue first, then green, then red.
      p[0] = GetBValue(c);
      p[1] = GetGValue(c);
      p[2] = GetRValue(c);
    }
  auto b = std::make_unique<CScopeBitmap>();
  EXPECT_TRUE(b->CreateFromBits(kPictureSide, kPictureSide, 1, 24, bits.data()));
  return b;
}

std::unique_ptr<CScopeBitmap> Resource(uint32_t id) {
  auto b = std::make_unique<CScopeBitmap>();
  EXPECT_TRUE(b->LoadResource(id));
  return b;
}

class Page : public CScopePropPage {
 public:
  // The page brings its own template and tab caption, so a test has no set-up to do for it.
  Page(int32_t id, CScopePropSheet* sheet, std::string caption) : CScopePropPage(id, sheet) {
    ui::DialogTemplate t;
    t.cx = 160;
    t.cy = 60;
    t.items = {{WC_STATIC, "Page", 100, WS_VISIBLE, 0, 5, 5, 60, 10}};
    SetTemplate(t);
    SetTabCaption(caption);
  }
  // Notes at each activation whether the sheet was running ActivateAllPages at that moment.
  BOOL OnSetActive() override {
    activatedWhileAll.push_back(Sheet()->IsActivatingPages());
    return TRUE;
  }
  std::vector<bool> activatedWhileAll;
};

// Three pages; each page's picture (null: none) is given before the sheet shows.
class TestSheet : public CScopePropSheet {
 public:
  // The pages are members built with a pointer to this sheet, under the ids 5411 to 5413. They are
  // added in order, so page index and tab index agree.
  explicit TestSheet(bool wizard = false)
      : CScopePropSheet(kSheet, HWND(), "Pictures"),
        one(kSheet + 10, this, "One"),
        two(kSheet + 11, this, "Two"),
        three(kSheet + 12, this, "Three") {
    AddPage(&one);
    AddPage(&two);
    AddPage(&three);
    SetWizard(wizard);
  }
  using CScopePropSheet::SetTabImage;
  // An index other than 0 or 1 gives the third page; there is no range check.
  Page* PageAt(int32_t i) { return i == 0 ? &one : i == 1 ? &two : &three; }
  Page one, two, three;
};

class SheetPictures : public DialogTest {
 protected:
  // The manager owns the sheet after this call; the returned pointer is only for use while it
  // stays registered.
  TestSheet* Add(std::unique_ptr<TestSheet> made) {
    TestSheet* s = made.get();
    EXPECT_TRUE(g_pDlgMgr->RegisterDialog(std::move(made)));
    return s;
  }
  // The ASSERT leaves just this function, so after a failed open the calling test still runs on.
  static void Open() {
    ASSERT_EQ(g_pDlgMgr->OpenDialog(kSheet, 0, cDlgMgr::kModeless, 0, 0), 1);
    Pump();
  }
  // Asks for the image index alone. A tab without a picture answers -1.
  static int ImageOfTab(HWND tab, int i) {
    TCITEM item;
    item.mask = TCIF_IMAGE;
    ui::SendMessage(tab, TCM_GETITEM, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
    return item.iImage;
  }
  // The windows as they stand, written to VANTOR_DUMP_SHEET<name>.png when that is set.
  static std::unique_ptr<gfx::Surface> Screen(const char* name) {
    std::unique_ptr<gfx::Surface> screen = ui::ComposeWindows();
    // Files are written only if the variable is set; its value is joined directly to the name and
    // so acts as a path prefix.
    if (const char* dump = std::getenv("VANTOR_DUMP_SHEET")) {
      const std::vector<uint8_t> png = gfx::EncodePng(*screen);
      if (FILE* f = std::fopen((std::string(dump) + name + ".png").c_str(), "wb")) {
        std::fwrite(png.data(), 1, png.size(), f);
        std::fclose(f);
      }
    }
    return screen;
  }
  // Pixels inside the frame: 8 * 8 = 64, the count expected when a picture shows whole.
  static constexpr int kInner = (kPictureSide - 2) * (kPictureSide - 2);
};

TEST_F(SheetPictures, EveryTabShowsItsPagesPictureAtThePagesIndex) {
  TestSheet* s = Add(std::make_unique<TestSheet>());
  // The middle page has none: the third page's picture must still be the third's.
  s->SetTabImage(0, FramedPicture(kRed));
  s->SetTabImage(2, FramedPicture(kBlue));
  Open();
  const HWND tab = s->TabControl();
  ASSERT_TRUE(tab);
  ASSERT_NE(s->TabImageList(), nullptr);
  // The control must use the very list the sheet reports, not another one with the same pictures.
  EXPECT_EQ(ui::SendMessage(tab, TCM_GETIMAGELIST, 0, 0),
            reinterpret_cast<LRESULT>(s->TabImageList()));
  int cx = 0, cy = 0;
  ASSERT_TRUE(ui::ImageList_GetIconSize(s->TabImageList(), &cx, &cy));
  EXPECT_EQ(cx, kPictureSide);
  EXPECT_EQ(cy, kPictureSide);
  // With no background colour, masked pixels let the tab show through.
  EXPECT_EQ(ui::ImageList_GetBkColor(s->TabImageList()), CLR_NONE);

  const auto screen = Screen("pictures");
  // The picture of page 2 keeps index 2 although page 1 has none, so indexes are not closed up to
  // 0 and 1.
  struct Case {
    int tab, image, red, blue;
  } cases[] = {{0, 0, kInner, 0}, {1, -1, 0, 0}, {2, 2, 0, kInner}};
  for (const Case& c : cases) {
    EXPECT_EQ(ImageOfTab(tab, c.tab), c.image) << c.tab;
    const RECT r = TabItemOnScreen(tab, c.tab);
    EXPECT_EQ(CountPixels(*screen, r, kRed), c.red) << c.tab;
    EXPECT_EQ(CountPixels(*screen, r, kBlue), c.blue) << c.tab;
    EXPECT_EQ(CountPixels(*screen, r, kKey), 0)
        << c.tab;  // each picture's own key colour is left out
  }
}

TEST_F(SheetPictures, TheMaskColourIndexLeavesOutItsPaletteColour) {
  gui_test::PaletteGuard guard;
  // Gives the free index the same red as the picture's inside, so that masking by index removes
  // the inside and not the frame.
  g_ScopePalette.SetColor(kFreeIndex, MakeRgb(255, 0, 0));
  // With -1 the top-left colour is masked: 64 red pixels stay and no key colour. With index 50 red
  // is masked: no red stays, and the 36 frame pixels show.
  struct Case {
    int32_t maskIndex;
    int red, key;
  } cases[] = {{-1, kInner, 0}, {kFreeIndex, 0, 4 * (kPictureSide - 1)}};
  for (const Case& c : cases) {
    DialogTest::TearDown();
    DialogTest::SetUp();
    TestSheet* s = Add(std::make_unique<TestSheet>());
    s->SetTabImage(0, FramedPicture(kRed));
    // Returns the previous setting, which is -1 on a new sheet.
    EXPECT_EQ(s->SetTabImageMaskColor(c.maskIndex), -1);
    EXPECT_EQ(s->GetTabImageMaskColor(), c.maskIndex);
    Open();
    const auto screen = Screen(c.maskIndex < 0 ? "own-key" : "mask-index");
    const RECT r = TabItemOnScreen(s->TabControl(), 0);
    EXPECT_EQ(CountPixels(*screen, r, kRed), c.red) << c.maskIndex;
    EXPECT_EQ(CountPixels(*screen, r, kKey), c.key) << c.maskIndex;
  }
}

TEST_F(SheetPictures, ARedrawAfterAPaletteChangeRenewsThePictures) {
  gui_test::PaletteGuard guard;
  // Index 32 is at the top left and is masked out, so only the squares of index 41 are seen and
  // counted.
  g_ScopePalette.SetColor(kCheckerKeyIndex, MakeRgb(0, 0, 0));
  g_ScopePalette.SetColor(kCheckerOtherIndex, MakeRgb(0, 255, 0));
  TestSheet* s = Add(std::make_unique<TestSheet>());
  s->SetTabImage(0, Resource(kCheckerResource));
  s->SetTabImage(1, Resource(kCheckerResource));
  Open();
  const HWND tab = s->TabControl();
  // The number of visible squares is measured, not assumed. It must be above zero, or the
  // comparisons below would pass on an empty tab.
  const int shown = CountPixels(*Screen("before"), TabItemOnScreen(tab, 1), kGreen);
  EXPECT_GT(shown, 0);
  // Reveals whether a redraw loaded the resource again, which a pixel count could not show.
  const uint32_t loads = s->GetTabImage(1)->LoadCount();

  // A redraw with the palette as it was changes nothing.
  s->RedrawControls();
  Pump();
  EXPECT_EQ(s->GetTabImage(1)->LoadCount(), loads);

  // The used colour changes: the tabs keep the old picture until the sheet redraws.
  g_ScopePalette.SetColor(kCheckerOtherIndex, MakeRgb(255, 0, 0));
  // Repainting the tab control alone still shows the old green; only RedrawControls renews the
  // pictures.
  ui::InvalidateRect(tab, nullptr, TRUE);
  Pump();
  EXPECT_EQ(CountPixels(*Screen("stale"), TabItemOnScreen(tab, 1), kGreen), shown);
  s->RedrawControls();
  Pump();
  const auto screen = Screen("renewed");
  for (int i : {0, 1}) {
    EXPECT_EQ(CountPixels(*screen, TabItemOnScreen(tab, i), kGreen), 0) << i;
    // The same number of pixels in the new colour: the pattern is unchanged.
    EXPECT_EQ(CountPixels(*screen, TabItemOnScreen(tab, i), kRed), shown) << i;
  }
  // Three images for two pictures, so the third page has a slot too, and renewing replaced the
  // images without adding more.
  EXPECT_EQ(ui::ImageList_GetImageCount(s->TabImageList()), 3);
}

TEST_F(SheetPictures, NoPicturesWithoutAFirstPictureOrInAWizard) {
  // Either the first page lacks a picture while the other two have one, or all three have one but
  // the sheet is a wizard.
  struct Case {
    bool wizard;
    int firstPictured;
  } cases[] = {{false, 1}, {true, 0}};
  for (const Case& c : cases) {
    DialogTest::TearDown();
    DialogTest::SetUp();
    TestSheet* s = Add(std::make_unique<TestSheet>(c.wizard));
    for (int i = c.firstPictured; i < 3; ++i) s->SetTabImage(i, FramedPicture(kRed));
    Open();
    EXPECT_EQ(s->TabImageList(), nullptr) << c.wizard;
    // A redraw must not build the list that opening left out.
    s->RedrawControls();
    EXPECT_EQ(s->TabImageList(), nullptr) << c.wizard;
    // The tab control may be missing, in which case there are no images to ask for.
    if (const HWND tab = s->TabControl()) {
      for (int i = 0; i < 3; ++i) EXPECT_EQ(ImageOfTab(tab, i), -1) << i;
    }
  }
}

TEST_F(SheetPictures, AReopenedSheetShowsItsPicturesAgain) {
  // Runs once with the window destroyed on closing and once with it kept.
  for (bool keepWindow : {false, true}) {
    DialogTest::TearDown();
    DialogTest::SetUp();
    TestSheet* s = Add(std::make_unique<TestSheet>());
    s->SetKeepWindow(keepWindow);
    s->SetTabImage(0, FramedPicture(kRed));
    Open();
    g_pDlgMgr->CloseDialog(kSheet, IDOK);
    Pump();
    // A window that goes takes its pictures' list with it.
    EXPECT_EQ(s->Hwnd() != HWND(), keepWindow);
    EXPECT_EQ(s->TabImageList() != nullptr, keepWindow);
    // SetTabImage is not called again, so a list that went with its window must be built anew from
    // the picture the sheet was given earlier.
    Open();
    ASSERT_NE(s->TabImageList(), nullptr) << keepWindow;
    EXPECT_EQ(CountPixels(*Screen("reopened"), TabItemOnScreen(s->TabControl(), 0), kRed), kInner)
        << keepWindow;
  }
}

TEST_F(SheetPictures, ActivatingAllPagesComesBackToTheActivePageWhenAsked) {
  // Starting from page 1, the result tells the rules apart: back to 1 with restore, left on the
  // last page 2 without it, and 0 for a wizard asked to return to its first page.
  struct Case {
    bool wizard, restore, firstForWizard;
    int32_t activeAfter;
  } cases[] = {
      {false, true, true, 1},
      {false, false, true, 2},
      {true, true, true, 0},
      {true, true, false, 1},
  };
  for (const Case& c : cases) {
    DialogTest::TearDown();
    DialogTest::SetUp();
    TestSheet* s = Add(std::make_unique<TestSheet>(c.wizard));
    Open();
    ASSERT_TRUE(s->ActivatePage(1));
    // Forgets the activations caused by opening and by ActivatePage, which happened outside
    // ActivateAllPages.
    for (int i = 0; i < 3; ++i) s->PageAt(i)->activatedWhileAll.clear();
    s->ActivateAllPages(c.restore, c.firstForWizard);
    EXPECT_EQ(s->ActivePageIndex(), c.activeAfter) << c.wizard << c.restore << c.firstForWizard;
    EXPECT_FALSE(s->IsActivatingPages());
    // Every page was made active, and knew the sheet was making them all active.
    for (int i = 0; i < 3; ++i) {
      const std::vector<bool>& seen = s->PageAt(i)->activatedWhileAll;
      // Without this check, a page that was never activated would pass the loop below.
      EXPECT_FALSE(seen.empty()) << i;
      for (bool during : seen) EXPECT_TRUE(during) << i;
    }
  }
}

TEST_F(SheetPictures, InvalidateAllReachesTheSheetWhenAskedAndEveryPage) {
  struct Case {
    bool sheetToo, update;
    bool sheetInvalid, pagesInvalid;
  } cases[] = {
      {false, false, false, true},
      {true, false, true, true},
      {true, true, false, false},
  };
  for (const Case& c : cases) {
    DialogTest::TearDown();
    DialogTest::SetUp();
    TestSheet* s = Add(std::make_unique<TestSheet>());
    // An arbitrary handle, used just to see it stored and returned. It is replaced by null before
    // Open, so the sheet never opens with it as parent.
    const HWND parent = HWND(0x1234);
    EXPECT_EQ(s->SetParentWnd(parent), HWND());
    EXPECT_EQ(s->GetSheetParent(), parent);
    EXPECT_EQ(s->SetParentWnd(HWND()), parent);
    Open();
    RECT r{};
    // The sheet must start with nothing to repaint, or an update region found later would say
    // nothing about InvalidateAll.
    ASSERT_FALSE(ui::GetUpdateRect(s->Hwnd(), &r, FALSE));
    // When update is set, painting happens within the call and the regions are empty again, which
    // is why the last case expects false for both.
    s->InvalidateAll(c.sheetToo, c.update, true);
    EXPECT_EQ(ui::GetUpdateRect(s->Hwnd(), &r, FALSE) != 0, c.sheetInvalid)
        << c.sheetToo << c.update;
    // All three pages are looked at, so the call must also reach those that are not showing.
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(ui::GetUpdateRect(s->PageAt(i)->Hwnd(), &r, FALSE) != 0, c.pagesInvalid)
          << i << " " << c.sheetToo << c.update;
  }
}

}  // namespace
}  // namespace dialog_test
