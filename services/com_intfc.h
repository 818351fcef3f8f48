// The automation object com_intfc (ProgID "Lumetrum.comintfc", one class object served by the
// running application): other programs, the web pages' server among them, press, select and turn
// controls, read settings, save and load setups, waveforms and screen images, and ask for the
// web-control state. Every call runs on the GUI thread (the thread that registered the class).
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/com/dispatch.h"
#include "platform/os/wintypes.h"
#include "platform/ui/windef.h"
#include "services/panel_event.h"

inline constexpr const char* kComIntfcProgId = "Lumetrum.comintfc";
extern const com::Guid CLSID_ComIntfc;
extern const com::Guid DIID_ComIntfc;

// What the automation object needs of the view, the screen capture, the waveform files, the help
// and the front end. The application fills it at start-up; until then nothing is captured,
// loaded or saved and no view takes events.
class cComIntfcNeighbours {
 public:
  virtual ~cComIntfcNeighbours() = default;
  // Hands the event to the view (message 1041), which applies it on the GUI thread; false
  // without a view or while 64 events wait for it (the event is then dropped).
  virtual bool PostPanelEvent(const sPanelEvent& /*event*/, bool /*clearMessage*/) { return false; }
  virtual bool SelfTestRunning() { return false; }
  // The screen as a GIF at `path`; `hideMenus` has the view save, set and restore (24, 9) around
  // the capture (actions 426, 427). 0 or an error code.
  virtual int32_t SaveScreen(const std::string& /*path*/, bool /*hideMenus*/) { return -1; }
  // The view's own screen save, with its saving and saved messages when `messages`.
  virtual int32_t SaveScreenDefault(const std::string& /*path*/, bool /*messages*/) { return -1; }
  // The waveform file at `path` into / from signal `row`, without messages.
  virtual int32_t LoadWaveform(int32_t /*row*/, const std::string& /*path*/) { return -1; }
  virtual int32_t SaveWaveform(int32_t /*row*/, const std::string& /*path*/) { return -1; }
  // The main frame's help routine (data, command).
  virtual void Help(uint32_t /*data*/, uint32_t /*command*/) {}
  virtual void HelpPopup(uint32_t /*topic*/) {}
  virtual void CloseHelpPopup() {}
  // Input 1's front end: present, then its selectable impedance, coupling and hysteresis.
  struct sFrontEndCaps {
    bool present = false, impedance = false, coupling = false, hysteresis = false;
  };
  virtual sFrontEndCaps FrontEndCaps() { return {}; }
};
cComIntfcNeighbours& ComIntfcNeighbours();  // never null
void InstallComIntfcNeighbours(std::unique_ptr<cComIntfcNeighbours> impl);  // null: defaults

// The help commands the help routine takes.
inline constexpr uint32_t kAutomationHelpContext = 0x0001;
inline constexpr uint32_t kAutomationHelpQuit = 0x0002;

// Registers the class and its class object on the calling thread (the GUI thread, at start-up).
void RegisterComIntfcFactory();
// Revokes the class object (shutdown).
void RevokeComIntfcFactory();
// Objects of the class alive now (each keeps the application from closing).
int32_t ComIntfcObjects();
// The publish-next-trigger flag: taken (cleared) by the post-acquisition step, which then posts
// the VNC server's command 1128.
bool TakePublishNextTrigger();

// The signal row of a waveform member: kind 2 memory `index` (0-3), kind 3 function `index`
// (0-7), any other kind the row `index` itself; -1 outside those ranges.
int32_t ComIntfcSignalRow(int32_t kind, int32_t index);

// A new object of the class (the class object's create step; tests use it directly).
com::IDispatch* CreateComIntfc();
