/*
 * Gives the calibration steps one view of their chip, whether they work on one chip or on an
 * interleaved pair. The constructor fixes the geometry and the block pointers, and the accessors
 * then pick the matching block. The remaining calls forward to the chip's interface or calibration
 * manager, passing the interleaved flag where the operation depends on it. When there is no
 * interface, settings do nothing while acquisitions and centring report failure, so a step stops
 * at its first measurement.
 */
#include "hardware/chips/ostrel/cal/ostrel_cal_step.h"

#include "core/instrument_info.h"
#include "hardware/chips/ostrel/ostrel_cal_mgr.h"
#include "hardware/chips/ostrel/ostrel_if.h"
#include "hardware/chips/ostrel/ostrel_mgr.h"

namespace ostrel_cal_step {
constexpr double kRoundUp = 0.499;
constexpr int32_t kSlicesPerMajor = 4;
}  // namespace ostrel_cal_step

// Exact halves go toward zero: 2.5 becomes 2.999 and gives 2, while 2.6 becomes 3.099 and gives 3,
// and -2.6 gives -3.
int32_t OstrelRoundStep(double value) {
  using namespace ostrel_cal_step;
  return static_cast<int32_t>(value > 0.0 ? value + kRoundUp : value - kRoundUp);
}

bool IsInvertedChip(int32_t chip) {
  return g_InstrumentInfo.IsTolviModel() && (chip == 0 || chip == 2);
}

// Interleaving needs both the flag and a pair block; with the flag alone the step works on one
// chip. The later members are computed from interleaved_ and slices_, so those must stay declared
// before them: 80 slices give 20 major verniers, 160 give 40.
cOstrelCalStep::cOstrelCalStep(const sOstrelStepSetup& setup)
    : interleaved_(setup.interleaved != 0 && setup.pairBlock ? 1 : 0),
      inverted_(setup.inverted != 0 ? 1 : 0),
      slices_(interleaved_ ? kOstrelPairSlices : kOstrelCalSlices),
      groups_(interleaved_ ? 2 * kOstrelGainGroups : kOstrelGainGroups),
      chips_(interleaved_ ? 2 : 1),
      majors_(slices_ / ostrel_cal_step::kSlicesPerMajor),
      chip_(setup.chip),
      block_(setup.block),
      pairBlock_(setup.pairBlock) {}

// The caller must check Interleaved() to know which block type to cast the pointer to.
void* cOstrelCalStep::GetBlock() const {
  return interleaved_ ? static_cast<void*>(pairBlock_) : static_cast<void*>(block_);
}
// A step that is not interleaved needs a block in its setup, since this and the accessors below
// dereference it.
int32_t* cOstrelCalStep::GroupGains() const {
  return interleaved_ ? pairBlock_->groupGainDac : block_->groupGainDac;
}
// The one-chip block holds a single value here, so its address serves as an array of one and
// callers can index up to Chips() either way.
int32_t* cOstrelCalStep::ChipGains() const {
  return interleaved_ ? pairBlock_->chipGainDac : &block_->chipGainDac;
}
int32_t (*cOstrelCalStep::SlicePairs() const)[2] {
  return interleaved_ ? pairBlock_->sliceDac : block_->sliceDac;
}
sOstrelRadixRecord* cOstrelCalStep::RadixRecords() const {
  return interleaved_ ? pairBlock_->radix : block_->radix;
}
int32_t* cOstrelCalStep::MajorVernierValues() const {
  return interleaved_ ? pairBlock_->majorVernier : block_->majorVernier;
}
int32_t* cOstrelCalStep::MinorVernierValues() const {
  return interleaved_ ? pairBlock_->minorVernier : block_->minorVernier;
}
void cOstrelCalStep::SetRadixMode(int32_t mode) {
  (interleaved_ ? pairBlock_->twelveBitMode : block_->twelveBitMode) = mode;
}

cOstrelIF* cOstrelCalStep::Interface() const {
  return g_pOstrelMgr ? g_pOstrelMgr->GetInterface(chip_) : nullptr;
}
cOstrelCalMgr* cOstrelCalStep::Manager() const {
  return g_pOstrelMgr ? g_pOstrelMgr->GetCalMgr(chip_) : nullptr;
}

void cOstrelCalStep::ApplyCalData() {
  if (cOstrelCalMgr* m = Manager()) m->ApplyCalData(interleaved_);
}
void cOstrelCalStep::SetCalDefaults(int32_t full) {
  if (cOstrelCalMgr* m = Manager()) m->SetDefaults(interleaved_, full);
}
void cOstrelCalStep::SetInputMode(int32_t mode) {
  if (cOstrelIF* i = Interface()) i->SelectInput(mode);
}
// Without an interface the actual level reads as 0.0, so the caller's variable is never left
// unset.
void cOstrelCalStep::SetInputLevel(double volts, double* actual) {
  if (cOstrelIF* i = Interface())
    i->SetStimulus(volts, actual);
  else if (actual)
    *actual = 0.0;
}
double cOstrelCalStep::SetCalibratorRaw(double value) {
  cOstrelIF* i = Interface();
  return i ? i->SetCalibratorLevel(value) : 0.0;
}
void cOstrelCalStep::SetCalOffset(float offset) {
  if (cOstrelIF* i = Interface()) i->SetStimulusOffset(offset);
}
void cOstrelCalStep::SetCalGain(float gain) {
  if (cOstrelIF* i = Interface()) i->SetStimulusScale(gain);
}
void cOstrelCalStep::ResetCalEquation() {
  if (cOstrelIF* i = Interface()) i->ResetStimulus();
}
int32_t cOstrelCalStep::CenterOffset() {
  cOstrelIF* i = Interface();
  return i ? i->FindCenter() : kOstrelStepFailed;
}
int32_t cOstrelCalStep::Acquire(cOstrelAcqRec& rec, double start, double step) {
  cOstrelIF* i = Interface();
  return i ? i->Acquire(rec, start, step, interleaved_) : kOstrelStepFailed;
}
int32_t cOstrelCalStep::AcquireRamp(sOstrelRamp& ramp, double start, double step) {
  cOstrelIF* i = Interface();
  return i ? i->AcquireSliceTable(ramp, start, step, interleaved_) : kOstrelStepFailed;
}
int32_t cOstrelCalStep::AcquireRecord(cOstrelAcqRec& rec) {
  cOstrelIF* i = Interface();
  return i ? i->AcquireRaw(rec, interleaved_) : kOstrelStepFailed;
}
void cOstrelCalStep::SetCalFrontEnd() {
  if (cOstrelIF* i = Interface()) i->SettleScale();
}
void cOstrelCalStep::RouteTimingSignal() {
  if (cOstrelIF* i = Interface()) i->PrepareCenter();
}
void cOstrelCalStep::RestoreFrontEnd() {
  if (cOstrelIF* i = Interface()) i->RestoreOffset();
}
