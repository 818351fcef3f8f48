#include "app/preference_wiring.h"

#include <cstdio>
#include <iterator>
#include <memory>

#include "app/app.h"
#include "app/app_help.h"
#include "core/instrument_info.h"
#include "core/options.h"
#include "core/startup_state.h"
#include "display/display_mirror.h"
#include "drivers/scope_device.h"
#include "gui/dlg_mgr.h"
#include "gui/exit_notice.h"
#include "gui/graticule_drag.h"
#include "gui/interface_mode_dlg.h"
#include "gui/scope_rich_text.h"
#include "gui/view_service.h"
#include "gui/view_web_pages.h"
#include "gui/voice_program.h"
#include "gui/web_access_dlg.h"
#include "gui/zoom_history.h"
#include "platform/os/clock.h"
#include "platform/os/vfs.h"
#include "platform/ui/message_box.h"
#include "services/connectivity_prefs.h"
#include "settings/colour_schemes.h"
#include "settings/control_db.h"
#include "settings/preference_records.h"
#include "webcom/web_server.h"

namespace preference_wiring {

constexpr int32_t kNormalHelp = 0;
constexpr const char* kWindowsFolder = "C:\\windows";
// The wait box shows this long before the services are switched.
constexpr DWORD kWebServerNoticeMs = 100;
constexpr const char* kDriverNotRegistered = "The scope vxd is not registered or is out of date.";
// The device's start-up faults 1-4 (drivers/scope_device.h).
constexpr const char* kDeviceFaults[] = {
    "Acquisition interface board has an illegal version.",
    "Invalid memory address on acquisition interface board.",
    "Can't register application with acquisition interface board.",
    "Can't measure refresh rate on acquisition interface board.",
};

class cAppPreferenceRecords final : public cPreferenceRecords {
 public:
  void Changed(sControl* control, uint32_t flags) override {
    switch (control ? control->id : -1) {
      case kPrefDragItem: GrabDragItem(); break;
      case kPrefDragPointer: MoveDragItem(); break;
      case kPrefDragEnd: EndDragItem(); break;
      default: ConnectivityChanged(control, flags); break;
    }
  }
  void Validate(sControl* control, sControlRequest* request) override {
    ConnectivityValidate(control, request);
  }
  void AfterInit() override { ConnectivityAfterInit(); }
  void Reapply(int32_t force) override {
    ConnectivityFollowWebServices();
    ConnectivityReapplyHelp();
    ResetDragItem();
    cPreferenceRecords::Reapply(force);
  }
  void Reset() override {
    ResetDragItem();
    cPreferenceRecords::Reset();
    ConnectivityReapplyHelp();
  }
};

class cAppConnectivityNeighbours final : public cConnectivityNeighbours {
 public:
  void ShowWebServerWait(bool starting) override {
    OpenWebServerNotice(starting);
    plat::Sleep(kWebServerNoticeMs);
  }
  void EndWebServerWait() override { CloseWebServerNotice(); }
  // The remote viewer reads the off-screen picture: it is drawn from a cleared picture while the
  // remote control mode lasts, and the full-screen button shows the mode.
  void EnterRemoteDisplay() override {
    inRemoteMode_ = true;
    if (g_pOffscreen) {
      offscreenWasOn_ = g_pOffscreen->IsOn();
      g_pOffscreen->SetOn(true);
      g_pOffscreen->Allocate(kMirrorWidth, kMirrorHeight);
    }
    if (auto* modes = g_pDlgMgr ? dynamic_cast<CUserIntModeDlg*>(g_pDlgMgr->GetOpenDialog(kUserIntModeDialogId))
                                : nullptr)
      modes->SetModeButtons(false);
  }
  // Only a display that was in remote control mode goes back (the start-up's refresh of the
  // display mode leaves the off-screen drawing as the display set it up).
  void LeaveRemoteDisplay() override {
    if (!inRemoteMode_) return;
    inRemoteMode_ = false;
    ApplyColorChanges();
    if (g_pOffscreen) g_pOffscreen->SetOn(offscreenWasOn_);
  }
  // The mirror follows the preference; while the remote control mode holds the off-screen
  // drawing, the preference is what the mode gives back when it ends.
  void ExternalMonitorChanged(bool on) override {
    if (inRemoteMode_) {
      offscreenWasOn_ = on;
      return;
    }
    if (g_pDisplayMirror) g_pDisplayMirror->SetOn(on);
  }
  void ShowStartupFaults() override { ShowDeviceStartupFaults(); }
  void PostVoiceConfiguration() override { ::PostVoiceConfiguration(); }
  void WebServicesChanged() override { zorvic::FollowWebServices(); }
  void WebUsersChanged(int32_t count) override {
    if (!g_pDlgMgr) return;
    if (auto* dlg = dynamic_cast<CWebAccessDlg*>(g_pDlgMgr->GetOpenDialog(kWebAccessDialogId)))
      dlg->ShowConnectionCount(count);
  }
  bool ApplyHelpLanguage(int32_t language) override { return ApplyHelpLanguageFile(language); }
  uint32_t AvailableHelpLanguages() override { return AvailableHelpLanguageBits(); }
  bool StartupComplete() override { return g_StartupInProgress.load() == 0; }
  bool StopOnMinimizeOption() override { return g_CmdSwitches.stopOnMinimize != 0; }
  void ClearZoomHistory() override { ::ClearZoomHistory(); }

 private:
  bool inRemoteMode_ = false;
  bool offscreenWasOn_ = false;
};

}  // namespace preference_wiring

bool ApplyHelpLanguageFile(int32_t language) {
  const std::string path = HelpFilePath(CurrentHelpFamily(), language, preference_wiring::kNormalHelp);
  if (path.empty() || !FileExists(path.c_str())) return false;
  SetHelpLanguage(language);
  if (CScopeApp* app = GetScopeApp()) app->SetHelpFilePath(path.c_str());
  plat::vfs::SetCurrentDirectory(preference_wiring::kWindowsFolder);
  return true;
}

uint32_t AvailableHelpLanguageBits() {
  uint32_t bits = 0;
  for (int32_t language = 0; language < kHelpLanguages; ++language)
    for (int32_t variant = 0; variant < kHelpVariants; ++variant) {
      const std::string path = HelpFilePath(CurrentHelpFamily(), language, variant);
      if (!path.empty() && FileExists(path.c_str())) bits |= 1u << language;
    }
  return bits;
}

void ShowDeviceStartupFaults() {
  using namespace preference_wiring;
  if (!g_DeviceFailed.load()) return;
  const int32_t code = g_DeviceErrorCode.load();
  const int32_t faults = static_cast<int32_t>(std::size(kDeviceFaults));
  const char* text = code >= 1 && code <= faults ? kDeviceFaults[code - 1] : kDriverNotRegistered;
  ui::MessageBox(HWND(), text, "Lumetra", MB_OK | MB_ICONEXCLAMATION);
}

namespace preference_wiring {

// The service help of the report windows' links: the help file of the help language and book (book
// 1 the service variant), and its topic page in the help folder.
class cAppServiceHelp final : public cServiceHelpNeighbours {
 public:
  std::string HelpFileName(int32_t language, int32_t book) override {
    const std::string path = HelpFilePath(CurrentHelpFamily(), language, book == 1 ? 1 : 0);
    const size_t slash = path.find_last_of('\\');
    return slash == std::string::npos ? path : path.substr(slash + 1);
  }
  bool OpenTopic(const std::string&, const std::string& helpFile, const std::string& topic) override {
    const std::string folder = HelpFolderOf(helpFile);
    return !folder.empty() && OpenHelpFile(folder + topic + ".html");
  }
};

}  // namespace preference_wiring

void InstallPreferenceContracts() {
  InstallServiceHelpNeighbours(std::make_unique<preference_wiring::cAppServiceHelp>());
  InstallPreferenceRecords(std::make_unique<preference_wiring::cAppPreferenceRecords>());
  InstallConnectivityNeighbours(std::make_unique<preference_wiring::cAppConnectivityNeighbours>());
}
