// The trigger's contracts: the driver reaches the front ends, the calibration flag and the
// trigger settings' texts; the channel and digital settings reach the trigger driver.
#pragma once

void InstallTriggerContracts();
