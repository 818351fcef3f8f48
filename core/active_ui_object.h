// User-interface threads of the instrument's own: ActiveUIObject is a UI thread with a stop
// counter, ended at its next idle moment once the counter is raised and always joined by its
// owner before it is freed; cTransientDialog shows a modeless dialog (the start-up dialog and
// other "please wait" windows) on such a thread, so that it stays alive while the GUI thread is
// busy.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/ui/ui_thread.h"
#include "platform/ui/windef.h"

class ActiveUIObject : public ui::UiThread {
 public:
  explicit ActiveUIObject(std::string threadName = {});
  // Raises the stop counter and ends and joins the thread.
  ~ActiveUIObject() override;

  // Raises the stop counter and wakes the thread, which ends at its next idle moment.
  void RequestStop();
  // Raises the stop counter and waits until the thread has ended (without time-out: the object
  // is never freed while its thread runs). Safe to call more than once and before the start.
  void Stop();
  bool IsStopRequested() const { return stopCounter_.load() != 0; }

  // How many were ever made in this process.
  static uint32_t ConstructedCount();

 protected:
  bool InitInstance() override { return true; }
  // Ends the thread (exit code 0) once the stop counter is raised; never asks to be called
  // again, so an idle thread sleeps until its next message.
  bool OnIdle(long count) override;

  std::atomic<int32_t> stopCounter_{0};
};

// A dialog object as the transient dialog's thread needs it. The GUI framework's dialog classes
// provide it; the dialog's window is made on, and belongs to, the thread that calls
// CreateModeless.
class cDialogObject {
 public:
  virtual ~cDialogObject() = default;
  // Makes the modeless dialog window from dialog template `resourceId`, owned by `parent`.
  // False when it could not be made.
  virtual bool CreateModeless(uint32_t resourceId, HWND parent) = 0;
  // The dialog's window, none before CreateModeless succeeded (read by other threads too).
  virtual HWND GetSafeHwnd() const = 0;
};

// Makes a plain dialog object, for a transient dialog given none. The GUI framework installs it;
// until then a transient dialog without its own object shows nothing.
using PlainDialogFactory = std::function<std::unique_ptr<cDialogObject>()>;
void SetPlainDialogFactory(PlainDialogFactory factory);

class cTransientDialog : public ActiveUIObject {
 public:
  // Starts the dialog's thread at once. `dialog` may be null (a plain dialog object is made) and
  // `parent` none (the desktop is the parent). The transient dialog owns the dialog object.
  cTransientDialog(uint32_t resourceId, std::unique_ptr<cDialogObject> dialog, HWND parent);
  // Stops the thread (its windows, the dialog's among them, end with it) and frees the dialog
  // object.
  ~cTransientDialog() override;

  // The dialog object (null when none could be made); its window lives until the thread ends.
  cDialogObject* GetDialog() const { return dialog_.get(); }
  uint32_t ResourceId() const { return resourceId_; }

 protected:
  // On the dialog's thread: makes the dialog modeless, centres it on the screen at the top of
  // the z-order with its size kept, and shows it.
  bool InitInstance() override;
  int ExitInstance(int runResult) override;

 private:
  const uint32_t resourceId_;
  std::unique_ptr<cDialogObject> dialog_;
  const HWND parent_;
};
