// Inner routines of the LAN I/O driver shared between its source files. `held` is the byte an
// operation keeps to say whether its call chain holds the handle lock: a routine takes the lock
// only when the byte says it is not held, so one operation holds it once however deep it calls.
#pragma once
#include <cstdint>

#include "remote/lan/inet_dr.h"

// ---- error reporting -----------------------------------------------------------------------
const char* inetErrorText(int32_t code);       // null for a code without a text
const char* inetOperationName(int32_t op);     // null for a code without a name
bool inetHandleCounts(const sInetDriverHandle* h);  // not null, marked, not closed
bool inetHandleUsable(const sInetDriverHandle* h);  // ... and not closing
int32_t reportError(sInetDriverHandle* h, int32_t* code, int32_t op, int32_t* mainStatus,
                    const char* routine, const char* file, int32_t line, intptr_t extra);
int32_t reportErrorF(sInetDriverHandle* h, int32_t* code, int32_t op, int32_t* mainStatus,
                     const char* routine, const char* file, int32_t line, intptr_t extra,
                     int32_t full, const char* format, ...) __attribute__((format(printf, 10, 11)));
int32_t mergeStatus(int32_t code, int32_t* mainStatus);
int32_t driverStateError(const sInetDriverHandle* h, bool deviceClearCase);
bool inetSoftCode(int32_t code);  // by magnitude

#define INET_REPORT(h, codeVar, op, mainPtr, routine) \
  reportError((h), &(codeVar), (op), (mainPtr), (routine), inetFileName(__FILE__), __LINE__, 0)
inline const char* inetFileName(const char* path) {
  const char* base = path;
  for (const char* p = path; *p; ++p)
    if (*p == '/') base = p + 1;
  return base;
}

// ---- driver core ---------------------------------------------------------------------------
constexpr int32_t kLockTimeoutMs = 3600000;

int32_t MODULE_LOCK_HANDLE(sInetDriverHandle* h, int32_t timeoutMs, uint8_t* held);
int32_t MODULE_UNLOCK_HANDLE(sInetDriverHandle* h, uint8_t* held);
sInetDriverHandle* MODULE_CREATEHANDLE(pxl_memmgr* mm, int32_t type, int32_t* status);
int32_t MODULE_OPENCOMPLETE(sInetDriverHandle* h, int32_t* status);
int32_t MODULE_ENTER_DRIVER(sInetDriverHandle* h, int32_t slots, int32_t op, uint8_t* held);
int32_t MODULE_EXIT_DRIVER(sInetDriverHandle* h, int32_t slots, int32_t op, int32_t* status,
                           uint8_t* held);
int32_t MODULE_STARTDRVRACTION(sInetDriverHandle* h, uint32_t bits, uint32_t waitMask,
                               uint32_t refuseMask, bool checkOnly, int32_t op, uint8_t* held);
int32_t MODULE_ENDDRVRACTION(sInetDriverHandle* h, uint32_t bits, int32_t op, uint8_t* held);
int32_t MODULE_DEVCLR_REPORT(sInetDriverHandle* h, bool takeLock);
int32_t MODULE_DEVCLR_RELEASE(sInetDriverHandle* h, uint8_t* held);
int32_t MODULE_EOFTERMINATE(sInetDriverHandle* h);
int32_t MODULE_RESETDRIVER(sInetDriverHandle* h, int32_t eofCode);
int32_t MODULE_DISCONNECTDRVR(sInetDriverHandle* h, bool deferred, uint8_t* held);
int32_t MODULE_CLOSEROUTINE(sInetDriverHandle* h, uint8_t* held);
int32_t abortInputOutput(sInetDriverHandle* h, int32_t abortCode, bool input, bool clearInput,
                         bool output, bool clearOutput, int32_t op, uint8_t* held);
int32_t MODULE_LOCK_OPERATION(sInetDriverHandle* h, int32_t slots, int32_t op, uint8_t* held);
int32_t MODULE_UNLOCK_OPERATION(sInetDriverHandle* h, int32_t slots, int32_t op, uint8_t* held);
int32_t MODULE_WAIT_OP_COMPLETE(sInetDriverHandle* h, int32_t slotIndex, int32_t op,
                                uint8_t* held);
int32_t decrementDriverUseCount(sInetDriverHandle* h, uint8_t* held);
int32_t MODULE_WAITALL_EXIT_DRIVER(sInetDriverHandle* h, int32_t op, uint8_t* held);
int32_t MODULE_SET_SYNC_OWNER(sInetDriverHandle* h, sDriverSyncRecord* r, uint8_t* held);
int32_t MODULE_WAIT_SYNC(sInetDriverHandle* h, sDriverSyncRecord* r, int32_t timeoutMs,
                         int32_t op, uint8_t* held);
int32_t MODULE_COMPLETE_SYNC(sInetDriverHandle* h, sDriverSyncRecord* r, uint8_t* held);
// A semaphore wait with the handle lock given up for its duration and taken back after it.
int32_t waitUnlocked(sInetDriverHandle* h, os_semaphore* s, int32_t timeoutMs, uint8_t* held);

// ---- output path ---------------------------------------------------------------------------
int32_t MODULE_PUTFLUSH(sInetDriverHandle* h, int32_t op, bool withEnd, uint8_t* held);
int32_t MODULE_ABORT_OUTPUT(sInetDriverHandle* h, int32_t abortCode, bool wait, int32_t op,
                            uint8_t* held);
int32_t MODULE_CLEAR_ABORT_OUTPUT(sInetDriverHandle* h, int32_t op, uint8_t* held);
int32_t MODULE_DISCARDOUTPUT(sInetDriverHandle* h, int32_t op, uint8_t* held);
int32_t putDriverStateErrorChk(sInetDriverHandle* h, int32_t* status, int32_t op);
int32_t putCharToBuffer(sInetDriverHandle* h, pxl_code code, uint8_t* held);
int32_t putBlockToBuffer(sInetDriverHandle* h, const uint8_t* data, int32_t length,
                         uint8_t* held);
int32_t flushOutput(sInetDriverHandle* h, bool withPrompt, uint8_t* held);
void clearOutputBuffer(sInetDriverHandle* h);
// held null: the caller is no stream operation (the input thread).
int32_t socket_write(sInetDriverHandle* h, plat::net::SOCKET s, const void* data, int32_t length,
                     uint8_t* held);

// ---- input path ----------------------------------------------------------------------------
int32_t getInputBuffer(sInetDriverHandle* h, uint16_t* code, int32_t op, uint8_t* held);
bool getDriverStateErrorChk(sInetDriverHandle* h, int32_t* status, uint16_t* code, int32_t op,
                            uint8_t* held);
int32_t MODULE_ABORT_INPUT(sInetDriverHandle* h, int32_t abortCode, bool wait, int32_t op,
                           uint8_t* held);
int32_t MODULE_CLEAR_ABORT_INPUT(sInetDriverHandle* h, int32_t op, uint8_t* held);
int32_t MODULE_DISCARDINPUT(sInetDriverHandle* h, int32_t op, uint8_t* held);
int32_t inputBufferCount(sInetDriverHandle* h, int32_t* count, uint8_t* held);
int32_t telsock_inputGetBuffer(sInetDriverHandle* h, const uint8_t** start, int32_t* length,
                               int32_t op, uint8_t* held);
void telsock_inputConsume(sInetDriverHandle* h, int32_t length);
void telsock_inputDiscard(sInetDriverHandle* h, int32_t op);
int32_t telsock_inputAbort(sInetDriverHandle* h, int32_t abortCode);
void telsock_clearInputAbort(sInetDriverHandle* h);
int32_t telsockInputAddBlock(sInetDriverHandle* h);
// The telnet protocol filter over `length` received bytes, in place; returns the stored length.
int32_t telnetFilterInput(sInetDriverHandle* h, uint8_t* bytes, int32_t length,
                          int32_t* deviceClears, int32_t* disconnects);
// The line editor (ringLock held by the caller).
void telnetEditLines(sInetDriverHandle* h);
bool telnetLineMode(sInetDriverHandle* h);
void telnetInputThreadProcedure(void* handle);
void socketsInputControlThreadProcedure(void* handle);
// Wakes the input thread out of its wait (room in the ring, close).
void telsock_wakeInputThread(sInetDriverHandle* h);
// Registers the reader's and then the input thread's exclusive waits on a sockets connection's
// data socket (readerPoll, inputPoll); where they cannot be made, both stay -1 and both threads
// watch the socket itself.
void telsock_openExclusiveWaits(sInetDriverHandle* h);
// A connection that ended other than in order (reset, or gone with input it had no room for) has
// lost its later input anyway: what waits beyond the ring goes, and so does what is still
// received after it; the ring is still read.
void telsock_dropSpill(sInetDriverHandle* h);
// Sets the input event (data, abort, disconnect, close) and wakes a reader waiting on its socket.
int32_t telsock_signalInput(sInetDriverHandle* h);

// ---- service request, serial poll, status and control --------------------------------------
int32_t MODULE_INTERNALSPOLLSET(sInetDriverHandle* h, uint8_t bits, intptr_t extra, int32_t op,
                                uint8_t* held);
int32_t MODULE_INTERNALSPOLLCLEAR(sInetDriverHandle* h, uint8_t bits, intptr_t extra,
                                  int32_t op, uint8_t* held);
int32_t spoll_changeConfig(sInetDriverHandle* h, bool assert, bool changed, intptr_t extra,
                           int32_t op, uint8_t* held);
int32_t sendServiceRequest(sInetDriverHandle* h, uint8_t statusByte, int32_t op, uint8_t* held);
int32_t MODULE_SPOLLREQUEST(sInetDriverHandle* h, uint8_t* statusByte, intptr_t extra,
                            uint8_t* held);
int32_t MODULE_DRIVER_STATUS(sInetDriverHandle* h, bool clear, uint32_t* value);

// ---- connection steps (telsock) ------------------------------------------------------------
int32_t telsock_closeDriver(sInetDriverHandle* h, bool firstStep, uint8_t* held);
int32_t telsock_deviceClear(sInetDriverHandle* h, bool firstStep, uint8_t* held);
int32_t telsock_resetDriver(sInetDriverHandle* h, bool firstStep, uint8_t* held);
int32_t telsock_disconnect(sInetDriverHandle* h, bool deferred, uint8_t* held);
int32_t setConnectNotify(sInetDriverHandle* h, inet_connect_fn fn, intptr_t user);
int32_t telnetReceivedWill(sInetDriverHandle* h, uint8_t option, uint8_t* held);
int32_t telnetReceivedWont(sInetDriverHandle* h, uint8_t option, uint8_t* held);
int32_t telnetReceivedDo(sInetDriverHandle* h, uint8_t option, uint8_t* held);
int32_t telnetReceivedDont(sInetDriverHandle* h, uint8_t option, uint8_t* held);
int32_t telnetSendCommand(sInetDriverHandle* h, uint8_t verb, uint8_t option, uint8_t* held);
int32_t telnetOfferOptions(sInetDriverHandle* h, bool on, uint8_t* held);
// Whether the server echo is on (the driver performs ECHO).
bool telnetServerEcho(sInetDriverHandle* h);
// The control-connection handling of a sockets connection.
void socketsHandleControlListener(sInetDriverHandle* h);
void socketsHandleControlConnection(sInetDriverHandle* h);
// Whether the peer can still be told that a device clear has completed: always on telnet (the
// acknowledgement goes on the connection itself); on sockets while a control connection is open
// and its peer has not closed it. A clear that cannot be acknowledged discards no more input.
bool telsock_clearCanBeAcknowledged(sInetDriverHandle* h);

// Telnet bytes.
enum : uint8_t {
  TN_IAC = 255, TN_DONT = 254, TN_DO = 253, TN_WONT = 252, TN_WILL = 251,
  TN_SE = 240, TN_BRK = 243, TN_IP = 244, TN_AO = 245, TN_AYT = 246, TN_EC = 247, TN_EL = 248,
  TN_SB = 250,
  TN_OPT_BINARY = 0, TN_OPT_ECHO = 1, TN_OPT_SGA = 3,
};
