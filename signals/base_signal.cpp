/*
 * Gives each attribute of a signal its cells, then moves values between contexts by writing into
 * those cells. The constructor binds the slots once, from the templates and the sharing mode, and
 * fills the map that turns a context number into a slot. After that the copy routines go through
 * the getters and setters, so a write shows in every context or signal whose slot holds the same
 * cell. The shared horizontal cells are process-wide and should be built before the first signal
 * of sharing mode 2, because a signal keeps the cells it was bound to.
 */
#include "signals/base_signal.h"

#include <cmath>

#include "core/instrument_info.h"
#include "core/signal_set.h"

namespace {

// The process-wide cells of the incoming horizontal geometry, one per window, that every signal
// of sharing mode 2 binds: the acquisition writes a new record's geometry once and every
// acquired channel sees it.
struct sSharedHorizontalCells {
  // Each handle starts unbound; entry 0 becomes slot 8 (incoming of window 1) and entry 1 slot 9.
  cSharedValue<double> span[2];
  cSharedValue<double> start[2];
  cSharedValue<double> interval[2];
  cSharedValue<double> origin[2];
  cSharedValue<int32_t> exponent1[2];
  cSharedValue<int32_t> exponent2[2];
  cSharedValue<int32_t> padCount[2];
  cSharedValue<int32_t> settingB[2];
  cSharedValue<int32_t> lastIndex[2];
  cSharedValue<uint32_t> filterFlags[2];
};

// A function-local static is constructed at the first call, so signals created during static
// initialisation still find it ready.
sSharedHorizontalCells& SharedCells() {
  static sSharedHorizontalCells cells;
  return cells;
}

// Puts a new cell into the handle instead of writing through the old one. Signals already bound to
// the old cell keep it and no longer share with signals bound later.
template <class T>
void ReplaceCell(cSharedValue<T>& cell, const T& value) {
  cell = cSharedValue<T>(new T(value));
}

// The position is the kind number, so 4 gives VERSUS_WAV. Keep the order, and add a name whenever
// kKindCount grows: a missing entry would be a null pointer.
const char* const kKindNames[kKindCount] = {
    "ANALOG_IMPLX_WAV", "ANALOG_EXPLX_WAV", "DIGITAL_IMPLX_WAV", "DIGITAL_EXPLX_WAV", "VERSUS_WAV",
    "VERT_HIST_WAV",    "HORZ_HIST_WAV",    "DATABASE_WAV",      "SAMPLED_WAV"};

}  // namespace

const char* KindName(int32_t kind) { return kind >= 0 && kind < kKindCount ? kKindNames[kind] : ""; }

// The tolerance is absolute and the difference is taken in double. 1e-9 and 4e-9 compare equal,
// but from 0.0625 upwards neighbouring floats are already about 7.5e-9 apart, so there only
// identical values do. A NaN equals nothing, itself included.
bool sFloatPair::operator==(const sFloatPair& o) const {
  return std::fabs(static_cast<double>(maximum) - o.maximum) <= 5e-9 &&
         std::fabs(static_cast<double>(minimum) - o.minimum) <= 5e-9;
}

void BuildSharedHorizontalCells(const sSignalTemplate& st, const sAxisTemplate& h) {
  sSharedHorizontalCells& c = SharedCells();
  for (int w = 0; w < 2; ++w) {
    ReplaceCell(c.span[w], h.range);
    ReplaceCell(c.start[w], h.centre);
    ReplaceCell(c.interval[w], h.increment);
    ReplaceCell(c.origin[w], h.offset);
    ReplaceCell(c.exponent1[w], h.exponent1);
    ReplaceCell(c.exponent2[w], h.exponent2);
    ReplaceCell(c.padCount[w], st.padCount);
    ReplaceCell(c.settingB[w], st.horizontalSettingB);
    ReplaceCell(c.lastIndex[w], st.lastIndex);
    ReplaceCell(c.filterFlags[w], st.filterFlags);
  }
}

// T is deduced from the attribute alone; type_identity_t lets the initial value convert and lets
// nullptr stand for "no shared cells". Slots 6, 7 and 10 are not bound here: reading them gives
// T{} and writing them does nothing.
template <class T>
void cBaseSignal::Bind(cAttribute<T>& a, const std::type_identity_t<T>& init, bool ownWindow2, bool processing,
                       std::type_identity_t<cSharedValue<T>>* shared) {
  auto own = [&](int s) { a.slots[s] = cSharedValue<T>(new T(init)); };
  own(11);
  own(0);
  own(5);
  if (!ownWindow2) {
    // Windows 1 and 2 see one value.
    a.slots[1] = a.slots[0];
    // In sharing mode 0 slots 8 and 9 stay unbound, so incoming values written there are dropped.
    if (sharingMode_ != 0) {
      own(8);
      a.slots[9] = a.slots[8];
    }
  } else {
    own(1);
    if (sharingMode_ != 0) {
      if (shared != nullptr && sharingMode_ == 2) {
        // The cells are written in place, not replaced, so that earlier sharers stay connected. It
        // also means that each new signal of mode 2 resets the incoming values the others see to
        // its own template's.
        for (int w = 0; w < 2; ++w) {
          // A table that was never built gets its cells now, so no slot binds an empty cell.
          if (!shared[w].HasValue()) shared[w] = cSharedValue<T>(new T(init));
          else *shared[w].Get() = init;
        }
        a.slots[8] = shared[0];
        a.slots[9] = shared[1];
      } else {
        // Reached in the other non-zero modes, and in mode 2 for an attribute that was given no
        // shared cells.
        own(8);
        own(9);
      }
    }
  }
  // Slots 2 to 4 exist just for the attributes that ask for them; for the others the stored and
  // averaging contexts read as T{}.
  if (processing) {
    own(2);
    own(3);
    own(4);
  }
}

cBaseSignal::cBaseSignal(int32_t id, int32_t indexInCategory, int32_t category, const sSignalTemplate& st,
                         const sAxisTemplate& h, const sAxisTemplate& v, int32_t sharingMode)
    : id_(id),
      recordStamp_(kInitialRecordStamp),
      sharingMode_(sharingMode),
      category_(category),
      indexInCategory_(indexInCategory) {
  params_[10] = 1;  // parameter 11
  // Entry c + 1 holds context c, which leaves entry 0 for context -1. The mapping starts as the
  // identity; the two indirect entries are set at the end of the constructor.
  for (int32_t c = 0; c <= 11; ++c) map_[c + 1] = c;

  sSharedHorizontalCells* s = sharingMode_ == 2 ? &SharedCells() : nullptr;
  // Yields null outside mode 2, which makes Bind fall back to cells of the signal's own.
  auto sh = [&](auto& pair) { return s != nullptr ? pair : nullptr; };

  // A std::string must not be built from a null pointer, so a template without a text gives "".
  Bind(label_, std::string(st.label ? st.label : ""), false, false, nullptr);
  Bind(sourceSerial_, std::string(st.sourceSerial ? st.sourceSerial : ""), false, false, nullptr);
  Bind(operatorKind_, st.operatorKind, false, false, nullptr);
  Bind(sourceModel_, g_InstrumentInfo.GetModelId(), false, false, nullptr);
  Bind(verticalSettingB_, st.verticalSettingB, false, false, nullptr);
  Bind(signalFlags_, st.signalFlags, false, false, nullptr);
  Bind(verticalSettingC_, st.verticalSettingC, false, false, nullptr);
  Bind(bandwidthLimits_, sFloatPair{st.bandwidthMax, st.bandwidthMin}, false, false, nullptr);
  Bind(averagingCount_, st.averagingCount, false, true, nullptr);
  Bind(displayedLastIndex_, st.displayedLastIndex, false, false, nullptr);
  Bind(serialDecodeOffset_, 0.0f, false, false, nullptr);
  Bind(referenceLevel_, st.referenceLevel, false, false, nullptr);
  Bind(dataFormat_, v.format, false, false, nullptr);
  Bind(verticalUnits_, v.units, false, false, nullptr);
  Bind(verticalIncrement_, v.increment, false, true, nullptr);
  Bind(verticalOffset_, v.offset, false, true, nullptr);
  Bind(verticalRange_, v.range, false, false, nullptr);
  Bind(verticalCentre_, v.centre, false, false, nullptr);
  Bind(verticalExponent1_, v.exponent1, false, false, nullptr);
  Bind(verticalExponent2_, v.exponent2, false, false, nullptr);
  Bind(verticalChangeBits_, v.changeBits, false, false, nullptr);
  Bind(horizontalDataFormat_, h.format, false, false, nullptr);
  Bind(horizontalUnits_, h.units, false, false, nullptr);
  Bind(completionCount_, st.completionCount, false, true, nullptr);
  // Separate for each window but not shared even in mode 2, so changing one signal's bits leaves
  // the other channels' bits alone.
  Bind(horizontalChangeBits_, h.changeBits, true, false, nullptr);
  Bind(horizontalSpan_, h.range, true, false, sh(SharedCells().span));
  Bind(horizontalStart_, h.centre, true, false, sh(SharedCells().start));
  Bind(sampleInterval_, h.increment, true, true, sh(SharedCells().interval));
  Bind(sampleOrigin_, h.offset, true, true, sh(SharedCells().origin));
  Bind(horizontalExponent1_, h.exponent1, true, true, sh(SharedCells().exponent1));
  Bind(horizontalExponent2_, h.exponent2, true, true, sh(SharedCells().exponent2));
  Bind(kind_, st.kind, false, false, nullptr);
  Bind(padCount_, st.padCount, true, true, sh(SharedCells().padCount));
  Bind(horizontalSettingB_, st.horizontalSettingB, true, true, sh(SharedCells().settingB));
  Bind(lastIndex_, st.lastIndex, true, true, sh(SharedCells().lastIndex));
  Bind(filterFlags_, st.filterFlags, true, true, sh(SharedCells().filterFlags));

  map_[0] = 0;                  // context -1: window 1
  map_[kContextIncomingCurrent + 1] = kContextIncoming1;
}

// The destructor is pure virtual but still needs a body, because each derived destructor calls it.
cBaseSignal::~cBaseSignal() = default;

cBaseSignal& cBaseSignal::operator=(const cBaseSignal& o) {
  if (&o == this) return *this;
  recordStamp_ = o.recordStamp_;
  // Parameters 4, 6, 7, 8, 11 and 13 keep the destination's values.
  for (int32_t n : {1, 2, 3, 5, 9, 10, 12, 14, 15, 16}) params_[n - 1] = o.params_[n - 1];
  recordWord_ = o.recordWord_;
  acquiredData_ = o.acquiredData_;
  acquisitionCount_ = o.acquisitionCount_;
  valid_ = o.valid_;
  SetCurrentContext(o.GetCurrentContext());
  return *this;
}

// Both indirect entries must move together: window 1 maps context -1 to slot 1 and context 10 to
// slot 9. Otherwise code using the current window would take its incoming record from the other
// one.
bool cBaseSignal::SetCurrentContext(int32_t window) {
  if (window != 0 && window != 1) return false;
  map_[0] = window;
  map_[kContextIncomingCurrent + 1] = window + kContextIncoming1;
  return true;
}

void cBaseSignal::SetRecordParam(int32_t n, int32_t v) {
  if (n < 1 || n > kRecordParamCount) return;
  // Parameter 14 keeps the low byte only: 300 is stored as 44 and -1 as 255.
  params_[n - 1] = n == 14 ? static_cast<int32_t>(static_cast<uint8_t>(v)) : v;
}

// An unbound source slot reads as zero and that zero is written, so the source context should be
// one its signal has bound. A zero sample interval would make XToIndex divide by zero.
void cBaseSignal::CopyGeometry(const cBaseSignal& src, sContext sc, sContext dc) {
  SetCompletionCount(src.GetCompletionCount(sc), dc);
  // The colour-grade database keeps its own record length whatever its sources hold.
  if (id_ != kDatabaseSignal) SetLastIndex(src.GetLastIndex(sc), dc);
  SetPadCount(src.GetPadCount(sc), dc);
  SetFilterFlags(src.GetFilterFlags(sc), dc);
  SetHorizontalSettingB(src.GetHorizontalSettingB(sc), dc);
  SetSampleInterval(src.GetSampleInterval(sc), dc);
  SetSampleOrigin(src.GetSampleOrigin(sc), dc);
  SetHorizontalExponent1(src.GetHorizontalExponent1(sc), dc);
  SetHorizontalExponent2(src.GetHorizontalExponent2(sc), dc);
}

// These two values are all RawToY needs: with increment 0.02 and offset -1, raw 100 gives 1. Range
// and centre stay as they were.
void cBaseSignal::CopyVerticalScale(const cBaseSignal& src, sContext sc, sContext dc) {
  SetVerticalIncrement(src.GetVerticalIncrement(sc), dc);
  SetVerticalOffset(src.GetVerticalOffset(sc), dc);
}

// The context number is resolved by each signal's own map, so with -1 the two may use different
// windows.
void cBaseSignal::CopyScaleAndGeometry(const cBaseSignal& src, sContext ctx) {
  CopyVerticalScale(src, ctx, ctx);
  CopyGeometry(src, ctx, ctx);
}

void cBaseSignal::CopyFilterFlags(const cBaseSignal& src, sContext ctx) { SetFilterFlags(src.GetFilterFlags(ctx), ctx); }

void cBaseSignal::CopyFilterFlagsBetween(sContext from, sContext to) { SetFilterFlags(GetFilterFlags(from), to); }

// Values are copied, so the staging cells can be refilled afterwards without touching the record
// shown. Attributes with one cell for both windows change in both; the horizontal geometry changes
// in the current window only. The serial-decode offset is not copied.
void cBaseSignal::ApplyStagedContext() {
  const sContext s = kContextStaging;
  const sContext c = kContextCurrent;
  SetOperatorKind(GetOperatorKind(s), c);
  SetCompletionCount(GetCompletionCount(s), c);
  SetDataFormat(GetDataFormat(s), c);
  SetVerticalUnits(GetVerticalUnits(s), c);
  SetVerticalIncrement(GetVerticalIncrement(s), c);
  SetVerticalOffset(GetVerticalOffset(s), c);
  SetVerticalRange(GetVerticalRange(s), c);
  SetVerticalCentre(GetVerticalCentre(s), c);
  SetReferenceLevel(GetReferenceLevel(s), c);
  SetVerticalExponent1(GetVerticalExponent1(s), c);
  SetVerticalExponent2(GetVerticalExponent2(s), c);
  SetVerticalChangeBits(GetVerticalChangeBits(s), c);
  SetHorizontalDataFormat(GetHorizontalDataFormat(s), c);
  SetHorizontalUnits(GetHorizontalUnits(s), c);
  // SetKind is virtual, so a derived signal's override runs here, before the geometry below has
  // been copied.
  SetKind(GetKind(s), c);
  SetPadCount(GetPadCount(s), c);
  SetHorizontalSettingB(GetHorizontalSettingB(s), c);
  // The same exception as in CopyGeometry; the displayed last index is still taken over.
  if (id_ != kDatabaseSignal) SetLastIndex(GetLastIndex(s), c);
  SetDisplayedLastIndex(GetDisplayedLastIndex(s), c);
  SetHorizontalSpan(GetHorizontalSpan(s), c);
  SetHorizontalStart(GetHorizontalStart(s), c);
  SetHorizontalChangeBits(GetHorizontalChangeBits(s), c);
  SetSampleInterval(GetSampleInterval(s), c);
  SetSampleOrigin(GetSampleOrigin(s), c);
  SetHorizontalExponent1(GetHorizontalExponent1(s), c);
  SetHorizontalExponent2(GetHorizontalExponent2(s), c);
  SetFilterFlags(GetFilterFlags(s), c);
  SetSourceModel(GetSourceModel(s), c);
  SetVerticalSettingB(GetVerticalSettingB(s), c);
  SetVerticalSettingC(GetVerticalSettingC(s), c);
  SetBandwidthLimits(GetBandwidthLimits(s), c);
  SetAveragingCount(GetAveragingCount(s), c);
  SetLabel(GetLabel(s), c);
  SetSourceSerial(GetSourceSerial(s), c);
  SetSignalFlags(GetSignalFlags(s), c);
}
