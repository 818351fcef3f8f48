// Input path: the connection's input thread (receiving into the input ring, telnet filtering,
// echo, device clears), the telnet line editor, and the stream's read operations with their
// abort, discard and state checks.
#include <poll.h>
#include <sys/epoll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <initializer_list>
#include <cstring>

#include "remote/lan/inet_core.h"
#include "remote/lan/inet_gate.h"
#include "remote/lan/inet_os.h"

using namespace plat::net;

namespace {

sInetDriverHandle* H(pxl_stream* s) { return static_cast<sInetDriverHandle*>(s); }

constexpr int32_t kRxChunk = 16384;

// Where the telnet filter stands in the byte stream (sInetDriverHandle::telnetState).
enum : int32_t {
  kTelnetData = 0,
  kTelnetAfterCr = 1,
  kTelnetCommand = 2,   // after IAC
  kTelnetOption = 3,    // after IAC WILL/WONT/DO/DONT
  kTelnetSub = 4,       // inside IAC SB ...
  kTelnetSubIac = 5,    // an IAC inside a subnegotiation
};
// The longest subnegotiation skipped (terminal type, window size and the like are a few bytes).
constexpr int32_t kMaxSubnegotiationBytes = 256;
constexpr int32_t kSelectTimeoutMs = 1000 * 1000;

uint8_t& At(sInetDriverHandle* h, int32_t offset) {
  return h->ring[(h->readPos + offset) % h->bufferSize];
}

bool Disconnected(const sInetDriverHandle* h) {
  return h->disconnected.load() || (h->state.load() & ST_DISCONNECTED);
}

// Input beyond the ring a connection holds while its reader is busy: enough for the largest
// message a client sends in one go and what it queued behind it, so that a client leaving
// meanwhile is seen to leave.
constexpr size_t kSpillLimit = size_t{8} << 20;

// ringLock held.
size_t SpillHeld(const sInetDriverHandle* h) { return h->spill.size() - h->spillRead; }

// ringLock held.
bool RingFull(const sInetDriverHandle* h) { return h->count >= h->bufferSize; }

// ringLock held. Whether received bytes go to the spill: the ring is full, or bytes already wait
// in the spill (which come first).
bool Spilling(const sInetDriverHandle* h) { return RingFull(h) || SpillHeld(h) > 0; }

// ringLock held. Positions start over in an empty ring, so received bytes lie in one piece.
void RestartEmptyRing(sInetDriverHandle* h) {
  if (h->count == 0) h->readPos = h->writePos = h->editedUpTo = h->lineCount = h->lfCheckedUpTo = 0;
}

// ringLock held. Appends n bytes that fit into the ring's free space: at most two pieces, up to
// the end of the ring and the rest from its start.
void PutIntoRing(sInetDriverHandle* h, const uint8_t* data, int32_t n) {
  RestartEmptyRing(h);
  int32_t first = std::min(n, h->bufferSize - h->writePos);
  std::memcpy(h->ring + h->writePos, data, static_cast<size_t>(first));
  std::memcpy(h->ring, data + first, static_cast<size_t>(n - first));
  h->writePos = (h->writePos + n) % h->bufferSize;
  h->count += n;
}

// ringLock held.
void DropSpill(sInetDriverHandle* h) {
  std::vector<uint8_t>().swap(h->spill);
  h->spillRead = 0;
}

// ringLock held. Moves what the spill holds into the ring's free space.
void RefillFromSpill(sInetDriverHandle* h) {
  if (h->spillCutOff) DropSpill(h);
  const size_t held = SpillHeld(h);
  if (held == 0) return;
  const int32_t n = static_cast<int32_t>(
      std::min(held, static_cast<size_t>(h->bufferSize - h->count)));
  PutIntoRing(h, h->spill.data() + h->spillRead, n);
  h->spillRead += static_cast<size_t>(n);
  if (SpillHeld(h) == 0) {
    h->spill.clear();
    h->spill.shrink_to_fit();
    h->spillRead = 0;
  }
}

// ringLock held.
void EmptyRing(sInetDriverHandle* h) {
  bool wasFull = RingFull(h);
  h->readPos = h->writePos = h->count = 0;
  h->lineCount = h->editedUpTo = h->lfCheckedUpTo = 0;
  DropSpill(h);
  if (wasFull) telsock_wakeInputThread(h);
}

void EndWithoutOrder(sInetDriverHandle* h) {
  telsock_dropSpill(h);
  uint8_t held = 0;
  telsock_disconnect(h, false, &held);
}

// ringLock held.
int32_t Available(sInetDriverHandle* h) {
  if (telnetLineMode(h)) {
    telnetEditLines(h);
    return h->lineCount;
  }
  return h->count;
}

}  // namespace

void telsock_dropSpill(sInetDriverHandle* h) {
  std::lock_guard g(h->ringLock);
  h->spillCutOff = true;
  DropSpill(h);
}

bool telnetLineMode(sInetDriverHandle* h) { return h->telnet && telnetServerEcho(h); }

namespace {

int NewExclusiveWait(std::initializer_list<int> plain, int exclusive) {
  const int ep = ::epoll_create1(EPOLL_CLOEXEC);
  if (ep < 0) return -1;
  bool ok = true;
  for (int fd : plain) {
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = fd;
    ok = ok && ::epoll_ctl(ep, EPOLL_CTL_ADD, fd, &ev) == 0;
  }
  epoll_event ev{};
  ev.events = EPOLLIN | EPOLLEXCLUSIVE;
  ev.data.fd = exclusive;
  if (ok && ::epoll_ctl(ep, EPOLL_CTL_ADD, exclusive, &ev) == 0) return ep;
  ::close(ep);
  return -1;
}

}  // namespace

void telsock_openExclusiveWaits(sInetDriverHandle* h) {
  if (h->telnet || h->readerWakeRead < 0 || h->dataSocket == INVALID_SOCKET) return;
  // The order matters: the socket wakes its exclusive waiters in the order they were registered,
  // and passes an arrival on to the next one only while the earlier one has nobody waiting.
  h->readerPoll = NewExclusiveWait({h->readerWakeRead}, h->dataSocket);
  if (h->readerPoll >= 0) h->inputPoll = NewExclusiveWait({}, h->dataSocket);
  if (h->inputPoll < 0 && h->readerPoll >= 0) {
    ::close(h->readerPoll);
    h->readerPoll = -1;
  }
}

void telsock_wakeInputThread(sInetDriverHandle* h) {
  if (h->wakeWrite >= 0) {
    char c = 1;
    [[maybe_unused]] ssize_t n = ::write(h->wakeWrite, &c, 1);
  }
}

int32_t telsock_signalInput(sInetDriverHandle* h) {
  int32_t r = inet_setEvent(h->inputEvent);
  // Pairs with the fence of a reader that announces its wait and then looks at the ring and the
  // flags: either it sees what this caller changed, or this caller sees it waiting.
  std::atomic_thread_fence(std::memory_order_seq_cst);
  if (h->readerWaiting.load(std::memory_order_relaxed) && h->readerWakeWrite >= 0) {
    char c = 1;
    [[maybe_unused]] ssize_t n = ::write(h->readerWakeWrite, &c, 1);
  }
  return r;
}

void telnetEditLines(sInetDriverHandle* h) {
  if (h->count == 0) {
    h->lineCount = h->editedUpTo = h->lfCheckedUpTo = 0;
    return;
  }
  if (h->lineCount > 0) return;
  // Lines an earlier pass completed are already rewritten: find them by their line feed, so no
  // reader waits while a complete line is buffered.
  for (int32_t i = h->lfCheckedUpTo; i < h->editedUpTo; ++i)
    if (At(h, i) == '\n') {
      h->lineCount = i + 1;
      return;
    }
  h->lfCheckedUpTo = h->editedUpTo;
  int32_t out = h->editedUpTo, in = h->editedUpTo;
  while (in < h->count) {
    uint8_t c = At(h, in);
    if (c == '\r') {
      if (in + 1 >= h->count) break;  // what follows the CR has not come yet
      uint8_t n = At(h, in + 1);
      if (n == 0 || n == '\n') {
        At(h, out++) = '\n';
        in += 2;
        if (!h->lineCount) h->lineCount = out;
      } else {
        ++in;  // a CR followed by anything else is dropped
      }
      continue;
    }
    if (c == 8) {
      // Backspace erases the byte before it, never the end of a line already entered.
      if (out > 0 && At(h, out - 1) != '\n') --out;
      ++in;
      continue;
    }
    At(h, out++) = c;
    ++in;
    // A bare line feed ends a line too: clients such as netcat send nothing else.
    if (c == '\n' && !h->lineCount) h->lineCount = out;
  }
  int32_t edited = out;
  while (in < h->count) At(h, out++) = At(h, in++);
  h->count = out;
  h->writePos = (h->readPos + h->count) % h->bufferSize;
  h->editedUpTo = edited;
  if (!h->lineCount) h->lfCheckedUpTo = edited;
  // A line longer than the ring is handed on as far as it is edited, so the ring drains.
  if (!h->lineCount && h->count >= h->bufferSize) h->lineCount = edited > 0 ? edited : 1;
}

int32_t telnetFilterInput(sInetDriverHandle* h, uint8_t* bytes, int32_t length,
                          int32_t* deviceClears, int32_t* disconnects) {
  int32_t out = 0;
  bool echo = telnetServerEcho(h);
  for (int32_t i = 0; i < length; ++i) {
    uint8_t b = bytes[i];
    switch (h->telnetState) {
      case kTelnetAfterCr:
        if (b == TN_IAC) {
          h->telnetState = kTelnetCommand;
          continue;
        }
        if (b == 0 || b == '\n') {
          bytes[out++] = '\n';
          h->telnetState = kTelnetData;
          continue;
        }
        h->telnetState = kTelnetData;
        [[fallthrough]];
      case kTelnetData:
        if (b == TN_IAC) {
          h->telnetState = kTelnetCommand;
        } else if (b == 3) {
          ++*deviceClears;
        } else if (b == 4) {
          ++*disconnects;
        } else if (b == '\r') {
          h->telnetState = kTelnetAfterCr;
          if (echo) bytes[out++] = b;
        } else if (b == 8) {
          if (out > 0 && bytes[out - 1] != 8)
            --out;
          else
            bytes[out++] = b;
        } else {
          bytes[out++] = b;
        }
        continue;
      case kTelnetCommand:
        h->telnetState = kTelnetData;
        if (b < TN_SE) {
          // No command follows the IAC: the IAC is dropped and the byte is data (a CR still
          // ends its line).
          --i;
        } else if (b == TN_BRK || b == TN_IP || b == TN_AO || b == TN_EL) {
          ++*deviceClears;
        } else if (b >= TN_WILL && b <= TN_DONT) {
          h->pendingVerb = b;
          h->telnetState = kTelnetOption;
        } else if (b == TN_IAC) {
          bytes[out++] = 255;
        } else if (b == TN_SB) {
          h->telnetSubBytes = 0;
          h->telnetState = kTelnetSub;
        } else if (b == TN_EC) {
          if (out > 0 && bytes[out - 1] != '\n') --out;
        } else if (b == TN_AYT) {
          static constexpr char kHere[] = "\r\n[Yes]\r\n";
          socket_write(h, h->dataSocket, kHere, sizeof kHere - 1, nullptr);
        }
        // SE outside a subnegotiation, NOP, data mark, GA: nothing to do.
        continue;
      case kTelnetSub:
      case kTelnetSubIac:
        // A subnegotiation is skipped to its IAC SE; one that runs on past any option's length
        // was none, and what follows is data again.
        if (++h->telnetSubBytes > kMaxSubnegotiationBytes) {
          h->telnetState = kTelnetData;
          --i;
        } else if (h->telnetState == kTelnetSubIac) {
          h->telnetState = b == TN_SE ? kTelnetData : kTelnetSub;
        } else if (b == TN_IAC) {
          h->telnetState = kTelnetSubIac;
        }
        continue;
      default: {  // kTelnetOption: the option byte of a negotiation
        h->telnetState = kTelnetData;
        uint8_t held = 0;
        switch (h->pendingVerb) {
          case TN_WILL: telnetReceivedWill(h, b, &held); break;
          case TN_WONT: telnetReceivedWont(h, b, &held); break;
          case TN_DO: telnetReceivedDo(h, b, &held); break;
          default: telnetReceivedDont(h, b, &held); break;
        }
        echo = telnetServerEcho(h);
        continue;
      }
    }
  }
  if (out > 0 && telnetServerEcho(h) && !h->echoSuppressed.load()) {
    // Echoed data byte 255 goes back doubled, or the client would take it for a command.
    uint8_t echoBuf[2 * kRxChunk];
    int32_t n = 0;
    for (int32_t i = 0; i < out; ++i) {
      echoBuf[n++] = bytes[i];
      if (bytes[i] == 0xFF) echoBuf[n++] = 0xFF;
    }
    socket_write(h, h->dataSocket, echoBuf, n, nullptr);
  }
  return out;
}

namespace {

// ringLock held. Room for received bytes: in the ring, or in the spill while it is in use.
int32_t ReceiveRoom(const sInetDriverHandle* h) {
  if (Spilling(h))
    return static_cast<int32_t>(std::min(kSpillLimit - std::min(kSpillLimit, SpillHeld(h)),
                                         static_cast<size_t>(kRxChunk)));
  return h->bufferSize - h->count;
}

// The count a receive returned, as ReceiveIntoRing reports it (*error set).
int32_t ReceiveResult(int n, int* error) {
  if (n > 0) return n;
  *error = n == 0 ? 0 : LastError();
  return n == 0 ? -1 : (*error == WSAEWOULDBLOCK ? 0 : -1);
}

// Receives what fits into the ring, or into the spill while the ring is full: a sockets
// connection straight into the ring's free space after its data (one buffer filled per lock), a
// telnet connection through the receive buffer and the telnet filter. The count received (0 when
// there is no room or nothing was waiting, < 0 for the end of the connection or an error, with
// *error set).
int32_t ReceiveIntoRing(sInetDriverHandle* h, int32_t* deviceClears, int32_t* disconnects,
                        int* error) {
  *error = 0;
  if (!h->telnet) {
    std::lock_guard g(h->ringLock);
    const int32_t room = ReceiveRoom(h);
    if (room <= 0) return 0;
    if (Spilling(h)) {
      const size_t end = h->spill.size();
      h->spill.resize(end + static_cast<size_t>(room));
      const int n = Recv(h->dataSocket, h->spill.data() + end, room);
      h->spill.resize(h->spillCutOff ? end : end + static_cast<size_t>(std::max(n, 0)));
      return ReceiveResult(n, error);
    }
    RestartEmptyRing(h);
    const int n = Recv(h->dataSocket, h->ring + h->writePos,
                       std::min(room, h->bufferSize - h->writePos));
    if (n > 0) {
      h->writePos = (h->writePos + n) % h->bufferSize;
      h->count += n;
    }
    return ReceiveResult(n, error);
  }
  int32_t room;
  {
    std::lock_guard g(h->ringLock);
    room = std::min(ReceiveRoom(h), kRxChunk);
  }
  if (room <= 0) return 0;
  const int n = Recv(h->dataSocket, h->rxBuf, room);
  if (n <= 0) return ReceiveResult(n, error);
  int32_t kept = telnetFilterInput(h, h->rxBuf, n, deviceClears, disconnects);
  if (kept > 0) {
    std::lock_guard g(h->ringLock);
    // The ring may have filled or emptied since the room was looked at: what does not fit waits
    // in the spill, after what waits there already.
    int32_t into = Spilling(h) ? 0 : std::min(kept, h->bufferSize - h->count);
    PutIntoRing(h, h->rxBuf, into);
    if (!h->spillCutOff) h->spill.insert(h->spill.end(), h->rxBuf + into, h->rxBuf + kept);
  }
  return n;
}

}  // namespace

int32_t telsockInputAddBlock(sInetDriverHandle* h) {
  int32_t dcl = 0, disc = 0;
  int e = 0;
  int32_t n = ReceiveIntoRing(h, &dcl, &disc, &e);
  if (n < 0) {
    if (e == WSAECONNABORTED || e == WSAECONNRESET) {
      EndWithoutOrder(h);
      return 0;
    }
    if (e == 0) {
      uint8_t held = 0;
      telsock_disconnect(h, false, &held);
      return 0;
    }
    if (e == WSAESHUTDOWN) return 0;
    int32_t code = INET_ERR_WINSOCK_BASE + e;
    INET_REPORT(h, code, OP_DRIVER_ROUTINE, nullptr, "telsockInputAddBlock::recv");
    return code;
  }
  if (n == 0 && e == WSAEWOULDBLOCK) return 0;
  if (telsock_signalInput(h) != 0) {
    int32_t code = INET_ERR_IO;
    INET_REPORT(h, code, OP_DRIVER_ROUTINE, nullptr, "telsockInputAddBlock::inet_setEvent");
  }
  if (disc) {
    uint8_t held = 0;
    telsock_disconnect(h, false, &held);
  } else {
    for (int32_t i = 0; i < dcl; ++i) MODULE_DEVCLR_REPORT(h, true);
  }
  return 0;
}

namespace {

void DrainPipe(int fd) {
  char buf[64];
  while (::read(fd, buf, sizeof buf) > 0) {
  }
}

void InputThread(sInetDriverHandle* h, const char* selectRoutine) {
  while (!h->closeRequest.load() && !Disconnected(h)) {
    SocketSet rd, ended;
    rd.Add(h->wakeRead);
    bool room;
    {
      std::lock_guard g(h->ringLock);
      room = ReceiveRoom(h) > 0;
    }
    // With the ring and the spill full nothing is received, but the end of the connection is
    // still watched for: a peer that has gone is not left holding the connection until its input
    // is read.
    // With the exclusive waits the input thread is woken by an arrival only while no reader
    // waits for it; whenever it wakes with room it looks at the socket anyway, since an arrival
    // a reader was woken for may have been left to it.
    const bool exclusive = room && h->inputPoll >= 0;
    if (exclusive)
      rd.Add(h->inputPoll);
    else if (room)
      rd.Add(h->dataSocket);
    else
      ended.Add(h->dataSocket);
    SOCKET listener = h->controlListener.load();
    SOCKET control = h->controlConn.load();
    if (!h->telnet) {
      if (listener != INVALID_SOCKET) rd.Add(listener);
      if (control != INVALID_SOCKET) rd.Add(control);
    }
    int n = Select(&rd, nullptr, nullptr, &ended, kSelectTimeoutMs);
    if (h->closeRequest.load()) break;
    if (n == SOCKET_ERROR) {
      int32_t code = INET_ERR_WINSOCK_BASE + LastError();
      INET_REPORT(h, code, OP_DRIVER_ROUTINE, nullptr, selectRoutine);
      // A select that fails once fails again: give the connection up rather than spin.
      uint8_t held = 0;
      telsock_disconnect(h, false, &held);
      break;
    }
    if (n == 0) {
      if (exclusive) telsockInputAddBlock(h);
      telsock_signalInput(h);
      continue;
    }
    if (rd.Contains(h->wakeRead)) DrainPipe(h->wakeRead);
    // The control connection first, then its listener, then the data: a device clear or the end
    // of a control connection takes effect before what arrived after it.
    if (!h->telnet) {
      if (control != INVALID_SOCKET && rd.Contains(control)) {
        h->controlBusy.store(1);
        socketsHandleControlConnection(h);
        h->controlBusy.store(0);
      }
      if (listener != INVALID_SOCKET && rd.Contains(listener)) socketsHandleControlListener(h);
    }
    if (exclusive || rd.Contains(h->dataSocket)) telsockInputAddBlock(h);
    if (ended.Contains(h->dataSocket)) EndWithoutOrder(h);
  }
  // Readers drain what is left and then see the disconnect; wait for the close.
  telsock_signalInput(h);
  while (!h->closeRequest.load()) {
    SocketSet rd;
    rd.Add(h->wakeRead);
    if (Select(&rd, nullptr, nullptr, -1) == SOCKET_ERROR) break;
    DrainPipe(h->wakeRead);
    telsock_signalInput(h);
  }
}

// The reader's wait for input. A sockets connection's reader waits on the data socket itself and,
// when data arrives with nothing waiting on the control connection, receives it straight into the
// ring: the message reaches the parser with one wake-up, as on a plain socket. Everything else
// (telnet, control traffic first, the end of the connection, errors, a full ring) stays with the
// input thread, which keeps receiving as before: the reader then waits for its event.
//
// With the exclusive waits an arrival wakes only this reader while it waits, so whatever it leaves
// to the input thread is handed over with a wake-up of that thread.
struct sReaderWake {
  bool pipe = false;     // the reader's wake pipe: the caller looks again
  bool data = false;     // the data socket is readable
  bool control = false;  // the control connection has something too
};

// Waits through the exclusive wait (readerPoll): the pipe or the data socket. A control
// connection is looked at without waiting once data has come.
sReaderWake WaitExclusive(sInetDriverHandle* h) {
  sReaderWake w;
  epoll_event events[2];
  int n;
  do {
    n = ::epoll_wait(h->readerPoll, events, 2, -1);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return w;
  for (int i = 0; i < n; ++i) {
    if (events[i].data.fd == h->readerWakeRead) w.pipe = true;
    if (events[i].data.fd == h->dataSocket) w.data = true;
  }
  SOCKET control = h->controlConn.load();
  if (w.data && control != INVALID_SOCKET) {
    pollfd p{control, POLLIN, 0};
    w.control = ::poll(&p, 1, 0) != 0;
  }
  return w;
}

// The same through a select on the pipe, the data socket and the control connection.
sReaderWake WaitShared(sInetDriverHandle* h) {
  SocketSet rd;
  rd.Add(h->readerWakeRead);
  rd.Add(h->dataSocket);
  SOCKET control = h->controlConn.load();
  if (control != INVALID_SOCKET) rd.Add(control);
  if (Select(&rd, nullptr, nullptr, -1) == SOCKET_ERROR) rd.Clear();
  sReaderWake w;
  w.pipe = rd.Contains(h->readerWakeRead);
  w.data = rd.Contains(h->dataSocket);
  w.control = control != INVALID_SOCKET && rd.Contains(control);
  return w;
}

int32_t WaitForInput(sInetDriverHandle* h) {
  if (h->telnet || h->readerWakeRead < 0) return inet_waitEvent(h->inputEvent, 0);
  h->readerWaiting.store(1, std::memory_order_relaxed);
  std::atomic_thread_fence(std::memory_order_seq_cst);
  bool ready;
  {
    std::lock_guard g(h->ringLock);
    ready = Available(h) > 0;
  }
  ready = ready || h->inputAbortCode.load() || Disconnected(h);
  sReaderWake w;
  if (!ready) w = h->readerPoll >= 0 ? WaitExclusive(h) : WaitShared(h);
  h->readerWaiting.store(0, std::memory_order_relaxed);
  // A wake-up written after the wait ended is drained at the next wait, which it ends at once.
  if (w.pipe) DrainPipe(h->readerWakeRead);
  if (ready || w.pipe) return 0;  // the caller looks again
  if (w.data && !w.control && !h->controlBusy.load()) {
    int32_t deviceClears = 0, disconnects = 0;
    int error = 0;
    if (ReceiveIntoRing(h, &deviceClears, &disconnects, &error) > 0) return 0;
  }
  if (h->readerPoll >= 0) telsock_wakeInputThread(h);
  return inet_waitEvent(h->inputEvent, 0);
}

}  // namespace

void telnetInputThreadProcedure(void* handle) {
  InputThread(static_cast<sInetDriverHandle*>(handle), "telnetInputThreadProcedure::select");
}

void socketsInputControlThreadProcedure(void* handle) {
  InputThread(static_cast<sInetDriverHandle*>(handle),
              "socketsInputControlThreadProcedure::select");
}

int32_t telsock_inputGetBuffer(sInetDriverHandle* h, const uint8_t** start, int32_t* length,
                               int32_t op, uint8_t* held) {
  int32_t avail;
  {
    std::lock_guard g(h->ringLock);
    avail = Available(h);
  }
  bool stoppedOnAbort = false;
  while (avail == 0) {
    MODULE_UNLOCK_HANDLE(h, held);
    if (h->inputAbortCode.load()) {
      stoppedOnAbort = true;
      break;
    }
    if (Disconnected(h)) break;
    // A response still buffered goes out before the reader waits for the next message.
    flushOutput(h, false, held);
    if (WaitForInput(h) != 0) {
      int32_t code = INET_ERR_IO;
      INET_REPORT(h, code, op, nullptr, "telsock_inputGetBuffer::inet_waitEvent");
      return code;
    }
    if (h->inputAbortCode.load()) {
      stoppedOnAbort = true;
      break;
    }
    std::lock_guard g(h->ringLock);
    avail = Available(h);
  }
  int32_t abort = h->inputAbortCode.load();
  if (stoppedOnAbort && abort != 2 && abort != -2) return abort;
  if (abort && abort != 2 && abort != -2) return abort;
  std::lock_guard g(h->ringLock);
  avail = Available(h);
  if (avail == 0) return abort ? abort : Disconnected(h) ? INET_ERR_DISCONNECT : INET_ERR_TIMEOUT;
  *start = h->ring + h->readPos;
  *length = std::min(avail, h->bufferSize - h->readPos);
  return 0;
}

void telsock_inputConsume(sInetDriverHandle* h, int32_t length) {
  std::lock_guard g(h->ringLock);
  bool wasFull = h->count >= h->bufferSize;
  length = std::min(length, h->count);
  h->readPos = (h->readPos + length) % h->bufferSize;
  h->count -= length;
  h->lineCount = std::max(0, h->lineCount - length);
  h->editedUpTo = std::max(0, h->editedUpTo - length);
  h->lfCheckedUpTo = std::max(0, h->lfCheckedUpTo - length);
  if (h->count == 0) h->readPos = h->writePos = 0;
  RefillFromSpill(h);
  if (wasFull) telsock_wakeInputThread(h);
}

void telsock_inputDiscard(sInetDriverHandle* h, int32_t op) {
  if (!h->ring) return;
  // A device clear whose completion can no longer be acknowledged has ended for its peer, which
  // may be sending its next message already: that is kept. Checked under the ring lock, so input
  // stored after the acknowledgement became impossible is never dropped.
  auto clearEnded = [&] { return op == OP_DEVCLR_RELEASE && !telsock_clearCanBeAcknowledged(h); };
  {
    std::lock_guard g(h->ringLock);
    if (clearEnded()) return;
    EmptyRing(h);
  }
  // A device-clear report and a close drop what is there; the other actions also drop input that
  // is still arriving, for up to about 2.5 s.
  if (op == OP_DEVCLR_REPORT || op == OP_CLOSE) return;
  int emptyInARow = 0;
  for (int pass = 0; pass < 50 && emptyInARow <= 10; ++pass) {
    inet_waitEvent(h->inputEvent, 50);
    std::lock_guard g(h->ringLock);
    if (clearEnded()) return;
    if (h->count == 0)
      ++emptyInARow;
    else
      emptyInARow = 0;
    EmptyRing(h);
  }
}

int32_t telsock_inputAbort(sInetDriverHandle* h, int32_t abortCode) {
  h->inputAbortCode = abortCode;
  if (telsock_signalInput(h) != 0) {
    int32_t code = INET_ERR_IO;
    INET_REPORT(h, code, OP_DRIVER_ROUTINE, nullptr, "telsock_inputAbort::inet_setEvent");
    return code;
  }
  return 0;
}

void telsock_clearInputAbort(sInetDriverHandle* h) { h->inputAbortCode = 0; }

int32_t MODULE_ABORT_INPUT(sInetDriverHandle* h, int32_t abortCode, bool wait, int32_t,
                           uint8_t*) {
  h->state |= ST_INPUT_ABORTED;
  int32_t owner = h->slots[0].owner;
  bool mark = wait && owner >= OP_GETCHAR && owner <= OP_GETBLOCK;
  if (mark) h->inAbortWaiting = 1;
  telsock_inputAbort(h, abortCode);
  return mark ? 1 : 0;
}

int32_t MODULE_CLEAR_ABORT_INPUT(sInetDriverHandle* h, int32_t, uint8_t* held) {
  if (!(h->state.load() & ST_INPUT_ABORTED)) return INET_NOTHING_TO_DO;
  telsock_clearInputAbort(h);
  if (int32_t r = MODULE_LOCK_HANDLE(h, kLockTimeoutMs, held)) return r;
  h->state &= ~ST_INPUT_ABORTED;
  return 0;
}

int32_t MODULE_DISCARDINPUT(sInetDriverHandle* h, int32_t op, uint8_t* held) {
  inetGateClose(h->inputGate);
  h->pendingCode = h->lastCode = kNoCode;
  h->pendingFlags = 0;
  if (h->chunk.start && h->chunk.length > 0) telsock_inputConsume(h, h->chunk.length);
  h->chunk = {nullptr, 0, -1, 0};
  bool was = *held != 0;
  MODULE_UNLOCK_HANDLE(h, held);
  telsock_inputDiscard(h, op);
  if (was) return MODULE_LOCK_HANDLE(h, kLockTimeoutMs, held);
  return 0;
}

int32_t inputBufferCount(sInetDriverHandle* h, int32_t* count, uint8_t*) {
  int32_t n = 0;
  bool inChunk = h->chunk.start && h->chunk.remaining > 0;
  if (inChunk) n += h->chunk.remaining;
  {
    std::lock_guard g(h->ringLock);
    int32_t avail = telnetLineMode(h) ? h->lineCount : h->count;
    if (h->chunk.start) avail -= h->chunk.length;
    n += std::max(0, avail);
  }
  if (h->pendingFlags & 1) ++n;
  if (h->pendingFlags & 2) ++n;
  if (n < 0) {
    *count = 0;
    return INET_ERR_SYSTEM;
  }
  *count = n;
  return 0;
}

bool getDriverStateErrorChk(sInetDriverHandle* h, int32_t* status, uint16_t* code, int32_t op,
                            uint8_t* held) {
  MODULE_LOCK_HANDLE(h, kLockTimeoutMs, held);
  if (*status) {
    int32_t mag = *status < 0 ? -*status : *status;
    uint32_t s = h->state.load();
    if (mag == INET_ERR_DEVICE_CLEAR && !(s & ST_DCL_PENDING) &&
        (s & (ST_CLOSED | ST_CLOSING | ST_RESETTING | ST_EOF | ST_DISCONNECTED))) {
      *status = -mag;
    } else if (*status > 0) {
      INET_REPORT(h, *status, op, nullptr, "getDriverStateErrorChk");
    }
    if (mag == INET_ERR_DISCONNECT && !h->disconnectSeen) {
      if (!(h->state.load() & ST_DISCONNECTED)) MODULE_DISCONNECTDRVR(h, true, held);
      h->disconnectSeen = 1;
    }
  }
  bool stop = false;
  uint16_t stopCode = kNoCode;
  int32_t reason = 0;
  bool waitedDisconnect = false, waitedDcl = false;
  for (;;) {
    uint32_t s = h->state.load();
    if (!(s & (ST_CLOSED | ST_CLOSING | ST_DISCONNECTED | ST_EOF | ST_RESETTING | ST_DCL_PENDING |
               ST_EOM_PARSED | ST_INPUT_ABORTED)))
      break;
    if (s & (ST_CLOSED | ST_CLOSING)) {
      stop = true, stopCode = PXL_CODE_EOF, reason = INET_ERR_INVALID_HANDLE;
      break;
    }
    if ((s & ST_DISCONNECTED) && (h->disconnectSeen || *status != 0)) {
      h->disconnectSeen = 1;
      if (!waitedDisconnect) {
        waitedDisconnect = true;
        MODULE_WAIT_SYNC(h, &h->disconnectSync, kLockTimeoutMs, op, held);
        MODULE_LOCK_HANDLE(h, kLockTimeoutMs, held);
        continue;
      }
      stop = true, stopCode = PXL_CODE_EOF, reason = INET_ERR_DISCONNECT;
      break;
    }
    if (s & ST_RESETTING) {
      stop = true, stopCode = h->eofCode, reason = INET_ERR_RESET;
      break;
    }
    if (s & ST_EOF) {
      stop = true, stopCode = h->eofCode, reason = INET_ERR_EOF_TERMINATE;
      break;
    }
    if (!(s & ST_DCL_PENDING)) {
      if ((s & ST_INPUT_ABORTED) && !(s & ST_DISCONNECTED)) {
        stop = true, stopCode = PXL_CODE_EOF, reason = INET_ERR_SYSTEM;
      } else if ((s & ST_EOM_PARSED) && !(s & ST_DISCONNECTED)) {
        MODULE_PUTFLUSH(h, op, true, held);
      }
      break;
    }
    if (!waitedDcl) {
      waitedDcl = true;
      MODULE_WAIT_SYNC(h, &h->dclSync, kLockTimeoutMs, op, held);
      MODULE_LOCK_HANDLE(h, kLockTimeoutMs, held);
      continue;
    }
    stop = true, stopCode = PXL_CODE_DCAS, reason = INET_ERR_DEVICE_CLEAR;
    if (h->dclCodeState == kNoCode) h->dclCodeState = PXL_CODE_DCAS;
    break;
  }
  int32_t mag = *status < 0 ? -*status : *status;
  if (stop && reason != mag) {
    int32_t r = reason;
    INET_REPORT(h, r, op, status, "getDriverStateErrorChk");
  }
  mag = *status < 0 ? -*status : *status;
  bool result;
  uint16_t c = stopCode;
  if (mag == 0 || (mag >= 32 && mag <= 36)) {
    *status = 0;
    result = stop;
  } else if (inetSoftCode(mag)) {
    result = true;
  } else {
    result = true;
    if (c == kNoCode) c = PXL_CODE_EOF;
  }
  bool hard = mag != 0 && !(mag >= 32 && mag <= 36) && !inetSoftCode(mag);
  if (op == OP_GETCHAR || hard) {
    if (op == OP_GETCHAR && result && c == kNoCode) c = PXL_CODE_EOF;
    if (c != kNoCode && c > PXL_CODE_EOF) c = PXL_CODE_EOF;
    *code = c;
  } else {
    *code = kNoCode;
    if (stop && c != kNoCode) *code = c;
  }
  return result;
}

// Fetches the next chunk; false with *code when the read ends.
static bool NextChunk(sInetDriverHandle* h, uint16_t* code, int32_t op, uint8_t* held) {
  h->chunk = {nullptr, 0, -1, 0};
  const uint8_t* start = nullptr;
  int32_t length = 0;
  int32_t r = telsock_inputGetBuffer(h, &start, &length, op, held);
  if (r != 0) {
    int32_t st = r;
    if (getDriverStateErrorChk(h, &st, code, op, held)) return false;
    r = telsock_inputGetBuffer(h, &start, &length, op, held);
  }
  if (r != 0 || length <= 0) {
    int32_t c = INET_ERR_SYSTEM;
    INET_REPORT(h, c, op, nullptr, "getInputBuffer");
    *code = PXL_CODE_EOF;
    return false;
  }
  h->chunk = {start, length, length, 0};
  return true;
}

int32_t getInputBuffer(sInetDriverHandle* h, uint16_t* code, int32_t op, uint8_t* held) {
  return NextChunk(h, code, op, held) ? 0 : INET_ERR_SYSTEM;
}

namespace {

constexpr uint32_t kNeedsCheck = ST_DISCONNECTED | ST_DCL_PENDING | ST_EOM_PARSED | ST_INPUT_ABORTED;
// States in which a read takes the full operation: those it must look at, and those that refuse
// entry to the driver.
constexpr uint32_t kFullReadStates = kNeedsCheck | ST_CLOSED | ST_CLOSING | ST_EOF | ST_RESETTING;

// Takes the chunk's bytes out of the ring once the last of them has been read.
void ConsumeIfDone(sInetDriverHandle* h) {
  if (h->chunk.start && h->chunk.remaining <= 0) {
    telsock_inputConsume(h, h->chunk.length);
    h->chunk = {nullptr, 0, -1, 0};
  }
}

// What the end of an input operation records (ios_driver_status).
void MarkInputEnded(sInetDriverHandle* h) {
  if (!(h->state.load(std::memory_order_relaxed) & ST_INPUT_ENDED)) h->state |= ST_INPUT_ENDED;
}

// ---- character reads without the handle lock (inet_gate.h) ----------------------------------
// Each serves what the full operation would serve in the same state, or leaves it to it.

bool FastGetChar(sInetDriverHandle* h, pxl_code* code) {
  if (!inetGatePass(h->inputGate)) return false;
  bool served = false;
  if (!(h->state.load() & kFullReadStates)) {
    if (h->pendingFlags == 1 && h->lastCode <= PXL_CODE_EOF) {
      h->pendingFlags = 0;
      *code = h->lastCode;
      served = true;
    } else if (h->pendingFlags == 0 && h->chunk.start && h->chunk.remaining > 0) {
      *code = h->chunk.start[h->chunk.cursor++];
      --h->chunk.remaining;
      ConsumeIfDone(h);
      h->lastCode = *code;
      served = true;
    }
    if (served) MarkInputEnded(h);
  }
  inetGateLeave(h->inputGate);
  return served;
}

bool FastUngetChar(sInetDriverHandle* h) {
  if (!inetGatePass(h->inputGate)) return false;
  bool served = !(h->state.load() & kFullReadStates);
  if (served) {
    h->pendingFlags |= 1;
    MarkInputEnded(h);
  }
  inetGateLeave(h->inputGate);
  return served;
}

// Only a block the current chunk holds whole.
bool FastGetBlock(sInetDriverHandle* h, uint8_t* dest, int32_t n) {
  if (!dest || n <= 0 || !inetGatePass(h->inputGate)) return false;
  bool served = !(h->state.load() & kFullReadStates) && h->pendingFlags == 0 && h->chunk.start &&
                h->chunk.remaining >= n;
  if (served) {
    std::memcpy(dest, h->chunk.start + h->chunk.cursor, static_cast<size_t>(n));
    h->chunk.cursor += n;
    h->chunk.remaining -= n;
    ConsumeIfDone(h);
    h->lastCode = dest[n - 1];
    MarkInputEnded(h);
  }
  inetGateLeave(h->inputGate);
  return served;
}

// At the end of a read that owns the input slot: the next character reads may pass the gate.
void OpenInputGate(sInetDriverHandle* h, uint8_t* held) {
  if (MODULE_LOCK_HANDLE(h, kLockTimeoutMs, held) == 0) inetGateOpen(h->inputGate);
}

}  // namespace

pxl_code MODULE_GETCHAR(pxl_stream* s) {
  sInetDriverHandle* h = H(s);
  if (pxl_code c; FastGetChar(h, &c)) return c;
  uint8_t held = 0;
  int32_t st = MODULE_ENTER_DRIVER(h, SLOT_INPUT, OP_GETCHAR, &held);
  if (st) {
    int32_t mag = st < 0 ? -st : st;
    if (mag == INET_ERR_INVALID_HANDLE) return PXL_CODE_EOF;
    pxl_code c = (mag == INET_ERR_RESET || mag == INET_ERR_EOF_TERMINATE) ? h->eofCode : static_cast<pxl_code>(PXL_CODE_EOF);
    h->lastCode = c;
    return c;
  }
  uint16_t code = kNoCode;
  int32_t status = 0;
  bool have = false;
  if (h->state.load() & kNeedsCheck) {
    if (getDriverStateErrorChk(h, &status, &code, OP_GETCHAR, &held)) have = true;
  }
  if (!have && h->pendingFlags & 1) {
    h->pendingFlags &= ~1;
    code = h->lastCode;
    have = true;
  } else if (!have && h->pendingFlags & 2) {
    h->pendingFlags &= ~2;
    code = h->pendingCode;
    have = true;
  }
  if (!have) {
    if (!(h->chunk.start && h->chunk.remaining > 0) && !NextChunk(h, &code, OP_GETCHAR, &held)) {
      have = true;
    } else {
      code = h->chunk.start[h->chunk.cursor++];
      --h->chunk.remaining;
      ConsumeIfDone(h);
    }
  }
  if (code > PXL_CODE_EOF) {
    int32_t c = INET_ERR_SYSTEM;
    INET_REPORT(h, c, OP_GETCHAR, &status, "MODULE_GETCHAR");
    code = PXL_CODE_EOF;
  }
  h->lastCode = code;
  OpenInputGate(h, &held);
  MODULE_EXIT_DRIVER(h, SLOT_INPUT, OP_GETCHAR, &status, &held);
  return code;
}

int32_t MODULE_UNGETCHAR(pxl_stream* s) {
  sInetDriverHandle* h = H(s);
  if (FastUngetChar(h)) return 0;
  uint8_t held = 0;
  int32_t status = MODULE_ENTER_DRIVER(h, SLOT_INPUT, OP_UNGETCHAR, &held);
  if (status) return status;
  uint16_t code = kNoCode;
  bool stop = (h->state.load() & kNeedsCheck) &&
              getDriverStateErrorChk(h, &status, &code, OP_UNGETCHAR, &held);
  if (!stop) h->pendingFlags |= 1;
  OpenInputGate(h, &held);
  return MODULE_EXIT_DRIVER(h, SLOT_INPUT, OP_UNGETCHAR, &status, &held);
}

int32_t MODULE_GETBLOCK(pxl_stream* s, uint8_t* dest, int32_t n) {
  sInetDriverHandle* h = H(s);
  if (FastGetBlock(h, dest, n)) return n;
  uint8_t held = 0;
  int32_t status = MODULE_ENTER_DRIVER(h, SLOT_INPUT, OP_GETBLOCK, &held);
  if (status) return 0;
  int32_t got = 0;
  if (!dest) {
    int32_t c = INET_ERR_PARAMETER;
    INET_REPORT(h, c, OP_GETBLOCK, &status, "MODULE_GETBLOCK");
  } else if (n > 0) {
    uint16_t code = kNoCode;
    bool ended = false;
    if ((h->state.load() & kNeedsCheck) &&
        getDriverStateErrorChk(h, &status, &code, OP_GETBLOCK, &held)) {
      if (code != kNoCode) {
        h->pendingCode = code;
        h->pendingFlags |= 2;
      }
      ended = true;
    }
    for (int bit : {1, 2}) {
      if (ended || got >= n || !(h->pendingFlags & bit)) continue;
      uint16_t c = bit == 1 ? h->lastCode : h->pendingCode;
      if (c >= PXL_CODE_END) {
        ended = true;
        continue;
      }
      h->pendingFlags &= ~bit;
      dest[got++] = static_cast<uint8_t>(c);
    }
    if (n > 2048) MODULE_UNLOCK_HANDLE(h, &held);
    while (!ended && got < n) {
      if (!(h->chunk.start && h->chunk.remaining > 0)) {
        if (!NextChunk(h, &code, OP_GETBLOCK, &held)) {
          if (code != kNoCode && code != PXL_CODE_EOF) {
            h->pendingCode = code;
            h->pendingFlags |= 2;
          }
          break;
        }
      }
      int32_t k = std::min(h->chunk.remaining, n - got);
      std::memcpy(dest + got, h->chunk.start + h->chunk.cursor, static_cast<size_t>(k));
      h->chunk.cursor += k;
      h->chunk.remaining -= k;
      got += k;
      ConsumeIfDone(h);
    }
    if (got > 0) h->lastCode = dest[got - 1];
  }
  OpenInputGate(h, &held);
  MODULE_EXIT_DRIVER(h, SLOT_INPUT, OP_GETBLOCK, &status, &held);
  return got;
}
