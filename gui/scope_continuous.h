// The value field of a continuous setting: the value as formatted text with its unit, changed
// without typing: with arrows beside the field (an up-down control, or a pair of drawn arrow
// buttons with an optional middle button that sets zero), the wheel, a click that opens the
// numeric (or hexadecimal) keypad, a shift-click that restores the default, and a context menu
// (maximum, minimum, default). Read-only fields show in their own colours and take none of it.
//
// Styles: 0 and 2 an up-down control over the field's right end (vertical, horizontal); 1 and 3
// an up-down control beside a shortened field; 4 and 5 a pair of arrow buttons beside a
// shortened field (vertical, horizontal); style bit 0x100 adds the middle button to 4 and 5.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gui/ctrl_hook.h"
#include "gui/scope_ctrl.h"
#include "platform/ui/controls.h"
#include "platform/ui/cursor.h"

class CScopeContinuous;

// Ids of the arrows' windows.
constexpr int32_t kSpinButtonId = 25022;
constexpr int32_t kLeaderArrowId = 25023;
constexpr int32_t kPartnerArrowId = 25024;
constexpr int32_t kMiddleArrowId = 25025;
// The window class of the drawn arrows: a push button that takes no double clicks.
constexpr const char* kArrowWindowClass = "No Double Click Button";
// The keypads a click on a field opens: numeric, and hexadecimal in entry mode 1.
constexpr int32_t kNumericKeypadId = 125;
constexpr int32_t kHexKeypadId = 25842;
// The field's context menu and its commands.
constexpr int32_t kFieldContextMenu = 2420;
constexpr UINT kCmdSetToDefault = 2421;
constexpr UINT kCmdSetToMax = 32682;
constexpr UINT kCmdFieldMenuSpare = 32683;
constexpr UINT kCmdSetToMin = 32684;
// The arrows' repeat.
constexpr UINT_PTR kArrowRepeatTimerId = 1;
constexpr UINT kArrowRepeatMs = 200;

// What a keypad opened from a field needs: the field, its whole rectangle on the screen and
// the title (the setting's name with capitalised words). Valid while the keypad runs.
struct sKeypadRequest {
  CScopeContinuous* owner = nullptr;
  RECT field{};
  std::string title;
};
const sKeypadRequest& CurrentKeypadRequest();

// Whether the arrows of a style stand side by side (styles 2, 3 and 5).
bool IsHorizontalArrowStyle(int32_t style);
// Whether the arrows of a style lie over the field's right end (styles 0 and 2).
bool IsAlignedArrowStyle(int32_t style);

// The cursor over a writable field that opens a keypad.
HCURSOR ValueFieldCursor();

// The up-down arrows of styles 0 to 3: each step steps the setting of its field, a held arrow
// at once and then at most once per repeat delay.
class CScopeSpinButton : public CScopeCtrl {
 public:
  // The step gate's delay timer on the arrows' window.
  static constexpr UINT_PTR kDelayTimerId = 2;

  explicit CScopeSpinButton(int32_t style) : style_(style) {}
  ~CScopeSpinButton() override;
  bool IsHorizontal() const override;
  // Makes the up-down window over `strip` (parent coordinates) with the field as its buddy.
  bool Create(HWND parent, const RECT& strip, CScopeContinuous* field);
  void Destroy();
  void Unsubclass() override;

 private:
  bool OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result);
  void OnDeltaPos(const NMUPDOWN& change);
  void StopDelay();

  cCtrlHook hook_;
  int32_t style_;
  CScopeContinuous* field_ = nullptr;
};

// One drawn arrow (or the middle button) of styles 4 and 5; the leader owns its partner and
// the middle button.
class CScopeCustomSpin : public CScopeCtrl {
 public:
  CScopeCustomSpin(bool leader, int32_t orientation, CScopeContinuous* owner, bool middle);
  ~CScopeCustomSpin() override;
  // Makes the windows over the strip (parent coordinates): leader, middle, partner.
  bool Create(HWND parent, const RECT& strip);
  void Destroy();
  void SetImages(uint32_t leader, uint32_t partner);
  void SetDisabledImages(uint32_t leader, uint32_t partner);
  CScopeCustomSpin* Partner() const { return partner_.get(); }
  CScopeCustomSpin* Middle() const { return middle_.get(); }
  uint32_t ImageId() const { return imageId_; }
  uint32_t DisabledImageId() const { return disabledImageId_; }
  // +1 or -1: the step this arrow makes.
  int32_t Direction() const;
  bool IsHorizontal() const override { return orientation_ != 0; }
  // Each arrow window gets the help id of its own window id.
  void SetHelpId(int32_t id, int32_t mode) override;
  void Show(int32_t state) override;
  void Redraw() override;
  void MoveBy(int32_t dx, int32_t dy, int32_t member = kAllMembers) override;
  void Unsubclass() override;
  // The owner-drawn face.
  void DrawItem(const DRAWITEMSTRUCT& item);
  // The windows: leader, middle (when there is one), partner.
  std::vector<CScopeCustomSpin*> Members();

 private:
  bool OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result);
  HWND MakeWindow(HWND parent, int32_t id, const RECT& r);
  void Step(bool shift);
  void Release();

  cCtrlHook hook_;
  bool leader_;
  int32_t orientation_;
  bool middle_flag_;
  CScopeContinuous* owner_;
  std::unique_ptr<CScopeCustomSpin> partner_;
  std::unique_ptr<CScopeCustomSpin> middle_;
  uint32_t imageId_ = 0;
  uint32_t disabledImageId_ = 0;
  UINT_PTR repeatTimer_ = 0;
  int32_t pressed_ = 0;
};

class CScopeContinuous : public CScopeCtrl {
 public:
  static constexpr int32_t kMiddleButtonStyle = 0x100;
  // The middle button's width (and what it adds to the strip).
  static constexpr int32_t kMiddleButtonWidth = 15;
  // Entry modes.
  static constexpr int32_t kEntryDecimal = 0;
  static constexpr int32_t kEntryHex = 1;
  // The arrow rectangles: first, second, middle.
  static constexpr int32_t kArrowCount = 3;

  explicit CScopeContinuous(int32_t style = 0, int32_t entryMode = kEntryDecimal,
                            int32_t maxDigits = 0);
  ~CScopeContinuous() override;

  void ShowSpin(int32_t flag);
  int32_t SetArrowImages(uint32_t leader, uint32_t partner);
  int32_t SetArrowStates(uint32_t leaderDisabled, uint32_t partnerDisabled);
  int32_t SetKeypadOnClick(int32_t flag);
  void SetEntryMode(int32_t mode) { entryMode_ = mode; }
  int32_t EntryMode() const { return entryMode_; }
  int32_t SetReadOnlyTextColor(int32_t index);
  int32_t SetReadOnlyBkColor(int32_t index);
  int32_t ReadOnlyTextColor() const;
  int32_t ReadOnlyBkColor() const;

  int32_t Style() const { return style_; }
  bool HasMiddleButton() const { return middle_ != 0; }
  // The arrow strip's width for the style.
  int32_t StripWidth() const;
  bool IsReadOnly() const { return readOnly_; }
  // The arrows' rectangles relative to their strip.
  RECT ArrowRect(int32_t index) const { return arrowRects_[static_cast<size_t>(index)]; }
  RECT InitialRect() const { return initial_; }
  RECT WholeRect() const { return whole_; }
  CScopeSpinButton* SpinButton() const { return spin_.get(); }
  CScopeCustomSpin* ArrowPair() const { return pair_.get(); }
  // Whether a context menu command is offered (only while the field is writable).
  bool IsMenuCommandEnabled(UINT command) const;
  // A context menu command: default, maximum or minimum, paused, set and committed.
  void OnMenuCommand(UINT command);
  // A step of the arrows: the direction, or with shift the maximum (+1) or minimum (-1),
  // reversed for settings that step inverted; the dialog hears of it.
  void StepFromArrow(int32_t direction, bool shift);
  // The field's value changed: the dialog hears of it, the "Undo/Redo" dialog closes.
  void NotifyValueChanged();

  void Subclass(HWND parent, int32_t id) override;
  void Unsubclass() override;
  void Show(int32_t state) override;
  void UpdateFromRecord() override;
  void Redraw() override;
  bool OnKnob(uint32_t keyFlags, int32_t delta, int32_t x, int32_t y) override;
  bool IsHorizontal() const override;
  RECT GetRect(int32_t member = kAllMembers) const override;
  void MoveTo(int32_t x, int32_t y, int32_t member = kAllMembers) override;
  void MoveBy(int32_t dx, int32_t dy, int32_t member = kAllMembers) override;
  void Resize(int32_t width, int32_t height, int32_t member = kAllMembers) override;
  void Grow(int32_t dx, int32_t dy, int32_t member = kAllMembers) override;
  void MoveHome(int32_t member = kAllMembers) override;
  void MoveHomePos(int32_t member = kAllMembers) override;
  void InitHomeRect() override;

 protected:
  bool BindsByItemId() const override { return true; }

 private:
  bool OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result);
  void OnLeftButtonDown();
  void OnPointer(POINT client);
  bool WantsValueCursor() const;
  void ShowContextMenu();
  void OpenKeypad();
  // The arrows' windows, for moving them with the field.
  std::vector<HWND> ArrowWindows() const;
  void MoveArrows(int32_t dx, int32_t dy, int32_t dw, int32_t dh);
  void ApplyFieldColours();
  void ShowArrows();
  RECT FieldRect() const;

  cCtrlHook hook_;
  int32_t style_;
  int32_t middle_;
  int32_t styleWord_;
  int32_t entryMode_;
  int32_t maxDigits_;
  int32_t arrowsShown_ = 1;
  int32_t keypadOnClick_ = 1;
  bool readOnly_ = false;
  int32_t shownState_ = kShowLive;
  std::unique_ptr<CScopeSpinButton> spin_;
  std::unique_ptr<CScopeCustomSpin> pair_;
  std::array<RECT, kArrowCount> arrowRects_{};
  std::array<RECT, kArrowCount> arrowHome_{};
  RECT initial_{};
  RECT whole_{};
  int32_t readOnlyText_ = -1;
  int32_t readOnlyBack_ = -1;
  // The writable colours while the read-only ones show.
  int32_t savedText_ = -1, savedBack_ = -1, savedBrush_ = -1;
  bool roColoursShown_ = false;
};
