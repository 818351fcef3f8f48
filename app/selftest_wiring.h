// The self test's contracts: the run environment of the self-test framework, the owner of the
// self-test controls (group 39), the Velmar family's self-test hooks, and what the remote
// commands ask of a run (*TST?, the self-test commands).
#pragma once
#include <cstdint>
#include <memory>

namespace sim {
class ScopeDevice;
}

void InstallSelfTestContracts();
// The simulated board's own clock for the self test's waits on it: the time passes on the board
// at once (its acquisition RAM ages by it) instead of being waited out; and its timer counter,
// which runs out at once for the waits that only let the board's chips settle.
void InstallSimulatedBoardTime(const std::shared_ptr<sim::ScopeDevice>& board);

// *TST?: the self test pressed through "IEEE Remote Start" (39, 14); false when it could not run
// (a run is active, or there is no self test). `passed`: the overall result of the status file.
bool RunRemoteSelfTest(bool* passed);
bool IsSelfTestRunActive();
// The remote abort of a running test.
void AbortSelfTest();
// The converter chip report of chip 0-3 (:DEBug:OSTrel:TEST?): the acquisition stopped, the
// chip's memory self tests run as at power-up, its report written, the chip programmed and its
// calibration applied again. False when the board has no such chip; `passed` the report's result.
bool RunConverterChipReport(int32_t chip, bool* passed);
