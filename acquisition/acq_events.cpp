#include "acquisition/acq_events.h"

#include "platform/os/sync.h"

std::shared_ptr<plat::Event> g_AcqIdleEvent;
std::shared_ptr<plat::Event> g_AcqResumeEvent;
