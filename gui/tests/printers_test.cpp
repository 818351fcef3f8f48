// The printers and what reaches them: the list and the default printer the Print dialog switches
// for one job, the PNG printer's page pictures, and the self-test report's pages (read back from
// the PDF's text).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/user_messages.h"
#include "gui/image_converter.h"
#include "gui/print_dialog.h"
#include "gui/print_pages.h"
#include "gui/report_printing.h"
#include "gui/screen_capture.h"
#include "gui/screen_image.h"
#include "gui/tests/dialog_test_kit.h"
#include "platform/os/config.h"
#include "platform/os/module.h"
#include "platform/os/vfs.h"
#include "platform/ui/controls.h"
#include "platform/ui/gfx_png.h"
#include "platform/ui/message.h"
#include "platform/ui/printing.h"
#include "testing/temp_root.h"

namespace dialog_test {
namespace printers_test {

using namespace ui::print;

// The strings a PDF's pages show, page by page ("(text) Tj" of the content streams).
std::vector<std::vector<std::string>> PdfPageTexts(const std::string& pdf) {
  // The search walks the raw bytes from stream to stream. Each stream that shows text adds one
  // entry to the result, in file order, and its strings stay exactly as the PDF holds them,
  // escapes included.
  std::vector<std::vector<std::string>> pages;
  for (size_t at = 0; (at = pdf.find(">>\nstream\n", at)) != std::string::npos;) {
    // Ten is the length of the searched mark: two brackets, a line feed, the six letters of
    // "stream" and another line feed. It leaves the position on the first byte of the content.
    at += 10;
    const size_t end = pdf.find("endstream", at);
    const std::string content = pdf.substr(at, end - at);
    // A stream that shows no text, such as a picture, is no page here and must not add an empty
    // entry.
    if (content.find(" Tj") == std::string::npos) continue;
    std::vector<std::string>& texts = pages.emplace_back();
    // A parenthesis inside a text is written with a backslash, so "Test 0 \(passed\)" holds no
    // space directly followed by an opening parenthesis and is not cut in two.
    for (size_t open = 0; (open = content.find(" (", open)) != std::string::npos;) {
      const size_t close = content.find(") Tj", open);
      // The text starts two characters after the space and ends before the closing parenthesis: in
      // " (ab) Tj" open is 0 and close is 4, which gives 4 - 0 - 2 = 2 characters.
      texts.push_back(content.substr(open + 2, close - open - 2));
      open = close;
    }
  }
  return pages;
}

// Each test starts with three printers on letter paper and an empty print folder beneath a
// temporary root, so job numbers start at 001. The printer list, the module registration and the
// print flags are global, and TearDown puts them back.
class Printers : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    InitUserMessages();
    RegisterImageConverter();
    plat::vfs::CreateDirectories("C:\\scope\\temp");
    // The order in this list gives the printers their indexes: PDF is 0, PNG is 1 and Office is 2.
    // The tests choose printers by these numbers.
    plat::config::Set("print.printer", "PDF, PNG, Office");
    plat::config::Set("print.paper", "letter");
  }
  void TearDown() override {
    // These settings outlive the fixture, so a test that left them changed would alter the
    // printers or the print mode of the next one.
    plat::config::Set("print.printer", "PDF");
    plat::module::Unregister("GFFLib.dll");
    SetQuickKeyPrint(0);
    SetPrintNow(false);
    DialogTest::TearDown();
  }
  // Files on drive C: lie under drives/c of this root. That is why a test can write a file by one
  // spelling and have the code under test open it by the other.
  vantor::testing::TempRoot root_;
};

TEST_F(Printers, TheDefaultPrinterIsTheRegistrysAndAChoiceLastsUntilRestored) {
  EXPECT_EQ(EnumLocalPrinters(), 3);
  // The rows build on each other. Choices 1 and 2 are taken in turn; 3 is past the last index and
  // -1 is before the first, so both are refused and "Office" stays the default.
  struct sCase {
    int choose;
    bool taken;
    int index;
    const char* name;
  } cases[] = {{1, true, 1, "PNG"}, {2, true, 2, "Office"}, {3, false, 2, "Office"}, {-1, false, 2, "Office"}};
  EXPECT_EQ(GetDefaultPrinterIndex(), 0);
  EXPECT_EQ(DefaultPrinterName(), "PDF");
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.choose);
    EXPECT_EQ(SetDefaultPrinter(c.choose), c.taken);
    EXPECT_EQ(GetDefaultPrinterIndex(), c.index);
    EXPECT_EQ(DefaultPrinterName(), c.name);
  }
  // Restored to the one before the last switch.
  RestoreDefaultPrinter();
  // Going from PDF to PNG remembers PDF, and going from PNG to Office remembers PNG. The two
  // refused choices after that must not touch what is remembered.
  EXPECT_EQ(DefaultPrinterName(), "PNG");
  // A registry naming a printer that is gone: the first.
  plat::config::Set("print.printer", "PDF");
  EXPECT_EQ(GetDefaultPrinterIndex(), 0);
  plat::config::Set("print.printer", "");
  EXPECT_EQ(EnumLocalPrinters(), 0);
  EXPECT_EQ(DefaultPrinterName(), "");
}

TEST_F(Printers, ThePngPrinterWritesAPicturePerPage) {
  ASSERT_TRUE(SetDefaultPrinter(1));
  // One page is pure red and the other pure blue, so the blue value of a single pixel, 0 or 255,
  // tells which page a file holds.
  auto a = gfx::Surface::CreateFilled(40, 30, RGB(255, 0, 0));
  auto b = gfx::Surface::CreateFilled(40, 30, RGB(0, 0, 255));
  std::string written, error;
  ASSERT_TRUE(PrintJob({a.get(), b.get()}, 8.5, 11, 96, "", &written, &error)) << error;
  // The job writes two files but reports the name of the first page's file.
  EXPECT_EQ(written, "C:\\scope\\print\\Lumetra Screen 001-1.png");
  for (const auto& [file, blue] : {std::pair{"001-1", 0}, std::pair{"001-2", 255}}) {
    // The pictures are read back from the disk and decoded, so the test checks the finished files
    // and their page order, not just their names.
    const std::string bytes = root_.ReadFile(std::string("drives/c/scope/print/Lumetra Screen ") + file + ".png");
    auto page = gfx::DecodePng(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    ASSERT_TRUE(page) << file;
    EXPECT_EQ(GetBValue(page->GetPixel(5, 5)), blue) << file;
  }
  // The next job takes the next number, whatever printer wrote the last.
  ASSERT_TRUE(SetDefaultPrinter(0));
  ASSERT_TRUE(PrintJob({a.get()}, 8.5, 11, 96, "", &written, &error)) << error;
  // The PDF holds the whole job in one file, so its name has the job number without a page suffix.
  EXPECT_EQ(written, "C:\\scope\\print\\Lumetra Screen 002.pdf");
}

TEST_F(Printers, AReportPrintsFiftyLinesAPageUnderTheHeaderAndOverThePageNumber) {
  // Months count from 1, so 3 is MAR, and years count from 1960, so 64 gives 2024. Day, minutes
  // and seconds are padded to two digits.
  const sTimeStamp when{.seconds = 9, .minutes = 5, .hours = 13, .day = 7, .month = 3, .years = 64};
  EXPECT_EQ(ReportHeader(when), "Printed: 07 MAR 2024 13:05:09");
  struct sCase {
    int lines;
    std::vector<size_t> perPage;
  } cases[] = {{120, {50, 50, 20}}, {0, {0}}, {49, {49}}, {50, {50, 0}}};
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.lines);
    std::vector<std::string> lines;
    for (int i = 0; i < c.lines; ++i) lines.push_back("line " + std::to_string(i));
    const std::vector<gfx::PdfTextPage> pages = ReportPages(lines, when, 8.5);
    ASSERT_EQ(pages.size(), c.perPage.size());
    // This count runs on across the pages, so a line that is lost, repeated or out of order at a
    // page break fails the comparison.
    int next = 0;
    for (size_t p = 0; p < pages.size(); ++p) {
      // The two extra entries are the header, which comes first on the page, and the page number,
      // which comes last.
      ASSERT_EQ(pages[p].size(), c.perPage[p] + 2);
      EXPECT_EQ(pages[p].front().text, "Printed: 07 MAR 2024 13:05:09");
      EXPECT_TRUE(pages[p].front().centred);
      EXPECT_EQ(pages[p].back().text, "Page " + std::to_string(p + 1));
      EXPECT_TRUE(pages[p].back().centred);
      // Every page number stands where a full page's would.
      EXPECT_DOUBLE_EQ(pages[p].back().y, ReportPages({}, when, 8.5)[0].back().y);
      // The loop leaves out the first and the last entry, which were checked above, and compares
      // just the report's own lines.
      for (size_t k = 1; k + 1 < pages[p].size(); ++k) EXPECT_EQ(pages[p][k].text, "line " + std::to_string(next++));
    }
  }
}

// A page the printer does not take ends the job: the pages after it are not made. "Office" runs
// its print command for each page; the first one fails (the command is not in the program map).
TEST_F(Printers, AFailingPageEndsTheJob) {
  std::vector<std::string> lines;
  // 120 lines make three pages, so two pages are left that must not be made once the first one
  // fails.
  for (int i = 0; i < 120; ++i) lines.push_back("line " + std::to_string(i));
  const std::vector<gfx::PdfTextPage> pages = ReportPages(lines, sTimeStamp{}, 8.5);
  ASSERT_EQ(pages.size(), 3u);
  struct sCase {
    const char* command;  // print.command.Office
    bool printed;
    // Tells which of the three page pictures exist after the job. The first is made before the
    // command runs and stays on the disk when the command fails.
    std::vector<bool> pageFiles;
  } cases[] = {{"", false, {true, false, false}}, {"nothere.exe", false, {true, false, false}}};
  ASSERT_TRUE(SetDefaultPrinter(2));
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.command);
    // The pictures of the row before must go first. Otherwise its page 1 would still be there and
    // satisfy this row even if the job made no picture.
    for (int k = 1; k <= 3; ++k) plat::vfs::DeleteFile("C:\\scope\\temp\\Lumetra Report " + std::to_string(k) + ".png");
    plat::config::Set("print.command.Office", c.command);
    std::vector<std::string> written;
    std::string error;
    EXPECT_EQ(PrintTextJob(pages, 8.5, 11, kReportFontPoints, &written, &error), c.printed);
    EXPECT_FALSE(error.empty());
    // A page counts as written only when the printer took it, so a job that fails on its first
    // page reports no files.
    EXPECT_TRUE(written.empty());
    for (int k = 1; k <= 3; ++k)
      EXPECT_EQ(plat::vfs::Exists("C:\\scope\\temp\\Lumetra Report " + std::to_string(k) + ".png"),
                c.pageFiles[static_cast<size_t>(k - 1)])
          << k;
  }
  RestoreDefaultPrinter();
  plat::config::Set("print.command.Office", "");
}

TEST_F(Printers, AReportsTextIsCutToThePaperAndKeepsOnlyPrintableBytes) {
  // The carriage return, the two control bytes and \x80 are dropped and the tab becomes one space,
  // which turns the second line into "text end". The 300 letters at the end have no line feed and
  // still count as a line.
  const std::vector<std::string> lines = ReportLines(std::string("ok\r\n\x01\x02te\x80xt\tend\n") + std::string(300, 'w'));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "ok");
  EXPECT_EQ(lines[1], "text end");
  const std::vector<gfx::PdfTextPage> pages = ReportPages(lines, sTimeStamp{}, 8.5);
  // Entry 0 of a page is the header, so the third report line, the long one, is entry 3.
  const std::string& cut = pages[0][3].text;
  EXPECT_LT(cut.size(), 300u);
  // Each Courier character has the same advance, so the text's width is its length times the
  // advance times the font size. Its right edge must lie within the paper's 8.5 * 72 = 612 points.
  EXPECT_LE(pages[0][3].x + cut.size() * gfx::kCourierAdvance * kReportFontPoints, 8.5 * 72);
}

TEST_F(Printers, TheSelfTestLogPrintsAsTextOnThePdfPrinterAndAsPicturesOnThePngOne) {
  std::string log;
  // With 50 lines to a page, the 120 log lines fill two pages and put 20 on a third.
  for (int i = 0; i < 120; ++i) log += "Test " + std::to_string(i) + " (passed)\r\n";
  root_.WriteFile("drives/c/scope/temp/SelfTestLog.txt", log);
  // Each report is printed after the Print dialog's OK, on the default printer it shows chosen.
  ui::testkit::DialogScript script;
  for (int job = 0; job < 2; ++job)
    script.Then([](HWND dlg) {
      ui::SendMessage(ui::GetDlgItem(dlg, IDOK), BM_CLICK, 0, 0);
      ui::testkit::PumpDialogUntilIdle(dlg);
    });
  ASSERT_EQ(PrintSelftestResults("C:\\scope\\temp\\SelfTestLog.txt"), 0);
  const auto pages = PdfPageTexts(root_.ReadFile("drives/c/scope/print/Lumetra Screen 001.pdf"));
  ASSERT_EQ(pages.size(), 3u);
  // Entry 0 is the header, so entry 1 is the first log line. Its parentheses still have their
  // backslashes because PdfPageTexts does not undo the escapes.
  EXPECT_EQ(pages[0][1], "Test 0 \\(passed\\)");
  EXPECT_EQ(pages[2].back(), "Page 3");
  // 20 log lines, the header and the page number.
  EXPECT_EQ(pages[2].size(), 22u);
  EXPECT_EQ(pages[1][0].rfind("Printed: ", 0), 0u);

  // The second job takes number 002 and writes one picture per page, so the same log has to give
  // the suffixes 1 to 3 and no fourth file.
  ASSERT_TRUE(SetDefaultPrinter(1));
  ASSERT_EQ(PrintSelftestResults("C:\\scope\\temp\\SelfTestLog.txt"), 0);
  for (int p = 1; p <= 3; ++p)
    EXPECT_TRUE(plat::vfs::Exists("C:\\scope\\print\\Lumetra Screen 002-" + std::to_string(p) + ".png")) << p;
  EXPECT_FALSE(plat::vfs::Exists("C:\\scope\\print\\Lumetra Screen 002-4.png"));

  // No log, no printer.
  EXPECT_EQ(PrintSelftestResults("C:\\scope\\temp\\missing.txt"), 105);
  plat::config::Set("print.printer", "");
  EXPECT_EQ(PrintSelftestResults("C:\\scope\\temp\\SelfTestLog.txt"), 175);
}

// With the Print dialog there, the report prints after its OK on the printer chosen in it (the
// default again afterwards), without the screen's options; Cancel prints nothing.
TEST_F(Printers, TheReportPrintsOnThePrinterChosenInThePrintDialog) {
  g_pDlgMgr->RegisterDialog(std::make_unique<CPrintDlg>());
  root_.WriteFile("drives/c/scope/temp/SelfTestLog.txt", "Test 0 (passed)\r\n");
  struct sCase {
    int button;
    int32_t result;
    const char* written;  // null: nothing printed
  } cases[] = {{IDCANCEL, 2, nullptr}, {IDOK, 0, "C:\\scope\\print\\Lumetra Screen 001-1.png"}};
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.button);
    // Starts as true so that the check below fails if the script's step never runs.
    bool optionsShown = true;
    ui::testkit::DialogScript script;
    // The step runs inside PrintSelftestResults, while its dialog is open. It refers to the locals
    // of this loop, so they have to outlive that call.
    script.Then([&](HWND dlg) {
      // Looks at the control's own style bit, so the answer does not depend on whether the dialog
      // around it is visible.
      const auto shown = [dlg](int id) {
        return (ui::GetWindowLongPtr(ui::GetDlgItem(dlg, id), GWL_STYLE) & WS_VISIBLE) != 0;
      };
      optionsShown = shown(CPrintDlg::kSetupInfoId) || shown(CPrintDlg::kPreviewId);
      // Row 1 is the PNG printer while the default is PDF, so a picture on the disk proves that
      // the choice in the dialog was used.
      ui::SendDlgItemMessage(dlg, CPrintDlg::kPrinterNameId, LB_SETCURSEL, 1, 0);
      ui::SendMessage(ui::GetDlgItem(dlg, c.button), BM_CLICK, 0, 0);
      ui::testkit::PumpDialogUntilIdle(dlg);
    });
    EXPECT_EQ(PrintSelftestResults("C:\\scope\\temp\\SelfTestLog.txt"), c.result);
    EXPECT_FALSE(optionsShown);
    if (c.written) EXPECT_TRUE(plat::vfs::Exists(c.written));
    // A PDF here would mean that the report went to the default printer in spite of the choice or
    // the Cancel.
    EXPECT_FALSE(plat::vfs::Exists("C:\\scope\\print\\Lumetra Screen 001.pdf"));
    EXPECT_EQ(DefaultPrinterName(), "PDF");
  }
}

// Stands in for the instrument around the screen image: each capture succeeds with a fixed 64x48
// picture, each option is 0 and there is no setup text, so the print test needs no real screen.
class cPrintDlgImageNeighbours final : public cScreenImageNeighbours {
 public:
  int32_t Option(int32_t) override { return 0; }
  bool CaptureScreen(sCaptureContext& context, bool) override {
    context.Resize(64, 48);
    ++captures;
    return true;
  }
  std::string SetupInformation() override { return {}; }
  void BeginCaptureColors() override {}
  void EndCaptureColors() override {}
  int32_t captures = 0;
};

TEST_F(Printers, ThePrintDialogsOkPrintsOnTheChosenPrinterForThatJobOnly) {
  g_pDlgMgr->RegisterDialog(std::make_unique<CPrintDlg>());
  auto n = std::make_unique<cPrintDlgImageNeighbours>();
  // Ownership passes to the installed slot here. The capture on the next line goes through this
  // object, so it has to be in place first.
  InstallScreenImageNeighbours(std::move(n));
  CaptureScreenImage(ScreenCaptureBitmap(), false, false);
  struct sCase {
    int32_t quickKey;
    const char* written;  // null: nothing printed
  } cases[] = {{0, "C:\\scope\\print\\Lumetra Screen 001-1.png"}, {1, nullptr}};
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.quickKey);
    SetQuickKeyPrint(c.quickKey);
    // The preview's Print asked for it: the job runs at the dialog's OK.
    SetPrintNow(true);
    std::vector<std::string> shown;
    ui::testkit::DialogScript script;
    script.Then([&](HWND dlg) {
      const int count = static_cast<int>(ui::SendDlgItemMessage(dlg, CPrintDlg::kPrinterNameId, LB_GETCOUNT, 0, 0));
      // One entry for each row of the printer list. The count is checked after the dialog has
      // closed and must match the three configured printers.
      for (int k = 0; k < count; ++k) shown.push_back(std::to_string(k));
      ui::SendDlgItemMessage(dlg, CPrintDlg::kPrinterNameId, LB_SETCURSEL, 1, 0);
      ui::SendMessage(ui::GetDlgItem(dlg, IDOK), BM_CLICK, 0, 0);
      ui::testkit::PumpDialogUntilIdle(dlg);
    });
    // A modal dialog returns only once it has ended, so the script's click on OK is what lets this
    // call finish, and a job started by that OK is done when the files are checked.
    EXPECT_EQ(g_pDlgMgr->OpenDialog(kPrintDialogId, 0, cDlgMgr::kModal, -1, 0), IDOK);
    EXPECT_EQ(shown.size(), 3u);
    if (c.written) {
      EXPECT_TRUE(plat::vfs::Exists(c.written));
      // Back to the default after the job.
      EXPECT_EQ(DefaultPrinterName(), "PDF");
    } else {
      // Only the printer was chosen.
      EXPECT_FALSE(plat::vfs::Exists("C:\\scope\\print\\Lumetra Screen 002-1.png"));
      EXPECT_EQ(DefaultPrinterName(), "PNG");
    }
  }
  InstallScreenImageNeighbours(nullptr);
}

}  // namespace printers_test
}  // namespace dialog_test
