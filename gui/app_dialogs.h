// The dialogs the dialog manager owns (made with no parent window): most at start-up, the largest
// by their makers when first asked for.
#pragma once

class cDlgMgr;

// Registers each dialog object, or its maker, with the manager.
void RegisterAppDialogs(cDlgMgr& mgr);
