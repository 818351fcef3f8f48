// The handlers of the WAVeform tree: the transfer source and its descriptive queries, the
// preamble and the data query.
#pragma once
#include <span>

#include "remote/commands/command_stubs.h"

std::span<const sCommandHandler> WaveformHandlers();
