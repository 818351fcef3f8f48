/*
 * Passes one input's correction table to its memory-controller chip and its scaling to its signal.
 * A missing manager, chip or signal makes the calls do nothing. The offset is worked out from the
 * increment the signal already holds, so a new increment has to be set before the offset.
 */
#include "families/velmar/hs_channel_outputs.h"

#include "core/number_format.h"
#include "hardware/memctl/quillon_chip.h"
#include "hardware/memctl/quillon_mgr.h"
#include "signals/scope_signal.h"
#include "signals/signal_mgr.h"

namespace Velmar {

// With centre 0, increment 0.001 and dither 2 the result is 1.008 - 0.0154921875 = 0.9925078125.
double VerticalOffsetOf(double centre, double increment, int32_t dither) {
  return centre + kCorrectionBias * increment - kDitherBiasPerStep * increment * dither;
}

void WriteHsCorrectionTable(int32_t channel, const int16_t* table, int32_t n) {
  cQuillonChip* chip = g_pQuillonMgr ? g_pQuillonMgr->GetChipForSource(channel) : nullptr;
  if (!chip || !table || n <= 0) return;
  // The cast keeps the bit pattern of negative entries: -1008 is written as 64528.
  for (cHwRamNoRd<uint16_t>* ram : chip->linCor.ram)
    if (ram)
      for (int32_t i = 0; i < n; ++i)
        ram->Fill(static_cast<uint32_t>(i), static_cast<uint16_t>(table[i]), 1);
}

void SetHsSignalIncrement(int32_t channel, double voltsPerCode) {
  if (!g_pSignalMgr) return;
  if (cScopeSignal* s = g_pSignalMgr->Signal(channel)) {
    s->SetVerticalIncrement(voltsPerCode, kContextIncomingCurrent);
    // A zero or negative increment has no decade, so the exponent falls back to 0.
    const int32_t exponent = voltsPerCode > 0 ? GetDecadeExponent(voltsPerCode) : 0;
    s->SetVerticalExponent1(exponent, kContextIncomingCurrent);
    s->SetVerticalExponent2(exponent, kContextIncomingCurrent);
  }
}

void SetHsSignalOffset(int32_t channel, int32_t dither) {
  if (!g_pSignalMgr) return;
  if (cScopeSignal* s = g_pSignalMgr->Signal(channel)) {
    const int32_t in = kContextIncomingCurrent;
    s->SetVerticalOffset(VerticalOffsetOf(s->GetVerticalCentre(in), s->GetVerticalIncrement(in),
                                          dither),
                         in);
  }
}

}  // namespace Velmar
