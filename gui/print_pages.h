// Printing the screen: the capture and, with the setup information, its text lines are laid out
// on pages of the paper (0.75 inch margins) at screen resolution; page 1 carries the date header
// and the picture, the text flows on over at most ten pages. Each job goes to the platform's
// default printer (platform/ui/printing.h); the pages are also kept as one tall BMP picture, the
// print file. GUI thread.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/time_stamp.h"
#include "platform/ui/gfx_surface.h"
#include "platform/ui/printing.h"

class CScopeBitmap;

constexpr int32_t kMaxPrintPages = 10;
constexpr const char* kPrintFile = "C:\\scope\\temp\\Lumetra Screen.bmp";
constexpr const char* kNoPrinterText =
    "There are no printers installed. To install a printer, exit the scope application and select "
    "Printers in the Windows Control Panel.";
constexpr int32_t kNoDefaultPrinterMessage = 175;

struct sPaperInches {
  double width = 0;
  double height = 0;
};
// The paper of a device mode: its width and length fields (tenths of a millimetre), else its paper
// code's size, else 210 mm by 11 inches; swapped in landscape.
sPaperInches GetPaperSize(const ui::print::DeviceMode& mode);

struct sPrintLayout {
  int32_t pageWidth = 0;
  int32_t pageHeight = 0;
  int32_t lineHeight = 0;
  int32_t charWidth = 0;
  int32_t labelWidth = 0;
  int32_t firstPageLines = 0;
  int32_t linesPerPage = 0;
  int32_t pageCount = 1;
  // Per page: the first and the end (exclusive) text line, and the text's top in lines.
  int32_t firstLine[kMaxPrintPages] = {};
  int32_t endLine[kMaxPrintPages] = {};
  int32_t textTop[kMaxPrintPages] = {};
};
// The pages for a picture of `pictureHeight` and `textLines` setup lines (none without setup
// information) on the paper at the screen's resolution. Pages that leave no line for text carry
// the picture alone.
sPrintLayout ComputePrintLayout(const sPaperInches& paper, int32_t dpiX, int32_t dpiY,
                                int32_t pictureHeight, int32_t textLines, bool setupInformation);

// All pages one below the other (page n the band (n - 1) x page height .. n x page height).
std::unique_ptr<gfx::Surface> ComposePrintPages(const sPrintLayout& layout, const CScopeBitmap& capture,
                                                bool waveformsOnly, const std::vector<std::string>* lines,
                                                const sTimeStamp& when);

// The print commands of the view.
// File > Print (57607, 700): the Print dialog (1538) when a printer exists, else the box. Asked
// for by a remote command, it prints with the options as they are (nobody stands at the dialog).
void OnFilePrint();
// The next File > Print comes from a remote command (any thread).
void MarkRemotePrint();
// File > Print Preview (57609): timer 3, or the box without a printer.
void OnFilePrintPreview();
// The Print dialog's OK and the quick key's print: message 175 without a printer; at once when
// the preview's Print asked, else timer 2.
void StartPrint();
// Timer 2: capture with the options of the controls, then print.
void PrintAfterDelay();
// Captures with the options of the controls and prints, for a caller that holds the acquisition
// paused itself (the limit test's failure actions): PrintPages's result.
int32_t PrintScreenNow();
// Timer 3: capture, then the preview window.
void PreviewAfterDelay();
// The pages of the current capture with the current options (the job's layout kept for the
// preview).
std::unique_ptr<gfx::Surface> ComposeJobPages();
// One job of the current capture with the current options: 0 printed, else the message shown.
int32_t PrintPages();
// While set, the Print dialog's OK only chooses the printer (the quick key's set-up opened it).
void SetQuickKeyPrint(int32_t on);
int32_t GetQuickKeyPrint();
// The preview's Print: the next StartPrint prints at once without a new capture.
void SetPrintNow(bool now);
bool PrintNow();
bool PrintPreviewActive();
// The preview window's page and its buttons (tests drive them).
int32_t PreviewPage();
int32_t PreviewPageCount();
void PreviewNext();
void PreviewPrevious();
void PreviewPrint();
void ClosePreview();
// The last job's outcome, for the status: the file written or why it failed.
const std::string& LastPrintResult();
