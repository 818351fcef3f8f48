/*
 * Gives callers plain session numbers in place of link objects. An operation looks its link up
 * under one mutex, releases the mutex and then does the I/O, so a slow instrument does not stall
 * the other sessions. The results of opening, writing, reading and clearing pass through Report,
 * which calls the installed handler on failure.
 */
#include "tools/iolib/tiol.h"

#include <map>
#include <memory>
#include <mutex>

namespace tiol {
namespace {

// `next` only counts up, so the number of a closed session is not handed out again to a caller
// still holding it. `lock` guards these fields, not the links' own state.
struct sSessions {
  std::mutex lock;
  std::map<Session, std::shared_ptr<iolib::cInstrumentLink>> open;
  Session next = 1;
  int32_t lastOpenError = iolib::kIoOk;
  ErrorHandler handler = nullptr;
};

sSessions& Sessions() {
  static sSessions s;
  return s;
}

// The returned pointer shares ownership: if another thread closes the session meanwhile, the link
// lives until the running operation lets go of it.
std::shared_ptr<iolib::cInstrumentLink> Find(Session session) {
  std::lock_guard<std::mutex> hold(Sessions().lock);
  auto it = Sessions().open.find(session);
  return it == Sessions().open.end() ? nullptr : it->second;
}

// Hands a failure to the installed handler and returns it.
int32_t Report(Session session, int32_t error) {
  // The handler is copied and called after the lock is released. It may call back into these
  // functions, which take the same non-recursive mutex.
  ErrorHandler handler = nullptr;
  {
    std::lock_guard<std::mutex> hold(Sessions().lock);
    handler = Sessions().handler;
  }
  if (error != iolib::kIoOk && handler) handler(session, error);
  return error;
}

}  // namespace

Session Open(const char* address) {
  iolib::sLinkAddress to;
  int32_t r = address ? iolib::ResolveAddress(address, &to) : iolib::kIoBadAddress;
  auto link = std::make_shared<iolib::cInstrumentLink>();
  // Resolving and connecting happen before the lock is taken, since they can last as long as the
  // time-out.
  if (r == iolib::kIoOk) r = link->Connect(to);
  Session session = 0;
  {
    std::lock_guard<std::mutex> hold(Sessions().lock);
    Sessions().lastOpenError = r;
    if (r == iolib::kIoOk) {
      session = Sessions().next++;
      Sessions().open[session] = link;
    }
  }
  // Runs after `lastOpenError` is stored, so a handler can already ask for it. Session 0 stands
  // for an open that produced no session.
  Report(0, r);
  return session;
}

int32_t LastOpenError() {
  std::lock_guard<std::mutex> hold(Sessions().lock);
  return Sessions().lastOpenError;
}

void Close(Session session) {
  std::lock_guard<std::mutex> hold(Sessions().lock);
  // Dropping the last reference destroys the link, which closes the connection. An unknown number
  // is ignored.
  Sessions().open.erase(session);
}

int32_t Write(Session session, const void* data, size_t count, bool end, size_t* written) {
  auto link = Find(session);
  return Report(session, link ? link->Write(data, count, end, written) : iolib::kIoBadSession);
}

int32_t Read(Session session, void* buffer, size_t size, int32_t* reason, size_t* count) {
  auto link = Find(session);
  return Report(session, link ? link->Read(buffer, size, reason, count) : iolib::kIoBadSession);
}

void SetTermChar(Session session, int32_t ch) {
  if (auto link = Find(session)) link->SetTermChar(ch);
}

void SetTimeout(Session session, int32_t milliseconds) {
  if (auto link = Find(session)) link->SetTimeout(milliseconds);
}

int32_t DeviceClear(Session session) {
  auto link = Find(session);
  return Report(session, link ? link->Clear() : iolib::kIoBadSession);
}

void InstallErrorHandler(ErrorHandler handler) {
  std::lock_guard<std::mutex> hold(Sessions().lock);
  Sessions().handler = handler;
}

const char* ErrorText(int32_t code) { return iolib::ErrorText(code); }

}  // namespace tiol
