// The end of a shutdown that left a system thread running (it did not end within its bounded
// wait, core/thread_control.h): nothing such a thread may still use is freed. What must last (the
// NVRAM, the registry) is written first, on a helper thread whose wait is bounded as well (the
// stuck thread may hold a lock the writes need), and the process ends at once with a failure
// status.
#pragma once

[[noreturn]] void EndWithThreadsLeftRunning();
