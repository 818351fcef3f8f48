// Output path: the stream's write operations, the connection's output buffer with the telnet
// line-end translation and prompt, the flush that ends a response message, and the socket writer
// every part of the driver uses.
#include <cstring>

#include "remote/lan/inet_core.h"
#include "remote/lan/inet_gate.h"

using namespace plat::net;

namespace {

sInetDriverHandle* DrvrPutsH(pxl_stream* s) { return static_cast<sInetDriverHandle*>(s); }

enum { BLK_NONE = 0, BLK_HASH, BLK_LENGTH, BLK_DATA, BLK_INDEFINITE };

// Follows response data for block headers; true when `c` is data inside a block.
bool TrackBlock(sInetDriverHandle* h, uint8_t c) {
  switch (h->blockState) {
    case BLK_DATA:
      if (--h->blockLeft <= 0) {
        h->blockState = BLK_NONE;
        h->elementStart = 0;
      }
      return true;
    case BLK_INDEFINITE:
      return true;
    case BLK_HASH:
      if (c == '0') {
        h->blockState = BLK_INDEFINITE;
      } else if (c >= '1' && c <= '9') {
        h->blockState = BLK_LENGTH;
        h->blockLeft = -(c - '0');  // digits still to come, counted up towards 0
        h->elementStart = 0;
        return false;
      } else {
        h->blockState = BLK_NONE;
      }
      h->elementStart = 0;
      return false;
    case BLK_LENGTH: {
      // blockLeft holds -(digits left) in its high part and the length so far in inLength.
      static_assert(sizeof(int64_t) == 8);
      if (c < '0' || c > '9') {
        h->blockState = BLK_NONE;
        h->elementStart = 0;
        return false;
      }
      // Digits left are kept in the top 8 bits, the length below.
      int64_t v = h->blockLeft;
      int64_t digits = v < 0 ? -v : (v >> 56);
      int64_t length = v < 0 ? 0 : (v & ((int64_t{1} << 56) - 1));
      length = length * 10 + (c - '0');
      --digits;
      if (digits == 0) {
        h->blockState = length > 0 ? BLK_DATA : BLK_NONE;
        h->blockLeft = length;
      } else {
        h->blockLeft = (digits << 56) | length;
      }
      return false;
    }
    default:
      break;
  }
  if (c == '"') {
    h->inString = !h->inString;
  } else if (!h->inString && c == '#' && h->elementStart) {
    h->blockState = BLK_HASH;
    return false;
  }
  h->elementStart = !h->inString && (c == ',' || c == ';' || c == ' ' || c == '\n');
  return false;
}

void ResetBlockTracking(sInetDriverHandle* h) {
  h->blockState = BLK_NONE;
  h->blockLeft = 0;
  h->elementStart = 1;
  h->inString = 0;
}

int32_t Free(const sInetDriverHandle* h) { return h->bufferSize - h->outFill; }

void Emit(sInetDriverHandle* h, uint8_t c) { h->outBuf[h->outFill++] = c; }

// Writes the pending line end of the telnet translation.
void EmitPending(sInetDriverHandle* h) {
  if (h->lineEndState == 1) {
    Emit(h, '\r');
    Emit(h, 0);
  } else if (h->lineEndState == 2) {
    Emit(h, '\r');
    Emit(h, '\n');
  }
  h->lineEndState = 0;
}

// One data byte through the telnet translation (room for 4 bytes assured by the caller).
void TelnetByte(sInetDriverHandle* h, uint8_t c) {
  if (TrackBlock(h, c)) {
    EmitPending(h);
    Emit(h, c);
    if (c == 0xFF) Emit(h, 0xFF);
    return;
  }
  switch (h->lineEndState) {
    case 0:
      if (c == '\r') {
        h->lineEndState = 1;
      } else if (c == '\n') {
        h->lineEndState = 2;
      } else {
        Emit(h, c);
        if (c == 0xFF) Emit(h, 0xFF);
      }
      return;
    case 1:
      if (c == '\r') {
        Emit(h, '\r');
        Emit(h, 0);
      } else if (c == '\n') {
        Emit(h, '\r');
        Emit(h, '\n');
        h->lineEndState = 0;
      } else {
        Emit(h, '\r');
        Emit(h, 0);
        h->lineEndState = 0;
        TelnetByte(h, c);
      }
      return;
    default:  // 2
      if (c == '\r') {
        Emit(h, '\r');
        Emit(h, '\n');
        h->lineEndState = 0;
      } else if (c == '\n') {
        Emit(h, '\r');
        Emit(h, '\n');
      } else {
        Emit(h, '\r');
        Emit(h, '\n');
        h->lineEndState = 0;
        TelnetByte(h, c);
      }
      return;
  }
}

}  // namespace

void clearOutputBuffer(sInetDriverHandle* h) {
  inetGateClose(h->outputGate);
  h->outFill = 0;
  h->lineEndState = 0;
  ResetBlockTracking(h);
}

int32_t socket_write(sInetDriverHandle* h, SOCKET s, const void* data, int32_t length,
                     uint8_t* held) {
  if (int32_t a = h->outputAbortCode.load()) return a;
  const auto* p = static_cast<const uint8_t*>(data);
  int32_t sent = 0;
  while (sent < length) {
    int n = Send(s, p + sent, length - sent);
    if (n > 0) {
      sent += n;
      continue;
    }
    if (n == 0) continue;
    int e = LastError();
    if (e == WSAESHUTDOWN) return INET_ERR_DISCONNECT;
    if (e == WSAEWOULDBLOCK) {
      if (int32_t a = h->outputAbortCode.load()) return a;
      if (held) MODULE_UNLOCK_HANDLE(h, held);
      int timeout = 500;
      for (;;) {
        SocketSet wr;
        wr.Add(s);
        int r = Select(nullptr, &wr, nullptr, timeout);
        if (int32_t a = h->outputAbortCode.load()) return a;
        if (r > 0) break;
        if (r == SOCKET_ERROR) {
          int32_t code = INET_ERR_WINSOCK_BASE + LastError();
          INET_REPORT(h, code, OP_DRIVER_ROUTINE, nullptr, "socket_write::select");
          return -INET_ERR_SYSTEM;
        }
        timeout = 100;
      }
      continue;
    }
    if (e == WSAECONNABORTED || e == WSAECONNRESET) {
      telsock_dropSpill(h);
      telsock_disconnect(h, held != nullptr, held);
      return INET_ERR_DISCONNECT;
    }
    int32_t code = INET_ERR_WINSOCK_BASE + e;
    INET_REPORT(h, code, OP_DRIVER_ROUTINE, nullptr, "socket_write::send");
    return -INET_ERR_SYSTEM;
  }
  return 0;
}

int32_t flushOutput(sInetDriverHandle* h, bool withPrompt, uint8_t* held) {
  inetGateClose(h->outputGate);
  if (withPrompt && h->telnet) {
    for (int32_t i = 0; i < h->promptLength; ++i) {
      if (Free(h) < 2) {
        if (int32_t r = flushOutput(h, false, held)) return r;
      }
      auto c = static_cast<uint8_t>(h->prompt[i]);
      Emit(h, c);
      if (c == 0xFF) Emit(h, 0xFF);
    }
  }
  if (h->outFill == 0) return 0;
  int32_t r = socket_write(h, h->dataSocket, h->outBuf, h->outFill, held);
  if (r == 0) h->outFill = 0;
  return r;
}

int32_t putCharToBuffer(sInetDriverHandle* h, pxl_code code, uint8_t* held) {
  inetGateClose(h->outputGate);
  if (h->disconnected.load()) return INET_ERR_DISCONNECT;
  bool end = code >= PXL_CODE_END;
  int32_t need = end ? (h->telnet ? (h->lineEndState == 1 ? 4 : 2) : 1) : (h->telnet ? 4 : 1);
  if (Free(h) < need) {
    if (int32_t r = flushOutput(h, false, held)) return r;
  }
  if (!h->telnet) {
    Emit(h, end ? '\n' : static_cast<uint8_t>(code));
  } else if (end) {
    if (h->lineEndState == 1) {
      Emit(h, '\r');
      Emit(h, 0);
    }
    Emit(h, '\r');
    Emit(h, '\n');
    h->lineEndState = 0;
    ResetBlockTracking(h);
  } else {
    TelnetByte(h, static_cast<uint8_t>(code));
  }
  if (Free(h) <= 0) return flushOutput(h, false, held);
  return 0;
}

int32_t putBlockToBuffer(sInetDriverHandle* h, const uint8_t* data, int32_t length,
                         uint8_t* held) {
  inetGateClose(h->outputGate);
  int32_t i = 0;
  while (i < length) {
    if (h->disconnected.load()) return INET_ERR_DISCONNECT;
    if (int32_t a = h->outputAbortCode.load()) return a;
    if (!h->telnet && length - i >= h->bufferSize) {
      // Data larger than the buffer goes out from the caller's memory once what is buffered
      // before it has gone, instead of through the buffer piece by piece.
      if (int32_t r = flushOutput(h, false, held)) return r;
      return socket_write(h, h->dataSocket, data + i, length - i, held);
    }
    if (!h->telnet) {
      int32_t n = std::min(Free(h), length - i);
      std::memcpy(h->outBuf + h->outFill, data + i, static_cast<size_t>(n));
      h->outFill += n;
      i += n;
      if (Free(h) <= 0) {
        if (int32_t r = flushOutput(h, false, held)) return r;
      }
      continue;
    }
    // Telnet: runs of ordinary bytes are copied in one step while no line end is pending.
    if (h->lineEndState == 0 && h->blockState == BLK_NONE && !h->inString) {
      int32_t n = 0;
      int32_t room = Free(h) - 4;
      while (n < room && i + n < length) {
        uint8_t c = data[i + n];
        if (c == '\r' || c == '\n' || c == 0xFF || c == '"' || c == '#' || c == ',' ||
            c == ';' || c == ' ')
          break;
        ++n;
      }
      if (n > 0) {
        std::memcpy(h->outBuf + h->outFill, data + i, static_cast<size_t>(n));
        h->outFill += n;
        h->elementStart = 0;
        i += n;
      }
    }
    if (i < length && Free(h) >= 4) TelnetByte(h, data[i++]);
    if (Free(h) < 4) {
      if (int32_t r = flushOutput(h, false, held)) return r;
    }
  }
  return 0;
}

int32_t putDriverStateErrorChk(sInetDriverHandle* h, int32_t* status, int32_t op) {
  uint32_t s = h->state.load();
  int32_t code = 0;
  if ((s & ST_DISCONNECTED) || h->disconnected.load())
    code = INET_ERR_DISCONNECT;
  else if (s & ST_DCL_PENDING)
    code = INET_ERR_DEVICE_CLEAR;
  else if (s & ST_OUTPUT_ABORTED)
    code = INET_ERR_SYSTEM;
  if (!code) return 0;
  INET_REPORT(h, code, op, status, "putDriverStateErrorChk");
  return code;
}

int32_t MODULE_PUTFLUSH(sInetDriverHandle* h, int32_t op, bool withEnd, uint8_t* held) {
  int32_t r = MODULE_LOCK_HANDLE(h, kLockTimeoutMs, held);
  if (r) return r;
  bool output = op >= OP_PUTCHAR && op <= OP_PUTWAIT;
  bool reader = op >= OP_GETCHAR && op <= OP_GETBLOCK;
  int32_t status = 0;
  if (!output) {
    if (putDriverStateErrorChk(h, &status, op)) return status;
    if (reader) {
      r = MODULE_LOCK_OPERATION(h, SLOT_OUTPUT, op, held);
      if (r) {
        if (r > 0) INET_REPORT(h, r, op, &status, "MODULE_PUTFLUSH");
        return status;
      }
    }
  }
  if (withEnd) h->state &= ~ST_EOM_PARSED;
  r = flushOutput(h, withEnd, held);
  if (r > 0) INET_REPORT(h, r, op, &status, "MODULE_PUTFLUSH");
  else if (r < 0) mergeStatus(r, &status);
  if (withEnd) MODULE_INTERNALSPOLLCLEAR(h, kStatusMAV, 0, op, held);
  if (reader) MODULE_UNLOCK_OPERATION(h, SLOT_OUTPUT, op, held);
  return status;
}

int32_t MODULE_ABORT_OUTPUT(sInetDriverHandle* h, int32_t abortCode, bool wait, int32_t op,
                            uint8_t*) {
  (void)op;
  h->state |= ST_OUTPUT_ABORTED;
  int32_t owner = h->slots[1].owner;
  bool mark = wait && owner >= OP_PUTCHAR && owner <= OP_PUTWAIT;
  if (mark) h->outAbortWaiting = 1;
  h->outputAbortCode = abortCode;
  return mark ? 1 : 0;
}

int32_t MODULE_CLEAR_ABORT_OUTPUT(sInetDriverHandle* h, int32_t, uint8_t* held) {
  if (!(h->state.load() & ST_OUTPUT_ABORTED)) return INET_NOTHING_TO_DO;
  h->outputAbortCode = 0;
  if (int32_t r = MODULE_LOCK_HANDLE(h, kLockTimeoutMs, held)) return r;
  h->state &= ~ST_OUTPUT_ABORTED;
  return 0;
}

int32_t MODULE_DISCARDOUTPUT(sInetDriverHandle* h, int32_t op, uint8_t* held) {
  if (h->statusByte & kStatusMAV) MODULE_INTERNALSPOLLCLEAR(h, kStatusMAV, 0, op, held);
  clearOutputBuffer(h);
  if (int32_t r = MODULE_LOCK_HANDLE(h, kLockTimeoutMs, held)) return r;
  h->state &= ~ST_EOM_PARSED;
  return 0;
}

// ---- stream operations ----------------------------------------------------------------------

namespace {

// Steps 2 and 3 of every write: a bad state writes nothing; the first byte of a message sets
// "message available" (which may request service).
bool ReadyToWrite(sInetDriverHandle* h, int32_t* status, int32_t op, uint8_t* held) {
  if (putDriverStateErrorChk(h, status, op)) return false;
  if (!(h->statusByte & kStatusMAV)) {
    int32_t r = MODULE_INTERNALSPOLLSET(h, kStatusMAV, 0, op, held);
    if (r) {
      if (r > 0) INET_REPORT(h, r, op, status, "MODULE_INTERNALSPOLLSET");
      else mergeStatus(r, status);
      return false;
    }
  }
  return true;
}

void Merge(sInetDriverHandle* h, int32_t r, int32_t op, int32_t* status, const char* routine) {
  if (r > 0) INET_REPORT(h, r, op, status, routine);
  else if (r < 0) mergeStatus(r, status);
}

// States in which a write takes the full operation.
constexpr uint32_t kFullWriteStates = ST_DISCONNECTED | ST_DCL_PENDING | ST_OUTPUT_ABORTED |
                                      ST_CLOSED | ST_CLOSING | ST_EOF | ST_RESETTING;
// Room a data byte may take in the buffer (telnet: a pending line end, the byte, its double).
constexpr int32_t kSocketByteRoom = 1;
constexpr int32_t kTelnetByteRoom = 4;

// A data byte into the output buffer without the handle lock (inet_gate.h), when the buffer keeps
// room after it: the message has begun (the gate opens only then), so nothing else is due.
bool FastPutChar(sInetDriverHandle* h, pxl_code code) {
  if (code >= PXL_CODE_END || !inetGatePass(h->outputGate)) return false;
  bool served = !(h->state.load() & kFullWriteStates) && !h->disconnected.load() &&
                !h->outputAbortCode.load() &&
                Free(h) > (h->telnet ? kTelnetByteRoom : kSocketByteRoom);
  if (served) {
    if (h->telnet)
      TelnetByte(h, static_cast<uint8_t>(code));
    else
      Emit(h, static_cast<uint8_t>(code));
    if (!(h->state.load(std::memory_order_relaxed) & ST_OUTPUT_ENDED)) h->state |= ST_OUTPUT_ENDED;
  }
  inetGateLeave(h->outputGate);
  return served;
}

// At the end of a write that owns the output slot: while the message it began goes on, the next
// data bytes may pass the gate.
void OpenOutputGate(sInetDriverHandle* h, int32_t status, uint8_t* held) {
  if (status != 0 || MODULE_LOCK_HANDLE(h, kLockTimeoutMs, held) != 0) return;
  if ((h->statusByte & kStatusMAV) && !(h->state.load() & kFullWriteStates))
    inetGateOpen(h->outputGate);
}

}  // namespace

int32_t MODULE_PUTCHAR(pxl_stream* s, pxl_code code) {
  sInetDriverHandle* h = DrvrPutsH(s);
  if (FastPutChar(h, code)) return 0;
  uint8_t held = 0;
  int32_t status = MODULE_ENTER_DRIVER(h, SLOT_OUTPUT, OP_PUTCHAR, &held);
  if (status) return status;
  if (ReadyToWrite(h, &status, OP_PUTCHAR, &held)) {
    Merge(h, putCharToBuffer(h, code, &held), OP_PUTCHAR, &status, "putCharToBuffer");
    if (code >= PXL_CODE_END && (h->state.load() & ST_EOM_PARSED) && status == 0)
      Merge(h, MODULE_PUTFLUSH(h, OP_PUTCHAR, true, &held), OP_PUTCHAR, &status, "MODULE_PUTFLUSH");
  }
  OpenOutputGate(h, status, &held);
  return MODULE_EXIT_DRIVER(h, SLOT_OUTPUT, OP_PUTCHAR, &status, &held);
}

int32_t MODULE_PUTBLOCK(pxl_stream* s, const uint8_t* data, int32_t length) {
  sInetDriverHandle* h = DrvrPutsH(s);
  uint8_t held = 0;
  int32_t status = MODULE_ENTER_DRIVER(h, SLOT_OUTPUT, OP_PUTBLOCK, &held);
  if (status) return status;
  if (!data) {
    int32_t code = INET_ERR_PARAMETER;
    INET_REPORT(h, code, OP_PUTBLOCK, &status, "MODULE_PUTBLOCK");
  } else if (length > 0 && ReadyToWrite(h, &status, OP_PUTBLOCK, &held)) {
    // Large blocks are copied without the handle lock; only the writer touches the buffer.
    if (length > 2048) MODULE_UNLOCK_HANDLE(h, &held);
    Merge(h, putBlockToBuffer(h, data, length, &held), OP_PUTBLOCK, &status, "putBlockToBuffer");
  }
  OpenOutputGate(h, status, &held);
  return MODULE_EXIT_DRIVER(h, SLOT_OUTPUT, OP_PUTBLOCK, &status, &held);
}

int32_t MODULE_PUTCALL(pxl_stream* s, pxl_put_call_fn fn, intptr_t user) {
  sInetDriverHandle* h = DrvrPutsH(s);
  uint8_t held = 0;
  int32_t status = MODULE_ENTER_DRIVER(h, SLOT_OUTPUT, OP_PUTCALL, &held);
  if (status) {
    // The call releases memory the caller handed over: it must run whatever the state.
    if (fn) fn(user);
    return status;
  }
  if (!fn) {
    int32_t code = INET_ERR_PARAMETER;
    INET_REPORT(h, code, OP_PUTCALL, &status, "MODULE_PUTCALL");
  } else {
    putDriverStateErrorChk(h, &status, OP_PUTCALL);
    fn(user);
  }
  return MODULE_EXIT_DRIVER(h, SLOT_OUTPUT, OP_PUTCALL, &status, &held);
}

int32_t MODULE_PUTWAIT(pxl_stream* s) {
  sInetDriverHandle* h = DrvrPutsH(s);
  uint8_t held = 0;
  int32_t status = MODULE_ENTER_DRIVER(h, SLOT_OUTPUT, OP_PUTWAIT, &held);
  if (status) return status;
  putDriverStateErrorChk(h, &status, OP_PUTWAIT);
  return MODULE_EXIT_DRIVER(h, SLOT_OUTPUT, OP_PUTWAIT, &status, &held);
}
