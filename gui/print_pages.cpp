/*
 * Prints or previews a capture of the scope screen: it sizes pages from the default printer's
 * paper, spreads picture and setup text over them, draws them into one tall surface and cuts that
 * into bands for the job. OnFilePrint opens the Print dialog or calls StartPrint, which arms a
 * timer for PrintAfterDelay; that captures and calls PrintPages. The preview has its own timer and
 * PreviewAfterDelay, and its Print reuses the preview's capture. The steps share one sPrintState
 * and one capture bitmap, so a capture has to come before ComposeJobPages or PrintPages; without
 * pixels no pages are made.
 */
#include "gui/print_pages.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "core/user_messages.h"
#include "gui/dlg_mgr.h"
#include "gui/print_dialog.h"
#include "gui/scope_view.h"
#include "gui/screen_image.h"
#include "gui/view_image_commands.h"
#include "platform/ui/gfx_canvas.h"
#include "platform/ui/message_box.h"

namespace print_pages {

// Millimetres to inches (3.280833 x 0.012).
constexpr double kInchesPerMm = 0.039369996;
constexpr double kTenth = 0.1;
constexpr double kMarginsInches = 1.5;
constexpr int32_t kWidthSlack = 2, kHeightSlack = 5;
// Each page gives up four lines of its height. On page 1 the picture starts three lines down; the
// fourth line absorbs the rounding to whole lines, so the text cannot run into the picture.
constexpr int32_t kHeaderLines = 4, kPictureTopLines = 3;
constexpr double kDefaultWidthMm = 210.0, kDefaultLengthInches = 11.0;
constexpr int32_t kScreenDpi = 96;
constexpr COLORREF kPaperWhite = RGB(255, 255, 255);
constexpr COLORREF kPrintText = RGB(0, 0, 0);
constexpr int32_t kModal = 2;

// The paper codes' sizes: inches, or millimetres where `mm` is set. Codes 48 and 49 have none.
struct sPaper {
  int16_t code;
  double width, length;
  bool mm;
};
constexpr sPaper kPapers[] = {
    {1, 8.5, 11, false},      {2, 8.5, 11, false},      {3, 11, 17, false},       {4, 17, 11, false},
    {5, 8.5, 14, false},      {6, 5.5, 8.5, false},     {7, 7.25, 10.5, false},   {8, 297, 420, true},
    {9, 210, 297, true},      {10, 210, 297, true},     {11, 148, 210, true},     {12, 250, 354, true},
    {13, 182, 257, true},     {14, 8.5, 13, false},     {15, 215, 275, true},     {16, 10, 14, false},
    {17, 11, 17, false},      {18, 8.5, 11, false},     {19, 3.875, 8.875, false}, {20, 4.125, 9.5, false},
    {21, 4.5, 10.375, false}, {22, 4.75, 11, false},    {23, 5, 11.5, false},     {24, 17, 22, false},
    {25, 22, 34, false},      {26, 34, 44, false},      {27, 110, 220, true},     {28, 162, 229, true},
    {29, 324, 458, true},     {30, 229, 324, true},     {31, 114, 162, true},     {32, 114, 229, true},
    {33, 250, 353, true},     {34, 176, 250, true},     {35, 176, 125, true},     {36, 110, 230, true},
    {37, 3.875, 7.5, false},  {38, 3.625, 6.5, false},  {39, 14.875, 11, false},  {40, 8.5, 12, false},
    {41, 8.5, 13, false},     {42, 250, 353, true},     {43, 100, 148, true},     {44, 9, 11, false},
    {45, 10, 11, false},      {46, 15, 11, false},      {47, 220, 220, true},     {50, 9.5, 12, false},
    {51, 9.5, 15, false},     {52, 11.69, 18, false},   {53, 9.27, 12.69, false}, {54, 8.5, 11, false},
    {55, 210, 297, true},     {56, 9.5, 12, false},     {57, 227, 356, true},     {58, 305, 487, true},
    {59, 8.5, 12.69, false},  {60, 210, 330, true},     {61, 148, 210, true},     {62, 182, 257, true},
    {63, 322, 445, true},     {64, 174, 235, true},     {65, 201, 276, true},     {66, 420, 594, true},
    {67, 297, 420, true},     {68, 322, 445, true},
};

// One instance serves the program and outlives the separate steps of a command: the capture fills
// lines, ComposeJobPages fills layout, PrintPages fills result. No lock guards it; the remote
// mark, which other threads may set, is a separate atomic.
struct sPrintState {
  bool printNow = false;
  int32_t quickKeyPrint = 0;
  bool previewActive = false;
  int32_t previewPage = 1;
  sPrintLayout layout;
  std::vector<std::string> lines;
  std::string result;
};
sPrintState& State() {
  static sPrintState state;
  return state;
}

struct sOptions {
  bool waveformsOnly, invert, setupInformation;
};
// Reads the controls anew at each call. Inversion takes effect at the capture, while setup
// information is asked for again when the pages are composed.
sOptions ReadOptions() {
  cScreenImageNeighbours& n = ScreenImageNeighbours();
  return {n.Option(kWaveformsOnlyId) != 0, n.Option(kInvertColoursId) != 0, n.Option(kSetupInformationId) != 0};
}

std::atomic<bool>& RemotePrint() {
  static std::atomic<bool> remote{false};
  return remote;
}

bool HavePrinter() { return ui::print::EnumLocalPrinters() > 0; }

void NoPrinterBox() { ViewNeighbours().MessageBox(kNoPrinterText, "", MB_OK); }

// The capture of the options and the text lines the job prints.
void CaptureForPrint() {
  const sOptions o = ReadOptions();
  CaptureScreenImage(ScreenCaptureBitmap(), o.waveformsOnly, o.invert);
  // With setup information off the lines are emptied, so the text of an earlier job does not
  // linger.
  State().lines = o.setupInformation ? SplitImageTextLines(ScreenImageNeighbours().SetupInformation())
                                     : std::vector<std::string>();
}

// Needs the finished capture, since the picture's height decides how much text fits on page 1.
sPrintLayout LayoutForCapture() {
  const gfx::Surface* picture = ScreenCaptureBitmap().Pixels();
  return ComputePrintLayout(GetPaperSize(ui::print::DefaultDeviceMode()), kScreenDpi, kScreenDpi,
                            picture ? picture->Height() : 0, static_cast<int32_t>(State().lines.size()),
                            ReadOptions().setupInformation);
}

}  // namespace print_pages

namespace ppg = print_pages;

// Width and height are filled separately, zero meaning still unknown: first the explicit fields,
// then the paper code, then the defaults. A mode that sets only a width thus takes its height from
// its paper code.
sPaperInches GetPaperSize(const ui::print::DeviceMode& mode) {
  using namespace ui::print;
  sPaperInches p;
  if ((mode.fields & DM_PAPERWIDTH) && mode.paperWidth != 0) p.width = mode.paperWidth * ppg::kInchesPerMm * ppg::kTenth;
  if ((mode.fields & DM_PAPERLENGTH) && mode.paperLength != 0)
    p.height = mode.paperLength * ppg::kInchesPerMm * ppg::kTenth;
  if ((p.width == 0 || p.height == 0) && (mode.fields & DM_PAPERSIZE)) {
    for (const ppg::sPaper& paper : ppg::kPapers) {
      // A code without a table row, such as 48, leaves the zeros for the defaults below.
      if (paper.code != mode.paperSize) continue;
      const double scale = paper.mm ? ppg::kInchesPerMm : 1.0;
      if (p.width == 0) p.width = paper.width * scale;
      if (p.height == 0) p.height = paper.length * scale;
    }
  }
  if (p.width == 0) p.width = ppg::kDefaultWidthMm * ppg::kInchesPerMm;
  if (p.height == 0) p.height = ppg::kDefaultLengthInches;
  // The swap comes last so that it applies whichever source gave the sizes: code 9, about 8.27 x
  // 11.69 inches, becomes 11.69 x 8.27.
  if ((mode.fields & DM_ORIENTATION) && mode.orientation == DMORIENT_LANDSCAPE) std::swap(p.width, p.height);
  return p;
}

// Works in pixels for the page and in whole text lines for the flow. The comments below follow one
// example: 8.5 x 11 inch paper at 96 dpi, a picture 480 high, a line height of 14 and 100 text
// lines.
sPrintLayout ComputePrintLayout(const sPaperInches& paper, int32_t dpiX, int32_t dpiY,
                                int32_t pictureHeight, int32_t textLines, bool setupInformation) {
  sPrintLayout l;
  // Example: (8.5 - 1.5) x 96 - 2 = 670 wide and (11 - 1.5) x 96 - 5 = 907 high.
  l.pageWidth = static_cast<int32_t>((paper.width - ppg::kMarginsInches) * dpiX) - ppg::kWidthSlack;
  l.pageHeight = static_cast<int32_t>((paper.height - ppg::kMarginsInches) * dpiY) - ppg::kHeightSlack;
  const sImageTextLayout text = ScreenImageTextLayout();
  l.lineHeight = text.lineHeight;
  l.charWidth = text.charWidth;
  l.labelWidth = text.labelWidth;
  l.pageCount = 1;
  // Also keeps a zero line height away from the divisions below. linesPerPage stays 0, which tells
  // ComposePrintPages to draw no text.
  if (!setupInformation || l.lineHeight <= 0) return l;
  // Example: 427 / 14 = 30, less 4, gives 26 lines under the picture; a later page holds 64 - 4 =
  // 60. A picture that fills the page gives 0, and the text then starts on page 2.
  l.firstPageLines = std::max(0, (l.pageHeight - pictureHeight) / l.lineHeight - ppg::kHeaderLines);
  l.linesPerPage = l.pageHeight / l.lineHeight - ppg::kHeaderLines;
  // Pages without room for a line of text carry the picture alone.
  if (l.linesPerPage <= 0) return l;
  const int32_t remaining = std::max(0, textLines - l.firstPageLines);
  // Example: 74 lines remain, so 1 + 1 + 1 = 3 pages. The cap protects the fixed-size arrays of
  // the layout; text beyond the tenth page is not printed.
  l.pageCount = std::min(kMaxPrintPages, 1 + remaining / l.linesPerPage + (remaining % l.linesPerPage ? 1 : 0));
  l.firstLine[0] = 0;
  l.endLine[0] = std::min(l.firstPageLines, textLines);
  l.textTop[0] = l.pageHeight / l.lineHeight - l.firstPageLines;
  for (int32_t k = 1; k < l.pageCount; ++k) {
    // Each page takes over where the one before ended: 0 to 26, 26 to 86, 86 to 100 in the
    // example.
    l.firstLine[k] = l.endLine[k - 1];
    l.endLine[k] = std::min(l.firstLine[k] + l.linesPerPage, textLines);
    l.textTop[k] = ppg::kHeaderLines;
  }
  return l;
}

// Draws the pages into one surface whose height is page height times page count. A null `lines`
// means no setup text; the result is null when there is no picture, no usable page area or no
// surface.
std::unique_ptr<gfx::Surface> ComposePrintPages(const sPrintLayout& layout, const CScopeBitmap& capture,
                                                bool waveformsOnly, const std::vector<std::string>* lines,
                                                const sTimeStamp& when) {
  const gfx::Surface* picture = capture.Pixels();
  if (!picture || layout.pageWidth <= 0 || layout.pageHeight <= 0) return nullptr;
  std::unique_ptr<gfx::Surface> pages = gfx::Surface::Create(layout.pageWidth, layout.pageHeight * layout.pageCount);
  if (!pages) return nullptr;
  pages->Fill(ppg::kPaperWhite);
  gfx::Canvas dc(*pages);
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(ppg::kPrintText);
  dc.SelectFont(gfx::GetFont(gfx::FontId::kScopeVariable));
  dc.SetTextCharacterExtra(1);
  const std::string header = ScreenImageHeader(when);
  // Measured after font and character spacing are set, so that the centring uses the width really
  // drawn.
  const int32_t headerWidth = dc.GetTextExtent(header).cx;
  dc.TextOut((layout.pageWidth - headerWidth) / 2, layout.lineHeight, header);
  const int32_t w = picture->Width();
  const bool withText = lines != nullptr;
  // A waveforms-only picture without text is centred by its own width. Otherwise the width of a
  // full screen image counts, so a narrower picture keeps the same left edge as the text below it.
  const int32_t x = waveformsOnly && !withText ? (layout.pageWidth - w) / 2
                                               : (layout.pageWidth - std::max(w, kScreenImageWidth)) / 2;
  const_cast<CScopeBitmap&>(capture).Draw(dc, x, ppg::kPictureTopLines * layout.lineHeight);
  if (withText && layout.linesPerPage > 0) {
    const int32_t textX = (layout.pageWidth - std::max(w, kScreenImageWidth)) / 2;
    const sImageTextLayout text{layout.lineHeight, layout.charWidth, layout.labelWidth};
    for (int32_t k = 0; k < layout.pageCount; ++k)
      DrawImageText(dc, textX, layout.textTop[k] * layout.lineHeight + k * layout.pageHeight, *lines,
                    layout.firstLine[k], layout.endLine[k], text);
  }
  return pages;
}

// Stores the layout in the shared state as well, where PrintPages needs it to cut the bands and
// the preview to know its page count.
std::unique_ptr<gfx::Surface> ComposeJobPages() {
  ppg::sPrintState& s = ppg::State();
  const ppg::sOptions o = ppg::ReadOptions();
  s.layout = ppg::LayoutForCapture();
  sTimeStamp when{};
  ScreenImageNeighbours().GetTime(when);
  return ComposePrintPages(s.layout, ScreenCaptureBitmap(), o.waveformsOnly, o.setupInformation ? &s.lines : nullptr,
                           when);
}

// Composes the pages, writes them to the print file, cuts them into separate surfaces and hands
// those to the print job. A failed export skips the job. Both ways out restore the default
// printer.
int32_t PrintPages() {
  ppg::sPrintState& s = ppg::State();
  std::unique_ptr<gfx::Surface> all = ComposeJobPages();
  if (!all) {
    ui::print::RestoreDefaultPrinter();
    s.result = "nothing was captured";
    ShowUserMessage(kNoDefaultPrinterMessage);
    return kNoDefaultPrinterMessage;
  }
  // The print file: all pages as one picture.
  CScopeBitmap file;
  {
    gfx::Canvas dc(*all);
    file.Capture(dc, nullptr, nullptr);
  }
  // Cleared first so that an error code read after a failed export does not stem from an earlier
  // call.
  plat::SetLastError(0);
  int32_t failure = 0;
  if (file.Export(kPrintFile, kFormatBmp, 0, false) == 0) failure = ExportFailureMessage(plat::GetLastError());
  // bands owns the page surfaces while pages holds plain pointers to them, so bands has to live
  // until PrintJob returns.
  std::vector<std::unique_ptr<gfx::Surface>> bands;
  std::vector<const gfx::Surface*> pages;
  for (int32_t k = 0; failure == 0 && k < s.layout.pageCount; ++k) {
    bands.push_back(gfx::Surface::Create(s.layout.pageWidth, s.layout.pageHeight));
    // Copies row by row at three bytes a pixel; with a page height of 907, the second page takes
    // rows 907 to 1813 of the tall surface.
    for (int32_t y = 0; y < s.layout.pageHeight; ++y)
      std::copy_n(all->PixelAddress(0, k * s.layout.pageHeight + y), static_cast<size_t>(s.layout.pageWidth) * 3,
                  bands.back()->PixelAddress(0, y));
    pages.push_back(bands.back().get());
  }
  // Read before the default printer is restored, so the paper is that of the printer the layout
  // was made for.
  const sPaperInches paper = GetPaperSize(ui::print::DefaultDeviceMode());
  std::string error;
  if (failure == 0 &&
      !ui::print::PrintJob(pages, paper.width, paper.height, ppg::kScreenDpi, kPrintFile, &s.result, &error)) {
    s.result = error;
    failure = kNoDefaultPrinterMessage;
  }
  // A printer the Print dialog chose was the default for this job only.
  ui::print::RestoreDefaultPrinter();
  if (failure != 0) {
    // The job's own reason goes to the status line; the message says it did not print.
    if (failure == kNoDefaultPrinterMessage) ShowStatusText(1, ("Printing failed: " + s.result).c_str());
    ShowUserMessage(failure);
  }
  return failure;
}

void OnFilePrint() {
  if (!ppg::HavePrinter()) {
    ppg::NoPrinterBox();
    return;
  }
  // The Print dialog asks for the options and starts the job; without it, or for a remote
  // command, the job starts with the options as they are.
  if (!ppg::RemotePrint().exchange(false) && ViewNeighbours().DialogExists(kPrintDialogId)) {
    ViewNeighbours().OpenDialog(kPrintDialogId, ppg::kModal);
    return;
  }
  StartPrint();
}

void OnFilePrintPreview() {
  if (g_pDlgMgr) g_pDlgMgr->CloseTimedDialogs(0);
  if (!ppg::HavePrinter()) {
    ppg::NoPrinterBox();
    return;
  }
  ArmViewTimer(kPreviewTimer);
}

void StartPrint() {
  if (g_pDlgMgr) g_pDlgMgr->RefreshAllDialogs();
  if (!ppg::HavePrinter()) {
    ShowUserMessage(kNoDefaultPrinterMessage);
    return;
  }
  if (ppg::State().printNow) {
    // Cleared before printing, so the request holds for one job and the next StartPrint captures
    // anew.
    ppg::State().printNow = false;
    PrintPages();
    return;
  }
  ArmViewTimer(kPrintTimer);
}

void PrintAfterDelay() {
  // Picture and setup lines are taken within one pause so that they belong together. The pause
  // ends before the slower composing and printing, which work on the stored capture.
  PauseForCapture();
  ppg::CaptureForPrint();
  EndCapturePause();
  PrintPages();
}

int32_t PrintScreenNow() {
  ppg::CaptureForPrint();
  return PrintPages();
}

void PreviewAfterDelay() {
  ppg::sPrintState& s = ppg::State();
  s.previewActive = true;
  PauseForCapture();
  ppg::CaptureForPrint();
  EndCapturePause();
  // Drops a request left by an earlier preview's Print that never reached PrintPages.
  s.printNow = false;
  s.previewPage = 1;
  ShowPrintPreview();
}

void MarkRemotePrint() { ppg::RemotePrint().store(true); }
void SetQuickKeyPrint(int32_t on) { ppg::State().quickKeyPrint = on; }
int32_t GetQuickKeyPrint() { return ppg::State().quickKeyPrint; }
void SetPrintNow(bool now) { ppg::State().printNow = now; }
bool PrintNow() { return ppg::State().printNow; }
bool PrintPreviewActive() { return ppg::State().previewActive; }
int32_t PreviewPage() { return ppg::State().previewPage; }
// Follows the last composed layout, so it matches the current capture only once ComposeJobPages
// has run for it.
int32_t PreviewPageCount() { return ppg::State().layout.pageCount; }
void PreviewNext() {
  ppg::sPrintState& s = ppg::State();
  if (s.previewActive && s.previewPage < s.layout.pageCount) ++s.previewPage;
  ShowPrintPreview();
}
void PreviewPrevious() {
  ppg::sPrintState& s = ppg::State();
  if (s.previewActive && s.previewPage > 1) --s.previewPage;
  ShowPrintPreview();
}
void PreviewPrint() {
  // As the preview's Print button: the job takes the preview's capture, at once.
  ClosePreview();
  // Has to be set before OnFilePrint, which may reach StartPrint directly or through the Print
  // dialog.
  SetPrintNow(true);
  OnFilePrint();
}
void ClosePreview() {
  ppg::State().previewActive = false;
  HidePrintPreview();
}
const std::string& LastPrintResult() { return ppg::State().result; }
