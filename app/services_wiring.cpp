#include "app/services_wiring.h"
#include "app/screen_owners.h"

#include <memory>
#include <vector>

#include "acquisition/acq_status.h"
#include "app/remote_command_wiring.h"
#include "core/file_utils.h"
#include "core/system_action.h"
#include "display/display_manager.h"
#include "display/text_win.h"
#include "gui/control_support.h"
#include "gui/email_dlgs.h"
#include "gui/dlg_mgr.h"
#include "gui/main_frame.h"
#include "gui/remote_dialogs.h"
#include "gui/scope_view.h"
#include "gui/scope_wnd.h"
#include "gui/image_converter.h"
#include "gui/screen_capture.h"
#include "gui/screen_image.h"
#include "gui/view_service.h"
#include "measure/measurement_slots.h"
#include "platform/ui/dialog.h"
#include "platform/ui/message.h"
#include "platform/ui/window.h"
#include "probes/probe_bus.h"
#include "remote/commands/disk_directory.h"
#include "remote/gui_execute.h"
#include "probes/probe_globals.h"
#include "services/com_intfc.h"
#include "services/email_service.h"
#include "services/utility_group_owner.h"
#include "services/utility_neighbours.h"
#include "services/utility_ops.h"
#include "services/web_control.h"
#include "settings/utility_controls.h"
#include "settings/utility_group.h"

namespace {

constexpr UINT kMainWindowCommand = 700;
// The front-panel code of the run controls' Stop Now.
constexpr int32_t kStopNowAction = 443;

class cAppEmailNeighbours final : public cEmailNeighbours {
 public:
  // The screen as the user sees it, waveforms included, the whole main window, as a GIF image.
  bool SaveScreenImage(const std::string& path) override {
    return ::SaveScreenImage(path, kFormatGif, 0, false, false, false, false) == 0;
  }
  // The acquisition ends at its next check of the stop request, and the run controls' Stop Now
  // leaves the instrument stopped: a stop request alone would be lifted again by the next
  // settings change (switching the trigger actions off is one) and the run would go on.
  void StopAcquisition() override {
    if (g_pAcqStatus) g_pAcqStatus->SetStopRequest(1);
    PostSystemAction(kStopNowAction);
  }
  // The open e-mail dialog (Send E-mail before E-mail Setup) shows the From history again.
  void FromChanged() override { RefreshEMailFromHistory(); }
  // A minimised main window comes back before its screen goes out in a mail.
  void RestoreMainFrame() override {
    const HWND main = g_pMainFrame ? g_pMainFrame->GetSafeHwnd() : HWND();
    if (main && ui::IsIconic(main)) ui::ShowWindow(main, SW_RESTORE);
  }
  void ShowWaitCursor(bool on) override {
    if (!on)
      wait_.reset();
    else if (!wait_)
      wait_ = std::make_unique<cWaitCursor>();
  }

 private:
  std::unique_ptr<cWaitCursor> wait_;
 public:
  // The view runs the trigger actions on the GUI thread, where the screen capture, the messages
  // and the setup image may be used; without a view there is no GUI thread to wait for.
  void PostTriggerActions() override {
    const HWND view = GetSystemActionWindow();
    if (!view || !ui::PostMessage(view, WM_TRIGGER_ACTIONS, 0, 0))
      EmailService().RunPendingTriggerActions();
  }
};

// The probe-bus debug commands go to the probes' bus.
class cAppProbeBus final : public cProbeBusAccess {
 public:
  bool Write(int32_t channel, uint32_t address, const std::vector<uint8_t>& bytes) override {
    if (!g_pProbeI2CBus || bytes.empty()) return false;
    return g_pProbeI2CBus->WriteBytes(channel, address, static_cast<int32_t>(bytes.size()),
                                      bytes.data()) != 0;
  }
  bool Read(int32_t channel, uint32_t address, size_t count, std::vector<uint8_t>* out) override {
    if (!g_pProbeI2CBus) return false;
    out->assign(count, 0);
    auto n = static_cast<int32_t>(count);
    if (!g_pProbeI2CBus->ReadBytes(channel, address, &n, out->data())) return false;
    out->resize(static_cast<size_t>(n));
    return true;
  }
};

class cAppUtilityNeighbours final : public cUtilityNeighbours {
 public:
  cProbeBusAccess& ProbeBus() override { return bus_; }
  // Control 16 hands command 700 to the main window; 33 opens the release notes, 34 and 35 the
  // maker's home page (the addresses are platform.conf's; without one a box says so).
  void RunViewCommand(int32_t id) override {
    const HWND main = g_pMainFrame ? g_pMainFrame->GetSafeHwnd() : HWND();
    if (id == kUtilMainWindowCommand && main) ui::SendMessage(main, WM_COMMAND, kMainWindowCommand, 0);
    if (id == kUtilReleaseNotes) OpenReleaseNotes();
    if (id == kUtilUpgradePage || id == kUtilDataSheets) OpenMakerHomePage();
  }
  // The folder a client chose with the disk commands, which checked it against the user folders;
  // checked again here, so that only such a folder is ever answered. Before a choice the
  // instrument's own data folder.
  std::string DataDirectory() override {
    const std::string chosen = DiskDirectoryText();
    if (DiskDirectorySet() && CheckPathAllowed(chosen) == 0) return chosen;
    return cUtilityNeighbours::DataDirectory();
  }
  // The sessions trace their units while the remote debug log is on.
  void SetRemoteDebugActive(bool on) override { SetRemoteDebugTrace(on); }
  // A remote command's change answers with messages for its error queue, not with boxes.
  bool IsRemoteCommand() override { return IsRemoteCommandExecuting(); }
  // The open debug-log dialog shows the log file's full name (the log opens on the GUI thread,
  // which owns the dialog).
  void ShowDebugFileName(const std::string& path) override {
    if (!g_pDlgMgr || !::IsGuiThread()) return;
    if (auto* dialog = dynamic_cast<CHbDbgDlg*>(g_pDlgMgr->GetOpenDialog(kDebugLogDialogId)))
      if (dialog->Hwnd()) ui::SetDlgItemText(dialog->Hwnd(), CHbDbgDlg::kFileNameId, path.c_str());
  }
  // The "Debug" text window, its cursor at the start of its line.
  void ShowDebugWindow(bool on) override {
    sTextWin* win = FindTextWin("Debug");
    if (!win) return;
    if (!on) {
      HideTextWin(win);
      return;
    }
    ShowTextWin(win);
    SetTextWinCursor(win, GetTextWinCursorRow(win), 0);
  }

 private:
  cAppProbeBus bus_;
};

// The end of each display frame hands the trigger actions flagged since the last frame to the
// GUI thread, and tells the VNC server of the frame an automation client asked to publish.
class cAppDisplayFrameActions final : public cDisplayManagerNeighbours {
 public:
  void RunFrameActions() override {
    EmailService().RunFrameActions();
    if (TakePublishNextTrigger()) PostVncServerCommand(kVncPublishTrigger, 0);
  }
  // A signal switched on takes back the measurements placed on it while it was off (those a
  // recalled setup places before its channels come on among them).
  void DisplayChanged(int32_t id, bool on) override {
    if (on) ReinstallMeasurements(id);
  }
  // Signal 54 is shown while its text panel is.
  bool DigitalMarkerPanelShown() override { return screen_owners::LogicPanelShown(); }
};

}  // namespace

std::unique_ptr<cDisplayManagerNeighbours> MakeDisplayManagerNeighbours() {
  return std::make_unique<cAppDisplayFrameActions>();
}

void InstallServicesContracts() {
  // The screen images' converter stands in the module table as the image library.
  RegisterImageConverter();
  InstallEmailNeighbours(std::make_unique<cAppEmailNeighbours>());
  InstallUtilityNeighbours(std::make_unique<cAppUtilityNeighbours>());
  InstallUtilityGroupNeighbours(MakeUtilityGroupOwner());
  InstallDisplayManagerNeighbours(MakeDisplayManagerNeighbours());
}
