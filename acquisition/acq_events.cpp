/*
 * Defines the thread hand-over events and publishes each digitize result.
 */
#include "acquisition/acq_events.h"

#include "platform/os/sync.h"

std::shared_ptr<plat::Event> g_AcqIdleEvent;
std::shared_ptr<plat::Event> g_AcqResumeEvent;
std::atomic<int32_t> g_AcqThreadStarting{0};
std::shared_ptr<plat::Event> g_DigitizeDoneEvent;
std::atomic<int32_t> g_DigitizeResult{0};

void SetDigitizeDone(int32_t value) {
  // Stored before the event is set, so a woken requester reads this result.
  g_DigitizeResult.store(value);
  if (!g_DigitizeDoneEvent) g_DigitizeDoneEvent = plat::Event::Create(false, false);
  g_DigitizeDoneEvent->Set();
}
