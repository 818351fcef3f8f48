// The start-up dialog (856, "Lumetra"): the product picture over the centred text "Please wait.
// Lumetra is starting up...". It is shown on its own UI thread while the instrument starts, so
// that it stays painted while the GUI thread works through the start-up; closed by the view when
// it first receives the focus, or by the shutdown when the view never did. A release revision
// shows this dialog, any other start the plain dialog 859. The dialog manager also keeps one
// under 856.
#pragma once
#include <atomic>
#include <cstdint>

#include "core/active_ui_object.h"
#include "gui/scope_controls.h"
#include "gui/scope_dlg.h"
#include "gui/scope_picture.h"

class CAppStartDlg final : public CScopeDlg, public cDialogObject {
 public:
  static constexpr uint32_t kResourceId = 856;
  static constexpr int32_t kPictureId = 2391;  // the product picture (its bitmap's id)
  static constexpr int32_t kTextId = 26661;
  CAppStartDlg();

  // Makes the dialog's window from its template on the calling thread (the transient dialog's
  // thread), which owns it; the window ends with that thread.
  bool CreateModeless(uint32_t resourceId, HWND parent) override;
  HWND GetSafeHwnd() const override { return HWND(hwnd_.load()); }

 private:
  CScopePicture picture_{kPictureId};
  CScopeTitle text_;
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
