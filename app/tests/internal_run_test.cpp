// Run through the internal command session after a digitize, on the simulated Velmar board (the
// Kandor board's case sits with that family's tests in kandor_acquisition_test.cpp, after its
// first test, which reads a calibration an earlier Kandor program in the process leaves changed).
#include "app/tests/run_after_digitize.h"
#include "testing/sim_device_root.h"

namespace internal_run_test {

class InternalSessionRun : public vantor::testing::SimDeviceRootTest {};

TEST_F(InternalSessionRun, RunAfterADigitizeAcquiresOnVelmar) {
  vantor::testing::RunAfterADigitizeAcquires(*device);
}

}  // namespace internal_run_test
