// Whether the instrument is still starting up.
#pragma once
#include <atomic>
#include <cstdint>

// 1 from program start to the end of RunSystemStartup; routines of several subsystems test it to
// tell the start-up from later changes.
extern std::atomic<int32_t> g_StartupInProgress;
