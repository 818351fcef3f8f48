// The screen image files: the screen (or only the waveform area) is captured into one shared
// bitmap, and the file image is composed from it, 640 pixels wide, optionally with a date header
// above and the setup information as text below, then written in one of five formats (BMP, PCX,
// GIF, TIFF, JPEG) by the image converter. Also the numbered saves of the quick key and the
// messages that report a save.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/time_stamp.h"
#include "gui/scope_bitmap.h"
#include "platform/os/wintypes.h"

struct sCaptureContext;

// The image options (measurement setup controls, shown by the Save Screen and Print dialogs).
constexpr int32_t kImageOptionGroup = 35;
constexpr int32_t kWaveformsOnlyId = 91, kInvertColoursId = 92, kSetupInformationId = 93;
constexpr int32_t kCompressedId = 94, kImageFormatId = 95, kScreenCounterId = 96;
// The formats and their extensions.
constexpr int32_t kFormatBmp = 0, kFormatPcx = 1, kFormatGif = 2, kFormatTiff = 3, kFormatJpeg = 4;
constexpr int32_t kImageFormatCount = 5;
const char* ImageFormatExtension(int32_t format);
// The composed image's width, and the most setup lines and characters a line it draws.
constexpr int32_t kScreenImageWidth = 640;
constexpr int32_t kMaxImageTextLines = 100;
constexpr size_t kMaxImageTextChars = 511;
// The numbered saves count 1-999.
constexpr int32_t kLastFileNumber = 999;

// The text block's measures: line height (font 1's height + 3), character width (font 1's
// average) and the label column (22 characters).
struct sImageTextLayout {
  int32_t lineHeight = 0;
  int32_t charWidth = 0;
  int32_t labelWidth = 0;
};
sImageTextLayout ScreenImageTextLayout();

// Where the picture and the text go in the composed image.
struct sImageGeometry {
  int32_t width = kScreenImageWidth;
  int32_t height = 0;
  int32_t pictureX = 0;
  int32_t pictureY = 0;
  int32_t textY = 0;
};
sImageGeometry ScreenImageGeometry(int32_t captureWidth, int32_t captureHeight, bool waveformsOnly,
                                   bool setupInformation, int32_t textLines, int32_t lineHeight);

// The setup information cut into lines (at CR or LF; empty lines between are dropped), at most
// kMaxImageTextLines, each cut to kMaxImageTextChars.
std::vector<std::string> SplitImageTextLines(std::string_view text);
// A line with "&" has a label (the text before it, perhaps empty) and a value (the rest); a line
// without has only a value. True when the line has a label.
bool SplitLabelValue(std::string_view line, std::string* label, std::string* value);
// "Saved:  07 MAR 2024  13:05:09".
std::string ScreenImageHeader(const sTimeStamp& when);
// The numbered file of a path: the number (three digits) before the last "." when it stands after
// the first character, else at the end.
std::string NumberedFileName(std::string_view path, int32_t number);
// The file name after the last backslash (the whole path without one).
std::string FileNamePart(std::string_view path);
// The message that names why an export failed, from the converter's last error: 106 a full disk,
// 107 a missing drive or folder, 108 a write-protected disk, 111 a read-only file or no access,
// 112 an unknown format; anything else 106.
int32_t ExportFailureMessage(DWORD lastError);

// Draws the setup lines first..count-1 at (x, y) in the image as the image text block: labels in
// font 1, a "Measure", "Marker", "Histogram" or "Mask test" label switches its value and the
// plain lines after it to font 0 (the value column two characters and two pixels further left)
// until the next line with a label.
class CScopeBitmap;
namespace gfx {
class Canvas;
}
void DrawImageText(gfx::Canvas& dc, int32_t x, int32_t y, const std::vector<std::string>& lines,
                   int32_t first, int32_t count, const sImageTextLayout& layout);

// What the screen image needs around it (installed by the application). Defaults: the options
// from their controls, the capture of the main window with the waveforms, the setup summary's
// lines as the setup information, the capture colours through the view.
class cScreenImageNeighbours {
 public:
  virtual ~cScreenImageNeighbours() = default;
  virtual int32_t Option(int32_t id);
  virtual void SetOption(int32_t id, int32_t value);
  // Fills the context with the screen (only the aligned waveform area when asked); false when
  // there is nothing to capture.
  virtual bool CaptureScreen(sCaptureContext& context, bool waveformsOnly);
  // The setup information: lines separated by line feeds, "label&value" where a line has both.
  virtual std::string SetupInformation();
  virtual void BeginCaptureColors();
  virtual void EndCaptureColors();
  virtual void GetTime(sTimeStamp& stamp) { GetTimeStamp(stamp); }
};
cScreenImageNeighbours& ScreenImageNeighbours();
void InstallScreenImageNeighbours(std::unique_ptr<cScreenImageNeighbours> impl);

// The one capture bitmap.
CScopeBitmap& ScreenCaptureBitmap();
// Captures the screen into the bitmap (marked as a screen image); `invert` switches to the
// capture colours around it. False when nothing was captured.
bool CaptureScreenImage(CScopeBitmap& bitmap, bool waveformsOnly, bool invert);
// Composes the file image from the capture: 640 wide; with setup information the header at one
// line height, the picture 3 lines down and the text a line below it.
bool ComposeScreenImage(const CScopeBitmap& capture, bool waveformsOnly,
                        const std::vector<std::string>* setupLines, const sTimeStamp& when,
                        CScopeBitmap* image);
// Composes and exports the capture's image: 0 when written, else the message that says why not
// (shown with the file name when `showMessages`, as is message 45 after a save).
int32_t WriteScreenImage(const std::string& path, int32_t format, int32_t compressed,
                         bool waveformsOnly, bool setupInformation, bool showMessages);
// Captures and writes.
int32_t SaveScreenImage(const std::string& path, int32_t format, int32_t compressed,
                        bool waveformsOnly, bool invert, bool setupInformation, bool showMessages);
// The save with the options of the controls to the next numbered file of the quick-key screen
// path; the counter moves on (after 999 to 1). The result as WriteScreenImage's.
int32_t SaveNumberedScreenImage();
// The Save Screen dialog's two paths: the last file chosen there (its registry value), and the
// quick key's screen file name.
constexpr const char* kSaveScreenPathValue = "SaveScreenLastPath";
std::string SaveScreenPath();
std::string QuickKeyScreenPath();
void SetSaveScreenPath(const std::string& path);
void SetQuickKeyScreenPath(const std::string& path);
// The save of the Save Screen dialog's OK with the options of the controls.
int32_t SaveScreenWithOptions();
