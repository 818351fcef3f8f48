// Thin wrappers through which the instrument's code reaches the operating system: a critical
// section, events that remember whether they were signalled, an event that carries a value,
// naming threads for the debugger, safe file names, and the shell and browser services the
// instrument used on its desktop.
//
// The shell namespace (a drive's sharing page, context-menu commands of desktop items) does not
// exist on this system: those calls do nothing and answer that no item matched.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/os/sync.h"
#include "platform/os/wintypes.h"

// A re-entrant critical section on the heap; not copyable.
class cCritSec {
 public:
  cCritSec();
  ~cCritSec();
  cCritSec(const cCritSec&) = delete;
  cCritSec& operator=(const cCritSec&) = delete;
  void Enter();
  void Leave();

 private:
  std::unique_ptr<plat::CriticalSection> section_;
};

// Enters on construction, leaves on destruction.
class cCritSecLock {
 public:
  explicit cCritSecLock(cCritSec& section) : section_(section) { section_.Enter(); }
  ~cCritSecLock() { section_.Leave(); }
  cCritSecLock(const cCritSecLock&) = delete;
  cCritSecLock& operator=(const cCritSecLock&) = delete;

 private:
  cCritSec& section_;
};

// Wait modes of the event classes: wait without end, wait the given milliseconds; any other
// mode only looks.
constexpr int kWaitForever = 0;
constexpr int kWaitPoll = 1;
constexpr int kWaitTimed = 2;

// An unnamed event, not signalled at first, with a flag telling whether it was signalled: set by
// Set, cleared by Reset and by a successful wait on an auto-reset event. Safe to use from every
// thread; after Close every wait fails at once.
class cScopeEvent {
 public:
  explicit cScopeEvent(bool manualReset = false);
  ~cScopeEvent();
  cScopeEvent(const cScopeEvent&) = delete;
  cScopeEvent& operator=(const cScopeEvent&) = delete;

  void Set();
  void Reset();
  bool IsSignalled() const { return signalled_.load(); }
  bool IsManualReset() const { return manual_; }
  // Closes the event when it is open.
  void Close();

  // True when the event was signalled within the wait (mode above).
  bool Wait(int mode, DWORD milliseconds = 0);
  // True when both events are signalled within the wait (taken together).
  bool WaitForBoth(cScopeEvent& other, int mode, DWORD milliseconds = 0);
  // 1 when this event, 2 when the other was signalled within the wait; 0 otherwise.
  int WaitForEither(cScopeEvent& other, int mode, DWORD milliseconds = 0);

  // The event itself, for waits together with other objects or a message queue (such a wait
  // leaves the flag alone); null after Close.
  plat::Handle Handle() const;

 private:
  void Consumed();  // after a successful wait

  const bool manual_;
  std::atomic<bool> signalled_{false};
  mutable std::mutex lock_;  // guards event_ against Close on another thread
  std::shared_ptr<plat::Event> event_;
};

// An auto-reset event that carries a 32-bit value: Set stores the value and signals; a successful
// wait hands out the value last stored.
class cValueEvent {
 public:
  cValueEvent();
  ~cValueEvent();
  cValueEvent(const cValueEvent&) = delete;
  cValueEvent& operator=(const cValueEvent&) = delete;

  void Close();
  void Set(uint32_t value);
  bool Wait(uint32_t* value, int mode, DWORD milliseconds = 0);
  plat::Handle Handle() const;

 private:
  std::atomic<uint32_t> value_{0};
  mutable std::mutex lock_;
  std::shared_ptr<plat::Event> event_;
};

// A record holding an auto-reset event (not signalled) and two words that start at 0; the event
// closes with the record.
struct cEventRecord {
  cEventRecord();
  ~cEventRecord();
  cEventRecord(const cEventRecord&) = delete;
  cEventRecord& operator=(const cEventRecord&) = delete;

  std::shared_ptr<plat::Event> event;
  uint32_t word0 = 0;
  uint32_t word1 = 0;
};

// The thread id that names the calling thread, as the debugger convention has it.
constexpr uint64_t kCurrentThreadId = 0xFFFFFFFFu;

// Names a thread for debuggers and tools. Only the calling thread can be named here: `threadId`
// is kCurrentThreadId or the calling thread's own id (plat::CurrentThreadId()); a name for any
// other thread is ignored.
void SetThreadName(uint64_t threadId, const char* name);

// Keeps a leading drive (a letter and a colon) and replaces each of < ? : " / | * ; and , in the
// rest by "-". Changes the text in place.
void MakeSafeFileName(char* text);
void MakeSafeFileName(std::string& text);

// ---- the shell namespace (not on this system) ----
// Each answers false: no shell item exists to run a command of.
bool InvokeContextMenuItem(uint32_t window, const char* folder, const char* item,
                           const char* menuText, const char* parameter);
bool InvokeShellPathCommand(const char* path, const char* menuText);
bool InvokeDesktopItemCommand(const char* namePart, const char* menuText, const char* windowTitle);
// Does nothing: there is no "(C:)" item with a sharing page.
void OpenDriveCSharing();

// ---- the web browser the help and web pages open ----
// The browser automation object the program holds while a browser it opened is up; the files
// and connectivity services install it and remove it.
class cWebBrowserControl {
 public:
  virtual ~cWebBrowserControl() = default;
  // Tells the browser to quit.
  virtual void Quit() = 0;
};
// Hands the program's browser object over (null: none). The previous one is released unquit.
void SetWebBrowserObject(std::unique_ptr<cWebBrowserControl> browser);
bool HasWebBrowserObject();
// At program exit: when the program holds a browser object, tells it to quit and releases it.
void QuitWebBrowser();
