/*
 * Implements a small set of VISA calls over `cInstrumentLink`. Resource managers, sessions and
 * exception events are numbered entries in shared tables guarded by one mutex, which is released
 * before any I/O or handler call. A program opens a manager, opens sessions through it and then
 * reads, writes or clears; link error codes become VISA statuses on the way back. Failures of
 * these operations go through Fail, which raises an exception event if the object has an enabled
 * handler.
 */
#include "tools/iolib/visa.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "tools/iolib/instrument_link.h"

namespace visa {
namespace {

// Either a resource manager, with `manager` set and no link, or an instrument session with a link.
// Both can carry a handler, which is called only while `enabled` is set as well.
struct sObject {
  bool manager = false;
  std::shared_ptr<iolib::cInstrumentLink> link;
  ViHndlr handler = nullptr;
  ViAddr user = nullptr;
  bool enabled = false;
};

// An exception event: the failing status and the operation's name.
struct sEvent {
  ViStatus status = VI_SUCCESS;
  std::string operation;
};

// Objects and events draw their numbers from the same counter, so a number is never in both maps.
// viClose and viGetAttribute rely on this to tell what they were given.
struct sObjects {
  std::mutex lock;
  std::map<ViObject, sObject> objects;
  std::map<ViObject, sEvent> events;
  ViObject next = 1;
};

sObjects& Objects() {
  static sObjects s;
  return s;
}

// Several link errors share one status: an absent GPIB device, an unknown host, a refusal and an
// unreachable host all mean "resource not found". Codes without a case, such as kIoMessageTooLong,
// become VI_ERROR_IO.
ViStatus StatusOf(int32_t ioError) {
  switch (ioError) {
    case iolib::kIoOk: return VI_SUCCESS;
    case iolib::kIoTimeout: return VI_ERROR_TMO;
    case iolib::kIoBadAddress: return VI_ERROR_INV_RSRC_NAME;
    case iolib::kIoNoGpibDevice:
    case iolib::kIoHostNotFound:
    case iolib::kIoRefused:
    case iolib::kIoUnreachable: return VI_ERROR_RSRC_NFOUND;
    case iolib::kIoConnectionLost: return VI_ERROR_CONN_LOST;
    case iolib::kIoBadSession: return VI_ERROR_INV_OBJECT;
    case iolib::kIoNoResources: return VI_ERROR_ALLOC;
    default: return VI_ERROR_IO;
  }
}

// Calls the exception handler of `object` (when enabled) for a failed operation; returns the
// status.
ViStatus Fail(ViObject object, ViStatus status, const char* operation) {
  // VISA errors are negative; success and its warnings are zero or above and raise no event.
  if (status >= VI_SUCCESS) return status;
  ViHndlr handler = nullptr;
  ViAddr user = nullptr;
  ViEvent event = 0;
  {
    std::lock_guard<std::mutex> hold(Objects().lock);
    auto it = Objects().objects.find(object);
    if (it == Objects().objects.end() || !it->second.enabled || !it->second.handler) return status;
    handler = it->second.handler;
    user = it->second.user;
    event = Objects().next++;
    // The event has to be in the table before the handler runs, because the handler reads the
    // status and operation name through viGetAttribute with this number.
    Objects().events[event] = sEvent{status, operation};
  }
  // Called without the lock, since viGetAttribute takes it. The event is valid only during this
  // call; erasing it afterwards does no harm if the handler has closed it already.
  handler(object, VI_EVENT_EXCEPTION, event, user);
  std::lock_guard<std::mutex> hold(Objects().lock);
  Objects().events.erase(event);
  return status;
}

// Null for an unknown number and also for a resource manager, so I/O on a manager fails as an
// invalid object. The shared pointer keeps the link alive if the session is closed during an
// operation.
std::shared_ptr<iolib::cInstrumentLink> LinkOf(ViSession vi) {
  std::lock_guard<std::mutex> hold(Objects().lock);
  auto it = Objects().objects.find(vi);
  return it == Objects().objects.end() ? nullptr : it->second.link;
}

// Writes at most kViTextSize bytes including the terminating zero and cuts longer text, so the
// caller's buffer must have that size.
void CopyText(char* to, const std::string& text) {
  std::snprintf(to, kViTextSize, "%s", text.c_str());
}

}  // namespace

ViStatus viOpenDefaultRM(ViSession* rm) {
  std::lock_guard<std::mutex> hold(Objects().lock);
  const ViObject id = Objects().next++;
  Objects().objects[id].manager = true;
  *rm = id;
  return VI_SUCCESS;
}

// The manager is checked under the lock, which is then released for the connect. The two unnamed
// parameters have no effect, so the connect runs with the link's default time-out.
ViStatus viOpen(ViSession rm, const char* resource, uint32_t, uint32_t, ViSession* vi) {
  *vi = VI_NULL;
  {
    std::lock_guard<std::mutex> hold(Objects().lock);
    auto it = Objects().objects.find(rm);
    if (it == Objects().objects.end() || !it->second.manager) return VI_ERROR_INV_OBJECT;
  }
  iolib::sLinkAddress to;
  int32_t r = resource ? iolib::ResolveAddress(resource, &to) : iolib::kIoBadAddress;
  auto link = std::make_shared<iolib::cInstrumentLink>();
  if (r == iolib::kIoOk) r = link->Connect(to);
  // No session exists yet, so a failed open is reported to the manager's handler.
  if (r != iolib::kIoOk) return Fail(rm, StatusOf(r), "viOpen");
  std::lock_guard<std::mutex> hold(Objects().lock);
  const ViObject id = Objects().next++;
  Objects().objects[id].link = link;
  *vi = id;
  return VI_SUCCESS;
}

ViStatus viClose(ViObject object) {
  std::lock_guard<std::mutex> hold(Objects().lock);
  // Events are tried first. For a session, erasing the entry drops the table's reference, and the
  // link closes once no running operation holds it.
  if (Objects().events.erase(object)) return VI_SUCCESS;
  return Objects().objects.erase(object) ? VI_SUCCESS : VI_ERROR_INV_OBJECT;
}

ViStatus viSetAttribute(ViObject object, ViAttr attribute, uint64_t value) {
  auto link = LinkOf(object);
  if (!link) return Fail(object, VI_ERROR_INV_OBJECT, "viSetAttribute");
  if (attribute != VI_ATTR_TMO_VALUE) return Fail(object, VI_ERROR_NSUP_ATTR, "viSetAttribute");
  // The link keeps its time-out as a signed 32-bit number, so larger values are clamped:
  // 4294967295 becomes 2147483647 ms, nearly 25 days.
  link->SetTimeout(value > INT32_MAX ? INT32_MAX : static_cast<int32_t>(value));
  return VI_SUCCESS;
}

// What `value` must point to depends on the attribute: a ViStatus, a text buffer of kViTextSize
// bytes or a uint32_t. Errors are returned directly, not through Fail, so a query made inside a
// handler cannot raise another event.
ViStatus viGetAttribute(ViObject object, ViAttr attribute, void* value) {
  {
    // Confined to this block because LinkOf below locks the same mutex again.
    std::lock_guard<std::mutex> hold(Objects().lock);
    auto e = Objects().events.find(object);
    if (e != Objects().events.end()) {
      if (attribute == VI_ATTR_STATUS) {
        *static_cast<ViStatus*>(value) = e->second.status;
        return VI_SUCCESS;
      }
      if (attribute == VI_ATTR_OPER_NAME) {
        CopyText(static_cast<char*>(value), e->second.operation);
        return VI_SUCCESS;
      }
      return VI_ERROR_NSUP_ATTR;
    }
  }
  auto link = LinkOf(object);
  if (!link) return VI_ERROR_INV_OBJECT;
  if (attribute != VI_ATTR_TMO_VALUE) return VI_ERROR_NSUP_ATTR;
  *static_cast<uint32_t*>(value) = static_cast<uint32_t>(link->Timeout());
  return VI_SUCCESS;
}

// An object has one handler, and a new one replaces it. Installing and enabling are independent
// and may come in either order.
ViStatus viInstallHandler(ViSession vi, ViEventType type, ViHndlr handler, ViAddr user) {
  std::lock_guard<std::mutex> hold(Objects().lock);
  auto it = Objects().objects.find(vi);
  if (it == Objects().objects.end()) return VI_ERROR_INV_OBJECT;
  if (type != VI_EVENT_EXCEPTION) return VI_ERROR_NSUP_ATTR;
  it->second.handler = handler;
  it->second.user = user;
  return VI_SUCCESS;
}

ViStatus viUninstallHandler(ViSession vi, ViEventType type, ViHndlr, ViAddr) {
  std::lock_guard<std::mutex> hold(Objects().lock);
  auto it = Objects().objects.find(vi);
  if (it == Objects().objects.end()) return VI_ERROR_INV_OBJECT;
  if (type != VI_EVENT_EXCEPTION) return VI_ERROR_NSUP_ATTR;
  // Only the handler goes; `enabled` keeps its value, so a handler installed later is active at
  // once if events were enabled.
  it->second.handler = nullptr;
  it->second.user = nullptr;
  return VI_SUCCESS;
}

ViStatus viEnableEvent(ViSession vi, ViEventType type, uint16_t mechanism, uint32_t) {
  std::lock_guard<std::mutex> hold(Objects().lock);
  auto it = Objects().objects.find(vi);
  if (it == Objects().objects.end()) return VI_ERROR_INV_OBJECT;
  // Handler calls are the only delivery offered, so a request for another mechanism is refused.
  if (type != VI_EVENT_EXCEPTION || mechanism != VI_HNDLR) return VI_ERROR_NSUP_ATTR;
  it->second.enabled = true;
  return VI_SUCCESS;
}

ViStatus viDisableEvent(ViSession vi, ViEventType type, uint16_t) {
  std::lock_guard<std::mutex> hold(Objects().lock);
  auto it = Objects().objects.find(vi);
  if (it == Objects().objects.end()) return VI_ERROR_INV_OBJECT;
  if (type != VI_EVENT_EXCEPTION) return VI_ERROR_NSUP_ATTR;
  // The handler stays installed, and enabling the event again brings it back into use.
  it->second.enabled = false;
  return VI_SUCCESS;
}

// The object is not looked at, so this works for any handle. An unlisted status gets the general
// text and the call still succeeds.
ViStatus viStatusDesc(ViObject, ViStatus status, char* description) {
  const char* text = "Unknown status value.";
  switch (status) {
    case VI_SUCCESS: text = "Operation completed successfully."; break;
    case VI_SUCCESS_MAX_CNT: text = "The number of bytes requested were read."; break;
    case VI_ERROR_INV_OBJECT: text = "The given session or object reference is invalid."; break;
    case VI_ERROR_RSRC_NFOUND: text = "Insufficient location information or resource not present in the system."; break;
    case VI_ERROR_INV_RSRC_NAME: text = "Invalid resource reference specified. Parsing error."; break;
    case VI_ERROR_TMO: text = "Timeout expired before operation completed."; break;
    case VI_ERROR_NSUP_ATTR: text = "The specified attribute is not defined or supported."; break;
    case VI_ERROR_ALLOC: text = "Insufficient system resources to perform necessary memory allocation."; break;
    case VI_ERROR_IO: text = "Could not perform operation because of I/O error."; break;
    case VI_ERROR_CONN_LOST: text = "The connection for the given session has been lost."; break;
    default: break;
  }
  CopyText(description, text);
  return VI_SUCCESS;
}

ViStatus viRead(ViSession vi, uint8_t* buffer, uint32_t count, uint32_t* returned) {
  if (returned) *returned = 0;
  auto link = LinkOf(vi);
  if (!link) return Fail(vi, VI_ERROR_INV_OBJECT, "viRead");
  int32_t reason = 0;
  size_t n = 0;
  const int32_t r = link->Read(buffer, count, &reason, &n);
  // Set before the error check, so a read that times out still tells how many bytes it stored.
  if (returned) *returned = static_cast<uint32_t>(n);
  if (r != iolib::kIoOk) return Fail(vi, StatusOf(r), "viRead");
  // A 10-byte reply read with a 4-byte buffer gives VI_SUCCESS_MAX_CNT twice, then 2 bytes with
  // VI_SUCCESS. Callers can loop until plain success to get the whole message.
  return reason & iolib::kReasonEnd ? VI_SUCCESS : VI_SUCCESS_MAX_CNT;
}

ViStatus viWrite(ViSession vi, const uint8_t* buffer, uint32_t count, uint32_t* returned) {
  if (returned) *returned = 0;
  auto link = LinkOf(vi);
  if (!link) return Fail(vi, VI_ERROR_INV_OBJECT, "viWrite");
  size_t n = 0;
  // Each call is a complete message, as `end` is always set. A line feed added by the link is not
  // included in `returned`.
  const int32_t r = link->Write(buffer, count, true, &n);
  if (returned) *returned = static_cast<uint32_t>(n);
  return r == iolib::kIoOk ? VI_SUCCESS : Fail(vi, StatusOf(r), "viWrite");
}

// The first clear also opens the control connection, so failures to connect can show up here.
ViStatus viClear(ViSession vi) {
  auto link = LinkOf(vi);
  if (!link) return Fail(vi, VI_ERROR_INV_OBJECT, "viClear");
  const int32_t r = link->Clear();
  return r == iolib::kIoOk ? VI_SUCCESS : Fail(vi, StatusOf(r), "viClear");
}

}  // namespace visa
