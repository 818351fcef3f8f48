// The kinds of custom control the dialogs are built of. Check boxes, radio groups, push buttons
// and combo boxes bind to the record their item id names; a change the user makes is written to
// the record through the screen's setter (the settings model validates and notifies), and the
// control shows the record's value again afterwards.
#pragma once
#include <cstdint>
#include <vector>

#include "gui/scope_ctrl.h"

// A caption. One made to follow its setting binds by its item id and shows the record's value: a
// multiple-choice record the name of its entry (first letter upper-cased), a text record its
// text; other captions do not bind.
class CScopeTitle : public CScopeCtrl {
 public:
  explicit CScopeTitle(int32_t follows = 0) : follows_(follows != 0) {}
  void UpdateFromRecord() override;

 protected:
  bool BindsByItemId() const override { return follows_; }

 private:
  bool follows_;
};

// A group box. Group boxes never bind.
class CScopeGroupTitle : public CScopeCtrl {};

// A check box over a two-choice record: unticked is its first entry, ticked its second.
class CScopeCheck : public CScopeCtrl {
 public:
  bool IsChecked() const;
  void UpdateFromRecord() override;
  void OnCommand(CDlgInterface* dialog, int32_t item, uint16_t code) override;

 protected:
  bool BindsByItemId() const override { return true; }
};

// A group of radio buttons over a multiple-choice record: the group's first item carries the
// binding id, the buttons that follow it in the dialog (up to the next group start) are its
// other choices, button k showing entry k of the record.
class CScopeRadio : public CScopeCtrl {
 public:
  bool OwnsItem(int32_t item) const override;
  // The items of the group's buttons, in order.
  std::vector<int32_t> ButtonIds() const;
  // The index of the ticked button, -1 for none.
  int32_t Selected() const;
  void UpdateFromRecord() override;
  void OnCommand(CDlgInterface* dialog, int32_t item, uint16_t code) override;

 protected:
  bool BindsByItemId() const override { return true; }
  void OnAttached() override;
  std::vector<HWND> Windows() const override { return buttons_; }

 private:
  std::vector<HWND> buttons_;
};

// A push button: a bound button presses its momentary record; every press then reaches the
// dialog's button handler (CDlgInterface::OnStdButton) with the button and its item id.
class CScopeButton : public CScopeCtrl {
 public:
  void OnCommand(CDlgInterface* dialog, int32_t item, uint16_t code) override;

 protected:
  bool BindsByItemId() const override { return true; }
};

// A drop-down list of a multiple-choice record's entries (the allowed ones, or every entry when
// the record shows all); choosing one writes its value.
class CScopeComboBox : public CScopeCtrl {
 public:
  // The listed entries' values, in list order.
  std::vector<int32_t> ListedValues() const;
  // The value of the selected line (-1 with none selected).
  int32_t SelectedValue() const;
  // Chooses the line of `value` as a user would (false when it is not listed).
  bool Choose(int32_t value);
  void UpdateFromRecord() override;
  void OnCommand(CDlgInterface* dialog, int32_t item, uint16_t code) override;

 protected:
  bool BindsByItemId() const override { return true; }
};
