// The LAN I/O driver's operating-system layer: mutex, counting semaphore, event, thread and sleep
// wrappers that turn platform failures into driver codes, and the diagnostic trace file.
//
// Results: 0 success; 9 "out of resources" when an object cannot be created; 15 "I/O timeout"
// when a wait times out; 17 "I/O error" when a wait, release or close fails; 7 "invalid driver
// handle" for a null object. Time-outs are milliseconds.
#pragma once
#include <cstdint>
#include <functional>

struct pxl_memmgr;

// Opaque objects of the layer. All are unnamed.
struct os_mutex;
struct os_semaphore;
struct inet_event;
struct inet_thread;

// The handle lock: a re-entrant mutex that knows its owner and how often the owner holds it, so
// destroying it gives back exactly the holds of the destroying thread.
os_mutex* os_createMutex(const char* name, pxl_memmgr* mm, int32_t* status);
int32_t os_waitMutex(os_mutex* m, int32_t timeoutMs);  // 0 or less: no time-out
int32_t os_releaseMutex(os_mutex* m);
int32_t os_destroyMutex(os_mutex* m);
// How often the calling thread holds the mutex (0 when another thread or nobody does).
int32_t os_mutexHeldByCaller(os_mutex* m);

os_semaphore* os_createSemaphore(const char* name, int32_t initial, pxl_memmgr* mm,
                                 int32_t* status);  // maximum 32767
int32_t os_waitSemaphore(os_semaphore* s, int32_t timeoutMs);  // 0 becomes 1 ms; < 0: forever
int32_t os_releaseSemaphore(os_semaphore* s, int32_t count);
int32_t os_closeSemaphore(os_semaphore* s, pxl_memmgr* mm);
int32_t os_sleep(int32_t ms);  // 0 or less sleeps forever

// Auto-reset, not signalled.
inet_event* inet_createEvent(const char* name, int32_t* status);
// 0 or less: no time-out. The wait watches for the event for up to 50 microseconds before it
// blocks, so a reader whose next message follows at once is not put to sleep and woken.
int32_t inet_waitEvent(inet_event* e, int32_t timeoutMs);
int32_t inet_setEvent(inet_event* e);
int32_t inet_clearEvent(inet_event* e);  // takes a pending signal away
int32_t inet_closeEvent(inet_event* e);

// A thread running `procedure(argument)` at once; null when it cannot start. The thread is
// named `name` (shown by the host's tools). Priority is a hint and not applied.
inet_thread* inet_createThread(void (*procedure)(void*), void* argument, int32_t priority,
                               const char* name);
bool inet_threadRunning(inet_thread* t);
bool inet_isCurrentThread(inet_thread* t);
// Waits until the thread has ended and frees its record. The calling thread must not be `t`.
int32_t inet_joinThread(inet_thread* t);

// The id of the calling thread as the driver records owners (never 0).
uint64_t inet_currentThreadId();

bool os_isBadReadPtr(const void* p, uintptr_t size);
bool os_isBadWritePtr(void* p, uintptr_t size);

// Diagnostics: append "Process=%08x Thread=%08x <text>" to "pxlinet.log" under the instrument's
// system folder (trace_writeLine) or its data root (trace_printf). The caller's text carries its
// own line end; a file that cannot be opened is skipped.
void trace_writeLine(const char* text);
void trace_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
