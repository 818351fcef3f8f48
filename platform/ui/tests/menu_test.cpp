// Menus: building and changing them, tracking pop-ups by mouse and keys, owner-drawn items, and
// a window's menu bar with its right-justified clock.
#include "platform/ui/menu.h"

#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/controls.h"
#include "platform/ui/gfx_font.h"
#include "platform/ui/input.h"
#include "platform/ui/message.h"
#include "platform/ui/nonclient.h"
#include "platform/ui/testkit/ui_testkit.h"
#include "platform/ui/vkeys.h"
#include "platform/ui/window.h"

namespace menu_test {

using ui::testkit::PumpUntilIdle;
using ui::testkit::Recorder;

// Commands must differ across the whole tree, because a search by command also goes into
// sub-menus.
constexpr UINT kRun = 32395, kStop = 32396, kClear = 32397, kGrid = 500, kDots = 501, kClock = 32572;

// Control: &Run, &Stop, (separator), &Clear, Display >, with Display: &Grid (checked), &Dots.
struct Menus {
  // Both handles are created before the constructor's body runs, so the sub-menu is ready to be
  // attached there.
  HMENU popup = ui::CreatePopupMenu();
  HMENU display = ui::CreatePopupMenu();
  Menus() {
    ui::AppendMenu(popup, MF_STRING, kRun, "&Run\tF5");
    ui::AppendMenu(popup, MF_STRING, kStop, "&Stop");
    ui::AppendMenu(popup, MF_SEPARATOR, 0, nullptr);
    ui::AppendMenu(popup, MF_STRING, kClear, "&Clear");
    ui::AppendMenu(display, MF_STRING | MF_CHECKED, kGrid, "&Grid");
    ui::AppendMenu(display, MF_STRING, kDots, "&Dots");
    // With MF_POPUP the id parameter carries the sub-menu's handle. From here on the sub-menu
    // belongs to the pop-up.
    ui::AppendMenu(popup, MF_POPUP, reinterpret_cast<UINT_PTR>(display), "&Display");
  }
  // Destroying the pop-up takes the attached sub-menu with it, so display needs no call of its
  // own.
  ~Menus() { ui::DestroyMenu(popup); }
};

POINT Centre(const RECT& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

// Only puts the events in and does not pump. Called from a tracking hook, it leaves them for the
// menu's own loop to take.
void Click(POINT p) {
  ui::input::MouseMove(p);
  ui::input::MouseButton(p, ui::input::Button::kLeft, true);
  ui::input::MouseButton(p, ui::input::Button::kLeft, false);
}

// The character goes with the press only; 0 stands for a key that types nothing, such as an arrow.
void Key(UINT vk, uint8_t ch = 0) {
  ui::input::Key(vk, true, ch);
  ui::input::Key(vk, false);
}

// TrackPopupMenu does not return until the menu is closed, so a test cannot act on an open menu
// after the call. It hands its actions to Script beforehand, and the tracking hook runs them when
// a pop-up appears.
class MenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A Shift or Alt left down by an earlier test would change how the keys sent here are read.
    ui::ResetKeyState();
    owner_ = rec_.Create("owner", WS_POPUP | WS_VISIBLE);
    ui::SetWindowPos(owner_, nullptr, 0, 0, 300, 200, SWP_NOZORDER);
    ui::SetFocus(owner_);
    PumpUntilIdle();
  }
  void TearDown() override {
    // The hook installed by Script holds a pointer to this fixture and must not outlive it.
    ui::SetMenuTrackingHook(nullptr);
    ui::SetFocus(nullptr);
    ui::ReleaseCapture();
    ui::DestroyWindow(owner_);
    PumpUntilIdle();
  }
  // Each pop-up shown takes the next step.
  void Script(std::vector<std::function<void(HWND)>> steps) {
    // The position in the list is not reset here. A test that calls Script again must first set
    // next_ to 0: with next_ at 1 and a single new step, that step would not run and nothing would
    // close the menu.
    steps_ = std::move(steps);
    ui::SetMenuTrackingHook([this](HWND w) {
      // Handles pile up over the whole test, also for pop-ups that have no step left; tests read
      // them to check that the windows are gone.
      popups_.push_back(w);
      // next_ moves on before the step runs, so a pop-up that opens while a step is still running
      // gets the following step and not the same one again.
      if (next_ < steps_.size()) steps_[next_++](w);
    });
  }
  Recorder rec_;
  HWND owner_;
  std::vector<std::function<void(HWND)>> steps_;
  size_t next_ = 0;
  std::vector<HWND> popups_;
};

TEST(MenuBuilding, ItemsAreFoundByPositionOrByCommandInSubMenus) {
  Menus m;
  EXPECT_EQ(ui::GetMenuItemCount(m.popup), 5);
  EXPECT_EQ(ui::GetMenuItemID(m.popup, 0), kRun);
  EXPECT_EQ(ui::GetMenuItemID(m.popup, 4), ui::kMenuFail);  // a sub-menu
  EXPECT_EQ(ui::GetSubMenu(m.popup, 4), m.display);
  // The search by command starts at the pop-up and goes down into Display, so the caller need not
  // know which menu holds the item.
  EXPECT_EQ(ui::GetMenuStringText(m.popup, kGrid, MF_BYCOMMAND), "&Grid");  // found in Display
  EXPECT_EQ(ui::GetMenuState(m.popup, kGrid, MF_BYCOMMAND) & MF_CHECKED, MF_CHECKED);
  // The result is the state before the change, so clearing the mark returns MF_CHECKED.
  EXPECT_EQ(ui::CheckMenuItem(m.popup, kGrid, MF_BYCOMMAND | MF_UNCHECKED), MF_CHECKED);
  EXPECT_EQ(ui::GetMenuState(m.popup, kGrid, MF_BYCOMMAND) & MF_CHECKED, 0u);
  // Here too the old state comes back. The item is addressed by position 1 and then checked by
  // command, so both ways must lead to the same item.
  EXPECT_EQ(ui::EnableMenuItem(m.popup, 1, MF_BYPOSITION | MF_GRAYED), MF_ENABLED);
  EXPECT_EQ(ui::GetMenuState(m.popup, kStop, MF_BYCOMMAND) & MF_GRAYED, MF_GRAYED);
  EXPECT_EQ(ui::GetMenuState(m.popup, 2, MF_BYPOSITION) & MF_SEPARATOR, MF_SEPARATOR);

  // The new item goes in front of the one named: Clear stood at position 3, so 77 takes that place
  // and Clear moves to 4.
  EXPECT_TRUE(ui::InsertMenu(m.popup, kClear, MF_BYCOMMAND | MF_STRING, 77, "&Before clear"));
  EXPECT_EQ(ui::GetMenuItemID(m.popup, 3), 77u);
  EXPECT_TRUE(ui::ModifyMenu(m.popup, 77, MF_BYCOMMAND | MF_STRING, 78, "Renamed"));
  EXPECT_EQ(ui::GetMenuStringText(m.popup, 78, MF_BYCOMMAND), "Renamed");
  char small[4];
  // A buffer of 4 holds three characters and the closing zero; the result counts only the
  // characters.
  EXPECT_EQ(ui::GetMenuString(m.popup, 78, small, sizeof small, MF_BYCOMMAND), 3);
  EXPECT_STREQ(small, "Ren");  // cut to the buffer
  EXPECT_TRUE(ui::RemoveMenu(m.popup, 78, MF_BYCOMMAND));
  // The count is back at five and Display is again at position 4, which the deletion at the end of
  // the test relies on.
  EXPECT_EQ(ui::GetMenuItemCount(m.popup), 5);

  // Unknown handles and items fail; a child id passed as a menu is no menu.
  EXPECT_FALSE(ui::IsMenu(ui::ChildId(12)));
  EXPECT_EQ(ui::GetMenuItemCount(ui::ChildId(12)), -1);
  EXPECT_FALSE(ui::AppendMenu(ui::ChildId(12), MF_STRING, 1, "x"));
  // With MF_POPUP the number is taken as a menu handle, and 12 is not one, so nothing is appended.
  EXPECT_FALSE(ui::AppendMenu(m.popup, MF_POPUP, 12, "not a menu"));
  // Failure has a value of its own, because 0 is a valid old state: unchecked.
  EXPECT_EQ(ui::CheckMenuItem(m.popup, 9999, MF_BYCOMMAND), ui::kMenuFail);
  EXPECT_EQ(ui::GetMenuItemID(m.popup, 99), ui::kMenuFail);

  // Deleting the sub-menu's item destroys the sub-menu.
  EXPECT_TRUE(ui::DeleteMenu(m.popup, 4, MF_BYPOSITION));
  EXPECT_FALSE(ui::IsMenu(m.display));
}

TEST_F(MenuTest, ATrackedPopupReturnsTheClickedCommand) {
  Menus m;
  // Position 3 is Clear because the separator counts as position 2.
  Script({[&](HWND w) {
    RECT r{};
    ui::GetMenuItemRect(w, m.popup, 3, &r);  // &Clear
    Click(Centre(r));
  }});
  // TPM_RETURNCMD makes the chosen command the return value, so 0 has to mean that nothing was
  // chosen.
  EXPECT_EQ(ui::TrackPopupMenu(m.popup, TPM_RETURNCMD, 50, 40, 0, owner_, nullptr),
            static_cast<BOOL>(kClear));
  ASSERT_EQ(popups_.size(), 1u);
  EXPECT_FALSE(ui::IsWindow(popups_[0]));  // gone after tracking
  EXPECT_EQ(rec_.Count(WM_INITMENUPOPUP, owner_), 1u);
  EXPECT_EQ(rec_.Count(WM_ENTERMENULOOP, owner_), 1u);
  EXPECT_EQ(rec_.Count(WM_EXITMENULOOP, owner_), 1u);

  // A click on a separator or a grey item chooses nothing; a click outside dismisses.
  ui::EnableMenuItem(m.popup, kStop, MF_BYCOMMAND | MF_GRAYED);
  next_ = 0;
  Script({[&](HWND w) {
    RECT r{};
    ui::GetMenuItemRect(w, m.popup, 1, &r);
    Click(Centre(r));
    ui::GetMenuItemRect(w, m.popup, 2, &r);
    Click(Centre(r));
    // The first two clicks leave the menu open, so this one, far from the pop-up at (50, 40), is
    // needed to end the tracking.
    Click(POINT{600, 450});
  }});
  EXPECT_EQ(ui::TrackPopupMenu(m.popup, TPM_RETURNCMD, 50, 40, 0, owner_, nullptr), 0);

  // Without TPM_RETURNCMD the owner hears WM_COMMAND.
  next_ = 0;
  Script({[&](HWND w) {
    RECT r{};
    ui::GetMenuItemRect(w, m.popup, 0, &r);
    Click(Centre(r));
  }});
  // Drops the messages of the two earlier runs, so that the one WM_COMMAND counted below comes
  // from this run.
  rec_.Clear();
  EXPECT_TRUE(ui::TrackPopupMenu(m.popup, 0, 50, 40, 0, owner_, nullptr));
  // The command may still be in the queue when TrackPopupMenu returns, so it is counted after a
  // pump.
  PumpUntilIdle();
  ASSERT_EQ(rec_.Count(WM_COMMAND, owner_), 1u);
  EXPECT_EQ(LOWORD(rec_.Of(WM_COMMAND)[0].wParam), kRun);
}

TEST_F(MenuTest, KeysWalkTheMenuOpenSubMenusAndMatchMnemonics) {
  Menus m;
  struct Case {
    const char* what;
    std::vector<std::pair<UINT, uint8_t>> keys;
    UINT expected;
  };
  // In the first case the three Downs land on Run, Stop and, past the separator, Clear. In the
  // second, Up selects Display, Right opens it with Grid selected, and Down moves to Dots. In the
  // last, Left returns to the first menu, where 'c' finds Clear; had it closed everything, the
  // result would be 0.
  const Case cases[] = {
      {"Down, Down, Enter (the separator is skipped)",
       {{VK_DOWN, 0}, {VK_DOWN, 0}, {VK_DOWN, 0}, {VK_RETURN, '\r'}},
       kClear},
      {"Up wraps to the last item and opens it with Right; Down, Enter in the sub-menu",
       {{VK_UP, 0}, {VK_RIGHT, 0}, {VK_DOWN, 0}, {VK_RETURN, '\r'}},
       kDots},
      {"a mnemonic chooses", {{'S', 's'}}, kStop},
      {"a mnemonic opens a sub-menu, the next chooses in it", {{'D', 'd'}, {'G', 'g'}}, kGrid},
      {"Escape closes", {{VK_ESCAPE, 0x1B}}, 0},
      {"Left closes only the sub-menu", {{'D', 'd'}, {VK_LEFT, 0}, {'C', 'c'}}, kClear},
  };
  for (const Case& c : cases) {
    next_ = 0;
    // The whole key sequence goes in when the first pop-up appears. A sub-menu opened by it calls
    // the hook again but finds no step left.
    Script({[&](HWND) {
      for (const auto& [vk, ch] : c.keys) Key(vk, ch);
    }});
    EXPECT_EQ(ui::TrackPopupMenu(m.popup, TPM_RETURNCMD, 50, 40, 0, owner_, nullptr),
              static_cast<BOOL>(c.expected))
        << c.what;
  }
}

TEST_F(MenuTest, ACharacterNoItemHasAsksTheOwner) {
  Menus m;
  rec_.SetHandler([](HWND, UINT msg, WPARAM w, LPARAM) -> std::optional<LRESULT> {
    // The answer has two parts: the low word is the item's position, here 3 for Clear, and the
    // high word tells the menu what to do with it.
    if (msg == WM_MENUCHAR && LOWORD(w) == 'x') return MAKELRESULT(3, MNC_EXECUTE);  // Clear
    if (msg == WM_MENUCHAR) return MAKELRESULT(0, MNC_CLOSE);
    // An empty result leaves the message to its usual handling.
    return std::nullopt;
  });
  Script({[](HWND) { Key('X', 'x'); }});
  EXPECT_EQ(ui::TrackPopupMenu(m.popup, TPM_RETURNCMD, 50, 40, 0, owner_, nullptr),
            static_cast<BOOL>(kClear));
  next_ = 0;
  Script({[](HWND) { Key('Q', 'q'); }});
  EXPECT_EQ(ui::TrackPopupMenu(m.popup, TPM_RETURNCMD, 50, 40, 0, owner_, nullptr), 0);
  rec_.SetHandler(nullptr);
}

TEST_F(MenuTest, TheMouseOpensSubMenusAndChoosesInThem) {
  Menus m;
  // The first step only moves the pointer: resting on Display must open it without a click. The
  // second step runs when the sub-menu appears and gets that window's handle.
  Script({[&](HWND w) {
            RECT r{};
            ui::GetMenuItemRect(w, m.popup, 4, &r);  // Display >
            ui::input::MouseMove(Centre(r));
          },
          [&](HWND sub) {
            RECT r{};
            ui::GetMenuItemRect(sub, m.display, 1, &r);  // &Dots
            Click(Centre(r));
          }});
  // The command comes from the sub-menu, yet it is returned by the call that tracked the outer
  // pop-up.
  EXPECT_EQ(ui::TrackPopupMenu(m.popup, TPM_RETURNCMD, 50, 40, 0, owner_, nullptr),
            static_cast<BOOL>(kDots));
  ASSERT_EQ(popups_.size(), 2u);
  EXPECT_FALSE(ui::IsWindow(popups_[1]));
}

// Copies are kept because the structures behind lParam are lent for the length of the message
// only.
std::vector<MEASUREITEMSTRUCT> g_measured;
std::vector<DRAWITEMSTRUCT> g_drawn;

TEST_F(MenuTest, OwnerDrawnItemsAreMeasuredAndDrawnByTheOwner) {
  // The two addresses serve as item data: for an owner-drawn item the text parameter carries a
  // value that is handed back unchanged in itemData.
  static int recordA = 1, recordB = 2;
  HMENU popup = ui::CreatePopupMenu();
  ui::AppendMenu(popup, MF_OWNERDRAW, 10, reinterpret_cast<const char*>(&recordA));
  ui::AppendMenu(popup, MF_OWNERDRAW | MF_CHECKED, 11, reinterpret_cast<const char*>(&recordB));
  g_measured.clear();
  g_drawn.clear();
  rec_.SetHandler([](HWND, UINT msg, WPARAM, LPARAM l) -> std::optional<LRESULT> {
    if (msg == WM_MEASUREITEM) {
      auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(l);
      // The copy is made before the size is filled in, so it shows what the owner was asked and
      // not its answer.
      g_measured.push_back(*mis);
      mis->itemWidth = 60;
      mis->itemHeight = 24;
      return TRUE;
    }
    if (msg == WM_DRAWITEM) {
      g_drawn.push_back(*reinterpret_cast<DRAWITEMSTRUCT*>(l));
      return TRUE;
    }
    return std::nullopt;
  });
  Script({[&](HWND w) {
    // The pop-up has to paint before the click closes it, or there may be no WM_DRAWITEM to check.
    PumpUntilIdle();  // the pop-up paints
    RECT r{};
    ui::GetMenuItemRect(w, popup, 1, &r);
    EXPECT_EQ(r.bottom - r.top, 24);
    Click(Centre(r));
  }});
  EXPECT_EQ(ui::TrackPopupMenu(popup, TPM_RETURNCMD, 10, 10, 0, owner_, nullptr), 11);
  ASSERT_EQ(g_measured.size(), 2u);
  EXPECT_EQ(g_measured[0].CtlType, ODT_MENU);
  EXPECT_EQ(g_measured[0].itemID, 10u);
  EXPECT_EQ(g_measured[1].itemData, reinterpret_cast<ULONG_PTR>(&recordB));
  // At least two, not exactly two, because an item may be drawn again, for instance when the
  // selection moves onto it.
  ASSERT_GE(g_drawn.size(), 2u);
  EXPECT_EQ(g_drawn[0].CtlType, ODT_MENU);
  EXPECT_EQ(g_drawn[0].itemData, reinterpret_cast<ULONG_PTR>(&recordA));
  EXPECT_EQ(g_drawn[1].itemState & ODS_CHECKED, ODS_CHECKED);
  // Only compared with null: the device context belonged to the message and must not be drawn on
  // now.
  EXPECT_NE(g_drawn[1].hDC, nullptr);
  rec_.SetHandler(nullptr);
  ui::DestroyMenu(popup);
}

TEST_F(MenuTest, AnOwnerDrawnBarItemIsSpacedAsATextItem) {
  // Two owner-drawn items measured as wide as the text item's text: all three get the same
  // width, so the drawn items do not touch.
  static int recordA = 1, recordB = 2;
  HWND frame = rec_.Create("Vantor", WS_POPUP | WS_DLGFRAME | WS_VISIBLE);
  ui::SetWindowPos(frame, nullptr, -2, -2, 644, 484, SWP_NOZORDER);
  HMENU bar = ui::CreateMenu();
  ui::AppendMenu(bar, MF_STRING, 1, "File");
  ui::AppendMenu(bar, MF_OWNERDRAW, 2, reinterpret_cast<const char*>(&recordA));
  ui::AppendMenu(bar, MF_OWNERDRAW, 3, reinterpret_cast<const char*>(&recordB));
  const gfx::Font& font = gfx::GetFont(gfx::FontId::kDialog);
  // Static so that the handler, which captures nothing, can read it. It is set to zero separately
  // because a static initialiser runs only once, and the sum must start afresh if the test is
  // repeated.
  static int textWidth;
  textWidth = 0;
  for (char c : std::string("File")) textWidth += font.Advance(static_cast<uint8_t>(c));
  rec_.SetHandler([](HWND, UINT msg, WPARAM, LPARAM l) -> std::optional<LRESULT> {
    // Only the width is answered; the handler leaves the height as it came.
    if (msg != WM_MEASUREITEM) return std::nullopt;
    auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(l);
    mis->itemWidth = static_cast<UINT>(textWidth);
    return TRUE;
  });
  ASSERT_TRUE(ui::SetMenu(frame, bar));
  ASSERT_TRUE(ui::DrawMenuBar(frame));
  RECT text{}, first{}, second{};
  ASSERT_TRUE(ui::GetMenuItemRect(frame, bar, 0, &text));
  ASSERT_TRUE(ui::GetMenuItemRect(frame, bar, 1, &first));
  ASSERT_TRUE(ui::GetMenuItemRect(frame, bar, 2, &second));
  // The bar adds room around a text item. The drawn items, measured at the bare text width, must
  // be given the same extra room to end up equally wide.
  EXPECT_GT(text.right - text.left, textWidth);
  EXPECT_EQ(first.right - first.left, text.right - text.left);
  EXPECT_EQ(second.left, first.right);
  EXPECT_EQ(second.right - second.left, text.right - text.left);
  rec_.SetHandler(nullptr);
  // The bar is taken off the window before it is destroyed, so the frame does not keep a handle to
  // a dead menu.
  ui::SetMenu(frame, nullptr);
  ui::DestroyMenu(bar);
  ui::DestroyWindow(frame);
}

TEST_F(MenuTest, AWindowsMenuBarTakesItsHeightKeepsTheClockRightAndOpensPopups) {
  // The graphical-mode frame: (-2,-2) 644 x 484 with a two-pixel frame and the menu bar.
  HWND frame = rec_.Create("Vantor", WS_POPUP | WS_DLGFRAME | WS_VISIBLE);
  // The window spans -2 to 642 across, and with 2 pixels of frame on either side the inside runs
  // from 0 to 640, which is where the expected edges below come from.
  ui::SetWindowPos(frame, nullptr, -2, -2, 644, 484, SWP_NOZORDER);
  RECT before{};
  ui::GetClientRect(frame, &before);
  Menus m;
  HMENU bar = ui::CreateMenu();
  ui::AppendMenu(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(m.popup), "&Control");
  ui::AppendMenu(bar, MF_STRING | MF_RIGHTJUSTIFY, kClock, "12:34");
  ASSERT_TRUE(ui::SetMenu(frame, bar));
  EXPECT_EQ(ui::GetMenu(frame), bar);
  RECT after{};
  ui::GetClientRect(frame, &after);
  // The bar's height comes out of the client area; the window itself keeps its size.
  EXPECT_EQ(before.bottom - after.bottom, ui::kMenuBarHeight);
  ASSERT_TRUE(ui::DrawMenuBar(frame));
  RECT control{}, clock{};
  ASSERT_TRUE(ui::GetMenuItemRect(frame, bar, 0, &control));
  ASSERT_TRUE(ui::GetMenuItemRect(frame, bar, 1, &clock));
  EXPECT_EQ(control.left, 0);        // inside the frame, at the screen's edge
  EXPECT_EQ(clock.right, 640);       // the right-justified clock ends at the screen's edge
  EXPECT_EQ(control.top, 0);
  EXPECT_EQ(control.bottom, ui::kMenuBarHeight);

  // A click on "Control" tracks its pop-up below it; the chosen command goes to the frame.
  Script({[&](HWND w) {
    RECT popup{};
    ui::GetWindowRect(w, &popup);
    EXPECT_EQ(popup.left, control.left);
    EXPECT_EQ(popup.top, control.bottom);
    RECT r{};
    ui::GetMenuItemRect(w, m.popup, 0, &r);
    Click(Centre(r));
  }});
  rec_.Clear();
  // Nothing is tracked yet when this is put in. The pump below delivers the press, the bar opens
  // its pop-up, and the hook then adds the second click that chooses Run.
  Click(Centre(control));
  PumpUntilIdle();
  std::vector<UINT> commands;
  // The fixture's owner window is in the same record, so only commands that went to the frame are
  // collected.
  for (const auto& e : rec_.Of(WM_COMMAND))
    if (e.hwnd == frame) commands.push_back(LOWORD(e.wParam));
  EXPECT_EQ(commands, std::vector<UINT>{kRun});
  EXPECT_EQ(rec_.Count(WM_INITMENU, frame), 1u);
  ui::SetMenu(frame, nullptr);
  ui::DestroyMenu(bar);
  ui::DestroyWindow(frame);
}

// The keyboard's way into the menu bar: Alt with an item's mnemonic (an owner-drawn item's
// answered by the owner's WM_MENUCHAR) and F10 open that item's pop-up below it.
TEST_F(MenuTest, AltWithAMnemonicOrF10OpensTheMenuBarsItem) {
  HWND frame = rec_.Create("Vantor", WS_POPUP | WS_DLGFRAME | WS_VISIBLE);
  ui::SetWindowPos(frame, nullptr, 0, 0, 640, 480, SWP_NOZORDER);
  Menus m;
  HMENU drawn = ui::CreatePopupMenu();
  ui::AppendMenu(drawn, MF_STRING, kGrid, "&Grid");
  HMENU bar = ui::CreateMenu();
  ui::AppendMenu(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(m.popup), "&Control");
  // The item has no text and therefore no mnemonic that the bar could match itself, so it must ask
  // the owner.
  ui::AppendMenu(bar, MF_POPUP | MF_OWNERDRAW, reinterpret_cast<UINT_PTR>(drawn), nullptr);
  ASSERT_TRUE(ui::SetMenu(frame, bar));
  ASSERT_TRUE(ui::DrawMenuBar(frame));
  // The owner knows its drawn item as "&Utilities".
  rec_.SetHandler([](HWND, UINT msg, WPARAM w, LPARAM) -> std::optional<LRESULT> {
    if (msg != WM_MENUCHAR) return std::nullopt;
    // The letter may come in either case, so it is lowered first. Position 1 is the drawn item; 0
    // tells the bar that no item fits.
    return std::tolower(LOWORD(w)) == 'u' ? MAKELRESULT(1, MNC_EXECUTE) : 0;
  });
  RECT items[2]{};
  ui::GetMenuItemRect(frame, bar, 0, &items[0]);
  ui::GetMenuItemRect(frame, bar, 1, &items[1]);
  struct Case {
    const char* name;
    UINT vk;
    uint8_t ch;
    bool alt;
    int opened;  // the bar item whose pop-up opens, -1 none
  };
  // F10 needs no letter and opens the first item. The last two cases separate the conditions: Alt
  // with a letter that no item has, and an item's letter without Alt, both open nothing.
  const Case cases[] = {
      {"Alt+C", 'C', 'c', true, 0},
      {"Alt+U, an owner-drawn item", 'U', 'u', true, 1},
      {"F10", VK_F10, 0, false, 0},
      {"Alt+X, no item", 'X', 'x', true, -1},
      {"C without Alt", 'C', 'c', false, -1},
  };
  for (const Case& c : cases) {
    // A pop-up opens at the left edge of its bar item, so the edge tells which item was opened,
    // and the number of entries tells how many pop-ups appeared.
    std::vector<LONG> lefts;
    ui::SetMenuTrackingHook([&](HWND w) {
      RECT r{};
      ui::GetWindowRect(w, &r);
      lefts.push_back(r.left);
      // Ends the menu as soon as its place is noted; otherwise the pump would stay in the tracking
      // loop waiting for a choice.
      ui::EndMenu();
    });
    // SetUp gave the focus to the fixture's owner, and keys follow the focus, so it has to be
    // moved to the frame that has the bar.
    ui::SetFocus(frame);
    PumpUntilIdle();
    if (c.alt) ui::input::Key(VK_MENU, true);
    Key(c.vk, c.ch);
    if (c.alt) ui::input::Key(VK_MENU, false);
    PumpUntilIdle();
    // The hook refers to lefts, which exists for this pass only, so it is removed before the pass
    // ends.
    ui::SetMenuTrackingHook(nullptr);
    if (c.opened < 0) {
      EXPECT_TRUE(lefts.empty()) << c.name;
    } else {
      // The count is asserted first because lefts[0] would not exist if no pop-up had opened.
      ASSERT_EQ(lefts.size(), 1u) << c.name;
      EXPECT_EQ(lefts[0], items[c.opened].left) << c.name;
    }
  }
  rec_.SetHandler(nullptr);
  ui::SetMenu(frame, nullptr);
  ui::DestroyMenu(bar);
  ui::DestroyWindow(frame);
}

}  // namespace menu_test
