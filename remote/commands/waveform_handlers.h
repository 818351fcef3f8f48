// The handlers of the WAVeform tree (the transfer source and its descriptive queries, the
// preamble and the data query) and of the WMEMory tree.
#pragma once
#include <span>

#include "remote/commands/command_stubs.h"

std::span<const sCommandHandler> WaveformHandlers();
std::span<const sCommandHandler> WaveformMemoryHandlers();
