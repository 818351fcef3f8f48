// A custom control that handles its window's own messages: it holds its window (cCtrlHook) from
// its attachment until it lets go; the colour messages reflected to it get its colours
// (ApplyColors) and the mouse's moves make its dialog the one under the pointer (TrackPointer).
// A kind takes further messages in its OnMessage and leaves the rest to the base's.
#pragma once
#include <cstdint>

#include "gui/ctrl_hook.h"
#include "gui/scope_ctrl.h"

class CScopeHookedCtrl : public CScopeCtrl {
 public:
  void Subclass(HWND parent, int32_t id) override;
  void Unsubclass() override;

 protected:
  // Holds the control's window (a kind that attaches its window itself calls it).
  void HookWindow();
  // The window's messages; true when taken (the answer in *result), false for the window's own
  // handling.
  virtual bool OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result);

  cCtrlHook hook_;
};
