// The main view: the window the other threads talk to. Its initial update runs the system
// start-up; it lays out its panes and runs the actions of its action table on the GUI thread.
//
// Messages it takes from other threads:
//   WM_USER       a front-panel word (wParam) and the microseconds since the previous one
//                 (lParam): the first of a batch; the handler drains every word queued behind
//                 it (view_input.cpp);
//   WM_USER + 1   runs action wParam of the action table (view_actions.cpp);
//   WM_USER + 12  the message slot wParam has expired;
//   WM_USER + 14  the interface mode dialog should take the mouse cursor;
//   WM_USER + 15  the waveform pane's layout changed: every signal is redisplayed;
//   WM_USER + 16  (sent) closes every open dialog but the panes;
//   WM_USER + 17  one automation front-panel event from the view's own event queue
//                 (PostAutomationPanelEvent), wParam 1 clears the message line first;
//   WM_USER + 18  a deferred commit of a settings change (save = wParam);
//   WM_USER + 20  runs a remote command on this thread (wParam the parsed unit, lParam the
//                 session thread's hand-over record) while that thread waits;
//   WM_USER + 23  the memory bar's values changed;
//   WM_USER + 24  the waveform pane's repaint, asked for off this thread;
//   WM_USER + 25, + 26  the horizontal readouts and the acquisition counter (wParam: caption)
//                 drawn, asked for off this thread;
//   WM_USER + 27  the waveform pane's two regions changed;
//   WM_USER + 28  presses "Kvib Remote Start";
//   WM_USER + 29  the bottom bar shows the run state (asked for off this thread);
//   WM_USER + 30  the bottom bar shows the trigger source (asked for off this thread);
//   WM_USER + 31  runs the trigger actions (e-mail and quick action) that the acquisition
//                 thread's end-of-cycle step found pending;
//   WM_USER + 32  lays the waveform window out (the information windows changed, or a layout
//                 was asked for off this thread);
//   WM_USER + 33  the quick key's macro ran a line: the View Macro File dialog lists it afresh.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/signal_set.h"
#include "platform/ui/windef.h"
#include "services/panel_event.h"
#include "platform/ui/winuser.h"

class CScopeWnd;
class CWaveformWnd;

constexpr UINT WM_PANEL_WORD = WM_USER;
constexpr UINT WM_SYSTEM_ACTION = WM_USER + 1;
constexpr UINT WM_MESSAGE_EXPIRED = WM_USER + 12;
constexpr UINT WM_FOCUS_MODE_DIALOG = WM_USER + 14;
constexpr UINT WM_REDISPLAY_ALL = WM_USER + 15;
constexpr UINT WM_CLOSE_ALL_DIALOGS = WM_USER + 16;
constexpr UINT WM_AUTOMATION_EVENT = WM_USER + 17;
constexpr UINT WM_DEFERRED_COMMIT = WM_USER + 18;
constexpr UINT WM_REMOTE_COMMAND = WM_USER + 20;
constexpr UINT WM_MEMORY_BAR = WM_USER + 23;
constexpr UINT WM_WAVEFORM_REPAINT = WM_USER + 24;
constexpr UINT WM_HORIZONTAL_UPDATE = WM_USER + 25;
constexpr UINT WM_HORIZONTAL_UPDATE_ARG = WM_USER + 26;
constexpr UINT WM_WAVEFORM_REGIONS = WM_USER + 27;
constexpr UINT WM_REMOTE_START = WM_USER + 28;
constexpr UINT WM_RUN_STOP_STATE = WM_USER + 29;
constexpr UINT WM_TRIGGER_SOURCE = WM_USER + 30;
constexpr UINT WM_TRIGGER_ACTIONS = WM_USER + 31;
constexpr UINT WM_WAVEFORM_LAYOUT = WM_USER + 32;
constexpr UINT WM_MACRO_LISTING = WM_USER + 33;

// The kinds of the board family's own dialogs: channel setup and acquisition setup.
constexpr int32_t kFamilyChannelDialog = 4, kFamilyAcquisitionDialog = 5;

// What the view asks of the application that owns it and of the subsystems above the GUI
// (installed by the application when it builds the view). Defaults: a view without an
// application has no system to start, no self test, no screen saver, and opens dialogs and
// presses keys through the dialog manager and the key bindings it can reach itself.
class cViewNeighbours {
 public:
  virtual ~cViewNeighbours() = default;
  // The system start-up, run by the view's first update on the GUI thread.
  virtual void RunSystemStartup() {}
  // Reads the user menu entry files again and puts the entries back into the menus.
  virtual void ReloadUserMenus() {}
  // Runs the front-panel key binding of `code` (clearing the message line first when asked).
  virtual void PressKey(int32_t code, int32_t clearMessage);
  // Saves the current setup into the undo slot.
  virtual void SaveUndoSetup();
  // Closes a running screen saver: true when one ran (the key is then used up).
  // The default is right: this instrument runs no screen saver.
  virtual bool WakeFromScreenSaver() { return false; }
  // A self test runs; OfferFrontPanelWord hands it a word (true: the test took it).
  virtual bool SelfTestRunning() { return false; }
  virtual bool OfferFrontPanelWord(uint32_t /*word*/) { return false; }
  // A user calibration runs.
  virtual bool UserCalibrationRunning();
  // The dialogs, by id (through the dialog manager: nothing for an unregistered id).
  virtual bool IsDialogOpen(int32_t id);
  // Whether dialog `id` is registered (a command whose dialog is not opens nothing and is grey).
  virtual bool DialogExists(int32_t id);
  // The web access service's state of Web Control (-1 while no such service reports one).
  virtual int32_t WebAccessState() { return -1; }
  // The end code of a modal dialog, 1 for a shown modeless one, 0 when nothing opened.
  virtual int32_t OpenDialog(int32_t id, int32_t mode);
  virtual void CloseDialog(int32_t id);
  virtual void CloseAllDialogs();
  // The knob adjust dialog on control (group, id), titled `title`, in the colour given.
  virtual void OpenKnobAdjust(int32_t group, int32_t id, int32_t colour, const std::string& title);
  // The channel on whose settings the family's channel dialog is open (-1: none).
  virtual int32_t ChannelDialogChannel() { return -1; }
  // The quick-measure key's own action (its macro mode): gui/quick_key_actions.h.
  virtual void RunQuickKeyAction();
  // Autoscale: whether the last one succeeded, and the undo offer after it.
  virtual bool LastAutoscaleSucceeded();
  virtual void OfferAutoscaleUndo();
  // The capture colour scheme on and off.
  virtual void BeginCaptureColors();
  virtual void EndCaptureColors();
  // The open Math / FFT dialog's "Current #Avgs" count rewritten.
  virtual void RefreshMathDialog();
  // The operation-in-progress dialog's progress (which: 0 or 1).
  virtual void UpdateOperationProgress(int32_t which);
  // Redraws the dirty regions of the waveform area (pausing the acquisition when asked).
  virtual void RedrawWaveformArea(bool /*paused*/) {}
  // Every signal is shown afresh: its display change bits and the redisplay set.
  virtual void RedisplayAllSignals() {}
  // The trigger level indicators placed afresh (through the frame's neighbours).
  virtual void RefreshTriggerLevels();
  // The waveform pane's regions.
  virtual void RecomputeWaveformRegions();
  // Ends the instrument in order (out of memory): the platform's shutdown request.
  virtual void RequestShutdown();
  // The service keys: the boards' PCI configuration dump (true when written), the next
  // numbered screen image, the trigger driver's dump.
  virtual bool DumpPciConfig(const char* /*path*/) { return false; }
  virtual void SaveNumberedScreenImage();
  virtual void DumpTriggerDriver();

  // ---- what the menu commands ask (gui/view_commands.h)

  // Presses the Momentary control (group, id) from the user interface.
  virtual void PressControl(int32_t group, int32_t id);
  // A choice made on a dialog before it opens: the channel (0-3) of the family's channel dialog,
  // the memory (0-3) of the waveform memory dialog, the function (0-3) of the math dialog, the
  // page of the jitter function dialog. Nothing for a dialog that does not exist.
  virtual void SelectOnDialog(int32_t dialog, int32_t item);
  // Brings a page of a registered property sheet to the front.
  virtual void ActivateDialogPage(int32_t page);
  // The board family's dialog of a kind (kFamilyChannelDialog, kFamilyAcquisitionDialog); 0 when
  // it has none.
  virtual int32_t FamilyDialogId(int32_t /*kind*/) { return 0; }
  // Minimises the main window.
  virtual void MinimizeMainWindow();
  // Starts a program of the program map with its arguments (never through a shell): false when
  // it did not start.
  virtual bool StartProgram(const std::vector<std::string>& argv);
  // The mask test as the menus see it; without a mask test nothing runs, no failure was
  // recorded, the align mode is 0 and the mask can be inverted.
  virtual bool MaskTestRunning() { return false; }
  virtual int32_t MaskFailureCount() { return 0; }
  virtual int32_t MaskAlignMode() { return 0; }
  virtual bool MaskInversionPossible() { return true; }
  // The mask file is loaded again when the next setup is applied.
  virtual void SetMaskReload() {}
  // Recalls the setup that Default Setup put aside (slot 11).
  virtual void RecallUndoSetup();
  // The signals a measurement of `type` can be made on now, among the selectable ones.
  virtual sSignalSet UsableMeasurementSources(int32_t type, const sSignalSet& selectable);
  // Measures placed measurement `slot` once, waiting for the result: its status.
  virtual int32_t MeasureSlotOnce(int32_t slot);
  // The time of the largest (or smallest) value the last measurement walk found and the span
  // around it, in seconds; false when the walk recorded none.
  virtual bool MeasuredExtreme(bool largest, double* time, double* span);
  // The drop mode of a measurement type (2: it takes a point of the screen).
  // The default is right: the measurement definitions give no type a drop mode.
  virtual int32_t MeasurementDropMode(int32_t /*type*/) { return 0; }
  // The measurement engine's drop conversion: a value of `signal` at the dropped point turned into
  // the two values of a measurement of `type` (an integer and a level); false when it cannot.
  // The default is right: with no type taking a point there is nothing to convert.
  virtual bool MeasurementDropValues(int32_t /*type*/, int32_t /*signal*/, double /*value*/,
                                     int32_t* /*integer*/, double* /*level*/) {
    return false;
  }
  // The kind of signal `id` (0 for a plain time-domain record).
  virtual int32_t SignalKindOf(int32_t id);
  // Zooms the timebase of signal `signal` (55: every signal) to `scale` about `position`; when it
  // zoomed, the undo box offers to take it back. True when it zoomed.
  virtual bool ZoomTimebase(int32_t signal, double scale, double position);
  // Shows a message box over the view; its answer.
  virtual int32_t MessageBox(const std::string& text, const std::string& caption, UINT type);
};
cViewNeighbours& ViewNeighbours();
void InstallViewNeighbours(std::unique_ptr<cViewNeighbours> impl);

// The rows the results pane has room for in the current interface (5 in the graphical one, 6 on
// the front panel): the visible rows of "Scales", "Measurements" and "Marker Meas".
int32_t ResultsPanelVisibleRows();
// Whether the main frame shows its reduced (graphical) layout.
bool MainFrameReducedLayout();

// A free-floating label on the waveform area as the wheel sees it.
class cWheelLabel {
 public:
  virtual ~cWheelLabel() = default;
  virtual HWND LabelHwnd() const = 0;
  virtual bool OnLabelWheel(uint32_t keyFlags, int32_t delta, int32_t x, int32_t y) = 0;
};

// The display control that switches a signal off when memory runs low: a channel's own, a
// memory's, a function's (the four analysis functions have theirs in the measurement setup),
// anything else the digital display's.
struct sControlId {
  int32_t group;
  int32_t id;
};
sControlId RemovalControlOf(int32_t signal);

// Hands an automation front-panel event to the view (any thread): the event travels in the
// view's own queue, by value. False when there is no view or its queue is full.
bool PostAutomationPanelEvent(const sPanelEvent& event, bool clearMessage);

class CScopeView {
 public:
  // Action codes 0-527 (front-panel codes and the system actions).
  static constexpr uint32_t kActionCount = 528;
  using Action = void (CScopeView::*)(uint32_t code);
  // The knob code while no knob turns.
  static constexpr int32_t kNoKnob = 63;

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

  // The front-panel keys belong to the application while the frame is maximised: these switch
  // the board's key interrupt on and off.
  void FrontPanelEnable();
  void FrontPanelDisable();
  // Whether a print job is running (the frame leaves the keys alone meanwhile).
  bool IsPrinting() const { return false; }
  // Whether the initial update has run the system start-up.
  bool HasStarted() const { return started_; }
  void RefreshWaveformPane();
  // The main frame lets the interface mode be toggled: toggles the graphical interface.
  void ToggleInterfaceMode();

  // ---- the wheel and the keyboard (view_input.cpp)

  // Wheel input at a screen point, outside a main frame's front-panel interface: the dialog
  // under the pointer when it takes the wheel there, else the label, else the pane under the
  // mouse when the point lies in it. True when something used it.
  bool ForwardMouseWheel(uint32_t keyFlags, int32_t delta, int32_t x, int32_t y);
  // For panes that step by notches: adds `delta` (16-bit signed; negated with `reverse`) to
  // *remainder (0 when null), keeps the sum modulo 120 there and answers the whole notches
  // (both truncated toward zero).
  static int32_t WheelNotches(int32_t delta, int32_t* remainder, bool reverse);
  // Forgets the dialog, label and pane the wheel last went to.
  static void ClearWheelTargets();
  static void SetLabelUnderMouse(cWheelLabel* label);
  static cWheelLabel* GetLabelUnderMouse();
  // A key of the keyboard (the service keys, with the option "internal"). True when used.
  bool OnKeyDown(UINT virtualKey);

  // ---- the action table (view_actions.cpp)

  // Runs action `code` now; false when the code is outside the table (logged) or has no handler
  // (which shows "No handler for that key").
  bool RunAction(uint32_t code);
  // True while an action runs (a dialog it opened pumps messages meanwhile): the panes then leave
  // the pointer's highlights and the dialogs their re-layouts alone.
  bool IsBusy() const { return busy_ > 0; }
  // WM_USER + 1: drops queued 445s when a front-panel word waits, then runs the action.
  void OnSystemAction(uint32_t code);
  // The operation count of the operation-in-progress dialog (action 449 counts it down).
  void SetOperationCount(int32_t count) { operationCount_ = count; }
  int32_t OperationCount() const { return operationCount_; }
  // A key press: a running screen saver takes it, else the key's binding runs with the message
  // line cleared.
  void KeyPress(uint32_t code);
  bool UndoDefaultSetupAvailable() const { return undoDefaultSetup_ != 0; }
  bool UndoAutoscaleAvailable() const { return undoAutoscale_ != 0; }
  void ClearUndoAutoscale() { undoAutoscale_ = 0; }
  void ClearUndoDefaultSetup() { undoDefaultSetup_ = 0; }

  // ---- front-panel words (view_input.cpp)

  // WM_USER: one front-panel word and every word queued behind it, as one batch.
  void OnFrontPanelWord(uint32_t word, int64_t micros);
  // The signed step count of the current knob turn (read by the knob apply).
  int32_t GetKnobCount() const { return knobCount_; }
  int32_t CurrentKnob() const { return currentKnob_; }
  // Every knob event beeps (800 Hz left, 500 Hz right).
  static void SetKnobBeep(bool on);

  // ---- messages of other threads

  // WM_USER + 17: the oldest event of the view's automation queue.
  void OnAutomationPanelEvent(bool clearMessage);
  // WM_USER + 15.
  void OnRedisplayAllSignals();

  // WM_COMMAND kSendEmailCommand (the Send E-mail dialog's Send) arms the "send e-mail" timer
  // (4, gui/view_image_commands.h); when it comes due the mail goes out from the GUI thread, after
  // the dialog has closed.
  static constexpr UINT kSendEmailCommand = 699;
  static constexpr UINT_PTR kSendEmailTimer = 4;
  // The step gate's repeat delay has an id of its own beside the one-shot timers 1-4, so that
  // neither cancels the other.
  static constexpr UINT_PTR kStepGateTimer = 5;

  // The window procedure's work for this view.
  static LRESULT Dispatch(CScopeView* view, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

 private:
  void FillActionTable();
  // Action handlers.
  void NoActionHandler(uint32_t code);
  void SilentPress(uint32_t code);
  void QuickMeasureKey(uint32_t code);
  void DefaultSetupKey(uint32_t code);
  void AutoscaleKey(uint32_t code);
  void OffsetKnob(uint32_t code);
  void DelayedSweepKnob(uint32_t code);
  void RollGuardedKey(uint32_t code);
  void AcquisitionDone(uint32_t code);
  void ClockTick(uint32_t code);
  void CaptureColors(uint32_t code);
  void MathDialogRefresh(uint32_t code);
  void RebuildPanels(uint32_t code);
  void Nothing(uint32_t code);
  void WaveformRefresh(uint32_t code);
  void OpenOperationDialog(uint32_t code);
  void CountOperationDown(uint32_t code);
  void OperationProgress(uint32_t code);
  void LowMemory(uint32_t code);
  void OutOfMemory(uint32_t code);

  // Front-panel word helpers.
  bool DispatchPermitted();
  void DispatchKnob();
  void FinishKnob(bool active);
  void DropQueued445s();
  bool PanelWordWaiting() const;
  bool FirstQueuedActionIs(uint32_t a, uint32_t b) const;

  HWND hwnd_{};
  RECT waveformPane_{};
  std::unique_ptr<CScopeWnd> panes_[5];
  CWaveformWnd* waveformWnd_ = nullptr;
  bool textWinsMade_ = false;
  bool started_ = false;
  Action actions_[kActionCount] = {};
  int32_t knobCount_ = 0;
  int32_t currentKnob_ = kNoKnob;
  int32_t undoAutoscale_ = 0;
  int32_t busy_ = 0;
  int32_t undoDefaultSetup_ = 0;
  int32_t operationCount_ = 0;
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
// Shows the trigger source (-1 none, 0-3 channels, 4-35 digital, 36 external, 37 line) and its
// icon variant (0 first level, 2 second level, 1 threshold) on the bottom bar's trigger button,
// icon and level field; the bar takes the newest when it opens.
void ShowTriggerSource(int32_t source, int32_t variant);
int32_t GetShownTriggerSource();
int32_t GetShownTriggerVariant();
