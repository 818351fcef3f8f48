// The simulation section of the memory-controller debug panel: starting and ending the
// simulation of the slots in the manager's simulation set (the simulator is configured and the
// chips initialised on start), the simulated acquisition and read-out, copies of a chip's state
// between its hardware and simulated twins, a new simulator connection, and the simulator's
// stimulus of the selected slot's inputs.
#pragma once
#include <cstdint>

// Whether the Simulation entry may be chosen for a slot: a simulated slot always; none while the
// identity reports all hardware present; else while fewer than the manager's most are simulated.
bool CanSimulateQuillonSlot(int32_t slot);
// "Start Simulation" changed (0 start, 1 end).
void StartStopQuillonSimulation();
// The simulation Execute: the operation of the simulation list.
void ExecuteQuillonSimOp();
// A stimulus list changed: input 0 or 1 of the selected slot, only while it is simulated.
void SetQuillonSimStimulus(int32_t input);
