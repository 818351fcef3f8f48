// The handlers of the instrument as a whole, each set in a file of its own: the DISPlay tree,
// the HARDcopy tree, the SYSTem tree and the root-level instrument commands.
#pragma once
#include <span>

#include "remote/commands/command_stubs.h"

std::span<const sCommandHandler> DisplayHandlers();
std::span<const sCommandHandler> HardcopyHandlers();
std::span<const sCommandHandler> SystemHandlers();
std::span<const sCommandHandler> RootHandlers();
