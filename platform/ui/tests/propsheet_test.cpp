// Property sheets with tabs and wizards with Back, Next and Finish, driven by clicks.
#include "platform/ui/propsheet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/ui/input.h"
#include "platform/ui/message.h"
#include "platform/ui/testkit/ui_testkit.h"
#include "platform/ui/window.h"

namespace propsheet_test {

using ui::DialogTemplate;
using Heard = std::vector<std::string>;

// What the pages hear: "<page>:<notification>".
Heard g_heard;
// Answers the pages give, by notification (each consumed once).
std::vector<std::pair<UINT, LRESULT>> g_answers;

// Gives each notification code the short word that the expected lists use. A code without a case
// becomes "other", so an unforeseen notification still shows up in a comparison instead of being
// lost.
std::string Name(UINT code) {
  switch (code) {
    case PSN_SETACTIVE: return "setactive";
    case PSN_KILLACTIVE: return "killactive";
    case PSN_APPLY: return "apply";
    case PSN_RESET: return "reset";
    case PSN_WIZBACK: return "back";
    case PSN_WIZNEXT: return "next";
    case PSN_WIZFINISH: return "finish";
    case PSN_QUERYCANCEL: return "querycancel";
    default: return "other";
  }
}

// One procedure serves all three pages. At WM_INITDIALOG it keeps the number the page was given in
// DWLP_USER, and later notifications are recorded under that number. Messages other than these two
// return FALSE, which leaves them to the default dialog handling.
INT_PTR PageProc(HWND page, UINT msg, WPARAM, LPARAM l) {
  if (msg == WM_INITDIALOG) {
    ui::SetWindowLongPtr(page, DWLP_USER, l);
    return TRUE;
  }
  if (msg != WM_NOTIFY) return FALSE;
  const auto* n = reinterpret_cast<const PSHNOTIFY*>(l);
  // Recorded before the answer is looked up, so a notification the page refuses is in the list as
  // well.
  g_heard.push_back(std::to_string(ui::GetWindowLongPtr(page, DWLP_USER)) + ":" +
                    Name(n->hdr.code));
  LRESULT answer = 0;
  // The first entry with a matching code is used and erased, so several entries for one code
  // answer successive notifications in order: {PSN_APPLY, 0} followed by {PSN_APPLY,
  // PSNRET_INVALID} lets the first page asked pass and makes the second refuse. The loop has to
  // stop after the erase, which invalidates the iterator.
  for (auto it = g_answers.begin(); it != g_answers.end(); ++it)
    if (it->first == n->hdr.code) {
      answer = it->second;
      g_answers.erase(it);
      break;
    }
  // The return value of a dialog procedure only tells whether the message was handled; the answer
  // itself travels through DWLP_MSGRESULT. It is written for each notification, as 0 when no
  // answer is waiting, so an earlier refusal does not linger.
  ui::SetWindowLongPtr(page, DWLP_MSGRESULT, answer);
  return TRUE;
}

// Builds a page holding one edit control. The width is a parameter so that the pages differ in
// size, and so that a width of 0 can produce a template the sheet has to refuse.
DialogTemplate PageTemplate(const char* caption, int cx) {
  DialogTemplate t;
  t.style = WS_CHILD | WS_CAPTION;
  t.cx = cx;
  t.cy = 60;
  t.caption = caption;
  t.items = {{WC_EDIT, "", 10, WS_VISIBLE | WS_TABSTOP | WS_BORDER, 0, 5, 5, 80, 12}};
  return t;
}

// Holds all that a sheet is described by: the header points to the pages and each page points to
// its template, all inside this object. A copy would therefore still point into the original, so
// tests keep one object in place and change its header there.
struct Pages {
  DialogTemplate tpl[3] = {PageTemplate("Source", 120), PageTemplate("Levels", 150),
                           PageTemplate("Result", 100)};
  PROPSHEETPAGE pages[3];
  PROPSHEETHEADER header;
  explicit Pages(DWORD flags) {
    for (int i = 0; i < 3; ++i) {
      pages[i].pResource = &tpl[i];
      pages[i].pfnDlgProc = PageProc;
      // PageProc stores this number and PageIndex reads it back, which ties the heard lists to
      // positions in the array.
      pages[i].lParam = i;
    }
    header.dwFlags = flags;
    header.pszCaption = "Sheet";
    header.nPages = 3;
    header.ppsp = pages;
  }
};

// The result is in screen coordinates, which is what ClickAt feeds to the mouse input.
POINT CentreOf(HWND sheet, int id) {
  RECT r{};
  ui::GetWindowRect(ui::GetDlgItem(sheet, id), &r);
  return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// Presses and releases at one point without pumping; Press and clickTab pump afterwards, while the
// modal scripts click from inside the sheet's own loop.
void ClickAt(POINT p) {
  ui::input::MouseButton(p, ui::input::Button::kLeft, true);
  ui::input::MouseButton(p, ui::input::Button::kLeft, false);
}

// The handle comes back as a plain integer result, so it is narrowed to 32 bits and wrapped again.
HWND CurrentPage(HWND sheet) {
  return HWND(static_cast<uint32_t>(ui::SendMessage(sheet, PSM_GETCURRENTPAGEHWND, 0, 0)));
}

// Reads the number stored by the page itself, so it tells which page is really current rather than
// what the tabs show.
LONG_PTR PageIndex(HWND sheet) { return ui::GetWindowLongPtr(CurrentPage(sheet), DWLP_USER); }

bool Shown(HWND sheet, int id) { return ui::IsWindowVisible(ui::GetDlgItem(sheet, id)); }
bool Enabled(HWND sheet, int id) { return ui::IsWindowEnabled(ui::GetDlgItem(sheet, id)); }

class Sheets : public ::testing::Test {
 protected:
  // PageProc is a free function and shares its state with the tests through globals; clearing them
  // keeps unused answers of one test from steering the next.
  void SetUp() override {
    g_heard.clear();
    g_answers.clear();
  }
  // The sheet may already have closed itself, or may still be open after a failed check, hence the
  // IsWindow test. Capture and focus are dropped so that neither carries over to the next test.
  void TearDown() override {
    if (ui::IsWindow(sheet_)) ui::DestroyWindow(sheet_);
    ui::ReleaseCapture();
    ui::SetFocus(nullptr);
    ui::testkit::PumpUntilIdle();
  }
  // For a modeless sheet the result is its handle as a positive number. It is stored before
  // pumping because Pump, Press and TearDown all work on sheet_.
  HWND OpenModeless(Pages& p) {
    const INT_PTR r = ui::PropertySheet(&p.header);
    EXPECT_GT(r, 0);
    sheet_ = HWND(static_cast<uint32_t>(r));
    Pump();
    return sheet_;
  }
  void Press(int id) {
    ClickAt(CentreOf(sheet_, id));
    Pump();
  }
  void Pump() { ui::testkit::PumpDialogUntilIdle(sheet_); }
  HWND sheet_;
};

TEST_F(Sheets, AWizardWalksBackNextAndFinish) {
  Pages p(PSH_WIZARD | PSH_MODELESS);
  OpenModeless(p);
  EXPECT_EQ(g_heard, (Heard{"0:setactive"}));
  EXPECT_FALSE(Enabled(sheet_, ID_WIZBACK));  // nothing before the first page
  EXPECT_TRUE(Shown(sheet_, ID_WIZNEXT));
  EXPECT_FALSE(Shown(sheet_, ID_WIZFINISH));
  EXPECT_EQ(ui::SendMessage(sheet_, PSM_GETTABCONTROL, 0, 0), 0);  // a wizard has no tabs

  g_heard.clear();
  Press(ID_WIZNEXT);
  // Next is asked first, then the old page is told it loses its place, and only then is the new
  // one activated. Whole lists are compared, so an extra notification fails too.
  EXPECT_EQ(g_heard, (Heard{"0:next", "0:killactive", "1:setactive"}));
  EXPECT_EQ(PageIndex(sheet_), 1);
  EXPECT_TRUE(Enabled(sheet_, ID_WIZBACK));

  g_heard.clear();
  g_answers = {{PSN_WIZNEXT, -1}};  // the page is not done: it stays
  Press(ID_WIZNEXT);
  // A refused Next stops before killactive. The answer is used up by this press, so later presses
  // of Next go through.
  EXPECT_EQ(g_heard, (Heard{"1:next"}));
  EXPECT_EQ(PageIndex(sheet_), 1);

  g_heard.clear();
  Press(ID_WIZBACK);
  EXPECT_EQ(g_heard, (Heard{"1:back", "1:killactive", "0:setactive"}));
  EXPECT_EQ(PageIndex(sheet_), 0);

  Press(ID_WIZNEXT);
  Press(ID_WIZNEXT);
  EXPECT_EQ(PageIndex(sheet_), 2);
  EXPECT_TRUE(Shown(sheet_, ID_WIZFINISH));  // the last page offers Finish in Next's place
  EXPECT_FALSE(Shown(sheet_, ID_WIZNEXT));

  // Only the current page shows.
  int shownPages = 0;
  // Walks the direct children of the sheet and counts the visible ones of the dialog class, which
  // is the class of the pages.
  for (HWND c = ui::GetWindow(sheet_, GW_CHILD); c; c = ui::GetWindow(c, GW_HWNDNEXT))
    shownPages += ui::GetClassNameString(c) == WC_DIALOG && ui::IsWindowVisible(c);
  EXPECT_EQ(shownPages, 1);

  g_heard.clear();
  Press(ID_WIZFINISH);
  // Finish goes to the current page alone and is not followed by killactive.
  EXPECT_EQ(g_heard, (Heard{"2:finish"}));
  EXPECT_FALSE(ui::IsWindow(sheet_));  // a modeless wizard goes when it is finished
}

TEST_F(Sheets, AModalWizardAnswersOneForFinishAndZeroForCancel) {
  {
    Pages p(PSH_WIZARD);
    ui::testkit::DialogScript script;
    // PropertySheet does not return until a modal sheet closes, so the steps have to be scripted
    // before the call.
    script.Then([](HWND sheet) {
      const POINT next = CentreOf(sheet, ID_WIZNEXT);
      ClickAt(next);
      ClickAt(next);
      // Input is routed when it is fed, so Finish (shown in Next's place once the last page is
      // reached) is pressed through the sheet.
      ui::PostMessage(sheet, PSM_PRESSBUTTON, PSBTN_FINISH, 0);
    });
    EXPECT_EQ(ui::PropertySheet(&p.header), 1);
    EXPECT_EQ(g_heard.back(), "2:finish");
  }
  {
    g_heard.clear();
    g_answers = {{PSN_QUERYCANCEL, TRUE}};  // the first Cancel is refused
    Pages p(PSH_WIZARD);
    ui::testkit::DialogScript script;
    script.Then([](HWND sheet) {
      // One Next makes page 1 and leaves page 2 unmade. The first Cancel uses up the TRUE answer,
      // so the second finds none, gets 0 and closes the sheet.
      ClickAt(CentreOf(sheet, ID_WIZNEXT));
      ClickAt(CentreOf(sheet, IDCANCEL));
      ClickAt(CentreOf(sheet, IDCANCEL));
    });
    EXPECT_EQ(ui::PropertySheet(&p.header), 0);
    // Every page made hears the reset; the third was never made.
    EXPECT_EQ(std::count(g_heard.begin(), g_heard.end(), "1:querycancel"), 2);
    EXPECT_EQ(std::count(g_heard.begin(), g_heard.end(), "0:reset"), 1);
    EXPECT_EQ(std::count(g_heard.begin(), g_heard.end(), "1:reset"), 1);
    EXPECT_EQ(std::count(g_heard.begin(), g_heard.end(), "2:reset"), 0);
  }
}

TEST_F(Sheets, TabsSwitchPagesAndApplyReachesEveryPageMade) {
  Pages p(PSH_MODELESS);
  OpenModeless(p);
  HWND tab = HWND(static_cast<uint32_t>(ui::SendMessage(sheet_, PSM_GETTABCONTROL, 0, 0)));
  ASSERT_TRUE(tab);
  EXPECT_EQ(ui::SendMessage(tab, TCM_GETITEMCOUNT, 0, 0), 3);
  EXPECT_TRUE(Shown(sheet_, IDOK));
  EXPECT_FALSE(Enabled(sheet_, ID_APPLY_NOW));  // nothing changed yet
  // The tab control reports item rectangles in its own client coordinates, so the centre is
  // converted to screen coordinates before the click.
  auto clickTab = [&](int i) {
    RECT r{};
    ui::SendMessage(tab, TCM_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&r));
    POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    ui::ClientToScreen(tab, &p);
    ClickAt(p);
    Pump();
  };

  g_heard.clear();
  g_answers = {{PSN_KILLACTIVE, TRUE}};  // page 0 is not ready to be left
  clickTab(1);
  EXPECT_EQ(g_heard, (Heard{"0:killactive"}));
  EXPECT_EQ(PageIndex(sheet_), 0);
  // A refused switch must leave the tab selection on the old page as well, or the tabs and the
  // page shown would disagree.
  EXPECT_EQ(ui::SendMessage(tab, TCM_GETCURSEL, 0, 0), 0);

  g_heard.clear();
  clickTab(1);
  EXPECT_EQ(g_heard, (Heard{"0:killactive", "1:setactive"}));
  EXPECT_EQ(PageIndex(sheet_), 1);

  // A change enables Apply; Apply reaches the pages made (0 and 1) and disables it again.
  ui::SendMessage(sheet_, PSM_CHANGED, reinterpret_cast<WPARAM>(nullptr), 0);
  EXPECT_TRUE(Enabled(sheet_, ID_APPLY_NOW));
  g_heard.clear();
  Press(ID_APPLY_NOW);
  // The current page is asked to let go first; then apply runs in page order, not starting with
  // the current page. Page 2 was never visited and hears nothing.
  EXPECT_EQ(g_heard, (Heard{"1:killactive", "0:apply", "1:apply"}));
  EXPECT_FALSE(Enabled(sheet_, ID_APPLY_NOW));
  EXPECT_TRUE(ui::IsWindow(sheet_));

  // OK with a page finding its entries invalid: the sheet stays, on that page.
  clickTab(0);
  g_heard.clear();
  // Page 0 takes the first answer and accepts, page 1 takes the second and refuses. Page 0 was
  // current, so ending on page 1 shows that the sheet moved to the page that refused.
  g_answers = {{PSN_APPLY, 0}, {PSN_APPLY, PSNRET_INVALID}};
  Press(IDOK);
  EXPECT_TRUE(ui::IsWindow(sheet_));
  EXPECT_EQ(PageIndex(sheet_), 1);
  Press(IDOK);
  EXPECT_FALSE(ui::IsWindow(sheet_));
}

// The callback sees the template before the window is made and the sheet after: made a child,
// the sheet lives inside its parent's client area, without a caption, and goes with the parent.
int g_callbackOrder = 0;
// Each holds the position of its call in the callback sequence, or 0 if it never came; 1 and 2
// thus prove both the calls and their order.
int g_sawTemplate = 0, g_sawSheet = 0;
int MakeChild(HWND sheet, UINT msg, LPARAM l) {
  if (msg == PSCB_PRECREATE) {
    auto* tpl = reinterpret_cast<ui::DialogTemplate*>(l);
    // The style has to change here, before the window exists. WS_POPUP is taken out because it
    // cannot be combined with WS_CHILD.
    tpl->style = (tpl->style & ~WS_POPUP) | WS_CHILD | DS_CONTROL;
    g_sawTemplate = ++g_callbackOrder;
  }
  if (msg == PSCB_INITIALIZED && sheet) g_sawSheet = ++g_callbackOrder;
  return 0;
}

TEST_F(Sheets, ACallbackMakesTheSheetAChildOfItsParent) {
  ui::testkit::Recorder rec;
  HWND parent = rec.Create("Host", WS_POPUP | WS_VISIBLE);
  // Moves the parent away from the screen origin, so that the later checks against 10 and 20 can
  // tell a sheet placed inside it from one placed at 0, 0.
  ui::SetWindowPos(parent, nullptr, 10, 20, 600, 440, SWP_NOZORDER);
  Pages p(PSH_MODELESS | PSH_USECALLBACK);
  p.header.hwndParent = parent;
  p.header.pfnCallback = MakeChild;
  OpenModeless(p);
  EXPECT_EQ(g_sawTemplate, 1);
  EXPECT_EQ(g_sawSheet, 2);
  EXPECT_EQ(ui::GetParent(sheet_), parent);
  const LONG_PTR style = ui::GetWindowLongPtr(sheet_, GWL_STYLE);
  EXPECT_TRUE(style & WS_CHILD);
  EXPECT_FALSE(style & WS_CAPTION);
  RECT r{};
  ui::GetWindowRect(sheet_, &r);
  EXPECT_GE(r.left, 10);
  EXPECT_GE(r.top, 20);
  EXPECT_EQ(PageIndex(sheet_), 0);
  ui::DestroyWindow(parent);
  EXPECT_FALSE(ui::IsWindow(sheet_));
}

TEST_F(Sheets, BadHeadersAreRefusedWithAReason) {
  Pages p(0);
  struct Case {
    const char* what;
    UINT pages;
    UINT start;
    const char* reason;
  };
  // With three pages the valid start indexes are 0 to 2, so 3 is the first one beyond.
  const Case cases[] = {
      {"no pages", 0, 0, "no pages"},
      {"start beyond the pages", 3, 3, "beyond"},
  };
  for (const Case& c : cases) {
    PROPSHEETHEADER h = p.header;
    h.nPages = c.pages;
    h.nStartPage = c.start;
    std::string error;
    // Refusal is -1, distinct from the 0 that a cancelled modal sheet returns.
    EXPECT_EQ(ui::PropertySheet(&h, &error), -1) << c.what;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
  }
  DialogTemplate broken = PageTemplate("Broken", 0);  // no size
  PROPSHEETPAGE bad;
  bad.pResource = &broken;
  PROPSHEETHEADER h;
  h.nPages = 1;
  h.ppsp = &bad;
  std::string error;
  EXPECT_EQ(ui::PropertySheet(&h, &error), -1);
  EXPECT_NE(error.find("page 0"), std::string::npos) << error;
  EXPECT_EQ(ui::PropertySheet(nullptr, &error), -1);
}

}  // namespace propsheet_test
