// The signals to remove: the functions and memories the signal memory installer gave up when
// system memory ran low. It marks them (any thread) and then posts the low-memory action; the
// view takes the set and switches each signal's display off.
#pragma once
#include <cstdint>

#include "core/signal_set.h"

void MarkSignalForRemoval(int32_t id);
// The marked signals; the set is empty afterwards.
sSignalSet TakeSignalsToRemove();
