// The handlers of the settings roots, each root in a file of its own: the analog channels and
// the external trigger input, their probes, the acquisition and the timebase.
#pragma once
#include <span>

#include "remote/commands/command_stubs.h"

std::span<const sCommandHandler> ChannelHandlers();
std::span<const sCommandHandler> ProbeHandlers();
std::span<const sCommandHandler> AcquireHandlers();
std::span<const sCommandHandler> TimebaseHandlers();
