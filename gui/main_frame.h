// The main frame: the instrument's single top-level window. It decides the window's geometry
// for each interface mode (the front-panel interface: borderless over the 640 x 480 screen, no
// menu; the graphical interface: a framed window with the menu bar), places the view's panes,
// owns the menu bar and the menu logic, answers a few service messages and runs the close
// sequence. Closing it ends the application's message loop, after which the application object
// shuts the system down. Everything here runs on the GUI thread.
//
// Service messages (the platform's window messages never cross processes, so only this
// program's own threads and windows send them):
//   WM_USER + 7   opens registered dialog wParam modeless (after the help of context lParam);
//   WM_USER + 8   wParam = 39000 + 400 group + id: the current value of that one-of-N control,
//                 -1 for any other control or none;
//   WM_USER + 9,
//   WM_USER + 10  1 while dialog wParam is open, else 0.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/credits_menu.h"
#include "gui/frame_layout.h"
#include "platform/ui/windef.h"
#include "platform/ui/winuser.h"

class CScopeView;
class CScopeMenu;
class CScopeControlBar;
class CScopeToolBar;
class CScopeStatusBar;
class CMeasBar;
class cTransientDialog;

constexpr UINT WM_FRAME_OPEN_DIALOG = WM_USER + 7;
constexpr UINT WM_FRAME_CONTROL_QUERY = WM_USER + 8;
constexpr UINT WM_FRAME_DIALOG_OPEN = WM_USER + 9;
constexpr UINT WM_FRAME_DIALOG_OPEN_2 = WM_USER + 10;

// The frame's commands.
constexpr UINT ID_APP_EXIT = 57665;
constexpr UINT ID_VIEW_TOOLBAR = 59392;
constexpr UINT ID_VIEW_STATUS_BAR = 59393;
constexpr UINT kMeasBarCommand = 32679;
constexpr UINT kMeasBarNextGroupCommand = 32428;
// The two framework bars (never shown).
constexpr UINT kToolBarId = 0xE800;
constexpr UINT kStatusBarId = 0xE801;
constexpr UINT kClockCommand = 32572;
// The preferences' control group (Web Control users, "Stop Before Min").
constexpr int32_t kPreferenceGroup = 18;
// Help: WinHelp's commands, the help commands and the context-help mode's command.
constexpr UINT kHelpContextCommand = 1;       // HELP_CONTEXT
constexpr UINT kHelpContextPopupCommand = 8;  // HELP_CONTEXTPOPUP
constexpr UINT kHowDoICommand = 32425;
constexpr UINT kContextHelpCommand = 32426;
constexpr UINT kFeedbackCommand = 32511;
constexpr UINT ID_HELP_USING = 57668;
// The exit notice "Please wait. Lumetra is exiting...".
constexpr uint32_t kExitNoticeDialog = 855;

// What the context menus' adjustment needs to know of the windows above the frame.
struct sProbeMenuFacts {
  int32_t type = 0;        // the open probe page's probe type (0 none, 1 user defined)
  bool autoZero = false;   // its model supports auto zero
  int32_t adapters = 0;    // its adapter count
  // The texts of the five "Connect Adapter" items (empty: the item keeps its text).
  std::array<std::string, 5> connectTexts;
};
struct sSignalMenuFacts {
  int32_t index = -1;      // the clicked signal, -1 none
  UINT command = 0;        // the set-up command the waveform pane prepared (0: none)
  std::string text;
};
struct sMeasMenuFacts {
  int32_t slot = -1;       // the results pane's selected slot, -1 none
  bool customizable = false;
  bool sourceChangeable = false;
  bool hasThresholds = false;
  bool zoomToExtremes = false;
};

// What the frame asks of the application and of the subsystems above it (installed by the
// application when it builds the frame). Defaults: a frame without an application handles no
// command of its own and its close steps do nothing beyond its own.
class cFrameNeighbours {
 public:
  virtual ~cFrameNeighbours() = default;
  // A menu command the frame does not handle itself; true when the application handled it.
  virtual bool OnCommand(UINT id) {
    (void)id;
    return false;
  }
  // The close sequence's steps between the exit notice and the frame's end: the labels go,
  // then the dialog manager.
  virtual void DestroyAllLabels() {}
  virtual void DeleteDlgMgr() {}
  // The trigger-level markers are placed again after a layout change.
  virtual void RefreshTriggerLevelMarkers() {}
  // A pane's right click: context menu `menu` at a screen point. The default has the main frame
  // track it.
  virtual void TrackContextMenu(int32_t menu, POINT screen);
  // The sub-menu titled `title` of menu resource `menu` at a screen point (the results pane's
  // "Specific Meas"). The default has the main frame track it.
  virtual void TrackNamedContextMenu(int32_t menu, const char* title, POINT screen);
  // Whether the hidden credits have been unlocked.
  virtual bool CreditsUnlocked() { return CreditsMenuShown(); }
  // The default: the probe of the open Probe Setup page (gui/view_probe_commands.cpp).
  virtual sProbeMenuFacts ProbeMenuFacts();
  // The default: what the waveform pane's last right click found (gui/waveform_pointer.cpp).
  virtual sSignalMenuFacts SignalMenuFacts();
  // The default: the facts of the slot whose menu the results pane opened
  // (gui/view_meas_commands.cpp).
  virtual sMeasMenuFacts MeasMenuFacts();
  // The help of a context (HELP_CONTEXT).
  virtual void WinHelp(DWORD data, UINT command) {
    (void)data;
    (void)command;
  }
};
cFrameNeighbours& FrameNeighbours();
void InstallFrameNeighbours(std::unique_ptr<cFrameNeighbours> impl);

class CMainFrame {
 public:
  // The mode word starts graphical with a mouse or the option "internal", else 0.
  CMainFrame();
  ~CMainFrame();
  CMainFrame(const CMainFrame&) = delete;
  CMainFrame& operator=(const CMainFrame&) = delete;

  // Creates the frame window with the view inside it and the menu bar, and shows it maximised
  // (minimised with `minimized`).
  bool Create(CScopeView* view, bool minimized);
  HWND GetSafeHwnd() const { return hwnd_; }
  CScopeView* GetActiveView() const { return view_; }

  // ---- the interface mode
  uint32_t GetUiMode() const { return mode_; }
  bool HasUiFlags(uint32_t mask) const { return (mode_ & mask) == mask; }
  uint32_t SetUiFlags(uint32_t mask) { return SetUiMode(mode_ | mask); }
  uint32_t ClearUiFlags(uint32_t mask) { return SetUiMode(mode_ & ~mask); }
  uint32_t ToggleUiFlags(uint32_t mask) { return SetUiMode(mode_ ^ mask); }
  // Switches window style, menu, bars and the pane layout; the previous mode word.
  uint32_t SetUiMode(uint32_t mode);
  int32_t IsMaximized() const { return maximized_; }
  int32_t CanToggleUi() const { return canToggleUi_; }
  void ShowMaximized();
  // Whether the measurement toolbar is shown.
  bool IsMeasBarVisible() const;
  // The bars (the toolbar and the status bar are made hidden and never shown).
  CScopeToolBar* GetToolBar() const { return toolBar_.get(); }
  CScopeStatusBar* GetStatusBar() const { return statusBar_.get(); }
  CMeasBar* GetMeasBar() const { return measBar_.get(); }
  // The measurement toolbar's images again after a palette change.
  void RecolorMeasBar();
  // Where the graphical window returns to after the front-panel interface.
  static RECT SavedWindowRect();

  // ---- menus
  CScopeMenu* GetMainMenu() const { return mainMenu_.get(); }
  // The main menu for the name "MAIN", else null.
  CScopeMenu* GetMenuByName(const char* name) const;
  // Refreshes the clock on the menu bar.
  void UpdateClockItem();
  // Command 32660's text and bitmap from the "Stop Before Min" preference value.
  void SetMinimizeItem(int32_t preference, CScopeMenu* menu, HMENU sub);
  // Gives the menu commands their bitmaps (the main menu without a menu).
  void AttachMenuBitmaps(CScopeMenu* menu, HMENU sub);
  // Removes the menu commands the instrument does not offer (start-up, after identification).
  void PruneMainMenu();
  // Removes and retitles the items of a context menu; 1 when separators were removed.
  int32_t AdjustContextMenu(HMENU menu, int32_t resourceId);
  // Shows the first sub-menu of menu resource `resourceId` at a screen point (owner: the main
  // window when none); the tracking result, 0 when nothing was shown.
  int32_t TrackContextMenu(int32_t x, int32_t y, int32_t resourceId, HWND owner);
  // Shows the sub-menu titled `title` of the resource; 0 when nothing was shown.
  int32_t TrackNamedContextMenu(int32_t x, int32_t y, const char* title, int32_t resourceId,
                                UINT flags);
  // WM_MENUCHAR: position + 0x20000 for the first owner-drawn item whose mnemonic is `ch`, else 0.
  LRESULT OnMenuChar(char ch, HMENU menu) const;

  // ---- help
  // The help commands: "How Do I?" and its two neighbours, feedback, and the context-help mode
  // (a click picks the window whose help pops up; Escape leaves it). True when handled.
  bool OnHelpCommand(UINT id);
  bool IsInHelpMode() const { return helpMode_; }

  // ---- palette
  // The scope palette realised: when a colour changed since the last realisation, every pane
  // and the frame repaint in the new colours. Answers 1.
  LRESULT OnQueryNewPalette();

  // One update step of the frame (after the help file is chosen).
  void RunUpdateStep();

  // Shows a context menu at a screen point (the panes' right click).
  static void TrackContextMenu(int32_t menu, POINT screen);

  // The window procedure's work for this frame.
  static LRESULT Dispatch(CMainFrame* frame, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

 private:
  bool CreateBars();
  // The toolbar, the status bar and the measurement toolbar.
  std::array<CScopeControlBar*, 3> Bars() const;
  bool CreateMenuBar();
  void OnClose();
  void OnSize(WPARAM type);
  LRESULT OnServiceMessage(UINT msg, WPARAM wParam, LPARAM lParam);
  void FitView();
  void PlaceRunUntil();
  void RunHelpMode();

  HWND hwnd_;
  CScopeView* view_ = nullptr;
  uint32_t mode_ = 0;
  std::unique_ptr<CScopeMenu> mainMenu_;
  CScopeMenu* currentMenu_ = nullptr;
  int32_t maximized_ = 0;
  int32_t canToggleUi_ = 1;
  std::unique_ptr<CScopeToolBar> toolBar_;
  std::unique_ptr<CScopeStatusBar> statusBar_;
  std::unique_ptr<CMeasBar> measBar_;
  bool closing_ = false;
  // The context-help mode: its command came once (the second time it starts), and it runs.
  bool helpModeAsked_ = false;
  bool helpMode_ = false;
  // The palette's colours as last realised (none before the first realisation).
  std::vector<uint32_t> realised_;
  // The start-up pruning: its first call removes what the model and the options leave out.
  bool firstPrune_ = true;
  int32_t rememberedStopBeforeMin_ = -1;
};

// The main frame of the running instrument (null before it exists and after it is gone).
extern CMainFrame* g_pMainFrame;

// 1 while the main window is minimised.
extern std::atomic<int32_t> g_MainWindowMinimised;

// The web remote-control mode: Web Control users are served (the user count above 0).
bool InWebRemoteControl();
// The date and time applet's command (program name first), started through the program map.
std::vector<std::string> DateTimeAppletCommand();

// The exit notice the close sequence shows (null before a close); CloseExitNotice ends it.
cTransientDialog* GetExitNotice();
void CloseExitNotice();
