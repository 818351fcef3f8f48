/*
 * Carries out what the automation object asks of the rest of the application.
 * cAppComIntfcNeighbours passes its requests on to the view, the screen image writer, the waveform
 * files, the main frame's help and the first front end, and keeps no state of its own.
 * InstallAutomationContracts hands over this object together with the host of the user's menu
 * entries. StartWebPages and StopWebPages bracket the life of the web server.
 */
#include "app/automation_wiring.h"

#include <memory>

#include "acquisition/front_end.h"
#include "app/selftest_wiring.h"
#include "core/system_action.h"
#include "files/wfm_file_io.h"
#include "gui/main_frame.h"
#include "gui/scope_view.h"
#include "gui/screen_image.h"
#include "gui/uxtend_menu_host.h"
#include "platform/ui/input.h"
#include "services/com_intfc.h"
#include "webcom/web_server.h"
#include "webcom/zorvic_module.h"

namespace automation_wiring {

// The view saves the menus-hidden display setting and restores it around a capture.
constexpr int32_t kBeginCaptureAction = 426;
constexpr int32_t kEndCaptureAction = 427;
constexpr UINT kHelpContextPopup = 0x0008;
// The range "the part shown in the main window" of a waveform save.
constexpr int32_t kShownRange = 1;
constexpr int32_t kShowLoadedMemory = 1;
constexpr POINT kHelpPopupPointer{0, 37};
constexpr int32_t kBottomRow = 479;
constexpr POINT kScreenCentre{320, 240};

class cAppComIntfcNeighbours final : public cComIntfcNeighbours {
 public:
  bool PostPanelEvent(const sPanelEvent& event, bool clearMessage) override {
    return PostAutomationPanelEvent(event, clearMessage);
  }
  bool SelfTestRunning() override { return IsSelfTestRunActive(); }
  int32_t SaveScreen(const std::string& path, bool hideMenus) override {
    // The two actions must stay paired: the first saves the menus' display setting and the second
    // restores it. The result is held until after the restore, so a failed save also brings the
    // menus back.
    if (hideMenus) SendSystemAction(kBeginCaptureAction);
    const int32_t result = ::SaveScreenImage(path, kFormatGif, 0, false, false, false, false);
    if (hideMenus) SendSystemAction(kEndCaptureAction);
    return result;
  }
  int32_t SaveScreenDefault(const std::string& path, bool messages) override {
    return ::SaveScreenImage(path, kFormatGif, 0, false, false, false, messages);
  }
  int32_t LoadWaveform(int32_t row, const std::string& path) override {
    return LoadWaveformFile(row, path, false, kShowLoadedMemory);
  }
  int32_t SaveWaveform(int32_t row, const std::string& path) override {
    return SaveWaveformFile(kShownRange, row, path, false);
  }
  void Help(uint32_t data, uint32_t command) override { FrameNeighbours().WinHelp(data, command); }
  void HelpPopup(uint32_t topic) override {
    // The pointer is moved before the help is asked for, so that it already stands at the fixed
    // place when the popup opens.
    ui::input::MouseMove(kHelpPopupPointer);
    FrameNeighbours().WinHelp(topic, kHelpContextPopup);
  }
  // Closes the popup by a simulated left click on the bottom row, in the pointer's present column.
  // With the pointer at (200, 100) the click lands at (200, 479); afterwards the pointer is parked
  // in the screen centre.
  void CloseHelpPopup() override {
    POINT at{};
    ui::GetCursorPos(&at);
    at.y = kBottomRow;
    ui::input::MouseMove(at);
    ui::input::MouseButton(at, ui::input::Button::kLeft, true);
    ui::input::MouseButton(at, ui::input::Button::kLeft, false);
    ui::input::MouseMove(kScreenCentre);
  }
  sFrontEndCaps FrontEndCaps() override {
    sFrontEndCaps caps;
    // Without a front end 0 the capabilities go back as sFrontEndCaps initialises them.
    if (cFrontEnd* fe = GetFrontEnd(0)) {
      caps.present = true;
      caps.impedance = fe->HasOptionA() != 0;
      caps.coupling = fe->HasOptionB() != 0;
      caps.hysteresis = fe->HasOptionC() != 0;
    }
    return caps;
  }
};

}  // namespace automation_wiring

void InstallAutomationContracts() {
  InstallComIntfcNeighbours(std::make_unique<automation_wiring::cAppComIntfcNeighbours>());
  // The user's menu entries go into the main window's menus and run from its commands.
  InstallUxtendNeighbours(MakeUxtendMenuHost());
}

void StartWebPages() {
  zorvic::DllRegisterServer();
  zorvic::FollowWebServices();
}

// The server is stopped first, and the automation object's factory is revoked after it.
void StopWebPages() {
  zorvic::StopWebServer();
  RevokeComIntfcFactory();
}
