// The acquisition thread's body, started by the system threads: runs the family's acquisition
// cycles while the scope runs, serves stop requests (signalling acquisition idle and waiting for
// the resume) and lets the analyzer work after each acquisition; ends when its run flag is
// cleared, signalling its exit.
#pragma once
#include "platform/os/wintypes.h"

DWORD AcqThreadProc();
