// The handlers of the instrument as a whole, each set in a file of its own: the DISPlay tree,
// the HARDcopy tree, the SYSTem tree, the root-level instrument commands and the service trees.
#pragma once
#include <span>

#include "remote/commands/command_stubs.h"

std::span<const sCommandHandler> DisplayHandlers();
std::span<const sCommandHandler> HardcopyHandlers();
std::span<const sCommandHandler> SystemHandlers();
std::span<const sCommandHandler> RootHandlers();
// The service trees (service_commands.cpp).
std::span<const sCommandHandler> ServiceHandlers();
// The converter and front-end commands of the service tree (service_converter_commands.cpp).
std::span<const sCommandHandler> ServiceConverterHandlers();
// The acquisition-board, analyzer and trigger-register commands (service_board_commands.cpp).
std::span<const sCommandHandler> ServiceBoardHandlers();
// Host and memory-hardware access and the Ostrel chips (service_host_commands.cpp).
std::span<const sCommandHandler> ServiceHostHandlers();
// The memory controllers' registers, peeks and pokes (service_quillon_commands.cpp).
std::span<const sCommandHandler> ServiceQuillonHandlers();
// The Ostrel chips' register files and calibration-manager runs (service_ostrel_commands.cpp).
std::span<const sCommandHandler> ServiceOstrelHandlers();
// The :CALibrate tree and the trigger-chip service commands (calibrate_commands.cpp).
std::span<const sCommandHandler> CalibrateHandlers();
// The memory peeks and pokes, the block placeholders and CRASH (peek_poke_commands.cpp).
std::span<const sCommandHandler> PeekPokeHandlers();
