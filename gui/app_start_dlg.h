// The start-up dialog: shown on its own UI thread while the instrument starts, so that it stays
// alive while the GUI thread works through the start-up; closed by the view when it first
// receives the focus, or by the shutdown when the view never did. A release revision shows its
// own dialog (856), any other start the plain dialog 859.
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

// The dialog a start that is not a release revision shows.
constexpr uint32_t kPlainStartupDialog = 859;

// The start-up dialog's life, on the GUI thread. Open starts it on its own thread unless it is up
// already; Close stops that thread (the dialog's window ends with it) and frees the dialog, and
// does nothing when none is up.
void OpenStartupDialog(bool releaseRevision);
void CloseStartupDialog();
// The start-up dialog while it is up, else null.
cTransientDialog* GetStartupDialog();
