// The start-up trace: the calls that the start-up sequence and the shutdown make into the other
// subsystems (and into the parts of the core that stand in for work still to come), in the order
// they happen. A start that stops part-way can be diagnosed from it, and the tests check the
// documented order against it. Nothing is recorded unless a listener is installed.
//
// Each subsystem's entry point that the start-up or the shutdown calls traces itself on entry
// (keep those lines when filling the bodies in).
#pragma once
#include <functional>

// Called on the calling thread, once per traced call, with the call's name
// ("cHwObj::Init", "CreateFrontEnds", ...). Calls from several threads are delivered one at a
// time.
using StartupTraceSink = std::function<void(const char* call)>;

// Installs the listener (an empty one switches the trace off) and returns the previous one.
StartupTraceSink SetStartupTraceSink(StartupTraceSink sink);

// Records one call.
void TraceStartupCall(const char* call);
