#include "settings/channel_sets.h"

#include "core/startup_trace.h"

void BuildChannelSets() { TraceStartupCall("BuildChannelSets"); }
