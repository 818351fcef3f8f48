// Closing every open dialog as a default setup, *RST or a recalled setup does: the dialogs close
// and their remembered places go back to the defaults, so that each opens where it first did.
#pragma once

// Runs on the GUI thread, which owns the dialogs: a call from another thread is handed to the
// view and waits for it.
void CloseDialogsAtDefaultPlaces();
