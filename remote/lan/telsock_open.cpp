// LAN connections: the telnet and socket servers, turning accepted connections into stream
// handles, the control connection of a sockets connection, telnet option negotiation, and the
// connection steps of close, disconnect, device clear and reset. Also the operation table and the
// named registration every handle offers.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <thread>

#include "platform/os/config.h"
#include "remote/lan/inet_core.h"
#include "remote/lan/inet_os.h"
#include "remote/lang/pxl_memmgr.h"

using namespace plat::net;

// Stream operations defined beside their paths.
pxl_code MODULE_GETCHAR(pxl_stream*);
int32_t MODULE_UNGETCHAR(pxl_stream*);
int32_t MODULE_GETBLOCK(pxl_stream*, uint8_t*, int32_t);
int32_t MODULE_PUTCHAR(pxl_stream*, pxl_code);
int32_t MODULE_PUTBLOCK(pxl_stream*, const uint8_t*, int32_t);
int32_t MODULE_PUTCALL(pxl_stream*, pxl_put_call_fn, intptr_t);
int32_t MODULE_PUTWAIT(pxl_stream*);
int32_t MODULE_CONTROL(pxl_stream*, pxl_io_request*);
intptr_t MODULE_STATUS(pxl_stream*, pxl_io_request*);
int32_t MODULE_SPOLLSET(pxl_stream*, uint8_t);
int32_t MODULE_SPOLLCLEAR(pxl_stream*, uint8_t);
int32_t MODULE_SPOLLREAD(pxl_stream*);
int32_t MODULE_SPOLLENSET(pxl_stream*, uint8_t);
int32_t MODULE_SPOLLENREAD(pxl_stream*);

namespace {

// The downcast is unchecked: the stream must be one this driver created, since any other
// pxl_stream would be read with the wrong layout.
sInetDriverHandle* TelsockOpenH(pxl_stream* s) { return static_cast<sInetDriverHandle*>(s); }

// Connections that completed their handshake wait in the listen queue until the accept thread
// takes them: the largest queue the system allows, so a burst of connections is not made to
// wait for retransmitted handshakes.
constexpr int32_t kListenBacklog = SOMAXCONN;
// A control port serves one connection at a time.
constexpr int32_t kControlBacklog = 1;
// Size of each handle's receive buffer, fixed whatever bufferSize the server was given; that
// setting sizes outBuf and ring.
constexpr int32_t kTelsockOpenRxChunk = 16384;
constexpr const char* kDefaultPrompt = "SCPI> ";

// The table's open entry refuses. A handle comes from telsock_open_connection, which needs an
// accepted socket that this signature cannot carry.
pxl_stream* MODULE_OPENNULL(pxl_memmgr*) {
  int32_t c = INET_ERR_NOT_SUPPORTED;
  INET_REPORT(nullptr, c, OP_OPEN, nullptr, "MODULE_OPENNULL");
  return nullptr;
}

int32_t MODULE_CLOSE(pxl_stream* s) {
  uint8_t held = 0;
  return MODULE_CLOSEROUTINE(TelsockOpenH(s), &held);
}

// Kept per thread, so two threads starting servers do not overwrite each other's message. It must
// be read on the thread that made the start call.
thread_local std::string t_startMessage;
// Atomic because it can be set while another thread is inside BindWaitingForThePort; null means no
// hook.
std::atomic<void (*)()> g_portRetryHook{nullptr};

// For sockets whose closing result no longer matters: both calls' results are ignored, and
// INVALID_SOCKET is accepted so callers need no check.
void CloseQuietly(SOCKET s) {
  if (s == INVALID_SOCKET) return;
  Shutdown(s, SD_BOTH);
  CloseSocket(s);
}

}  // namespace

// The entries are matched to pxl_stream_ops by position, so their order must follow that struct.
// MODULE_PUTBLOCK deliberately fills two neighbouring slots.
const pxl_stream_ops kInetDriverOps = {
    MODULE_OPENNULL, MODULE_CLOSE,   MODULE_GETCHAR,  MODULE_UNGETCHAR, MODULE_GETBLOCK,
    MODULE_PUTCHAR,  MODULE_PUTBLOCK, MODULE_PUTBLOCK, MODULE_PUTCALL,  MODULE_PUTWAIT,
    MODULE_CONTROL,  MODULE_STATUS,  MODULE_SPOLLSET, MODULE_SPOLLCLEAR, MODULE_SPOLLREAD,
    MODULE_SPOLLENSET, MODULE_SPOLLENREAD,
};

// ---- named registration -----------------------------------------------------------------------

int32_t inetRegisterHandle(pxl_driver_stream* s, const char* name, void* value) {
  sInetDriverHandle* h = static_cast<sInetDriverHandle*>(s);
  uint8_t held = 0;
  int32_t status = MODULE_ENTER_DRIVER(h, SLOT_GENERAL, OP_REGISTER_HANDLE, &held);
  // When entry fails nothing is changed and MODULE_EXIT_DRIVER is not called; the other
  // registration functions follow the same pattern.
  if (status) return PXL_ERR_BAD_CALL;
  // One name is known here, compared with case; a null name takes the same error path as an
  // unknown one. The pointer is stored as given and is neither copied nor freed here.
  bool ok = name && std::strcmp(name, "hapreporter") == 0;
  if (ok) {
    h->reporter = value;
  } else {
    int32_t c = INET_ERR_PARAMETER;
    INET_REPORT(h, c, OP_REGISTER_HANDLE, &status, "registerHandle");
  }
  MODULE_EXIT_DRIVER(h, SLOT_GENERAL, OP_REGISTER_HANDLE, &status, &held);
  // The result follows the name check alone; what the report or the exit leaves in status does not
  // reach the caller.
  return ok ? 0 : PXL_ERR_BAD_CALL;
}

void* inetGetHandle(pxl_driver_stream* s, const char* name) {
  sInetDriverHandle* h = static_cast<sInetDriverHandle*>(s);
  uint8_t held = 0;
  int32_t status = MODULE_ENTER_DRIVER(h, SLOT_GENERAL, OP_GET_HANDLE, &held);
  if (status) return nullptr;
  // An unknown name gives null without a report, so the caller cannot tell it from a reporter that
  // was never registered.
  void* v = (name && std::strcmp(name, "hapreporter") == 0) ? h->reporter : nullptr;
  MODULE_EXIT_DRIVER(h, SLOT_GENERAL, OP_GET_HANDLE, &status, &held);
  return v;
}

int32_t inetRegisterFunction(pxl_driver_stream* s, const char* name, pxl_fn fn, intptr_t user) {
  sInetDriverHandle* h = static_cast<sInetDriverHandle*>(s);
  uint8_t held = 0;
  int32_t status = MODULE_ENTER_DRIVER(h, SLOT_GENERAL, OP_REGISTER_FUNCTION, &held);
  if (status) return PXL_ERR_BAD_CALL;
  bool ok = true;
  if (name && std::strcmp(name, "DCASNotify") == 0) {
    // The generic pointer is kept under its real type, and inetGetFunction casts it back. It must
    // be registered with the signature that belongs to the name, because the driver calls it
    // through that type.
    h->dcasNotify = reinterpret_cast<inet_dcas_fn>(fn);
    h->dcasUser = user;
  } else if (name && std::strcmp(name, "ErrorNotify") == 0) {
    h->errorNotify = reinterpret_cast<inet_error_fn>(fn);
    h->errorUser = user;
  } else if (name && std::strcmp(name, "SRQCNotify") == 0) {
    h->srqcNotify = reinterpret_cast<inet_srqc_fn>(fn);
    h->srqcUser = user;
  } else {
    ok = false;
    int32_t c = INET_ERR_PARAMETER;
    INET_REPORT(h, c, OP_REGISTER_FUNCTION, &status, "registerFunction");
  }
  MODULE_EXIT_DRIVER(h, SLOT_GENERAL, OP_REGISTER_FUNCTION, &status, &held);
  return ok ? 0 : PXL_ERR_BAD_CALL;
}

pxl_fn inetGetFunction(pxl_driver_stream* s, const char* name, intptr_t* user) {
  sInetDriverHandle* h = static_cast<sInetDriverHandle*>(s);
  uint8_t held = 0;
  int32_t status = MODULE_ENTER_DRIVER(h, SLOT_GENERAL, OP_GET_FUNCTION, &held);
  if (status) return nullptr;
  pxl_fn fn = nullptr;
  // An unknown name yields a null function and a user value of 0. If entering the driver fails,
  // the function returns earlier and leaves *user untouched.
  intptr_t u = 0;
  if (name && std::strcmp(name, "DCASNotify") == 0) {
    fn = reinterpret_cast<pxl_fn>(h->dcasNotify);
    u = h->dcasUser;
  } else if (name && std::strcmp(name, "ErrorNotify") == 0) {
    fn = reinterpret_cast<pxl_fn>(h->errorNotify);
    u = h->errorUser;
  } else if (name && std::strcmp(name, "SRQCNotify") == 0) {
    fn = reinterpret_cast<pxl_fn>(h->srqcNotify);
    u = h->srqcUser;
  } else {
    int32_t c = INET_ERR_PARAMETER;
    INET_REPORT(h, c, OP_GET_FUNCTION, &status, "getFunction");
  }
  if (user) *user = u;
  MODULE_EXIT_DRIVER(h, SLOT_GENERAL, OP_GET_FUNCTION, &status, &held);
  return fn;
}

// ---- telnet options -----------------------------------------------------------------------------

bool telnetServerEcho(sInetDriverHandle* h) {
  // The lock keeps the read from meeting a negotiation half way, since an echo change touches
  // optsPerformed and optsClient together.
  std::lock_guard g(h->telnetLock);
  return h->optsPerformed[TN_OPT_ECHO] != 0;
}

int32_t telnetSendCommand(sInetDriverHandle* h, uint8_t verb, uint8_t option, uint8_t* held) {
  // A telnet option command is three bytes: IAC, the verb, the option. It goes straight to the
  // socket and does not pass through putCharToBuffer.
  const uint8_t bytes[3] = {TN_IAC, verb, option};
  return socket_write(h, h->dataSocket, bytes, 3, held);
}

namespace {

// Applies `change` to the option state under the telnet lock; sends the answer it chooses.
template <class F>
int32_t Negotiate(sInetDriverHandle* h, uint8_t* held, F change) {
  // A verb left at 0 means that the state did not change and no answer is due. The handlers below
  // rely on this to keep both ends from answering each other's confirmations without end.
  uint8_t verb = 0, option = 0;
  {
    std::lock_guard g(h->telnetLock);
    change(&verb, &option);
  }
  // Sent after the telnet lock is released, so a slow socket write does not hold up
  // telnetServerEcho or another negotiation.
  return verb ? telnetSendCommand(h, verb, option, held) : 0;
}

// The options the client may perform. Its check comes before optsClient is indexed in
// telnetReceivedWill, so a large option number from the wire never reaches the array.
bool Accepted(uint8_t option) {
  return option == TN_OPT_BINARY || option == TN_OPT_ECHO || option == TN_OPT_SGA;
}

}  // namespace

int32_t telnetReceivedWill(sInetDriverHandle* h, uint8_t option, uint8_t* held) {
  // Answers DO on the first request and stays silent on a repeat. For example, WILL SGA sets
  // optsClient and sends DO; a second WILL SGA finds the flag set and sends nothing.
  return Negotiate(h, held, [&](uint8_t* verb, uint8_t* opt) {
    *opt = option;
    if (!Accepted(option)) {
      *verb = TN_DONT;
    } else if (!h->optsClient[option]) {
      h->optsClient[option] = 1;
      // One side echoes at a time: once the client does, the server's own echo is switched off, or
      // typed characters would appear twice.
      if (option == TN_OPT_ECHO) h->optsPerformed[TN_OPT_ECHO] = 0;
      *verb = TN_DO;
    }
  });
}

int32_t telnetReceivedWont(sInetDriverHandle* h, uint8_t option, uint8_t* held) {
  return Negotiate(h, held, [&](uint8_t* verb, uint8_t* opt) {
    *opt = option;
    // Keeps the index into optsClient within 0 to 7; the option byte comes from the peer and can
    // be as large as 255.
    if (option > 7) {
      *verb = TN_DONT;
    } else if (h->optsClient[option]) {
      h->optsClient[option] = 0;
      // The client has stopped echoing, so the server takes the echo back. This changes the state
      // without sending a WILL; the answer is still DONT.
      if (option == TN_OPT_ECHO) h->optsPerformed[TN_OPT_ECHO] = 1;
      *verb = TN_DONT;
    }
  });
}

int32_t telnetReceivedDo(sInetDriverHandle* h, uint8_t option, uint8_t* held) {
  // What the server itself performs is narrower than what it accepts from the client: echo and
  // SGA. Binary is accepted in a WILL but refused here with WONT.
  return Negotiate(h, held, [&](uint8_t* verb, uint8_t* opt) {
    *opt = option;
    if (option == TN_OPT_ECHO) {
      if (!h->optsPerformed[TN_OPT_ECHO]) {
        h->optsPerformed[TN_OPT_ECHO] = 1;
        // The reverse of the step in telnetReceivedWill: when the server starts to echo, the
        // client is no longer recorded as echoing.
        h->optsClient[TN_OPT_ECHO] = 0;
        *verb = TN_WILL;
      }
    } else if (option == TN_OPT_SGA) {
      if (!h->optsPerformed[TN_OPT_SGA]) {
        h->optsPerformed[TN_OPT_SGA] = 1;
        *verb = TN_WILL;
      }
    } else {
      *verb = TN_WONT;
    }
  });
}

int32_t telnetReceivedDont(sInetDriverHandle* h, uint8_t option, uint8_t* held) {
  // Switches off an option the server performs and confirms with WONT; one that is already off
  // gets no answer. The test against 7 bounds the array index.
  return Negotiate(h, held, [&](uint8_t* verb, uint8_t* opt) {
    *opt = option;
    if (option > 7) {
      *verb = TN_WONT;
    } else if (h->optsPerformed[option]) {
      h->optsPerformed[option] = 0;
      *verb = TN_WONT;
    }
  });
}

int32_t telnetOfferOptions(sInetDriverHandle* h, bool on, uint8_t* held) {
  // Offers an option by acting as if the client had asked for it: the handler sets the flag and
  // sends WILL. The client's later DO then finds the flag set and gets no answer, which ends the
  // exchange. A failed echo offer returns before SGA is tried.
  int32_t r = on ? telnetReceivedDo(h, TN_OPT_ECHO, held) : telnetReceivedDont(h, TN_OPT_ECHO, held);
  if (r) return r;
  return on ? telnetReceivedDo(h, TN_OPT_SGA, held) : telnetReceivedDont(h, TN_OPT_SGA, held);
}

// ---- control connection ---------------------------------------------------------------------------

int32_t socketsGetControlPortNumber(sInetDriverHandle* h) {
  // 0 means there is no control port, either because this is a telnet handle or because opening
  // one failed. Once a port is open, later calls return the same number and do not open another.
  if (h->telnet) return 0;
  if (h->controlPort) return h->controlPort;
  const char* routine = "socketsGetControlPortNumber::socket";
  SOCKET s = Socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  // The control port listens where its server does; without a server, where the data
  // connection arrived.
  Endpoint at;
  if (h->server)
    at.address = h->server->bindAddress;
  else if (Endpoint local; LocalEndpoint(h->dataSocket, &local))
    at.address = local.address;
  sockaddr_in sa = at.ToSockaddr();
  Endpoint chosen;
  bool ok = s != INVALID_SOCKET;
  // Each step runs if those before it succeeded, and the step that fails replaces routine, so the
  // report names the first failure. A failed Socket call keeps the initial name.
  if (ok && !(ok = Bind(s, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0))
    routine = "socketsGetControlPortNumber::bind";
  // The bind names no particular port, so the number actually assigned has to be read back from
  // the socket.
  if (ok && !(ok = LocalEndpoint(s, &chosen))) routine = "socketsGetControlPortNumber::getsockname";
  if (ok && !(ok = SetNonBlocking(s, true) == 0))
    routine = "socketsGetControlPortNumber::ioctl(FIONBIO)";
  if (ok && !(ok = Listen(s, kControlBacklog) == 0))
    routine = "socketsGetControlPortNumber::listen";
  if (!ok) {
    // The error is read before the report and CloseSocket, either of which could replace it.
    int32_t code = INET_ERR_WINSOCK_BASE + LastError();
    INET_REPORT(h, code, OP_DRIVER_ROUTINE, nullptr, routine);
    if (s != INVALID_SOCKET) CloseSocket(s);
    h->controlPort = 0;
    return 0;
  }
  h->controlPort = chosen.port;
  h->controlListener = s;
  // The input thread may already be waiting on its earlier set of sockets; waking it lets it take
  // the new listener into account.
  telsock_wakeInputThread(h);
  return h->controlPort;
}

namespace {

// Whether the peer of control connection `c` has ended it, looking without taking anything (the
// input thread may not have read the end yet). Called with the control lock held.
bool ControlEnded(SOCKET c) {
  char next;
  // Three outcomes count as open or ended: 0 bytes is an orderly end, would-block is an idle but
  // open connection, and other errors are an end. If unread bytes precede the end, the peek
  // returns 1 and the connection still counts as open until they are read.
  int n = Recv(c, &next, 1, MSG_PEEK | MSG_DONTWAIT);
  return n == 0 || (n < 0 && LastError() != WSAEWOULDBLOCK);
}

// The control lock must be held. Exchanging the socket leaves no closed descriptor in controlConn,
// and clearing the length keeps a half-received line from being joined to the next connection's
// first bytes.
void DropControlLocked(sInetDriverHandle* h) {
  SOCKET old = h->controlConn.exchange(INVALID_SOCKET);
  CloseQuietly(old);
  h->controlLineLen = 0;
}

// True when no control connection is open; one its peer has ended is closed first.
bool ControlFree(sInetDriverHandle* h) {
  // Dropping an ended connection here lets a peer reconnect at once, even if the input thread has
  // not yet read the end of the old one.
  std::lock_guard g(h->controlLock);
  SOCKET c = h->controlConn.load();
  if (c != INVALID_SOCKET && ControlEnded(c)) DropControlLocked(h);
  return h->controlConn.load() == INVALID_SOCKET;
}

}  // namespace

void socketsHandleControlListener(sInetDriverHandle* h) {
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  SOCKET c = Accept(h->controlListener.load(), reinterpret_cast<sockaddr*>(&sa), &len);
  if (c == INVALID_SOCKET) {
    // Would-block means the waiting connection vanished between the wake-up and this call, so
    // there is nothing to report.
    if (LastError() != WSAEWOULDBLOCK) {
      int32_t code = INET_ERR_WINSOCK_BASE + LastError();
      INET_REPORT(h, code, OP_DRIVER_ROUTINE, nullptr, "socketsInputControlThreadProcedure::accept");
    }
    return;
  }
  // The control connection clears the device and receives its service requests: it belongs to
  // the data connection's peer, and only one is open at a time.
  if (Endpoint::FromSockaddr(sa).address != h->ownerAddress || !ControlFree(h)) {
    // The address is compared first because ControlFree can close an ended connection; a peer from
    // another address must not cause that.
    CloseQuietly(c);
    return;
  }
  if (SetNonBlocking(c, true) != 0) {
    int32_t code = INET_ERR_WINSOCK_BASE + LastError();
    INET_REPORT(h, code, OP_DRIVER_ROUTINE, nullptr,
                "socketsInputControlThreadProcedure::ioctl(FIONBIO");
    CloseQuietly(c);
    return;
  }
  // Control messages are a few bytes long, and without this the stack could hold them back to
  // combine them with later data.
  SetNoDelay(c, true);
  // The socket is published after it is fully set up and together with an empty line, so a thread
  // in ControlSend sees either no connection or a usable one.
  std::lock_guard g(h->controlLock);
  h->controlConn = c;
  h->controlLineLen = 0;
}

namespace {

void ControlSend(sInetDriverHandle* h, const char* text, int len) {
  // The lock is held through the send so that DropControl cannot close the socket, and its number
  // be reused, in between. With no connection open the text is dropped, and a send failure is not
  // passed on.
  std::lock_guard g(h->controlLock);
  SOCKET c = h->controlConn.load();
  if (c != INVALID_SOCKET) Send(c, text, len);
}

void DropControl(sInetDriverHandle* h) {
  std::lock_guard g(h->controlLock);
  DropControlLocked(h);
}

}  // namespace

bool telsock_clearCanBeAcknowledged(sInetDriverHandle* h) {
  // Telnet acknowledges a clear with text on the data connection. A sockets handle answers on the
  // control connection, so one must be open and not yet ended by its peer.
  if (h->telnet) return true;
  std::lock_guard g(h->controlLock);
  SOCKET c = h->controlConn.load();
  return c != INVALID_SOCKET && !ControlEnded(c);
}

void socketsHandleControlConnection(sInetDriverHandle* h) {
  SOCKET c = h->controlConn.load();
  if (c == INVALID_SOCKET) return;
  // Never 0 here: the loop below leaves controlLineLen less than kMaxPromptLength. That matters
  // because a receive with no room would return 0 and be taken for the end of the connection.
  int room = kMaxPromptLength - h->controlLineLen;
  int n = Recv(c, h->controlLine + h->controlLineLen, room);
  if (n <= 0) {
    int e = n == 0 ? 0 : LastError();
    // The peer ended or broke the control connection. It alone is dropped; the data connection
    // goes on and a new control connection can be accepted.
    if (n == 0 || e == WSAECONNABORTED || e == WSAECONNRESET) {
      DropControl(h);
    } else if (e == WSAESHUTDOWN) {
      h->disconnected = 1;  // receiving has ended for the whole connection
      telsock_signalInput(h);
    } else if (e != WSAEWOULDBLOCK) {
      int32_t code = INET_ERR_WINSOCK_BASE + e;
      INET_REPORT(h, code, OP_DRIVER_ROUTINE, nullptr, "socketsInputControlThreadProcedure::recv(control)");
    }
    return;
  }
  for (int i = 0; i < n; ++i) {
    char& ch = h->controlLine[h->controlLineLen + i];
    // Only the newly received bytes are converted, so "dcl" is matched like "DCL". The cast to
    // unsigned char is needed because toupper is undefined for negative values other than EOF.
    ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  }
  h->controlLineLen += n;
  auto dropFront = [h](int k) {
    std::memmove(h->controlLine, h->controlLine + k, static_cast<size_t>(h->controlLineLen - k));
    h->controlLineLen -= k;
  };
  // Looks for "DCL" directly before a line feed and sheds one leading byte at a time until it
  // fits. "XDCL\n" becomes "DCL\n" and reports a clear. "AB\n" shrinks to "\n", which is answered
  // with a line feed. Bytes without a line feed wait for the next receive.
  while (h->controlLineLen > 0) {
    const void* lf = std::memchr(h->controlLine, '\n', static_cast<size_t>(h->controlLineLen));
    if (!lf) {
      // A full buffer without a line feed gives up its oldest byte, which makes room for the next
      // receive; the tail that could still become "DCL" is kept.
      if (h->controlLineLen >= kMaxPromptLength) dropFront(1);
      break;
    }
    int at = static_cast<int>(static_cast<const char*>(lf) - h->controlLine);
    if (at == 0) {
      ControlSend(h, "\n", 1);
      dropFront(1);
    } else if (at == 3 && std::memcmp(h->controlLine, "DCL", 3) == 0) {
      // All four bytes, line feed included, are removed before the report, so a recognised clear
      // is not echoed as an empty line.
      dropFront(4);
      MODULE_DEVCLR_REPORT(h, true);
    } else {
      dropFront(1);
    }
  }
}

// ---- connection steps -------------------------------------------------------------------------------

int32_t telsock_disconnect(sInetDriverHandle* h, bool deferred, uint8_t* held) {
  // Set before the input event is signalled, so a reader woken by it finds the connection marked
  // as ended.
  h->disconnected = 1;
  uint8_t local = 0;
  // A caller that tracks no lock state may pass null; the local flag then stands in for it.
  MODULE_DISCONNECTDRVR(h, deferred, held ? held : &local);
  if (telsock_signalInput(h) != 0) {
    int32_t code = INET_ERR_IO;
    INET_REPORT(h, code, OP_DRIVER_ROUTINE, nullptr, "telsock_disconnect::inet_setEvent");
  }
  // A failed signal is reported but does not change the result, since the disconnect itself has
  // been recorded.
  return 0;
}

int32_t telsock_deviceClear(sInetDriverHandle* h, bool firstStep, uint8_t* held) {
  // The connection steps are called with a first-step flag; this one, the reset and the close do
  // their work in the later step.
  if (firstStep) return 0;
  if (h->disconnected.load()) return INET_ERR_DISCONNECT;
  if (h->telnet) {
    static const char kText[] = " <Device Clear> ";
    // The length leaves out the terminating NUL. The text goes through the output buffer, so it
    // follows output already queued there, and the END code and flush send it on.
    putBlockToBuffer(h, reinterpret_cast<const uint8_t*>(kText), sizeof kText - 1, held);
    putCharToBuffer(h, PXL_CODE_END, held);
    return flushOutput(h, true, held);
  }
  // Tells the peer on the control connection. Without one the message is lost and the step still
  // returns 0.
  ControlSend(h, "DCL\n", 4);
  return 0;
}

int32_t telsock_resetDriver(sInetDriverHandle* h, bool firstStep, uint8_t*) {
  if (firstStep) return 0;
  // Clears the abort codes and the disconnect and close marks. The socket and the buffers are not
  // touched, so this does not restore a connection that has really ended.
  h->inputAbortCode = 0;
  h->outputAbortCode = 0;
  h->disconnected = 0;
  h->closeRequest = 0;
  return 0;
}

int32_t telsock_closeDriver(sInetDriverHandle* h, bool firstStep, uint8_t* held) {
  if (firstStep) return 0;
  int32_t result = 0;
  // The request is set before both wake-ups: the event reaches a waiting reader and the pipe
  // reaches the input thread, and each must find the flag when it looks.
  h->closeRequest = 1;
  telsock_signalInput(h);
  telsock_wakeInputThread(h);
  // The exchange hands the thread to one caller, so it is joined once. A handle whose opening
  // failed before the thread started skips this block.
  if (inet_thread* t = h->inputThread.exchange(nullptr)) {
    for (SOCKET s : {h->dataSocket, h->controlConn.load()}) {
      if (s == INVALID_SOCKET) continue;
      // Shutting the sockets down ends any transfer the thread is in. The two excluded errors are
      // normal when the peer has already gone.
      if (Shutdown(s, SD_BOTH) != 0 && LastError() != WSAENOTSOCK && LastError() != WSAENOTCONN) {
        int32_t code = INET_ERR_WINSOCK_BASE + LastError();
        INET_REPORT(h, code, OP_CLOSE, nullptr, "telsock_closeDriver::shutdown");
      }
    }
    // The handle lock is given up before the join: if the input thread were waiting for it,
    // neither thread could go on.
    MODULE_UNLOCK_HANDLE(h, held);
    inet_joinThread(t);
  }
  // The thread works with these buffers, the event and the pipes, so they are released after it
  // has been joined.
  pxl_free(h->memmgr, h->outBuf);
  pxl_free(h->memmgr, h->ring);
  pxl_free(h->memmgr, h->rxBuf);
  h->outBuf = h->ring = h->rxBuf = nullptr;
  h->hostName.clear();
  h->addressText.clear();
  if (h->inputEvent) inet_closeEvent(h->inputEvent);
  h->inputEvent = nullptr;
  // A descriptor of -1 was not opened or is already closed. Resetting each one keeps a second pass
  // from closing a number the system has since given to something else.
  for (int* fd : {&h->wakeRead, &h->wakeWrite, &h->readerWakeRead, &h->readerWakeWrite,
                  &h->readerPoll, &h->inputPoll}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
  SOCKET listener = h->controlListener.exchange(INVALID_SOCKET);
  SOCKET control = h->controlConn.exchange(INVALID_SOCKET);
  for (SOCKET s : {listener, control, h->dataSocket}) {
    if (s == INVALID_SOCKET) continue;
    Shutdown(s, SD_BOTH);
    if (CloseSocket(s) != 0) {
      int32_t code = INET_ERR_WINSOCK_BASE + LastError();
      INET_REPORT(h, code, OP_CLOSE, &result, "telsock_closeDriver::close");
    }
  }
  h->dataSocket = INVALID_SOCKET;
  // Gives the connection's place back to the server's limit. Dropping the reference makes a
  // repeated close leave the count alone; the handle's own share keeps the counter alive even
  // after the server record is freed.
  if (h->openConnections) --*h->openConnections;
  h->openConnections.reset();
  return result;
}

int32_t setConnectNotify(sInetDriverHandle* h, inet_connect_fn fn, intptr_t user) {
  // Stores the callback and then calls it at once with 1. A result other than 0 refuses the
  // connection, and so does a null callback, because telsock_open_connection treats both as a
  // failed open.
  h->connectNotify = fn;
  h->connectUser = user;
  if (!fn) return INET_ERR_PARAMETER;
  return fn(h, 1, user);
}

int32_t telsock_reportDeviceClear(sInetDriverHandle* h) { return MODULE_DEVCLR_REPORT(h, true); }

// ---- connections ----------------------------------------------------------------------------------

sInetDriverHandle* telsock_open_connection(pxl_memmgr* mm, inet_connect_fn notify, intptr_t user,
                                           int32_t telnet, SOCKET dataSocket,
                                           const char* hostName, const char* addressText,
                                           int32_t bufferSize, sInetServer* server,
                                           int32_t* status) {
  int32_t st = 0;
  sInetDriverHandle* h = MODULE_CREATEHANDLE(mm, telnet ? INET_TYPE_TELNET : INET_TYPE_SOCKETS, &st);
  // A missing error code is replaced, so the caller does not see 0 together with a null handle.
  if (!h) {
    // No handle can own the connection: close it rather than leave it open and unserved.
    CloseQuietly(dataSocket);
    if (status) *status = st ? st : INET_ERR_NO_RESOURCES;
    return nullptr;
  }
  h->telnet = telnet ? 1 : 0;
  h->dataSocket = dataSocket;
  h->server = server;
  if (server) {
    // Counted before the steps that can fail; from here on the close path gives the place back,
    // whether the open succeeds or not.
    h->openConnections = server->openConnections;
    ++*h->openConnections;
  }
  // The peer's address is what the control listener later compares, so that control connections
  // come from the same host.
  if (Endpoint peer; PeerEndpoint(dataSocket, &peer)) h->ownerAddress = peer.address;
  h->bufferSize = bufferSize > 0 ? bufferSize : kDefaultBufferSize;
  const char* routine = nullptr;
  if (SetNonBlocking(dataSocket, true) != 0) {
    st = INET_ERR_SYSTEM;
    routine = "telsock_open_connection::ioctl";
  }
  // From here each step runs only while st is 0. A failure sets st and falls through to
  // MODULE_OPENCOMPLETE, so there is a single way out for a partly built handle.
  if (!st) {
    h->outBuf = static_cast<uint8_t*>(pxl_alloc(mm, static_cast<size_t>(h->bufferSize)));
    h->ring = static_cast<uint8_t*>(pxl_alloc(mm, static_cast<size_t>(h->bufferSize)));
    h->rxBuf = static_cast<uint8_t*>(pxl_alloc(mm, kTelsockOpenRxChunk));
    h->hostName = hostName ? hostName : "";
    h->addressText = addressText ? addressText : "";
    if (!h->outBuf || !h->ring || !h->rxBuf) {
      st = INET_ERR_NO_RESOURCES;
      routine = "telsock_open_connection::malloc";
    }
  }
  if (!st) {
    int fds[2];
    // Non-blocking, so a wake-up cannot stall on a full pipe; close-on-exec, so a child process
    // does not keep the ends open.
    if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) {
      st = INET_ERR_NO_RESOURCES;
      routine = "telsock_open_connection::pipe";
    } else {
      h->wakeRead = fds[0];
      h->wakeWrite = fds[1];
    }
  }
  // Sockets handles get a second pipe for waking the reader apart from the input thread.
  if (!st && !telnet) {
    int fds[2];
    if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) {
      st = INET_ERR_NO_RESOURCES;
      routine = "telsock_open_connection::pipe";
    } else {
      h->readerWakeRead = fds[0];
      h->readerWakeWrite = fds[1];
      telsock_openExclusiveWaits(h);
    }
  }
  if (!st && !(h->inputEvent = inet_createEvent(nullptr, &st))) {
    st = INET_ERR_NO_RESOURCES;
    routine = "telsock_open_connection::inet_createEvent";
  }
  void (*proc)(void*) = socketsInputControlThreadProcedure;
  if (!st) {
    if (telnet) {
      std::strcpy(h->prompt, kDefaultPrompt);
      h->promptLength = static_cast<int32_t>(std::strlen(kDefaultPrompt));
      proc = telnetInputThreadProcedure;
    } else if (socketsGetControlPortNumber(h) == 0) {
      st = INET_ERR_NO_RESOURCES;
      routine = "socketsGetControlPortNumber";
    }
  }
  if (!st) {
    // Started after the buffers, pipes, event and control port exist, because the thread gets the
    // handle and may use them at once.
    inet_thread* t = inet_createThread(proc, h, 0, "lanInput");
    if (!t) {
      st = INET_ERR_NO_RESOURCES;
      routine = "telsock_open_connection::inet_createThread";
    }
    h->inputThread = t;
  }
  if (st && routine) INET_REPORT(h, st, OP_DRIVER_ROUTINE, nullptr, routine);
  if (!st && server) {
    uint32_t peer = 0;
    // Peers outside the allow-list are refused here, where the host's own notification could
    // refuse them too, before the host ever sees the handle.
    if (!ParseAddress(h->addressText, &peer) || !telsock_peerAllowed(server, peer)) {
      st = INET_ERR_NOT_ACCESSIBLE;
      h->connectNotify = nullptr;
    }
  }
  // The host first sees the handle here, with its input thread already running, and can refuse it
  // by returning a value other than 0.
  if (!st) st = setConnectNotify(h, notify, user);
  // The server record can be freed while this connection lives on, so the handle must not keep the
  // pointer.
  h->server = nullptr;
  // Callers get a positive code whichever sign the host returned: -17 becomes 17. It is taken now
  // because MODULE_OPENCOMPLETE is given st to change.
  int32_t mag = st < 0 ? -st : st;
  MODULE_OPENCOMPLETE(h, &st);
  if (st) {
    if (status) *status = mag;
    return nullptr;
  }
  // Offered once the open has succeeded, so a refused peer gets no negotiation bytes from here. A
  // failed offer does not undo the open.
  if (telnet) telnetOfferOptions(h, true, nullptr);
  if (status) *status = 0;
  return h;
}

// ---- servers --------------------------------------------------------------------------------------

bool telsock_parseAllowList(const std::string& text, std::vector<std::pair<uint32_t, uint32_t>>* out) {
  // Entries are separated by commas, white space or both, and empty text gives an empty list. On a
  // false return the list may hold the entries before the bad one, so the caller must discard it.
  out->clear();
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ',' || std::isspace(static_cast<unsigned char>(text[i])))) ++i;
    size_t j = i;
    while (j < text.size() && text[j] != ',' && !std::isspace(static_cast<unsigned char>(text[j]))) ++j;
    if (j == i) break;
    std::string entry = text.substr(i, j - i);
    i = j;
    // An entry without a slash stands for a single address.
    int prefix = 32;
    if (auto slash = entry.find('/'); slash != std::string::npos) {
      std::string p = entry.substr(slash + 1);
      // At most two digits are let through, so std::stoi can neither throw nor overflow; "/",
      // "/-1" and "/032" are refused.
      if (p.empty() || p.size() > 2 || p.find_first_not_of("0123456789") != std::string::npos) return false;
      prefix = std::stoi(p);
      if (prefix > 32) return false;
      entry.resize(slash);
    }
    uint32_t addr = 0;
    if (entry == "*" || !ParseAddress(entry, &addr)) return false;
    // Shifting a 32-bit value by 32 is undefined, hence the separate case for 0. A prefix of 24
    // shifts by 8 and gives 0xFFFFFF00; 32 shifts by 0 and keeps every bit.
    uint32_t mask = prefix == 0 ? 0 : ~uint32_t{0} << (32 - prefix);
    // The host bits are cleared here, so telsock_peerAllowed can compare directly and an entry
    // written with host bits still matches its whole network.
    out->emplace_back(addr & mask, mask);
  }
  return true;
}

bool telsock_peerAllowed(const sInetServer* server, uint32_t address) {
  // An empty list places no restriction. An entry with prefix 0 has the same effect, because its
  // mask and network are both 0.
  if (!server || server->allow.empty()) return true;
  for (const auto& [net, mask] : server->allow)
    if ((address & mask) == net) return true;
  return false;
}

namespace {

void AcceptThread(void* arg) {
  auto* server = static_cast<sInetServer*>(arg);
  for (;;) {
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    SOCKET s = Accept(server->listenSocket, reinterpret_cast<sockaddr*>(&sa), &len);
    // Checked before the result: stopping shuts the listening socket down, which makes Accept
    // return, and a connection taken at that moment is closed instead of being handed over.
    if (server->stop.load()) {
      if (s != INVALID_SOCKET) CloseQuietly(s);
      return;
    }
    if (s == INVALID_SOCKET) {
      int e = LastError();
      // A connection that vanished before it was taken, or an interrupted call: go on.
      if (e == WSAECONNABORTED || e == WSAECONNRESET || e == WSAEINTR) continue;
      std::fprintf(stderr, "LAN %s server: accept failed (WinSock error %d); the server stops\n",
                   server->telnet ? "telnet" : "socket", e);
      // Only the thread ends. The record stays until telsock_stopServer joins the thread and frees
      // it.
      return;
    }
    // Beyond the limit a connection is closed before anything is read from it or done for it.
    if (server->openConnections->load() >= server->maxConnections) {
      CloseQuietly(s);
      continue;
    }
    Endpoint peer = Endpoint::FromSockaddr(sa);
    std::string address = peer.AddressText();
    std::string name = HostName(peer.address, !server->reverseLookup);
    if (server->keepAlive && SetKeepAlive(s, true) != 0) {
      CloseQuietly(s);
      continue;
    }
    int32_t st = 0;
    // The handle reaches the host through connectNotify, so the result and st are not used. The
    // call runs on this thread: the next connection is not taken until the host's callback
    // returns.
    telsock_open_connection(server->memmgr, server->connectNotify, server->connectUser,
                            server->telnet, s, name.c_str(), address.c_str(), server->bufferSize,
                            server, &st);
  }
}

// A port in use is tried again this long (an instance that is stopping frees it within a few
// seconds) unless "lan.port_wait" (seconds) says otherwise.
constexpr int64_t kDefaultPortWaitSeconds = 5;
constexpr int64_t kMaxPortWaitSeconds = 600;
constexpr int32_t kPortRetryMs = 100;
constexpr int64_t kMsPerSecond = 1000;

// Binds `s`; a port another socket holds is tried again until the wait ends.
bool BindWaitingForThePort(SOCKET s, const sockaddr_in& sa) {
  // A wait of 0 still makes one attempt. The default of 5 seconds with 100 ms between tries allows
  // about 50.
  const int64_t seconds = std::clamp<int64_t>(
      plat::config::GetInt("lan.port_wait", kDefaultPortWaitSeconds), 0, kMaxPortWaitSeconds);
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(seconds * kMsPerSecond);
  for (;;) {
    if (Bind(s, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0) return true;
    // Only a port in use is worth waiting for; other errors return at once. The caller reads
    // LastError after a false return to choose its message.
    if (LastError() != WSAEADDRINUSE || std::chrono::steady_clock::now() >= until) return false;
    if (auto hook = g_portRetryHook.load()) hook();
    std::this_thread::sleep_for(std::chrono::milliseconds(kPortRetryMs));
  }
}

const char* KindName(int32_t telnet) { return telnet ? "telnet" : "socket"; }
const char* PortKey(int32_t telnet) { return telnet ? "lan.telnet.port" : "lan.socket.port"; }

}  // namespace

std::string telsock_lastStartMessage() { return t_startMessage; }

void telsock_setPortRetryHook(void (*hook)()) { g_portRetryHook = hook; }

sInetServer* telsock_startServer(int32_t telnet, int32_t port, int32_t bufferSize,
                                 int32_t keepAlive, pxl_memmgr* mm, inet_connect_fn notify,
                                 intptr_t user, int32_t* status) {
  // Cleared first, so after a successful start telsock_lastStartMessage returns an empty text, not
  // that of an earlier failure.
  t_startMessage.clear();
  auto fail = [&](int32_t code, std::string message) -> sInetServer* {
    t_startMessage = std::move(message);
    if (status) *status = code;
    return nullptr;
  };
  // -1 takes the port from the configuration. 0 passes the range check below and lets the system
  // choose; telsock_serverPort then tells which port it is.
  if (port == -1) {
    std::string problem;
    const std::optional<int32_t> configured = plat::config::GetPort(
        PortKey(telnet), telnet ? kDefaultTelnetPort : kDefaultSocketPort, &problem);
    if (!configured)
      return fail(INET_ERR_PARAMETER, std::string("LAN ") + KindName(telnet) + " server: " + problem);
    port = *configured;
  }
  if (port < 0 || port > 65535)
    return fail(INET_ERR_PARAMETER, std::string("LAN ") + KindName(telnet) + " server: port " +
                                        std::to_string(port) + " is not a TCP port; check \"" +
                                        PortKey(telnet) + "\" in platform.conf");
  if (bufferSize == -1) bufferSize = kDefaultBufferSize;
  if (bufferSize < 64) return fail(INET_ERR_PARAMETER, "LAN server: buffer size too small");
  std::string bindText = plat::config::Get("lan.bind", kDefaultBindAddress);
  uint32_t bindAddress = 0;
  if (!ParseAddress(bindText, &bindAddress))
    return fail(INET_ERR_PARAMETER, "LAN servers: \"lan.bind\" in platform.conf is not an IPv4 address: " + bindText);
  std::vector<std::pair<uint32_t, uint32_t>> allow;
  std::string allowText = plat::config::Get("lan.allow", "");
  if (!telsock_parseAllowList(allowText, &allow))
    return fail(INET_ERR_PARAMETER, "LAN servers: \"lan.allow\" in platform.conf must list addresses or address/prefix entries: " + allowText);
  int32_t maxConnections = kDefaultMaxConnections;
  // The text is tested first to tell a missing setting, which keeps the default, from an unusable
  // one: GetInt then falls back to 0, and the range check refuses it.
  if (std::string text = plat::config::Get("lan.max_connections"); !text.empty()) {
    int64_t n = plat::config::GetInt("lan.max_connections", 0);
    if (n < 1 || n > INT32_MAX)
      return fail(INET_ERR_PARAMETER,
                  "LAN servers: \"lan.max_connections\" in platform.conf must be a whole number "
                  "of 1 or more: " + text);
    maxConnections = static_cast<int32_t>(n);
  }
  // Nothing has been allocated up to here, so the checks can simply fail. After the record exists,
  // errors must go through discard.
  if (!mm) return fail(INET_ERR_NO_RESOURCES, "LAN server: no memory manager");

  void* mem = pxl_alloc(mm, sizeof(sInetServer));
  if (!mem) return fail(INET_ERR_NO_RESOURCES, "LAN server: out of memory");
  // The record is built in memory from the manager, so it needs an explicit destructor call before
  // pxl_free and must not be deleted.
  auto* server = new (mem) sInetServer;
  server->telnet = telnet ? 1 : 0;
  server->port = port;
  server->bufferSize = bufferSize;
  server->keepAlive = keepAlive;
  server->memmgr = mm;
  server->connectNotify = notify;
  server->connectUser = user;
  server->allow = std::move(allow);
  server->reverseLookup = plat::config::GetBool("lan.reverse_lookup", kDefaultReverseLookup);
  server->maxConnections = maxConnections;
  server->bindAddress = bindAddress;
  // Undoes a partial start: closes the socket if there is one, destroys the record, then frees its
  // memory. It serves until the accept thread runs, because nothing here joins a thread.
  auto discard = [&](int32_t code, std::string message) {
    if (server->listenSocket != INVALID_SOCKET) CloseSocket(server->listenSocket);
    server->~sInetServer();
    pxl_free(mm, server);
    return fail(code, std::move(message));
  };
  if (Startup(1, 1) != 0) return discard(INET_ERR_DRIVER_NOT_FOUND, "LAN server: sockets unavailable");
  SOCKET s = Socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return discard(INET_ERR_NO_RESOURCES, "LAN server: no socket");
  // Stored at once, so that each later failure closes the socket through discard.
  server->listenSocket = s;
  // Lets the port be bound again while connections of an earlier run are still in their closing
  // wait.
  if (SetReuseAddr(s, true) != 0) return discard(INET_ERR_SYSTEM, "LAN server: SO_REUSEADDR failed");
  SetNoDelay(s, true);
  sockaddr_in sa = Endpoint{bindAddress, static_cast<uint16_t>(port)}.ToSockaddr();
  if (!BindWaitingForThePort(s, sa)) {
    // Saved before the messages are built, since later calls could change the error.
    int e = LastError();
    std::string where = std::string("LAN ") + KindName(telnet) + " server: port " + std::to_string(port);
    std::string how = std::string("set \"") + PortKey(telnet) + "\" in platform.conf";
    if (e == WSAEACCES)
      return discard(INET_ERR_ALREADY_ESTABLISHED, where + " needs administrator rights; " + how +
                                                       " to a port above 1023, or run with the right to bind it");
    if (e == WSAEADDRINUSE)
      return discard(INET_ERR_ALREADY_ESTABLISHED, where + " is in use by another program; " + how + " to a free port");
    if (e == WSAEADDRNOTAVAIL)
      return discard(INET_ERR_ALREADY_ESTABLISHED, where + ": this computer has no address " + bindText + "; check \"lan.bind\" in platform.conf");
    return discard(INET_ERR_ALREADY_ESTABLISHED, where + ": bind failed (WinSock error " + std::to_string(e) + ")");
  }
  if (Listen(s, kListenBacklog) != 0) return discard(INET_ERR_SYSTEM, "LAN server: listen failed");
  // The last step: the thread reads the record without a lock, so its settings and the listening
  // socket must be complete.
  server->acceptThread = inet_createThread(AcceptThread, server, 0, "lanAccept");
  if (!server->acceptThread) return discard(INET_ERR_NO_RESOURCES, "LAN server: no accept thread");
  if (status) *status = 0;
  return server;
}

sInetServer* telsock_startTelnetServer(int32_t port, int32_t bufferSize, int32_t keepAlive,
                                       pxl_memmgr* mm, inet_connect_fn notify, intptr_t user,
                                       int32_t* status) {
  return telsock_startServer(1, port, bufferSize, keepAlive, mm, notify, user, status);
}

sInetServer* telsock_startSocketServer(int32_t port, int32_t bufferSize, int32_t keepAlive,
                                       pxl_memmgr* mm, inet_connect_fn notify, intptr_t user,
                                       int32_t* status) {
  return telsock_startServer(0, port, bufferSize, keepAlive, mm, notify, user, status);
}

int32_t telsock_stopServer(sInetServer* server) {
  if (!server) return INET_ERR_NOT_ESTABLISHED;
  // Set before the shutdown, so the accept thread finds it when its call returns. This function
  // must not be called from the connect callback, which runs on the accept thread: that thread
  // would be joining itself.
  server->stop = 1;
  Shutdown(server->listenSocket, SD_BOTH);
  // The accept thread may be handing over a connection it took just before: the record stays
  // until it has ended.
  if (server->acceptThread) inet_joinThread(server->acceptThread);
  server->acceptThread = nullptr;
  // Closed after the join, so the descriptor number cannot be reused while the accept thread might
  // still pass it to Accept.
  CloseSocket(server->listenSocket);
  // The pointer is copied out because the record that holds it is destroyed before its memory is
  // given back.
  pxl_memmgr* mm = server->memmgr;
  server->~sInetServer();
  pxl_free(mm, server);
  return 0;
}

int32_t telsock_serverPort(const sInetServer* server) {
  Endpoint at;
  // Asks the socket rather than the record, which would still say 0 when the system chose the
  // port. 0 is returned for a null server or a failed query.
  if (!server || !LocalEndpoint(server->listenSocket, &at)) return 0;
  return at.port;
}

sInetServers telsock_startConfiguredServers(pxl_memmgr* mm, inet_connect_fn notify,
                                            intptr_t user, std::vector<std::string>* messages) {
  sInetServers out;
  // The two servers are independent: if one cannot start, its entry is null, its message is
  // printed and collected, and the other is still tried.
  for (int32_t telnet : {1, 0}) {
    int32_t st = 0;
    // Port from the configuration, default buffer size, keep-alive on.
    sInetServer* s = telsock_startServer(telnet, -1, -1, 1, mm, notify, user, &st);
    if (!s) {
      // Read before the next pass, whose start clears the message.
      std::string m = telsock_lastStartMessage();
      std::fprintf(stderr, "%s\n", m.c_str());
      if (messages) messages->push_back(m);
    }
    (telnet ? out.telnet : out.sockets) = s;
  }
  return out;
}
