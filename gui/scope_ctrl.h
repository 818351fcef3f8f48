// The custom control of the dialogs: a control object attached to one item of a dialog window,
// bound (when its kind binds) to the control-database record its item id names, with its show
// state, its place and its context-help id.
//
// Item ids from 39400 to 56599 name the record (group, id) = ((item - 39000) / 400,
// (item - 39000) % 400); other items stay unbound.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/windef.h"

struct sControl;
class CDlgInterface;

constexpr int32_t kBoundItemFirst = 39400;
constexpr int32_t kBoundItemLast = 56599;
constexpr int32_t kBoundItemBase = 39000;
constexpr int32_t kBoundItemGroupSpan = 400;
// The context-help id of an item with help: the item id plus this.
constexpr int32_t kHelpIdOffset = 0x50000;

// The item id that shows record (group, id).
constexpr int32_t BoundItemId(int32_t group, int32_t id) {
  return kBoundItemBase + kBoundItemGroupSpan * group + id;
}
constexpr bool IsBoundItemId(int32_t item) {
  return item >= kBoundItemFirst && item <= kBoundItemLast;
}
// The record an item id names, or null (outside the range, or no such record).
sControl* FindControlForItem(int32_t item);

// Show states.
constexpr int32_t kShowHidden = 0;  // hidden and disabled
constexpr int32_t kShowGreyed = 1;  // 1 and 2: shown, disabled
constexpr int32_t kShowLive = 3;    // any other value: shown and enabled

class CScopeCtrl {
 public:
  CScopeCtrl() = default;
  virtual ~CScopeCtrl() = default;
  CScopeCtrl(const CScopeCtrl&) = delete;
  CScopeCtrl& operator=(const CScopeCtrl&) = delete;

  // Attaches the control to item `id` of the dialog window, records its home rectangle, binds it
  // when its kind binds and refreshes it from its record. An item the window lacks leaves the
  // control without a window (every window operation then does nothing).
  void Attach(HWND dialog, int32_t id);
  // Forgets the window (it is gone).
  void Detach();

  HWND Hwnd() const { return hwnd_; }
  int32_t Id() const { return id_; }
  // The record the control is bound to (null: unbound).
  sControl* GetControlRecord() const { return record_; }
  // Whether `item` is one of the control's own items (a radio group has several).
  virtual bool OwnsItem(int32_t item) const { return item == id_; }

  // 0 hides and disables; 1 and 2 show greyed; anything else shows and enables. The state is
  // kept also while the control has no window and applied when it attaches.
  void SetShowState(int32_t state);
  int32_t ShowState() const { return state_; }
  bool IsEnabled() const;
  bool IsShown() const;  // the control's own visibility (its dialog may still be hidden)

  // Place in the dialog's client coordinates; moving keeps the size and records the new place.
  RECT GetRect() const;
  RECT HomeRect() const { return home_; }
  void MoveTo(int32_t x, int32_t y);
  void MoveBy(int32_t dx, int32_t dy);
  void ReturnHome();  // back to the home corner, keeping the current size

  void SetText(const std::string& text);
  std::string GetText() const;

  // Help id = id + kHelpIdOffset when flag is 1, else 0.
  void SetHelpId(int32_t id, int32_t flag);
  int32_t HelpId() const { return helpId_; }

  // Shows the bound record's value (nothing for an unbound control).
  virtual void UpdateFromRecord() {}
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

  HWND hwnd_;
  HWND dialog_;
  int32_t id_ = 0;
  sControl* record_ = nullptr;

 private:
  void ApplyShowState();

  RECT home_{};
  int32_t state_ = kShowLive;
  bool stateGiven_ = false;
  int32_t helpId_ = 0;
};
