// The dialogs the dialog manager makes at start-up (with no parent window) and owns.
#pragma once

class cDlgMgr;

// Registers each dialog object with the manager.
void RegisterAppDialogs(cDlgMgr& mgr);
