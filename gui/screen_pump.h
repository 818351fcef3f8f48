// What keeps the screen alive while a long run holds the GUI thread (a calibration that runs for
// minutes, polled between its steps): the menu bar's clock turns with the minute, the thread's
// windows repaint, and shown messages whose time ran out go. Nothing else of the thread's queue
// runs: input (keys, the mouse, front-panel words, automation events), remote commands (a second
// calibration among them), commands, settings commits, the view's other actions, closes and the
// quit stay queued in their order until the run gives the thread back, so that nothing changes
// the instrument under the run or frees what it uses. Messages other threads send to the GUI
// thread are not taken either: their senders wait for the run as before.
#pragma once
#include <cstddef>

// Called by the long run on the GUI thread (the view's thread); elsewhere, or without a view, it
// does nothing. Returns how many messages it handled.
size_t PumpScreenMessages();
