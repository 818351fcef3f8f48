// The main view: the window the other threads talk to. Its initial update runs the system
// start-up; it lays out its panes and runs the actions of its action table on the GUI thread.
//
// Messages it takes from other threads:
//   WM_USER       a front-panel word (wParam) and the microseconds since the previous one
//                 (lParam); counts one pending front-panel word down and dispatches the word:
//                 a knob word (as the acquisition interface tells) turns its knob by the
//                 steps the interface maps it to, every other word runs its key binding;
//   WM_USER + 1   runs action wParam of the action table;
//   WM_USER + 12  the message slot wParam has expired;
//   WM_USER + 18  a deferred commit of a settings change (save = wParam);
//   WM_USER + 20  runs a remote command on this thread (wParam the parsed unit, lParam the
//                 session thread's hand-over record) while that thread waits;
//   WM_USER + 31  runs the trigger actions (e-mail and quick action) that the acquisition
//                 thread's end-of-cycle step found pending.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/ui/windef.h"
#include "platform/ui/winuser.h"

class CScopeWnd;
class CWaveformWnd;

constexpr UINT WM_PANEL_WORD = WM_USER;
constexpr UINT WM_SYSTEM_ACTION = WM_USER + 1;
constexpr UINT WM_MESSAGE_EXPIRED = WM_USER + 12;
constexpr UINT WM_DEFERRED_COMMIT = WM_USER + 18;
constexpr UINT WM_REMOTE_COMMAND = WM_USER + 20;
constexpr UINT WM_TRIGGER_ACTIONS = WM_USER + 31;

// What the view asks of the application that owns it (installed by the application when it
// builds the view). Defaults: a view without an application has no system to start.
class cViewNeighbours {
 public:
  virtual ~cViewNeighbours() = default;
  // The system start-up, run by the view's first update on the GUI thread.
  virtual void RunSystemStartup() {}
};
cViewNeighbours& ViewNeighbours();
void InstallViewNeighbours(std::unique_ptr<cViewNeighbours> impl);

class CScopeView {
 public:
  // Action codes 0-527 (front-panel codes and the system actions).
  static constexpr uint32_t kActionCount = 528;
  using Action = void (*)(uint32_t code);

  CScopeView();
  ~CScopeView();
  CScopeView(const CScopeView&) = delete;
  CScopeView& operator=(const CScopeView&) = delete;

  // Creates the view's window as a child filling `parent` (with a client edge in the graphical
  // interface) and its five panes at their rectangles of the frame's mode.
  bool Create(HWND parent, bool graphical = false);
  HWND GetSafeHwnd() const { return hwnd_; }

  // The first update after the frame exists: runs the system start-up on this thread.
  void OnInitialUpdate();
  // Moves every pane to its rectangle of the frame's interface mode (mode 0 without a frame),
  // places the overlays and refreshes the panes. The first layout also makes the text windows.
  void LayoutPanes();
  // The waveform pane's grid and the text surfaces; `skipPanels` leaves the text panels' rows.
  void PlaceOverlays(bool skipPanels);
  // The text surfaces' shifts from their front-panel places, after the view or a pane moved.
  void UpdateTextSurfaceShifts();
  // The waveform pane in screen coordinates.
  RECT GetWaveformPaneRect() const { return waveformPane_; }
  // Pane 0-4 (status, left decoration, waveform, right decoration, measurement results).
  CScopeWnd* GetPane(int32_t index) const;

  // The front-panel keys belong to the application while the frame is maximised; these hand
  // them over (the front-panel input fills them in).
  void FrontPanelEnable() {}
  void FrontPanelDisable() {}
  // Whether a print job is running (the frame leaves the keys alone meanwhile).
  bool IsPrinting() const { return false; }
  // Whether the initial update has run the system start-up.
  bool HasStarted() const { return started_; }
  void RefreshWaveformPane();

  // Wheel input at a screen point: the dialog under the pointer takes it when the point lies in
  // it, else the pane under the mouse when the point lies in that. True when something used it.
  bool ForwardMouseWheel(uint32_t keyFlags, int32_t delta, int32_t x, int32_t y);

  // The action table: `action` runs when action `code` arrives; null removes it.
  void SetAction(uint32_t code, Action action);
  // Runs action `code` now; false when the code is outside the table or has no action.
  bool RunAction(uint32_t code);

  // WM_COMMAND kSendEmailCommand (the Send E-mail dialog's Send) arms the "send e-mail" timer;
  // when it comes due the mail goes out from the GUI thread, after the dialog has closed.
  static constexpr UINT kSendEmailCommand = 699;
  static constexpr UINT_PTR kSendEmailTimer = 699;
  static constexpr UINT kSendEmailDelayMs = 100;

  // One front-panel word from the board (or a PC key standing in for it), `micros` after the
  // previous one: mapped through the acquisition interface and dispatched to its binding.
  void OnPanelWord(uint32_t word, int64_t micros);
  // The signed step count of the knob word being dispatched (0 outside a knob turn).
  int32_t KnobDelta() const { return knobDelta_; }

  // The window procedure's work for this view.
  static LRESULT Dispatch(CScopeView* view, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

 private:
  HWND hwnd_{};
  RECT waveformPane_{};
  std::unique_ptr<CScopeWnd> panes_[5];
  CWaveformWnd* waveformWnd_ = nullptr;
  bool textWinsMade_ = false;
  bool started_ = false;
  Action actions_[kActionCount] = {};
  int32_t knobDelta_ = 0;
};

// The view of the running instrument (null before it exists and after it is gone).
extern CScopeView* g_pScopeView;
HWND GetScopeViewWindow();

// Front-panel words posted to the view and not yet handled (never below 0).
extern std::atomic<int32_t> g_PendingPanelWords;

// The text windows keep their places of the front-panel screen (the view at the screen's
// origin, the panes at their mode-0 rectangles). In any other place of the view or its panes a
// text surface's windows move with it: this is how far surface 0-3 lies from its front-panel
// place on the screen now ((0, 0) outside 0-3). Any thread may ask.
POINT TextSurfaceShift(int32_t surface);

// Shows the running (1) or stopped (0) state on the run and stop buttons.
void ShowRunStopState(int32_t running);
// What the buttons show now.
int32_t GetShownRunStopState();
