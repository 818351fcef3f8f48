// Printing: the paper sizes, the page layout and its limits, and what a job writes.
#include "gui/print_pages.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/user_messages.h"
#include "gui/image_converter.h"
#include "gui/screen_capture.h"
#include "gui/screen_image.h"
#include "gui/waveform_wnd.h"
#include "platform/os/config.h"
#include "platform/os/module.h"
#include "platform/os/vfs.h"
#include "platform/ui/pdf_writer.h"
#include "testing/temp_root.h"

namespace print_pages_test {

using ui::print::DeviceMode;

TEST(PrintPaper, SizesFromTheFieldsTheCodeOrTheDefault) {
  using namespace ui::print;
  struct sCase {
    const char* name;
    DeviceMode mode;
    double width, height;
  };
  const sCase cases[] = {
      {"letter by code", {DM_PAPERSIZE, DMORIENT_PORTRAIT, 1, 0, 0}, 8.5, 11.0},
      {"letter landscape", {DM_PAPERSIZE | DM_ORIENTATION, DMORIENT_LANDSCAPE, 1, 0, 0}, 11.0, 8.5},
      {"A4 by code", {DM_PAPERSIZE, DMORIENT_PORTRAIT, 9, 0, 0}, 8.2677, 11.6929},
      {"no size information", {0, DMORIENT_PORTRAIT, 0, 0, 0}, 8.2677, 11.0},
      {"a code the table does not hold", {DM_PAPERSIZE, DMORIENT_PORTRAIT, 48, 0, 0}, 8.2677, 11.0},
      {"width and length fields before the code", {DM_PAPERSIZE | DM_PAPERWIDTH | DM_PAPERLENGTH, 1, 1, 2000, 1000},
       3.937, 7.874},
      {"a length field alone takes the code's width", {DM_PAPERSIZE | DM_PAPERLENGTH, 1, 1, 2000, 0}, 8.5, 7.874},
      {"the first code past the envelopes (ISO B4)", {DM_PAPERSIZE, 1, 42, 0, 0}, 9.8425, 13.8976},
      {"reserved code 49", {DM_PAPERSIZE, 1, 49, 0, 0}, 8.2677, 11.0},
      {"letter extra in inches", {DM_PAPERSIZE, 1, 50, 0, 0}, 9.5, 12.0},
      {"A4 transverse", {DM_PAPERSIZE, 1, 55, 0, 0}, 8.2677, 11.6929},
      {"the last code (A3 extra transverse) in landscape", {DM_PAPERSIZE | DM_ORIENTATION, 2, 68, 0, 0}, 17.5197,
       12.6772},
      {"a code past the list", {DM_PAPERSIZE, 1, 69, 0, 0}, 8.2677, 11.0},
  };
  for (const sCase& c : cases) {
    const sPaperInches p = GetPaperSize(c.mode);
    EXPECT_NEAR(p.width, c.width, 5e-4) << c.name;
    EXPECT_NEAR(p.height, c.height, 5e-4) << c.name;
  }
}

TEST(PrintLayout, PagesOfThePaperAndTheTextTheyHold) {
  const int32_t lh = ScreenImageTextLayout().lineHeight;
  ASSERT_GT(lh, 0);
  // Letter on a 96 dpi screen.
  sPrintLayout l = ComputePrintLayout({8.5, 11}, 96, 96, 480, 0, false);
  EXPECT_EQ(l.pageWidth, 670);
  EXPECT_EQ(l.pageHeight, 907);
  EXPECT_EQ(l.pageCount, 1);
  l = ComputePrintLayout({11, 8.5}, 96, 96, 480, 0, false);
  EXPECT_EQ(l.pageWidth, 910);
  EXPECT_EQ(l.pageHeight, 667);

  // With setup information: the first page's lines below the picture, then full pages.
  l = ComputePrintLayout({8.5, 11}, 96, 96, 480, 1000, true);
  const int32_t first = (907 - 480) / lh - 4, per = 907 / lh - 4;
  EXPECT_EQ(l.firstPageLines, first);
  EXPECT_EQ(l.linesPerPage, per);
  EXPECT_EQ(l.pageCount, kMaxPrintPages);  // more lines than ten pages hold
  EXPECT_EQ(l.firstLine[0], 0);
  EXPECT_EQ(l.endLine[0], first);
  EXPECT_EQ(l.textTop[0], 907 / lh - first);
  EXPECT_EQ(l.firstLine[1], first);
  EXPECT_EQ(l.endLine[1], first + per);
  EXPECT_EQ(l.textTop[1], 4);
  EXPECT_EQ(l.endLine[9], first + 9 * per);

  // A few lines fit on page 1; one line more than page 1 holds makes a second page.
  EXPECT_EQ(ComputePrintLayout({8.5, 11}, 96, 96, 480, first, true).pageCount, 1);
  l = ComputePrintLayout({8.5, 11}, 96, 96, 480, first + 1, true);
  EXPECT_EQ(l.pageCount, 2);
  EXPECT_EQ(l.endLine[1], first + 1);

  // Pages with no room for a line of text carry the picture alone.
  l = ComputePrintLayout({1.6, 1.6}, 96, 96, 480, 50, true);
  EXPECT_EQ(l.pageCount, 1);
  EXPECT_EQ(l.endLine[0], 0);
}

class cPrintImageNeighbours final : public cScreenImageNeighbours {
 public:
  int32_t Option(int32_t id) override { return options.count(id) ? options[id] : 0; }
  bool CaptureScreen(sCaptureContext& context, bool) override {
    ++captures;
    context.Resize(640, 480);
    std::fill(context.pixels.begin(), context.pixels.end(), uint8_t{60});
    for (const POINT& p : dots) {
      if (uint8_t* px = context.Pixel(p.x, p.y)) std::fill(px, px + 3, uint8_t{255});
    }
    return true;
  }
  std::string SetupInformation() override { return setup; }
  std::map<int32_t, int32_t> options;
  std::string setup;
  int32_t captures = 0;
  // White pixels drawn over the grey capture.
  std::vector<POINT> dots;
};

class Printing : public ::testing::Test {
 protected:
  void SetUp() override {
    auto n = std::make_unique<cPrintImageNeighbours>();
    n_ = n.get();
    InstallScreenImageNeighbours(std::move(n));
    RegisterImageConverter();
    InitUserMessages();
    plat::vfs::CreateDirectories("C:\\scope\\temp");
    CaptureScreenImage(ScreenCaptureBitmap(), false, false);
  }
  void TearDown() override {
    InstallScreenImageNeighbours(nullptr);
    plat::module::Unregister("GFFLib.dll");
    SetPrintNow(false);
  }
  static size_t PdfPages(const std::string& pdf) {
    size_t count = 0;
    for (size_t at = 0; (at = pdf.find("/Type /Page ", at)) != std::string::npos; ++at) ++count;
    return count;
  }

  vantor::testing::TempRoot root_;
  cPrintImageNeighbours* n_ = nullptr;
};

TEST_F(Printing, APdfJobHasAPagePerBandAndKeepsThePrintFile) {
  EXPECT_EQ(PrintPages(), 0);
  EXPECT_EQ(LastPrintResult(), "C:\\scope\\print\\Lumetra Screen 001.pdf");
  EXPECT_EQ(PdfPages(root_.ReadFile("drives/c/scope/print/Lumetra Screen 001.pdf")), 1u);
  EXPECT_TRUE(plat::vfs::Exists(kPrintFile));

  // Setup lines for a second page; the next job takes the next number.
  n_->options[kSetupInformationId] = 1;
  std::string setup;
  for (int i = 0; i < 60; ++i) setup += "Line&" + std::to_string(i) + "\n";
  n_->setup = setup;
  PrintAfterDelay();
  EXPECT_EQ(LastPrintResult(), "C:\\scope\\print\\Lumetra Screen 002.pdf");
  EXPECT_EQ(PdfPages(root_.ReadFile("drives/c/scope/print/Lumetra Screen 002.pdf")), 2u);
}

TEST_F(Printing, WithoutAPrinterNothingPrintsAndTheUserIsTold) {
  plat::config::Set("print.printer", "");
  StartPrint();
  EXPECT_EQ(ActiveUserMessages().empty() ? 0 : ActiveUserMessages().front(), kNoDefaultPrinterMessage);
  EXPECT_FALSE(plat::vfs::Exists("C:\\scope\\print\\Lumetra Screen 001.pdf"));
  // A printer whose command is missing: the job fails with its reason, nothing else changes.
  plat::config::Set("print.printer", "Office");
  EXPECT_EQ(PrintPages(), kNoDefaultPrinterMessage);
  EXPECT_NE(LastPrintResult().find("no print command"), std::string::npos);
  plat::config::Set("print.printer", "PDF");
}

TEST_F(Printing, ThePreviewsPrintPrintsAtOnceWithoutANewCapture) {
  const int32_t before = n_->captures;
  SetPrintNow(true);
  StartPrint();
  EXPECT_FALSE(PrintNow());
  EXPECT_EQ(n_->captures, before);
  EXPECT_TRUE(plat::vfs::Exists("C:\\scope\\print\\Lumetra Screen 001.pdf"));
}

TEST_F(Printing, ThePreviewStepsThroughThePagesAndItsPrintUsesItsCapture) {
  n_->options[kSetupInformationId] = 1;
  std::string setup;
  for (int i = 0; i < 60; ++i) setup += "Line&" + std::to_string(i) + "\n";
  n_->setup = setup;
  PreviewAfterDelay();
  ASSERT_TRUE(PrintPreviewActive());
  const int32_t captures = n_->captures;
  ASSERT_EQ(PreviewPageCount(), 2);
  const int32_t steps[] = {1, 1, -1, -1};
  const int32_t pages[] = {2, 2, 1, 1};
  for (int i = 0; i < 4; ++i) {
    if (steps[i] > 0) PreviewNext(); else PreviewPrevious();
    EXPECT_EQ(PreviewPage(), pages[i]) << i;
  }
  PreviewPrint();
  EXPECT_FALSE(PrintPreviewActive());
  EXPECT_EQ(n_->captures, captures);
  EXPECT_EQ(PdfPages(root_.ReadFile("drives/c/scope/print/Lumetra Screen 001.pdf")), 2u);
}

// A grey page picture (8 bits a pixel) read from a binary PGM file; empty when unreadable.
struct sGreyPage {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> pixels;
  uint8_t At(int32_t x, int32_t y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};
sGreyPage ReadPgm(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int32_t w = 0, h = 0, maxValue = 0;
  in >> magic >> w >> h >> maxValue;
  in.get();
  sGreyPage page;
  if (magic != "P5" || w <= 0 || h <= 0 || maxValue != 255) return page;
  page.pixels.resize(static_cast<size_t>(w) * h);
  if (!in.read(reinterpret_cast<char*>(page.pixels.data()), static_cast<std::streamsize>(page.pixels.size()))) return {};
  page.width = w;
  page.height = h;
  return page;
}

// The printed page, rendered by the document viewer's rasteriser at `dpi`, must show the screen's
// graticule where the screen has it: every dot of the grid at the capture's position times the
// scale, from the picture's top-left corner on the page, and nothing bright between the dots.
TEST_F(Printing, ThePrintedGraticuleLiesOnTheScreensGridAtThePrintScale) {
  // The capture's grey is 60 and its dots 255: a dot the rasteriser spreads over four device
  // pixels still shows above the first, and the background away from the dots stays below the
  // second.
  constexpr int32_t kDotSeen = 100, kBackgroundSeen = 75;
  if (std::system("pdftoppm -v >/dev/null 2>&1") != 0) GTEST_SKIP() << "pdftoppm (poppler-utils) is not installed";
  const RECT grid{40, 30, 540, 430};
  n_->dots = GraticuleDots(grid);
  ASSERT_FALSE(n_->dots.empty());
  CaptureScreenImage(ScreenCaptureBitmap(), false, false);
  ASSERT_EQ(PrintPages(), 0);
  const std::string pdf = root_.Host("drives/c/scope/print/Lumetra Screen 001.pdf");
  // The screen's pixels within two of a grid dot.
  constexpr int32_t kW = 640, kH = 480;
  std::vector<uint8_t> nearDot(static_cast<size_t>(kW) * kH, 0);
  for (const POINT& p : n_->dots)
    for (int32_t dy = -2; dy <= 2; ++dy)
      for (int32_t dx = -2; dx <= 2; ++dx)
        if (p.x + dx >= 0 && p.x + dx < kW && p.y + dy >= 0 && p.y + dy < kH)
          nearDot[static_cast<size_t>(p.y + dy) * kW + p.x + dx] = 1;

  for (const int32_t scale : {1, 2}) {
    SCOPED_TRACE(scale);
    const std::string out = root_.Host("page" + std::to_string(scale));
    const std::string cmd = "pdftoppm -gray -aa no -aaVector no -r " + std::to_string(96 * scale) + " -f 1 -l 1 -singlefile '" +
                            pdf + "' '" + out + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    const sGreyPage page = ReadPgm(out + ".pgm");
    ASSERT_GT(page.width, 0);
    // The picture's corner: the first dark pixel of the first row whose dark run is the capture's width.
    const int32_t pictureW = kW * scale, pictureH = kH * scale;
    int32_t left = -1, top = -1;
    for (int32_t y = 0; y < page.height && top < 0; ++y) {
      for (int32_t x = 0, run = 0; x < page.width; ++x) {
        run = page.At(x, y) < 128 ? run + 1 : 0;
        if (run == pictureW) {
          left = x - pictureW + 1;
          top = y;
          break;
        }
      }
    }
    ASSERT_GE(top, 0) << "no picture of the capture's width on the page";
    ASSERT_LE(top + pictureH, page.height);
    // The picture ends where the capture does: below it (one row of the rasteriser's blending
    // allowed) is paper.
    if (top + pictureH + 1 < page.height) EXPECT_GT(page.At(left + pictureW / 2, top + pictureH + 1), 200);
    // Every dot of the screen's grid is printed at its place times the scale (within one device
    // pixel, which the rasteriser may blend with its neighbour), and the background between the
    // dots stays dark.
    const auto brightNear = [&](int32_t x, int32_t y) {
      int32_t best = 0;
      for (int32_t dy = -1; dy <= scale; ++dy)
        for (int32_t dx = -1; dx <= scale; ++dx) {
          const int32_t px = left + x + dx, py = top + y + dy;
          if (px >= 0 && py >= 0 && px < page.width && py < page.height) best = std::max<int32_t>(best, page.At(px, py));
        }
      return best;
    };
    int32_t wrong = 0;
    for (const POINT& p : n_->dots) {
      const int32_t v = brightNear(p.x * scale, p.y * scale);
      if (v < kDotSeen && ++wrong <= 5) ADD_FAILURE() << "grid dot (" << p.x << ", " << p.y << ") printed " << v;
    }
    for (int32_t y = 1; y < kH - 1; ++y) {
      for (int32_t x = 1; x < kW - 1; ++x) {
        if (nearDot[static_cast<size_t>(y) * kW + x]) continue;
        const int32_t v = page.At(left + x * scale, top + y * scale);
        if (v > kBackgroundSeen && ++wrong <= 5) ADD_FAILURE() << "background (" << x << ", " << y << ") printed " << v;
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

TEST(PdfWriter, PagesAreCentredAtTheirResolution) {
  std::unique_ptr<gfx::Surface> a = gfx::Surface::Create(96, 48);
  std::unique_ptr<gfx::Surface> b = gfx::Surface::Create(192, 96);
  const std::vector<uint8_t> bytes = gfx::EncodePdf({a.get(), b.get()}, gfx::PdfPageSize{612, 792}, 96);
  const std::string pdf(bytes.begin(), bytes.end());
  EXPECT_EQ(pdf.rfind("%PDF-1.4", 0), 0u);
  EXPECT_NE(pdf.find("/Count 2"), std::string::npos);
  // One inch by half an inch in the middle of letter paper.
  EXPECT_NE(pdf.find("q 72.000 0 0 36.000 270.000 378.000 cm"), std::string::npos);
  EXPECT_NE(pdf.find("%%EOF"), std::string::npos);
  EXPECT_TRUE(gfx::EncodePdf({}, gfx::PdfPageSize{}, 96).empty());
}

}  // namespace print_pages_test
