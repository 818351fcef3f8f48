#include "math/function_routines.h"

#include <algorithm>
#include <cmath>

#include "core/step_sequences.h"
#include "core/units.h"
#include "math/derived_defs.h"
#include "math/function_builders.h"
#include "math/math_signals.h"
#include "math/operator_kinds.h"
#include "signals/data_format.h"
#include "signals/scope_signal.h"
#include "signals/signal_buffer_mgr.h"
#include "signals/signal_mgr.h"

namespace {

cScopeSignal* Sig(int32_t id) { return MathSignal(id); }
cScopeSignal* Output(const sDerivedDef& d) { return DerivedOutput(d); }

int32_t LeaveWithoutData(sDerivedDef& d) {
  if (cScopeSignal* f = Output(d)) f->SetAcquiredDataCount(0);
  return 0;
}

// Top and bottom codes of a signal's format.
struct sCodeRange {
  double top, bottom;
};
sCodeRange CodeRange(const cScopeSignal& s) {
  const sDataFormat* fmt = s.GetDataFormat(kContextCurrent);
  if (fmt == nullptr) fmt = FormatDescriptorForType(kFormatSigned16);
  const int32_t bytes = SampleBytes(fmt);
  const double top = bytes == 1 ? 127.0 : bytes == 4 ? 2147483647.0 : 32767.0;
  const double bottom = bytes == 1 ? -128.0 : bytes == 4 ? -2147483648.0 : -32768.0;
  return {top, bottom};
}

}  // namespace

// The routines whose computation is not here yet leave their function without data.
#define VANTOR_PENDING_ROUTINES(X)                                                          \
  X(AccumulateDatabase) X(AccumulateVertHistogram) X(AccumulateHorzHistogram)               \
  X(AccumulateMeasHistogram) X(FftMagnitudeSource) X(FftConstant) X(FftPhaseSource)         \
  X(ReserveFftBuffers) X(ReleaseFftBuffers)                                                 \
  X(BuildBusFromChannels) X(MagnifySource) X(ConstantWaveform) X(InvertByMultiply)          \
  X(AddSubConstant) X(AddSubConstants) X(SubtractFromConstant) X(MulDivSources)             \
  X(MulDivConstant) X(MulDivConstants) X(DivideConstantBySource) X(VersusSources)           \
  X(VersusSourceConstant) X(VersusConstantSource) X(VersusConstants) X(IntegrateSource)     \
  X(IntegrateConstant) X(DifferentiateSource) X(DifferentiateConstant) X(MinMaxSource)      \
  X(MinMaxConstant) X(AverageSource) X(MeasurementTrend) X(SmoothSource)                    \
  X(BuildDigitalMarkers) X(RecoverClock) X(LowPassFilterSource) X(HighPassFilterSource)     \
  X(AbsoluteValueSource) X(PathTransform) X(SliceTransform)

#define VANTOR_DEFINE_ROUTINE(name) \
  int32_t name(sDerivedDef& d) { return LeaveWithoutData(d); }
VANTOR_PENDING_ROUTINES(VANTOR_DEFINE_ROUTINE)
#undef VANTOR_DEFINE_ROUTINE

int32_t AddSubSources(sDerivedDef& d) {
  cScopeSignal* f = Output(d);
  cScopeSignal* a = Sig(d.sources[0]);
  cScopeSignal* b = Sig(d.sources[1]);
  if (f == nullptr || a == nullptr || b == nullptr) return LeaveWithoutData(d);
  constexpr sContext cur = kContextCurrent;
  const int32_t op = d.operatorKind == kKindSubtract     ? 1
                     : d.operatorKind == kKindCommonMode ? 2
                                                         : 0;
  int32_t rescaled = 0;
  const uint32_t vA = d.verticalChange[d.sources[0]], vB = d.verticalChange[d.sources[1]];
  const bool vertical = ((vA | vB) & 0x2u) || (d.scaleFlags & 0x2u) || d.isNew;
  const sCodeRange ra = CodeRange(*a), rb = CodeRange(*b);
  const double incA = a->GetVerticalIncrement(cur), offA = a->GetVerticalOffset(cur);
  const double incB = b->GetVerticalIncrement(cur), offB = b->GetVerticalOffset(cur);
  const double topA = ra.top * incA + offA, topB = rb.top * incB + offB;
  const double bottomB = rb.bottom * incB + offB;
  double span = (ra.top - ra.bottom) * incA + (rb.top - rb.bottom) * incB;
  if (op == 2) span /= 2.0;
  if (vertical) {
    const bool peak = a->GetOperatorKind(cur) == 1 || b->GetOperatorKind(cur) == 1;
    f->SetOperatorKind(peak ? 1 : d.operatorKind, cur);
    f->SetKind(peak ? 8 : 0, cur);
    f->SetVerticalFormat(kFormatSigned16);
    const sCodeRange rf = CodeRange(*f);
    const double incF = span / (rf.top - rf.bottom);
    const double hi = op == 0 ? topA + topB : op == 1 ? topA - bottomB : (topA + topB) / 2.0;
    const double offF = hi - rf.top * incF;
    f->SetVerticalIncrement(incF, cur);
    f->SetVerticalOffset(offF, cur);
    sArithParams& p = d.arith;
    p = sArithParams();
    if (op == 0) {
      p.c0 = static_cast<float>((offA + offB - offF) / incF);
      p.c1 = static_cast<float>(incA / incF);
      p.c2 = static_cast<float>(incB / incF);
    } else if (op == 1) {
      p.c0 = static_cast<float>((offA - offB - offF) / incF);
      p.c1 = static_cast<float>(incA / incF);
      p.c2 = static_cast<float>(-incB / incF);
    } else {
      p.c0 = static_cast<float>(((offA + offB) / 2.0 - offF) / incF);
      p.c1 = static_cast<float>(incA / (2.0 * incF));
      p.c2 = static_cast<float>(incB / (2.0 * incF));
    }
    f->SetAcquiredDataCount(0);
    f->SetVerticalChangeBitsOr(0x2, cur);
    d.transform = nullptr;
    rescaled = 1;
  }
  if (((vA | vB) & 0x4u) || d.isNew) {
    const sUnits ua = a->GetVerticalUnits(cur);
    f->SetVerticalUnits(UnitsEqual(ua, b->GetVerticalUnits(cur)) ? ua : kUnknownUnits, cur);
    f->SetVerticalChangeBitsOr(0x4, cur);
  }
  if (d.scaleFlags & (0x2u | 0x8u)) {
    const sCodeRange rf = CodeRange(*f);
    const double incF = f->GetVerticalIncrement(cur), offF = f->GetVerticalOffset(cur);
    f->SetVerticalRange(8.0 * SnapTo125(0.6 * span / 8.0, kSnapNearest), cur);
    const int32_t middle =
        static_cast<int32_t>((rf.top - rf.bottom)) / 2 + static_cast<int32_t>(rf.bottom);
    f->SetVerticalCentre(middle * incF + offF, cur);
  }
  if (d.isNew) f->SetAveragingCount(1, cur);
  d.scaleFlags &= ~0x2u;
  f->SetValidFlag(a->GetValidFlag() != 0 && b->GetValidFlag() != 0);
  return BuildTwoSourceFunction(d) | rescaled;
}
