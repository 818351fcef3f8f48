#include "platform/ui/printing.h"

#include <algorithm>
#include <cstdio>

#include "platform/os/config.h"
#include "platform/os/file.h"
#include "platform/os/process.h"
#include "platform/os/vfs.h"
#include "platform/os/wintypes.h"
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
  return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

std::string NextJobFile() {
  char name[64];
  for (int n = 1; n <= kMaxJobNumber; ++n) {
    std::snprintf(name, sizeof name, "\\%s %03d.pdf", kJobName, n);
    const std::string path = std::string(kPrintFolder) + name;
    if (!plat::vfs::Exists(path)) return path;
  }
  return {};
}

}  // namespace printing

std::vector<std::string> LocalPrinters() {
  const std::string list = plat::config::Get(printing::kPrinterKey, kPdfPrinter);
  std::vector<std::string> printers;
  size_t at = 0;
  while (at <= list.size()) {
    const size_t comma = std::min(list.find(',', at), list.size());
    const std::string name = printing::Trim(list.substr(at, comma - at));
    if (!name.empty()) printers.push_back(name);
    at = comma + 1;
  }
  return printers;
}

int EnumLocalPrinters() { return static_cast<int>(LocalPrinters().size()); }

DeviceMode DefaultDeviceMode() {
  DeviceMode mode;
  mode.fields = DM_ORIENTATION | DM_PAPERSIZE;
  const std::string paper = plat::config::Get(printing::kPaperKey, "letter");
  mode.paperSize = paper == "a4" || paper == "A4" ? DMPAPER_A4 : DMPAPER_LETTER;
  mode.orientation = plat::config::GetBool(printing::kLandscapeKey, false) ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
  return mode;
}

bool PrintJob(const std::vector<const gfx::Surface*>& pages, double paperWidth, double paperHeight,
              double dotsPerInch, const std::string& imageFile, std::string* written, std::string* error) {
  const std::vector<std::string> printers = LocalPrinters();
  if (printers.empty()) {
    if (error) *error = "no printer";
    return false;
  }
  const std::string& printer = printers.front();
  if (printer != kPdfPrinter) {
    std::string program = plat::config::Get(std::string(printing::kCommandKey) + "." + printer);
    if (program.empty()) program = plat::config::Get(printing::kCommandKey);
    if (program.empty()) {
      if (error) *error = "the printer " + printer + " has no print command";
      return false;
    }
    if (!plat::Process::Start(std::vector<std::string>{program, imageFile})) {
      if (error) *error = "the print command did not start: error " + std::to_string(plat::GetLastError());
      return false;
    }
    if (written) *written = imageFile;
    return true;
  }
  const std::vector<uint8_t> pdf = gfx::EncodePdf(
      pages, gfx::PdfPageSize{paperWidth * printing::kPointsPerInch, paperHeight * printing::kPointsPerInch},
      dotsPerInch);
  const std::string path = printing::NextJobFile();
  plat::vfs::CreateDirectories(kPrintFolder);
  plat::crt::File f;
  if (pdf.empty() || path.empty() || !f.Create(path, GENERIC_WRITE, CREATE_ALWAYS) ||
      f.Write(pdf.data(), 1, pdf.size()) != pdf.size() || !f.Close()) {
    if (error) *error = pdf.empty() ? "the pages could not be composed" : "the job file could not be written: error " +
                                                                              std::to_string(plat::GetLastError());
    return false;
  }
  if (written) *written = path;
  return true;
}

}  // namespace ui::print
