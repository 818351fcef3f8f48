// The trigger path's hardware register objects over the board window, made at start-up and
// deleted at shutdown. Their trace level and default trace selection come from the "hwdebug" and
// "trace" options.
#pragma once
#include <cstdint>

// Sets the register trace level (0 = off) with the default trace selection; kept for registers
// made later.
void SetTriggerRegisterTrace(int32_t level);
int32_t GetTriggerRegisterTraceLevel();

// Create and delete the trigger-path register objects.
void CreateTriggerRegisters();
void DeleteTriggerRegisters();
bool TriggerRegistersExist();
