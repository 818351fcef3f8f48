/*
 * Defines the start-up flag, already 1 before any dynamic initialisation runs.
 */
#include "core/startup_state.h"

std::atomic<int32_t> g_StartupInProgress{1};
