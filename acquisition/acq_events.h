// The acquisition thread's two hand-over events: it signals the idle event when its loop has
// stopped after a stop request, and waits on the resume event to run again. The settings bracket
// makes them at start-up (InitSettingsBracket) and drives them; either may be null before then.
#pragma once
#include <memory>

namespace plat {
class Event;
}

extern std::shared_ptr<plat::Event> g_AcqIdleEvent;
extern std::shared_ptr<plat::Event> g_AcqResumeEvent;
