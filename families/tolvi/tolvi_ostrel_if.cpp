/*
 * Gives the generic Ostrel calibration its access to this board's signal path: calibrator, range,
 * offset, measuring ADC and interpolator. Each call finds its driver by the chip's index and
 * passes over hardware that is absent. PrepareCenter and RestoreOffset form a bracket through
 * saved_, so they must be called in that order.
 */
#include "families/tolvi/tolvi_ostrel_if.h"

#include "acquisition/meas_adc.h"
#include "acquisition/front_end.h"
#include "families/tolvi/tolvi_calibrator.h"
#include "families/tolvi/tolvi_front_end.h"
#include "families/tolvi/tolvi_ftend_driver.h"
#include "families/tolvi/tolvi_hw_obj.h"
#include "families/tolvi/tolvi_interp.h"
#include "families/tolvi/tolvi_offset_driver.h"
#include "families/tolvi/tolvi_ostrel_mgr.h"
#include "hardware/chips/ostrel/ostrel_mgr.h"
#include "hardware/chips/pellow/pellow_chip.h"

namespace Tolvi {

namespace tolvi_ostrel_if {

// Null for a missing front end or one of another family, which the driver lookups below pass on.
cTolviFrontEnd* FrontEnd(int32_t n) { return dynamic_cast<cTolviFrontEnd*>(GetFrontEnd(n)); }
cTolviFtEndDriver* GainDriver(int32_t n) {
  cTolviFrontEnd* fe = FrontEnd(n);
  return fe ? fe->GetFtEndDriver() : nullptr;
}
cTolviOffsetDriver* OffsetDriver(int32_t n) {
  cTolviFrontEnd* fe = FrontEnd(n);
  return fe ? fe->GetOffsetDriver() : nullptr;
}
void SetRange(int32_t n, double range) {
  if (cTolviFtEndDriver* gain = GainDriver(n)) gain->SetRange(range, cTolviOstrelIF::kPlainProbe);
}
cPellowChip* Pellow(int32_t n) { return g_pTolviHwObj ? g_pTolviHwObj->Pellow(n) : nullptr; }
cTolviOstrelMgr* Manager() { return dynamic_cast<cTolviOstrelMgr*>(g_pOstrelMgr); }

}  // namespace tolvi_ostrel_if

cTolviCalibrator* cTolviOstrelIF::TolviCalibrator() const { return g_pTolviCalibrator; }

// Without a calibrator the requested level is returned as if it had been reached.
double cTolviOstrelIF::SetCalibratorLevel(double value) {
  cTolviCalibrator* cal = TolviCalibrator();
  return cal ? cal->SetDcLevel(value) : value;
}

void cTolviOstrelIF::SelectInput(int32_t kind) {
  const int32_t n = GetChipIndex();
  cTolviCalibrator* cal = TolviCalibrator();
  if (kind == kInputDc) {
    if (cal) {
      cal->SetMode(cTolviCalibrator::kDcMode);
      cal->SetDcLevel(0.0);
    }
  } else if (kind == kInputTiming) {
    if (cal) {
      // The level goes to zero before the switch to pulse mode, while the DC input above selects
      // its mode first.
      cal->SetDcLevel(0.0);
      cal->SetMode(cTolviCalibrator::kPulseMode);
      cal->WriteRiseTimeDac(kTimingPulseDac);
      cal->WriteAmplitudeDac(kTimingPulseDac);
    }
  } else if (kind == kInputSliceTest) {
    if (cal) cal->SetMode(cTolviCalibrator::kEdgeMode);
    tolvi_ostrel_if::SetRange(n, kSliceTestRange);
    if (cTolviOffsetDriver* offset = tolvi_ostrel_if::OffsetDriver(n)) offset->CentreSignal();
  }
  // The wait follows for every kind, including one that matches no branch.
  WaitForTimer(kCalibratorTimer);
}

// Centring runs with the capture flag at 0, and a nonzero flag is put back whatever the status.
// Without an offset driver the answer is 1.
int32_t cTolviOstrelIF::FindCenter() {
  cTolviOffsetDriver* offset = tolvi_ostrel_if::OffsetDriver(GetChipIndex());
  if (!offset) return 1;
  cTolviOstrelMgr* mgr = tolvi_ostrel_if::Manager();
  const int32_t capture = mgr ? mgr->GetCaptureFlag() : 0;
  if (mgr && capture) mgr->SetCaptureFlag(0);
  const int32_t status = offset->CentreSignal();
  if (mgr && capture) mgr->SetCaptureFlag(capture);
  return status;
}

void cTolviOstrelIF::PrepareCenter() {
  const int32_t n = GetChipIndex();
  tolvi_ostrel_if::SetRange(n, kCentreRange);
  if (cPellowChip* pellow = tolvi_ostrel_if::Pellow(n)) {
    // Read before CentreSignal below, so that RestoreOffset can return to the offsets from before
    // centring.
    saved_[0] = pellow->Get(cPellowChip::kOffset10P);
    saved_[1] = pellow->Get(cPellowChip::kOffset10M);
  }
  if (cTolviOffsetDriver* offset = tolvi_ostrel_if::OffsetDriver(n)) offset->CentreSignal();
}

void cTolviOstrelIF::RestoreOffset() {
  // The range is set and settled on both channels of the pair first, and the saved offsets are
  // written last.
  SettleScale();
  if (cPellowChip* pellow = tolvi_ostrel_if::Pellow(GetChipIndex())) {
    pellow->SetOffset10P(saved_[0]);
    pellow->SetOffset10M(saved_[1]);
  }
}

void cTolviOstrelIF::SettleScale() {
  const int32_t n = GetChipIndex();
  tolvi_ostrel_if::SetRange(n, kPairRange);
  tolvi_ostrel_if::SetRange(Partner(n), kPairRange);
  WaitForTimer(n);
}

double cTolviOstrelIF::MeasureInput(int32_t selector) {
  // With no measuring ADC the result is 0.0, which a caller can't tell from a real zero reading.
  cHSMeasAdc* adc = g_pTolviHwObj ? g_pTolviHwObj->MeasAdc() : nullptr;
  return adc ? adc->MeasureAvg(MeasureInputOf(selector), static_cast<uint32_t>(GetChipIndex()))
             : 0.0;
}

int32_t cTolviOstrelIF::ReadFineBit() {
  cTolviInterp* interp = g_pTolviHwObj ? g_pTolviHwObj->Interp() : nullptr;
  // Only the count's lowest bit is kept: 6 gives 0 and 7 gives 1, so -1 clearly marks a missing
  // interpolator.
  return interp ? static_cast<int32_t>(interp->ReadOscillatorCount() & 1u) : -1;
}

}  // namespace Tolvi
