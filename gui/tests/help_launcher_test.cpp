// The help launcher: the kinds of reference, the browser addresses, the alternates, and the
// default viewers over a temporary root's help folder with a recording opener.
#include "gui/help_launcher.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "gui/scope_view.h"
#include "testing/temp_root.h"

namespace {

// Exercises the help launcher at two levels. The fixture tests swap the real viewers for a
// recorder that logs each request as one line of text and succeeds for a help file only if a test
// has listed it, so a test can both compare what ShowHelp dispatched and push it onto its failure
// path. The helpers that sort references and build addresses or folders are called directly. The
// last test installs no recorder and replaces only the program starter, so the default viewers
// work on files in a temporary root. Viewers and alternates are global, so the fixture clears both
// after each test.
class cRecordingViewers final : public cHelpViewers {
 public:
  int32_t WinHelp(HWND, const std::string& file, UINT command, DWORD data) override {
    calls.push_back("winhelp " + file + " " + std::to_string(command) + " " + std::to_string(data));
    return shows.count(file) ? 1 : 0;
  }
  int32_t HtmlHelp(HWND, const std::string& file, UINT command, DWORD data) override {
    calls.push_back("htmlhelp " + file + " " + std::to_string(command) + " " + std::to_string(data));
    return shows.count(file) ? 1 : 0;
  }
  bool Open(const std::string& target) override {
    calls.push_back("open " + target);
    return true;
  }
  // Matched as whole strings, including any ">window" suffix. A file that is not listed makes its
  // viewer return 0, which is what sends ShowHelp to the alternate; Open ignores the set.
  std::set<std::string> shows;
  std::vector<std::string> calls;
};

class HelpLauncher : public ::testing::Test {
 protected:
  void SetUp() override {
    auto viewers = std::make_unique<cRecordingViewers>();
    // The pointer is taken before the move because InstallHelpViewers becomes the owner. It stays
    // usable until TearDown installs null.
    viewers_ = viewers.get();
    InstallHelpViewers(std::move(viewers));
  }
  void TearDown() override {
    InstallHelpViewers(nullptr);
    ClearAlternateHelp();
  }
  cRecordingViewers* viewers_ = nullptr;
};

TEST_F(HelpLauncher, KindsByExtensionOrScheme) {
  struct Case {
    const char* reference;
    eHelpKind kind;
  };
  // Extension and scheme are matched without regard to case, and a ">main" window suffix is not
  // part of the extension. "notes.hl" is a near miss: a partial extension must not count.
  const Case cases[] = {
      {"C:\\scope\\bin\\corvane7123x.HLP", eHelpKind::kWinHelp},
      {"corvane7125x.chm", eHelpKind::kHtmlHelp},
      {"C:\\scope\\help\\x\\page.html", eHelpKind::kPage},
      {"page.htm>main", eHelpKind::kPage},
      {"https://help.example/web", eHelpKind::kWeb},
      {"HTTP://help.example/web", eHelpKind::kWeb},
      {"notes.hl", eHelpKind::kOther},
      {"readme", eHelpKind::kOther},
  };
  for (const Case& c : cases) EXPECT_EQ(HelpKindOf(c.reference), c.kind) << c.reference;
}

TEST_F(HelpLauncher, BrowserAddressesByCommandAndWindow) {
  struct Case {
    bool page;
    const char* path;
    const char* window;
    UINT command;
    DWORD id;
    const char* url;
  };
  // For a web address command 15 carries the id, command 2 sends id 0 whatever was passed, and 4
  // and 16 give an empty string, meaning nothing to show. The id joins with "?" or, when the
  // address already has a query, with "&". For a page, 1, 2 and 3 name a tab, while 0 and 15 carry
  // the id. The window goes last: ">main" on the web, ">>wnd=main" on a page.
  const Case cases[] = {
      {false, "https://h/help", "", 15, 42, "https://h/help?ctxid=42"},
      {false, "https://h/help", "main", 15, 42, "https://h/help?ctxid=42>main"},
      {false, "https://h/help?lang=en", "", 15, 42, "https://h/help?lang=en&ctxid=42"},
      {false, "https://h/help", "", 2, 42, "https://h/help?ctxid=0"},
      {false, "https://h/help", "", 4, 42, ""},
      {false, "https://h/help", "", 16, 42, ""},
      {true, "page.htm", "", 1, 0, "page.htm#<cmd=toc"},
      {true, "page.htm", "main", 1, 0, "page.htm#<cmd=toc>>wnd=main"},
      {true, "page.htm", "", 0, 0, "page.htm#<id=0"},
      {true, "page.htm", "", 2, 0, "page.htm#<cmd=idx"},
      {true, "page.htm", "", 3, 0, "page.htm#<cmd=fts"},
      {true, "page.htm", "", 15, 7, "page.htm#<id=7"},
      {true, "page.htm", "", 14, 7, ""},
  };
  for (const Case& c : cases) {
    const std::string url = c.page ? HelpPageUrl(c.path, c.window, c.command, c.id)
                                   : WebHelpUrl(c.path, c.window, c.command, c.id);
    EXPECT_EQ(url, c.url) << c.path << " " << c.command;
  }
}

TEST_F(HelpLauncher, EachKindGoesToItsViewer) {
  viewers_->shows = {"C:\\scope\\bin\\A.HLP", "b.chm"};
  struct Case {
    const char* reference;
    UINT command;
    DWORD data;
    int32_t shown;
    const char* call;
  };
  const Case cases[] = {
      {"C:\\scope\\bin\\A.HLP", 1, 5, 1, "winhelp C:\\scope\\bin\\A.HLP 1 5"},
      {"b.chm", 15, 9, 1, "htmlhelp b.chm 15 9"},
      {"https://h/help", 15, 42, 1, "open https://h/help?ctxid=42"},
      {"https://h/help>main", 15, 42, 1, "open https://h/help?ctxid=42%3Emain"},
      {"https://h/help\"onload=x", 15, 1, 1, "open https://h/help%22onload=x?ctxid=1"},
      {"http://h/help", 15, 42, 0, nullptr},   // plain http is not opened
      {"https://h/help", 9, 42, 0, nullptr},   // a command the browser does not show
      {"readme", 1, 0, 0, nullptr},            // neither a page nor an https address
      {"C:\\temp\\page.htm", 1, 0, 0, nullptr},  // a page outside the help folder
  };
  for (const Case& c : cases) {
    // Cleared for each case so that comparing the whole vector also proves that exactly one viewer
    // was called, once.
    viewers_->calls.clear();
    EXPECT_EQ(ShowHelp(HWND(), c.reference, c.command, c.data), c.shown) << c.reference;
    // A null call demands that no viewer was reached at all; a result of 0 alone would also fit a
    // viewer that was tried and failed.
    if (c.call) EXPECT_EQ(viewers_->calls, (std::vector<std::string>{c.call})) << c.reference;
    else EXPECT_TRUE(viewers_->calls.empty()) << c.reference;
  }
}

TEST_F(HelpLauncher, AFailingReferenceTriesItsAlternate) {
  viewers_->shows = {"C:\\scope\\bin\\old.hlp"};
  // The alternate is of another kind than the original, so the retry has to change viewer and
  // command: 15 for the .chm becomes 1 for the .hlp, while the data 42 is passed on unchanged.
  SetAlternateHelp("new.chm", "C:\\scope\\bin\\old.hlp");
  EXPECT_EQ(ShowHelp(HWND(), "new.chm", 15, 42), 1);
  EXPECT_EQ(viewers_->calls, (std::vector<std::string>{"htmlhelp new.chm 15 42",
                                                       "winhelp C:\\scope\\bin\\old.hlp 1 42"}));
  // A reference with a window finds the alternate of its file, which takes the window along.
  viewers_->calls.clear();
  SetAlternateHelp("other.chm", "third.chm");
  // The recorder compares whole strings, so the window must be in the listed name although the
  // alternate was registered for the bare "other.chm".
  viewers_->shows = {"third.chm>main"};
  EXPECT_EQ(ShowHelp(HWND(), "other.chm>main", 0, 0), 1);
  // Only the last call is compared, because the failed attempt on "other.chm>main" is logged
  // before it.
  EXPECT_EQ(viewers_->calls.back(), "htmlhelp third.chm>main 0 0");
  // Without data the command stays the caller's; no alternate, no retry.
  viewers_->calls.clear();
  EXPECT_EQ(ShowHelp(HWND(), "lonely.chm", 1, 0), 0);
  // One call is the original attempt; a second would mean a retry without a registered alternate.
  EXPECT_EQ(viewers_->calls.size(), 1u);
  // The second argument is the data, not a command. A .chm gets 15 only when there is data to look
  // up, while a .hlp gets 1 either way.
  EXPECT_EQ(HelpCommandForFile("x.chm", 0), 0u);
  EXPECT_EQ(HelpCommandForFile("x.chm", 3), 15u);
  EXPECT_EQ(HelpCommandForFile("X.HLP", 0), 1u);
}

TEST_F(HelpLauncher, TheLinkPageEscapesWhatItCarries) {
  const std::string page = HelpLinkPageText("file:///r/help/p.htm#<cmd=toc>>wnd=\"x\"<script>");
  EXPECT_EQ(page.find("<script"), std::string::npos) << page;
  EXPECT_EQ(page.find("\"x\""), std::string::npos) << page;
  // Only the angle brackets and quotes are replaced: "<" by %3C, ">" by %3E and the quote by %22.
  // The "#", "=" and path characters stay, so the address still works as a link.
  EXPECT_NE(page.find("file:///r/help/p.htm#%3Ccmd=toc%3E%3Ewnd=%22x%22%3Cscript%3E"), std::string::npos)
      << page;
  // The folder is the file's base name under the help folder, whatever directory the reference
  // named. Window and extension are dropped first. A name with nothing before its extension, or
  // with an unknown extension such as ".chmx", gives an empty string.
  EXPECT_EQ(HelpFileFolder("C:\\scope\\bin\\corvane7123x.hlp"), "C:\\scope\\help\\corvane7123x\\");
  EXPECT_EQ(HelpFileFolder("x.chm>main"), "C:\\scope\\help\\x\\");
  EXPECT_EQ(HelpFileFolder("..\\.chm"), "");
  EXPECT_EQ(HelpFileFolder("x.chmx"), "");
}

class cOpenerLog final : public cViewNeighbours {
 public:
  // Reports success for each start, so a ShowHelp result of 0 in the test below means that the
  // launcher gave up before starting anything.
  bool StartProgram(const std::vector<std::string>& argv) override {
    started.push_back(argv);
    return true;
  }
  std::vector<std::vector<std::string>> started;
};

// The default viewers: a local page opens through the link page of the help folder, an https
// address as it is; the opener gets one argument each time; a help file is its folder.
TEST(HelpLauncherDefaults, TheOpenerGetsOneArgument) {
  vantor::testing::TempRoot root;
  // The only help content in the root. The .chm named later is not written, so it can only be
  // shown through this folder, and missing.chm has no folder to fall back on.
  root.WriteFile("drives/c/scope/help/corvane7125x/index.html", "<html></html>");
  auto log = std::make_unique<cOpenerLog>();
  cOpenerLog* opener = log.get();
  InstallViewNeighbours(std::move(log));
  EXPECT_EQ(ShowHelp(HWND(), "C:\\scope\\help\\corvane7125x\\index.html>main", 1, 0), 1);
  EXPECT_EQ(ShowHelp(HWND(), "https://h/help", 15, 42), 1);
  EXPECT_EQ(ShowHelp(HWND(), "C:\\scope\\bin\\corvane7125x.chm", 1, 0), 1);
  EXPECT_EQ(ShowHelp(HWND(), "C:\\scope\\bin\\missing.chm", 1, 0), 0);
  // Four requests but three starts, as the missing file starts nothing. It is an ASSERT because
  // the lines below index the entries.
  ASSERT_EQ(opener->started.size(), 3u);
  // Two entries are the program and its single argument, so an address is not split into several.
  for (const auto& argv : opener->started) EXPECT_EQ(argv.size(), 2u);
  EXPECT_EQ(opener->started[0][1], root.Host("drives/c/scope/help/quorvina_csh.htm"));
  EXPECT_EQ(opener->started[1][1], "https://h/help?ctxid=42");
  EXPECT_EQ(opener->started[2][1], root.Host("drives/c/scope/help/corvane7125x/index.html"));
  // The page still holds the first request, since the .chm opened its index directly. Command 1
  // and window "main" give "#<cmd=toc>>wnd=main", which is stored escaped.
  const std::string page = root.ReadFile("drives/c/scope/help/quorvina_csh.htm");
  EXPECT_NE(page.find("file://" + root.Host("drives/c/scope/help/corvane7125x/index.html") +
                      "#%3Ccmd=toc%3E%3Ewnd=main"),
            std::string::npos)
      << page;
  // Destroys the log, so the opener pointer must not be used after this.
  InstallViewNeighbours(nullptr);
}

}  // namespace
