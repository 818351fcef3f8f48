// A drop-down list of recently used texts for a text record: the history lives in the registry
// under its owner's key (HKEY_LOCAL_MACHINE, REG_SZ values "0", "1", ... most recent first);
// choosing an entry moves it to the front and writes it to the record the item id names. A click
// on the text area tells the dialog (OnTextComboClicked, which may open a keypad); a click on the
// drop-down button at the right opens the list. The pointer over the text area takes the
// value-field cursor while the list is closed.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "gui/scope_controls.h"
#include "gui/scope_hooked_ctrl.h"

class CScopeTextCombo : public CScopeHookedCtrl {
 public:
  // The longest text a history value gives (its 200-byte buffer with the terminator).
  static constexpr size_t kTextMax = 199;
  // The width of the drop-down button at the right of the client area.
  static constexpr int32_t kButtonWidth = 19;

  CScopeTextCombo(int32_t capacity, std::string registryKey);
  ~CScopeTextCombo() override;

  // Reads the history from the registry and shows it: values "0", "1", ... up to the first one
  // missing; values of another type are skipped, over-long texts cut; past the capacity the
  // last slot takes each further value.
  void LoadHistory();
  // The text becomes the most recent entry (at the capacity the oldest falls off; an equal
  // older entry stays); the history is stored and shown.
  void AddText(const std::string& text);
  // Entry k (0 < k < capacity) moves to the front.
  void MoveToFront(int32_t k);
  const std::vector<std::string>& Texts() const { return texts_; }
  int32_t Capacity() const { return capacity_; }
  bool IsDropped() const { return dropped_ != 0; }
  // The list's geometry as the dialog lays it out.
  sComboDropDown GetDropDown() const;

  void Subclass(HWND parent, int32_t id) override;
  void UpdateFromRecord() override;
  void OnCommand(CDlgInterface* dialog, int32_t item, uint16_t code) override;
  // The wheel goes to the combo box's own handling.
  bool OnKnob(uint32_t keyFlags, int32_t delta, int32_t x, int32_t y) override;

 protected:
  bool BindsByItemId() const override { return true; }
  void OnAttached() override { LoadHistory(); }
  bool OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

 private:
  void StoreHistory() const;
  bool InTextArea(POINT client) const;

  int32_t capacity_;
  std::string key_;
  std::vector<std::string> texts_;
  int32_t clickable_ = 1;
  int32_t dropped_ = 0;
};
