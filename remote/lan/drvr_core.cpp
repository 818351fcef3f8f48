// Driver core: the handle lock, the three operation slots, the use count and the driver actions
// (open, disconnect, device-clear report and release, EOF-terminate, reset, close) that change a
// handle's state while operations may be running on other threads.
#include <new>

#include "remote/lan/inet_core.h"
#include "remote/lan/inet_gate.h"
#include "remote/lan/inet_os.h"
#include "remote/lang/pxl_memmgr.h"

namespace {

// States that bar new entries and end a wait for a slot. ST_DISCONNECTED is not among them, so
// reads can still enter after a disconnect and drain what has already arrived.
constexpr uint32_t kStopEntry = ST_CLOSED | ST_CLOSING | ST_EOF | ST_RESETTING;

// The three range tests rely on the order of the OP_ constants: an operation code added outside
// its range would leave no "ended" mark in MODULE_UNLOCK_OPERATION.
bool IsInputOp(int32_t op) { return op >= OP_GETCHAR && op <= OP_GETBLOCK; }
bool IsOutputOp(int32_t op) { return op >= OP_PUTCHAR && op <= OP_PUTWAIT; }
bool IsGeneralOp(int32_t op) { return op >= OP_CONTROL && op <= OP_SPOLLENREAD; }

int32_t Fail(sInetDriverHandle* h, int32_t code, int32_t op, const char* routine) {
  INET_REPORT(h, code, op, nullptr, routine);
  return code;
}

}  // namespace

// `held` belongs to the calling thread and says whether it has the handle lock. A nested call with
// *held set takes nothing, so helpers can ask for the lock without knowing their caller, and a
// single unlock gives it up. The flag must start at 0.
int32_t MODULE_LOCK_HANDLE(sInetDriverHandle* h, int32_t timeoutMs, uint8_t* held) {
  if (*held) return 0;
  int32_t r = os_waitMutex(h->lock, timeoutMs);
  if (r != 0) return r == INET_ERR_TIMEOUT ? INET_ERR_TIMEOUT : INET_ERR_IO;
  *held = 1;
  // Changed only while the lock is owned: raised after taking it, lowered before releasing it.
  ++h->lockHolds;
  return 0;
}

int32_t MODULE_UNLOCK_HANDLE(sInetDriverHandle* h, uint8_t* held) {
  if (!*held) return 0;
  --h->lockHolds;
  *held = 0;
  return os_releaseMutex(h->lock) == 0 ? 0 : INET_ERR_IO;
}

// Waits on a semaphore with the handle lock released, so that other threads can reach the code
// that signals it. The lock is taken back only if the caller had it. State read before the call
// may be stale afterwards, and callers look at it again.
int32_t waitUnlocked(sInetDriverHandle* h, os_semaphore* s, int32_t timeoutMs, uint8_t* held) {
  bool was = *held != 0;
  int32_t r = MODULE_UNLOCK_HANDLE(h, held);
  if (r) return r;
  r = os_waitSemaphore(s, timeoutMs);
  if (was) {
    int32_t l = MODULE_LOCK_HANDLE(h, kLockTimeoutMs, held);
    // A failed wait outranks a failed relock in the result; *held tells which way the lock ended
    // up.
    if (!r) r = l;
  }
  return r;
}

namespace {

// Also serves a handle whose creation stopped halfway, hence the null tests. No other thread may
// still use the handle.
void FreeHandleResources(sInetDriverHandle* h) {
  for (os_semaphore** s : {&h->allExitSem, &h->actionSem, &h->entrySem, &h->disconnectSync.sem,
                           &h->dclSync.sem, &h->outAbortSem, &h->inAbortSem, &h->slots[0].sem,
                           &h->slots[1].sem, &h->slots[2].sem}) {
    if (*s) os_closeSemaphore(*s, h->memmgr);
    *s = nullptr;
  }
  if (h->lock) os_destroyMutex(h->lock);
  h->lock = nullptr;
  h->state = ST_CLOSED;
  h->validity = 0;
  // The memory manager is read out first: the destructor ends the object's life, and its memory
  // still has to go back to that manager.
  pxl_memmgr* mm = h->memmgr;
  h->~sInetDriverHandle();
  pxl_free(mm, h);
}

}  // namespace

// Builds the handle in memory from `mm` and returns it with ST_OPENING still set;
// MODULE_OPENCOMPLETE ends that action. A null `mm` counts as lack of memory, and `status` may be
// null.
sInetDriverHandle* MODULE_CREATEHANDLE(pxl_memmgr* mm, int32_t type, int32_t* status) {
  void* mem = mm ? pxl_alloc(mm, sizeof(sInetDriverHandle)) : nullptr;
  if (!mem) {
    if (status) *status = INET_ERR_NO_RESOURCES;
    return nullptr;
  }
  auto* h = new (mem) sInetDriverHandle;
  h->getChar = kInetDriverOps.getChar;
  h->ops = &kInetDriverOps;
  h->driver = 0;
  extern int32_t inetRegisterHandle(pxl_driver_stream*, const char*, void*);
  extern void* inetGetHandle(pxl_driver_stream*, const char*);
  extern int32_t inetRegisterFunction(pxl_driver_stream*, const char*, pxl_fn, intptr_t);
  extern pxl_fn inetGetFunction(pxl_driver_stream*, const char*, intptr_t*);
  h->registerHandle = inetRegisterHandle;
  h->getHandle = inetGetHandle;
  h->registerFunction = inetRegisterFunction;
  h->getFunction = inetGetFunction;
  h->connectionType = type;
  h->memmgr = mm;
  h->validity = kInetValidityMark;

  int32_t st = 0;
  h->lock = os_createMutex(nullptr, mm, &st);
  bool ok = h->lock != nullptr;
  // Each semaphore starts at 0, so a wait blocks until somebody signals. The list has to match the
  // one in FreeHandleResources, or a semaphore would leak.
  for (os_semaphore** s : {&h->allExitSem, &h->actionSem, &h->entrySem, &h->disconnectSync.sem,
                           &h->dclSync.sem, &h->outAbortSem, &h->inAbortSem, &h->slots[0].sem,
                           &h->slots[1].sem, &h->slots[2].sem}) {
    if (!ok) break;
    *s = os_createSemaphore(nullptr, 0, mm, &st);
    ok = *s != nullptr;
  }
  if (!ok) {
    FreeHandleResources(h);
    if (status) *status = INET_ERR_NO_RESOURCES;
    return nullptr;
  }
  uint8_t held = 0;
  // With both masks 0 no state can refuse or delay this action on the new handle.
  int32_t r = MODULE_STARTDRVRACTION(h, ST_OPENING, 0, 0, false, OP_OPEN, &held);
  MODULE_UNLOCK_HANDLE(h, &held);
  if (r) {
    FreeHandleResources(h);
    if (status) *status = r;
    return nullptr;
  }
  if (status) *status = 0;
  return h;
}

// A positive status is reported here, a negative one is passed on silently. Either one closes the
// handle, so the caller must not use it after a nonzero result.
int32_t MODULE_OPENCOMPLETE(sInetDriverHandle* h, int32_t* status) {
  uint8_t held = 0;
  if (*status > 0) INET_REPORT(h, *status, OP_OPEN, nullptr, "MODULE_OPENCOMPLETE");
  MODULE_ENDDRVRACTION(h, ST_OPENING, OP_OPEN, &held);
  MODULE_UNLOCK_HANDLE(h, &held);
  if (*status != 0) MODULE_CLOSEROUTINE(h, &held);
  return *status;
}

// On success the caller has the handle lock, the slots and one use count, and must give them back
// through MODULE_EXIT_DRIVER with the same `slots` and `op`. On failure nothing stays taken.
int32_t MODULE_ENTER_DRIVER(sInetDriverHandle* h, int32_t slots, int32_t op, uint8_t* held) {
  *held = 0;
  if (!inetHandleUsable(h)) return Fail(nullptr, INET_ERR_INVALID_HANDLE, op, "MODULE_ENTER_DRIVER");
  int32_t r = MODULE_LOCK_HANDLE(h, kLockTimeoutMs, held);
  if (r) return Fail(h, r, op, "MODULE_ENTER_DRIVER");
  for (;;) {
    uint32_t s = h->state.load();
    if (!(s & kStopEntry)) {
      // Counted before the slots are requested, because waiting for a slot drops the handle lock;
      // the count makes MODULE_WAITALL_EXIT_DRIVER wait for this thread meanwhile.
      ++h->useCount;
      r = MODULE_LOCK_OPERATION(h, slots, op, held);
      if (r == 0) return 0;
      if (r > 0) INET_REPORT(h, r, op, nullptr, "MODULE_ENTER_DRIVER");
      decrementDriverUseCount(h, held);
      MODULE_UNLOCK_HANDLE(h, held);
      return r;
    }
    // A reset passes, so the entry waits for it and then reads the state again. Closed, closing
    // and EOF are refused at once.
    if ((s & ST_RESETTING) && !(s & (ST_CLOSED | ST_CLOSING | ST_EOF))) {
      ++h->entryWaiters;
      r = waitUnlocked(h, h->entrySem, kLockTimeoutMs, held);
      if (r) {
        // Only a failed wait takes itself off the count. After a wake-up MODULE_RESETDRIVER has
        // already zeroed it, which is also why the count is tested first.
        if (h->entryWaiters > 0) --h->entryWaiters;
        Fail(h, r, op, "MODULE_ENTER_DRIVER");
        MODULE_UNLOCK_HANDLE(h, held);
        return r;
      }
      continue;
    }
    r = driverStateError(h, false);
    // A refused entry must not look like success when the state yields no error code.
    if (r == 0) r = INET_ERR_INVALID_HANDLE;
    Fail(h, r, op, "MODULE_ENTER_DRIVER");
    MODULE_UNLOCK_HANDLE(h, held);
    return r;
  }
}

int32_t MODULE_EXIT_DRIVER(sInetDriverHandle* h, int32_t slots, int32_t op, int32_t* status,
                           uint8_t* held) {
  int32_t r = MODULE_LOCK_HANDLE(h, kLockTimeoutMs, held);
  if (r) {
    INET_REPORT(h, r, op, status, "MODULE_EXIT_DRIVER");
    return *status;
  }
  r = MODULE_UNLOCK_OPERATION(h, slots, op, held);
  if (r > 0) INET_REPORT(h, r, op, status, "MODULE_EXIT_DRIVER");
  decrementDriverUseCount(h, held);
  // Finishes a disconnect that was only marked while the operation ran. Its slot and use count are
  // given back first, so the host's notification does not run inside the operation.
  if (h->deferred & 2) {
    r = MODULE_DISCONNECTDRVR(h, false, held);
    if (r > 0) INET_REPORT(h, r, op, status, "MODULE_EXIT_DRIVER");
  }
  MODULE_UNLOCK_HANDLE(h, held);
  return *status;
}

// Bit i of `slots` asks for slots[i]; a mask of 3 takes slot 0, then slot 1. The fixed ascending
// order keeps two callers that want several slots from blocking each other.
int32_t MODULE_LOCK_OPERATION(sInetDriverHandle* h, int32_t slots, int32_t op, uint8_t* held) {
  int32_t r = MODULE_LOCK_HANDLE(h, kLockTimeoutMs, held);
  if (r) return r;
  if (h->state.load() & kStopEntry) return driverStateError(h, false);
  int32_t taken = 0;
  for (int i = 0; i < 3; ++i) {
    if (!(slots & (1 << i))) continue;
    sOperationSlot& slot = h->slots[i];
    // A free slot with waiters has been released for one of them, so a newcomer queues instead of
    // overtaking it.
    if (slot.owner || slot.waiters) {
      r = MODULE_WAIT_OP_COMPLETE(h, i, op, held);
      if (r) {
        // All requested slots or none: those already taken are given back, and if the regular
        // release fails their owners are cleared directly.
        if (taken && MODULE_UNLOCK_OPERATION(h, taken, op, held) != 0)
          for (int j = 0; j < 3; ++j)
            if (taken & (1 << j)) h->slots[j].owner = 0;
        return r;
      }
    }
    // The operation code doubles as the owner mark, with 0 meaning free, so the release must name
    // the same code.
    slot.owner = op;
    taken |= 1 << i;
  }
  // The character operations of a buffer stay out while another operation owns its slot.
  if (taken & SLOT_INPUT) inetGateClose(h->inputGate);
  if (taken & SLOT_OUTPUT) inetGateClose(h->outputGate);
  return 0;
}

// Returns 0 with the slot free and the lock held; the caller then enters itself as owner before
// letting the lock go.
int32_t MODULE_WAIT_OP_COMPLETE(sInetDriverHandle* h, int32_t i, int32_t op, uint8_t* held) {
  sOperationSlot& slot = h->slots[i];
  int32_t r = 0;
  // Woken waiters count themselves out; a slot can be handed on to the next one meanwhile.
  while (slot.owner || slot.waiters > 0) {
    ++slot.waiters;
    // No time limit, since the owner may be blocked for as long as its peer is silent. The wake-up
    // comes from MODULE_UNLOCK_OPERATION.
    r = waitUnlocked(h, slot.sem, -1, held);
    // A negative count means a stop state released the whole queue at once. With three waiters it
    // becomes -3, and the woken threads bring it to -2, -1 and 0. A positive count means a single
    // wake-up, which is taken off.
    if (slot.waiters < 0)
      ++slot.waiters;
    else if (slot.waiters > 0)
      --slot.waiters;
    if (r) {
      INET_REPORT(h, r, op, nullptr, "MODULE_WAIT_OP_COMPLETE");
      if (!*held) os_releaseSemaphore(slot.sem, 1);  // pass the wake-up on
      return r;
    }
    if (h->state.load() & kStopEntry) return driverStateError(h, false);
    // The loop condition also holds while others queue, so without this exit the woken thread
    // would go back to sleep in front of a free slot.
    if (!slot.owner) break;
  }
  return 0;
}

// A slot that is already free is skipped quietly. One owned by another operation stays with its
// owner and makes the result INET_ERR_SYSTEM.
int32_t MODULE_UNLOCK_OPERATION(sInetDriverHandle* h, int32_t slots, int32_t op, uint8_t* held) {
  int32_t r = MODULE_LOCK_HANDLE(h, kLockTimeoutMs, held);
  if (r) return r;
  int32_t result = 0;
  for (int i = 0; i < 3; ++i) {
    if (!(slots & (1 << i))) continue;
    sOperationSlot& slot = h->slots[i];
    if (slot.owner != op) {
      if (slot.owner != 0) result = INET_ERR_SYSTEM;
      continue;
    }
    slot.owner = 0;
    if (IsInputOp(op)) h->state |= ST_INPUT_ENDED;
    if (IsOutputOp(op)) h->state |= ST_OUTPUT_ENDED;
    if (IsGeneralOp(op)) h->state |= ST_GENERAL_ENDED;
    // MODULE_ABORT_INPUT sets this flag when a read owns the slot. It is cleared before the
    // signal, so one abort gets one wake-up in abortInputOutput.
    if (i == 0 && h->inAbortWaiting) {
      h->inAbortWaiting = 0;
      os_releaseSemaphore(h->inAbortSem, 1);
    }
    if (i == 1 && h->outAbortWaiting) {
      h->outAbortWaiting = 0;
      os_releaseSemaphore(h->outAbortSem, 1);
    }
    if (slot.waiters > 0) {
      // In a stop state nobody will own the slot next and pass a wake-up on, so the whole queue is
      // released now to find the error.
      if (h->state.load() & kStopEntry) {
        int32_t n = slot.waiters;
        slot.waiters = -n;
        os_releaseSemaphore(slot.sem, n);
      } else {
        os_releaseSemaphore(slot.sem, 1);
      }
    }
  }
  return result;
}

int32_t decrementDriverUseCount(sInetDriverHandle* h, uint8_t* held) {
  int32_t r = MODULE_LOCK_HANDLE(h, kLockTimeoutMs, held);
  if (r) return r;
  if (--h->useCount <= 0) {
    // A reset zeroes the count itself, so an exit arriving later would take it to -1; it is held
    // at 0.
    h->useCount = 0;
    if (h->allExitWaiters > 0) {
      os_releaseSemaphore(h->allExitSem, h->allExitWaiters);
      h->allExitWaiters = 0;
    }
  }
  return 0;
}

// Callers first set a state that stops new entries (closing or resetting), or the count might not
// come down. The time limit applies to each wait, not to the whole loop.
int32_t MODULE_WAITALL_EXIT_DRIVER(sInetDriverHandle* h, int32_t op, uint8_t* held) {
  int32_t r = MODULE_LOCK_HANDLE(h, kLockTimeoutMs, held);
  if (r) return r;
  while (h->useCount >= 1) {
    ++h->allExitWaiters;
    r = waitUnlocked(h, h->allExitSem, kLockTimeoutMs, held);
    if (r) {
      INET_REPORT(h, r, op, nullptr, "MODULE_WAITALL_EXIT_DRIVER");
      return r;
    }
  }
  return 0;
}

// Bits in `refuseMask` fail the action, bits in `waitMask` make it wait, and otherwise `bits` are
// set. With `checkOnly` just the refusal is tested and nothing is set, so there is nothing to end.
// Other successful starts are paired with MODULE_ENDDRVRACTION, except the close.
int32_t MODULE_STARTDRVRACTION(sInetDriverHandle* h, uint32_t bits, uint32_t waitMask,
                               uint32_t refuseMask, bool checkOnly, int32_t op, uint8_t* held) {
  int32_t r = MODULE_LOCK_HANDLE(h, kLockTimeoutMs, held);
  if (r) return Fail(h, r, op, "MODULE_STARTDRVRACTION");
  bool waited = false;
  for (;;) {
    uint32_t s = h->state.load();
    uint32_t refused = s & refuseMask;
    // An action that has already waited is not turned away by ST_CLOSING alone; together with
    // another refused bit it still is.
    if (refused && (!waited || refused != ST_CLOSING)) {
      r = driverStateError(h, false);
      if (r == 0) r = INET_ERR_NOT_ACCESSIBLE;
      Fail(h, r, op, "MODULE_STARTDRVRACTION");
      // This thread used up a wake-up but will not run an action whose end wakes the next one, so
      // it hands the wake-up on.
      if (waited && h->actionWaiters > 0) {
        --h->actionWaiters;
        os_releaseSemaphore(h->actionSem, 1);
      }
      return r;
    }
    if (checkOnly) return 0;
    // A newcomer queues behind actions already pending. A woken action looks only at the state, or
    // the remaining waiters would hold each other up.
    if ((s & waitMask) || (!waited && h->actionsPending > 0)) {
      ++h->actionWaiters;
      // The two counts differ: the waking thread lowers actionWaiters, while actionsPending covers
      // a waiter until it has the lock again.
      ++h->actionsPending;
      r = waitUnlocked(h, h->actionSem, kLockTimeoutMs, held);
      --h->actionsPending;
      waited = true;
      if (r) {
        if (h->actionWaiters > 0) --h->actionWaiters;
        return Fail(h, r, op, "MODULE_STARTDRVRACTION");
      }
      continue;
    }
    h->state |= bits;
    return 0;
  }
}

// Wakes one waiter only; the end of that action wakes the next, so they run in turn.
int32_t MODULE_ENDDRVRACTION(sInetDriverHandle* h, uint32_t bits, int32_t op, uint8_t* held) {
  int32_t r = MODULE_LOCK_HANDLE(h, kLockTimeoutMs, held);
  if (r) return Fail(h, r, op, "MODULE_ENDDRVRACTION");
  h->state &= ~bits;
  if (h->actionWaiters > 0) {
    --h->actionWaiters;
    os_releaseSemaphore(h->actionSem, 1);
  }
  return 0;
}

int32_t MODULE_SET_SYNC_OWNER(sInetDriverHandle* h, sDriverSyncRecord* rec, uint8_t* held) {
  int32_t r = MODULE_LOCK_HANDLE(h, kLockTimeoutMs, held);
  if (r) return r;
  rec->owner = inet_currentThreadId();
  return 0;
}

int32_t MODULE_WAIT_SYNC(sInetDriverHandle* h, sDriverSyncRecord* rec, int32_t timeoutMs,
                         int32_t op, uint8_t* held) {
  int32_t r = MODULE_LOCK_HANDLE(h, kLockTimeoutMs, held);
  if (r) return r;
  // The owner passes straight through: host notifications run on its thread, and a read made from
  // inside one would otherwise wait for itself.
  if (rec->owner == 0 || rec->owner == inet_currentThreadId()) return 0;
  ++rec->waiters;
  r = waitUnlocked(h, rec->sem, timeoutMs, held);
  if (r) return Fail(h, r, op, "MODULE_WAIT_SYNC");
  return 0;
}

// Lets go the threads held in MODULE_WAIT_SYNC; called without an owner or waiters it changes
// nothing.
int32_t MODULE_COMPLETE_SYNC(sInetDriverHandle* h, sDriverSyncRecord* rec, uint8_t* held) {
  int32_t r = MODULE_LOCK_HANDLE(h, kLockTimeoutMs, held);
  if (r) return r;
  if (rec->waiters > 0) os_releaseSemaphore(rec->sem, rec->waiters);
  rec->waiters = 0;
  rec->owner = 0;
  return 0;
}

// The abort code is set for both directions whatever the flags say. `input` and `output` choose
// whether to wait for the running operation and discard the data, and the clear flags whether the
// abort is lifted afterwards.
int32_t abortInputOutput(sInetDriverHandle* h, int32_t abortCode, bool input, bool clearInput,
                         bool output, bool clearOutput, int32_t op, uint8_t* held) {
  int32_t r = MODULE_LOCK_HANDLE(h, kLockTimeoutMs, held);
  if (r) return Fail(h, r, op, "abortInputOutput");
  // Both abort codes are set before waiting for either side: a reader that is flushing a reply
  // into a full socket must see the output abort too, or it could never leave.
  bool waitIn = MODULE_ABORT_INPUT(h, abortCode, input, op, held) != 0;
  bool waitOut = MODULE_ABORT_OUTPUT(h, abortCode, output, op, held) != 0;
  if (waitIn) waitUnlocked(h, h->inAbortSem, kLockTimeoutMs, held);
  if (waitOut) waitUnlocked(h, h->outAbortSem, kLockTimeoutMs, held);
  // Discarding comes before clearing: with the abort lifted first, a reader could pick up data
  // that is about to be dropped.
  if (input) MODULE_DISCARDINPUT(h, op, held);
  if (clearInput) MODULE_CLEAR_ABORT_INPUT(h, op, held);
  if (output) MODULE_DISCARDOUTPUT(h, op, held);
  if (clearOutput) MODULE_CLEAR_ABORT_OUTPUT(h, op, held);
  return 0;
}

int32_t MODULE_DEVCLR_REPORT(sInetDriverHandle* h, bool) {
  if (!inetHandleUsable(h)) return Fail(nullptr, INET_ERR_INVALID_HANDLE, OP_DEVCLR_REPORT, "MODULE_DEVCLR_REPORT");
  uint8_t held = 0;
  int32_t r = MODULE_STARTDRVRACTION(h, ST_DCL_REPORT_ACTION, 0x11810, 0x707, false,
                                     OP_DEVCLR_REPORT, &held);
  if (r) {
    MODULE_UNLOCK_HANDLE(h, &held);
    return r;
  }
  if (h->state.load() & ST_DCL_PENDING) {
    // A clear arriving while one is pending is only counted; MODULE_DEVCLR_RELEASE starts it
    // later.
    ++h->dclBacklog;
  } else {
    h->state |= ST_DCL_PENDING;
    // Readers that see ST_DCL_PENDING wait on this record until the host has been notified.
    MODULE_SET_SYNC_OWNER(h, &h->dclSync, &held);
    telsock_deviceClear(h, true, &held);
    // The host's callback runs without the handle lock, so it can call back into the driver.
    MODULE_UNLOCK_HANDLE(h, &held);
    if (h->dcasNotify) h->dcasNotify(h->dcasUser);
    MODULE_COMPLETE_SYNC(h, &h->dclSync, &held);
    // The aborts stay set here; MODULE_DEVCLR_RELEASE lifts them.
    abortInputOutput(h, INET_ERR_DEVICE_CLEAR, true, false, true, false, OP_DEVCLR_REPORT, &held);
  }
  MODULE_ENDDRVRACTION(h, ST_DCL_REPORT_ACTION, OP_DEVCLR_REPORT, &held);
  MODULE_UNLOCK_HANDLE(h, &held);
  return 0;
}

int32_t MODULE_DEVCLR_RELEASE(sInetDriverHandle* h, uint8_t* held) {
  if (!inetHandleUsable(h)) return Fail(nullptr, INET_ERR_INVALID_HANDLE, OP_DEVCLR_RELEASE, "MODULE_DEVCLR_RELEASE");
  int32_t r = MODULE_STARTDRVRACTION(h, ST_DCL_RELEASE_ACTION, 0x1800, 0x10717, false,
                                     OP_DEVCLR_RELEASE, held);
  if (r) {
    // A refused release also forgets the pending clear and those counted behind it.
    h->state &= ~ST_DCL_PENDING;
    h->dclBacklog = 0;
    return r;
  }
  bool again = false;
  if (h->state.load() & ST_DCL_PENDING) {
    abortInputOutput(h, INET_ERR_DEVICE_CLEAR, true, true, true, true, OP_DEVCLR_RELEASE, held);
    // One counted clear is replayed per release: with a backlog of 2, this call leaves 1 and
    // reports again, and the next release takes the last.
    if (h->dclBacklog) {
      --h->dclBacklog;
      again = true;
    }
    h->state &= ~ST_DCL_PENDING;
    r = telsock_deviceClear(h, false, held);
    if (r > 0) INET_REPORT(h, r, OP_DEVCLR_RELEASE, nullptr, "MODULE_DEVCLR_RELEASE");
    // The failure has been reported above and does not fail the release.
    r = 0;
  } else {
    h->dclBacklog = 0;
    r = driverStateError(h, true);
    if (r) Fail(h, r, OP_DEVCLR_RELEASE, "MODULE_DEVCLR_RELEASE");
  }
  MODULE_ENDDRVRACTION(h, ST_DCL_RELEASE_ACTION, OP_DEVCLR_RELEASE, held);
  if (again) {
    // The report keeps its own lock flag, starting at 0, so the lock is given up before the call.
    // It comes after the action's end because it starts an action itself.
    MODULE_UNLOCK_HANDLE(h, held);
    MODULE_DEVCLR_REPORT(h, true);
  }
  return r;
}

int32_t MODULE_EOFTERMINATE(sInetDriverHandle* h) {
  if (!inetHandleUsable(h)) return Fail(nullptr, INET_ERR_INVALID_HANDLE, OP_EOF_TERMINATE, "MODULE_EOFTERMINATE");
  uint8_t held = 0;
  // Both bits are set together, but only ST_EOF_ACTION is removed below: the handle stays in the
  // EOF state afterwards.
  int32_t r = MODULE_STARTDRVRACTION(h, ST_EOF | ST_EOF_ACTION, 0x11810, 0x707, false,
                                     OP_EOF_TERMINATE, &held);
  if (r == 0) {
    // Set before the abort, because interrupted reads return this code as soon as they wake.
    h->eofCode = PXL_CODE_EOF;
    abortInputOutput(h, INET_ERR_EOF_TERMINATE, true, false, true, false, OP_EOF_TERMINATE, &held);
    MODULE_ENDDRVRACTION(h, ST_EOF_ACTION, OP_EOF_TERMINATE, &held);
  }
  MODULE_UNLOCK_HANDLE(h, &held);
  return r;
}

int32_t MODULE_RESETDRIVER(sInetDriverHandle* h, int32_t eofCode) {
  if (!inetHandleUsable(h)) return Fail(nullptr, INET_ERR_INVALID_HANDLE, OP_RESET, "MODULE_RESETDRIVER");
  uint8_t held = 0;
  int32_t r = MODULE_STARTDRVRACTION(h, ST_RESETTING, 0x11C10, 0x303, false, OP_RESET, &held);
  if (r == 0) {
    // Reads cut off by the reset get this code; 0 or a negative argument selects PXL_CODE_EOF, and
    // the default returns once the operations are out.
    h->eofCode = static_cast<uint16_t>(eofCode > 0 ? eofCode : PXL_CODE_EOF);
    telsock_resetDriver(h, true, &held);
    abortInputOutput(h, INET_ERR_RESET, true, true, true, true, OP_RESET, &held);
    MODULE_WAITALL_EXIT_DRIVER(h, OP_RESET, &held);
    // Changes nothing if the wait came back with the lock.
    MODULE_LOCK_HANDLE(h, kLockTimeoutMs, &held);
    h->pendingCode = h->lastCode = h->dclCodeState = kNoCode;
    h->useCount = 0;
    h->deferred = 0;
    h->dclBacklog = 0;
    h->disconnectSeen = 0;
    h->allExitWaiters = 0;
    for (auto& s : h->slots) s.owner = s.waiters = 0;
    h->inAbortWaiting = h->outAbortWaiting = 0;
    inetGateClose(h->inputGate);
    h->pendingFlags = 0;
    // The chunk points into the input ring, which the abort has emptied, so it must not be read
    // again.
    h->chunk = {nullptr, 0, -1, 0};
    h->eofCode = PXL_CODE_EOF;
    telsock_resetDriver(h, false, &held);
    MODULE_ENDDRVRACTION(h, 0x100EC, OP_RESET, &held);
    // Woken entries can read the state only after this thread releases the lock, so they find the
    // reset finished.
    if (h->entryWaiters > 0) os_releaseSemaphore(h->entrySem, h->entryWaiters);
    h->entryWaiters = 0;
  }
  MODULE_UNLOCK_HANDLE(h, &held);
  return r;
}

// Works in two steps when an operation notices the disconnect itself: `deferred` true only marks
// the handle, and MODULE_EXIT_DRIVER calls again with false for the notification and the aborts.
int32_t MODULE_DISCONNECTDRVR(sInetDriverHandle* h, bool deferred, uint8_t* held) {
  if (!inetHandleUsable(h)) return Fail(nullptr, INET_ERR_INVALID_HANDLE, OP_DISCONNECT, "MODULE_DISCONNECTDRVR");
  // The lock is released at the end only if it was taken here, so a caller that came with it keeps
  // it.
  bool took = !*held;
  int32_t r = MODULE_STARTDRVRACTION(h, ST_DISCONNECT_ACTION, 0x11E10, 0x101, deferred,
                                     OP_DISCONNECT, held);
  if (r) {
    h->deferred &= ~2u;
    if (took) MODULE_UNLOCK_HANDLE(h, held);
    return r;
  }
  uint32_t s = h->state.load();
  // The second test lets the follow-up call through, although the marking call has already set
  // ST_DISCONNECTED.
  if (!(s & ST_DISCONNECTED) || ((h->deferred & 2) && !deferred)) {
    h->state |= ST_DISCONNECTED;
    MODULE_SET_SYNC_OWNER(h, &h->disconnectSync, held);
    if (deferred) {
      h->deferred |= 2;
    } else {
      h->deferred &= ~2u;
      MODULE_UNLOCK_HANDLE(h, held);
      if (h->connectNotify) h->connectNotify(h, 0, h->connectUser);
      MODULE_COMPLETE_SYNC(h, &h->disconnectSync, held);
      // Input is neither waited for nor discarded, so data received before the disconnect is kept.
      abortInputOutput(h, INET_ERR_DISCONNECT, false, false, true, false, OP_DISCONNECT, held);
      MODULE_ENDDRVRACTION(h, ST_DISCONNECT_ACTION, OP_DISCONNECT, held);
    }
  } else if (!deferred) {
    MODULE_ENDDRVRACTION(h, ST_DISCONNECT_ACTION, OP_DISCONNECT, held);
  }
  if (took) MODULE_UNLOCK_HANDLE(h, held);
  return 0;
}

// A close that gets through frees the handle. It stays alive when the close is refused: lock not
// obtained, close already running, or call from the input thread.
int32_t MODULE_CLOSEROUTINE(sInetDriverHandle* h, uint8_t* held) {
  if (!inetHandleUsable(h)) return Fail(nullptr, INET_ERR_INVALID_HANDLE, OP_CLOSE, "MODULE_CLOSEROUTINE");
  int32_t r = MODULE_LOCK_HANDLE(h, kLockTimeoutMs, held);
  if (r) return Fail(h, r, OP_CLOSE, "MODULE_CLOSEROUTINE");
  if (h->state.load() & (ST_CLOSED | ST_CLOSING)) {
    MODULE_UNLOCK_HANDLE(h, held);
    return -INET_ERR_INVALID_HANDLE;
  }
  // The input thread runs the host's notifications; a close from inside one of them would wait
  // for that very thread to end.
  if (inet_isCurrentThread(h->inputThread.load())) {
    r = Fail(h, INET_ERR_DEADLOCK, OP_CLOSE, "MODULE_CLOSEROUTINE");
    MODULE_UNLOCK_HANDLE(h, held);
    return r;
  }
  // Set ahead of the action, which may wait with the lock released: new entries and a second close
  // are refused meanwhile.
  h->state |= ST_CLOSING;
  int32_t first = MODULE_STARTDRVRACTION(h, ST_CLOSING, 0x11E10, ST_CLOSED, false, OP_CLOSE, held);
  // The close action never ends: actions still waiting behind it are let go now, to be refused
  // or to finish before the connection's threads are joined.
  if (h->actionWaiters > 0) {
    os_releaseSemaphore(h->actionSem, h->actionWaiters);
    h->actionWaiters = 0;
  }
  // Threads waiting for a disconnect to complete are still counted as inside the driver, so they
  // are let go before the wait for the count.
  MODULE_COMPLETE_SYNC(h, &h->disconnectSync, held);
  telsock_closeDriver(h, true, held);
  abortInputOutput(h, INET_ERR_INVALID_HANDLE, true, false, true, false, OP_CLOSE, held);
  MODULE_WAITALL_EXIT_DRIVER(h, OP_CLOSE, held);
  // The second stage of the connection's close runs after the wait for running operations.
  r = telsock_closeDriver(h, false, held);
  if (r > 0) INET_REPORT(h, r, OP_CLOSE, &first, "MODULE_CLOSEROUTINE");
  // The mutex has to be released before FreeHandleResources destroys it.
  MODULE_UNLOCK_HANDLE(h, held);
  FreeHandleResources(h);
  return first < 0 ? first : (r < 0 ? r : 0);
}
