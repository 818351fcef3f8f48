// The digital channels, pods and buses of mixed-signal models: the handlers of their commands and
// the one check that every command reaching them makes first.
#pragma once
#include <cstdint>
#include <span>

#include "remote/commands/command_stubs.h"

// 0 on a model with digital channels, else -32 (the header is undefined on this model).
pxl_status RequireMixedSignal();

// The display of the digital channels, pods and buses, as their DISPlay commands set it, for
// the commands that show or hide any source. Each expects a mixed-signal model; a channel, pod
// or bus the model lacks answers -32.
pxl_status ShowDigitalChannel(int32_t channel, bool on);
pxl_status ShowDigitalPod(int32_t pod, bool on);
pxl_status ShowDigitalBus(int32_t bus, bool on);
// Every channel of a channel list ("@0:3,9"); the list parser's errors as they are.
pxl_status ShowListedDigitalChannels(const char* list, bool on);

// The memory-controller debug controls turned to the first digital chip's activity block
// (chip, hardware access, block), as every reading of the digital activity needs them; the first
// refused setting's status, else 0.
pxl_status SelectDigitalActivityAccess();

std::span<const sCommandHandler> DigitalHandlers();
