/*
 * Stages a software upgrade from disk to hard disk and offers a second dialog for upgrade
 * notifications. CUpgradeDlg moves through steps remembered in sState: the first press of the
 * start button prompts for the disk, the second runs Upgrade inside the button handler, and
 * success starts a timer whose message asks for the restart. Upgrade reports its own failures in
 * message boxes, after which the dialog closes. CUpgradeNotifyDlg ties its check buttons to the
 * presence of a network and starts the Internet settings applet.
 */
#include "gui/upgrade_dlgs.h"

#include <cstring>

#include "platform/os/cmdline.h"
#include "platform/os/file.h"
#include "platform/os/process.h"
#include "platform/os/sysinfo.h"
#include "platform/os/vfs.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/message.h"
#include "platform/ui/message_box.h"
#include "platform/ui/window.h"

namespace upgrade_dlgs {

constexpr const char* kTitle = "System Upgrade";
constexpr const char* kReady = "Lumetra is ready for upgrade.";
constexpr const char* kInsert = "Please insert upgrade CD in the drive,\r\nand then click Continue";
constexpr const char* kNotFound =
    "Upgrade files not found on the CD,\r\nplease verify that the upgrade CD is in the drive.";
constexpr const char* kInitFailure = "Upgrade initialization failure.";
constexpr const char* kWriteFailure = "Upgrade file write failure";
constexpr const char* kOpenFailure = "Failed to open upgrade file on CD.";
constexpr const char* kCopyFailure = "Failed to copy upgrade file from CD.";
constexpr const char* kRemoveDisk = "Please remove the CD from the drive.";
constexpr const char* kCopying = "Copying upgrade files.";
constexpr const char* kRestarting =
    "Lumetra will now restart to complete the upgrade process.\r\nIf the instrument does not reboot, please cycle power.";
constexpr const char* kRebootFailed = "Reboot failed, please cycle power";
constexpr const char* kHeaderCopy = "vantohdr.tmp";
constexpr const char* kInternetApplet =
    "C:\\windows\\rundll32.exe C:\\windows\\system32\\shell32.dll,Control_RunDLL "
    "C:\\windows\\system32\\inetcpl.cpl";
constexpr size_t kHeaderReadMax = 1024;
// Parents stand before children because CreateDirectory makes one level at a time. The last entry
// must stay equal to kUpgradeWorkFolder, where the files are written.
constexpr const char* kWorkLevels[] = {"c:\\scope", "c:\\scope\\upgrade", "c:\\scope\\upgrade\\scope",
                                       "c:\\scope\\upgrade\\scope\\temp"};

// Returns the button pressed; Upgrade looks at the answer just for the retry prompt.
int Box(const char* text, const char* title, UINT type) { return ui::MessageBox(HWND(), text, title, type); }

std::string InWork(const std::string& name) { return std::string(kUpgradeWorkFolder) + "\\" + name; }

// Every file of the work folder goes, read-only ones too.
void EmptyWorkFolder() {
  std::vector<plat::vfs::FindData> files;
  plat::vfs::FindAll(std::string(kUpgradeWorkFolder) + "\\*", files);
  for (const plat::vfs::FindData& f : files) {
    // Subfolders stay, and the entries "." and ".." are passed over here as well.
    if (f.attributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    // Windows refuses to delete a read-only file, so the attributes are reset first.
    plat::vfs::SetFileAttributes(InWork(f.name), FILE_ATTRIBUTE_NORMAL);
    plat::vfs::DeleteFile(InWork(f.name));
  }
}

// The buffer shrinks to the bytes really read, so its size tells UpgradeDataName whether the
// header is complete. A file of 10 bytes still returns true here and is turned down there; an
// empty file returns false.
bool ReadHeader(std::vector<uint8_t>* header) {
  plat::crt::File f;
  if (!f.Open(std::string(kUpgradeDrive) + kUpgradeHeaderName, "rb")) return false;
  header->assign(kHeaderReadMax, 0);
  header->resize(f.Read(header->data(), 1, header->size()));
  f.Close();
  return !header->empty();
}

// Success needs the create, the full write and the close. CREATE_ALWAYS replaces a file of the
// same name.
bool WriteWhole(const std::string& path, const uint8_t* bytes, size_t size) {
  plat::crt::File f;
  return f.Create(path, GENERIC_WRITE, CREATE_ALWAYS) && f.Write(bytes, 1, size) == size && f.Close();
}

// Copies in blocks; *written counts what reached the copy. False on a write failure.
bool CopyBlocks(plat::crt::File& from, plat::crt::File& to, uint64_t* written) {
  std::vector<uint8_t> block(kUpgradeBlockBytes);
  // A source of 40000 bytes goes in blocks of 16384, 16384 and 7232. A read of 0 ends the loop
  // whatever its cause, so a true result does not prove a whole copy; Upgrade compares the count
  // with the source's size for that.
  for (size_t got; (got = from.Read(block.data(), 1, block.size())) > 0;) {
    if (to.Write(block.data(), 1, got) != got) return false;
    *written += got;
  }
  return true;
}

}  // namespace upgrade_dlgs

namespace upd = upgrade_dlgs;

std::string UpgradeDataName(const std::vector<uint8_t>& header) {
  // The name field ends exactly at byte 52 (26 + 26), so this test must precede the strnlen below,
  // which may look at all 26 bytes.
  if (header.size() < kUpgradeHeaderBytes) return {};
  const auto* field = reinterpret_cast<const char*>(header.data() + kUpgradeNameOffset);
  const size_t length = strnlen(field, kUpgradeNameBytes);
  // A length of 26 means no NUL was found in the field, so the longest name taken has 25
  // characters.
  if (length == 0 || length == kUpgradeNameBytes) return {};
  const std::string name(field, length);
  // The name is joined to both the drive and the work folder, so a separator or colon would lead
  // out of them. The cast to unsigned char keeps characters from 0x80 up from counting as
  // negative, and so as control characters, where char is signed.
  for (char c : name)
    if (static_cast<unsigned char>(c) < 0x20 || c == '\\' || c == '/' || c == ':' || c == '*' || c == '?' ||
        c == '"' || c == '<' || c == '>' || c == '|')
      return {};
  // These two contain no forbidden character and pass the loop, but they name folders, not files.
  if (name == "." || name == "..") return {};
  return name;
}

// Lasts from OnInitDialog until the dialog ends. The header is kept here between reading it and
// writing its copy.
struct CUpgradeDlg::sState {
  bool firstPress = true;
  std::vector<uint8_t> header;
};

namespace upgrade_dlgs {

ui::DialogTemplate UpgradeTemplate() {
  const DWORD button = WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW;
  ui::DialogTemplate t;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
  t.cx = 220;
  t.cy = 90;
  t.caption = "Upgrade Software";
  t.items = {
      {WC_STATIC, "", CUpgradeDlg::kStatusId, WS_VISIBLE, 0, 8, 8, 204, 40},
      {WC_BUTTON, "Start Upgrade", CUpgradeDlg::kStartId, button, 0, 8, 68, 60, 14},
      {WC_BUTTON, "Close", IDOK, button | BS_DEFPUSHBUTTON, 0, 80, 68, 60, 14},
      {WC_BUTTON, "Help", 32300, button, 0, 152, 68, 60, 14},
  };
  return t;
}

// Each notification switch shares its row with the button for the same kind of check: y 8 for
// software, y 34 for hardware. BS_MULTILINE lets the line breaks in the switch texts take effect.
ui::DialogTemplate NotifyTemplate() {
  using Dlg = CUpgradeNotifyDlg;
  const DWORD field = WS_VISIBLE | WS_TABSTOP;
  const DWORD button = field | BS_OWNERDRAW;
  ui::DialogTemplate t;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
  t.cx = 230;
  t.cy = 110;
  t.caption = "Automatic Upgrade Notification";
  t.items = {
      {WC_BUTTON, "Notify me when new software\nis available during power up.", Dlg::kSoftwareNotifyId,
       field | BS_AUTOCHECKBOX | BS_MULTILINE, 0, 8, 8, 130, 20},
      {WC_BUTTON, "Nofity me when new hardware\nis available during power up.", Dlg::kHardwareNotifyId,
       field | BS_AUTOCHECKBOX | BS_MULTILINE, 0, 8, 34, 130, 20},
      {WC_BUTTON, "Check for new software now", Dlg::kCheckSoftwareId, button, 0, 144, 8, 80, 20},
      {WC_BUTTON, "Check for new hardware now", Dlg::kCheckHardwareId, button, 0, 144, 34, 80, 20},
      {WC_BUTTON, "Internet properties", Dlg::kInternetId, button, 0, 144, 60, 80, 14},
      {WC_BUTTON, "Close", IDOK, button | BS_DEFPUSHBUTTON, 0, 60, 88, 50, 14},
      {WC_BUTTON, "Help", 32300, button, 0, 120, 88, 50, 14},
  };
  return t;
}

}  // namespace upgrade_dlgs

CUpgradeDlg::CUpgradeDlg() : CScopeDlg(kUpgradeDialogId, HWND()) {
  SetTemplate(upd::UpgradeTemplate());
  const sDlgCtrlEntry rows[] = {{&start_, kStartId, 1}, {}};
  SetControlTable(rows);
}

// Defined here, not in the header, because unique_ptr can delete an sState only where that type is
// complete.
CUpgradeDlg::~CUpgradeDlg() = default;

BOOL CUpgradeDlg::OnInitDialog() {
  const BOOL result = CScopeDlg::OnInitDialog();
  if (!state_) state_ = std::make_unique<sState>();
  // Every opening starts again at the first press. The button's enabling and caption are reset
  // too, since an earlier run may have left it disabled and reading "Continue".
  state_->firstPress = true;
  ui::EnableWindow(ui::GetDlgItem(Hwnd(), kStartId), TRUE);
  ui::SetDlgItemText(Hwnd(), kStartId, "Start Upgrade");
  SetStatus(upd::kReady);
  return result;
}

void CUpgradeDlg::SetStatus(const char* text) { ui::SetDlgItemText(Hwnd(), kStatusId, text); }
std::string CUpgradeDlg::StatusText() const { return ui::GetDlgItemTextString(Hwnd(), kStatusId); }

void CUpgradeDlg::OnStdButton(CScopeButton* button, int32_t id) {
  if (id != kStartId) {
    CScopeDlg::OnStdButton(button, id);
    return;
  }
  // The state is made on demand, so a press also works when OnInitDialog has not made one or an
  // end has dropped it.
  if (!state_) state_ = std::make_unique<sState>();
  if (state_->firstPress) {
    state_->firstPress = false;
    ui::SetDlgItemText(Hwnd(), kStartId, "Continue");
    SetStatus(upd::kInsert);
    return;
  }
  // A further press during the copy must not start a second one. After a success the button stays
  // disabled until the dialog is initialised again.
  ui::EnableWindow(ui::GetDlgItem(Hwnd(), kStartId), FALSE);
  SetStatus("");
  // After a success the dialog stays open, because its window has to receive the restart timer's
  // message.
  if (!Upgrade()) CloseSelf();
}

bool CUpgradeDlg::Upgrade() {
  // The header, until it is there or the user gives up.
  std::string name;
  // A missing header and one without a usable name both leave the name empty and lead to the same
  // prompt. OK reads the disk again, and Cancel leaves before anything on the hard disk has been
  // touched.
  for (;;) {
    if (upd::ReadHeader(&state_->header)) name = UpgradeDataName(state_->header);
    if (!name.empty()) break;
    if (upd::Box(upd::kNotFound, upd::kTitle, MB_OKCANCEL) == IDCANCEL) return false;
  }
  // The work folder, emptied, with the header's copy and the data file's.
  for (const char* level : upd::kWorkLevels) plat::vfs::CreateDirectory(level);
  // Must run before the new files are created, since it would delete them as well.
  upd::EmptyWorkFolder();
  plat::crt::File to;
  // The header goes out under a temporary name, cut to its first 52 bytes. At least that many are
  // present, because a shorter header gives no name and does not leave the loop above.
  if (!upd::WriteWhole(upd::InWork(upd::kHeaderCopy), state_->header.data(), kUpgradeHeaderBytes) ||
      !to.Create(upd::InWork(name), GENERIC_WRITE, CREATE_ALWAYS)) {
    upd::Box(upd::kInitFailure, upd::kTitle, MB_OK);
    upd::EmptyWorkFolder();
    return false;
  }
  // The loader: a disk without one is passed over; a copy that fails only warns.
  {
    plat::crt::File loader, copy;
    uint64_t written = 0;
    if (loader.Open(std::string(kUpgradeDrive) + kUpgradeLoaderName, "rb")) {
      // This folder lies outside the work folder, so a loader copied here stays even when a later
      // step fails and the work folder is emptied.
      plat::vfs::CreateDirectories("c:\\scope\\bin");
      if (!copy.Create(kUpgradeLoaderCopy, GENERIC_WRITE, CREATE_ALWAYS) || !upd::CopyBlocks(loader, copy, &written))
        upd::Box(upd::kWriteFailure, upd::kTitle, MB_OKCANCEL);
    }
  }
  const std::string source = std::string(kUpgradeDrive) + name;
  plat::crt::File from;
  if (!from.Open(source, "rb")) {
    // Closed first, because Windows may refuse to delete a file that is still open.
    to.Close();
    upd::Box(upd::kOpenFailure, upd::kTitle, MB_OK);
    upd::EmptyWorkFolder();
    return false;
  }
  SetStatus(upd::kCopying);
  uint64_t written = 0;
  const bool copied = upd::CopyBlocks(from, to, &written);
  from.Close();
  // Closed whatever the copy's outcome, so that EmptyWorkFolder can delete the file. The result is
  // kept because a failed close counts as a failed write.
  const bool closed = to.Close();
  plat::vfs::FileInfo info{};
  // A read that ended early leaves a short copy: that is a failure too.
  const bool whole = plat::vfs::GetFileInfo(source, info) && info.size == written;
  if (!copied || !closed || !whole) {
    // A write failure shows this box and then the general one; a copy that is merely short shows
    // only the second.
    if (!copied || !closed) upd::Box(upd::kWriteFailure, upd::kTitle, MB_OKCANCEL);
    upd::Box(upd::kCopyFailure, upd::kTitle, MB_OK);
    upd::EmptyWorkFolder();
    return false;
  }
  // The header gets its final name only once the data file is complete, so a copy cut off halfway
  // still has its header under the temporary name.
  plat::vfs::MoveFile(upd::InWork(upd::kHeaderCopy), upd::InWork(kUpgradeHeaderName), true);
  upd::Box(upd::kRemoveDisk, "", MB_OK);
  SetStatus(upd::kRestarting);
  // Starts after the user has answered the box about the disk. The delay of 2000 ms leaves the
  // restart text on the screen before the shutdown is requested.
  ui::SetTimer(Hwnd(), kRestartTimer, kUpgradeRestartDelayMs, nullptr);
  return true;
}

bool CUpgradeDlg::OnDialogMessage(UINT msg, WPARAM wParam, LPARAM, LRESULT* result) {
  if (msg != WM_TIMER || wParam != kRestartTimer) return false;
  // A window timer repeats until it is killed. It goes first because the failure box runs its own
  // message loop, where the next tick would ask for the restart again.
  ui::KillTimer(Hwnd(), kRestartTimer);
  if (!plat::sysinfo::RequestShutdown(true)) upd::Box(upd::kRebootFailed, "", MB_OK);
  *result = 0;
  return true;
}

// Both ways of ending drop the state with its header; the next OnInitDialog makes a new one.
int32_t CUpgradeDlg::EndOk() {
  state_.reset();
  return CScopeDlg::EndOk();
}

int32_t CUpgradeDlg::EndCancel() {
  state_.reset();
  return CScopeDlg::EndCancel();
}

CUpgradeNotifyDlg::CUpgradeNotifyDlg() : CScopeDlg(kUpgradeNotifyDialogId, HWND()) {
  SetTemplate(upd::NotifyTemplate());
  const sDlgCtrlEntry rows[] = {{&softwareNotify_, kSoftwareNotifyId, 1},
                                {&hardwareNotify_, kHardwareNotifyId, 1},
                                {&checkSoftware_, kCheckSoftwareId, 1},
                                {&checkHardware_, kCheckHardwareId, 1},
                                {&internet_, kInternetId, 1},
                                {}};
  SetControlTable(rows);
}

BOOL CUpgradeNotifyDlg::OnInitDialog() {
  const BOOL result = CScopeDlg::OnInitDialog();
  // Sets the check buttons at once, without waiting for a first change of a control.
  OnControlChanged(nullptr);
  return result;
}

void CUpgradeNotifyDlg::OnControlChanged(CScopeCtrl*) {
  // After every refresh of the controls: without a network the checks stay disabled.
  const BOOL network = plat::sysinfo::NetworkPresent() ? TRUE : FALSE;
  // The network is asked about at each refresh, so the buttons follow a connection that comes or
  // goes. The Internet properties button is left out and stays usable without a network.
  for (const int32_t id : {kCheckSoftwareId, kCheckHardwareId})
    if (Hwnd()) ui::EnableWindow(ui::GetDlgItem(Hwnd(), id), network);
}

// Just the applet button is handled here; the two check buttons go to the base class with the
// rest.
void CUpgradeNotifyDlg::OnStdButton(CScopeButton* button, int32_t id) {
  if (id != kInternetId) {
    CScopeDlg::OnStdButton(button, id);
    return;
  }
  // A program the program map does not name starts nothing, silently, as a missing applet would.
  plat::Process::Start(InternetPropertiesCommand());
}

std::vector<std::string> InternetPropertiesCommand() { return plat::cmdline::Split(upd::kInternetApplet); }
