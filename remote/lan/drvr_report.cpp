// Error reporting, operation names and named registration of the LAN I/O driver.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "remote/lan/inet_core.h"

// Turns status codes and operation numbers into text, judges whether a handle may still be used,
// and reports errors to the handle's notification callback. A positive code is one not reported
// yet. Reporting negates it, so the same code can pass through several layers and still reach the
// callback once. Both report functions send a code through ReportOne and then merge it into the
// caller's main status, where a serious error outranks a soft one. driverStateError works the
// other way round and derives a code from the handle's state bits.
const char* const kInetDriverVersion = "PXL Rev: 4.02; inet_dr.lib Rev 2.05";

// Knows positive codes only. A negated code or a gap in the numbering, such as 10, gives null, so
// callers need their own fallback text.
const char* inetErrorText(int32_t code) {
  switch (code) {
    case 1: return "syntax error";
    case 2: return "disconnect error";
    case 3: return "device not accessible";
    case 4: return "invalid link identifier";
    case 5: return "parameter error";
    case 6: return "channel not established";
    case 7: return "invalid driver handle";
    case 8: return "operation not supported";
    case 9: return "out of resources";
    case 11: return "device locked by different link";
    case 12: return "no lock this link";
    case 15: return "I/O timeout";
    case 17: return "I/O error";
    case 21: return "invalid address";
    case 23: return "I/O aborted, driver reset";
    case 24: return "I/O aborted, EOF terminate";
    case 29: return "channel already established";
    case 30: return "system error";
    case 31: return "driver not found";
    case 32: return "device clear occurred";
    case 33: return "deadlock error";
    case 34: return "unterminated error";
    case 35: return "interrupted error";
    default: return nullptr;
  }
}

const char* inetOperationName(int32_t op) {
  static const char* const kControl[] = {
      "ioc_clear_input",     "ioc_clear_output",     "ioc_return_to_local", "ioc_set_address",
      "ioc_set_input_dwell", "ioc_set_output_dwell", "ioc_release_error",   "ioc_eom_parsed",
      "ioc_valid_query",     "ioc_mepe_off",         "ioc_eof_terminate",   "ioc_set_userptr",
      "ioc_reset_driver",    "ioc_telnet_prompt",    "ioc_telnet_echo_mode", "ioc_device_clear",
      "ioc_flush_output"};
  static const char* const kStatus[] = {
      "ios_inbuff_count", "ios_get_input_dwell", "ios_get_output_dwell", "ios_get_address",
      "ios_address_status", "ios_connection_type", "ios_get_userptr", "ios_driver_status",
      "ios_hostname", "ios_ipaddr", "ios_sockets_portno", "ios_telnet_prompt",
      "ios_telnet_echo_mode"};
  // Both tables are indexed by distance from their first number, so entry order is part of the
  // numbering. Operation 34 reads kControl[3], "ioc_set_address", and 68 reads kStatus[7],
  // "ios_driver_status". A new entry needs the upper bound raised with it.
  if (op >= 31 && op <= 47) return kControl[op - 31];
  if (op >= 61 && op <= 73) return kStatus[op - 61];
  switch (op) {
    case 1: return "open";
    case 2: return "close";
    case 3: return "disconnect";
    case 4: return "device clear report";
    case 5: return "device clear release";
    case 6: return "system utility";
    case 8: return "registerHandle";
    case 9: return "getHandle";
    case 10: return "registerFunction";
    case 11: return "getFunction";
    case 14: return "getChar";
    case 15: return "ungetChar";
    case 16: return "getBlock";
    case 20: return "putChar";
    case 21: return "putBlock";
    case 22: return "putBlockUnbuff";
    case 23: return "putCall";
    case 24: return "putWait";
    case 30: return "control";
    case 59: return "ioc_cmd_extension";
    case 60: return "status";
    case 89: return "ios_cmd_extension";
    case 90: return "spollSet";
    case 91: return "spollClear";
    case 92: return "spollRead";
    case 93: return "spollEnSet";
    case 94: return "spollEnRead";
    case 100: return "driver routine";
    default: return nullptr;
  }
}

// A handle that is closing still counts, so errors met during the close can reach its callback.
// The null test must come first because the other tests read the handle.
bool inetHandleCounts(const sInetDriverHandle* h) {
  return h && h->validity.load() == kInetValidityMark && !(h->state.load() & ST_CLOSED);
}

// Stricter than inetHandleCounts: new requests are refused as soon as closing begins.
bool inetHandleUsable(const sInetDriverHandle* h) {
  return inetHandleCounts(h) && !(h->state.load() & ST_CLOSING);
}

// Accepts either sign, so it works before and after a code has been reported. mergeStatus lets a
// code outside this list replace one inside it.
bool inetSoftCode(int32_t code) {
  int32_t c = code < 0 ? -code : code;
  switch (c) {
    case 1: case 5: case 6: case 8: case 11: case 12: case 21: case 29:
    case 32: case 33: case 34: case 35:
      return true;
    default:
      return false;
  }
}

// The first error normally stays. A main status of 0, 36 or -36 is overwritten by whatever comes,
// and a soft error gives way to a serious one: -1 followed by -17 becomes -17, while -17 followed
// by -1 stays -17. The return value is the magnitude of the new code, whether or not it was
// stored.
int32_t mergeStatus(int32_t code, int32_t* mainStatus) {
  int32_t mag = code < 0 ? -code : code;
  if (mainStatus) {
    int32_t m = *mainStatus;
    if (m == 0 || m == 36 || m == -36) {
      *mainStatus = code;
    } else if (code != 0 && mag != 36 && !inetSoftCode(code) && inetSoftCode(m)) {
      *mainStatus = code;
    }
  }
  return mag;
}

namespace {

// Builds the message of a report; null when it would only repeat the code and its text.
const char* BuildMessage(char* buf, size_t size, int32_t code, int32_t op, const char* routine,
                         const char* file, int32_t line, const char* extraText) {
  const char* text = inetErrorText(code);
  int n = std::snprintf(buf, size, "ERROR %ld,%s", static_cast<long>(code),
                        text ? text : "unknown critical error");
  bool added = false;
  auto append = [&](const char* fmt, auto... args) {
    // snprintf returns the length it wanted, so n can pass size after a cut. With size 512 and n
    // at 500, a part of 30 characters moves n to 530. Without this test, size - n would then wrap
    // to a huge value.
    if (n < 0 || static_cast<size_t>(n) >= size) return;
    int k = std::snprintf(buf + n, size - n, fmt, args...);
    if (k > 0) n += k;
  };
  if (op >= 1) {
    const char* name = op <= 111 ? inetOperationName(op) : nullptr;
    if (name)
      append("; Operation: %s", name);
    else
      append("; Operation: Unknown(%ld)", static_cast<long>(op));
    added = true;
  }
  if (extraText) append("%s", extraText);
  if (routine && *routine) {
    append("; Routine: %s()", routine);
    added = true;
  }
  if (file && *file) {
    append("; File: %s, Line: %ld", file, static_cast<long>(line));
    added = true;
  }
  return added || extraText ? buf : nullptr;
}

// Zero and negative codes pass through untouched. A code of 15 reaches the callback as 15 and is
// left as -15. The counts argument must come from inetHandleCounts for the same handle, since it
// also guards against a null h.
void ReportOne(sInetDriverHandle* h, bool counts, int32_t* code, int32_t op, const char* routine,
               const char* file, int32_t line, intptr_t extra, const char* message) {
  if (*code <= 0) return;
  // This code is marked as handled without a callback and without setting ST_ERROR_REPORTED.
  if (*code == INET_NOTHING_TO_DO) {
    *code = -INET_NOTHING_TO_DO;
    return;
  }
  if (counts && h->errorNotify) {
    // The built message lives in this block, so the callback must copy the text if it wants to
    // keep it.
    char buf[512];
    const char* msg =
        message ? message : BuildMessage(buf, sizeof buf, *code, op, routine, file, line, nullptr);
    h->errorNotify(*code, op, msg, extra, h->errorUser);
  }
  if (counts) h->state |= ST_ERROR_REPORTED;
  *code = -*code;
}

}  // namespace

int32_t reportError(sInetDriverHandle* h, int32_t* code, int32_t op, int32_t* mainStatus,
                    const char* routine, const char* file, int32_t line, intptr_t extra) {
  bool counts = inetHandleCounts(h);
  // A main status still waiting to be reported goes first, so the callback sees the older error
  // before the new one.
  if (mainStatus && *mainStatus > 0) {
    if (*mainStatus == INET_NOTHING_TO_DO)
      *mainStatus = -INET_NOTHING_TO_DO;
    else
      ReportOne(h, counts, mainStatus, op, routine, file, line, extra, nullptr);
  }
  if (code) {
    ReportOne(h, counts, code, op, routine, file, line, extra, nullptr);
    // Merging comes after ReportOne has negated the code. A positive value stored here would be
    // reported a second time later.
    if (mainStatus) mergeStatus(*code, mainStatus);
  }
  return 0;
}

int32_t reportErrorF(sInetDriverHandle* h, int32_t* code, int32_t op, int32_t* mainStatus,
                     const char* routine, const char* file, int32_t line, intptr_t extra,
                     int32_t full, const char* format, ...) {
  if (mainStatus && *mainStatus > 0) reportError(h, nullptr, op, mainStatus, routine, file, line, extra);
  char text[512];
  va_list ap;
  va_start(ap, format);
  int n = std::vsnprintf(text, sizeof text, format ? format : "", ap);
  va_end(ap);
  // vsnprintf returns the full length wanted, so 512 or more means the text was cut to 511
  // characters. The error is still reported with the shortened text, and only the return value
  // tells of the cut.
  int32_t result = n >= static_cast<int>(sizeof text) ? INET_ERR_PARAMETER : 0;
  if (code && *code > 0) {
    char buf[512];
    const char* msg = text;
    if (full) {
      // Holds the two-character separator, up to 511 characters of text and the terminator, 514
      // bytes in all.
      char extraText[520];
      std::snprintf(extraText, sizeof extraText, "; %s", text);
      msg = BuildMessage(buf, sizeof buf, *code, op, routine, file, line, extraText);
    }
    ReportOne(h, inetHandleCounts(h), code, op, routine, file, line, extra, msg);
  }
  if (code && mainStatus) mergeStatus(*code, mainStatus);
  return result;
}

// Several bits can be set at once, and the order of the tests decides which one is named: a handle
// both disconnected and opening gives the disconnect error. All tests use one snapshot of the
// state. A pending device clear counts only when the caller asks for it.
int32_t driverStateError(const sInetDriverHandle* h, bool deviceClearCase) {
  uint32_t s = h->state.load();
  if (s & (ST_CLOSED | ST_CLOSING)) return INET_ERR_INVALID_HANDLE;
  if (s & ST_DISCONNECTED) return INET_ERR_DISCONNECT;
  if (s & ST_RESETTING) return INET_ERR_RESET;
  if (s & ST_EOF) return INET_ERR_EOF_TERMINATE;
  if (deviceClearCase && (s & ST_DCL_PENDING)) return INET_ERR_DEVICE_CLEAR;
  if (s & ST_OPENING) return INET_ERR_NOT_ACCESSIBLE;
  return 0;
}
