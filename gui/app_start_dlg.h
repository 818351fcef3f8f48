// The start-up dialog of a release revision (dialog 856): shown on its own UI thread while the
// instrument starts, deleted by the view when it first receives the focus.
#pragma once
#include <atomic>
#include <cstdint>

#include "core/active_ui_object.h"

class CAppStartDlg final : public cDialogObject {
 public:
  static constexpr uint32_t kResourceId = 856;

  // Makes the dialog's window on the calling thread (the transient dialog's thread), which owns
  // it; the window ends with that thread.
  bool CreateModeless(uint32_t resourceId, HWND parent) override;
  HWND GetSafeHwnd() const override { return HWND(hwnd_.load()); }

 private:
  std::atomic<uint32_t> hwnd_{0};
};
