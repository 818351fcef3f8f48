/*
 * Turns finished pages into print jobs on whichever printer is currently the default. The
 * configured list names the printers and a registry value picks one of them; the PDF and PNG
 * printers write numbered files into the print folder, while another printer has its configured
 * program started with a picture file. Text pages stay text for PDF and are drawn as pictures for
 * the rest. A temporary change of default keeps the earlier name in process-wide state until it is
 * restored.
 */
#include "platform/ui/printing.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "platform/os/config.h"
#include "platform/os/file.h"
#include "platform/os/process.h"
#include "platform/os/registry.h"
#include "platform/os/vfs.h"
#include "platform/os/wintypes.h"
#include "platform/ui/gfx_canvas.h"
#include "platform/ui/gfx_font.h"
#include "platform/ui/gfx_png.h"
#include "platform/ui/pdf_writer.h"

namespace ui::print {

namespace printing {

constexpr const char* kPrinterKey = "print.printer";
constexpr const char* kPaperKey = "print.paper";
constexpr const char* kLandscapeKey = "print.landscape";
constexpr const char* kCommandKey = "print.command";
constexpr int kMaxJobNumber = 999;
constexpr double kPointsPerInch = 72.0;

std::string Trim(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t");
  if (a == std::string::npos) return {};
  // For " PNG " the first kept character is at 1 and the last at 3, so the length is 3 - 1 + 1 =
  // 3.
  return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

constexpr double kPictureDpi = 96.0;
constexpr COLORREF kPaperWhite = RGB(255, 255, 255);
constexpr COLORREF kInk = RGB(0, 0, 0);
constexpr const char* kTempFolder = "C:\\scope\\temp";
constexpr const char* kReportPageFile = "C:\\scope\\temp\\Lumetra Report %d.png";

// The job's name without its ending: the first number whose PDF and first picture are both free.
std::string NextJobStem() {
  char name[64];
  // With 001 and 003 taken, the job gets 002: the lowest gap is filled first. Checking both
  // endings keeps PDF and PNG jobs from sharing a number. When all 999 are taken the stem is
  // empty, and callers must test for that.
  for (int n = 1; n <= kMaxJobNumber; ++n) {
    std::snprintf(name, sizeof name, "\\%s %03d", kJobName, n);
    const std::string stem = std::string(kPrintFolder) + name;
    if (!plat::vfs::Exists(stem + ".pdf") && !plat::vfs::Exists(stem + "-1.png")) return stem;
  }
  return {};
}

// Empty bytes count as a failure before the file is touched, so an encoder's empty result needs no
// separate test by the caller. An existing file is replaced, and a failed close also fails the
// write.
bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  plat::crt::File f;
  return !bytes.empty() && f.Create(path, GENERIC_WRITE, CREATE_ALWAYS) &&
         f.Write(bytes.data(), 1, bytes.size()) == bytes.size() && f.Close();
}

// Reads the last error code, so call it straight after the failed step, before another platform
// call can change it.
std::string WriteFailure(const std::string& path) {
  return "the job file " + path + " could not be written: error " + std::to_string(plat::GetLastError());
}

// A printer named Lab looks for print.command.Lab first and uses the shared print.command only
// when that is empty.
std::string CommandOf(const std::string& printer) {
  std::string program = plat::config::Get(std::string(kCommandKey) + "." + printer);
  return program.empty() ? plat::config::Get(kCommandKey) : program;
}

// Success means only that the program was started; its own outcome is not looked at here.
bool RunCommand(const std::string& printer, const std::string& file, std::string* error) {
  const std::string program = CommandOf(printer);
  if (program.empty()) {
    if (error) *error = "the printer " + printer + " has no print command";
    return false;
  }
  if (!plat::Process::Start(std::vector<std::string>{program, file})) {
    if (error) *error = "the print command did not start: error " + std::to_string(plat::GetLastError());
    return false;
  }
  return true;
}

// Each picture as page k of the job: stem-k.png.
bool WritePngPages(const std::vector<const gfx::Surface*>& pages, const std::string& stem,
                   std::vector<std::string>* written, std::string* error) {
  for (size_t k = 0; k < pages.size(); ++k) {
    // Page numbers start at 1, which is why NextJobStem looks for the -1.png file. Pages written
    // before a failure stay on disk and stay listed in *written.
    const std::string path = stem + "-" + std::to_string(k + 1) + ".png";
    if (!pages[k] || !WriteBytes(path, gfx::EncodePng(*pages[k]))) {
      if (error) *error = WriteFailure(path);
      return false;
    }
    if (written) written->push_back(path);
  }
  return true;
}

// A text page drawn as a picture of the paper.
std::unique_ptr<gfx::Surface> RenderTextPage(const gfx::PdfTextPage& page, double paperWidth, double paperHeight,
                                             const gfx::PdfPicture* picture) {
  // Letter paper of 8.5 by 11 inches becomes 816 by 1056 pixels; fractions are cut off.
  auto surface = gfx::Surface::CreateFilled(static_cast<int>(paperWidth * kPictureDpi),
                                            static_cast<int>(paperHeight * kPictureDpi), kPaperWhite);
  if (!surface) return nullptr;
  gfx::Canvas dc(*surface);
  const gfx::Font& font = gfx::GetFont(gfx::FontId::kScopeFixed);
  dc.SelectFont(font);
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(kInk);
  // Layout is in points and the picture in pixels, so each position is multiplied by 96 / 72: 72
  // points become 96 pixels.
  const double scale = kPictureDpi / kPointsPerInch;
  for (const gfx::PdfTextLine& line : page) {
    // The width is measured in the font drawn here, not taken from Courier's advance as in the
    // PDF, so a centred line stays centred in this font.
    const int width = dc.GetTextExtent(line.text).cx;
    const int x = static_cast<int>(line.x * scale) - (line.centred ? width / 2 : 0);
    // The line gives its baseline, while the drawing position is the top of the text, hence the
    // ascent is taken off.
    dc.TextOut(x, static_cast<int>(line.y * scale) - font.ascent, line.text);
  }
  if (picture && picture->picture) {
    const gfx::Surface& p = *picture->picture;
    // Drawn after the text, so it covers any line it overlaps, as in the PDF. The whole source
    // picture is stretched to the requested size.
    dc.StretchBlt(static_cast<int>(picture->x * scale), static_cast<int>(picture->y * scale),
                  static_cast<int>(picture->width * scale), static_cast<int>(picture->height * scale), p, 0, 0,
                  p.Width(), p.Height());
  }
  return surface;
}

}  // namespace printing

std::vector<std::string> LocalPrinters() {
  const std::string list = plat::config::Get(printing::kPrinterKey, kPdfPrinter);
  std::vector<std::string> printers;
  size_t at = 0;
  while (at <= list.size()) {
    // Without a further comma the end of the list serves as one, and the next start then lies past
    // the end and stops the loop. "PDF, PNG,,Lab" gives PDF, PNG and Lab, because blank names are
    // dropped.
    const size_t comma = std::min(list.find(',', at), list.size());
    const std::string name = printing::Trim(list.substr(at, comma - at));
    if (!name.empty()) printers.push_back(name);
    at = comma + 1;
  }
  return printers;
}

int EnumLocalPrinters() { return static_cast<int>(LocalPrinters().size()); }

namespace printing {

// The default before the last switch (none kept: no value).
std::optional<std::string>& SavedDefault() {
  static std::optional<std::string> saved;
  return saved;
}

std::string StoredDefault() {
  plat::reg::Key key;
  std::string name;
  // A missing key and a missing value both read as an empty name, which LocalPrinters never
  // returns, so it matches no printer.
  if (plat::reg::Key::Open(plat::reg::Hive::CurrentUser, kDefaultPrinterKey, KEY_READ, &key) != 0 ||
      key.GetString(kDefaultPrinterValue, &name) != 0)
    return {};
  return name;
}

// An empty name removes the value: no printer was the default.
bool StoreDefault(const std::string& name) {
  plat::reg::Key key;
  if (plat::reg::Key::Create(plat::reg::Hive::CurrentUser, kDefaultPrinterKey, KEY_WRITE, &key) != 0) return false;
  if (!name.empty()) return key.SetString(kDefaultPrinterValue, name) == 0;
  // The result is ignored, so removing a value that is already absent still counts as success.
  key.DeleteValue(kDefaultPrinterValue);
  return true;
}

}  // namespace printing

int GetDefaultPrinterIndex() {
  const std::vector<std::string> printers = LocalPrinters();
  const std::string stored = printing::StoredDefault();
  // The comparison is exact, including upper and lower case. The answer is also 0 for an empty
  // list, so check that there are printers before using it as an index.
  for (size_t k = 0; k < printers.size(); ++k)
    if (printers[k] == stored) return static_cast<int>(k);
  return 0;
}

std::string DefaultPrinterName() {
  const std::vector<std::string> printers = LocalPrinters();
  return printers.empty() ? std::string() : printers[static_cast<size_t>(GetDefaultPrinterIndex())];
}

bool SetDefaultPrinter(int index) {
  const std::vector<std::string> printers = LocalPrinters();
  if (index < 0 || static_cast<size_t>(index) >= printers.size()) return false;
  // The stored name is kept as it was, even if it isn't in the list, and must be read before the
  // new one overwrites it. A second switch replaces the kept name, so a restore undoes only the
  // latest.
  printing::SavedDefault() = printing::StoredDefault();
  return printing::StoreDefault(printers[static_cast<size_t>(index)]);
}

void RestoreDefaultPrinter() {
  std::optional<std::string>& saved = printing::SavedDefault();
  if (!saved) return;
  printing::StoreDefault(*saved);
  // Clearing the kept name makes a second restore do nothing, so it can't undo a default chosen
  // later.
  saved.reset();
}

DeviceMode DefaultDeviceMode() {
  DeviceMode mode;
  // Only orientation and paper size are marked as set; the length and width stay 0 and are not
  // flagged. Any paper setting other than a4 or A4 gives letter.
  mode.fields = DM_ORIENTATION | DM_PAPERSIZE;
  const std::string paper = plat::config::Get(printing::kPaperKey, "letter");
  mode.paperSize = paper == "a4" || paper == "A4" ? DMPAPER_A4 : DMPAPER_LETTER;
  mode.orientation = plat::config::GetBool(printing::kLandscapeKey, false) ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
  return mode;
}

bool PrintJob(const std::vector<const gfx::Surface*>& pages, double paperWidth, double paperHeight,
              double dotsPerInch, const std::string& imageFile, std::string* written, std::string* error) {
  const std::string printer = DefaultPrinterName();
  if (printer.empty()) {
    if (error) *error = "no printer";
    return false;
  }
  // A printer with a command gets the caller's picture file and uses no job number; the pages and
  // paper size play no part here.
  if (printer != kPdfPrinter && printer != kPngPrinter) {
    if (!printing::RunCommand(printer, imageFile, error)) return false;
    if (written) *written = imageFile;
    return true;
  }
  const std::string stem = printing::NextJobStem();
  plat::vfs::CreateDirectories(kPrintFolder);
  if (stem.empty()) {
    if (error) *error = "the print folder holds no free job number";
    return false;
  }
  if (printer == kPngPrinter) {
    std::vector<std::string> files;
    if (!printing::WritePngPages(pages, stem, &files, error)) return false;
    // Only the first page's file is reported, though each page has its own.
    if (written) *written = files.empty() ? std::string() : files.front();
    return true;
  }
  // Paper comes in inches and the PDF wants points: 8.5 by 11 becomes 612 by 792. An empty page
  // list gives no bytes and ends as an error below.
  const std::vector<uint8_t> pdf = gfx::EncodePdf(
      pages, gfx::PdfPageSize{paperWidth * printing::kPointsPerInch, paperHeight * printing::kPointsPerInch},
      dotsPerInch);
  const std::string path = stem + ".pdf";
  if (pdf.empty()) {
    if (error) *error = "the pages could not be composed";
    return false;
  }
  if (!printing::WriteBytes(path, pdf)) {
    if (error) *error = printing::WriteFailure(path);
    return false;
  }
  if (written) *written = path;
  return true;
}

// Unlike PrintJob, this makes the pictures for command printers itself and adds each finished file
// to *written.
bool PrintTextJob(const std::vector<gfx::PdfTextPage>& pages, double paperWidth, double paperHeight,
                  double fontPoints, std::vector<std::string>* written, std::string* error,
                  const std::vector<gfx::PdfPicture>& pictures) {
  const std::string printer = DefaultPrinterName();
  if (printer.empty()) {
    if (error) *error = "no printer";
    return false;
  }
  plat::vfs::CreateDirectories(kPrintFolder);
  const std::string stem = printing::NextJobStem();
  if (stem.empty()) {
    if (error) *error = "the print folder holds no free job number";
    return false;
  }
  if (printer == kPdfPrinter) {
    const std::string path = stem + ".pdf";
    const std::vector<uint8_t> pdf = gfx::EncodeTextPdf(
        pages, gfx::PdfPageSize{paperWidth * printing::kPointsPerInch, paperHeight * printing::kPointsPerInch},
        fontPoints, pictures);
    if (pdf.empty()) {
      if (error) *error = "the pages could not be composed";
      return false;
    }
    if (!printing::WriteBytes(path, pdf)) {
      if (error) *error = printing::WriteFailure(path);
      return false;
    }
    if (written) written->push_back(path);
    return true;
  }
  for (size_t k = 0; k < pages.size(); ++k) {
    // A page beyond the end of the pictures list is drawn with text alone.
    std::unique_ptr<gfx::Surface> picture = printing::RenderTextPage(pages[k], paperWidth, paperHeight,
                                                                            k < pictures.size() ? &pictures[k] : nullptr);
    char report[64];
    std::snprintf(report, sizeof report, printing::kReportPageFile, static_cast<int>(k + 1));
    if (printer != kPngPrinter) plat::vfs::CreateDirectories(printing::kTempFolder);
    // PNG pages become numbered job files, while pages for a command go to the temp folder under a
    // name that depends only on the page number.
    const std::string file = printer == kPngPrinter ? stem + "-" + std::to_string(k + 1) + ".png" : report;
    if (!picture || !printing::WriteBytes(file, gfx::EncodePng(*picture))) {
      if (error) *error = printing::WriteFailure(file);
      return false;
    }
    // The command needs the finished file, so it runs after the write. A page is listed only once
    // both have succeeded, and a failure leaves earlier pages printed and listed.
    if (printer != kPngPrinter && !printing::RunCommand(printer, file, error)) return false;
    if (written) written->push_back(file);
  }
  return true;
}

}  // namespace ui::print
