// The thread-control table of the system threads (acquisition, hardware events, timer,
// analyzer): a run flag each thread polls, an exit event it signals when it ends, and the thread
// object the shutdown joins. The application starts the threads; each thread reads its own entry.
#pragma once
#include <atomic>
#include <cstdint>

#include "platform/os/thread.h"
#include "platform/os/wintypes.h"
#include "platform/ui/windef.h"

// Entries of the thread-control table.
constexpr int kThreadAcquisition = 0;
constexpr int kThreadHwEvent = 1;
constexpr int kThreadTimer = 2;
constexpr int kThreadSpare = 3;
constexpr int kThreadAnalyzer = 4;
constexpr int kThreadEntries = 5;

// Every run flag 1, every exit event made (once) and reset.
void InitThreadControl();
void SetThreadRunFlag(int entry, int32_t value);
int32_t GetThreadRunFlag(int entry);
// The thread of `entry` ends: signals its exit event.
void SignalThreadExit(int entry);
// Waits for the exit of the thread of `entry` and joins it. A thread that was never started is not
// waited for (there is nobody to signal its exit). A thread that has not ended after 30 s is left
// behind (WAIT_TIMEOUT) so that the shutdown completes. WAIT_OBJECT_0, or WAIT_FAILED for a bad
// entry.
DWORD WaitThreadExit(int entry);
// Whether a thread left behind by WaitThreadExit still runs: the shutdown must then not free what
// it may still use.
bool SystemThreadsLeftRunning();

// Starts `fn` as the thread of `entry`; false (with a message on stderr) when no thread could be
// made.
bool StartSystemThread(int entry, plat::Thread::Function fn, const char* name, int priority);
// True while the thread of `entry` has been started and has not ended.
bool IsSystemThreadRunning(int entry);
// The thread id of `entry`'s thread, 0 when none runs.
uint64_t SystemThreadId(int entry);

// The timer thread and the hardware-event thread mark themselves while they run.
constexpr uint32_t kTimerThreadTag = 1;
constexpr uint32_t kHwEventThreadTag = 3;
BOOL IsTimerThread();
BOOL IsHwEventThread();

// The timer thread's hidden window "Timer server" (class "Timer Manager").
extern std::atomic<uint32_t> g_hTimerWndValue;
HWND GetTimerWindow();
