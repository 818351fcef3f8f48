// The exit notice "Please wait. Lumetra is exiting...": shown by the close sequence on a UI
// thread of its own, so that it stays on the screen while the GUI thread shuts the system down,
// and ended with the main frame.
#pragma once
#include <atomic>
#include <cstdint>

#include "core/active_ui_object.h"

constexpr const char* kExitNoticeText = "Please wait. Lumetra is exiting...";

class CExitNoticeDlg final : public cDialogObject {
 public:
  bool CreateModeless(uint32_t resourceId, HWND parent) override;
  HWND GetSafeHwnd() const override { return HWND(hwnd_.load()); }

 private:
  std::atomic<uint32_t> hwnd_{0};
};

// Starts the notice (once); the main frame's GetExitNotice and CloseExitNotice reach it.
void OpenExitNotice();
