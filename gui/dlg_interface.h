// The dialog interface every dialog, property page and property sheet of the application carries:
// its dialog id, its control table binding custom controls to dialog items, the hooks through
// which it follows its records (a change from the screen, the front panel or a remote command
// reaches every open dialog through the dialog manager), its embedded child, its control lists,
// its window geometry and its remembered place.
//
// The framework classes (CScopeDlg, CScopePropPage, CScopePropSheet) make and end the window;
// everything else lives here. All of it runs on the thread that owns the dialog's window.
#pragma once
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/controls.h"
#include "platform/ui/paint.h"
#include "platform/ui/sys_colours.h"
#include "platform/ui/windef.h"
#include "platform/ui/winuser.h"

class CScopeCtrl;
class CScopeButton;
class cDlgMgr;
struct sControl;

// One row of a control table {control, dialog item id, flags}; a table ends with a row whose
// control is null. Flag 1 gives the control the context-help id item id + 0x50000.
struct sDlgCtrlEntry {
  CScopeCtrl* control = nullptr;
  int32_t id = 0;
  int32_t flags = 0;
};

// The standard buttons a dialog template may hold, in the order they bind (with their help ids):
// OK (Close), Cancel, Help, the context-help pointer and the third button of property pages.
constexpr int32_t kStdButtonIds[] = {1, 2, 32300, 32301, 12325};
constexpr int32_t kHelpButtonId = 32300;
constexpr int32_t kContextHelpButtonId = 32301;
// The context help button's picture (drawn transparent).
constexpr uint32_t kContextHelpImage = 411;

// The message that brings a record change to a dialog window from another thread (lParam: the
// sControl*).
constexpr UINT WM_DLG_RECORD_CHANGED = WM_APP + 0x312;

// One row of a dialog's tooltip table {control id, text}; a table ends with a row whose id is 0.
constexpr size_t kToolTipTextMax = 79;
struct sDlgTabEntry {
  int32_t id = 0;
  char text[kToolTipTextMax + 1] = {};
};

class CDlgInterface {
 public:
  static constexpr int32_t kDefaultX = 70;
  static constexpr int32_t kDefaultY = 100;

  explicit CDlgInterface(int32_t dialogId);
  virtual ~CDlgInterface();
  CDlgInterface(const CDlgInterface&) = delete;
  CDlgInterface& operator=(const CDlgInterface&) = delete;

  int32_t DialogId() const { return dialogId_; }
  // The id the dialog is registered under (0), or the id that speaks for it to the dialog
  // manager (1): a property page answers its sheet's there.
  virtual int32_t GetDialogId(int32_t /*which*/) const { return dialogId_; }
  // The dialog's window (null while it has none). Other threads may ask (the dialog manager's
  // broadcast does).
  HWND Hwnd() const { return HWND(hwnd_.load()); }

  // ---- the open state

  static constexpr int32_t kStateClosed = 0;
  static constexpr int32_t kStateModal = 1;
  static constexpr int32_t kStateModeless = 2;
  static constexpr int32_t kStateKept = 3;  // hidden, its window kept
  int32_t GetOpenState() const { return openState_.load(); }
  virtual void SetOpenState(int32_t state) { openState_ = state; }
  // Open modal or shown modeless.
  bool IsOpen() const {
    const int32_t s = openState_.load();
    return s == kStateModal || s == kStateModeless;
  }
  // Closing a modeless dialog hides its window instead of destroying it; the previous flag.
  virtual bool SetKeepWindow(bool keep);
  bool GetKeepWindow() const { return keepWindow_; }
  // A new window goes to the remembered place (or the default) when set (the default).
  void SetRestorePlacement(bool restore) { restorePlacement_ = restore; }
  // File and print dialogs reopen at their default place and are never a dialog's child.
  virtual bool IsFileDialog() const { return false; }

  // ---- the dialog manager's entry of this dialog

  // The manager that registered the dialog (the global one until then).
  cDlgMgr* Manager() const;
  void SetManager(cDlgMgr* mgr) { manager_ = mgr; }
  virtual void SetOpenFlag(int32_t flag);
  // The entry's show mode; 4 while the dialog is not registered.
  virtual int32_t GetShowMode() const;
  virtual void SetShowMode(int32_t mode);
  virtual void SetParentDialogId(int32_t id);
  // The end of registration (a property sheet registers its pages here).
  virtual void OnRegistered(cDlgMgr& /*mgr*/) {}
  // A property page makes itself its sheet's active page; 0 elsewhere.
  virtual int32_t ActivatePage() { return 0; }
  // A choice made for the dialog before it opens (which channel, memory or function it shows);
  // a dialog without choices ignores it.
  virtual void SelectChoice(int32_t /*item*/) {}
  // Asks the manager to close this dialog with end code 1 (CloseWithOk) or 2 (CloseSelf); a
  // dialog the manager does not hold open closes by itself.
  void CloseWithOk() { CloseThroughManager(IDOK); }
  void CloseSelf() { CloseThroughManager(IDCANCEL); }

  // ---- closing

  // Nothing while the manager shuts down, 0 when closed; otherwise stops the time-out and ends
  // the dialog: code 1 with EndOk, 2 with EndCancel, any other with End.
  virtual int32_t Close(int32_t code);
  // The window part of every end: the place is remembered (cleared for file dialogs); a modal
  // dialog answers 1 and leaves its loop to the caller; a modeless one hides (keep the window)
  // or goes. The open state follows.
  int32_t CloseWindowState();
  virtual int32_t EndOk() { return End(IDOK); }
  virtual int32_t EndCancel() { return End(IDCANCEL); }
  // CloseWindowState, then a modal dialog leaves its loop with the code (answer 1).
  virtual int32_t End(int32_t code);
  // The window takes the focus, or becomes the active window.
  virtual void SetFocus();
  virtual void SetActiveWindow();

  // ---- the control table

  // Copies the rows up to and including the first row whose control is null; a second call keeps
  // the first table.
  void SetControlTable(const sDlgCtrlEntry* rows);
  const std::vector<sDlgCtrlEntry>& ControlTable() const { return table_; }
  // Attaches every table control to its dialog item (binding it by the item-id rule), records its
  // home rectangle and help id, and attaches the standard buttons the template holds and the
  // table lacks.
  void InitControls();
  // The standard button of that id the dialog attached (null when the template lacks it).
  CScopeButton* StdButton(int32_t id) const;
  // 0 hidden, 1 greyed, 3 live, on every table control.
  virtual void SetAllControlsState(int32_t state);
  // Copies a null-terminated control list into an array the dialog keeps (and frees with it);
  // the answer is that array.
  const std::vector<CScopeCtrl*>& AddControlList(CScopeCtrl* const* list);
  static void MoveControlsBy(CScopeCtrl* const* list, int32_t dx, int32_t dy);
  static void ReturnControlsHome(CScopeCtrl* const* list);

  // ---- following the records

  // Refreshes the table controls bound to the record (and, for a multiple-choice record, runs
  // OnControlChanged with each of them), forwards the record to the embedded child while it is
  // set, then runs OnControlChanged with the control GetControlForRecord names. Nothing while
  // the dialog has no window.
  virtual void OnControlRecordChanged(sControl* record);
  // The update after `changed` (null: everything) changed. The base does nothing.
  virtual void OnControlChanged(CScopeCtrl* /*changed*/) {}
  // The dialog's control that stands for a record no table control shows. The base: none.
  virtual CScopeCtrl* GetControlForRecord(sControl* /*record*/) { return nullptr; }
  // Refreshes every table control and standard button from its record, then the embedded child.
  virtual void UpdateControls();
  // Every table control and standard button with a window redraws.
  virtual void RedrawControls();
  // Records a child dialog that hears record changes and refreshes while `flag` is set; returns
  // the previous flag.
  bool SetEmbeddedChild(bool flag, CDlgInterface* child);
  CDlgInterface* EmbeddedChild() const { return embedded_; }

  // ---- hooks of the controls

  // A push button was pressed (bound buttons have pressed their record first).
  virtual void OnStdButton(CScopeButton* /*button*/, int32_t /*id*/) {}
  // A control was clicked or changed by the user.
  virtual void OnControlClicked(CScopeCtrl* /*control*/) {}
  // A check box was clicked (after its record changed); the base passes it to OnControlClicked.
  virtual void OnCheckClicked(CScopeCtrl* box) { OnControlClicked(box); }
  // A combo box's choice changed; the base passes it to OnControlClicked.
  virtual void OnComboChanged(CScopeCtrl* combo) { OnControlClicked(combo); }
  // A radio button of a group was clicked (after its record changed); the base passes it to
  // OnControlClicked.
  virtual void OnRadioClicked(CScopeCtrl* radio) { OnControlClicked(radio); }
  // A text combo's text area was clicked (the dialog may open a keypad); the base passes it to
  // OnControlClicked.
  virtual void OnTextComboClicked(CScopeCtrl* combo) { OnControlClicked(combo); }
  // A text combo's list closed on a choice (or none). The base does nothing.
  virtual void OnTextComboChanged(CScopeCtrl* /*combo*/) {}
  // A keypad's entry field got a character or a key (down 1, up 0); a nonzero answer lets the
  // field take it. The base answers the key.
  virtual int32_t OnKeypadChar(CScopeCtrl* /*field*/, uint32_t key, uint32_t /*repeat*/,
                               uint32_t /*flags*/) {
    return static_cast<int32_t>(key);
  }
  virtual int32_t OnKeypadKey(CScopeCtrl* /*field*/, uint32_t key, uint32_t /*repeat*/,
                              uint32_t /*flags*/, int32_t /*down*/) {
    return static_cast<int32_t>(key);
  }
  // A value field's value was changed by its arrows, the wheel, a shift-click or its keypad;
  // the base passes it to OnControlClicked.
  virtual void OnValueChanged(CScopeCtrl* field) { OnControlClicked(field); }
  // Around the dialog a button opens: before, and after with the opening's result; a nonzero
  // answer after keeps the button from pressing its record.
  virtual void OnBeforeOpenDialog(CScopeButton* /*button*/) {}
  virtual int32_t OnAfterOpenDialog(CScopeButton* /*button*/, int32_t /*result*/) { return 0; }

  // ---- the mouse

  // The menu a right click on a dialog that follows the global look offers (the looks and
  // "Multiple Active Dialogs").
  static constexpr int32_t kDialogContextMenu = 648;
  // Wheel input at a screen point: the first enabled, visible table control under it that uses
  // it (its OnKnob answers true). False when none does or the dialog has no window.
  virtual bool OnWheel(uint32_t keyFlags, int32_t delta, int32_t x, int32_t y);

  // ---- tooltips, picture items, the rightmost edge

  // Copies the rows up to the row with id 0, once (texts cut at 79 characters).
  void SetToolTipTable(const sDlgTabEntry* rows);
  // Replaces one row's text (cut at 79); 1, or 0 without a table, such an id, id 0 or a text.
  int32_t SetToolTipText(int32_t id, const char* text);
  // The tip of a control id (empty for an id without a row).
  std::string ToolTipText(int32_t id) const;
  // A picture window of a picture cycle for the click list, which holds 20; a further one is
  // refused (false) and named on standard error.
  static constexpr size_t kPictureItemCapacity = 20;
  bool RegisterPictureItem(HWND item);
  const std::vector<HWND>& PictureItems() const { return pictureItems_; }
  // The largest right edge of the enabled table controls with a window, leaving out the
  // null-terminated `exclude` list (null: none); 0 when there is none.
  int32_t GetRightmostEdge(CScopeCtrl* const* exclude) const;

  // ---- the transparency look

  // Dialog modes: 0 opaque, 1 translucent (the 41/20 checkerboard), 2 transparent (colour 20).
  static constexpr int32_t kOpaque = 0;
  static constexpr int32_t kTranslucent = 1;
  static constexpr int32_t kTransparent = 2;
  // The global setting the following dialogs take (0-2).
  static int32_t GlobalTransparency();
  static void SetGlobalTransparency(int32_t mode);
  // Takes mode `index` (nothing while closed, or unforced when the dialog does not follow or
  // has it already): repaints, gives every table control and standard button the mode, then
  // answers OnTransparencyChanged's result (the mode when nothing happened).
  int32_t ApplyTransparency(int32_t index, bool forced);
  virtual int32_t OnTransparencyChanged(int32_t index, bool /*forced*/) { return index; }
  // Whether the dialog follows the global setting; turning it off makes a dialog opaque at
  // once. The previous flag.
  virtual bool SetFollowTransparency(bool follow);
  bool GetFollowTransparency() const { return follow_; }
  int32_t GetTransparencyMode() const { return mode_; }
  int32_t GetTextColorIndex() const { return kDialogTextColour; }
  int32_t GetBkColorIndex() const { return kDialogBackColour; }
  int32_t GetBrushColorIndex() const { return kDialogBrushColour; }
  // The dialog's own background for its mode (its colours set into the context).
  HBRUSH GetDialogBrush(HDC dc);
  // The shared translucent brush (bitmap 267), made anew after colours 41 or 20 changed.
  static HBRUSH GetTranslucentBrush();

  // The control of the table (or standard button) whose window this is; null for none.
  CScopeCtrl* ControlOfWindow(HWND h) const;

  // ---- notifications of the controls

  // A notification `code` from control `controlId` reaches OnControlChanged: with the control
  // when it is a tree (which records the code first), else with none.
  void AddNotification(int32_t controlId, int32_t code);
  // Runs the listed notifications a WM_NOTIFY carries; the framework's handling follows.
  void OnListedNotification(const NMHDR& hdr);

  // ---- what the controls ask of their dialog

  // ---- the inactivity time-out

  // The dialog's window timer of the time-out.
  static constexpr UINT_PTR kAutoCloseTimerId = 1;
  // Stores the seconds and the end code (1 ends with OK, any other with Cancel); with a window,
  // stops a running timer (a failed stop leaves everything as it was) and, for seconds above 0,
  // starts it anew. When it fires the manager closes the dialog, except while the main window
  // is minimised. It restarts on user activity (a click, a child's event, a control's press).
  void SetAutoClose(int32_t seconds, int32_t endCode);
  // True when no timer runs afterwards.
  bool StopAutoClose();
  void RestartAutoClose() { SetAutoClose(autoSeconds_, autoEndCode_); }
  bool IsAutoCloseRunning() const { return autoRunning_; }
  // Whether the window runs the time-out at all (a property sheet does not).
  virtual bool TakesTimeOut() const { return true; }
  int32_t AutoCloseSeconds() const { return autoSeconds_; }
  int32_t AutoCloseEndCode() const { return autoEndCode_; }
  // The pop-up help of a context-help id. The base shows none.
  virtual void ShowContextHelp(int32_t /*contextId*/) {}
  // The dialog of a framework dialog window (null for any other window).
  static CDlgInterface* FromWindow(HWND h);
  // The dialog the mouse last moved over (wheel input goes to it); answers the previous one.
  static CDlgInterface* SetDialogUnderPointer(CDlgInterface* dialog);
  static CDlgInterface* DialogUnderPointer();
  // The wheel's targets are forgotten (a dialog opens or initialises).
  static void ForgetPointerTargets();
  // The answer to a mouse activation the manager refuses: do not activate, eat the click.
  static constexpr LRESULT kMouseActivateRefused = 4;
  // Hands a mouse message of a dialog (or of one of its controls) to the dialog's tooltip;
  // never takes the message (false), so the keys reach the focused control as they are.
  static bool RelayToolTipMessage(const MSG& msg);

  // ---- window life (the framework classes)

  // Shows the dialog modeless (open state 2): a closed one gets a new window (with this
  // parent), a kept one shows again as a fresh show; a modal one is closed first. False when
  // the window cannot be made.
  virtual bool ShowModeless(HWND parent) = 0;
  // Runs the dialog modally (open state 1) in a new window and answers its end code; a shown or
  // kept dialog is closed first (its window not kept). 0 when it still is not closed, -1 when
  // the window cannot be made.
  virtual INT_PTR DoModal(HWND parent) = 0;
  // Ends the dialog with the code: a modal one leaves its loop, a modeless one's window goes.
  void EndDialog(int32_t code) { End(code); }
  // The framework's initialisation of a new window; true lets the framework set the focus.
  virtual BOOL OnInitDialog() { return TRUE; }
  // A property page is about to become the sheet's current page; false refuses.
  virtual BOOL OnSetActive() { return TRUE; }
  // A message of the dialog window before the framework's own handling: true when the dialog
  // took it (with *result as the answer).
  virtual bool OnDialogMessage(UINT /*msg*/, WPARAM /*wParam*/, LPARAM /*lParam*/,
                               LRESULT* /*result*/) {
    return false;
  }

  // ---- geometry and placement

  RECT GetDialogRect() const;  // the window rectangle (screen)
  void MoveDialog(int32_t x, int32_t y);
  // Moves the dialog the least that puts it wholly on the screen (its top-left corner first when
  // it is larger than the screen).
  void KeepOnScreen();
  void GrowDialog(int32_t dx, int32_t dy);
  void ResizeDialog(int32_t width, int32_t height);
  void SetDefaultPosition(int32_t x, int32_t y);
  POINT DefaultPosition() const { return POINT{defaultX_, defaultY_}; }
  // The remembered place is forgotten: the next opening uses the default position.
  void ResetPosition() { remembered_.reset(); }
  void ResetPlacement() { ResetPosition(); }
  // The screen rectangle of an element: the caption's help button for 32301 on a dialog with
  // context help, the item window for the standard ids, else the table control of that id
  // (its part a, b). Empty when it is not visible or does not lie wholly inside the dialog.
  RECT GetElementScreenRect(int32_t id, int32_t a, int32_t b) const;
  // Puts a new window at its remembered place when that lies on the screen, else at the default
  // position.
  void PlaceWindow();

  // ---- the framework's message routing (the window procedure of the framework classes)

  static INT_PTR FrameworkDlgProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam);

 protected:
  // The window is gone: the controls forget it, the place is remembered.
  virtual void OnWindowGone();
  void SetWindow(HWND h) { hwnd_ = h.value; }
  bool IsModal() const { return GetOpenState() == kStateModal; }
  void RememberPlace();
  // A fresh show of a kept window: controls from their records, the update hook, the place.
  void ReShow();
  // Before a modal run: a shown or kept dialog closes with code 2, its window not kept. True
  // when the dialog is closed then (the run may start).
  bool CloseForModalRun();
  // The end of a new window's initialisation: the look, the place, the captured rectangle, the
  // time-out, the tooltips.
  void FinishInit();
  // Whether the shutting-down manager forbids touching windows.
  bool ManagerShuttingDown() const;
  // What the mouse does to every dialog (its window procedure's share); true when handled.
  bool OnLeftButtonDown(uint32_t flags, POINT client);
  bool OnMouseActivate(LRESULT* result);
  // The window became active: `state` is WM_ACTIVATE's (1 activated otherwise than by a click,
  // 2 by a click).
  virtual void OnActivated(int32_t state);
  // The caption's close box (Cancel, or OK without a Cancel item).
  virtual void OnCloseBox();

 protected:
  // The tooltip's text request: the table's text of the tool's control id.
  int32_t OnToolTipNeedText(NMTTDISPINFO* info) const;

 private:
  bool RouteCommand(int32_t item, uint16_t code);
  void CloseThroughManager(int32_t code);
  void MakeToolTips();

  int32_t dialogId_;
  std::atomic<uint32_t> hwnd_{0};
  std::atomic<int32_t> openState_{kStateClosed};
  bool keepWindow_ = false;
  bool restorePlacement_ = true;
  cDlgMgr* manager_ = nullptr;
  HWND toolTip_;
  RECT initRect_{};
  bool tableSet_ = false;
  std::vector<sDlgCtrlEntry> table_;
  std::vector<CScopeButton*> stdButtons_;  // attached standard buttons (owned below)
  struct sNotification {
    int32_t controlId = 0;
    int32_t code = 0;
  };
  std::vector<sNotification> notifications_;
  std::deque<std::vector<CScopeCtrl*>> lists_;
  std::vector<std::unique_ptr<CScopeButton>> ownedButtons_;
  bool embeddedFlag_ = false;
  CDlgInterface* embedded_ = nullptr;
  static constexpr int32_t kDialogTextColour = 40;
  static constexpr int32_t kDialogBackColour = 41;
  static constexpr int32_t kDialogBrushColour = 41;
  // The time-out fired: the manager closes the dialog.
  void OnAutoCloseTimer();

  int32_t autoSeconds_ = 0;
  int32_t autoEndCode_ = IDCANCEL;
  bool autoRunning_ = false;
  bool tipsSet_ = false;
  std::vector<sDlgTabEntry> tips_;
  std::vector<HWND> pictureItems_;
  bool follow_ = true;
  int32_t mode_ = kOpaque;
  int32_t defaultX_ = kDefaultX;
  int32_t defaultY_ = kDefaultY;
  std::optional<RECT> remembered_;
};
