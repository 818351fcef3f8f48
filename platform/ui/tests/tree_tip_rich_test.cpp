// Tree views, tooltips and rich text: what they keep, what they tell their parent, and how the
// mouse and keys move them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "platform/os/clock.h"
#include "platform/ui/controls.h"
#include "platform/ui/cursor.h"
#include "platform/ui/input.h"
#include "platform/ui/message.h"
#include "platform/ui/testkit/control_host.h"
#include "platform/ui/testkit/ui_testkit.h"
#include "platform/ui/vkeys.h"
#include "platform/ui/window.h"

namespace tree_tip_rich_test {

using ui::testkit::PumpUntilIdle;

// HostHandler is a plain function without captures, so what it hears goes into globals that
// outlive a single test.
std::vector<UINT> g_notes;          // WM_NOTIFY codes the parent heard
std::vector<CHARRANGE> g_links;     // EN_LINK ranges
std::string g_tipText = "Tab Help";

// Plays the parent of the controls: it logs each notification's code, supplies tooltip text on
// request and keeps the range of a pressed link.
std::optional<LRESULT> HostHandler(HWND, UINT msg, WPARAM, LPARAM l) {
  if (msg != WM_NOTIFY) return std::nullopt;
  const auto* hdr = reinterpret_cast<const NMHDR*>(l);
  g_notes.push_back(hdr->code);
  if (hdr->code == TTN_NEEDTEXT) {
    auto* info = reinterpret_cast<NMTTDISPINFO*>(l);
    // The copy is bounded by the size of szText, so a longer text would be cut and still end in a
    // null.
    std::snprintf(info->szText, sizeof info->szText, "%s", g_tipText.c_str());
    return 1;
  }
  if (hdr->code == EN_LINK) {
    const auto* link = reinterpret_cast<const ENLINK*>(l);
    // A link reports other mouse messages as well, such as moves and the release; counting presses
    // alone makes one click one entry.
    if (link->msg == WM_LBUTTONDOWN) g_links.push_back(link->chrg);
  }
  return 0;
}

// GoogleTest builds a new fixture, and so a new host window, for each test. SetUp runs after host_
// is constructed, so notes left by an earlier test or by the host's creation are cleared.
class Controls : public ::testing::Test {
 protected:
  void SetUp() override {
    g_notes.clear();
    g_links.clear();
  }
  HWND Make(const char* cls, DWORD style, RECT r, int id = 1) { return host_.Make(cls, style, r, id); }
  void Click(POINT p) { host_.Click(p); }
  void Key(UINT vk) { host_.Key(vk); }
  HWND Parent() const { return host_.Parent(); }
  ui::testkit::ControlHost host_{HostHandler};
};

// Appends after the existing siblings, so items keep the order of the calls. The cast is needed
// because pszText is also the output buffer when text is read back, as in TextOf. A refused
// insertion gives nullptr.
HTREEITEM Insert(HWND tree, HTREEITEM parent, const char* text) {
  TVINSERTSTRUCT ins;
  ins.hParent = parent;
  ins.hInsertAfter = TVI_LAST;
  ins.item.mask = TVIF_TEXT;
  ins.item.pszText = const_cast<char*>(text);
  return reinterpret_cast<HTREEITEM>(ui::SendMessage(tree, TVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&ins)));
}

// Gives an empty string when the tree does not know the item, which looks the same as an item
// without text.
std::string TextOf(HWND tree, HTREEITEM item) {
  char buffer[32] = {};
  TVITEM it;
  it.mask = TVIF_TEXT;
  it.hItem = item;
  it.pszText = buffer;
  it.cchTextMax = sizeof buffer;
  return ui::SendMessage(tree, TVM_GETITEM, 0, reinterpret_cast<LPARAM>(&it)) ? buffer : "";
}

// The root and caret queries need no starting item, so from may stay null for them.
HTREEITEM Next(HWND tree, WPARAM how, HTREEITEM from = nullptr) {
  return reinterpret_cast<HTREEITEM>(ui::SendMessage(tree, TVM_GETNEXTITEM, how, reinterpret_cast<LPARAM>(from)));
}

TEST_F(Controls, ATreeKeepsItsItemsAndSelectsByMouseAndKeys) {
  HWND tree = Make(WC_TREEVIEW, TVS_HASBUTTONS | TVS_LINESATROOT | WS_BORDER, RECT{10, 10, 210, 210});
  HTREEITEM acq = Insert(tree, TVI_ROOT, "Acquisition");
  HTREEITEM disp = Insert(tree, TVI_ROOT, "Display");
  Insert(tree, acq, "ADC");
  HTREEITEM mem = Insert(tree, acq, "Memory");
  EXPECT_EQ(ui::SendMessage(tree, TVM_GETCOUNT, 0, 0), 4);
  EXPECT_EQ(Next(tree, TVGN_ROOT), acq);
  EXPECT_EQ(Next(tree, TVGN_NEXT, acq), disp);
  EXPECT_EQ(TextOf(tree, Next(tree, TVGN_CHILD, acq)), "ADC");
  EXPECT_EQ(Next(tree, TVGN_PARENT, mem), acq);
  EXPECT_EQ(Next(tree, TVGN_CARET), nullptr);  // nothing selected yet
  EXPECT_EQ(Insert(tree, reinterpret_cast<HTREEITEM>(0x1234), "stray"), nullptr);  // no such parent

  // Rows are 15 pixels: a click on the second row selects "Display".
  Click(POINT{10 + 40, 10 + 15 + 7});
  // The click is 22 pixels below the tree's top edge, and 22 / 15 gives row 1 counting from 0.
  // That row is "Display" because "Acquisition" is still closed; if it were open, "ADC" would be
  // there.
  EXPECT_EQ(Next(tree, TVGN_CARET), disp);
  // Other notifications may come before these, so just the last two are compared; the size check
  // keeps size() - 2 from wrapping around.
  ASSERT_GE(g_notes.size(), 2u);
  EXPECT_EQ(g_notes[g_notes.size() - 2], TVN_SELCHANGING);
  EXPECT_EQ(g_notes.back(), TVN_SELCHANGED);

  // Keys: Up to "Acquisition", Right opens it, Right again goes to its first child, Down to the
  // second; Left goes back to the parent, Left again closes it.
  Key(VK_UP);
  // Up moves by visible rows, so it skips the hidden children of "Acquisition".
  EXPECT_EQ(Next(tree, TVGN_CARET), acq);
  Key(VK_RIGHT);
  Key(VK_RIGHT);
  EXPECT_EQ(TextOf(tree, Next(tree, TVGN_CARET)), "ADC");
  Key(VK_DOWN);
  EXPECT_EQ(Next(tree, TVGN_CARET), mem);
  Key(VK_LEFT);
  EXPECT_EQ(Next(tree, TVGN_CARET), acq);
  Key(VK_LEFT);
  // If the item were still open, the next visible one would be "ADC".
  EXPECT_EQ(Next(tree, TVGN_NEXTVISIBLE, acq), disp);  // closed again

  // Deleting a parent takes its children and the selection with it.
  EXPECT_TRUE(ui::SendMessage(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(acq)));
  // Of four items, "Acquisition", "ADC" and "Memory" are gone, which leaves "Display".
  EXPECT_EQ(ui::SendMessage(tree, TVM_GETCOUNT, 0, 0), 1);
  EXPECT_EQ(Next(tree, TVGN_CARET), nullptr);
  // The handle of "Memory" went stale with its parent, and deleting it again is refused.
  EXPECT_FALSE(ui::SendMessage(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(mem)));
}

TEST_F(Controls, ATooltipShowsAfterTheDelayAndGoesOnAPress) {
  plat::clock::VirtualClock clock;
  HWND button = Make(WC_BUTTON, BS_PUSHBUTTON, RECT{100, 100, 150, 120}, 56912);
  HWND tip = ui::CreateWindowEx(WS_EX_TOPMOST, TOOLTIPS_CLASS, "", WS_POPUP, 0, 0, 0, 0, Parent(),
                                nullptr, nullptr, nullptr);
  TOOLINFO ti;
  // With this flag uId holds the tool's window handle instead of a number of the caller's
  // choosing.
  ti.uFlags = TTF_IDISHWND;
  ti.hwnd = Parent();
  ti.uId = button.value;
  // No text is stored here: the tooltip asks ti.hwnd with TTN_NEEDTEXT when it needs some, and
  // HostHandler answers from g_tipText.
  ti.lpszText = LPSTR_TEXTCALLBACK;
  ASSERT_TRUE(ui::SendMessage(tip, TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&ti)));
  // Does what a message loop does for a tooltip: passes it a copy of a message meant for the tool.
  // The pointer is moved first, to (105, 105), which is (5, 5) inside the button at (100, 100).
  auto relay = [&](UINT msg) {
    MSG m;
    m.hwnd = button;
    m.message = msg;
    m.lParam = MAKELPARAM(5, 5);
    ui::input::MouseMove(POINT{105, 105});
    ui::SendMessage(tip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&m));
  };
  relay(WM_MOUSEMOVE);
  ui::testkit::AdvanceAndPump(clock, kToolTipInitialMs - 1);
  EXPECT_FALSE(ui::IsWindowVisible(tip));
  ui::testkit::AdvanceAndPump(clock, 1);
  EXPECT_TRUE(ui::IsWindowVisible(tip));
  EXPECT_EQ(ui::GetWindowTextString(tip), "Tab Help");  // asked of the tool's window
  EXPECT_EQ(std::count(g_notes.begin(), g_notes.end(), TTN_NEEDTEXT), 1);
  RECT r{};
  ui::GetWindowRect(tip, &r);
  EXPECT_EQ(r.top, 105 + 20);  // below the pointer
  relay(WM_LBUTTONDOWN);
  EXPECT_FALSE(ui::IsWindowVisible(tip));

  // It goes by itself after the auto-pop delay; an inactive tooltip shows nothing.
  relay(WM_MOUSEMOVE);  // the same tool: no new start
  ui::testkit::AdvanceAndPump(clock, kToolTipInitialMs);
  // The press ended the showing for this tool, and another move over the same tool does not start
  // the delay again.
  EXPECT_FALSE(ui::IsWindowVisible(tip));
  // Removing and adding the tool makes the tooltip forget that it was the current one, so the next
  // move counts as a fresh arrival.
  ui::SendMessage(tip, TTM_DELTOOL, 0, reinterpret_cast<LPARAM>(&ti));
  ui::SendMessage(tip, TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&ti));
  relay(WM_MOUSEMOVE);
  ui::testkit::AdvanceAndPump(clock, kToolTipInitialMs);
  EXPECT_TRUE(ui::IsWindowVisible(tip));
  ui::testkit::AdvanceAndPump(clock, kToolTipAutoPopMs);
  EXPECT_FALSE(ui::IsWindowVisible(tip));
  ui::SendMessage(tip, TTM_ACTIVATE, FALSE, 0);
  // Added afresh once more, so that a hidden tooltip here is due to the deactivation and not to
  // the same-tool rule above.
  ui::SendMessage(tip, TTM_DELTOOL, 0, reinterpret_cast<LPARAM>(&ti));
  ui::SendMessage(tip, TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&ti));
  relay(WM_MOUSEMOVE);
  ui::testkit::AdvanceAndPump(clock, kToolTipInitialMs);
  EXPECT_FALSE(ui::IsWindowVisible(tip));
  ui::DestroyWindow(tip);
}

TEST_F(Controls, RichTextKeepsFormatsPerCharacterAndReportsLinks) {
  HWND rich = Make(RICHEDIT_CLASS, ES_READONLY | ES_MULTILINE, RECT{10, 10, 310, 110});
  // A rich edit sends EN_LINK just when its event mask asks for it; without this the parent would
  // hear of no click.
  ui::SendMessage(rich, EM_SETEVENTMASK, 0, ENM_LINK);
  // Puts an empty selection at the end of the text, sets the format there and then inserts, so the
  // new characters take that format and the earlier ones keep theirs.
  auto append = [&](const char* text, DWORD mask, DWORD effects, COLORREF colour) {
    ui::SendMessage(rich, EM_SETSEL, static_cast<WPARAM>(-1), -1);
    // The position lies far beyond the text and is cut back to its end.
    ui::SendMessage(rich, EM_SETSEL, 0x7FFFFFFF, 0x7FFFFFFF);
    CHARFORMAT cf;
    cf.dwMask = mask;
    cf.dwEffects = effects;
    cf.crTextColor = colour;
    ui::SendMessage(rich, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf));
    ui::SendMessage(rich, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text));
  };
  constexpr COLORREF kRed = RGB(255, 0, 0);
  // The mask names the attributes to set and the effects give their values: bold and link are in
  // the mask but not in the effects, so they are turned off.
  append("Status: ", CFM_BOLD | CFM_LINK | CFM_COLOR, CFE_AUTOCOLOR, 0);
  append("Probe 1", CFM_BOLD | CFM_LINK | CFM_COLOR, CFE_BOLD | CFE_LINK, kRed);
  // The same plain format again, so that the link's format does not run on into the following
  // text.
  append("\r\nnext line", CFM_BOLD | CFM_LINK | CFM_COLOR, CFE_AUTOCOLOR, 0);
  EXPECT_EQ(ui::GetWindowTextString(rich), "Status: Probe 1\r\nnext line");
  EXPECT_EQ(ui::SendMessage(rich, EM_GETLINECOUNT, 0, 0), 2);

  // The link's characters carry their format; a selection across the plain text and the link
  // shares no bold, link or colour.
  CHARRANGE range{8, 15};
  // "Status: " has 8 characters and "Probe 1" has 7, so the link covers 8 up to but not including
  // 15.
  ui::SendMessage(rich, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range));
  CHARFORMAT cf;
  // The returned mask holds the attributes that are the same throughout the selection.
  const LRESULT mask = ui::SendMessage(rich, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf));
  EXPECT_EQ(cf.dwEffects & (CFE_BOLD | CFE_LINK), CFE_BOLD | CFE_LINK);
  EXPECT_EQ(cf.crTextColor, kRed);
  EXPECT_EQ(mask & (CFM_BOLD | CFM_COLOR), CFM_BOLD | CFM_COLOR);
  // EM_GETSELTEXT is not told the buffer's size, so it must hold the whole selection and a null,
  // here 7 + 1 bytes.
  char selected[32];
  EXPECT_EQ(ui::SendMessage(rich, EM_GETSELTEXT, 0, reinterpret_cast<LPARAM>(selected)), 7);
  EXPECT_STREQ(selected, "Probe 1");
  range = CHARRANGE{5, 10};
  ui::SendMessage(rich, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range));
  // The range 5 to 10 takes "s: " from the plain run and "Pr" from the link.
  EXPECT_EQ(ui::SendMessage(rich, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf)) &
                (CFM_BOLD | CFM_LINK | CFM_COLOR),
            0);

  // A click on the link tells the parent its whole run; the pointer over it is the hand.
  POINT at{};
  ui::SendMessage(rich, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&at), 10);
  EXPECT_EQ(at.y, 1);
  POINT second{};
  // The first line has 15 characters, and the carriage return and line feed count as 15 and 16, so
  // 17 is the "n" of "next line".
  ui::SendMessage(rich, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&second), 17);
  EXPECT_EQ(second.y, 1 + 13);  // the next line
  // EM_POSFROMCHAR answers relative to the control, so its origin of (10, 10) is added; 2 and 5
  // more pixels put the point inside the character.
  const POINT onLink{10 + at.x + 2, 10 + at.y + 5};
  ui::input::MouseMove(onLink);
  PumpUntilIdle();
  EXPECT_EQ(ui::ShapeOf(ui::GetCursor()), CursorKind::kHand);
  Click(onLink);
  ASSERT_EQ(g_links.size(), 1u);
  // The click fell on character 10, yet the range reported is the full link.
  EXPECT_EQ(g_links[0].cpMin, 8);
  EXPECT_EQ(g_links[0].cpMax, 15);
  Click(POINT{10 + 3, 10 + 5});  // "Status": no link
  EXPECT_EQ(g_links.size(), 1u);

  // Read-only: typing changes nothing. Scrolling moves the first visible line.
  ui::SetFocus(rich);
  ui::input::Key('X', true, 'x');
  PumpUntilIdle();
  EXPECT_EQ(ui::GetWindowTextString(rich), "Status: Probe 1\r\nnext line");
  ui::SendMessage(rich, EM_LINESCROLL, 0, 1);
  EXPECT_EQ(ui::SendMessage(rich, EM_GETFIRSTVISIBLELINE, 0, 0), 1);
  ui::SendMessage(rich, EM_LINESCROLL, 0, 50);
  EXPECT_EQ(ui::SendMessage(rich, EM_GETFIRSTVISIBLELINE, 0, 0), 1);  // not past the last line
}

}  // namespace tree_tip_rich_test
