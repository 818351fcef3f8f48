// A read-only multi-line text field: a log window (lines appended and replaced, always scrolled
// to its end) or a clickable field that shows a text setting and tells its dialog of a click
// (OnControlClicked), which may open a keypad. The pointer over a clickable field takes the
// value-field cursor and the mouse capture until it leaves. Typing, double and right clicks are
// swallowed. With the state-follows-content option an empty field turns grey and disabled.
#pragma once
#include <cstdint>
#include <string>

#include "gui/scope_hooked_ctrl.h"

class CScopeTextWindow : public CScopeHookedCtrl {
 public:
  // Scroll-bar modes.
  static constexpr int32_t kScrollNone = 0;
  static constexpr int32_t kScrollVertical = 1;
  static constexpr int32_t kScrollHorizontal = 2;
  static constexpr int32_t kScrollBoth = 3;
  // Options.
  static constexpr int32_t kOptionLog = 0x1;       // default colours, not clickable, end kept
  static constexpr int32_t kOptionPassword = 0x2;  // the text shows as password characters
  static constexpr int32_t kOptionFollowText = 0x4;  // the show state follows the content
  // The colours of a field (not a log) and of an empty field that follows its content.
  static constexpr int32_t kFieldColour = 19;
  static constexpr int32_t kEmptyColour = 41;
  // The most characters the window holds (what passes it is cut).
  static constexpr size_t kTextLimit = 30000;

  CScopeTextWindow(int32_t scrollMode = kScrollNone, int32_t options = 0);
  ~CScopeTextWindow() override;

  void Show(int32_t state) override;
  void UpdateFromRecord() override;

  // The text becomes "".
  void Clear();
  // The text, then CR LF, after the last character; the end scrolls into view.
  void AppendLine(const std::string& text);
  // Line `line` (0-based) becomes the text; the caret goes to the end.
  void ReplaceLine(int32_t line, const std::string& text);

  bool IsClickable() const { return clickable_ != 0; }
  int32_t Options() const { return options_; }
  int32_t LastShowState() const { return lastShow_; }

 protected:
  bool BindsByItemId() const override { return true; }
  void OnAttached() override;
  bool OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  // The pointer moved to a client point: capture and cursor over a clickable field.
  void Hover(POINT client);
  // The caret after the last character.
  void CaretToEnd();
  // The field's look and show state after its text changed.
  void Refresh();

 private:
  int32_t scrollMode_;
  int32_t options_;
  int32_t clickable_;
  int32_t lastShow_ = kShowLive;
};
