// The measurement commands and queries: the handlers of the :MEASure tree that are built.
#pragma once
#include <cstdint>
#include <span>

#include "remote/commands/command_stubs.h"

inline constexpr uint32_t kMeasDefineCode = 234;

std::span<const sCommandHandler> MeasurementHandlers();

// The handlers of their own files.
sCommandHandler MeasDefineHandler();
