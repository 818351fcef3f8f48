// Emulated service request and serial poll of a LAN connection, and the stream's status and
// control requests as the LAN driver answers them.
#include <cstdio>
#include <cstring>

#include "remote/lan/inet_core.h"
#include "remote/lan/inet_gate.h"

namespace {

// The cast checks nothing at run time, so the stream must really be a driver handle.
sInetDriverHandle* DrvrSpolH(pxl_stream* s) { return static_cast<sInetDriverHandle*>(s); }

// Takes the lock only when the caller does not hold it, and gives it back in that case.
struct LockIfNeeded {
  sInetDriverHandle* h;
  uint8_t* held;
  // Taken from the caller's flag before the constructor body runs, because the lock call receives
  // that same flag and can change it.
  bool took;
  LockIfNeeded(sInetDriverHandle* h_, uint8_t* held_) : h(h_), held(held_), took(!*held_) {
    MODULE_LOCK_HANDLE(h, kLockTimeoutMs, held);
  }
  ~LockIfNeeded() {
    if (took) MODULE_UNLOCK_HANDLE(h, held);
  }
};

// Either mark is enough, since the flag and the state bit are separate values.
bool DrvrSpolDisconnected(const sInetDriverHandle* h) {
  return h->disconnected.load() || (h->state.load() & ST_DISCONNECTED);
}

// The request bit itself is masked out, so it can never be its own reason for a request.
bool AnyEnabledSet(const sInetDriverHandle* h) {
  return (h->statusByte & h->srqEnable & ~kStatusRQS) != 0;
}

// Gives the report a variable of its own, so callers can pass a constant and their own value keeps
// its sign.
void Report(sInetDriverHandle* h, int32_t code, int32_t op, const char* routine) {
  INET_REPORT(h, code, op, nullptr, routine);
}

}  // namespace

// Moves the request bit and tells the callback. On assertion it also sends the request to the
// peer. A failed send is reported here and not returned, so setting status bits still succeeds.
// The callers in this code go through LockIfNeeded or General before changing the status byte.
int32_t spoll_changeConfig(sInetDriverHandle* h, bool assert, bool changed, intptr_t extra,
                           int32_t op, uint8_t* held) {
  if (!changed) return 0;
  if (assert)
    h->statusByte |= kStatusRQS;
  else
    h->statusByte &= static_cast<uint8_t>(~kStatusRQS);
  if (h->srqcNotify) h->srqcNotify(assert ? 1 : 0, h->srqcUser);
  if (assert) {
    // A completed send ends in MODULE_SPOLLREQUEST, which clears the request bit again, so the
    // callback sees 1 and then 0. When the connection is gone the send returns early and the bit
    // stays set.
    int32_t r = sendServiceRequest(h, h->statusByte, op, held);
    if (r > 0) Report(h, r, op, "spoll_changeConfig");
  }
  (void)extra;
  return 0;
}

// A telnet session gets the request as text in its data stream, and other connections get a line
// on the control connection. A status byte of 68 is sent there as "SRQ +68".
int32_t sendServiceRequest(sInetDriverHandle* h, uint8_t statusByte, int32_t op, uint8_t* held) {
  if (h->disconnected.load()) return INET_ERR_DISCONNECT;
  // The longest text, with a value of 255, is 24 characters, so n is always the true length to
  // send.
  char text[40];
  if (h->telnet) {
    int n = std::snprintf(text, sizeof text, " <Service Request +%d> ", statusByte);
    putBlockToBuffer(h, reinterpret_cast<const uint8_t*>(text), n, held);
    // Without the flush the notice could sit in the output buffer until later data pushed it out.
    flushOutput(h, false, held);
  } else {
    int n = std::snprintf(text, sizeof text, "SRQ +%d\n", statusByte);
    // The lock spans both reading the socket and sending on it, so code taking the same lock
    // cannot replace the connection in between.
    std::lock_guard g(h->controlLock);
    plat::net::SOCKET c = h->controlConn.load();
    if (c != plat::net::INVALID_SOCKET) plat::net::Send(c, text, n);
  }
  uint8_t polled = 0;
  // Sending counts as the poll. This clears the request bit so that a later event can raise a new
  // request; the polled value itself is not used.
  MODULE_SPOLLREQUEST(h, &polled, 0, held);
  (void)op;
  return 0;
}

int32_t MODULE_SPOLLREQUEST(sInetDriverHandle* h, uint8_t* statusByte, intptr_t, uint8_t* held) {
  LockIfNeeded lock(h, held);
  *statusByte = h->statusByte;
  // The caller's copy was taken before this point, so it still shows the request bit that is now
  // cleared. Polling again returns the other bits without it.
  if (h->statusByte & kStatusRQS) {
    if (h->srqcNotify) h->srqcNotify(0, h->srqcUser);
    h->statusByte &= static_cast<uint8_t>(~kStatusRQS);
  }
  return 0;
}

// Only bits going from 0 to 1 can raise a request. With status 0x01, bits 0x05 and enable mask
// 0x04, the fresh bits are 0x04 and a request goes out. Repeating the call finds nothing fresh and
// sends nothing.
int32_t MODULE_INTERNALSPOLLSET(sInetDriverHandle* h, uint8_t bits, intptr_t extra, int32_t op,
                                uint8_t* held) {
  LockIfNeeded lock(h, held);
  // The request bit belongs to the request logic, so callers cannot set it directly.
  bits &= static_cast<uint8_t>(~kStatusRQS);
  // Must be worked out before the bits are merged, or it would always be zero.
  uint8_t fresh = bits & static_cast<uint8_t>(~h->statusByte);
  h->statusByte |= bits;
  if (fresh & h->srqEnable) return spoll_changeConfig(h, true, true, extra, op, held);
  return 0;
}

int32_t MODULE_INTERNALSPOLLCLEAR(sInetDriverHandle* h, uint8_t bits, intptr_t extra,
                                  int32_t op, uint8_t* held) {
  LockIfNeeded lock(h, held);
  // Data bytes pass the output gate only while a message has begun ("message available").
  if (bits & kStatusMAV) inetGateClose(h->outputGate);
  h->statusByte &= static_cast<uint8_t>(~(bits & ~kStatusRQS));
  // The request is withdrawn only once no enabled bit remains. Clearing one of two enabled reasons
  // leaves it standing.
  if ((h->statusByte & kStatusRQS) && !AnyEnabledSet(h))
    return spoll_changeConfig(h, false, true, extra, op, held);
  return 0;
}

int32_t MODULE_DRIVER_STATUS(sInetDriverHandle* h, bool clear, uint32_t* value) {
  uint8_t held = 0;
  // A plain read is one atomic load and takes no lock. Clearing takes the lock and adds the
  // ownership bits, which the plain read does not work out.
  if (!clear) {
    *value = h->state.load();
    return 0;
  }
  uint32_t extra = 0;
  // A lock failure is reported and flagged in the result, but the status is still delivered.
  if (MODULE_LOCK_HANDLE(h, kLockTimeoutMs, &held) != 0) {
    extra |= ST_ERROR_REPORTED;
    Report(h, INET_ERR_IO, OP_STATUS + 1 + ios_driver_status, "MODULE_DRIVER_STATUS");
  }
  // Read before the clearing below, so the caller sees the bits this call resets.
  uint32_t v = h->state.load();
  if (!(v & ST_CLOSED)) {
    h->state &= ~0x0F000000u;
    // Slots 0, 1 and 2 stand for input, output and general work. A slot counts as owned when its
    // owner lies in the matching range, so this relies on the operation numbers of each group
    // staying together.
    auto owns = [&](int i, int lo, int hi) {
      return h->slots[i].owner >= lo && h->slots[i].owner <= hi;
    };
    if (owns(0, OP_GETCHAR, OP_GETBLOCK)) v |= ST_INPUT_OWNED;
    if (owns(1, OP_PUTCHAR, OP_PUTWAIT)) v |= ST_OUTPUT_OWNED;
    if (owns(2, OP_CONTROL, OP_SPOLLENREAD)) v |= ST_GENERAL_OWNED;
  }
  if (held && MODULE_UNLOCK_HANDLE(h, &held) != 0) extra |= ST_ERROR_REPORTED;
  *value = v | extra;
  return 0;
}

// ---- serial-poll operations -----------------------------------------------------------------

namespace {

// Common frame of the serial-poll calls: enter the general slot, run the body, report a positive
// result into status, then leave. The body gets the held flag so that nested helpers know whether
// the lock is already taken.
template <class F>
int32_t General(pxl_stream* s, int32_t op, F body) {
  sInetDriverHandle* h = DrvrSpolH(s);
  uint8_t held = 0;
  int32_t status = MODULE_ENTER_DRIVER(h, SLOT_GENERAL, op, &held);
  // A refused entry returns at once, without running the body or calling MODULE_EXIT_DRIVER.
  if (status) return status;
  int32_t r = body(h, &held);
  if (r > 0) INET_REPORT(h, r, op, &status, "spoll");
  MODULE_EXIT_DRIVER(h, SLOT_GENERAL, op, &status, &held);
  return status;
}

}  // namespace

int32_t MODULE_SPOLLSET(pxl_stream* s, uint8_t bits) {
  return General(s, OP_SPOLLSET, [&](sInetDriverHandle* h, uint8_t* held) {
    return MODULE_INTERNALSPOLLSET(h, bits, 0, OP_SPOLLSET, held);
  });
}

int32_t MODULE_SPOLLCLEAR(pxl_stream* s, uint8_t bits) {
  return General(s, OP_SPOLLCLEAR, [&](sInetDriverHandle* h, uint8_t* held) {
    return MODULE_INTERNALSPOLLCLEAR(h, bits, 0, OP_SPOLLCLEAR, held);
  });
}

// Reading clears nothing. A failed entry gives 0, which looks the same as an empty status byte.
int32_t MODULE_SPOLLREAD(pxl_stream* s) {
  int32_t value = 0;
  int32_t st = General(s, OP_SPOLLREAD, [&](sInetDriverHandle* h, uint8_t*) {
    value = h->statusByte & ~kStatusRQS;
    // The request bit is derived from the enabled bits, because the stored one is cleared as soon
    // as a request has been sent.
    if (AnyEnabledSet(h)) value |= kStatusRQS;
    return 0;
  });
  return st ? 0 : value;
}

int32_t MODULE_SPOLLENSET(pxl_stream* s, uint8_t mask) {
  return General(s, OP_SPOLLENSET, [&](sInetDriverHandle* h, uint8_t* held) {
    uint8_t before = h->srqEnable;
    h->srqEnable = mask & static_cast<uint8_t>(~kStatusRQS);
    // A bit that was already set raises a request when it becomes enabled. Changing the mask from
    // 0x01 to 0x05 with status 0x04 gives 0x04 here.
    uint8_t newlyEnabled = h->srqEnable & static_cast<uint8_t>(~before) & h->statusByte;
    if (newlyEnabled) return spoll_changeConfig(h, true, true, 0, OP_SPOLLENSET, held);
    // Disabling the last active reason withdraws a request that is still standing.
    if ((h->statusByte & kStatusRQS) && !AnyEnabledSet(h))
      return spoll_changeConfig(h, false, true, 0, OP_SPOLLENSET, held);
    return 0;
  });
}

int32_t MODULE_SPOLLENREAD(pxl_stream* s) {
  int32_t value = 0;
  int32_t st = General(s, OP_SPOLLENREAD, [&](sInetDriverHandle* h, uint8_t*) {
    value = h->srqEnable;
    return 0;
  });
  // A failure also gives 0, the same as a mask with nothing enabled.
  return st ? 0 : value;
}

// ---- status requests ------------------------------------------------------------------------

intptr_t MODULE_STATUS(pxl_stream* s, pxl_io_request* request) {
  sInetDriverHandle* h = DrvrSpolH(s);
  // The failure is reported without a handle, since this one can no longer be relied on. The
  // request argument is left untouched.
  if (!inetHandleUsable(h)) {
    int32_t c = INET_ERR_INVALID_HANDLE;
    INET_REPORT(nullptr, c, OP_STATUS, nullptr, "MODULE_STATUS");
    return 0;
  }
  if (!request) {
    int32_t c = INET_ERR_PARAMETER;
    INET_REPORT(h, c, OP_STATUS, nullptr, "MODULE_STATUS");
    return 0;
  }
  int32_t code = request->code;
  // Each request code has its own operation number for messages: code 0 becomes OP_STATUS + 1 and
  // code 12 becomes OP_STATUS + 13. Other codes are reported under the plain status operation.
  int32_t op = (code >= 0 && code <= 12) ? OP_STATUS + 1 + code : OP_STATUS;
  auto unsupported = [&]() -> intptr_t {
    int32_t c = INET_ERR_NOT_SUPPORTED;
    INET_REPORT(h, c, op, nullptr, "MODULE_STATUS");
    return 0;
  };
  int32_t slots = SLOT_GENERAL;
  switch (code) {
    case ios_get_input_dwell:
    case ios_get_output_dwell:
    case ios_get_address:
    case ios_address_status:
      return unsupported();
    // Answered without entering the driver, so it takes no slot. The argument is read first as the
    // clear flag and then overwritten with the result.
    case ios_driver_status: {
      uint32_t v = 0;
      MODULE_DRIVER_STATUS(h, request->argument != 0, &v);
      request->argument = static_cast<intptr_t>(v);
      return static_cast<intptr_t>(v);
    }
    case ios_connection_type:
    case ios_get_userptr: {
      // An EOF-terminated handle still tells what it is, so the host can identify it.
      uint32_t st = h->state.load();
      if ((st & ST_EOF) && !(st & (ST_CLOSED | ST_CLOSING | ST_RESETTING)))
        return code == ios_connection_type ? h->connectionType : h->userPtr;
      break;
    }
    // Counting looks at the input buffer, so the input slot is needed besides the general one.
    case ios_inbuff_count: slots = SLOT_INPUT | SLOT_GENERAL; break;
    case ios_telnet_echo_mode: slots = SLOT_INPUT | SLOT_OUTPUT | SLOT_GENERAL; break;
    case ios_hostname:
    case ios_ipaddr:
    case ios_sockets_portno:
    case ios_telnet_prompt:
      break;
    default:
      return unsupported();
  }
  uint8_t held = 0;
  int32_t status = MODULE_ENTER_DRIVER(h, slots, op, &held);
  if (status) return 0;
  intptr_t value = 0;
  switch (code) {
    case ios_inbuff_count: {
      int32_t n = 0;
      if (int32_t r = inputBufferCount(h, &n, &held)) INET_REPORT(h, r, op, &status, "inputBufferCount");
      value = n;
      break;
    }
    case ios_connection_type: value = h->connectionType; break;
    case ios_get_userptr: value = h->userPtr; break;
    // The pointer refers to the handle's own string. It must not be freed, and it ends with the
    // handle or a change of the name.
    case ios_hostname: value = reinterpret_cast<intptr_t>(h->hostName.c_str()); break;
    case ios_ipaddr: value = reinterpret_cast<intptr_t>(h->addressText.c_str()); break;
    case ios_sockets_portno:
      if (h->telnet) {
        int32_t c = INET_ERR_NOT_SUPPORTED;
        INET_REPORT(h, c, op, &status, "MODULE_STATUS");
      } else {
        value = socketsGetControlPortNumber(h);
      }
      break;
    case ios_telnet_prompt:
      if (!h->telnet) {
        int32_t c = INET_ERR_NOT_SUPPORTED;
        INET_REPORT(h, c, op, &status, "MODULE_STATUS");
      } else {
        // Points at the handle's own prompt, which ioc_telnet_prompt rewrites in place.
        value = reinterpret_cast<intptr_t>(h->prompt);
      }
      break;
    case ios_telnet_echo_mode:
      if (!h->telnet) {
        int32_t c = INET_ERR_NOT_SUPPORTED;
        INET_REPORT(h, c, op, &status, "MODULE_STATUS");
      } else if (!telnetServerEcho(h)) {
        value = 1;
      } else {
        value = h->echoSuppressed.load() ? 0 : 2;
      }
      break;
    default: break;
  }
  MODULE_EXIT_DRIVER(h, slots, op, &status, &held);
  // The result goes out both ways, as argument and return value. It is 0 when a request was
  // refused after entry.
  request->argument = value;
  return value;
}

// ---- control requests -----------------------------------------------------------------------

int32_t MODULE_CONTROL(pxl_stream* s, pxl_io_request* request) {
  // Every path of this function returns 0, so a caller learns of a failure only through error
  // reporting.
  sInetDriverHandle* h = DrvrSpolH(s);
  if (!inetHandleUsable(h)) {
    int32_t c = INET_ERR_INVALID_HANDLE;
    INET_REPORT(nullptr, c, OP_CONTROL, nullptr, "MODULE_CONTROL");
    return 0;
  }
  if (!request) {
    int32_t c = INET_ERR_PARAMETER;
    INET_REPORT(h, c, OP_CONTROL, nullptr, "MODULE_CONTROL");
    return 0;
  }
  int32_t code = request->code;
  int32_t op = (code >= 0 && code <= 16) ? OP_CONTROL + 1 + code : OP_CONTROL;
  int32_t slots = 0;
  // This first switch sorts the requests: some are refused, three run at once, and the rest choose
  // the slots they need. The second switch does the work after entry, so a new request needs a
  // case in both.
  switch (code) {
    case ioc_return_to_local:
    case ioc_set_address:
    case ioc_set_input_dwell:
    case ioc_set_output_dwell: {
      int32_t c = INET_ERR_NOT_SUPPORTED;
      INET_REPORT(h, c, op, nullptr, "MODULE_CONTROL");
      return 0;
    }
    // This request, the reset and the device clear run before MODULE_ENTER_DRIVER, so no slot is
    // taken for them here.
    case ioc_eof_terminate: MODULE_EOFTERMINATE(h); return 0;
    case ioc_reset_driver:
      // Only the low 16 bits count, read as a signed number: 0x1FFFF is passed on as -1.
      MODULE_RESETDRIVER(h, static_cast<int16_t>(request->argument & 0xFFFF));
      return 0;
    case ioc_device_clear: MODULE_DEVCLR_REPORT(h, true); return 0;
    case ioc_clear_input: slots = SLOT_INPUT | SLOT_GENERAL; break;
    case ioc_clear_output: slots = SLOT_OUTPUT | SLOT_GENERAL; break;
    case ioc_release_error:
    case ioc_eom_parsed:
    case ioc_valid_query:
    case ioc_mepe_off:
    case ioc_telnet_echo_mode:
      slots = SLOT_INPUT | SLOT_OUTPUT | SLOT_GENERAL;
      break;
    case ioc_set_userptr: slots = SLOT_GENERAL; break;
    case ioc_telnet_prompt:
    case ioc_flush_output:
      slots = SLOT_OUTPUT | SLOT_GENERAL;
      break;
    default: {
      int32_t c = INET_ERR_NOT_SUPPORTED;
      INET_REPORT(h, c, OP_CONTROL, nullptr, "MODULE_CONTROL");
      return 0;
    }
  }
  uint8_t held = 0;
  int32_t status = MODULE_ENTER_DRIVER(h, slots, op, &held);
  if (status) return 0;
  // Records the failure in status, which MODULE_EXIT_DRIVER then receives. It does not leave the
  // function, so the exit call still runs.
  auto fail = [&](int32_t c) { INET_REPORT(h, c, op, &status, "MODULE_CONTROL"); };
  switch (code) {
    case ioc_clear_input: MODULE_DISCARDINPUT(h, op, &held); break;
    case ioc_clear_output: MODULE_DISCARDOUTPUT(h, op, &held); break;
    case ioc_release_error:
      // Without a pending device clear there is nothing to release, and the request does nothing.
      if (h->state.load() & ST_DCL_PENDING) {
        h->dclCodeState = kNoCode;
        MODULE_DEVCLR_RELEASE(h, &held);
      }
      break;
    case ioc_eom_parsed: h->state |= ST_EOM_PARSED; break;
    // Accepted without an error, but nothing happens beyond entering and leaving the driver.
    case ioc_valid_query:
    case ioc_mepe_off:
      break;
    case ioc_set_userptr: h->userPtr = request->argument; break;
    case ioc_telnet_prompt: {
      const char* text = reinterpret_cast<const char*>(request->argument);
      if (!h->telnet) {
        fail(INET_ERR_NOT_SUPPORTED);
      } else if (DrvrSpolDisconnected(h)) {
        // The state usually names a more exact reason. The separate disconnected flag can be set
        // while the state yields 0, and then the plain disconnect error is used.
        fail(driverStateError(h, false) ? driverStateError(h, false) : INET_ERR_DISCONNECT);
      } else if (!text || std::strlen(text) > static_cast<size_t>(kMaxPromptLength)) {
        fail(INET_ERR_PARAMETER);
      } else {
        // strcpy has no bound of its own, so the length test above must stay ahead of it.
        // promptLength leaves out the terminator and has to change together with the text.
        std::strcpy(h->prompt, text);
        h->promptLength = static_cast<int32_t>(std::strlen(text));
      }
      break;
    }
    case ioc_telnet_echo_mode: {
      intptr_t mode = request->argument;
      if (!h->telnet) {
        fail(INET_ERR_NOT_SUPPORTED);
      } else if (DrvrSpolDisconnected(h)) {
        fail(INET_ERR_DISCONNECT);
      } else if (mode < 0 || mode > 2) {
        fail(INET_ERR_PARAMETER);
      } else {
        h->echoSuppressed = mode == 2 ? 1 : 0;
        telnetOfferOptions(h, mode != 1, &held);
      }
      break;
    }
    case ioc_flush_output:
      // Only the low byte of the argument is tested, so 1 counts as true and 0x100 as false.
      MODULE_PUTFLUSH(h, op, (request->argument & 0xFF) != 0, &held);
      break;
    default: break;
  }
  // Uses the same slots as the entry and also runs after fail, so each successful entry is matched
  // by one exit.
  MODULE_EXIT_DRIVER(h, slots, op, &status, &held);
  return 0;
}
