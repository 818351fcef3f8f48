// The label combo: edits a label setting (a text record of at most six characters). Its list
// offers the process-wide list of recent labels (gui/label_list.h) in alphabetical order; a
// setting whose text is not listed shows it as an extra first item, which changes nothing when
// chosen. Choosing a label makes it the newest, stores the list and sets the setting. A press
// on the text area (everything but the 19-pixel drop-down button) opens the text keypad (129)
// with "Enter Label Text (6 characters max)"; a blank entry is refused unless blank labels are
// allowed.
#pragma once
#include <cstdint>
#include <string>

#include "gui/ctrl_hook.h"
#include "gui/scope_ctrl.h"

// The options of blank labels: allowed at all, and then taking the setting's default text.
struct sLabelOptions {
  bool allowBlank = false;
  bool blankTakesDefault = false;
};
sLabelOptions& LabelOptions();

constexpr int32_t kLabelDropButtonWidth = 19;
constexpr const char* kBlankLabelMessage = "Sorry, you may not enter blank label text.\n";
constexpr const char* kBlankLabelCaption = "Enter Text";

class CScopeLabelCombo : public CScopeCtrl {
 public:
  CScopeLabelCombo();
  ~CScopeLabelCombo() override;

  void SetKeypadOnClick(bool on) { keypadOnClick_ = on; }
  bool HasExtraItem() const { return extraItem_ != 0; }
  bool IsDropped() const { return dropped_ != 0; }
  // The texts the list shows, in order.
  std::vector<std::string> ListedTexts() const;
  // The selected line's text ("" with none).
  std::string SelectedText() const;
  // Chooses line `line` as a user would (false when there is no such line).
  bool ChooseLine(int32_t line);
  // The keypad entry a press on the text area runs.
  void EditOnKeypad();

  void Subclass(HWND parent, int32_t id) override;
  void Unsubclass() override;
  void UpdateFromRecord() override;
  bool OnKnob(uint32_t keyFlags, int32_t delta, int32_t x, int32_t y) override;
  void OnCommand(CDlgInterface* dialog, int32_t item, uint16_t code) override;

 protected:
  bool BindsByItemId() const override { return true; }

 private:
  bool OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result);
  bool InTextArea(POINT client) const;
  std::string RecordText() const;
  void Select(int32_t line);

  cCtrlHook hook_;
  int32_t keypadOnClick_ = 1;
  int32_t dropped_ = 0;
  int32_t extraItem_ = 0;
};
