// The acquisition thread, started once by the system threads: it runs the current cycle function
// over and over; between cycles it parks while settings change (signalling acquisition idle and
// waiting for the resume), lets the analyzer finish the previous record and gives the family its
// periodic self-calibration step. Without scope hardware it never runs a cycle but still answers
// pauses. It ends when its run flag is cleared, signalling its exit.
#pragma once
#include "platform/os/wintypes.h"

DWORD AcqThreadProc();
// The thread's start: the floating-point set-up, the board's reset before acquisition, the
// channel masks, the signal manager, the ring, the run cycle, the hook lists.
void InitAcqThread();
// The thread's floating-point environment: round to nearest, every exception masked (unless the
// debug switch "debug.fptraps" unmasks the invalid-operation and division-by-zero traps).
void SetAcqFpuMode();
