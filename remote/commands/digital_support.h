// The digital channels, pods and buses of mixed-signal models: the handlers of their commands and
// the one check that every command reaching them makes first.
#pragma once
#include <span>

#include "remote/commands/command_stubs.h"

// 0 on a model with digital channels, else -32 (the header is undefined on this model).
pxl_status RequireMixedSignal();

std::span<const sCommandHandler> DigitalHandlers();
