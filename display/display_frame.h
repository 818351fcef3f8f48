// The display frame around each acquisition: the acquisition cycles open a frame before they
// mark the acquired signals, close it after, and end the display cycle when a cycle returns.
// RedisplaySignals hands the signals to redraw to the analyzer. Their drawing work belongs to the
// display manager; until it does any, they do nothing.
#pragma once

void BeginDisplayFrame();
void EndDisplayFrame();
void EndDisplayCycle();
void RedisplaySignals(bool wait);
