/*
 * Prints a text file as numbered pages through the platform's text print job. The bytes become
 * lines, the lines become positioned page lines, and the job receives those pages with the same
 * paper width they were laid out for. Nothing is kept between calls. The printer check and the
 * file read come before the dialog, so either can end the run without it opening.
 */
#include "gui/report_printing.h"

#include <algorithm>
#include <cstdio>

#include "core/user_messages.h"
#include "gui/print_dialog.h"
#include "gui/print_pages.h"
#include "gui/selftest_dlg.h"
#include "platform/os/file.h"
#include "platform/ui/printing.h"

namespace report_printing {

constexpr const char* kMonths[12] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                     "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
constexpr int32_t kBaseYear = 1960;
constexpr double kPointsPerInch = 72.0;
constexpr double kLineHeight = kReportFontPoints * 1.2;
constexpr double kTopMargin = 36.0;
// The lines' left edge (a third of an inch) and the same margin on the right.
constexpr double kLeft = 24.0;
// Header at 2 line heights, lines from 3 on, the page number two below the 50th line.
constexpr int32_t kHeaderLine = 2, kFirstTextLine = 3;
constexpr int32_t kFooterLine = kFirstTextLine + kReportLinesPerPage - 1 + 2;
constexpr int32_t kNoPrinterMessage = 175, kMissingFileMessage = 105, kJobFailed = 1, kCancelled = 2;
constexpr size_t kMaxReportBytes = size_t{16} << 20;

double LineY(int32_t line) { return kTopMargin + line * kLineHeight; }

gfx::PdfTextLine Centred(double middle, int32_t line, std::string text) {
  return gfx::PdfTextLine{middle, LineY(line), std::move(text), true};
}

}  // namespace report_printing

namespace rpr = report_printing;

std::string ReportHeader(const sTimeStamp& when) {
  // The month indexes a table of twelve entries, so an unset 0 prints as JAN and 13 as DEC instead
  // of reading outside it.
  const int32_t month = std::clamp<int32_t>(when.month, 1, 12);
  char text[64];
  std::snprintf(text, sizeof text, "Printed: %.2d %s %.4d %02d:%02d:%02d", when.day, rpr::kMonths[month - 1],
                rpr::kBaseYear + when.years, when.hours, when.minutes, when.seconds);
  return text;
}

std::vector<std::string> ReportLines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::string line;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else if (c == '\t') {
      line += ' ';
    } else if (c >= 0x20 && c <= 0x7E) {
      line += static_cast<char>(c);
    }
  }
  // Text after the last line feed still counts as a line, but a final line feed adds no empty one:
  // "a\n\nb\n" gives "a", "" and "b".
  if (!line.empty()) lines.push_back(line);
  return lines;
}

std::vector<gfx::PdfTextPage> ReportPages(const std::vector<std::string>& lines, const sTimeStamp& when,
                                          double paperWidthInches) {
  const double width = paperWidthInches * rpr::kPointsPerInch;
  const double middle = width / 2;
  // Paper 8.5 inches wide has 612 points, of which the margins leave 564 for text. The floor of
  // 1.0 keeps a width smaller than both margins from reaching the unsigned cast as a negative
  // number.
  const auto fit = static_cast<size_t>(
      std::max(1.0, (width - 2 * rpr::kLeft) / (gfx::kCourierAdvance * kReportFontPoints)));
  const std::string header = ReportHeader(when);
  std::vector<gfx::PdfTextPage> pages(1);
  pages.back().push_back(rpr::Centred(middle, rpr::kHeaderLine, header));
  int32_t onPage = 0;
  for (const std::string& line : lines) {
    pages.back().push_back(gfx::PdfTextLine{rpr::kLeft, rpr::LineY(rpr::kFirstTextLine + onPage), line.substr(0, fit)});
    if (++onPage == kReportLinesPerPage) {
      // The number is taken before the next page is added, so pages.size() is still that of the
      // page being closed.
      pages.back().push_back(rpr::Centred(middle, rpr::kFooterLine, "Page " + std::to_string(pages.size())));
      pages.emplace_back();
      pages.back().push_back(rpr::Centred(middle, rpr::kHeaderLine, header));
      onPage = 0;
    }
  }
  // The loop leaves the last page open, so its number is added here; an empty report gives one
  // page with the header and "Page 1".
  pages.back().push_back(rpr::Centred(middle, rpr::kFooterLine, "Page " + std::to_string(pages.size())));
  return pages;
}

int32_t PrintSelftestResults(const std::string& path) {
  if (ui::print::EnumLocalPrinters() == 0) {
    ShowUserMessage(rpr::kNoPrinterMessage);
    return rpr::kNoPrinterMessage;
  }
  plat::crt::File f;
  if (!f.Open(path, "rb")) return rpr::kMissingFileMessage;
  std::string bytes;
  char block[4096];
  size_t got = 0;
  while ((got = f.Read(block, 1, sizeof block)) > 0 && bytes.size() < rpr::kMaxReportBytes) bytes.append(block, got);
  f.Close();
  // The dialog chooses the printer only: the whole file prints whatever range it would offer.
  if (ChooseReportPrinter(kSelfTestDialogId) != IDOK) return rpr::kCancelled;
  sTimeStamp when{};
  GetTimeStamp(when);
  const sPaperInches paper = GetPaperSize(ui::print::DefaultDeviceMode());
  std::vector<std::string> written;
  std::string error;
  const bool printed = ui::print::PrintTextJob(ReportPages(ReportLines(bytes), when, paper.width), paper.width,
                                               paper.height, kReportFontPoints, &written, &error);
  // Comes before the result is tested, so a failed job restores the default printer as well.
  ui::print::RestoreDefaultPrinter();
  if (!printed) {
    ShowStatusText(1, ("Printing failed: " + error).c_str());
    return rpr::kJobFailed;
  }
  return 0;
}
