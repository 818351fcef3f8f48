// Deruduro's window, headless: its menu for the model and the displayed sources, the passes its
// commands ask for, the clipboard text, the printed page and the About dialog.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <dirent.h>
#include <string>
#include <vector>

#include "platform/os/config.h"
#include "platform/os/root.h"
#include "platform/os/vfs.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/compositor.h"
#include "platform/ui/gfx_png.h"
#include "platform/ui/dialog.h"
#include "platform/ui/menu.h"
#include "platform/ui/message.h"
#include "platform/ui/testkit/ui_testkit.h"
#include "platform/ui/window.h"
#include "testing/temp_root.h"
#include "tools/deruduro/deruduro_window.h"
#include "tools/deruduro/program.h"

namespace deruduro_window_test {
namespace {

using namespace deruduro;

// A column of the font's special bytes: an underlined header, volts squared, a delta.
const std::string kTextOne = "Voltage\r\n\xE2\xE2\xE2\r\nV p-p =  1.0000 V\x8E\r\n";
// Both special bytes here stay as they are on the screen, but the clipboard text turns them into D
// and u.
const std::string kTextTwo = "\xB4 time =  2.0000 \xBFs\r\n";

// Plays the program's part towards the window. It records which sources were measured and answers
// with a text naming the source, so a test can tell a new pass from the opening text.
class cFakeHost : public cWindowHost {
 public:
  std::pair<std::string, std::string> Measure(int source) override {
    measured.push_back(source);
    return {"measured " + std::to_string(source), ""};
  }
  std::array<bool, kSourceCount> DisplayedSources() override { return displayed; }
  bool FourChannel() const override { return fourChannel; }
  // With the default address the title has no "on ..." part.
  std::string Title(int source) const override { return WindowTitle(source, DefaultAddress()); }

  std::vector<int> measured;
  std::array<bool, kSourceCount> displayed{};
  bool fourChannel = true;
};

class DeruduroWindow : public vantor::testing::TempRootTest {
 protected:
  // Destroys the window first, since that may post messages, then empties the queue without
  // dispatching. A leftover WM_QUIT or refresh request would otherwise reach the next test.
  void TearDown() override {
    if (ui::IsWindow(window_)) ui::DestroyWindow(window_);
    MSG msg;
    while (ui::PeekMessage(&msg, HWND(), 0, 0, PM_REMOVE)) {
    }
  }
  // The opening columns are handed in, so no Measure call is recorded for them. The window keeps
  // working with host_, and tests that need another model or other displayed sources set them
  // before building the menu.
  HWND Open(int source) {
    window_ = CreateMainWindow(&host_, source, {kTextOne, kTextTwo});
    ui::testkit::PumpUntilIdle();
    return window_;
  }
  // Handles the passes the window's commands asked for, as the program's loop does.
  void RunPasses() {
    // The filter takes only the messages from kMsgRefresh to kMsgChangeSource and leaves others
    // queued, which relies on kMsgRefresh not being the larger number.
    MSG msg;
    while (ui::PeekMessage(&msg, HWND(), kMsgRefresh, kMsgChangeSource, PM_REMOVE)) HandleThreadMessage(window_, msg);
  }
  cFakeHost host_;
  HWND window_;
};

// Command ids of neighbouring sources lie kCmdSourceStep apart: source 5 is kCmdFirstSource plus
// five steps.
constexpr UINT SourceCommand(int index) { return kCmdFirstSource + kCmdSourceStep * static_cast<UINT>(index); }

TEST_F(DeruduroWindow, TheMenuFollowsTheModelAndTheDisplayedSources) {
  struct sCase {
    const char* name;
    bool fourChannel;
    std::vector<int> displayed;
    int current;
  } cases[] = {
      {"four channels, 1 and 3 shown", true, {0, 2}, 2},
      {"two channels: no channel 3 or 4", false, {0, 1, 4}, 4},
      {"nothing shown but a memory", true, {9}, 9},
  };
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.name);
    host_.fourChannel = c.fourChannel;
    host_.displayed.fill(false);
    for (int i : c.displayed) host_.displayed[static_cast<size_t>(i)] = true;
    Open(c.current);
    const HMENU menu = BuildPopupMenu(window_);
    for (int i = 0; i < kSourceCount; ++i) {
      const UINT state = ui::GetMenuState(menu, SourceCommand(i), MF_BYCOMMAND);
      // On a two-channel model channels 3 and 4 are absent from the menu, not merely grayed, so
      // looking them up must fail.
      if (!c.fourChannel && (i == 2 || i == 3)) {
        EXPECT_EQ(state, ui::kMenuFail) << SourceName(i).display;
        continue;
      }
      ASSERT_NE(state, ui::kMenuFail) << SourceName(i).display;
      // An entry is enabled exactly when its source is displayed, and the check mark sits on the
      // window's current source alone.
      EXPECT_EQ((state & MF_GRAYED) == 0, host_.displayed[static_cast<size_t>(i)]) << SourceName(i).display;
      EXPECT_EQ((state & MF_CHECKED) != 0, i == c.current) << SourceName(i).display;
    }
    // A new window starts with always-on-top switched on.
    EXPECT_NE(ui::GetMenuState(menu, kCmdAlwaysOnTop, MF_BYCOMMAND) & MF_CHECKED, 0u);
    EXPECT_EQ(ui::GetMenuStringText(menu, kCmdPrint, MF_BYCOMMAND), "&Print...");
    ui::DestroyMenu(menu);
    // Each case opens its own window, and Open overwrites window_, so the old one must go first.
    // TearDown skips the last handle because it is no longer a window.
    ui::DestroyWindow(window_);
  }
}

TEST_F(DeruduroWindow, RefreshAndChangeOfSourceMeasureAgainAndRetitle) {
  Open(0);
  EXPECT_EQ(ui::GetWindowTextString(window_), "Deruduro - Channel 1");
  // The screen face has the delta and the micro sign, not the line or the superscripts.
  EXPECT_EQ(ui::GetDlgItemTextString(window_, kColumnOne), "Voltage\r\n---\r\nV p-p =  1.0000 V2\r\n");
  EXPECT_EQ(ui::GetDlgItemTextString(window_, kColumnTwo), kTextTwo);
  // The low four bits of a command are ignored.
  ui::SendMessage(window_, WM_COMMAND, SourceCommand(5) | 0x7, 0);
  // The command only asks for a pass; measuring and retitling happen when the queued request is
  // handled.
  RunPasses();
  EXPECT_EQ(WindowSource(window_), 5);
  EXPECT_EQ(ui::GetWindowTextString(window_), "Deruduro - Function 2");
  EXPECT_EQ(ui::GetDlgItemTextString(window_, kColumnOne), "measured 5");
  ui::SendMessage(window_, WM_COMMAND, kCmdRefresh, 0);
  RunPasses();
  // One entry comes from the change of source and one from the refresh, which measures the current
  // source again.
  EXPECT_EQ(host_.measured, (std::vector<int>{5, 5}));
  ui::SendMessage(window_, WM_COMMAND, kCmdAlwaysOnTop, 0);
  const HMENU menu = BuildPopupMenu(window_);
  // The command toggles, and the setting was on at the start, so the check mark is now gone.
  EXPECT_EQ(ui::GetMenuState(menu, kCmdAlwaysOnTop, MF_BYCOMMAND) & MF_CHECKED, 0u);
  ui::DestroyMenu(menu);
}

TEST_F(DeruduroWindow, CopyTextGivesTheTitleAndPlainColumns) {
  Open(0);
  ui::SendMessage(window_, WM_COMMAND, kCmdCopyText, 0);
  // The title comes first, after a space, then the two columns in order with their special bytes
  // replaced.
  EXPECT_EQ(ui::GetClipboardText(),
            " Deruduro - Channel 1\r\nVoltage\r\n---\r\nV p-p =  1.0000 V2\r\nD time =  2.0000 us\r\n");
  ui::SendMessage(window_, WM_COMMAND, kCmdCopyImage, 0);
  const std::unique_ptr<gfx::Surface> image = ui::GetClipboardImage();
  ASSERT_TRUE(image);
  RECT r{};
  ui::GetWindowRect(window_, &r);
  // The picture is cut off at the right edge of the screen when the window reaches beyond it.
  EXPECT_EQ(image->Width(), std::min<LONG>(r.right, ui::kScreenWidth) - r.left);
  // The columns show: the first one's text is inked inside its sunken edge.
  RECT column{};
  ui::GetWindowRect(ui::GetDlgItem(window_, kColumnOne), &column);
  constexpr int kEdge = 2;
  int inked = 0;
  // Walks the column in screen coordinates, clipped to the screen's bottom, and subtracts the
  // window's corner to address the picture. Skipping kEdge pixels on each side keeps dark border
  // pixels from counting as text.
  for (LONG y = column.top + kEdge; y < std::min<LONG>(column.bottom, ui::kScreenHeight) - kEdge; ++y)
    for (LONG x = column.left + kEdge; x < column.right - kEdge; ++x)
      inked += image->GetPixel(static_cast<int>(x - r.left), static_cast<int>(y - r.top)) == RGB(0, 0, 0);
  EXPECT_GT(inked, 0);
  EXPECT_EQ(ui::GetClipboardText(), "") << "a picture replaces the text";
}

// The files of the print folder whose names end with `extension`.
std::vector<std::string> Printed(const std::string& extension) {
  // If the folder does not exist yet, the result is simply an empty list.
  const std::string folder = plat::vfs::ToHostPath("C:\\scope\\print");
  std::vector<std::string> files;
  if (DIR* d = ::opendir(folder.c_str())) {
    while (dirent* e = ::readdir(d)) {
      const std::string name = e->d_name;
      // Requiring a longer name also protects the subtraction, which would wrap around for names
      // shorter than the extension.
      if (name.size() > extension.size() && name.compare(name.size() - extension.size(), extension.size(), extension) == 0)
        files.push_back(folder + "/" + name);
    }
    ::closedir(d);
  }
  return files;
}

// Rewrites the whole configuration with this single setting, so the latest call wins. The file is
// closed before Reload so that the line has reached the disk when it is read.
void UsePrinter(const char* printer) {
  std::FILE* conf = std::fopen(plat::RootPath("platform.conf").c_str(), "w");
  std::fprintf(conf, "print.printer = %s\n", printer);
  std::fclose(conf);
  plat::config::Reload();
}

TEST_F(DeruduroWindow, PrintWritesTheWindowUnderThePrintedLine) {
  Open(0);
  // The PDF printer keeps the line as text.
  UsePrinter("PDF");
  ASSERT_TRUE(PrintWindow(window_));
  const std::vector<std::string> pdfs = Printed(".pdf");
  ASSERT_EQ(pdfs.size(), 1u);
  // The dash sends the extracted text to standard output, where the pipe reads it. The test needs
  // pdftotext on the machine.
  const std::string command = "pdftotext '" + pdfs[0] + "' -";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string text;
  char chunk[256];
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) text.append(chunk, n);
  // The exit status is only available from pclose; a missing or failing pdftotext shows up here.
  EXPECT_EQ(::pclose(pipe), 0);
  EXPECT_NE(text.find("Printed:"), std::string::npos) << text;
  // Printing must leave the window able to take input again.
  EXPECT_TRUE(ui::IsWindowEnabled(window_));

  // The picture printer draws the window's picture under the line: the caption's blue shows.
  UsePrinter("PNG");
  ASSERT_TRUE(PrintWindow(window_));
  // The PDF from the first half is still in the folder, so files are told apart by extension.
  const std::vector<std::string> pngs = Printed(".png");
  ASSERT_EQ(pngs.size(), 1u);
  std::FILE* f = std::fopen(pngs[0].c_str(), "rb");
  ASSERT_NE(f, nullptr);
  std::vector<uint8_t> bytes;
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) bytes.insert(bytes.end(), chunk, chunk + n);
  std::fclose(f);
  const std::unique_ptr<gfx::Surface> page = gfx::DecodePng(bytes);
  ASSERT_TRUE(page);
  int caption = 0;
  // Counting pixels of the caption's colour shows that the window's picture reached the page
  // without depending on where it was placed.
  for (int y = 0; y < page->Height(); ++y)
    for (int x = 0; x < page->Width(); ++x) caption += page->GetPixel(x, y) == ui::kCaptionColour;
  EXPECT_GT(caption, 0);
}

TEST_F(DeruduroWindow, PrintWithoutAPrinterShowsTheFailureBox) {
  UsePrinter("");
  std::vector<std::string> boxes;
  // Answers the message box in place of a user. It holds a reference to boxes, so it is taken out
  // again before that goes out of scope.
  ui::SetMessageBoxResponder([&boxes](const ui::MessageBoxRequest& box) {
    boxes.push_back(box.text);
    // Above the window, which stays on top of the others.
    EXPECT_NE(box.type & MB_TOPMOST, 0u);
    return IDOK;
  });
  Open(0);
  EXPECT_FALSE(PrintWindow(window_));
  ui::SetMessageBoxResponder(nullptr);
  // Exactly one box, with the failure text: the failure is reported once.
  EXPECT_EQ(boxes, (std::vector<std::string>{kPrintFailed}));
  EXPECT_TRUE(ui::IsWindowEnabled(window_));
}

TEST_F(DeruduroWindow, AboutShowsTheHelpOnDetails) {
  Open(0);
  std::string caption, helpShown, button;
  // Runs while the About dialog is open. It presses the details button 1002, reads the button's
  // new label and the help in 1003, then ends the dialog so that the SendMessage which opened it
  // can return.
  ui::SetDialogResponder([&](HWND about) {
    caption = ui::GetWindowTextString(about);
    ui::SendMessage(about, WM_COMMAND, 1002, 0);
    button = ui::GetDlgItemTextString(about, 1002);
    helpShown = ui::GetDlgItemTextString(about, 1003);
    ui::EndDialog(about, IDOK);
  });
  ui::SendMessage(window_, WM_COMMAND, kCmdAbout, 0);
  // The responder refers to this test's local strings and must not outlive them.
  ui::SetDialogResponder(nullptr);
  EXPECT_EQ(caption, "About Deruduro");
  EXPECT_EQ(button, "Details <<");
  EXPECT_EQ(helpShown.rfind("Deruduro is a measurement utility", 0), 0u);
  // Broken into lines for the box, every word kept.
  std::string words;
  // The dialog breaks the help at other places than HelpText does. Line breaks become spaces on
  // both sides and squeeze then drops the spaces, so only the remaining characters and their order
  // are compared.
  for (char c : helpShown) words += c == '\r' ? ' ' : c == '\n' ? ' ' : c;
  std::string help;
  for (char c : HelpText()) help += c == '\n' ? ' ' : c;
  auto squeeze = [](std::string t) {
    std::string out;
    for (char c : t)
      if (c != ' ') out += c;
    return out;
  };
  EXPECT_EQ(squeeze(words), squeeze(help));
  // Shows that the text really was broken up: more than ten line feeds.
  EXPECT_GT(std::count(helpShown.begin(), helpShown.end(), '\n'), 10);
}

TEST_F(DeruduroWindow, ClosingEndsTheLoop) {
  Open(0);
  ui::PostMessage(window_, WM_CLOSE, 0, 0);
  MSG msg;
  bool quit = false;
  // PeekMessage does not wait, so if no quit arrives the loop ends on an empty queue and the test
  // fails instead of hanging.
  while (!quit && ui::PeekMessage(&msg, HWND(), 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) quit = true;
    else ui::DispatchMessage(&msg);
  }
  EXPECT_TRUE(quit);
  // The window has to be gone by the time the quit is read, so nothing is left for TearDown to
  // destroy.
  EXPECT_FALSE(ui::IsWindow(window_));
}

}  // namespace
}  // namespace deruduro_window_test
