// A user-interface thread: a thread with its own message queue that creates, runs and owns its
// windows. Start() returns once the thread's queue exists (so messages can be posted to it at
// once); Stop() asks it to end and joins it. The object must outlive its thread: the destructor
// stops and joins a thread that still runs, and a derived class whose overrides use its own
// members calls Stop() in its own destructor, before those members go away.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/os/thread.h"
#include "platform/ui/windef.h"
#include "platform/ui/winuser.h"

namespace ui {

class UiThread {
 public:
  explicit UiThread(std::string name = {}, int priority = THREAD_PRIORITY_NORMAL);
  virtual ~UiThread();
  UiThread(const UiThread&) = delete;
  UiThread& operator=(const UiThread&) = delete;

  // Starts the thread: InitInstance, then (when it answered true) Run, then ExitInstance; the
  // windows the thread still owns are destroyed before it ends. False when already started or
  // when the host refused a thread.
  bool Start();
  // Posts WM_QUIT to the thread's queue (its loop, and any modal loop on it, ends).
  bool PostQuit(int exitCode = 0);
  // PostQuit, then Join. Safe to call more than once, and before Start.
  void Stop();
  // Waits for the thread to end. False when called on the thread itself.
  bool Join();
  bool IsRunning() const;

  // The thread's id (0 before Start), its waitable handle, and its exit code (ExitInstance's
  // answer; STILL_ACTIVE while it runs).
  uint64_t ThreadId() const;
  plat::Handle Handle() const;
  DWORD ExitCode() const;

  // The window that represents the thread (as the framework's main window of a UI thread).
  HWND MainWindow() const;
  void SetMainWindow(HWND hwnd);

 protected:
  // On the thread. False ends the thread without running the loop.
  virtual bool InitInstance() { return true; }
  // The message loop: calls OnIdle while the queue is empty and it answers true, then waits;
  // PreTranslateMessage may take a message before it is dispatched. Returns the WM_QUIT code.
  virtual int Run();
  virtual bool OnIdle(long count) { (void)count; return false; }
  virtual bool PreTranslateMessage(MSG& msg) { (void)msg; return false; }
  // The thread's exit code; `runResult` is Run's answer (0 when InitInstance answered false).
  virtual int ExitInstance(int runResult) { return runResult; }

 private:
  DWORD Main();

  const std::string name_;
  const int priority_;
  std::shared_ptr<plat::Thread> thread_;
  std::shared_ptr<plat::Event> started_;
  std::atomic<uint32_t> mainWindow_{0};
};

}  // namespace ui
