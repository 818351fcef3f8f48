/*
 * Each function returns at once and leaves all state unchanged.
 */
#include "display/display_frame.h"

void BeginDisplayFrame() {}
void EndDisplayFrame() {}
void EndDisplayCycle() {}
void RedisplaySignals(bool) {}
