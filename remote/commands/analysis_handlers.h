// The handlers of the analysis roots, each in a file of its own: the math functions, the
// histogram, the markers, the measurement result lists, the jitter and clock-recovery
// measurements, and the mask test.
#pragma once
#include <cstdint>
#include <span>

#include "remote/commands/command_stubs.h"

// The user message of a setting that conflicts with the instrument's state.
inline constexpr int32_t kSettingsConflictMessage = 137;

std::span<const sCommandHandler> FunctionHandlers();
std::span<const sCommandHandler> HistogramHandlers();
std::span<const sCommandHandler> MarkerHandlers();
std::span<const sCommandHandler> MeasureResultHandlers();
std::span<const sCommandHandler> JitterHandlers();
std::span<const sCommandHandler> MaskHandlers();
