/*
 * Turns a capture of the screen into a picture file, with the setup as text around it if wanted.
 * CaptureScreenImage fills a shared bitmap; WriteScreenImage then collects the setup text and the
 * time, has ComposeScreenImage draw everything on a white surface, and exports the result. The two
 * steps are joined only by that shared bitmap, so the capture has to come first. Options, time,
 * setup text and screen pixels come from a replaceable neighbours object. The saving functions
 * return 0 on success and otherwise the number of the message that describes the failure.
 */
#include "gui/screen_image.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/user_messages.h"
#include "display/text_win.h"
#include "gui/file_dialogs.h"
#include "gui/scope_view.h"
#include "gui/screen_capture.h"
#include "gui/tab_help_dlg.h"
#include "platform/os/wintypes.h"
#include "platform/ui/gfx_canvas.h"
#include "platform/ui/gfx_font.h"
#include "platform/ui/gfx_surface.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"
#include "settings/quick_key_controls.h"
#include "settings/setup_summary.h"

namespace screen_image {

// Indexed by the image format number, so the order must follow that numbering.
constexpr const char* kExtensions[kImageFormatCount] = {"bmp", "pcx", "gif", "tif", "jpg"};
constexpr const char* kMonths[12] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                     "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
constexpr int32_t kBaseYear = 1960;
constexpr int32_t kLineGap = 3;          // line height = font height + 3
constexpr int32_t kLabelColumnChars = 22;
constexpr int32_t kHeaderLines = 4;      // header, gap, picture gap and the line after the text
constexpr int32_t kPictureTopLines = 3;
constexpr int32_t kTextCharacterExtra = 1;
constexpr COLORREF kImageWhite = RGB(255, 255, 255);
constexpr COLORREF kImageText = RGB(0, 0, 0);
// The labels whose lines after them are drawn in the small font.
constexpr const char* kSmallFontHeadings[] = {"Measure", "Marker", "Histogram", "Mask test"};
// The summary's source column (the rest of a row is the value).
constexpr size_t kSummaryLabelColumns = 18;
// Messages of a save.
constexpr int32_t kSavedMessage = 45, kSavingProgress = 20, kDiskFullMessage = 106;
constexpr int32_t kNoDiskMessage = 107, kWriteProtectedMessage = 108, kReadOnlyMessage = 111;
constexpr int32_t kUnknownFormatMessage = 112;
constexpr int32_t kShowProgress = 0, kRemoveProgress = 1;
constexpr int32_t kTimedSlot = -1;
constexpr const char* kDefaultScreenPath = "C:\\scope\\data\\Screen.bmp";

const gfx::Font& LabelFont() { return gfx::GetFont(gfx::FontId::kScopeVariable); }
const gfx::Font& SmallFont() { return gfx::GetFont(gfx::FontId::kScopeFixed); }

// Adds up the glyph advances only; the extra space between characters is left to the caller. The
// cast keeps character codes above 127 from becoming negative where char is signed.
int32_t PlainWidth(const gfx::Font& font, std::string_view text) {
  int32_t width = 0;
  for (char c : text) width += font.Advance(static_cast<uint8_t>(c));
  return width;
}

// Only spaces are removed, not tabs or line breaks. A text of nothing but spaces becomes empty.
std::string Trimmed(std::string_view text) {
  size_t first = 0, last = text.size();
  while (first < last && text[first] == ' ') ++first;
  while (last > first && text[last - 1] == ' ') --last;
  return std::string(text.substr(first, last - first));
}

bool DrawTextAt(gfx::Canvas& dc, int32_t x, int32_t y, const std::string& text) {
  if (text.empty()) return true;
  dc.TextOut(x, y, text.substr(0, kMaxImageTextChars));
  return true;
}

// Made on first use, so it does not depend on the order in which globals are constructed. It stays
// non-null because the installer replaces a null object with the default one.
std::unique_ptr<cScreenImageNeighbours>& Installed() {
  static std::unique_ptr<cScreenImageNeighbours> n = std::make_unique<cScreenImageNeighbours>();
  return n;
}


}  // namespace screen_image

namespace sim = screen_image;

const char* ImageFormatExtension(int32_t format) {
  return format >= 0 && format < kImageFormatCount ? sim::kExtensions[format] : "";
}

sImageTextLayout ScreenImageTextLayout() {
  const gfx::Font& font = sim::LabelFont();
  sImageTextLayout layout;
  layout.lineHeight = font.height + sim::kLineGap;
  layout.charWidth = font.average_width;
  layout.labelWidth = sim::kLabelColumnChars * font.average_width;
  return layout;
}

// The horizontal place depends on the mode. Waveforms alone, 504 wide, start at (640 - 504) / 2 =
// 68. A picture 800 wide starts at -80 and so loses 80 columns on each side. Without setup
// information textLines is ignored and the image is exactly as high as the capture.
sImageGeometry ScreenImageGeometry(int32_t captureWidth, int32_t captureHeight, bool waveformsOnly,
                                   bool setupInformation, int32_t textLines, int32_t lineHeight) {
  sImageGeometry g;
  if (!setupInformation) textLines = 0;
  // With a capture 480 high, a line height of 16 and 10 text lines, the height is 480 + 16 * 14 =
  // 704. The picture starts at 48 and the text at 48 + 480 + 16 = 544, so the last line ends
  // exactly at 704. The header line count must therefore stay one more than the lines above the
  // picture.
  g.height = setupInformation ? captureHeight + lineHeight * (textLines + sim::kHeaderLines)
                              : captureHeight;
  g.pictureY = setupInformation ? sim::kPictureTopLines * lineHeight : 0;
  // A narrower waveform area alone is centred; anything up to 640 wide starts at the left, a
  // wider picture is centred and cut on both sides.
  g.pictureX = waveformsOnly && !setupInformation
                   ? (kScreenImageWidth - captureWidth) / 2
                   : (kScreenImageWidth - std::max(captureWidth, kScreenImageWidth)) / 2;
  g.textY = g.pictureY + captureHeight + lineHeight;
  return g;
}

// A run of CR and LF characters counts as one separator, so "\r\n" and blank lines inside the text
// add no empty entries. A text that begins with a line break does give one empty first line. Lines
// beyond kMaxImageTextLines are dropped.
std::vector<std::string> SplitImageTextLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size() && static_cast<int32_t>(lines.size()) < kMaxImageTextLines) {
    size_t end = at;
    while (end < text.size() && text[end] != '\r' && text[end] != '\n') ++end;
    // The rest of an overlong line is dropped, not wrapped, because `at` moves on to the real end
    // of the line.
    lines.emplace_back(text.substr(at, std::min(end - at, kMaxImageTextChars)));
    at = end;
    while (at < text.size() && (text[at] == '\r' || text[at] == '\n')) ++at;
  }
  return lines;
}

// Splits at the first '&', so "CH1&2 V" gives "CH1" and "2 V", and any later '&' stays in the
// value. Without one the whole line is the value and the label is cleared. A line that starts with
// '&' still counts as labelled, with an empty label.
bool SplitLabelValue(std::string_view line, std::string* label, std::string* value) {
  const size_t amp = line.find('&');
  if (amp == std::string_view::npos) {
    label->clear();
    *value = std::string(line);
    return false;
  }
  *label = std::string(line.substr(0, amp));
  *value = std::string(line.substr(amp + 1));
  return true;
}

std::string ScreenImageHeader(const sTimeStamp& when) {
  // The clamp keeps the month table index within 0 to 11. The year is counted from 1960, so a
  // stored 40 prints as 2000.
  const int32_t month = std::clamp<int32_t>(when.month, 1, 12);
  char text[64];
  std::snprintf(text, sizeof text, "Saved:  %.2d %s %.4d  %02d:%02d:%02d", when.day,
                sim::kMonths[month - 1], sim::kBaseYear + when.years, when.hours, when.minutes,
                when.seconds);
  return text;
}

// The number goes in front of the last dot: "Screen.bmp" with 7 gives "Screen007.bmp". Three
// digits are a minimum, so 1000 is written in full. A dot as the very first character does not
// start an extension, and without an extension the number goes at the end.
std::string NumberedFileName(std::string_view path, int32_t number) {
  const size_t dot = path.rfind('.');
  const bool split = dot != std::string_view::npos && dot > 0;
  const std::string_view stem = split ? path.substr(0, dot) : path;
  const std::string_view extension = split ? path.substr(dot) : std::string_view();
  char digits[16];
  std::snprintf(digits, sizeof digits, "%03d", number);
  return std::string(stem) + digits + std::string(extension);
}

std::string FileNamePart(std::string_view path) {
  const size_t slash = path.rfind('\\');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Any code not listed, including 0 when an export fails without setting one, is reported with the
// disk-full message.
int32_t ExportFailureMessage(DWORD lastError) {
  switch (lastError) {
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_NOT_READY: return sim::kNoDiskMessage;
    case ERROR_WRITE_PROTECT: return sim::kWriteProtectedMessage;
    case ERROR_ACCESS_DENIED: return sim::kReadOnlyMessage;
    case ERROR_UNSUPPORTED_TYPE:
    case ERROR_INVALID_PARAMETER: return sim::kUnknownFormatMessage;
    default: return sim::kDiskFullMessage;
  }
}

void DrawImageText(gfx::Canvas& dc, int32_t x, int32_t y, const std::vector<std::string>& lines,
                   int32_t first, int32_t count, const sImageTextLayout& layout) {
  bool small = false;
  count = std::min<int32_t>(count, static_cast<int32_t>(lines.size()));
  for (int32_t i = std::max(first, 0); i < count; ++i) {
    std::string label, value;
    const bool hasLabel = SplitLabelValue(lines[static_cast<size_t>(i)], &label, &value);
    // Small print lasts until the next labelled line. Lines without a label belong to the heading
    // above them and stay small.
    if (small && hasLabel) {
      dc.SelectFont(sim::LabelFont());
      dc.SetTextCharacterExtra(sim::kTextCharacterExtra);
      small = false;
    }
    // Drawn before the heading test, so a heading itself appears in the label font while a value
    // on the same line is already small.
    if (hasLabel) sim::DrawTextAt(dc, x, y, label);
    // The heading may stand anywhere in the label. An unlabelled line has an empty label and
    // cannot match.
    if (!small) {
      for (const char* heading : sim::kSmallFontHeadings)
        if (label.find(heading) != std::string::npos) {
          dc.SelectFont(sim::SmallFont());
          dc.SetTextCharacterExtra(0);
          small = true;
          break;
        }
    }
    if (!value.empty()) {
      // Small values move left of the normal value column. With a character width of 7 the column
      // is at 22 * 7 = 154 and the shift is 16, so they start at x + 138.
      const int32_t shift = small ? 2 * layout.charWidth + 2 : 0;
      sim::DrawTextAt(dc, x + layout.labelWidth - shift, y, value);
    }
    // Advances for empty lines too, which keeps the text within the height that
    // ScreenImageGeometry reserved per line.
    y += layout.lineHeight;
  }
}

// ---- neighbours

int32_t cScreenImageNeighbours::Option(int32_t id) { return GetControlRounded(kImageOptionGroup, id); }
void cScreenImageNeighbours::SetOption(int32_t id, int32_t value) {
  SetControlValueById(kImageOptionGroup, id, value, 0);
}
bool cScreenImageNeighbours::CaptureScreen(sCaptureContext& context, bool waveformsOnly) {
  // The last argument keeps whatever windows show over the grid; only background and key-coloured
  // pixels take waveform colours.
  return CaptureScreenWithWaveforms(context, waveformsOnly ? 1 : 0, 0);
}
std::string cScreenImageNeighbours::SetupInformation() {
  // The scales of every signal on screen, a "label&value" line each under the heading's.
  BuildSetupSummary(0);
  // Fetched after the summary is built, so its rows hold the current settings. Without a panel the
  // loop adds nothing and the result panels still follow.
  const sTextWin* panel = EnsureSetupSummaryPanel();
  std::string text;
  // One more than the summary's line count, for the heading row.
  const int32_t rows = GetSetupSummaryLineCount() + 1;
  for (int32_t r = 0; panel && r < rows && r < panel->Rows(); ++r) {
    const std::string row = panel->RowText(r);
    const size_t cut = std::min(row.size(), sim::kSummaryLabelColumns);
    // The '&' put between the two columns is what SplitLabelValue later splits at. A row with no
    // value still gets one and so counts as labelled.
    text += sim::Trimmed(row.substr(0, cut)) + "&" + sim::Trimmed(row.substr(cut)) + "\n";
  }
  // Then the shown result panels.
  AppendTabPanelText(text);
  return text;
}
void cScreenImageNeighbours::BeginCaptureColors() { ViewNeighbours().BeginCaptureColors(); }
void cScreenImageNeighbours::EndCaptureColors() { ViewNeighbours().EndCaptureColors(); }

cScreenImageNeighbours& ScreenImageNeighbours() { return *sim::Installed(); }
void InstallScreenImageNeighbours(std::unique_ptr<cScreenImageNeighbours> impl) {
  // Null brings back the defaults. The previous object is destroyed here, so references obtained
  // from ScreenImageNeighbours earlier must not be used any more.
  sim::Installed() = impl ? std::move(impl) : std::make_unique<cScreenImageNeighbours>();
}

// ---- capture, composition and export

CScopeBitmap& ScreenCaptureBitmap() {
  static CScopeBitmap bitmap;
  return bitmap;
}

bool CaptureScreenImage(CScopeBitmap& bitmap, bool waveformsOnly, bool invert) {
  cScreenImageNeighbours& n = ScreenImageNeighbours();
  if (invert) n.BeginCaptureColors();
  sCaptureContext context;
  const bool captured = n.CaptureScreen(context, waveformsOnly);
  // Ends the capture colours before the result is tested, so a failed capture does not leave them
  // switched on.
  if (invert) n.EndCaptureColors();
  if (!captured || context.width <= 0 || context.height <= 0) return false;
  // The bitmap takes rows of whole 16-bit words.
  const size_t in = static_cast<size_t>(context.width) * 3;
  // Rounds the row up to an even byte count. A width of 501 needs 1503 bytes and gets 1504, the
  // last one zero; a width of 640 needs 1920 and gets no padding. Rows are copied one by one
  // because the capture has no padding.
  const size_t out = (in + 1) & ~static_cast<size_t>(1);
  std::vector<uint8_t> rows(out * static_cast<size_t>(context.height), 0);
  for (int32_t y = 0; y < context.height; ++y)
    std::copy_n(context.pixels.data() + in * static_cast<size_t>(y), in, rows.data() + out * static_cast<size_t>(y));
  if (!bitmap.CreateFromBits(context.width, context.height, 1, 24, rows.data())) return false;
  bitmap.SetCaptured(true);
  return true;
}

// Null setupLines means a picture without text. An empty list is different: it still gives the
// header and the space around the picture.
bool ComposeScreenImage(const CScopeBitmap& capture, bool waveformsOnly,
                        const std::vector<std::string>* setupLines, const sTimeStamp& when,
                        CScopeBitmap* image) {
  const gfx::Surface* picture = capture.Pixels();
  if (!picture || !image) return false;
  const sImageTextLayout layout = ScreenImageTextLayout();
  const bool withSetup = setupLines != nullptr;
  const int32_t lines = withSetup ? static_cast<int32_t>(setupLines->size()) : 0;
  const sImageGeometry g = ScreenImageGeometry(picture->Width(), picture->Height(), waveformsOnly,
                                               withSetup, lines, layout.lineHeight);
  std::unique_ptr<gfx::Surface> surface = gfx::Surface::CreateFilled(g.width, g.height, sim::kImageWhite);
  if (!surface) return false;
  gfx::Canvas dc(*surface);
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(sim::kImageText);
  dc.SelectFont(sim::LabelFont());
  dc.SetTextCharacterExtra(sim::kTextCharacterExtra);
  if (withSetup) {
    const std::string header = ScreenImageHeader(when);
    // Each character is drawn with one extra pixel of spacing, which PlainWidth leaves out, so the
    // character count is added. This holds only while kTextCharacterExtra is 1. A header of 30
    // characters and 210 pixels counts as 240 and starts at x = 200.
    const int32_t width = sim::PlainWidth(sim::LabelFont(), header) + static_cast<int32_t>(header.size());
    sim::DrawTextAt(dc, (kScreenImageWidth - width) / 2, layout.lineHeight, header);
  }
  // Drawing copies the pixels; the capture itself stays as it is.
  const_cast<CScopeBitmap&>(capture).Draw(dc, g.pictureX, g.pictureY);
  // Relies on the label font and spacing selected above, which are the state DrawImageText starts
  // from.
  if (withSetup) DrawImageText(dc, g.pictureX, g.textY, *setupLines, 0, lines, layout);
  // The finished surface passes into the image, so the canvas must not draw on it after this.
  return image->AdoptScreenImage(std::move(surface));
}

int32_t WriteScreenImage(const std::string& path, int32_t format, int32_t compressed,
                         bool waveformsOnly, bool setupInformation, bool showMessages) {
  cScreenImageNeighbours& n = ScreenImageNeighbours();
  std::vector<std::string> lines;
  if (setupInformation) lines = SplitImageTextLines(n.SetupInformation());
  sTimeStamp when{};
  n.GetTime(when);
  if (setupInformation && showMessages) ShowProgressMessage(sim::kSavingProgress, sim::kShowProgress);
  CScopeBitmap image;
  int32_t failure = 0;
  if (!ComposeScreenImage(ScreenCaptureBitmap(), waveformsOnly, setupInformation ? &lines : nullptr,
                          when, &image)) {
    failure = sim::kDiskFullMessage;
  } else {
    // Cleared first so that an error code left by an earlier call is not taken for the export's.
    // GetLastError is read straight after Export for the same reason.
    plat::SetLastError(0);
    if (image.Export(path, format, compressed, false) == 0) failure = ExportFailureMessage(plat::GetLastError());
  }
  if (showMessages) {
    ShowProgressMessage(sim::kSavingProgress, sim::kRemoveProgress);
    if (failure == 0) {
      ShowUserMessageWith(sim::kSavedMessage, FileNamePart(path).c_str(), sim::kTimedSlot);
    } else {
      ShowUserMessage(0);
      ShowUserMessage(failure);
    }
  }
  return failure;
}

// Captures first and writes only if that worked, so a failed capture creates no file. It returns
// the same number as a full disk does.
int32_t SaveScreenImage(const std::string& path, int32_t format, int32_t compressed,
                        bool waveformsOnly, bool invert, bool setupInformation, bool showMessages) {
  if (!CaptureScreenImage(ScreenCaptureBitmap(), waveformsOnly, invert)) {
    // Nothing captured: the export has nothing to write.
    if (showMessages) ShowUserMessage(sim::kDiskFullMessage);
    return sim::kDiskFullMessage;
  }
  return WriteScreenImage(path, format, compressed, waveformsOnly, setupInformation, showMessages);
}

namespace screen_image {

struct sImageOptions {
  bool waveformsOnly, invert, setupInformation;
  int32_t format, compressed;
};

// The struct is filled by position, so the values here must keep the order of its members. The
// options are read together once, and one save then uses the same set for capture and export.
sImageOptions ReadOptions() {
  cScreenImageNeighbours& n = ScreenImageNeighbours();
  return {n.Option(kWaveformsOnlyId) != 0, n.Option(kInvertColoursId) != 0,
          n.Option(kSetupInformationId) != 0, n.Option(kImageFormatId), n.Option(kCompressedId)};
}

int32_t CaptureAndWrite(const std::string& path, const sImageOptions& o) {
  CaptureScreenImage(ScreenCaptureBitmap(), o.waveformsOnly, o.invert);
  return WriteScreenImage(path, o.format, o.compressed, o.waveformsOnly, o.setupInformation, true);
}

}  // namespace screen_image

int32_t SaveNumberedScreenImage() {
  const sim::sImageOptions o = sim::ReadOptions();
  cScreenImageNeighbours& n = ScreenImageNeighbours();
  const int32_t number = n.Option(kScreenCounterId);
  const int32_t result = sim::CaptureAndWrite(NumberedFileName(QuickKeyScreenPath(), number), o);
  // The file just written used the old number; the next one is stored after the write, whatever
  // its result. Past kLastFileNumber the counter starts again at 1, not 0.
  n.SetOption(kScreenCounterId, number + 1 > kLastFileNumber ? 1 : number + 1);
  return result;
}

int32_t SaveScreenWithOptions() { return sim::CaptureAndWrite(SaveScreenPath(), sim::ReadOptions()); }

std::string SaveScreenPath() {
  const std::string stored = StoredFileDlgPath(kSaveScreenPathValue);
  // An empty stored path selects the default file, so a save has a name before the user has chosen
  // one.
  return stored.empty() ? sim::kDefaultScreenPath : stored;
}
std::string QuickKeyScreenPath() { return QuickKeyFileName(kQuickScreen); }
void SetSaveScreenPath(const std::string& path) { StoreFileDlgPath(kSaveScreenPathValue, path); }
void SetQuickKeyScreenPath(const std::string& path) { StoreQuickKeyFileName(kQuickScreen, path); }
