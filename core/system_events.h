// The pending system events: bits that one part of the instrument raises for the acquisition
// and display to act on (the shown channel set changed, the colour-grade view came up, ...).
// Raised from any thread; taken (and cleared) by whoever serves them.
#pragma once
#include <cstdint>

// The system event bit raised when the colour-grade view is shown.
constexpr uint32_t kEventColourGradeShown = 0x200000u;

void RaiseSystemEvent(uint32_t bits);
uint32_t PendingSystemEvents();
// The pending bits, cleared.
uint32_t TakeSystemEvents();
