/*
 * Defines the shared repeat and step flags, which start idle with both steps done.
 */
#include "settings/panel_repeat.h"

std::atomic<int32_t> g_PanelTimerFlag{0};
std::atomic<int32_t> g_StepIdle{1};
std::atomic<int32_t> g_RepeatEnded{0};
std::atomic<int32_t> g_KeepRun{0};
std::atomic<int32_t> g_ArrowStepDone{1};
std::atomic<int32_t> g_KnobStepDone{1};
std::atomic<int32_t> g_RepeatDelay{0};
