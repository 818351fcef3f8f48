// The instrument's printers. platform.conf names them: `print.printer` (a comma-separated list,
// default "PDF"; empty: no printer), `print.paper` ("letter" or "a4"), `print.landscape`
// (true/false) and, per printer, `print.command.<name>` (or `print.command` for every printer but
// the PDF one): a program of the program map that gets the page picture file as its one argument.
// The "PDF" printer writes each job as C:\scope\print\Lumetra Screen NNN.pdf (the next free number).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/gfx_surface.h"

namespace ui::print {

constexpr const char* kPdfPrinter = "PDF";
constexpr const char* kPrintFolder = "C:\\scope\\print";
constexpr const char* kJobName = "Lumetra Screen";

// The device mode fields a printer's settings give.
constexpr uint32_t DM_ORIENTATION = 0x1, DM_PAPERSIZE = 0x2, DM_PAPERLENGTH = 0x4, DM_PAPERWIDTH = 0x8;
constexpr int16_t DMORIENT_PORTRAIT = 1, DMORIENT_LANDSCAPE = 2;
constexpr int16_t DMPAPER_LETTER = 1, DMPAPER_A4 = 9;
struct DeviceMode {
  uint32_t fields = 0;
  int16_t orientation = DMORIENT_PORTRAIT;
  int16_t paperSize = 0;
  int16_t paperLength = 0;  // tenths of a millimetre
  int16_t paperWidth = 0;
};

// The printers, in order (the first is the default).
std::vector<std::string> LocalPrinters();
int EnumLocalPrinters();
// The default printer's device mode: the paper code and the orientation of platform.conf.
DeviceMode DefaultDeviceMode();

// One print job on the default printer: the pages (pictures of `dotsPerInch`) on paper of the
// given size in inches. The PDF printer writes the document; another runs its command with the
// picture file `imageFile` (already written by the caller). False with the reason in *error.
bool PrintJob(const std::vector<const gfx::Surface*>& pages, double paperWidth, double paperHeight,
              double dotsPerInch, const std::string& imageFile, std::string* written, std::string* error);

}  // namespace ui::print
