/*
 * Keeps one process-wide flag, atomic so that threads may share it.
 */
#include "core/credits_menu.h"

#include <atomic>

namespace {

std::atomic<bool> g_creditsShown{false};

}  // namespace

bool CreditsMenuShown() { return g_creditsShown.load(); }

void SetCreditsMenuShown(bool shown) { g_creditsShown = shown; }
