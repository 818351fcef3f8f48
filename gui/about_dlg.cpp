/*
 * Shows the instrument's identity and state as rows of text and lets the user enter a new serial
 * number. The constructor sets the template and binds the controls; a change notice with no
 * control then leads to FillFields, which reads the global instrument objects and the platform and
 * writes every value row. The about_text functions turn raw values into text and keep no state. A
 * missing manager, board or log gives a fallback text or value, so the page can be filled without
 * them. A new serial number goes from the alpha pad to the instrument info and from there back to
 * its field.
 */
#include "gui/about_dlg.h"

#include <cstdio>
#include <string>

#include "acquisition/acq_if.h"
#include "calibration/cal_mgr.h"
#include "calibration/selftest/selftest_log.h"
#include "core/date_text.h"
#include "core/instrument_info.h"
#include "core/number_format.h"
#include "settings/settings_bracket.h"
#include "core/time_stamp.h"
#include "gui/alpha_pad.h"
#include "gui/dlg_mgr.h"
#include "platform/os/sysinfo.h"
#include "platform/os/vfs.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/paint.h"
#include "platform/ui/window.h"

namespace about_dlg {

constexpr int32_t kHelpId = 32300;
constexpr const char* kCaption = "About Lumetra";
constexpr const char* kUnreleased = " (UNRELEASED SOFTWARE)";
constexpr const char* kSerialPrompt = "Enter new serial number (%d characters max)";
constexpr const char* kNoDisk = "No disk present";
constexpr const char* kNotRun = "Not run";
constexpr const char* kInvalidDate = "Invalid date/time";
constexpr const char* kCalibrated = "Calibrated";
constexpr const char* kNotCalibrated = "Not Calibrated";
constexpr const char* kHardDisk = "C:\\";
constexpr const char* kFloppyDisk = "a:\\";
// The dialog's default place.
constexpr int32_t kDefaultX = 50, kDefaultY = 23;
// A byte count is divided by this while it is larger.
constexpr double kBinaryStep = 1024.0;
constexpr double kDecimalStep = 1000.0;
constexpr int kSizeDigits = 4, kTemperatureDigits = 3;
constexpr int kPlainStyle = 0, kTemperatureStyle = 2;
// The glyphs of the dialog font: the degree sign and the operating system's mark.
constexpr char kDegreeGlyph = static_cast<char>(0x99);
constexpr char kSystemGlyph = static_cast<char>(0xED);
// The temperature shown without a board.
constexpr double kRoomTemperature = 25.0;
// The self-test status of a run under way.
constexpr int32_t kSelfTestRunning = 5;

// Each label block is one static text of several lines, and the value fields lie over its right
// part, 8 units apart to match the lines. The configuration block starts at y 47 with its heading,
// so its first value sits at 56 and the next at 64. A line added to a block therefore needs the
// rows below it moved. Texts such as "SW Rev" are placeholders that FillFields replaces.
ui::DialogTemplate AboutTemplate() {
  using Dlg = CAboutDlg;
  constexpr DWORD v = WS_VISIBLE;
  constexpr DWORD kButton = WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW;
  constexpr int16_t kValueX = 103, kValueWidth = 77, kRow = 8;
  ui::DialogTemplate t;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
  t.x = 18;
  t.y = 22;
  t.cx = 205;
  t.cy = 250;
  t.caption = kCaption;
  t.items = {
      {WC_STATIC, "Model Number:\nSerial  Number:", Dlg::kIdentityLabelsId, v, 0, 34, 7, 58, 18},
      {WC_STATIC, "", Dlg::kModelId, v, 0, 94, 7, 31, 8},
      {WC_STATIC, "", Dlg::kSerialId, v, 0, 94, 15, 45, 8},
      {WC_BUTTON, "Change Serial Number...", Dlg::kChangeSerialId, kButton, 0, 5, 28, 84, 14},
      {WC_STATIC,
       "SYSTEM CONFIGURATION\n     Software Revision:\n     Firmware Revision:\n     Hard Disk Free "
       "Space:\n     Floppy Disk Free Space:\n     System Memory:\n     Operating System:",
       Dlg::kConfigurationLabelsId, v, 0, 7, 47, 192, 66},
      {WC_STATIC, "SW Rev", Dlg::kSoftwareId, v, 0, kValueX, 56, kValueWidth, kRow},
      {WC_STATIC, "FW Rev", Dlg::kFirmwareId, v, 0, kValueX, 64, kValueWidth, kRow},
      {WC_STATIC, "HardDisk", Dlg::kHardDiskId, v, 0, kValueX, 72, kValueWidth, kRow},
      {WC_STATIC, "Flopper Space", Dlg::kFloppyId, v, 0, kValueX, 80, kValueWidth, kRow},
      {WC_STATIC, "Phys Memory", Dlg::kMemoryId, v, 0, kValueX, 88, kValueWidth, kRow},
      {WC_STATIC, "Op Sys", Dlg::kSystemId, v, 0, kValueX, 96, 90, kRow},
      {WC_STATIC,
       "CURRENT STATUS\n     Date / Time:\n     Internal Temp:\n     Calibration Status:\n     "
       "Calibration Date:\n     Self Test Status:\n     Self Test Date:",
       Dlg::kStatusLabelsId, v, 0, 7, 153, 192, 58},
      {WC_STATIC, "Date Time", Dlg::kDateTimeId, v, 0, kValueX, 162, kValueWidth, kRow},
      {WC_STATIC, "Temp", Dlg::kTemperatureId, v, 0, kValueX, 170, kValueWidth, kRow},
      {WC_STATIC, "Cal Status", Dlg::kCalStatusId, v, 0, kValueX, 178, kValueWidth, kRow},
      {WC_STATIC, "Cal Date", Dlg::kCalDateId, v, 0, kValueX, 186, kValueWidth, kRow},
      {WC_STATIC, "Self Test Status", Dlg::kSelfTestStatusId, v, 0, kValueX, 194, kValueWidth, kRow},
      {WC_STATIC, "Selftest Date", Dlg::kSelfTestDateId, v, 0, kValueX, 202, kValueWidth, kRow},
      {WC_STATIC,
       "For product assistance and support see Technical\nSupport in the Help Contents Page.",
       Dlg::kSupportId, v, 0, 7, 214, 192, 20},
      {WC_BUTTON, "Close", IDOK, kButton | BS_DEFPUSHBUTTON, 0, 159, 2, 41, 14},
      {WC_BUTTON, "Help", kHelpId, kButton, 0, 159, 18, 41, 14},
  };
  return t;
}

// The static texts bound as titles, in the template's order.
constexpr int32_t kTitleIds[] = {
    CAboutDlg::kIdentityLabelsId, CAboutDlg::kModelId,        CAboutDlg::kSerialId,
    CAboutDlg::kConfigurationLabelsId, CAboutDlg::kSoftwareId, CAboutDlg::kFirmwareId,
    CAboutDlg::kHardDiskId,        CAboutDlg::kFloppyId,       CAboutDlg::kMemoryId,
    CAboutDlg::kSystemId,          CAboutDlg::kStatusLabelsId, CAboutDlg::kDateTimeId,
    CAboutDlg::kTemperatureId,     CAboutDlg::kCalStatusId,    CAboutDlg::kCalDateId,
    CAboutDlg::kSelfTestStatusId,  CAboutDlg::kSelfTestDateId, CAboutDlg::kSupportId,
};

// Date, a blank and the time of a stamp.
std::string StampText(const sTimeStamp& stamp) {
  char date[32], time[16];
  FormatDate(stamp, date, sizeof date, true, ' ');
  FormatTimeHms(stamp, time, sizeof time);
  return std::string(date) + " " + time;
}

// Both drives come through here, so a failed query reads "No disk present" for the hard disk as
// well as for the floppy.
std::string FreeSpaceText(const char* drive) {
  plat::vfs::FreeSpace space;
  if (!plat::vfs::GetDiskFreeSpace(drive, space)) return kNoDisk;
  return about_text::DiskSpace(static_cast<double>(space.freeToCaller));
}

// Without a calibration manager the answer is "Not Calibrated", the same as when some calibration
// has not passed.
std::string CalStatusText() {
  return g_pCalMgr && g_pCalMgr->AllCalsPassed() ? kCalibrated : kNotCalibrated;
}

std::string CalDateText() {
  if (!g_pCalMgr) return kInvalidDate;
  // Zeroed first, so that the text does not come from uninitialised memory should the call leave
  // the stamp alone.
  sTimeStamp stamp{};
  g_pCalMgr->GetCalDate(&stamp);
  return StampText(stamp);
}

}  // namespace about_dlg

// ---- texts

std::string about_text::DiskSpace(double bytes) {
  using namespace about_dlg;
  int divisions = 0;
  // The comparison is strict, so a value of exactly 1024 is not divided again: 1 048 576 becomes
  // 1024 after one step and stays there, which then counts as 1 024 000. Zero skips the loop.
  while (bytes > kBinaryStep) {
    bytes /= kBinaryStep;
    ++divisions;
  }
  // The formatter works in steps of 1000, so each division by 1024 is paid back with 1000 to bring
  // out the matching prefix. For 5 368 709 120 bytes, three divisions leave 5 and the result is 5
  // 000 000 000, shown as giga.
  for (int k = 0; k < divisions; ++k) bytes *= kDecimalStep;
  char text[kNumberTextSize];
  FormatEngineering(bytes, text, sizeof text, kSizeDigits, 1.0, kPlainStyle);
  return std::string(text) + "B";
}

std::string about_text::Memory(double bytes) {
  char text[kNumberTextSize];
  // The count goes in undivided, so 268 435 456 bytes read as 268.4 million and not as 256 binary
  // units. A float holds about seven digits, enough for the four shown.
  FormatEngineeringFloat(static_cast<float>(bytes), text, sizeof text, about_dlg::kSizeDigits,
                         1.0f, about_dlg::kPlainStyle);
  return std::string(text) + "B";
}

std::string about_text::Temperature(double celsius) {
  char text[kNumberTextSize];
  FormatEngineeringFloat(static_cast<float>(celsius), text, sizeof text,
                         about_dlg::kTemperatureDigits, 1.0f, about_dlg::kTemperatureStyle);
  return std::string(text) + " " + about_dlg::kDegreeGlyph + "C";
}

std::string about_text::OperatingSystem(int32_t versionClass) {
  static const char* const kNames[] = {" Unknown", " 95", " 98", " ME", " NT", " 2000", " XP"};
  const int32_t count = static_cast<int32_t>(sizeof kNames / sizeof kNames[0]);
  // Class 0, negative classes and those past the table's end all give " Unknown"; class 5 gives "
  // 2000". The bound comes from the table's size, so a name added at the end is picked up. The
  // names start with a blank because the glyph stands directly before them.
  const char* name = versionClass > 0 && versionClass < count ? kNames[versionClass] : kNames[0];
  return std::string("Microsoft Windows") + about_dlg::kSystemGlyph + name;
}

// Code 4 has no text of its own and falls to the default with every other unlisted code. The
// results are string literals, so the caller never frees them.
const char* about_text::SelfTestStatus(int32_t code) {
  switch (code) {
    case 0: return "Failed";
    case 1: return "Passed";
    case 2: return "Warning";
    case 3: return "Canceled";
    case about_dlg::kSelfTestRunning: return "Executing";
    default: return "No SelfTest Data";
  }
}

// ---- the dialog

CAboutDlg::CAboutDlg() : CScopeDlg(kAboutDialogId, HWND()) {
  using namespace about_dlg;
  SetTemplate(AboutTemplate());
  SetDefaultPosition(kDefaultX, kDefaultY);
  // Holds up to kTitles titles, the button and a zeroed closing row. The 18 ids now in kTitleIds
  // leave two titles_ unbound; more than kTitles ids would run past both arrays.
  sDlgCtrlEntry rows[kTitles + 2] = {};
  int32_t n = 0;
  // One index walks both lists, so the first id is bound to titles_[0], the second to titles_[1],
  // and so on.
  for (int32_t id : kTitleIds) rows[n] = {&titles_[n], id, 0}, ++n;
  rows[n++] = {&changeSerial_, kChangeSerialId, 1};
  rows[n] = {};
  SetControlTable(rows);
}

BOOL CAboutDlg::OnInitDialog() {
  CScopeDlg::OnInitDialog();  // fills the fields
  // The caption is replaced as a whole, so it is built again from kCaption with the suffix added.
  if (!IsReleaseRevision())
    ui::SetWindowText(Hwnd(), (std::string(about_dlg::kCaption) + about_dlg::kUnreleased).c_str());
  // The page is nearly the screen's height: it stays wholly on it.
  KeepOnScreen();
  return TRUE;
}

// A null control asks for the whole page to be filled. A change of a single control needs nothing
// here, as the values do not depend on one another.
void CAboutDlg::OnControlChanged(CScopeCtrl* changed) {
  if (!changed) FillFields();
}

void CAboutDlg::FillFields() {
  using namespace about_dlg;
  HWND h = Hwnd();
  // Without a window there are no fields to write, and the commit at the end is skipped too.
  if (!h) return;
  auto set = [h](int32_t id, const std::string& text) { ui::SetDlgItemText(h, id, text.c_str()); };
  set(kModelId, g_InstrumentInfo.GetModelName(false));
  set(kSerialId, g_InstrumentInfo.GetSerialNumber());
  sTimeStamp now;
  GetTimeStamp(now);
  set(kDateTimeId, StampText(now));
  set(kTemperatureId, about_text::Temperature(g_pHwObj ? g_pHwObj->ReadTemperature() : kRoomTemperature));
  set(kCalStatusId, CalStatusText());
  set(kCalDateId, CalDateText());
  int32_t code = 0;
  std::string date, name;
  cSelfTestLog* log = CurrentSelfTestLog();
  // Status and date come from the same log entry, so the two rows change together: with no log, or
  // none with a status, they read "Not run" and "Invalid date/time". The name is fetched because
  // the call hands it out, but it is not shown.
  if (log && log->GetStatus(&code, &date, &name)) {
    set(kSelfTestDateId, date);
    set(kSelfTestStatusId, about_text::SelfTestStatus(code));
  } else {
    set(kSelfTestStatusId, kNotRun);
    set(kSelfTestDateId, kInvalidDate);
  }
  set(kSoftwareId, GetSoftwareRevision());
  char hex[16];
  // Without an acquisition interface the revision is formatted as 0, which still replaces the
  // template's placeholder.
  FormatHex8(g_pAcqIF ? g_pAcqIF->GetFirmwareRevision() : 0, hex, sizeof hex);
  set(kFirmwareId, std::string("0x") + hex);
  set(kHardDiskId, FreeSpaceText(kHardDisk));
  set(kFloppyId, FreeSpaceText(kFloppyDisk));
  set(kMemoryId, about_text::Memory(static_cast<double>(plat::sysinfo::TotalPhysicalMemory())));
  set(kSystemId, about_text::OperatingSystem(GetWindowsVersion()));
  CommitSettingChange(1);
}

void CAboutDlg::OnStdButton(CScopeButton* button, int32_t id) {
  // The serial number button is handled here and goes no further; every other button is left to
  // the base class.
  if (id == kChangeSerialId) return ChangeSerialNumber();
  CScopeDlg::OnStdButton(button, id);
}

void CAboutDlg::ChangeSerialNumber() {
  char prompt[64];
  std::snprintf(prompt, sizeof prompt, about_dlg::kSerialPrompt, kSerialChars);
  // The pad is a dialog shared through the manager. It stays null if there is no manager or the
  // dialog is of another type; the entry then goes ahead without a rectangle being set.
  auto* pad = g_pDlgMgr ? dynamic_cast<CAlphaPad*>(g_pDlgMgr->GetDialog(kAlphaPadDialogId)) : nullptr;
  RECT mine{};
  if (Hwnd()) ui::GetWindowRect(Hwnd(), &mine);
  if (pad) pad->SetEntryRect(mine);
  // Ten characters and the terminator. The pad is passed this full size of 11, while the prompt
  // names the 10 that can be typed.
  char entry[kSerialChars + 1] = {};
  // A copy, so that the starting text stays as it is while the pad is open, whatever happens to
  // the stored number.
  const std::string current = g_InstrumentInfo.GetSerialNumber();
  const int32_t entered = AlphaPadEdit(entry, prompt, kSerialChars + 1, current.c_str(), 0,
                                       DialogId(), kAlphaPadDialogId);
  // The empty rectangle takes this page's place back out of the pad. It must come before the
  // return below, or a cancelled entry would leave the place set for the pad's next user.
  if (pad) pad->SetEntryRect(RECT{});
  // Any answer but 1 leaves the stored number as it was.
  if (entered != 1) return;
  g_InstrumentInfo.SaveSerialNumber(entry);
  // Looked up again, since the window may have gone while the pad was open; the number is saved
  // either way.
  if (Hwnd()) {
    // Read back from the instrument info and not taken from the entry, so the field shows what is
    // now stored.
    ui::SetDlgItemText(Hwnd(), kSerialId, g_InstrumentInfo.GetSerialNumber());
    ui::InvalidateRect(Hwnd(), nullptr, TRUE);
    ui::UpdateWindow(Hwnd());
  }
}

// Reads the window itself, so it gives the text on display and not a freshly worked out value.
std::string CAboutDlg::FieldText(int32_t id) const {
  return IsOpen() ? ui::GetDlgItemTextString(Hwnd(), id) : std::string();
}
