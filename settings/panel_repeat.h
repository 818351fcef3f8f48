// The repeat state and the step gate that the front-panel repeat (on the timer thread), the
// screen's arrow buttons and spin buttons (on the GUI thread) share. Each flag is an atomic, so
// either thread may test and change it without a lock.
//
// Repeat state: the timer thread's window runs the front-panel repeat on its timer 1 and sets
// the repeat-timer flag when that timer runs out; an arrow that takes over stops that timer and
// clears the flag. The step-idle, repeat-ended and keep-run flags tell the two sides where a
// run of repeated steps stands.
//
// Step gate: a held spin arrow steps once at once and then only after a repeat delay; the
// arrows' and the knob's step-done flags and the repeat-delay flag carry that. The end of a run
// (so the next step starts without acceleration) is RestartSpinSequence
// (settings/settings_bracket.h).
#pragma once
#include <atomic>
#include <cstdint>

#include "platform/ui/windef.h"

// Timer 1 of the timer thread's window: the front-panel repeat.
constexpr UINT_PTR kPanelTimerId = 1;

// ---- repeat state
// Set when the front-panel repeat timer ran out.
extern std::atomic<int32_t> g_PanelTimerFlag;
extern std::atomic<int32_t> g_StepIdle;
extern std::atomic<int32_t> g_RepeatEnded;
extern std::atomic<int32_t> g_KeepRun;

// ---- step gate
extern std::atomic<int32_t> g_ArrowStepDone;
extern std::atomic<int32_t> g_KnobStepDone;
// Set once the repeat delay after a step has elapsed.
extern std::atomic<int32_t> g_RepeatDelay;
// The delay between the steps of a held spin arrow.
constexpr uint32_t kSpinRepeatDelayMs = 250;
