// The LAN I/O driver: every accepted TCP connection of the built-in telnet or socket server
// becomes one stream handle (the command language's stream interface), from which a parser reads
// program messages and to which it writes responses, as from any other stream.
//
// Layers: `telsock` (servers, connections, sockets, input threads, telnet protocol) and the driver
// core (handle state, locking, driver actions, read and write semantics, serial poll, status and
// control requests), both over the operating-system layer of inet_os.h.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/net/socket.h"
#include "remote/lang/pxl_stream.h"

struct os_mutex;
struct os_semaphore;
struct inet_event;
struct inet_thread;
struct sInetServer;
struct sInetDriverHandle;

// Version text of the driver.
extern const char* const kInetDriverVersion;  // "PXL Rev: 4.02; inet_dr.lib Rev 2.05"

// Connection types (ios_connection_type).
enum : int32_t { INET_TYPE_SOCKETS = 2, INET_TYPE_TELNET = 3 };

// Driver error codes (positive until reported; a reported code is negative).
enum : int32_t {
  INET_ERR_SYNTAX = 1,
  INET_ERR_DISCONNECT = 2,
  INET_ERR_NOT_ACCESSIBLE = 3,
  INET_ERR_INVALID_LINK = 4,
  INET_ERR_PARAMETER = 5,
  INET_ERR_NOT_ESTABLISHED = 6,
  INET_ERR_INVALID_HANDLE = 7,
  INET_ERR_NOT_SUPPORTED = 8,
  INET_ERR_NO_RESOURCES = 9,
  INET_ERR_LOCKED = 11,
  INET_ERR_NO_LOCK = 12,
  INET_ERR_TIMEOUT = 15,
  INET_ERR_IO = 17,
  INET_ERR_INVALID_ADDRESS = 21,
  INET_ERR_RESET = 23,
  INET_ERR_EOF_TERMINATE = 24,
  INET_ERR_ALREADY_ESTABLISHED = 29,
  INET_ERR_SYSTEM = 30,
  INET_ERR_DRIVER_NOT_FOUND = 31,
  INET_ERR_DEVICE_CLEAR = 32,
  INET_ERR_DEADLOCK = 33,
  INET_ERR_UNTERMINATED = 34,
  INET_ERR_INTERRUPTED = 35,
  INET_NOTHING_TO_DO = 36,       // quiet status, never reported
  INET_ERR_WINSOCK_BASE = 1000000,  // + the WinSock error number
};

// Operation codes (error messages, slot ownership).
enum : int32_t {
  OP_NONE = 0,
  OP_OPEN = 1,
  OP_CLOSE = 2,
  OP_DISCONNECT = 3,
  OP_DEVCLR_REPORT = 4,
  OP_DEVCLR_RELEASE = 5,
  OP_SYSTEM_UTILITY = 6,
  OP_REGISTER_HANDLE = 8,
  OP_GET_HANDLE = 9,
  OP_REGISTER_FUNCTION = 10,
  OP_GET_FUNCTION = 11,
  OP_GETCHAR = 14,
  OP_UNGETCHAR = 15,
  OP_GETBLOCK = 16,
  OP_PUTCHAR = 20,
  OP_PUTBLOCK = 21,
  OP_PUTBLOCK_UNBUFF = 22,
  OP_PUTCALL = 23,
  OP_PUTWAIT = 24,
  OP_CONTROL = 30,   // + 1 + request code: 31-47
  OP_EOF_TERMINATE = 41,
  OP_RESET = 43,
  OP_CMD_EXTENSION = 59,
  OP_STATUS = 60,    // + 1 + request code: 61-73
  OP_IOS_EXTENSION = 89,
  OP_SPOLLSET = 90,
  OP_SPOLLCLEAR = 91,
  OP_SPOLLREAD = 92,
  OP_SPOLLENSET = 93,
  OP_SPOLLENREAD = 94,
  OP_DRIVER_ROUTINE = 100,
};

// State flags of a handle.
enum : uint32_t {
  ST_CLOSED = 0x1,
  ST_DISCONNECTED = 0x2,
  ST_EOF = 0x4,
  ST_DCL_PENDING = 0x8,
  ST_OPENING = 0x10,
  ST_CLOSING = 0x100,
  ST_DISCONNECT_ACTION = 0x200,
  ST_EOF_ACTION = 0x400,
  ST_DCL_REPORT_ACTION = 0x800,
  ST_DCL_RELEASE_ACTION = 0x1000,
  ST_RESETTING = 0x10000,
  ST_EOM_PARSED = 0x20000,
  ST_INPUT_ABORTED = 0x40000,
  ST_OUTPUT_ABORTED = 0x80000,
  ST_INPUT_OWNED = 0x100000,    // ios_driver_status only
  ST_OUTPUT_OWNED = 0x200000,   // ios_driver_status only
  ST_GENERAL_OWNED = 0x400000,  // ios_driver_status only
  ST_INPUT_ENDED = 0x1000000,
  ST_OUTPUT_ENDED = 0x2000000,
  ST_GENERAL_ENDED = 0x4000000,
  ST_ERROR_REPORTED = 0x8000000,
};

constexpr uint32_t kInetValidityMark = 0x9171955;
constexpr uint16_t kNoCode = 0x7FFF;
constexpr int32_t kDefaultTelnetPort = 23;
constexpr int32_t kDefaultSocketPort = 7777;
// The servers serve this computer only until "lan.bind" names another address.
constexpr const char* kDefaultBindAddress = "127.0.0.1";
// Connections one server keeps open at a time ("lan.max_connections").
constexpr int32_t kDefaultMaxConnections = 32;
// Peers are named by their dotted address unless "lan.reverse_lookup" asks for host names.
constexpr bool kDefaultReverseLookup = false;
constexpr int32_t kDefaultBufferSize = 52224;
constexpr int32_t kMaxPromptLength = 25;
constexpr uint8_t kStatusMAV = 0x10;
constexpr uint8_t kStatusRQS = 0x40;

// Callbacks. The connect notification is told of a new handle (connected 1) and of its
// disconnection (connected 0); a nonzero result refuses a new connection.
using inet_connect_fn = int32_t (*)(sInetDriverHandle* h, int32_t connected, intptr_t user);
using inet_dcas_fn = void (*)(intptr_t user);
using inet_error_fn = void (*)(int32_t code, int32_t op, const char* message, intptr_t extra,
                               intptr_t user);
using inet_srqc_fn = void (*)(int32_t asserted, intptr_t user);

struct sDriverSyncRecord {
  uint64_t owner;       // thread id, 0 none
  int32_t waiters;
  os_semaphore* sem;
};

struct sOperationSlot {
  int32_t owner;        // operation code, 0 none
  os_semaphore* sem;
  int32_t waiters;
};

enum { SLOT_INPUT = 1, SLOT_OUTPUT = 2, SLOT_GENERAL = 4 };

struct sInputChunk {
  const uint8_t* start;  // null when none
  int32_t length;
  int32_t remaining;     // -1 when none
  int32_t cursor;
};

// One per connection. Created through the memory manager given at open; owned by the driver
// until its close operation frees it.
struct sInetDriverHandle : pxl_driver_stream {
  // ---- driver core ----
  int32_t connectionType = 0;
  std::atomic<uint32_t> state{0};
  int32_t useCount = 0;
  uint32_t deferred = 0;  // bit value 2: a disconnect is completed when the operation exits
  pxl_memmgr* memmgr = nullptr;
  uint8_t srqEnable = 0;
  uint8_t statusByte = 0;
  int32_t dclBacklog = 0;
  uint8_t disconnectSeen = 0;
  os_mutex* lock = nullptr;
  std::atomic<int32_t> lockHolds{0};
  os_semaphore* allExitSem = nullptr;
  int32_t allExitWaiters = 0;
  os_semaphore* actionSem = nullptr;
  int32_t actionWaiters = 0;
  int32_t actionsPending = 0;
  os_semaphore* entrySem = nullptr;
  int32_t entryWaiters = 0;
  sOperationSlot slots[3] = {};  // input, output, general
  std::atomic<uint32_t> validity{0};
  inet_connect_fn connectNotify = nullptr;
  intptr_t connectUser = 0;
  sDriverSyncRecord disconnectSync = {};
  inet_dcas_fn dcasNotify = nullptr;
  intptr_t dcasUser = 0;
  sDriverSyncRecord dclSync = {};
  inet_error_fn errorNotify = nullptr;
  intptr_t errorUser = 0;
  inet_srqc_fn srqcNotify = nullptr;
  intptr_t srqcUser = 0;
  void* reporter = nullptr;
  os_semaphore* outAbortSem = nullptr;
  uint8_t outAbortWaiting = 0;
  uint16_t pendingCode = kNoCode;
  uint16_t lastCode = kNoCode;
  uint8_t pendingFlags = 0;
  uint16_t dclCodeState = kNoCode;
  sInputChunk chunk = {nullptr, 0, -1, 0};
  os_semaphore* inAbortSem = nullptr;
  uint8_t inAbortWaiting = 0;
  uint16_t eofCode = 262;
  intptr_t userPtr = 0;
  std::atomic<int32_t> inputAbortCode{0};
  std::atomic<int32_t> outputAbortCode{0};
  // Gates of the input chunk (with the pending codes) and of the output buffer: while one is
  // open, character operations use its buffer without the handle lock (remote/lan/inet_gate.h).
  std::atomic<uint32_t> inputGate{0};
  std::atomic<uint32_t> outputGate{0};

  // ---- telsock ----
  int32_t telnet = 0;
  plat::net::SOCKET dataSocket = plat::net::INVALID_SOCKET;
  std::string hostName;
  std::string addressText;
  std::atomic<int32_t> disconnected{0};
  int32_t bufferSize = 0;
  uint8_t* outBuf = nullptr;
  int32_t outFill = 0;
  inet_event* inputEvent = nullptr;
  // The input ring is written by the input thread and read by the reader: ringLock keeps the
  // positions, the count and the line count consistent between the two.
  std::mutex ringLock;
  uint8_t* ring = nullptr;
  int32_t readPos = 0;
  int32_t writePos = 0;
  int32_t count = 0;
  int32_t lineCount = 0;
  int32_t editedUpTo = 0;  // bytes after the read position the line editor has already rewritten
  int32_t lfCheckedUpTo = 0;  // of those, how many are known to hold no line feed
  // What arrives while the ring is full waits here, in order, up to a bound, and moves into the
  // ring as the reader makes room: a peer that leaves with more sent than the ring and the
  // socket's buffers hold still has its end of connection seen. Under ringLock; never holds
  // anything while the ring has room.
  std::vector<uint8_t> spill;
  size_t spillRead = 0;
  // Set once the connection has ended other than in order: the spill is dropped and holds nothing
  // more, while the ring is still read.
  bool spillCutOff = false;
  std::atomic<int32_t> closeRequest{0};
  std::atomic<inet_thread*> inputThread{nullptr};
  // A pipe that wakes the input thread out of its select (room in the ring, close request).
  int wakeRead = -1;
  int wakeWrite = -1;
  // A sockets connection's reader that finds the ring empty waits on the data socket itself and
  // receives what arrives (one thread woken per message, not two); while it waits, readerWaiting
  // is set and whatever signals the input event also writes this pipe.
  std::atomic<int32_t> readerWaiting{0};
  // Set by the input thread while it handles the control connection: a device clear it reports
  // drops the input received so far, so the reader leaves data that arrives meanwhile to it.
  std::atomic<int32_t> controlBusy{0};
  int readerWakeRead = -1;
  int readerWakeWrite = -1;
  // Arrivals on a sockets connection's data socket wake one waiter, not both: the reader's wait
  // (readerPoll: its wake pipe and the data socket) is registered on the socket before the input
  // thread's (inputPoll: the data socket), both as exclusive waiters, so an arrival wakes the
  // reader while it waits and the input thread only otherwise. The end of the connection and
  // errors still wake both. -1 where the host has no such waits: both then watch the socket.
  int readerPoll = -1;
  int inputPoll = -1;
  // The server that accepted the connection, while the connection is being opened; null
  // afterwards, since a server may stop while its connections stay open.
  sInetServer* server = nullptr;
  // The count of open connections this one belongs to (shared with its server, which it may
  // outlive); null for a connection opened without a server.
  std::shared_ptr<std::atomic<int32_t>> openConnections;
  // The data connection's peer: the only address a control connection is accepted from.
  uint32_t ownerAddress = 0;
  int32_t controlPort = 0;
  std::atomic<plat::net::SOCKET> controlListener{plat::net::INVALID_SOCKET};
  // At most one control connection at a time: while it is open, another is refused.
  std::atomic<plat::net::SOCKET> controlConn{plat::net::INVALID_SOCKET};
  // Held while the control connection is written, taken, read for its end or closed.
  std::mutex controlLock;
  // Receive buffer of the input thread (the telnet filter works on it before the ring).
  uint8_t* rxBuf = nullptr;
  char controlLine[kMaxPromptLength] = {};
  int32_t controlLineLen = 0;
  // Telnet option state: written by the input thread (negotiation) and by control requests.
  std::mutex telnetLock;
  uint8_t optsPerformed[8] = {};
  uint8_t optsClient[8] = {};
  int32_t telnetState = 0;
  uint8_t pendingVerb = 0;
  // Bytes of the subnegotiation being skipped (IAC SB ... IAC SE).
  int32_t telnetSubBytes = 0;
  int32_t lineEndState = 0;
  // Definite and indefinite blocks in telnet output ("#<n><length><data>", "#0<data>"): their
  // data go out untranslated, so binary replies arrive intact.
  int32_t blockState = 0;
  int64_t blockLeft = 0;
  uint8_t elementStart = 1;
  uint8_t inString = 0;
  std::atomic<int32_t> echoSuppressed{0};
  char prompt[kMaxPromptLength + 1] = {};
  int32_t promptLength = 0;
};

// A listening server.
struct sInetServer {
  int32_t telnet = 0;
  int32_t port = 0;
  int32_t bufferSize = 0;
  int32_t keepAlive = 0;
  pxl_memmgr* memmgr = nullptr;
  inet_connect_fn connectNotify = nullptr;
  intptr_t connectUser = 0;
  plat::net::SOCKET listenSocket = plat::net::INVALID_SOCKET;
  std::atomic<int32_t> stop{0};
  inet_thread* acceptThread = nullptr;
  // Who may connect: (address, mask) pairs; empty admits every peer.
  std::vector<std::pair<uint32_t, uint32_t>> allow;
  bool reverseLookup = kDefaultReverseLookup;
  uint32_t bindAddress = 0;
  // A connection beyond this many open ones is closed at once, with nothing read.
  int32_t maxConnections = kDefaultMaxConnections;
  std::shared_ptr<std::atomic<int32_t>> openConnections = std::make_shared<std::atomic<int32_t>>(0);
};

// ---- servers and connections -------------------------------------------------------------

// Starts a server. port -1: the configured port ("lan.telnet.port" / "lan.socket.port"), else 23
// or 7777; buffer size -1: 52224. The bind address ("lan.bind", default 127.0.0.1), the
// allow-list ("lan.allow", default empty: every peer that can reach the address), reverse lookup
// of peers ("lan.reverse_lookup", default off) and the most connections open at a time
// ("lan.max_connections", default 32) come from the platform configuration. A configured port
// that is no whole number 0-65535 is refused (status 5); a port in use is tried again every
// 100 ms for "lan.port_wait" seconds (default 5) before it fails.
// Returns the server, or null with *status 9 (resources), 31 (sockets missing), 30 (option or
// listen), 29 (bind: port in use or privileged without the right), 5 (a setting that cannot be
// read); telsock_lastStartMessage() then says why in words.
sInetServer* telsock_startServer(int32_t telnet, int32_t port, int32_t bufferSize,
                                 int32_t keepAlive, pxl_memmgr* mm, inet_connect_fn notify,
                                 intptr_t user, int32_t* status);
sInetServer* telsock_startTelnetServer(int32_t port, int32_t bufferSize, int32_t keepAlive,
                                       pxl_memmgr* mm, inet_connect_fn notify, intptr_t user,
                                       int32_t* status);
sInetServer* telsock_startSocketServer(int32_t port, int32_t bufferSize, int32_t keepAlive,
                                       pxl_memmgr* mm, inet_connect_fn notify, intptr_t user,
                                       int32_t* status);
// Stops accepting and frees the server once its accept thread has ended. Connections already
// open stay open. 0, or 6 for a null server.
int32_t telsock_stopServer(sInetServer* server);
// The port the server listens on (read back from the socket, so port 0 gives the chosen one).
int32_t telsock_serverPort(const sInetServer* server);
// Why the last start on this thread failed, in words naming the setting to change; empty after a
// successful start.
std::string telsock_lastStartMessage();
// Tests: called before each new try of a port in use (null: none).
void telsock_setPortRetryHook(void (*hook)());

// Both servers as the platform configuration asks. A server that cannot start is left null and
// its reason is written to standard error and returned in `messages`; the other still runs.
struct sInetServers {
  sInetServer* telnet = nullptr;
  sInetServer* sockets = nullptr;
};
sInetServers telsock_startConfiguredServers(pxl_memmgr* mm, inet_connect_fn notify,
                                            intptr_t user, std::vector<std::string>* messages);

sInetDriverHandle* telsock_open_connection(pxl_memmgr* mm, inet_connect_fn notify, intptr_t user,
                                           int32_t telnet, plat::net::SOCKET dataSocket,
                                           const char* hostName, const char* addressText,
                                           int32_t bufferSize, sInetServer* server,
                                           int32_t* status);
int32_t socketsGetControlPortNumber(sInetDriverHandle* h);
int32_t telsock_reportDeviceClear(sInetDriverHandle* h);

// The allow-list syntax of "lan.allow": addresses or address/prefix-length entries separated by
// commas or blanks ("127.0.0.1, 192.168.4.0/24"). False for an entry that is not one of these.
bool telsock_parseAllowList(const std::string& text,
                            std::vector<std::pair<uint32_t, uint32_t>>* out);
bool telsock_peerAllowed(const sInetServer* server, uint32_t address);

// The operation table shared by every handle.
extern const pxl_stream_ops kInetDriverOps;
