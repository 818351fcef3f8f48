// The "ask the interface every loop" flag: a mode control's handler sets it while that mode is on
// and the scope runs. While it is set the acquisition marks its status armed at each start, the
// thread asks the family's periodic step before every cycle, and the display's frame actions are
// skipped.
#pragma once

bool NeedsAcqAllowedCheck();
void SetAcqAllowedCheck(bool on);
