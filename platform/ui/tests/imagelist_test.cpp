// Image lists (cutting, removing, masked and opaque drawing, stale handles) and the tab control
// showing their pictures beside its texts.
#include "platform/ui/imagelist.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/ui/compositor.h"
#include "platform/ui/controls.h"
#include "platform/ui/gfx_canvas.h"
#include "platform/ui/message.h"
#include "platform/ui/sys_colours.h"
#include "platform/ui/testkit/control_host.h"
#include "platform/ui/testkit/pixel_art.h"
#include "platform/ui/testkit/ui_testkit.h"
#include "platform/ui/window.h"

namespace imagelist_test {

using ui::testkit::CountPixels;
using ui::testkit::TabItemOnScreen;

constexpr COLORREF kKey = RGB(255, 0, 255);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kGreen = RGB(0, 255, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kGrey = RGB(90, 90, 90);
constexpr int kSide = 8;

// `count` pictures side by side, each of its colour with a one-pixel frame of the key colour.
std::unique_ptr<gfx::Surface> Strip(std::initializer_list<COLORREF> colours, int side = kSide) {
  auto s = gfx::Surface::Create(side * static_cast<int>(colours.size()), side);
  s->Fill(kKey);
  int left = 0;
  for (COLORREF c : colours) {
    for (int y = 1; y < side - 1; ++y)
      for (int x = 1; x < side - 1; ++x) s->SetPixel(left + x, y, c);
    left += side;
  }
  return s;
}

// Draws picture `index` on a blue surface and answers the surface.
std::unique_ptr<gfx::Surface> DrawOnBlue(HIMAGELIST list, int index, UINT style) {
  auto s = gfx::Surface::Create(2 * kSide, 2 * kSide);
  s->Fill(kBlue);
  gfx::Canvas canvas(*s);
  ui::ImageList_Draw(list, index, &canvas, 2, 2, style);
  return s;
}

TEST(ImageList, ABitmapIsCutIntoPicturesOfTheListsWidth) {
  EXPECT_EQ(ui::ImageList_Create(0, kSide, ILC_MASK, 1, 0), nullptr);
  EXPECT_EQ(ui::ImageList_Create(kSide, gfx::kMaxSurfaceSide + 1, ILC_MASK, 1, 0), nullptr);
  HIMAGELIST list = ui::ImageList_Create(kSide, kSide, ILC_COLOR24 | ILC_MASK, 4, 0);
  ASSERT_NE(list, nullptr);
  int cx = 0, cy = 0;
  EXPECT_TRUE(ui::ImageList_GetIconSize(list, &cx, &cy));
  EXPECT_EQ(cx, kSide);
  EXPECT_EQ(cy, kSide);

  struct Case {
    std::unique_ptr<gfx::Surface> bitmap;
    int first, countAfter;
  } cases[] = {
      {Strip({kRed, kGreen, kBlue}), 0, 3},
      {Strip({kGrey}, kSide / 2), 3, 4},         // narrower: one picture, the rest masked
      {Strip({kRed, kGreen}, kSide + 3), 4, 6},  // 22 wide in 8-wide pictures: two, cut
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ui::ImageList_AddMasked(list, *c.bitmap, kKey), c.first);
    EXPECT_EQ(ui::ImageList_GetImageCount(list), c.countAfter);
  }
  // The narrow picture: its own pixels, and the missing part left out.
  auto narrow = DrawOnBlue(list, 3, ILD_NORMAL);
  EXPECT_EQ(narrow->GetPixel(2 + 2, 2 + 2), kGrey);
  EXPECT_EQ(narrow->GetPixel(2 + 6, 2 + 2), kBlue);

  // Removing one moves the later ones down; -1 removes them all.
  EXPECT_TRUE(ui::ImageList_Remove(list, 0));
  EXPECT_EQ(DrawOnBlue(list, 0, ILD_NORMAL)->GetPixel(5, 5), kGreen);
  EXPECT_FALSE(ui::ImageList_Remove(list, 9));
  EXPECT_TRUE(ui::ImageList_Remove(list, -1));
  EXPECT_EQ(ui::ImageList_GetImageCount(list), 0);
  EXPECT_TRUE(ui::ImageList_Destroy(list));
}

TEST(ImageList, MaskedPixelsAreLeftOutOrTakeTheBackground) {
  struct Case {
    UINT flags;
    COLORREF background;
    UINT style;
    COLORREF frame;  // what the picture's key-coloured frame leaves at its place
  } cases[] = {
      {ILC_MASK, CLR_NONE, ILD_NORMAL, kBlue},
      {ILC_MASK, kGrey, ILD_NORMAL, kGrey},
      {ILC_MASK, kGrey, ILD_TRANSPARENT, kBlue},
      {ILC_COLOR24, CLR_NONE, ILD_TRANSPARENT, kKey},  // no mask: every pixel is drawn
  };
  for (const Case& c : cases) {
    HIMAGELIST list = ui::ImageList_Create(kSide, kSide, c.flags, 1, 0);
    EXPECT_EQ(ui::ImageList_SetBkColor(list, c.background), CLR_NONE);
    EXPECT_EQ(ui::ImageList_GetBkColor(list), c.background);
    ui::ImageList_AddMasked(list, *Strip({kRed}), kKey);
    auto drawn = DrawOnBlue(list, 0, c.style);
    EXPECT_EQ(drawn->GetPixel(2 + 4, 2 + 4), kRed) << c.flags << " " << c.style;
    EXPECT_EQ(drawn->GetPixel(2, 2), c.frame) << c.flags << " " << c.style;
    EXPECT_EQ(drawn->GetPixel(1, 1), kBlue);  // nothing outside the picture
    ui::ImageList_Destroy(list);
  }
}

TEST(ImageList, UnknownAndDestroyedListsAreRefused) {
  HIMAGELIST list = ui::ImageList_Create(kSide, kSide, ILC_MASK, 1, 0);
  ui::ImageList_AddMasked(list, *Strip({kRed}), kKey);
  ASSERT_TRUE(ui::ImageList_Destroy(list));
  EXPECT_FALSE(ui::ImageList_Destroy(list));
  EXPECT_EQ(ui::ImageList_GetImageCount(list), 0);
  EXPECT_EQ(ui::ImageList_AddMasked(list, *Strip({kRed}), kKey), -1);
  EXPECT_FALSE(ui::ImageList_Remove(list, -1));
  int cx = 0, cy = 0;
  EXPECT_FALSE(ui::ImageList_GetIconSize(list, &cx, &cy));
  auto s = gfx::Surface::Create(kSide, kSide);
  gfx::Canvas canvas(*s);
  EXPECT_FALSE(ui::ImageList_Draw(list, 0, &canvas, 0, 0, ILD_NORMAL));
  EXPECT_FALSE(ui::ImageList_Draw(nullptr, 0, &canvas, 0, 0, ILD_NORMAL));
  // A list made later never answers to the destroyed one's handle.
  HIMAGELIST later = ui::ImageList_Create(kSide, kSide, ILC_MASK, 1, 0);
  ui::ImageList_AddMasked(later, *Strip({kRed}), kKey);
  EXPECT_NE(later, list);
  EXPECT_EQ(ui::ImageList_GetImageCount(list), 0);
  EXPECT_FALSE(ui::ImageList_Draw(list, 0, &canvas, 0, 0, ILD_NORMAL));
  ui::ImageList_Destroy(later);
}

// ---- the tab control's pictures

class TabPictures : public ::testing::Test {
 protected:
  void TearDown() override {
    if (list_) ui::ImageList_Destroy(list_);
  }
  HWND MakeTabs() {
    HWND tab = host_.Make(WC_TABCONTROL, 0, RECT{10, 10, 310, 110});
    struct Row {
      const char* text;
      int image;
    } rows[] = {{"Tab", 0}, {"Tab", -1}, {"Tab", 7}, {"Tab", 1}};
    for (int i = 0; i < 4; ++i) {
      TCITEM item;
      item.mask = TCIF_TEXT | TCIF_IMAGE;
      item.pszText = rows[i].text;
      item.iImage = rows[i].image;
      ui::SendMessage(tab, TCM_INSERTITEM, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
    }
    list_ = ui::ImageList_Create(kSide, kSide, ILC_MASK, 2, 0);
    ui::ImageList_AddMasked(list_, *Strip({kRed, kGreen}), kKey);
    return tab;
  }
  ui::testkit::ControlHost host_;
  HIMAGELIST list_ = nullptr;
};

TEST_F(TabPictures, ATabShowsItsPictureLeftOfItsText) {
  HWND tab = MakeTabs();
  EXPECT_EQ(ui::SendMessage(tab, TCM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(list_)), 0);
  EXPECT_EQ(ui::SendMessage(tab, TCM_GETIMAGELIST, 0, 0), reinterpret_cast<LRESULT>(list_));
  ui::testkit::PumpUntilIdle();
  const auto screen = ui::ComposeWindows();
  constexpr int kInner = (kSide - 2) * (kSide - 2);
  struct Case {
    int tab;
    int red, green;
  } cases[] = {{0, kInner, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, kInner}};
  for (const Case& c : cases) {
    const RECT r = TabItemOnScreen(tab, c.tab);
    EXPECT_EQ(CountPixels(*screen, r, kRed), c.red) << c.tab;
    EXPECT_EQ(CountPixels(*screen, r, kGreen), c.green) << c.tab;
    EXPECT_EQ(CountPixels(*screen, r, kKey), 0) << c.tab;  // the mask colour is left out
  }
  // A tab with a picture is wider by the picture; one without (or beyond the list) is not.
  const RECT with = TabItemOnScreen(tab, 0), without = TabItemOnScreen(tab, 1),
             beyond = TabItemOnScreen(tab, 2);
  EXPECT_GE((with.right - with.left) - (without.right - without.left), kSide);
  EXPECT_EQ(beyond.right - beyond.left, without.right - without.left);
  // The picture lies in the left half of its tab.
  for (int x = (with.left + with.right) / 2; x < with.right; ++x)
    EXPECT_NE(screen->GetPixel(x, (with.top + with.bottom) / 2), kRed) << x;

  TCITEM item;
  item.mask = TCIF_IMAGE | TCIF_TEXT;
  ASSERT_TRUE(ui::SendMessage(tab, TCM_GETITEM, 3, reinterpret_cast<LPARAM>(&item)));
  EXPECT_EQ(item.iImage, 1);
  EXPECT_STREQ(item.pszText, "Tab");
  // Changing a tab's picture and deleting a tab keep the rest in step.
  item.mask = TCIF_IMAGE;
  item.iImage = 0;
  ui::SendMessage(tab, TCM_SETITEM, 1, reinterpret_cast<LPARAM>(&item));
  ui::SendMessage(tab, TCM_DELETEITEM, 0, 0);
  ui::SendMessage(tab, TCM_GETITEM, 0, reinterpret_cast<LPARAM>(&item));
  EXPECT_EQ(item.iImage, 0);
  ui::SendMessage(tab, TCM_GETITEM, 2, reinterpret_cast<LPARAM>(&item));
  EXPECT_EQ(item.iImage, 1);
}

TEST_F(TabPictures, ADestroyedListShowsNothing) {
  HWND tab = MakeTabs();
  ui::SendMessage(tab, TCM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(list_));
  ui::testkit::PumpUntilIdle();
  ui::ImageList_Destroy(list_);
  list_ = nullptr;
  ui::InvalidateRect(tab, nullptr, TRUE);
  ui::testkit::PumpUntilIdle();
  const auto screen = ui::ComposeWindows();
  const RECT r = TabItemOnScreen(tab, 0);
  EXPECT_EQ(CountPixels(*screen, r, kRed), 0);
  const RECT last = TabItemOnScreen(tab, 3);
  EXPECT_EQ(CountPixels(*screen, last, kGreen), 0);
}

}  // namespace imagelist_test
