// The view's service commands: Undo Default Setup, Calibration and Self Test, the dialog
// commands by index, and help with its text popup.
#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <sstream>

#include "analysis/masks/mask_fixed_files.h"
#include "core/user_messages.h"
#include "gui/dlg_mgr.h"
#include "gui/grat_bottom_dlg.h"
#include "gui/scope_view.h"
#include "gui/view_commands.h"
#include "gui/view_service.h"
#include "gui/view_web_pages.h"
#include "platform/os/config.h"
#include "platform/os/vfs.h"
#include "platform/ui/input.h"
#include "platform/ui/message.h"
#include "platform/ui/message_box.h"
#include "platform/ui/paint.h"
#include "platform/ui/window.h"
#include "settings/control.h"
#include "settings/control_db.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"
#include "settings/settings_bracket.h"
#include "settings/setup_slots.h"

namespace view_service_commands {

constexpr UINT kUndoDefaultSetupCommand = 32503;
constexpr UINT kCalibrationCommand = 32439, kSelfTestCommand = 32440;
constexpr int32_t kCalibrationDialog = 213, kSelfTestDialog = 212;
constexpr int32_t kModeDialog = 554, kTopBar = 139, kBottomBar = 140, kMiddleBar = 291;
constexpr int32_t kPanelMode = 3;
constexpr int32_t kDelayedSweepId = 2, kLabelStateId = 23;
constexpr int32_t kAllGroups = 44;
constexpr int32_t kClearAllMessages = 0;

// The dialog commands by index; index 0 and 44 have meanings of their own.
constexpr UINT kDialogCommandTable[kDialogCommandLast + 1] = {
    0,     32403, 32434, 32435, 32405, 32408, 575,   32406, 32575, 32583, 32517,
    32518, 32519, 32520, 32407, 32441, 32505, 593,   32443, 32442, 32521, 32522,
    32523, 32524, 32388, 32429, 32430, 32431, 32432, 32564, 32567, 32568, 32570,
    32571, 32389, 32390, 32501, 32607, 32602, 32595, 32454};
constexpr UINT kExternalTriggerCommand = 32501;

// Runs a command as the view's window would get it.
void SendCommand(UINT command) {
  if (const HWND view = GetScopeViewWindow()) {
    ui::SendMessage(view, WM_COMMAND, command, 0);
    return;
  }
  RunViewCommand(command);
}

void RunUndoDefaultSetup(UINT) { UndoDefaultSetup(); }
void UpdateUndoDefaultSetup(UINT, sCommandState* s) {
  s->enabled = g_pScopeView && g_pScopeView->UndoDefaultSetupAvailable();
}

int32_t ModalServiceDialog(UINT id) {
  return id == kCalibrationCommand ? kCalibrationDialog : kSelfTestDialog;
}

// A service whose dialog is not registered would take the screen for nothing: it does nothing
// and its item is grey.
void RunModalService(UINT id) {
  if (!ViewNeighbours().DialogExists(ModalServiceDialog(id))) return;
  const cModalServiceBracket bracket;
  ViewNeighbours().OpenDialog(ModalServiceDialog(id), cDlgMgr::kModal);
}
void ModalServiceState(UINT id, sCommandState* s) {
  s->enabled = ViewNeighbours().DialogExists(ModalServiceDialog(id));
}

const sViewCommand kServiceViewCommands[] = {
    {kUndoDefaultSetupCommand, kUndoDefaultSetupCommand, RunUndoDefaultSetup, UpdateUndoDefaultSetup},
    {kCalibrationCommand, kSelfTestCommand, RunModalService, ModalServiceState},
};

// ---- help

constexpr int32_t kPopupRecordSize = 52;
constexpr int32_t kPopupMargin = 4;
constexpr int32_t kDefaultColour = -1;
constexpr const char* kPopupFont = "Arial,10,,";
// The popup rectangle around its client area: 4 above the point, 6 narrower, 9 shorter; the
// window 6 wider and 5 taller than that.
constexpr int32_t kPopupAbove = 4, kPopupInsetWidth = 6, kPopupInsetHeight = 9;
constexpr int32_t kPopupFrameWidth = 6, kPopupFrameHeight = 5;
constexpr const char* kHelpExtension = ".chm";
constexpr const char* kHelpIndexPage = "index.html";
constexpr const char* kHelpPageExtension = ".html";
constexpr const char* kHelpPopupFile = "context.txt";
constexpr const char* kPopupClass = "hh_popup";
constexpr int32_t kPopupWidth = 300;
constexpr int32_t kPopupTextPadding = 8;

HWND g_popup{};

LRESULT PopupProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = ui::BeginPaint(hwnd, &ps);
      if (dc) {
        RECT client;
        ui::GetClientRect(hwnd, &client);
        dc->FillSolidRect(client, RGB(255, 255, 225));
        dc->SetBkMode(TRANSPARENT);
        RECT text{client.left + kPopupMargin, client.top + kPopupMargin, client.right - kPopupMargin,
                  client.bottom - kPopupMargin};
        dc->DrawText(ui::GetWindowTextString(hwnd), text, DT_WORDBREAK | DT_NOPREFIX);
      }
      ui::EndPaint(hwnd, &ps);
      return 0;
    }
    // Any click or key ends the popup.
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_KEYDOWN:
      ui::DestroyWindow(hwnd);
      return 0;
    case WM_NCDESTROY:
      if (g_popup == hwnd) g_popup = HWND();
      break;
    default:
      break;
  }
  return ui::DefWindowProc(hwnd, msg, wParam, lParam);
}

std::string ReadHelpText(const std::string& windowsPath) {
  const std::string host = plat::vfs::ToHostPath(windowsPath);
  std::ifstream in(host, std::ios::binary);
  if (host.empty() || !in) return {};
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The popup of our own: made at once, sized for its text, placed by the placement rules.
void ShowTextPopup(const std::string& text, POINT point) {
  if (g_popup) ui::DestroyWindow(g_popup);
  WNDCLASS wc;
  wc.lpszClassName = kPopupClass;
  wc.lpfnWndProc = PopupProc;
  ui::RegisterClass(wc);  // already registered by an earlier popup: fine
  g_popup = ui::CreateWindowEx(0, kPopupClass, text.c_str(), WS_POPUP | WS_BORDER, point.x, point.y,
                               kPopupWidth, kPopupWidth, GetScopeViewWindow(), nullptr, nullptr, nullptr);
  if (!g_popup) return;
  RECT textRect{0, 0, kPopupWidth - 2 * kPopupTextPadding, 0};
  int32_t lineHeight = 0;
  if (HDC dc = ui::GetDC(g_popup)) {
    dc->DrawText(text, textRect, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    RECT line{0, 0, kPopupWidth, 0};
    dc->DrawText(" ", line, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    lineHeight = line.bottom - line.top;
    ui::ReleaseDC(g_popup, dc);
  }
  const SIZE client{kPopupWidth, textRect.bottom - textRect.top + 2 * kPopupTextPadding};
  RECT monitor{};
  ui::GetWindowRect(ui::GetDesktopWindow(), &monitor);
  const RECT r = PlaceHelpPopup(point, client, monitor, lineHeight);
  ui::SetWindowPos(g_popup, HWND(), r.left, r.top, r.right - r.left, r.bottom - r.top,
                   SWP_NOZORDER | SWP_SHOWWINDOW);
  ui::InvalidateRect(g_popup, nullptr, TRUE);
  ui::UpdateWindow(g_popup);
}

bool EqualsNoCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

void OpenMakerPage(const char* key) {
  const std::string address = plat::config::Get(key);
  if (OpenWebPage(address, nullptr) == 0) return;
  ViewNeighbours().MessageBox("Lumetra's was not able to open the release notes at" + address,
                              "Web Page Not Found", MB_OK | MB_ICONEXCLAMATION);
}

}  // namespace view_service_commands
namespace vsc = view_service_commands;

std::span<const sViewCommand> ServiceCommands() { return view_service_commands::kServiceViewCommands; }

void UndoDefaultSetup() {
  cViewNeighbours& n = ViewNeighbours();
  if (plat::vfs::Exists(kUndoMaskPath)) {
    plat::vfs::SetFileAttributes(kCurrentMaskPath, FILE_ATTRIBUTE_NORMAL);
    plat::vfs::CopyFile(kUndoMaskPath, kCurrentMaskPath, false);
    plat::vfs::SetFileAttributes(kCurrentMaskPath, FILE_ATTRIBUTE_READONLY);
    plat::vfs::SetFileAttributes(kUndoMaskPath, FILE_ATTRIBUTE_NORMAL);
    plat::vfs::DeleteFile(kUndoMaskPath);
    n.SetMaskReload();
  }
  ShowUserMessage(view_service_commands::kClearAllMessages);
  n.CloseAllDialogs();
  n.RecallUndoSetup();
  CommitSettingChange(1);
  SaveCurrentSetup(1);
  if (g_pScopeView) {
    g_pScopeView->ClearUndoDefaultSetup();
    g_pScopeView->ClearUndoAutoscale();
  }
}

cModalServiceBracket::cModalServiceBracket() {
  cViewNeighbours& n = ViewNeighbours();
  n.CloseAllDialogs();
  delayedSweep_ = GetControlInt(kGroupTimebase, vsc::kDelayedSweepId) == 1;
  for (int32_t id : {vsc::kModeDialog, vsc::kTopBar, vsc::kBottomBar, vsc::kMiddleBar}) n.CloseDialog(id);
  if (g_pScopeView) g_pScopeView->FrontPanelDisable();
  labelState_ = GetControlInt(kGroupDisplay, vsc::kLabelStateId);
  if (labelState_ != 0 && FindControl(kGroupDisplay, vsc::kLabelStateId)) {
    SetControlIntById(kGroupDisplay, vsc::kLabelStateId, 0);
    UpdateControls(0, vsc::kAllGroups);
  }
}

cModalServiceBracket::~cModalServiceBracket() {
  cViewNeighbours& n = ViewNeighbours();
  if (g_pScopeView) g_pScopeView->FrontPanelEnable();
  for (int32_t id : {vsc::kModeDialog, vsc::kTopBar, vsc::kBottomBar}) n.OpenDialog(id, vsc::kPanelMode);
  if (delayedSweep_) n.OpenDialog(vsc::kMiddleBar, vsc::kPanelMode);
  if (labelState_ != 0 && FindControl(kGroupDisplay, vsc::kLabelStateId)) {
    SetControlIntById(kGroupDisplay, vsc::kLabelStateId, labelState_);
    UpdateControls(0, vsc::kAllGroups);
  }
  if (auto* bar = g_pDlgMgr ? dynamic_cast<CGratBottomDlg*>(g_pDlgMgr->GetOpenDialog(vsc::kBottomBar)) : nullptr)
    bar->SelectTabByKey(bar->GetActiveTab());
  CommitSettingChange(1);
}

UINT DialogCommandAt(int32_t index) {
  if (index < 1 || index > kDialogCommandLast) return 0;
  return view_service_commands::kDialogCommandTable[index];
}

bool RunDialogCommand(int32_t index) {
  if (index == 0) {
    ViewNeighbours().CloseAllDialogs();
    return true;
  }
  if (index == kDialogCommandAll) {
    for (int32_t i = 1; i <= kDialogCommandLast; ++i)
      if (vsc::kDialogCommandTable[i] != vsc::kExternalTriggerCommand) vsc::SendCommand(vsc::kDialogCommandTable[i]);
    return true;
  }
  const UINT command = DialogCommandAt(index);
  if (!command) return false;
  vsc::SendCommand(command);
  return true;
}

UINT MapHelpCommand(DWORD data, UINT command, POINT cursor, bool htmlHelp, sHelpPopup* popup) {
  if (!htmlHelp) return kHhDisplayToc;
  switch (command) {
    case kHelpContext: return kHhHelpContext;
    case kHelpIndex: return kHhDisplayToc;
    case kHelpContextPopup:
      if (popup) {
        *popup = sHelpPopup{};
        popup->size = vsc::kPopupRecordSize;
        popup->contextId = data;
        popup->point = cursor;
        popup->foreground = vsc::kDefaultColour;
        popup->background = vsc::kDefaultColour;
        popup->margins = RECT{vsc::kPopupMargin, vsc::kPopupMargin, vsc::kPopupMargin, vsc::kPopupMargin};
        popup->font = vsc::kPopupFont;
      }
      return kHhTextPopup;
    case kHelpContextMenu: return kHhContextMenu;
    case kHelpFinder: return kHhDisplayTopic;
    case kHelpWmHelp: return kHhWmHelp;
    default: return command;
  }
}

RECT PlaceHelpPopup(POINT point, SIZE client, const RECT& monitor, int32_t lineHeight) {
  RECT r;
  const int32_t width = client.cx - vsc::kPopupInsetWidth;
  r.top = point.y - vsc::kPopupAbove;
  r.left = point.x - width / 2;
  r.right = r.left + width;
  r.bottom = point.y + client.cy - vsc::kPopupInsetHeight;
  if (r.left < monitor.left) {
    r.right += monitor.left - r.left;
    r.left = monitor.left;
  }
  if (r.right > monitor.right) {
    const int32_t excess = r.right - monitor.right;
    r.left -= excess;
    r.right -= excess;
    if (r.left < monitor.left) {
      r.left = monitor.left;
      r.right = monitor.right;
      r.bottom += lineHeight;
    }
  }
  if (r.top < monitor.top) {
    r.bottom += monitor.top - r.top;
    r.top = monitor.top;
  }
  if (r.bottom > monitor.bottom) {
    r.top -= r.bottom - monitor.bottom;
    r.bottom = monitor.bottom;
  }
  return RECT{r.left, r.top, r.right + vsc::kPopupFrameWidth, r.bottom + vsc::kPopupFrameHeight};
}

std::string HelpFolderOf(const std::string& helpFile) {
  const std::string extension = vsc::kHelpExtension;
  if (helpFile.size() <= extension.size() ||
      !vsc::EqualsNoCase(helpFile.substr(helpFile.size() - extension.size()), extension))
    return {};
  const size_t slash = helpFile.find_last_of("\\/");
  const size_t start = slash == std::string::npos ? 0 : slash + 1;
  const std::string name = helpFile.substr(start, helpFile.size() - extension.size() - start);
  if (name.empty()) return {};
  return std::string(kHelpPagesFolder) + name + "\\";
}

std::string HelpPopupText(const std::string& contextText, DWORD id) {
  std::istringstream lines(contextText);
  const std::string key = std::to_string(id) + "=";
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.compare(0, key.size(), key) == 0) return line.substr(key.size());
  }
  return {};
}

void ShowHtmlHelp(const std::string& helpFile, UINT hhCommand, DWORD data, const sHelpPopup* popup) {
  const std::string folder = HelpFolderOf(helpFile);
  if (folder.empty()) return;
  switch (hhCommand) {
    case kHhDisplayToc:
    case kHhDisplayTopic:
      OpenHelpFile(folder + vsc::kHelpIndexPage);
      return;
    case kHhHelpContext:
      OpenHelpFile(folder + std::to_string(data) + vsc::kHelpPageExtension);
      return;
    case kHhTextPopup: {
      if (!popup) return;
      const std::string text = HelpPopupText(vsc::ReadHelpText(folder + vsc::kHelpPopupFile), popup->contextId);
      if (!text.empty()) vsc::ShowTextPopup(text, popup->point);
      return;
    }
    default:
      return;
  }
}

void OpenReleaseNotes() { view_service_commands::OpenMakerPage("web.release_notes"); }
void OpenMakerHomePage() { view_service_commands::OpenMakerPage("web.home"); }

void cViewNeighbours::RecallUndoSetup() { RecallSetup(kUndoDefaultSetupSlot, 0, 0); }
