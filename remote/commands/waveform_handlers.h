// The handlers of the WAVeform tree (the transfer source and its descriptive queries, the
// preamble and the data query), of the WMEMory tree and of the DISK tree.
#pragma once
#include <span>

#include "remote/commands/command_stubs.h"

std::span<const sCommandHandler> WaveformHandlers();
std::span<const sCommandHandler> WaveformMemoryHandlers();
std::span<const sCommandHandler> DiskHandlers();
