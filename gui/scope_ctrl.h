// The custom control of the dialogs: a control object attached to one item of a dialog window,
// bound (when its kind binds) to the control-database record its item id names, shown in the
// scope palette's colours (text, background, brush) with the highlight through which it takes
// part in its dialog's transparency look, with its show state, its place, a remembered home
// rectangle and its context-help id.
//
// Item ids from 39400 to 56599 name the record (group, id) = ((item - 39000) / 400,
// (item - 39000) % 400); other items stay unbound. A user action becomes a settings change
// through the UI setters (settings/settings_bracket.h), which commit it; the new value comes
// back through UpdateFromRecord.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "gui/look_brush.h"
#include "platform/ui/paint.h"
#include "platform/ui/sys_colours.h"
#include "platform/ui/windef.h"

struct sControl;
class CDlgInterface;

constexpr int32_t kBoundItemFirst = 39400;
constexpr int32_t kBoundItemLast = 56599;
constexpr int32_t kBoundItemBase = 39000;
constexpr int32_t kBoundItemGroupSpan = 400;
// The context-help id of an item with help: the item id plus this.
constexpr int32_t kHelpIdOffset = 0x50000;
// Help modes of Attach and SetHelpId: 1 gives the control its context-help id.
constexpr int32_t kHelpModeNone = 0;
constexpr int32_t kHelpModeOwn = 1;

// The item id that shows record (group, id).
constexpr int32_t BoundItemId(int32_t group, int32_t id) {
  return kBoundItemBase + kBoundItemGroupSpan * group + id;
}
constexpr bool IsBoundItemId(int32_t item) {
  return item >= kBoundItemFirst && item <= kBoundItemLast;
}
// The control group and the control id an item id binds to.
constexpr int32_t ItemIdGroup(int32_t item) { return (item - kBoundItemBase) / kBoundItemGroupSpan; }
constexpr int32_t ItemIdControl(int32_t item) {
  return (item - kBoundItemBase) % kBoundItemGroupSpan;
}
// The record an item id names, or null (outside the range, or no such record).
sControl* FindControlForItem(int32_t item);

// The context-help id of a control or dialog id.
constexpr int32_t MakeHelpId(int32_t id) { return id + kHelpIdOffset; }

// Show states.
constexpr int32_t kShowHidden = 0;  // hidden and disabled
constexpr int32_t kShowGreyed = 1;  // 1 and 2: shown, disabled
constexpr int32_t kShowLive = 3;    // any other value: shown and enabled
// The show rule on a plain window: 0 hides and disables, 1 and 2 show disabled, any other value
// shows and enables.
void ShowWindowState(HWND window, int32_t state);

// Highlight states (a dialog's transparency look).
constexpr int32_t kHighlightNone = kLookOpaque;      // opaque
constexpr int32_t kHighlightPattern = kLookPattern;  // translucent: the 8 x 8 pattern
constexpr int32_t kHighlightSolid = kLookSolid;      // transparent: solid colour 32
// Palette indexes of the controls' looks.
constexpr int32_t kDefaultTextColour = 40;
constexpr int32_t kDefaultBackColour = 41;
constexpr int32_t kDefaultBrushColour = 41;
constexpr int32_t kHighlightColour = 32;
// The bitmap resource of the controls' highlight pattern (colours 32 and 41).
constexpr uint32_t kHighlightPatternBitmap = 268;
// A member index that addresses the control and all its member windows.
constexpr int32_t kAllMembers = -1;

class CScopeCtrl {
 public:
  CScopeCtrl();
  virtual ~CScopeCtrl();
  CScopeCtrl(const CScopeCtrl&) = delete;
  CScopeCtrl& operator=(const CScopeCtrl&) = delete;

  // ---- the operations every control offers, in this order

  // Attaches the control to item `id` of the parent window and, when its kind binds, binds it
  // by the item id and refreshes it from its record. An item the window lacks leaves the
  // control without a window (every window operation then only stores its values).
  virtual void Subclass(HWND parent, int32_t id);
  // Forgets the window (it is gone).
  virtual void Unsubclass();
  virtual bool IsWindow() const;
  // Colour setters store a palette index (-1: the control's default) and answer the previous
  // effective index; a change repaints the control unless a highlight shows.
  virtual int32_t SetTextColor(int32_t index);
  virtual int32_t SetBkColor(int32_t index, bool alsoBrush = false);
  virtual int32_t SetBrushColor(int32_t index);
  virtual int32_t GetTextColor() const;
  virtual int32_t GetBkColor() const;
  virtual int32_t GetBrushColor() const;
  // Only while highlighting is enabled: stores a changed state and repaints. The previous state.
  virtual int32_t SetHighlight(int32_t state);
  // Disabling while a highlight shows clears it and repaints. The previous flag.
  virtual int32_t EnableHighlight(int32_t flag);
  virtual void SetHelpIdAt(int32_t id, int32_t mode, int32_t member);
  // The help id becomes MakeHelpId(id) for mode 1, else 0.
  virtual void SetHelpId(int32_t id, int32_t mode);
  // 0 hides and disables; 1 and 2 show greyed; anything else shows and enables. The state is
  // kept also while the control has no window and applied when it attaches.
  virtual void Show(int32_t state);
  // Shows the bound record's value (nothing for an unbound control).
  virtual void UpdateFromRecord() {}
  // Repaints the whole control at once.
  virtual void Redraw();
  virtual bool IsVisible() const;  // the control's own visibility (its dialog may be hidden)
  virtual bool IsEnabled() const;
  // A wheel turn over the control (screen point); true when the control used it.
  virtual bool OnKnob(uint32_t keyFlags, int32_t delta, int32_t x, int32_t y);
  virtual bool IsHorizontal() const { return false; }
  // Place in the parent's client coordinates (a control with member windows reads the member
  // index: -1 all, 0 itself, k member k; the others ignore it).
  virtual RECT GetRect(int32_t member = kAllMembers) const;
  virtual void MoveTo(int32_t x, int32_t y, int32_t member = kAllMembers);
  virtual void MoveBy(int32_t dx, int32_t dy, int32_t member = kAllMembers);
  virtual void Resize(int32_t width, int32_t height, int32_t member = kAllMembers);
  virtual void Grow(int32_t dx, int32_t dy, int32_t member = kAllMembers);
  virtual void MoveHome(int32_t member = kAllMembers);     // place and size of home
  virtual void MoveHomePos(int32_t member = kAllMembers);  // home's corner, size kept
  virtual void SetHomeRect(const RECT& home);
  // Only while the home rectangle is empty: home and the current rectangle become the window's.
  virtual void InitHomeRect();

  // ---- the common part

  // Subclass, InitHomeRect, then SetHelpId(id, helpMode).
  void Attach(HWND parent, int32_t id, int32_t helpMode = kHelpModeNone);
  HWND Hwnd() const { return hwnd_; }
  HWND ToWnd() const { return hwnd_; }
  int32_t Id() const { return id_; }
  // The record the control is bound to (null: unbound).
  sControl* GetControlRecord() const { return record_; }
  // Binds the record (null unbinds); with `refresh` shows it at once. True when refreshed.
  bool BindControlRecord(sControl* record, bool refresh);
  RECT GetHomeRect() const { return home_; }
  // The rectangle stored by the last positioning.
  RECT CurrentRect() const { return current_; }
  int32_t ShowState() const { return state_; }
  // Whether a show state was given (it is applied when the control attaches).
  bool ShowStateGiven() const { return stateGiven_; }
  int32_t HelpId() const { return helpId_; }
  int32_t HighlightState() const { return highlight_; }
  bool HighlightEnabled() const { return highlightEnabled_ != 0; }
  // Whether `item` is one of the control's own items (a radio group has several).
  virtual bool OwnsItem(int32_t item) const { return item == id_; }

  // The dialog the control lives in (null when its parent is not a dialog).
  CDlgInterface* GetParentDialog() const;
  void RestartDialogTimeout();
  void StopDialogTimeout();
  // Prepares a context for drawing the control (palette colours of its look, background mode)
  // and answers the background brush (its colour message's answer). A kind may colour itself
  // otherwise (a button blends into its dialog).
  virtual HBRUSH ApplyColors(HDC dc);
  // Context help: the request's id goes to the parent dialog.
  void ForwardHelp(int32_t contextId);
  // The mouse moved over the control: its dialog (or pane) becomes the one under the pointer.
  void TrackPointer();
  // Wheel input for the view's wheel handling; true when something used it.
  bool ForwardWheel(uint32_t keyFlags, int32_t delta, int32_t x, int32_t y);

  // The highlight's text colour: 0 when colour 32 is bright, else 19.
  static int32_t HighlightTextColour();
  // The shared pattern brush of highlight state 1, made anew after colours 32 or 41 changed.
  static HBRUSH GetHighlightBrush();
  // The pattern behind that brush (for a look of a control's own making).
  static cPatternBrush& HighlightPattern();
  // The number of living controls (the pattern goes with the last).
  static int32_t LiveCount();

  void SetText(const std::string& text);
  std::string GetText() const;

  // A notification of the control's window (WM_COMMAND code) for item `item`. The base tells
  // the dialog of a click (BN_CLICKED, STN_CLICKED).
  virtual void OnCommand(CDlgInterface* dialog, int32_t item, uint16_t code);

 protected:
  // Whether the kind binds to the record its item id names.
  virtual bool BindsByItemId() const { return false; }
  // Called once the window is attached (a radio group gathers its buttons here).
  virtual void OnAttached() {}
  // Every window of the control (one, or a radio group's buttons).
  virtual std::vector<HWND> Windows() const;
  HWND Dialog() const { return dialog_; }
  // Control classes set their own default colours (and current ones) here.
  void SetDefaultColours(int32_t text, int32_t back, int32_t brush);
  // Places the window and stores the new current rectangle.
  void Place(int32_t x, int32_t y, int32_t width, int32_t height);

  HWND hwnd_;
  HWND dialog_;
  int32_t id_ = 0;
  sControl* record_ = nullptr;
  // Wheel delta not yet used up by a whole detent.
  int32_t wheelRemainder_ = 0;

 private:
  void ApplyShowState();
  // Repaints (erasing) when the window exists and no highlight shows.
  void InvalidateUnlessHighlighted();
  void Invalidate();

  RECT current_{};
  RECT home_{};
  int32_t defaultText_ = kDefaultTextColour;
  int32_t defaultBack_ = kDefaultBackColour;
  int32_t defaultBrush_ = kDefaultBrushColour;
  int32_t text_ = kDefaultTextColour;
  int32_t back_ = kDefaultBackColour;
  int32_t brush_ = kDefaultBrushColour;
  int32_t highlightEnabled_ = 0;
  int32_t highlight_ = kHighlightNone;
  int32_t state_ = kShowLive;
  bool stateGiven_ = false;
  int32_t helpId_ = 0;
};
