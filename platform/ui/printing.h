// The instrument's printers. platform.conf names them: `print.printer` (a comma-separated list,
// default "PDF"; empty: no printer), `print.paper` ("letter" or "a4"), `print.landscape`
// (true/false) and, per printer, `print.command.<name>` (or `print.command` for every printer but
// the PDF one): a program of the program map that gets the page picture file as its one argument.
// The "PDF" printer writes each job as C:\scope\print\Lumetra Screen NNN.pdf (the next free number);
// the "PNG" printer writes each page of a job as a picture beside it, Lumetra Screen NNN-P.png.
// The system's default printer is a value of the platform's registry (the first printer when it
// names none of them); a print dialog may switch it for a while and put it back afterwards.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/gfx_surface.h"
#include "platform/ui/pdf_writer.h"

namespace ui::print {

constexpr const char* kPdfPrinter = "PDF";
constexpr const char* kPngPrinter = "PNG";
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

// The printers, in order.
std::vector<std::string> LocalPrinters();
int EnumLocalPrinters();
// Where the system keeps its default printer (the current user's key, value "Device").
constexpr const char* kDefaultPrinterKey = "Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows";
constexpr const char* kDefaultPrinterValue = "Device";
// The default printer's name: the registry's when it is one of the printers, else the first;
// empty without printers.
std::string DefaultPrinterName();
// The default printer's index in the list (0 when the registry names none of them).
int GetDefaultPrinterIndex();
// Makes printer `index` the default, keeping the one before for RestoreDefaultPrinter; false for
// an index outside the list or when the registry refuses.
bool SetDefaultPrinter(int index);
// Makes the kept printer the default again (nothing when none was kept).
void RestoreDefaultPrinter();
// The default printer's device mode: the paper code and the orientation of platform.conf.
DeviceMode DefaultDeviceMode();

// One print job on the default printer: the pages (pictures of `dotsPerInch`) on paper of the
// given size in inches. The PDF printer writes the document; another runs its command with the
// picture file `imageFile` (already written by the caller). False with the reason in *error.
bool PrintJob(const std::vector<const gfx::Surface*>& pages, double paperWidth, double paperHeight,
              double dotsPerInch, const std::string& imageFile, std::string* written, std::string* error);

// A text job on the default printer: lines placed in points on pages of the given size (inches),
// in Courier of `fontPoints`. The PDF printer keeps the text as text; the PNG printer and a
// printer with a command get pictures of the pages (at 96 dots per inch; a command runs once per
// page). The files written go to *written; false with the reason in *error, and a page that cannot
// be written ends the job there. Page k also shows pictures[k] when there is one.
bool PrintTextJob(const std::vector<gfx::PdfTextPage>& pages, double paperWidth, double paperHeight,
                  double fontPoints, std::vector<std::string>* written, std::string* error,
                  const std::vector<gfx::PdfPicture>& pictures = {});

}  // namespace ui::print
