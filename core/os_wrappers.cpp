/*
 * Puts small classes and functions over the platform layer's locks, events and thread naming. The
 * event classes share one pattern: the mutex guards the pointer to the event just long enough to
 * copy it, and signalling or waiting happens after the lock is released, so Close can run on
 * another thread meanwhile. The waits go through TimeoutFor, and for cScopeEvent a success then
 * passes through Consumed, which keeps the flag in step with the event. The browser functions hand
 * one global object around under its own lock and act on it outside that lock.
 */
#include "core/os_wrappers.h"

#include <cctype>
#include <cstring>

#include "platform/os/thread.h"

// ---- cCritSec -----------------------------------------------------------------------------------

cCritSec::cCritSec() : section_(std::make_unique<plat::CriticalSection>()) {}
cCritSec::~cCritSec() = default;
void cCritSec::Enter() { section_->Enter(); }
void cCritSec::Leave() { section_->Leave(); }

// ---- waits --------------------------------------------------------------------------------------

namespace {

// The milliseconds count for kWaitTimed alone; the other modes ignore them.
DWORD TimeoutFor(int mode, DWORD milliseconds) {
  if (mode == kWaitForever) return INFINITE;
  if (mode == kWaitTimed) return milliseconds;
  return 0;
}

}  // namespace

// ---- cScopeEvent --------------------------------------------------------------------------------

cScopeEvent::cScopeEvent(bool manualReset)
    : manual_(manualReset), event_(plat::Event::Create(manualReset, false)) {}

cScopeEvent::~cScopeEvent() = default;

plat::Handle cScopeEvent::Handle() const {
  std::lock_guard<std::mutex> hold(lock_);
  return event_;
}

void cScopeEvent::Set() {
  // The flag goes up before the event, so a waiter that wakes and clears it is never overtaken.
  signalled_.store(true);
  // The local copy shares ownership, so the event outlives a Close that comes between releasing
  // the lock and signalling.
  std::shared_ptr<plat::Event> e;
  {
    std::lock_guard<std::mutex> hold(lock_);
    e = event_;
  }
  if (e) e->Set();
}

void cScopeEvent::Reset() {
  std::shared_ptr<plat::Event> e;
  {
    std::lock_guard<std::mutex> hold(lock_);
    e = event_;
  }
  if (e) e->Reset();
  signalled_.store(false);
}

void cScopeEvent::Close() {
  std::lock_guard<std::mutex> hold(lock_);
  // Drops this object's share and nothing else: the flag keeps its last value, and Wait,
  // WaitForBoth and WaitForEither then fail on the null handle.
  event_.reset();
}

void cScopeEvent::Consumed() {
  // A manual-reset event stays signalled after a wait, so its flag stays up until Reset.
  if (!manual_) signalled_.store(false);
}

bool cScopeEvent::Wait(int mode, DWORD milliseconds) {
  plat::Handle h = Handle();
  if (!h) return false;
  // A timeout and a failed wait both end here, with the flag untouched.
  if (plat::WaitFor(h, TimeoutFor(mode, milliseconds)) != WAIT_OBJECT_0) return false;
  Consumed();
  return true;
}

bool cScopeEvent::WaitForBoth(cScopeEvent& other, int mode, DWORD milliseconds) {
  // An event paired with itself is a single wait, and its flag is consumed once.
  if (&other == this) return Wait(mode, milliseconds);
  plat::Handle a = Handle();
  plat::Handle b = other.Handle();
  if (!a || !b) return false;
  if (plat::WaitForAll({a, b}, TimeoutFor(mode, milliseconds)) != WAIT_OBJECT_0) return false;
  Consumed();
  other.Consumed();
  return true;
}

int cScopeEvent::WaitForEither(cScopeEvent& other, int mode, DWORD milliseconds) {
  plat::Handle a = Handle();
  plat::Handle b = other.Handle();
  if (!a || !b) return 0;
  // The result is WAIT_OBJECT_0 plus the position in the list: 0 is this event, 1 the other. The
  // flag of the event that did not end the wait is left alone.
  switch (plat::WaitForAny({a, b}, TimeoutFor(mode, milliseconds))) {
    case WAIT_OBJECT_0:
      Consumed();
      return 1;
    case WAIT_OBJECT_0 + 1:
      other.Consumed();
      return 2;
    default:
      return 0;
  }
}

// ---- cValueEvent --------------------------------------------------------------------------------

cValueEvent::cValueEvent() : event_(plat::Event::Create(false, false)) {}
cValueEvent::~cValueEvent() = default;

plat::Handle cValueEvent::Handle() const {
  std::lock_guard<std::mutex> hold(lock_);
  return event_;
}

void cValueEvent::Close() {
  std::lock_guard<std::mutex> hold(lock_);
  event_.reset();
}

void cValueEvent::Set(uint32_t value) {
  // Stored before the signal, so a woken waiter finds the new value. Set(5) then Set(9) before a
  // wait gives one wake-up with 9.
  value_.store(value);
  std::shared_ptr<plat::Event> e;
  {
    std::lock_guard<std::mutex> hold(lock_);
    e = event_;
  }
  if (e) e->Set();
}

bool cValueEvent::Wait(uint32_t* value, int mode, DWORD milliseconds) {
  plat::Handle h = Handle();
  if (!h) return false;
  if (plat::WaitFor(h, TimeoutFor(mode, milliseconds)) != WAIT_OBJECT_0) return false;
  // A caller that wants just the wake-up passes null.
  if (value) *value = value_.load();
  return true;
}

// ---- cEventRecord -------------------------------------------------------------------------------

cEventRecord::cEventRecord() : event(plat::Event::Create(false, false)) {}
cEventRecord::~cEventRecord() { event.reset(); }

// ---- thread names -------------------------------------------------------------------------------

void SetThreadName(uint64_t threadId, const char* name) {
  if (!name) return;
  if (threadId == kCurrentThreadId || threadId == plat::CurrentThreadId()) {
    plat::SetCurrentThreadName(name);
  }
}

// ---- file names ---------------------------------------------------------------------------------

void MakeSafeFileName(char* text) {
  if (!text) return;
  char* p = text;
  // The drive's colon is skipped, so "C:/a:b" becomes "C:-a-b". Backslashes are not in the list
  // and stay as folder separators. The cast is needed because isalpha must not be given a negative
  // value.
  if (std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':') p += 2;
  for (; *p; ++p) {
    // The loop ends at the terminator, which strchr would otherwise report as found in the list.
    if (std::strchr("<?:\"/|*;,", *p)) *p = '-';
  }
}

void MakeSafeFileName(std::string& text) {
  size_t i = 0;
  // The length is tested first, so a one-letter text is not indexed beyond its end as a drive.
  if (text.size() >= 2 && std::isalpha(static_cast<unsigned char>(text[0])) && text[1] == ':') {
    i = 2;
  }
  for (; i < text.size(); ++i) {
    // A NUL would end the name early; it has no place in a file name either.
    if (text[i] == '\0' || std::strchr("<?:\"/|*;,", text[i])) text[i] = '-';
  }
}

// ---- the shell namespace ------------------------------------------------------------------------

bool InvokeContextMenuItem(uint32_t, const char*, const char*, const char*, const char*) {
  return false;
}
bool InvokeShellPathCommand(const char*, const char*) { return false; }
bool InvokeDesktopItemCommand(const char*, const char*, const char*) { return false; }
void OpenDriveCSharing() {}

// ---- the web browser ----------------------------------------------------------------------------

namespace {
std::mutex g_browserLock;
std::unique_ptr<cWebBrowserControl> g_browser;
}  // namespace

void SetWebBrowserObject(std::unique_ptr<cWebBrowserControl> browser) {
  // Declared outside the locked block, so the previous browser is destroyed after the lock is
  // released. A destructor that called back into these functions would otherwise block on a mutex
  // that is not re-entrant.
  std::unique_ptr<cWebBrowserControl> old;
  {
    std::lock_guard<std::mutex> hold(g_browserLock);
    old = std::move(g_browser);
    g_browser = std::move(browser);
  }
}

bool HasWebBrowserObject() {
  std::lock_guard<std::mutex> hold(g_browserLock);
  return g_browser != nullptr;
}

void QuitWebBrowser() {
  std::unique_ptr<cWebBrowserControl> browser;
  {
    std::lock_guard<std::mutex> hold(g_browserLock);
    // Taking the object out under the lock means a second call finds null, so Quit is called once
    // for it, outside the lock.
    browser = std::move(g_browser);
  }
  if (browser) browser->Quit();
}
