// The tab control in the scope colours: owner-drawn tabs along the top or the bottom edge,
// the selected tab in its own colours when asked, and a marked tab (item data 1) framed by a
// bracket. It never keeps the keyboard focus.
#pragma once
#include <cstdint>

#include "gui/ctrl_hook.h"
#include "gui/scope_ctrl.h"
#include "platform/ui/controls.h"

class CScopeTab : public CScopeCtrl {
 public:
  // The item data of a marked tab, and the bracket's look.
  static constexpr LPARAM kMarkedTab = 1;
  static constexpr int32_t kBracketColour = 29;
  static constexpr int32_t kBracketWidth = 2;

  CScopeTab(int32_t bottom = 0, int32_t textOffset = 0);
  int32_t SetSelectedTextColor(int32_t index);
  int32_t SetSelectedBrushColor(int32_t index);
  void Subclass(HWND parent, int32_t id) override;
  void Unsubclass() override;
  void DrawItem(const DRAWITEMSTRUCT& item);

 private:
  bool OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result);
  void InvalidateTabs();

  cCtrlHook hook_;
  int32_t bottom_;
  int32_t textOffset_;
  int32_t selectedColours_ = 0;
  int32_t selectedText_ = -1;
  int32_t selectedBrush_ = -1;
};
