// The root of every signal: its id, category, record parameters and the 35 attributes that
// describe a record independently of its samples (format, scales, geometry, units, kind, change
// bits, flags, label ...).
//
// Every attribute exists once per context: the record as shown in window 1 or window 2, as it
// arrives from the acquisition for each window, the stored and averaged records, the second axis
// of a versus signal, and the staging area that waveform files and transfers are read into. Each
// of the 12 slots of an attribute holds a shared, counted cell, so that several contexts of one
// signal, or one context of several signals, can see one value. A small index map turns context
// numbers into slots; the current window (-1) and its incoming context (10) are indirect, so
// code written for one window runs unchanged for the other.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <type_traits>

#include "core/signal_categories.h"
#include "core/time_stamp.h"
#include "core/units.h"
#include "signals/data_format.h"

// A handle on a shared, counted cell holding one value (owned by the cell). Copies share the
// cell; the value is deleted with the last handle. The count is atomic, because the cells of the
// acquired channels are shared between signals that several threads hold and release; the value
// itself is guarded by the settings bracket and the acquisition/analyzer hand-over like every
// other attribute. A handle without a value holds no cell of its own: most slots of most signals
// are never bound, and thousands of empty cells would take memory for nothing.
template <class T>
class cSharedValue {
 public:
  // A new cell holding `value`, count 1; null: a slot that is never bound (no cell).
  explicit cSharedValue(T* value = nullptr) : block_(value ? new Block{value, {1}} : Unbound()) {}
  cSharedValue(const cSharedValue& other) : block_(other.block_) {
    if (block_ != Unbound()) block_->count.fetch_add(1, std::memory_order_relaxed);
  }
  cSharedValue& operator=(const cSharedValue& other) {
    if (other.block_ == block_) return *this;
    if (other.block_ != Unbound()) other.block_->count.fetch_add(1, std::memory_order_relaxed);
    Release();
    block_ = other.block_;
    return *this;
  }
  ~cSharedValue() { Release(); }

  // The value, or null for an unbound cell.
  T* Get() const { return block_->value; }
  bool HasValue() const { return block_->value != nullptr; }
  // Whether both handles hold the same cell (never so for unbound handles).
  bool Shares(const cSharedValue& other) const { return block_ == other.block_ && block_ != Unbound(); }
  // The handles on the cell; 0 for an unbound handle.
  int32_t UseCount() const {
    return block_ == Unbound() ? 0 : block_->count.load(std::memory_order_acquire);
  }

 private:
  struct Block {
    T* value;
    std::atomic<int32_t> count;
  };
  // What every unbound handle points at: no value, never counted or freed.
  static Block* Unbound() { return &unbound_; }
  void Release() {
    if (block_ != Unbound() && block_->count.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      delete block_->value;
      delete block_;
    }
  }
  static inline Block unbound_{nullptr, {0}};
  Block* block_;
};

// A context number (-1 the current window, 0 window 1, 1 window 2, 2 stored record, 3 averaging,
// 5 versus axis, 8 and 9 incoming of windows 1 and 2, 10 incoming of the current window, 11
// staging).
struct sContext {
  int32_t n = 0;
  constexpr sContext() = default;
  constexpr sContext(int32_t value) : n(value) {}  // NOLINT: contexts are numbers
  constexpr int32_t Get() const { return n; }
  constexpr sContext& operator++() {
    ++n;
    return *this;
  }
  constexpr sContext operator+(sContext o) const { return sContext(n + o.n); }
  constexpr bool operator==(const sContext&) const = default;
};

constexpr int32_t kContextCurrent = -1;
constexpr int32_t kContextWindow1 = 0;
constexpr int32_t kContextWindow2 = 1;
constexpr int32_t kContextStored = 2;
constexpr int32_t kContextAveraging = 3;
constexpr int32_t kContextVersus = 5;
constexpr int32_t kContextIncoming1 = 8;
constexpr int32_t kContextIncoming2 = 9;
constexpr int32_t kContextIncomingCurrent = 10;
constexpr int32_t kContextStaging = 11;
constexpr int32_t kSlotCount = 12;

// Record kinds (the signal categories are in core/signal_categories.h).
constexpr int32_t kKindCount = 9;  // 0-8
// The waveform type name of a kind 0-8 ("" otherwise).
const char* KindName(int32_t kind);

// Bandwidth limits {maximum, minimum}; equal when both differ by at most 5e-9.
struct sFloatPair {
  float maximum = 0.0f;
  float minimum = 0.0f;
  bool operator==(const sFloatPair& o) const;
};

// The signal template a signal is built from (the words of the record, in order).
struct sSignalTemplate {
  uint32_t signalFlags = 0;        // 0
  float bandwidthMax = 0.0f;       // 1
  float bandwidthMin = 0.0f;       // 2
  int32_t verticalSettingB = 0;    // 3
  uint32_t filterFlags = 0;        // 4
  int32_t padCount = 0;            // 5
  int32_t operatorKind = 0;        // 6
  int32_t unused7 = 0;             // 7
  const char* sourceSerial = "";   // 8
  float verticalSettingC = 0.0f;   // 9
  int32_t lastIndex = 0;           // 10
  int32_t averagingCount = 0;      // 11
  const char* label = "";          // 12
  int32_t completionCount = 0;     // 13
  int32_t horizontalSettingB = 0;  // 14
  int32_t kind = 0;                // 15
  int32_t displayedLastIndex = 0;  // 16
  double referenceLevel = 0.0;     // 17-18
};

// One axis of the templates (the vertical one, or the horizontal one whose centre is the
// horizontal start, range the span, increment the sample interval and offset the sample origin).
struct sAxisTemplate {
  uint32_t changeBits = 0;
  double centre = 0.0;
  double range = 0.0;
  const sDataFormat* format = nullptr;
  double increment = 0.0;
  double offset = 0.0;
  int32_t exponent1 = 0;
  int32_t exponent2 = 0;
  sUnits units{};
};

// The 12 slots of one attribute.
template <class T>
struct cAttribute {
  cSharedValue<T> slots[kSlotCount];
};

// Builds (or rebuilds) the process-wide cells of the incoming horizontal geometry of windows 1
// and 2 that every signal of sharing mode 2 binds, from signal 0's templates. Called once by the
// signal manager before the first signal exists.
void BuildSharedHorizontalCells(const sSignalTemplate& signalTemplate, const sAxisTemplate& horizontal);

class cBaseSignal {
 public:
  static constexpr int32_t kRecordParamCount = 16;

  cBaseSignal(int32_t id, int32_t indexInCategory, int32_t category, const sSignalTemplate& signalTemplate,
              const sAxisTemplate& horizontal, const sAxisTemplate& vertical, int32_t sharingMode);
  cBaseSignal(const cBaseSignal&) = delete;
  // Copies the record stamp, the record parameters carried with a record, the counters and the
  // valid flag, then selects the source's current window. Cells are never re-bound.
  cBaseSignal& operator=(const cBaseSignal& other);

  virtual void SetKind(int32_t kind, sContext ctx) { SetKindValue(kind, ctx); }
  virtual void CopyKindFrom(const cBaseSignal& other, sContext ctx) { SetKindValue(other.GetKind(ctx), ctx); }
  virtual ~cBaseSignal() = 0;
  virtual void SetKindValue(int32_t kind, sContext ctx) { Write(kind_, kind, ctx); }

  // Contexts.
  int32_t GetCurrentContext() const { return map_[0]; }
  // Selects window 0 or 1 (context -1 and the incoming context 10 follow). False, and nothing
  // changed, for any other value.
  bool SetCurrentContext(int32_t window);
  // The slot of a context, or -1 for a number outside -1..11.
  int32_t SlotOfContext(sContext ctx) const {
    const int32_t c = ctx.n;
    return c >= -1 && c <= 11 ? map_[c + 1] : -1;
  }
  // Whether the attribute cell of the context holds a value (used by tests of the sharing).
  template <class T>
  const cSharedValue<T>* Cell(const cAttribute<T>& a, sContext ctx) const {
    const int32_t s = SlotOfContext(ctx);
    return s < 0 ? nullptr : &a.slots[s];
  }

  // Non-context members.
  int32_t GetId() const { return id_; }
  int32_t GetCategory() const { return category_; }
  int32_t GetIndexInCategory() const { return indexInCategory_; }
  const sTimeStamp& GetRecordStamp() const { return recordStamp_; }
  void SetRecordStamp(const sTimeStamp& s) { recordStamp_ = s; }
  const sFloatPair& GetRecordBandwidth() const { return recordBandwidth_; }
  void SetRecordBandwidth(const sFloatPair& p) { recordBandwidth_ = p; }
  int32_t GetAcquiredDataCount() const { return acquiredData_; }
  void SetAcquiredDataCount(int32_t n) { acquiredData_ = n; }
  int32_t GetAcquisitionCount() const { return acquisitionCount_; }
  void SetAcquisitionCount(int32_t n) { acquisitionCount_ = n; }
  int32_t GetValidFlag() const { return valid_; }
  void SetValidFlag(int32_t v) { valid_ = v; }
  // Record parameters 1-16 (parameter 14 holds one byte); 0 for other numbers.
  int32_t GetRecordParam(int32_t n) const { return n >= 1 && n <= kRecordParamCount ? params_[n - 1] : 0; }
  void SetRecordParam(int32_t n, int32_t v);
  int32_t GetRecordWord() const { return recordWord_; }
  void SetRecordWord(int32_t v) { recordWord_ = v; }
  bool RecordWordIs(int32_t v) const { return recordWord_ == v; }

  // Attribute access, one read and one write per attribute.
#define VANTOR_SIGNAL_ATTR(Type, Name, member)                                  \
  Type Get##Name(sContext ctx) const { return Read(member, ctx); }              \
  void Set##Name(Type value, sContext ctx) { Write(member, value, ctx); }
  VANTOR_SIGNAL_ATTR(int32_t, OperatorKind, operatorKind_)
  VANTOR_SIGNAL_ATTR(int32_t, SourceModel, sourceModel_)
  VANTOR_SIGNAL_ATTR(int32_t, VerticalSettingB, verticalSettingB_)
  VANTOR_SIGNAL_ATTR(uint32_t, SignalFlags, signalFlags_)
  VANTOR_SIGNAL_ATTR(float, VerticalSettingC, verticalSettingC_)
  VANTOR_SIGNAL_ATTR(sFloatPair, BandwidthLimits, bandwidthLimits_)
  VANTOR_SIGNAL_ATTR(int32_t, AveragingCount, averagingCount_)
  VANTOR_SIGNAL_ATTR(int32_t, CompletionCount, completionCount_)
  VANTOR_SIGNAL_ATTR(sUnits, VerticalUnits, verticalUnits_)
  VANTOR_SIGNAL_ATTR(const sDataFormat*, DataFormat, dataFormat_)
  VANTOR_SIGNAL_ATTR(uint32_t, VerticalChangeBits, verticalChangeBits_)
  VANTOR_SIGNAL_ATTR(double, VerticalRange, verticalRange_)
  VANTOR_SIGNAL_ATTR(double, VerticalCentre, verticalCentre_)
  VANTOR_SIGNAL_ATTR(double, ReferenceLevel, referenceLevel_)
  VANTOR_SIGNAL_ATTR(double, VerticalIncrement, verticalIncrement_)
  VANTOR_SIGNAL_ATTR(double, VerticalOffset, verticalOffset_)
  VANTOR_SIGNAL_ATTR(int32_t, VerticalExponent1, verticalExponent1_)
  VANTOR_SIGNAL_ATTR(int32_t, VerticalExponent2, verticalExponent2_)
  VANTOR_SIGNAL_ATTR(sUnits, HorizontalUnits, horizontalUnits_)
  VANTOR_SIGNAL_ATTR(const sDataFormat*, HorizontalDataFormat, horizontalDataFormat_)
  VANTOR_SIGNAL_ATTR(uint32_t, HorizontalChangeBits, horizontalChangeBits_)
  VANTOR_SIGNAL_ATTR(double, HorizontalSpan, horizontalSpan_)
  VANTOR_SIGNAL_ATTR(double, HorizontalStart, horizontalStart_)
  VANTOR_SIGNAL_ATTR(double, SampleInterval, sampleInterval_)
  VANTOR_SIGNAL_ATTR(double, SampleOrigin, sampleOrigin_)
  VANTOR_SIGNAL_ATTR(int32_t, HorizontalExponent1, horizontalExponent1_)
  VANTOR_SIGNAL_ATTR(int32_t, HorizontalExponent2, horizontalExponent2_)
  VANTOR_SIGNAL_ATTR(uint32_t, FilterFlags, filterFlags_)
  VANTOR_SIGNAL_ATTR(int32_t, PadCount, padCount_)
  VANTOR_SIGNAL_ATTR(int32_t, HorizontalSettingB, horizontalSettingB_)
  VANTOR_SIGNAL_ATTR(int32_t, LastIndex, lastIndex_)
  VANTOR_SIGNAL_ATTR(int32_t, DisplayedLastIndex, displayedLastIndex_)
  // The vertical offset of the serial-decode row drawn over the signal.
  VANTOR_SIGNAL_ATTR(float, SerialDecodeOffset, serialDecodeOffset_)
#undef VANTOR_SIGNAL_ATTR
  int32_t GetKind(sContext ctx) const { return Read(kind_, ctx); }
  // Texts: "" for an unbound context; assigning null stores "".
  const char* GetLabel(sContext ctx) const { return ReadText(label_, ctx); }
  void SetLabel(const char* text, sContext ctx) { Write(label_, std::string(text ? text : ""), ctx); }
  const char* GetSourceSerial(sContext ctx) const { return ReadText(sourceSerial_, ctx); }
  void SetSourceSerial(const char* text, sContext ctx) { Write(sourceSerial_, std::string(text ? text : ""), ctx); }

  // Extra forms of the bit attributes.
  bool TestSignalFlags(uint32_t mask, sContext ctx) const { return (GetSignalFlags(ctx) & mask) != 0; }
  void SetSignalFlagBits(uint32_t bits, sContext ctx) { SetSignalFlags(GetSignalFlags(ctx) | bits, ctx); }
  void ClearSignalFlagBits(uint32_t bits, sContext ctx) { SetSignalFlags(GetSignalFlags(ctx) & ~bits, ctx); }
  bool TestVerticalChangeBits(uint32_t mask, sContext ctx) const { return (GetVerticalChangeBits(ctx) & mask) != 0; }
  void SetVerticalChangeBitsOr(uint32_t bits, sContext ctx) {
    SetVerticalChangeBits(GetVerticalChangeBits(ctx) | bits, ctx);
  }
  bool TestFilterFlags(uint32_t mask, sContext ctx) const { return (GetFilterFlags(ctx) & mask) != 0; }
  void SetFilterFlagBits(uint32_t bits, sContext ctx) { SetFilterFlags(GetFilterFlags(ctx) | bits, ctx); }
  void ClearFilterFlagBits(uint32_t bits, sContext ctx) { SetFilterFlags(GetFilterFlags(ctx) & ~bits, ctx); }
  bool IsAveraged(sContext ctx) const { return GetAveragingCount(ctx) > 1; }

  // The time at the window's centre, and the window moved to centre on a time (its span kept).
  double GetTimeCenter(sContext ctx) const { return GetHorizontalStart(ctx) + GetHorizontalSpan(ctx) / 2; }
  void SetTimeCenter(double t, sContext ctx) { SetHorizontalStart(t - GetHorizontalSpan(ctx) / 2, ctx); }

  // Derived values.
  double IndexToX(double index, sContext ctx) const { return index * GetSampleInterval(ctx) + GetSampleOrigin(ctx); }
  double XToIndex(double x, sContext ctx) const { return (x - GetSampleOrigin(ctx)) / GetSampleInterval(ctx); }
  double RawToY(double raw, sContext ctx) const { return raw * GetVerticalIncrement(ctx) + GetVerticalOffset(ctx); }
  bool IsKind0Or2(sContext c) const { return GetKind(c) == 0 || GetKind(c) == 2; }
  bool IsKind1Or3(sContext c) const { return GetKind(c) == 1 || GetKind(c) == 3; }
  bool IsKind4(sContext c) const { return GetKind(c) == 4; }
  bool IsKind5Or6(sContext c) const { return GetKind(c) == 5 || GetKind(c) == 6; }
  bool IsKind5(sContext c) const { return GetKind(c) == 5; }
  bool IsKind7(sContext c) const { return GetKind(c) == 7; }
  bool IsKind8(sContext c) const { return GetKind(c) == 8; }
  // Signal flag 0x10 clear, or flag 0x8 set.
  bool IsFlagSetUsable(sContext c) const { return !TestSignalFlags(0x10, c) || TestSignalFlags(0x8, c); }

  // Copies of values between contexts and signals (into the destination's cells, so a shared
  // destination cell changes for every sharer).
  void CopyGeometry(const cBaseSignal& src, sContext srcCtx, sContext dstCtx);
  void CopyVerticalScale(const cBaseSignal& src, sContext srcCtx, sContext dstCtx);
  void CopyScaleAndGeometry(const cBaseSignal& src, sContext ctx);
  void CopyFilterFlags(const cBaseSignal& src, sContext ctx);
  void CopyFilterFlagsBetween(sContext from, sContext to);
  // Every attribute of the staging context into the current context.
  void ApplyStagedContext();

  // The attributes themselves, for code that looks at the sharing (tests, the display's inline
  // access).
  const cAttribute<double>& VerticalRangeCells() const { return verticalRange_; }
  const cAttribute<double>& HorizontalSpanCells() const { return horizontalSpan_; }
  const cAttribute<double>& SampleIntervalCells() const { return sampleInterval_; }
  const cAttribute<int32_t>& LastIndexCells() const { return lastIndex_; }
  const cAttribute<int32_t>& AveragingCountCells() const { return averagingCount_; }
  const cAttribute<int32_t>& KindCells() const { return kind_; }

 protected:
  template <class T>
  T Read(const cAttribute<T>& a, sContext ctx) const {
    const int32_t s = SlotOfContext(ctx);
    if (s < 0) return T{};
    const T* v = a.slots[s].Get();
    return v ? *v : T{};
  }
  template <class T>
  void Write(cAttribute<T>& a, const T& value, sContext ctx) {
    const int32_t s = SlotOfContext(ctx);
    if (s < 0) return;
    if (T* v = a.slots[s].Get()) *v = value;
  }
  const char* ReadText(const cAttribute<std::string>& a, sContext ctx) const {
    const int32_t s = SlotOfContext(ctx);
    const std::string* v = s < 0 ? nullptr : a.slots[s].Get();
    return v ? v->c_str() : "";
  }

 private:
  template <class T>
  void Bind(cAttribute<T>& a, const std::type_identity_t<T>& init, bool ownWindow2, bool processing,
            std::type_identity_t<cSharedValue<T>>* shared);

  int32_t id_;
  sTimeStamp recordStamp_;
  sFloatPair recordBandwidth_;  // set by the displayable signal
  int32_t acquiredData_ = 0;
  int32_t acquisitionCount_ = 0;
  int32_t valid_ = 1;
  int32_t sharingMode_;

  cAttribute<int32_t> operatorKind_;
  cAttribute<std::string> label_;
  cAttribute<int32_t> sourceModel_;
  cAttribute<int32_t> verticalSettingB_;
  cAttribute<uint32_t> signalFlags_;
  cAttribute<float> verticalSettingC_;
  cAttribute<sFloatPair> bandwidthLimits_;
  cAttribute<int32_t> averagingCount_;
  cAttribute<int32_t> completionCount_;

  int32_t category_;
  int32_t indexInCategory_;
  int32_t params_[kRecordParamCount] = {};
  int32_t recordWord_ = 4;

  cAttribute<std::string> sourceSerial_;
  cAttribute<sUnits> verticalUnits_;
  cAttribute<const sDataFormat*> dataFormat_;
  cAttribute<uint32_t> verticalChangeBits_;
  cAttribute<double> verticalRange_;
  cAttribute<double> verticalCentre_;
  cAttribute<double> referenceLevel_;
  cAttribute<double> verticalIncrement_;
  cAttribute<double> verticalOffset_;
  cAttribute<int32_t> verticalExponent1_;
  cAttribute<int32_t> verticalExponent2_;
  cAttribute<sUnits> horizontalUnits_;
  cAttribute<const sDataFormat*> horizontalDataFormat_;
  cAttribute<uint32_t> horizontalChangeBits_;
  cAttribute<double> horizontalSpan_;
  cAttribute<double> horizontalStart_;
  cAttribute<double> sampleInterval_;
  cAttribute<double> sampleOrigin_;
  cAttribute<int32_t> horizontalExponent1_;
  cAttribute<int32_t> horizontalExponent2_;
  cAttribute<int32_t> kind_;
  cAttribute<uint32_t> filterFlags_;
  cAttribute<int32_t> padCount_;
  cAttribute<int32_t> horizontalSettingB_;
  cAttribute<int32_t> lastIndex_;
  cAttribute<int32_t> displayedLastIndex_;
  cAttribute<float> serialDecodeOffset_;

  // Slot of contexts -1 .. 11 (entry c + 1).
  int32_t map_[13];
};

// The record stamp of a signal that never held a record: Friday 1 January 1999, 00:00:00.00.
constexpr sTimeStamp kInitialRecordStamp{0, 0, 0, 0, 1, 1, 39, 5};
