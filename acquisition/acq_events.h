// The acquisition thread's two hand-over events: it signals the idle event when its loop has
// stopped after a stop request, and waits on the resume event to run again. The settings bracket
// makes them at start-up (InitSettingsBracket) and drives them; either may be null before then.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>

namespace plat {
class Event;
}

extern std::shared_ptr<plat::Event> g_AcqIdleEvent;
extern std::shared_ptr<plat::Event> g_AcqResumeEvent;
// Raised when the acquisition thread is started and lowered when its own start (InitAcqThread:
// the board's power-up, the signals and their buffers, the ring) is done. That start may take
// long on a loaded machine; a pause waiting for the thread's first idle meanwhile is waiting for
// no stuck loop, and what follows it (the rest of the program's start-up) needs that start done.
extern std::atomic<int32_t> g_AcqThreadStarting;

// The digitize-done event and the value it carries (400 done, 424 stopped): the digitize cycle
// sets both, its requester waits on the event and reads the value.
extern std::shared_ptr<plat::Event> g_DigitizeDoneEvent;
extern std::atomic<int32_t> g_DigitizeResult;
constexpr int32_t kDigitizeDone = 400;
constexpr int32_t kDigitizeStopped = 424;
// Stores the value, then sets the event (made here when nobody made it yet).
void SetDigitizeDone(int32_t value);
