// The acquisition lock: one process-wide critical section that guards every write of the
// acquisition control register and of the acquisition status's stop, time-out and armed words.
// Reads of the status register take no lock. Re-entrant on the thread that holds it.
#pragma once

class cCritSec;

// Made on first use and never deleted (timer callbacks may still take it during shutdown).
cCritSec& AcqLock();
