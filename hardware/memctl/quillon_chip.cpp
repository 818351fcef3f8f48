/*
 * Ties the processing blocks of one chip to a single register map and runs them as a unit for
 * reset, copy, port-mode change and validation. The blocks hold pointers to the chip's kind and
 * portMode, so a change to either reaches them at once, and the order in which these two are set
 * relative to block calls matters. Validation goes block by block and stops at the first failure.
 */
#include "hardware/memctl/quillon_chip.h"

#include "hardware/memctl/quillon_hw_vars.h"
#include "hardware/memctl/quillon_regs.h"
#include "hardware/memctl/quillon_types.h"

// Blocks receive addresses of members of this object, so the chip must stay where it was built.
cQuillonChip::cQuillonChip(int32_t s, int32_t k, cQuillonHwVars* v, cQuillonHwObjs* r,
                           cQuillonTimer* t)
    : slot(s),
      kind(k),
      configuredKind(k),
      master(v->IsMaster(s)),
      familyValue(v->SlotValue(s)),
      controlDefault(static_cast<uint8_t>(v->SystemCode())),
      vars(v),
      regs(r),
      timer(t),
      regCtl(v, &kind, &portMode, *r),
      compressor(v, &kind, &portMode, *r),
      recon(&kind, *r),
      acqMem(v, &kind, &portMode, &master, *r),
      reducer(v, &kind, &portMode, &acqMem, &compressor, &recon, *r),
      linCor(v, &kind, *r),
      filter(&kind, *r),
      gos(*r),
      minMax(*r),
      acqCtl(v, *r),
      slice(v, &kind, &master, familyValue, t, *r),
      timerBlock(v, &kind, &compressor, *r),
      activity(v, &kind, *r) {}

cQuillonChip& cQuillonChip::operator=(const cQuillonChip& other) {
  if (&other != this) CopyFrom(other, 2);
  return *this;
}

bool cQuillonChip::IsTwoChannel() const { return IsTwoChannelSetup(kind, portMode); }
bool cQuillonChip::IsDigital() const { return kind == kQuillonDigital; }

// The port mode is cleared first because the compressor's mode reset and IsTwoChannel() read it.
// The slice block is not touched here.
void cQuillonChip::ResetBlocks() {
  portMode = 0;
  acqMem.chipControl->Write(controlDefault);
  acqMem.Reset();
  acqCtl.Reset();
  timerBlock.Reset();
  regCtl.Reset();
  compressor.ResetForMode();
  reducer.LoadFromConfig();
  reducer.Reset();
  reducer.SetOutputMode(IsTwoChannel() ? 1 : 0);
  linCor.Reset();
  filter.Reset();
  recon.Reset();
  gos.Reset();
  minMax.Reset();
  activity.Reset();
}

// The kind is taken over first, for every selector, since blocks consult it while copying. The
// slice block belongs to no selector.
void cQuillonChip::CopyFrom(const cQuillonChip& o, int32_t selector) {
  if (&o == this) return;
  kind = o.kind;
  switch (selector) {
    case 0:
      regCtl.CopyFrom(o.regCtl);
      compressor.CopyFrom(o.compressor);
      portMode = o.portMode;
      timerBlock.CopyFrom(o.timerBlock);
      acqMem.CopyFrom(o.acqMem);
      activity.CopyFrom(o.activity);
      acqCtl.CopyFrom(o.acqCtl);
      break;
    case 1:
      reducer.CopyFrom(o.reducer);
      linCor.CopyFrom(o.linCor);
      filter.CopyFrom(o.filter);
      recon.CopyFrom(o.recon);
      gos.CopyFrom(o.gos);
      minMax.CopyFrom(o.minMax);
      portMode = o.portMode;
      acqMem.CopyFrom(o.acqMem);
      break;
    case 2:
      regCtl.CopyFrom(o.regCtl);
      compressor.CopyFrom(o.compressor);
      reducer.CopyFrom(o.reducer);
      linCor.CopyFrom(o.linCor);
      filter.CopyFrom(o.filter);
      recon.CopyFrom(o.recon);
      gos.CopyFrom(o.gos);
      minMax.CopyFrom(o.minMax);
      portMode = o.portMode;
      timerBlock.CopyFrom(o.timerBlock);
      acqMem.CopyFrom(o.acqMem);
      activity.CopyFrom(o.activity);
      acqCtl.CopyFrom(o.acqCtl);
      break;
    default:
      break;
  }
}

// A non-zero mode can be set only from mode 0, so ResetBlocks or a copy has to bring the chip back
// before another is chosen. Mode 1 gives enable 0, other non-zero modes give 1.
bool cQuillonChip::SetPortMode(int32_t mode) {
  if (kind != kQuillonTwoChannel || portMode != 0) return false;
  if (mode == 0) return true;
  portMode = mode;
  const int32_t enable = mode == 1 ? 0 : 1;
  compressor.SetChannelEnable(enable);
  reducer.SetOutputMode(enable);
  regs->SetTwoChannel(slot, enable);
  regCtl.UpdatePortSelect();
  return true;
}

int32_t cQuillonChip::ClearAcqControls(int32_t flag) {
  reducer.Reset();
  linCor.passThru->Write(1);
  if (!IsDigital()) linCor.optionB->Write(flag ? 1 : 0);
  linCor.minMaxPassThru->Write(1);
  filter.passThru->Write(1);
  recon.passThru->Write(1);
  gos.passThru->Write(1);
  return 0;
}

// The data type is asked of the reducer only after its own check has passed, as both pass-thru
// checks depend on it.
bool cQuillonChip::ValidateConfig(char* text) const {
  if (!reducer.Validate(text)) return false;
  if (!linCor.Validate(text)) return false;
  if (!acqMem.CheckReadSegment(text)) return false;
  const int32_t type = reducer.EffectiveDataType();
  if (!filter.Check(type, text)) return false;
  return recon.Check(type, text);
}

bool cQuillonChip::ValidateAll(char* text) const {
  if (!compressor.Validate(text)) return false;
  if (!acqMem.CheckWriteSegment(text)) return false;
  return ValidateConfig(text);
}

// An active reconstruction adds 6 and an active filter 4: both give 10, the filter alone 4, both
// bypassed 0.
int32_t cQuillonChip::GetFilterDelay() const {
  return (recon.passThru->GetValue() ? 0 : 6) + (filter.passThru->GetValue() ? 0 : 4);
}

// Block defaults depend on the kind, so a changed kind needs a full reset; an unchanged one keeps
// the present configuration.
void cQuillonChip::RestoreConfiguredKind() {
  if (kind == configuredKind) return;
  kind = configuredKind;
  ResetBlocks();
}

// Uses the compressor's plain Reset, which leaves the channel enable and second-set latches as
// they are.
void cQuillonChip::ResetCompressorAndTimer() {
  regCtl.grayPassThru->Write(1);
  compressor.Reset();
  timerBlock.ClearCounters();
}
