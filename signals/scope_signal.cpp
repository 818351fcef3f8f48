/*
 * Carries a signal from an incoming record to the screen and to a stored waveform. AcceptNewRecord
 * and TakeDisplayAttributes move values from the incoming contexts to the current and window
 * contexts and leave change bits behind; Analyze reads those bits, updates the shown windows,
 * measures, runs dependent functions, draws and then clears them. Samples live in a buffer manager
 * inside a counted holder, which several signals can share. The current context tells much of this
 * code which window it works on, so the window loops set it for each pass and restore it
 * afterwards. The header and check-word functions turn the same state into a block that can be
 * written, verified and applied again.
 */
#include "signals/scope_signal.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "core/busy_notice.h"
#include "core/instrument_info.h"
#include "core/number_format.h"
#include "core/signal_set.h"
#include "core/source_names.h"
#include "core/units.h"
#include "signals/acq_record_words.h"
#include "signals/base_filter.h"
#include "signals/display_settings.h"
#include "signals/function_readout.h"
#include "signals/math_neighbours.h"
#include "signals/measurement_neighbours.h"
#include "signals/measurement_state.h"
#include "signals/operator_kinds.h"
#include "signals/record_geometry.h"
#include "signals/signal_analysis_record.h"
#include "signals/signal_buffer_mgr.h"
#include "signals/signal_display.h"
#include "signals/signal_mgr.h"
#include "signals/signal_settings_neighbours.h"
#include "signals/waveform_window_neighbours.h"
#include "signals/window_sig.h"

// ---- buffer holder ----

cBufferHolder::~cBufferHolder() { delete mgr_; }

// fetch_sub returns the count before the subtraction, so the caller that sees 1 gave up the last
// use and deletes the holder, and with it the manager. The acquire-release order makes what other
// threads did before their own Release visible to that delete.
void cBufferHolder::Release() {
  if (count_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

// ---- header checks ----

namespace {

// Unit numbers must lie in 0 to kUnitCount - 1, and powers in -9 to 9 with both ends allowed.
bool UnitsKnown(const sUnits& u) {
  auto unitOk = [](int32_t n) { return n >= 0 && n < kUnitCount; };
  auto powerOk = [](int32_t p) { return p >= -9 && p <= 9; };
  return unitOk(u.firstUnit) && unitOk(u.secondUnit) && powerOk(u.firstPower) && powerOk(u.secondPower);
}

// -1 passes because these fields hold last indices, and a record without points has last index -1,
// as CopyData stores it.
bool CountOk(int32_t n) { return n >= -1 && n <= kMaxHeaderPoints; }

bool FormatOk(int32_t code) { return code >= 0 && code <= 3; }

}  // namespace

// Returns the error of the first test that fails and changes nothing. ApplyWfmHeader calls it
// before its first setter, so a rejected header leaves the signal as it was.
eWfmHeaderError ValidateWfmHeader(const sWfmHeaderBlock& h) {
  if (h.kind < 0 || h.kind >= kKindCount) return kWfmHeaderBadKind;
  if (h.windowIndex != 0 && h.windowIndex != 1) return kWfmHeaderBadWindow;
  if (!UnitsKnown(h.verticalUnits) || !UnitsKnown(h.horizontal[0].units) || !UnitsKnown(h.horizontal[1].units))
    return kWfmHeaderBadUnits;
  if (!CountOk(h.verticalCount) || !CountOk(h.horizontal[0].pointCount) || !CountOk(h.horizontal[1].pointCount) ||
      !CountOk(h.completionCount) || !CountOk(h.displayedLastIndex) || h.averagingCount < 0)
    return kWfmHeaderBadCount;
  if (!FormatOk(h.verticalFormat) || !FormatOk(h.horizontal[0].formatCode) || !FormatOk(h.horizontal[1].formatCode))
    return kWfmHeaderBadFormat;
  // NaN passes ordinary range comparisons unnoticed and infinity spreads through later arithmetic,
  // so each floating-point field is tested for being finite.
  const double values[] = {h.verticalRange,        h.verticalCentre,        h.verticalIncrement,
                           h.verticalOffset,       h.horizontal[0].span,    h.horizontal[0].start,
                           h.horizontal[0].interval, h.horizontal[0].firstX, h.horizontal[1].span,
                           h.horizontal[1].start,  h.horizontal[1].interval, h.horizontal[1].firstX,
                           h.verticalSettingC,     h.bandwidthMax,          h.bandwidthMin};
  for (double v : values)
    if (!std::isfinite(v)) return kWfmHeaderBadValue;
  return kWfmHeaderOk;
}

// ---- cScopeSignal ----

cScopeSignal::cScopeSignal(int32_t id, int32_t indexInCategory, int32_t category, const sSignalTemplate& st,
                           const sAxisTemplate& h, const sAxisTemplate& v, int32_t sharingMode, cBaseFilter* filter)
    : cBaseSignal(id, indexInCategory, category, st, h, v, sharingMode),
      holder_(new cBufferHolder(nullptr)),
      filter_(filter != nullptr ? filter : &g_NullFilter) {
  SetRecordBandwidth(sFloatPair{0.0f, 0.0f});
  // filter_ cannot be null here: the initialiser puts g_NullFilter in place of a null argument.
  // That is why neither this call nor the Apply in PrepareWindows tests it.
  filter_->Init();
}

cScopeSignal::~cScopeSignal() {
  // The display and the window states go before the buffer manager is let go.
  display_.reset();
  for (std::unique_ptr<cWindowSig>& w : windows_) w.reset();
  // Gives up this signal's use instead of deleting: a holder passed through ShareBufferMgr may
  // still serve another signal, and the manager goes with its last user.
  holder_->Release();
  holder_ = nullptr;
}

// Assigns the base part alone. Holder, windows, display and filter stay this signal's own, which
// is why CopyData still has to copy the samples after an assignment.
cScopeSignal& cScopeSignal::operator=(const cScopeSignal& other) {
  cBaseSignal::operator=(other);
  return *this;
}

// Stores the kind first and then has the existing windows choose their strategies again, so the
// choice is made with the new kind in place. Setting the kind through SetKindValue alone would
// leave the windows on their earlier strategies.
void cScopeSignal::SetKind(int32_t kind, sContext ctx) {
  SetKindValue(kind, ctx);
  for (const std::unique_ptr<cWindowSig>& w : windows_)
    if (w) w->SelectStrategies();
}

void cScopeSignal::CopyKindFrom(const cBaseSignal& other, sContext ctx) {
  SetKindValue(other.GetKind(ctx), ctx);
  for (const std::unique_ptr<cWindowSig>& w : windows_)
    if (w) w->SelectStrategies();
}

// Takes over one use of the given holder and releases the one it replaces. A caller passes either
// a holder it has just made or one on which it has called AddUser. Passing the present holder does
// nothing, so such a call must not add a use beforehand. The new pointer is stored before the old
// holder is released, so holder_ does not point at a deleted object in between.
void cScopeSignal::ReplaceHolder(cBufferHolder* holder) {
  if (holder == holder_) return;
  cBufferHolder* old = holder_;
  holder_ = holder;
  if (old) old->Release();
}

void cScopeSignal::AdoptNewBufferMgr(cSignalBufferMgr* mgr) { ReplaceHolder(new cBufferHolder(mgr)); }

// Null while the holder has no manager, which is the state the constructor leaves; callers have to
// test the result.
cSignalBufferMgr* cScopeSignal::GetBufferMgr() const { return holder_ ? holder_->Mgr() : nullptr; }

// Puts a new manager in place, then adds whatever windows and display are missing. Existing
// windows and an existing display are kept; RecreateDisplay is the call that replaces a display.
void cScopeSignal::CreateBufferMgr(const cBaseSigMemInstaller* installer) {
  AdoptNewBufferMgr(new cNonAcquiredSignalBufferMgr(this, installer));
  CreateWindowSigs();
  EnsureDisplay();
}

// The old display is destroyed before the new one is made, so the two do not exist side by side.
// CreateSignalDisplay may give none, and display_ is then left null.
void cScopeSignal::RecreateDisplay() {
  display_.reset();
  display_ = CreateSignalDisplay(this);
  if (display_) display_->CreateIterator();
}

// Makes the display on first use and returns the same one afterwards. The result can still be null
// when CreateSignalDisplay gives none, and the next call then tries again.
cSignalDisplay* cScopeSignal::EnsureDisplay() {
  if (display_ == nullptr) {
    display_ = CreateSignalDisplay(this);
    if (display_) display_->CreateIterator();
  }
  return display_.get();
}

// Clears bit 0 of both windows' display words and sets the acquired count to 0 before erasing. The
// sample buffers are not touched, but with the count at 0 CopyData treats this signal as a source
// without samples.
void cScopeSignal::ClearDisplay() {
  if (sSignalAnalysisRecord* r = SignalAnalysisRecord(GetId())) {
    r->displayWord[0] &= ~1u;
    r->displayWord[1] &= ~1u;
  }
  SetAcquiredDataCount(0);
  if (display_) display_->Erase(1);
}

// Fills empty slots only, so a repeated call leaves existing windows and their state alone.
// Strategies are selected once the window is stored in its slot.
void cScopeSignal::CreateWindowSigs() {
  for (int32_t w = 0; w < 2; ++w) {
    if (windows_[w] == nullptr) {
      windows_[w] = std::make_unique<cWindowSig>(this, w);
      windows_[w]->SelectStrategies();
    }
  }
}

// Windows are created even when holder is null. xResults may be null too, and each new window then
// starts with no shared x result; for a window that already exists the passed result is ignored.
void cScopeSignal::ShareBufferMgr(cBufferHolder* holder, const std::shared_ptr<sXWindow> xResults[2]) {
  for (int32_t w = 0; w < 2; ++w) {
    if (windows_[w] == nullptr) {
      windows_[w] = std::make_unique<cWindowSig>(this, w, xResults ? xResults[w] : nullptr);
      windows_[w]->SelectStrategies();
    }
  }
  if (holder == nullptr || holder == holder_) return;
  // ReplaceHolder takes over a use, so it is added first. Without it the shared count would be one
  // short, and the manager would be deleted while a signal still used it.
  holder->AddUser();
  ReplaceHolder(holder);
}

// Answers 1 whenever window 1 does not show the signal, also when no window does. Read it together
// with ShownWindowCount: mask 2 gives first 1 and count 1, mask 0 gives first 1 and count 0, so a
// loop from first to first + count runs zero times.
int32_t cScopeSignal::FirstShownWindow() const {
  const sSignalAnalysisRecord* r = SignalAnalysisRecord(GetId());
  return r && (r->windowMask & 1u) ? 0 : 1;
}

int32_t cScopeSignal::ShownWindowCount() const {
  const sSignalAnalysisRecord* r = SignalAnalysisRecord(GetId());
  if (r == nullptr) return 0;
  int32_t n = static_cast<int32_t>(r->windowMask & 1u);
  const int32_t kind = GetKind(kContextCurrent);
  // Kinds 4, 5 and 6 are counted in window 1 only, so mask 3 gives 1 for them and 2 for the
  // others. The shift binds tighter than the &, so the term is bit 1 of the mask.
  if (kind != 4 && kind != 5 && kind != 6) n += static_cast<int32_t>(r->windowMask >> 1 & 1u);
  return n;
}

// Reads the window selected by the current context of s, not of this signal, as FirstPoint does.
// Changing that context between the two calls would pair the count of one window with the start of
// the other.
int32_t cScopeSignal::PointCount(const cScopeSignal& s) const {
  const cWindowSig* w = s.GetWindowSig(s.GetCurrentContext());
  // An empty window shows no point (never a negative count that a caller might divide by or
  // copy with).
  return w ? w->ShownPointCount() : 0;
}

int32_t cScopeSignal::FirstPoint(const cScopeSignal& s) const {
  const cWindowSig* w = s.GetWindowSig(s.GetCurrentContext());
  return w ? w->FirstShown() : 0;
}

namespace {

// Copies count elements of `size` bytes from src[first] to dst[0], within both buffers'
// capacities; returns the elements copied.
int32_t CopyElements(const cSignalBufferMgr* from, int32_t fromType, int32_t first, cSignalBufferMgr* to,
                     int32_t toType, int32_t count, int32_t size) {
  if (from == nullptr || to == nullptr || count <= 0 || first < 0) return 0;
  const uint8_t* src = from->GetTypedBuffer(fromType);
  uint8_t* dst = to->GetTypedBuffer(toType);
  if (src == nullptr || dst == nullptr) return 0;
  // Capacities are in bytes and are divided into whole elements. A 1000-byte source with 2-byte
  // elements and first 100 has room for 500 - 100 = 400, so a request for 450 copies 400. A first
  // beyond the end makes the room negative, which ends in a return of 0.
  const int64_t srcRoom = from->GetTypedCapacity(fromType) / size - int64_t{first};
  const int64_t dstRoom = to->GetTypedCapacity(toType) / size;
  int64_t n = count;
  if (n > srcRoom) n = srcRoom;
  if (n > dstRoom) n = dstRoom;
  if (n <= 0) return 0;
  // memmove, because source and destination may be the same buffer, either through a shared
  // manager or because CopyData was given its own signal, and the ranges can then overlap.
  std::memmove(dst, src + static_cast<size_t>(first) * size, static_cast<size_t>(n) * size);
  return static_cast<int32_t>(n);
}

// Fills elements of 2 and 4 bytes through the manager and treats any other size as bytes, limited
// here to the buffer's capacity. count must not be negative, as memset would take it for a huge
// size; CopyData clamps it first.
void FillElements(cSignalBufferMgr* mgr, int32_t type, int32_t count, int32_t size, int32_t value) {
  if (mgr == nullptr) return;
  if (size == 2) {
    mgr->FillTypedShorts(type, count, static_cast<int16_t>(value));
  } else if (size == 4) {
    mgr->FillTypedWords(type, count, value);
  } else if (uint8_t* p = mgr->GetTypedBuffer(type)) {
    const int32_t cap = mgr->GetTypedCapacity(type);
    std::memset(p, value, static_cast<size_t>(count < cap ? count : cap));
  }
}

}  // namespace

// Copies the settings and the points the source shows in its current window; the first shown point
// becomes sample 0 here. A maximum of 0 means no limit.
void cScopeSignal::CopyData(cScopeSignal& source, int32_t maximum) {
  if (&source != this) *this = source;
  // The record does not count as valid while its samples are being replaced; the flag is taken
  // from the source once they are in place.
  SetValidFlag(0);
  int32_t n = PointCount(source);
  if (maximum != 0 && maximum < n) n = maximum;
  if (n < 0) n = 0;
  cSignalBufferMgr* to = GetBufferMgr();
  const cSignalBufferMgr* from = source.GetBufferMgr();
  // Read after the assignment, so that size and kind describe the data about to be copied and not
  // the record this signal held before.
  const int32_t size = SampleBytes(GetDataFormat(kContextCurrent));
  const int32_t kind = GetKind(kContextCurrent);
  if (source.GetAcquiredDataCount() != 0) {
    const int32_t p = FirstPoint(source);
    CopyElements(from, kMainRecord, p, to, kMainRecord, n, size);
    if ((kind == 1 || kind == 3) && GetCategory() != kCategoryFunction)
      CopyElements(from, 5, 0, to, 5, PointCount(source), size);
    else if (kind == 4)
      CopyElements(from, 5, 0, to, 5, source.GetLastIndex(kContextVersus) + 1, size);
  } else {
    // Without acquired samples the destination claims n points of no data, and its x block holds
    // zeros: nothing stale from an earlier record is left to read.
    FillElements(to, kMainRecord, n, size, NoDataCode(GetDataFormat(kContextCurrent)));
    if ((kind == 1 || kind == 3) && GetCategory() != kCategoryFunction) FillElements(to, 5, n, size, 0);
  }
  SetValidFlag(source.GetValidFlag());
  // Indices are last positions, not counts: 500 shown points with maximum 200 give n = 200 and
  // last index 199, and an empty window gives -1.
  SetLastIndex(n - 1, kContextCurrent);
  SetDisplayedLastIndex(n - 1, kContextCurrent);
}

// Overwrites the whole record, padding included, with one value. A missing format counts as size
// class 1, and a size class other than 1 or 2 fills nothing.
void cScopeSignal::FillRecord(int32_t value) {
  cSignalBufferMgr* m = GetBufferMgr();
  if (m == nullptr) return;
  // Buffer type 2 is made another name for the main record, so the fills of type 2 below write the
  // main record.
  m->AliasTypedBuffer(2, kMainRecord);
  // The length is the last index plus 1 plus twice the padding: last index 999 with padding 10
  // gives 1020. The sum is done in 64 bits so that large counts cannot wrap, and an empty record
  // without padding gives 0 and returns.
  const int64_t n64 = int64_t{GetLastIndex(kContextStored)} + 2 * int64_t{GetPadCount(kContextStored)} + 1;
  if (n64 <= 0) return;
  const int32_t n = n64 > INT32_MAX ? INT32_MAX : static_cast<int32_t>(n64);
  const int32_t kind = GetKind(kContextCurrent);
  const sDataFormat* f = GetDataFormat(kContextCurrent);
  const int32_t sizeClass = f ? f->sizeClass : 1;
  if (sizeClass == 2) {
    // A versus record holds samples in types 2 and 5 alike, so both get the value. For the other
    // kinds type 5 is reset to 0 instead.
    if (kind == 4) {
      m->FillTypedWords(2, n, value);
      m->FillTypedWords(5, n, value);
    } else {
      m->FillTypedWords(2, n, value);
      m->FillTypedWords(3, n, 0);
      m->FillTypedWords(5, n, 0);
    }
  } else if (sizeClass == 1) {
    m->FillTypedShorts(2, n, static_cast<int16_t>(value));
    m->FillTypedShorts(5, n, static_cast<int16_t>(kind == 4 ? value : 0));
  }
}

// ---- waveform header ----

void cScopeSignal::BuildWfmHeader(sWfmHeaderBlock& h, int32_t part) const {
  // Clears the padding bytes between fields as well. The check words sum the raw bytes of the
  // whole structure, so leftovers in the padding would give equal headers different sums.
  std::memset(&h, 0, sizeof h);
  const sContext c = kContextCurrent;
  h.sourceModel = GetSourceModel(c);
  h.reserved = 0;
  h.kind = GetKind(c);
  h.valid = GetValidFlag();
  h.verticalSettingC = GetVerticalSettingC(c);
  h.completionCount = GetCompletionCount(c);
  h.acquiredData = GetAcquiredDataCount();
  h.averagingCount = GetAveragingCount(c);
  // part 1 or 2 describes what that window shows, and part 0 the whole record. Only part 2 stores
  // window index 1.
  h.windowIndex = part == 2 ? 1 : 0;
  h.two = 2;
  const sFloatPair bw = GetBandwidthLimits(c);
  h.bandwidthMax = bw.maximum;
  h.bandwidthMin = bw.minimum;
  h.recordStamp = GetRecordStamp();
  h.recordWord = GetRecordWord();
  h.signalFlags = GetSignalFlags(c);
  h.operatorKind = GetOperatorKind(c);
  h.displayedLastIndex = GetDisplayedLastIndex(c);
  h.filterFlags = GetFilterFlags(c);

  // Gives the last index of the shown points, so 500 points become 499. No points give 0, the same
  // value as a single point.
  auto span = [this](int32_t w) {
    const cWindowSig* ws = GetWindowSig(w);
    return ws && ws->ShownPointCount() > 0 ? ws->ShownPointCount() - 1 : 0;
  };
  auto first = [this](int32_t w) {
    const cWindowSig* ws = GetWindowSig(w);
    return ws ? ws->FirstShown() : 0;
  };
  const bool versus = h.kind == 4;
  // A versus record takes its count from the versus context whatever part was asked for; the
  // window counts apply to the other kinds.
  if (versus) h.verticalCount = GetLastIndex(kContextVersus);
  else if (part == 1 || part == 2) h.verticalCount = span(part - 1);
  else h.verticalCount = GetLastIndex(kContextWindow1);
  h.verticalRange = static_cast<float>(GetVerticalRange(c));
  h.verticalCentre = GetVerticalCentre(c);
  h.verticalIncrement = GetVerticalIncrement(c);
  h.verticalOffset = GetVerticalOffset(c);
  h.verticalFormat = DataFormatCode(GetDataFormat(c));
  h.verticalUnits = GetVerticalUnits(c);

  for (int32_t w = 0; w < 2; ++w) {
    sWfmHorizontalRecord& r = h.horizontal[w];
    if (versus) r.pointCount = GetLastIndex(kContextVersus);
    else if (part == 1 || part == 2) r.pointCount = span(w);
    else r.pointCount = h.verticalCount;
    r.span = static_cast<float>(GetHorizontalSpan(w));
    r.start = GetHorizontalStart(w);
    r.interval = GetSampleInterval(w);
    // For a part, x begins at the first point shown and not at the start of the record: with first
    // point 100, interval 2e-9 and origin 0 it is 2e-7. Part 0 keeps the record's own origin.
    r.firstX = part == 0 ? GetSampleOrigin(c) : first(w) * GetSampleInterval(c) + GetSampleOrigin(c);
    r.formatCode = DataFormatCode(GetHorizontalDataFormat(c));
    r.units = GetHorizontalUnits(c);
  }
}

// The inverse of BuildWfmHeader. Signal number and header are checked first, so on an error no
// setter has run. It restores settings only; the samples have to be stored separately.
eWfmHeaderError cScopeSignal::ApplyWfmHeader(const sWfmHeaderBlock& h) {
  if (GetId() < 0 || GetId() >= kSignalCount) return kWfmHeaderBadSignal;
  const eWfmHeaderError e = ValidateWfmHeader(h);
  if (e != kWfmHeaderOk) return e;
  const sContext c = kContextCurrent;
  SetSourceModel(h.sourceModel, c);
  // SetKind and not SetKindValue, so the windows choose their strategies for the restored kind.
  SetKind(h.kind, c);
  SetValidFlag(h.valid);
  SetVerticalSettingC(h.verticalSettingC, c);
  SetCompletionCount(h.completionCount, c);
  SetAcquiredDataCount(h.acquiredData);
  SetAveragingCount(h.averagingCount, c);
  SetCurrentContext(h.windowIndex);
  SetBandwidthLimits(sFloatPair{h.bandwidthMax, h.bandwidthMin}, c);
  SetRecordStamp(h.recordStamp);
  SetRecordWord(h.recordWord);
  SetSignalFlags(h.signalFlags, c);
  SetOperatorKind(h.operatorKind, c);
  SetDisplayedLastIndex(h.displayedLastIndex, c);
  SetFilterFlags(h.filterFlags, c);

  SetLastIndex(h.verticalCount, c);
  // The stored context gets the same last index, since FillRecord takes its length from there.
  SetLastIndex(h.verticalCount, kContextStored);
  SetVerticalRange(h.verticalRange, c);
  SetVerticalCentre(h.verticalCentre, c);
  SetVerticalIncrement(h.verticalIncrement, c);
  SetVerticalOffset(h.verticalOffset, c);
  SetDataFormat(FormatDescriptorForType(h.verticalFormat), c);
  SetVerticalUnits(h.verticalUnits, c);
  // The exponents are not in the header, so they are derived from the increment again; the
  // horizontal ones below come from a thousandth of the interval, so 1e-6 is looked up as 1e-9.
  const int32_t vexp = GetDecadeExponent(h.verticalIncrement);
  SetVerticalExponent1(vexp, c);
  SetVerticalExponent2(vexp, c);

  for (int32_t w = 0; w < 2; ++w) {
    const sWfmHorizontalRecord& r = h.horizontal[w];
    // The loop index doubles as the context number: horizontal[0] goes to context 0 and
    // horizontal[1] to context 1.
    SetLastIndex(r.pointCount, w);
    SetHorizontalSpan(r.span, w);
    SetHorizontalStart(r.start, w);
    SetSampleInterval(r.interval, w);
    SetSampleOrigin(r.firstX, w);
    const int32_t hexp = GetDecadeExponent(r.interval * 0.001);
    SetHorizontalExponent1(hexp, w);
    SetHorizontalExponent2(hexp, w);
    // Both passes write the format and units to the current context, so those of horizontal[1] are
    // the ones that remain. BuildWfmHeader puts the same values into both records.
    SetHorizontalDataFormat(FormatDescriptorForType(r.formatCode), c);
    SetHorizontalUnits(r.units, c);
  }
  // A versus record has its count and completion count in the versus context too. BuildWfmHeader
  // and AuxRecordBytes read the last index back from there.
  if (h.kind == 4) {
    SetLastIndex(h.verticalCount, c);
    SetLastIndex(h.horizontal[0].pointCount, kContextVersus);
    SetCompletionCount(h.completionCount, kContextVersus);
  }
  return kWfmHeaderOk;
}

// ---- check words ----

uint16_t BlockCheckWord(const uint8_t* bytes, size_t count) {
  // The high byte is the negated byte sum and the low byte is 1. Bytes 10 and 20 sum to 30, whose
  // negative modulo 256 is 0xE2, so the word is 0xE201. A null or empty block gives 0x0001.
  uint8_t sum = 0;
  for (size_t i = 0; bytes != nullptr && i < count; ++i) sum = static_cast<uint8_t>(sum + bytes[i]);
  return static_cast<uint16_t>(0x0001 | (static_cast<uint8_t>(-sum) << 8));
}

// The size is the sample size times the last index plus 1: last index 499 with 2-byte samples
// gives 1000 bytes, and last index -1 gives 0. The product is formed in 64 bits and limited to the
// range of the result.
int32_t AuxRecordBytes(const cScopeSignal& s, sContext ctx) {
  const sDataFormat* f = s.GetHorizontalDataFormat(ctx);
  const int64_t bytes = int64_t{SampleBytes(f)} * (int64_t{s.GetLastIndex(ctx)} + 1);
  return bytes < 0 ? 0 : bytes > INT32_MAX ? INT32_MAX : static_cast<int32_t>(bytes);
}

namespace {

// What the check words read besides the header bytes.
struct sCheckShape {
  int32_t kind = 0;
  int32_t operatorKind = 0;
  int32_t acquiredData = 0;
  int64_t bytesPerPoint = 2;  // of the summed samples
  int64_t xBytes = 0;         // of the summed x block (kinds 0-3 with an x block: last x 2 + 2)
  int64_t versusBytes = 0;    // of the versus x block (kind 4)
};

// The three block words of a record; false when a block is shorter than the record claims.
bool RecordWords(const sCheckShape& shape, const sWfmHeaderBlock& h, const uint8_t* data, size_t dataBytes,
                 const uint8_t* second, size_t secondBytes, uint16_t words[3]) {
  bool complete = true;
  // When a block is shorter than needed, the bytes present are summed and complete becomes false.
  // VerifyChecksum rejects such a record, while MakeChecksum still returns a word for it.
  auto word = [&complete](const uint8_t* p, size_t have, int64_t need) -> uint16_t {
    if (need <= 0) return BlockCheckWord(nullptr, 0);  // an empty block still counts: 0x0001
    if (p == nullptr || static_cast<uint64_t>(need) > have) {
      complete = false;
      return BlockCheckWord(p, p ? have : 0);
    }
    return BlockCheckWord(p, static_cast<size_t>(need));
  };
  // A word stays 0 when its block does not belong to the record, which differs from the 0x0001 of
  // a block that belongs but is empty. Making and verifying must agree on that choice, so both
  // come through here.
  words[0] = 0;
  if (shape.acquiredData != 0) words[0] = word(data, dataBytes, int64_t{h.horizontal[0].pointCount} * shape.bytesPerPoint);
  const int32_t kind = shape.kind;
  words[1] = 0;
  if (RecordHasXBlock(kind, shape.operatorKind))
    words[1] = word(second, secondBytes, shape.xBytes);
  else if (kind == 4)
    words[1] = word(second, secondBytes, shape.versusBytes);
  // Sums the header as it lies in memory, so the header given for verifying has to equal the one
  // used for making byte for byte.
  words[2] = BlockCheckWord(reinterpret_cast<const uint8_t*>(&h), sizeof h);
  return complete;
}

// Takes the sizes from the signal's present state, so the signal must already hold the settings of
// the record being summed.
sCheckShape SignalShape(const cScopeSignal& s) {
  sCheckShape shape;
  shape.kind = s.GetKind(kContextCurrent);
  shape.operatorKind = s.GetOperatorKind(kContextCurrent);
  shape.acquiredData = s.GetAcquiredDataCount();
  shape.bytesPerPoint = s.GetDataFormat(kContextCurrent) == FormatDescriptorForType(kFormatSigned32) ? 4 : 2;
  shape.xBytes = (int64_t{s.GetLastIndex(kContextCurrent)} + 1) * 2;
  shape.versusBytes = AuxRecordBytes(s, kContextVersus);
  return shape;
}

// Needs no signal, only the header. versusBytes keeps its 0, so the versus x block does not enter
// the sum here as it does with SignalShape. A word made by one pair of functions should therefore
// be verified by the same pair.
sCheckShape HeaderShape(const sWfmHeaderBlock& h) {
  sCheckShape shape;
  shape.kind = h.kind;
  shape.operatorKind = h.operatorKind;
  shape.acquiredData = h.acquiredData;
  shape.bytesPerPoint = h.verticalFormat == kWfmFormatCode32 ? 4 : 2;
  shape.xBytes = (int64_t{h.verticalCount} + 1) * 2;
  return shape;
}

// Writes the low byte first whatever the machine's byte order: 0xE201 becomes 01 E2.
void PutWords(uint8_t out[8], const uint16_t w[4]) {
  for (int i = 0; i < 4; ++i) {
    out[2 * i] = static_cast<uint8_t>(w[i] & 0xFF);
    out[2 * i + 1] = static_cast<uint8_t>(w[i] >> 8);
  }
}

bool KnownModel(int32_t id) { return id >= 5 && id <= 25; }

}  // namespace

namespace {

uint16_t FinalWord(const uint16_t w[4]) {
  uint8_t bytes[8];
  PutWords(bytes, w);
  return BlockCheckWord(bytes, 8);
}

// The fourth word is set to 0x0001 because the result's own low byte is 1. If the first three
// words' bytes sum to 40, the sum here is 41 and the result is 0xD701; putting it in the fourth
// place later gives 40 + 1 + 215 = 256, which is 0 in a byte.
uint16_t MakeChecksum(const sCheckShape& shape, const sWfmHeaderBlock& h, const uint8_t* data, size_t dataBytes,
                      const uint8_t* second, size_t secondBytes) {
  uint16_t w[4];
  RecordWords(shape, h, data, dataBytes, second, secondBytes, w);
  w[3] = 0x0001;
  return FinalWord(w);
}

// Returns 1 only when four things hold: the valid flag is 0 or 1, the blocks are as long as the
// record claims, the bytes of the three words and the stored word sum to 0 modulo 256, and both
// the instrument's and the record's model numbers lie in 5 to 25. A 0 does not tell which one
// failed.
int32_t VerifyChecksum(uint16_t stored, int32_t validFlag, int32_t sourceModel, const sCheckShape& shape,
                       const sWfmHeaderBlock& h, const uint8_t* data, size_t dataBytes, const uint8_t* second,
                       size_t secondBytes) {
  if (validFlag != 0 && validFlag != 1) return 0;
  uint16_t w[4];
  if (!RecordWords(shape, h, data, dataBytes, second, secondBytes, w)) return 0;
  w[3] = stored;
  uint8_t bytes[8];
  PutWords(bytes, w);
  uint8_t sum = 0;
  for (uint8_t b : bytes) sum = static_cast<uint8_t>(sum + b);
  if (sum != 0) return 0;
  if (!KnownModel(g_InstrumentInfo.GetModelId()) || !KnownModel(sourceModel)) return 0;
  return 1;
}

}  // namespace

// Shape from the signal, bytes from the arguments: s must already carry the settings that h
// describes, or the wrong number of bytes is summed.
uint16_t MakeWfmChecksum(const cScopeSignal& s, const sWfmHeaderBlock& h, const uint8_t* data, size_t dataBytes,
                         const uint8_t* second, size_t secondBytes) {
  return MakeChecksum(SignalShape(s), h, data, dataBytes, second, secondBytes);
}

int32_t VerifyWfmChecksum(uint16_t stored, const cScopeSignal& s, const sWfmHeaderBlock& h, const uint8_t* data,
                          size_t dataBytes, const uint8_t* second, size_t secondBytes) {
  return VerifyChecksum(stored, s.GetValidFlag(), s.GetSourceModel(kContextCurrent), SignalShape(s), h, data,
                        dataBytes, second, secondBytes);
}

uint16_t MakeWfmHeaderChecksum(const sWfmHeaderBlock& h, const uint8_t* data, size_t dataBytes,
                               const uint8_t* second, size_t secondBytes) {
  return MakeChecksum(HeaderShape(h), h, data, dataBytes, second, secondBytes);
}

// Valid flag, model and block sizes all come from the header, so a record can be checked before
// any of it is applied to a signal.
int32_t VerifyWfmHeaderChecksum(uint16_t stored, const sWfmHeaderBlock& h, const uint8_t* data, size_t dataBytes,
                                const uint8_t* second, size_t secondBytes) {
  return VerifyChecksum(stored, h.valid, h.sourceModel, HeaderShape(h), h, data, dataBytes, second, secondBytes);
}

namespace {

// Sums the cell block over the full length given, so unlike RecordWords it has no claimed length
// to compare and cannot report a short block. With no acquired data the first word is 0 and the
// cells are not read.
void DatabaseWords(const sWfmHeaderBlock& h, const uint8_t* cells, size_t cellBytes, uint16_t w[3]) {
  w[0] = h.acquiredData != 0 ? BlockCheckWord(cells, cellBytes) : 0;
  w[1] = 0;  // no X block
  w[2] = BlockCheckWord(reinterpret_cast<const uint8_t*>(&h), sizeof h);
}

}  // namespace

uint16_t MakeWfmDatabaseChecksum(const sWfmHeaderBlock& h, const uint8_t* cells, size_t cellBytes) {
  uint16_t w[4];
  DatabaseWords(h, cells, cellBytes, w);
  w[3] = 0x0001;
  return FinalWord(w);
}

// Uses the same zero-sum test as VerifyChecksum, with the valid flag and the model number read
// from the header.
int32_t VerifyWfmDatabaseChecksum(uint16_t stored, const sWfmHeaderBlock& h, const uint8_t* cells,
                                  size_t cellBytes) {
  if (h.valid != 0 && h.valid != 1) return 0;
  uint16_t w[4];
  DatabaseWords(h, cells, cellBytes, w);
  w[3] = stored;
  uint8_t bytes[8];
  PutWords(bytes, w);
  uint8_t sum = 0;
  for (uint8_t b : bytes) sum = static_cast<uint8_t>(sum + b);
  if (sum != 0) return 0;
  return KnownModel(g_InstrumentInfo.GetModelId()) && KnownModel(h.sourceModel) ? 1 : 0;
}

// ---- new records ----

void cScopeSignal::TakeVerticalDisplay(uint32_t bits) {
  const sContext cur = kContextCurrent;
  const sContext in = kContextIncomingCurrent;
  // Range, centre and reference level change how existing samples are shown. Increment, offset and
  // format describe the samples themselves and are left alone, so a record that is kept stays
  // readable.
  if (bits & kVerticalScaleChanged) {
    SetVerticalRange(GetVerticalRange(in), cur);
    SetVerticalCentre(GetVerticalCentre(in), cur);
    SetReferenceLevel(GetReferenceLevel(in), cur);
  }
  if (bits & kVerticalNamingChanged) {
    SetVerticalUnits(GetVerticalUnits(in), cur);
    SetLabel(GetLabel(in), cur);
    SetSourceSerial(GetSourceSerial(in), cur);
    SetSourceModel(GetSourceModel(in), cur);
    SetVerticalSettingB(GetVerticalSettingB(in), cur);
  }
}

// Moves a window without touching its sample interval, origin or last index, so the samples
// already held stay in place. The incoming context of a window is kContextIncoming1 plus its
// number.
void cScopeSignal::TakeWindowPlacement(int32_t window) {
  const sContext win = window;
  const sContext inc = kContextIncoming1 + window;
  SetHorizontalSpan(GetHorizontalSpan(inc), win);
  SetHorizontalStart(GetHorizontalStart(inc), win);
  SetHorizontalUnits(GetHorizontalUnits(kContextIncomingCurrent), kContextCurrent);
}

// Takes a changed scale or window position while the samples stay the same, and returns 1 when
// something was taken. The change bits it sets on the current and window contexts are what make a
// later Analyze post readouts and marks again.
int32_t cScopeSignal::TakeDisplayAttributes() {
  int32_t result = 0;
  // The scale and offset; the label and units bit is also the display bit every shown channel
  // gets at a Run, and the label shows in its own window anyway.
  // The bits stay for the next record: a display this record took already (at an earlier
  // replay) and still shows is nothing new, or every later replay would analyse it again.
  const sContext in = kContextIncomingCurrent, cur = kContextCurrent;
  const sTakenDisplay incoming{GetVerticalRange(in), GetVerticalCentre(in), GetReferenceLevel(in)};
  const sTakenDisplay shown{GetVerticalRange(cur), GetVerticalCentre(cur), GetReferenceLevel(cur)};
  // Two conditions are needed: the incoming display is the one taken last, and it is still what is
  // shown. If the scale has been changed here since, the incoming one is taken again.
  const bool taken = takenDisplay_ && *takenDisplay_ == incoming && shown == incoming;
  const uint32_t vertical = GetVerticalChangeBits(in) & kVerticalScaleChanged;
  if (vertical != 0 && !taken) {
    SetVerticalChangeBitsOr(vertical, kContextCurrent);
    TakeVerticalDisplay(vertical);
    takenDisplay_ = incoming;
    result = 1;
  }
  for (int32_t i = 0; i < 2; ++i) {
    // The bit also stands for new data the acquisition marks: only a window whose span or start
    // differs moved.
    const sContext inc = kContextIncoming1 + i;
    if ((GetHorizontalChangeBits(inc) & kWindowPlacementChanged) == 0) continue;
    // Once a placement has been taken the two sides are equal, so a repeated call stops here
    // although the incoming bit is still set.
    if (GetHorizontalSpan(inc) == GetHorizontalSpan(i) && GetHorizontalStart(inc) == GetHorizontalStart(i)) continue;
    SetHorizontalChangeBits(GetHorizontalChangeBits(i) | kWindowPlacementChanged, i);
    TakeWindowPlacement(i);
    result = 1;
  }
  return result;
}

// With keep set, the samples stay and only the display attributes and window placement are taken;
// without it, the description of the record is replaced. Returns 1 when the signal needs
// analysing. channel matters only for signals outside the acquired range, to choose a geometry
// group.
int32_t cScopeSignal::AcceptNewRecord(int32_t keep, int32_t channel) {
  const sContext cur = kContextCurrent;
  const sContext in = kContextIncomingCurrent;
  int32_t result = 0;
  bool refill = false;

  // Every accepted record, new or continued, brings new samples: what the buffer manager fetched
  // from the previous one (the display's reduced copy among them) is out of date.
  takenDisplay_.reset();
  if (cSignalBufferMgr* m = GetBufferMgr()) m->ReleaseBuffers();

  // Vertical part.
  const uint32_t vin = GetVerticalChangeBits(in);
  // The low 12 bits are the changes to act on. Bits above them are carried along and survive the
  // clearing further down.
  if (vin & 0xFFFu) {
    SetVerticalChangeBitsOr(vin, cur);
    // Either of these bits turns a continued record into a new one. keep is changed here and read
    // again in the window loop, so the vertical part has to come first.
    if (vin & 0x88u) {
      refill = true;
      keep = 0;
    }
    if (vin & 0x10u) SetHorizontalChangeBits(GetHorizontalChangeBits(in) | 0x20u, in);
    if (keep) {
      if (vin & 1u) SetVerticalChangeBits(vin, cur);
      TakeVerticalDisplay(vin);
      // The pending bits are dropped except 0x20: 0x1021 becomes 0x1020 here, while the branch for
      // a new record leaves 0x1000.
      SetVerticalChangeBits((vin & ~0xFFFu) | (vin & 0x20u), in);
    } else {
      SetVerticalChangeBits(vin, cur);
      SetVerticalRange(GetVerticalRange(in), cur);
      SetVerticalCentre(GetVerticalCentre(in), cur);
      SetReferenceLevel(GetReferenceLevel(in), cur);
      SetOperatorKind(GetOperatorKind(in), cur);
      SetVerticalExponent1(GetVerticalExponent1(in), cur);
      SetVerticalExponent2(GetVerticalExponent2(in), cur);
      SetVerticalIncrement(GetVerticalIncrement(in), cur);
      SetVerticalOffset(GetVerticalOffset(in), cur);
      SetDataFormat(GetDataFormat(in), cur);
      SetVerticalSettingC(GetVerticalSettingC(in), cur);
      SetBandwidthLimits(GetBandwidthLimits(in), cur);
      SetVerticalUnits(GetVerticalUnits(in), cur);
      SetLabel(GetLabel(in), cur);
      SetSourceSerial(GetSourceSerial(in), cur);
      SetSourceModel(GetSourceModel(in), cur);
      SetVerticalSettingB(GetVerticalSettingB(in), cur);
      // Has to follow the setters above, because it hands the scale they have just put into the
      // current context to the stored one.
      CopyVerticalScale(*this, cur, kContextStored);
      ClearSignalFlagBits(0x100u, cur);
      if (vin & 0x20u) {
        SetVerticalChangeBitsOr(1u, cur);
        refill = true;
      }
      SetVerticalChangeBits(vin & ~0xFFFu, in);
    }
    SetValidFlag(1);
    if (GetVerticalChangeBits(cur) & 0x8Fu) result = 1;
  }

  // Horizontal part, per window.
  const int32_t id = GetId();
  int32_t group = channel;
  if (id >= 0 && id < kAcquiredSignalCount) group = ChannelGroupOfSignal(id);
  // The group indexes the geometry table, so a number outside it falls back to group 0.
  if (group < 0 || group >= kRecordGeometryGroups) group = 0;
  for (int32_t i = 0; i < 2; ++i) {
    const sContext win = i;
    const sContext inc = kContextIncoming1 + i;
    const uint32_t hin = GetHorizontalChangeBits(inc);
    if ((hin & 0xFFFu) == 0) continue;
    if (keep) {
      SetHorizontalChangeBits(GetHorizontalChangeBits(win) | hin, win);
      TakeWindowPlacement(i);
    } else if (hin & 0x21u) {
      const sRecordGeometry& g = g_RecordGeometry[group][i];
      const double pct = SignalSettingsNeighbours().ControlValue(2, 11);
      // The control is a percentage of the record: 25 with last index 999 gives 25 x 1000 x 0.01 =
      // 250 points. A value that is not finite counts as 0.
      const double completion = std::isfinite(pct) ? pct * (static_cast<double>(g.lastIndex) + 1.0) * 0.01 : 0.0;
      // Limited before the cast, since converting a double outside the integer range is undefined
      // in C++. The result goes to the incoming context first and reaches the current one further
      // down.
      SetCompletionCount(completion > INT32_MAX ? INT32_MAX : completion < INT32_MIN ? INT32_MIN
                                                                                      : static_cast<int32_t>(completion),
                         in);
      SetHorizontalChangeBits(hin, win);
      SetHorizontalSpan(GetHorizontalSpan(inc), win);
      SetHorizontalStart(GetHorizontalStart(inc), win);
      SetAveragingCount(GetAveragingCount(in), cur);
      SetAveragingCount(GetAveragingCount(in), kContextAveraging);
      SetHorizontalUnits(GetHorizontalUnits(in), cur);
      SetKind(GetKind(in), cur);
      SetFilterFlags(GetFilterFlags(inc), win);
      SetHorizontalExponent1(GetHorizontalExponent1(inc), win);
      SetHorizontalExponent2(GetHorizontalExponent2(inc), win);
      // Interval, origin, last index and padding come from the geometry table entry of this group
      // and window, while span and start come from the incoming context.
      SetSampleInterval(g.sampleInterval, win);
      SetSampleOrigin(g.firstSampleTime, win);
      SetHorizontalSettingB(GetHorizontalSettingB(inc), win);
      SetLastIndex(g.lastIndex, win);
      SetPadCount(g.padCount, win);
      SetDisplayedLastIndex(g.lastIndex, win);
      SetCompletionCount(GetCompletionCount(in), cur);
      SetSignalFlags(GetSignalFlags(in), cur);
      SetHorizontalDataFormat(GetHorizontalDataFormat(in), cur);
      if (cSignalBufferMgr* m = GetBufferMgr()) m->AliasTypedBuffer(2, kMainRecord);
      if (hin & 0x20u) {
        SetHorizontalChangeBits(GetHorizontalChangeBits(win) | 1u, win);
        // The raw record the filter works from is window 1's: window 2's entry of the geometry
        // table is empty while no second record is acquired, and must not overwrite it.
        if (i == 0) CopyGeometry(*this, win, kContextStored);
        refill = true;
      }
    } else if ((hin & 0xFFFu) == 2u) {
      SetValidFlag(0);
      SetHorizontalChangeBits(GetHorizontalChangeBits(win) | hin, win);
      SetAveragingCount(GetAveragingCount(in), cur);
      SetAveragingCount(GetAveragingCount(in), kContextAveraging);
      SetHorizontalUnits(GetHorizontalUnits(in), cur);
    }
    // Tested apart from the branches above, so this bit asks for a refill with a kept record as
    // well as with a new one.
    if (hin & 0x40u) {
      SetHorizontalChangeBits(GetHorizontalChangeBits(win) | 0x41u, win);
      refill = true;
    }
    // A kept record leaves the incoming word its lasting bits; a new one clears the pending ones.
    SetHorizontalChangeBits(keep ? (hin & 0x62u) : (hin & ~0xFFFu), inc);
  }

  // Refill, at most once.
  if (refill) {
    // The record is valid but holds no acquired samples: it can be shown, and what it shows is the
    // fill value.
    SetAcquiredDataCount(0);
    SetValidFlag(1);
    bool skip = false;
    if (id >= kFirstDigitalChannel && id < kFirstDigitalChannel + kDigitalChannelCount && g_pSignalMgr != nullptr) {
      // The pod's record is shared: while one of the first pod's signals holds samples, a fill
      // would wipe them.
      for (int32_t k = kFirstDigitalChannel; k < kFirstDigitalChannel + 16; ++k) {
        const cScopeSignal* s = g_pSignalMgr->Signal(k);
        if (s && s->GetAcquiredDataCount() != 0) skip = true;
      }
    }
    if (!skip) {
      if (TestSignalFlags(0x400u, cur) && GetAveragingCount(in) > 1) FillRecord(0);
      else FillRecord(NoDataCode(GetDataFormat(cur)));
    }
  }

  // Only windows that show the signal count. A change in window 1 alone gives no reason to analyse
  // a signal shown just in window 2.
  if (const sSignalAnalysisRecord* r = SignalAnalysisRecord(id)) {
    for (int32_t i = 0; i < 2; ++i)
      if ((r->windowMask >> i & 1u) && (GetHorizontalChangeBits(i) & 3u)) result = 1;
  }
  // A forced analysis is used up by one record: the signal leaves the set as soon as it has been
  // honoured.
  if (g_ForcedAnalysisSet.Test(id)) {
    g_ForcedAnalysisSet.Remove(id);
    result = 1;
  }
  return result;
}

// Memories qualify always, functions only when the mode of their first operand is 3 or 5, and all
// other categories never.
bool cScopeSignal::IsZoomable() const {
  if (GetCategory() == kCategoryMemory) return true;
  if (GetCategory() != kCategoryFunction) return false;
  const int32_t mode = MathNeighbours().FunctionOperandMode(GetIndexInCategory(), 0);
  return mode == 3 || mode == 5;
}

namespace {
// The tolerance is relative, a part in 1e12 of the larger value, so rounding in the zoom products
// does not count as a move. For values near 1e-3 it is about 1e-15. Two zeros use a scale of 1 and
// compare equal.
bool Differs(double a, double b) {
  const double scale = std::fmax(std::fabs(a), std::fabs(b));
  return std::fabs(a - b) > 1e-12 * (scale > 0 ? scale : 1.0);
}
}  // namespace

// Derives window 2 from window 1. With span 10 ms, start 2 ms, ratio 0.1 and offset ratio 0.45,
// window 2 gets span 1 ms and start 10 x 0.45 + 2 = 6.5 ms. If neither value moves, no change bit
// is set, not even for window 1 with markBoth.
void cScopeSignal::UpdateZoomSpan(int32_t markBoth) {
  const double span1 = GetHorizontalSpan(kContextWindow1);
  const double span = span1 * g_ZoomRatio;
  const double start = span1 * g_ZoomOffsetRatio + GetHorizontalStart(kContextWindow1);
  // Either value changing moves the zoom window.
  if (!Differs(span, GetHorizontalSpan(kContextWindow2)) && !Differs(start, GetHorizontalStart(kContextWindow2))) return;
  SetHorizontalSpan(span, kContextWindow2);
  SetHorizontalStart(start, kContextWindow2);
  SetHorizontalChangeBits(GetHorizontalChangeBits(kContextWindow2) | 1u, kContextWindow2);
  if (markBoth) SetHorizontalChangeBits(GetHorizontalChangeBits(kContextWindow1) | 1u, kContextWindow1);
}

void cScopeSignal::UpdateZoomSpanIfZoomable(int32_t markBoth) {
  if (IsZoomable()) UpdateZoomSpan(markBoth);
}

// ---- analysis and redraw ----

namespace {

// The busy notice shows while a record of more than this many points is measured.
constexpr int32_t kBusyRecordPoints = 2000000;
// Marker k has flag bit 4 + k, so sixteen of them take up bits 4 to 19 of markerFlags.
constexpr int32_t kMeasurementMarkers = 16;

}  // namespace

// Has to run before the window loop, as it settles window 2's geometry, origin and zoom span and
// applies the filter. The filter runs only when window 1 is in the mask.
void cScopeSignal::PrepareWindows(uint32_t mask, int32_t markBoth) {
  if (mask & 2u) {
    CopyGeometry(*this, kContextWindow1, kContextWindow2);
    SetSampleOrigin(GetSampleOrigin(kContextWindow1), kContextWindow2);
    if (GetId() == kDatabaseSignal) SetLastIndex(GetLastIndex(kContextWindow1), kContextWindow2);
    if (IsZoomable()) UpdateZoomSpan(markBoth);
  }
  if (mask & 1u) filter_->Apply(filterArg_);
}

// The frame that Redisplay, Measure and the other refreshers share: an invalid signal is cleared
// and fn is not called; otherwise fn runs once per shown window with the current context set to
// it. The context found at the start is put back at the end. fn also receives the number of shown
// windows.
template <class Fn>
void cScopeSignal::ForShownWindows(int32_t markBoth, Fn fn) {
  if (GetValidFlag() == 0) {
    ClearDisplay();
    return;
  }
  const int32_t first = FirstShownWindow();
  const int32_t count = ShownWindowCount();
  uint32_t mask = 0;
  // First 0 with count 2 gives mask 3, first 1 with count 1 gives mask 2, and a count of 0 gives
  // an empty mask, for which fn is not called.
  for (int32_t w = first; w < first + count && w < 2; ++w) mask |= 1u << w;
  PrepareWindows(mask, markBoth);
  const int32_t previous = GetCurrentContext();
  for (int32_t w = 0; w < 2; ++w) {
    if (!(mask >> w & 1u)) continue;
    SetCurrentContext(w);
    fn(w, count);
  }
  SetCurrentContext(previous);
}

// Updates the window before the display refreshes its look-up and strategy, and draws last, so the
// drawing uses the window's present state. It measures nothing and leaves the dependents alone.
void cScopeSignal::Redisplay() {
  ForShownWindows(1, [this](int32_t w, int32_t) {
    if (cWindowSig* ws = windows_[w].get()) ws->Update();
    if (display_) {
      display_->RefreshLookUp();
      display_->CreateStrategy();
      display_->Draw(1, 0);
    }
  });
}

void cScopeSignal::RedisplayWithMarkers() {
  ForShownWindows(0, [this](int32_t w, int32_t) {
    if (cWindowSig* ws = windows_[w].get()) ws->Update();
    if (display_) display_->RefreshLookUp();
    MeasurementNeighbours().UpdateMarkerReadouts(GetId(), GetCategory() == kCategoryMemory);
  });
}

// The signal is measured before its dependents run, and the window's measurement is closed after
// both, so the closing call has to stay last.
void cScopeSignal::Measure(int32_t newData) {
  ForShownWindows(0, [this, newData](int32_t w, int32_t count) {
    if (cWindowSig* ws = windows_[w].get()) ws->Update();
    MeasurementNeighbours().MeasureSignal(GetId(), newData);
    MathNeighbours().RunDependents(GetId(), newData, 0, count > 1);
    MeasurementNeighbours().CloseWindowMeasurement(GetId(), w);
  });
}

void cScopeSignal::RefreshWindows() {
  ForShownWindows(0, [this](int32_t w, int32_t) {
    if (cWindowSig* ws = windows_[w].get()) ws->Update();
  });
}

// Does not prepare or update the windows; it evaluates the signal as it stands and returns 0 after
// clearing an invalid one.
double cScopeSignal::MeasureDefault() {
  if (GetValidFlag() == 0) {
    ClearDisplay();
    return 0.0;
  }
  return MeasurementNeighbours().EvaluateDefault(GetId());
}

// A time axis has 10 divisions and its offset is the centre: span 1 ms and start 0 give 0.1 ms a
// division and offset 0.5 ms. A versus axis has 6 divisions and its offset is the start. Both
// pointers are written without a test and must not be null.
void cScopeSignal::TimeAxisReadout(sContext window, double* scale, double* offset) const {
  constexpr int32_t kVersusKind = 4;
  constexpr double kVersusDivisions = 6.0, kTimeDivisions = 10.0;
  const double span = GetHorizontalSpan(window);
  const double start = GetHorizontalStart(window);
  if (GetKind(kContextCurrent) == kVersusKind) {
    *scale = span / kVersusDivisions;
    *offset = start;
  } else {
    *scale = span / kTimeDivisions;
    *offset = span / 2.0 + start;
  }
}

// Either output may be null. A category without a branch here reads 0 for both, and so does a
// memory whose index is outside 0 to 3.
void cScopeSignal::GetScaleReadout(double* scale, double* offset) const {
  double s = 0.0;
  double o = 0.0;
  const int32_t cat = GetCategory();
  if (cat == kCategoryAnalog || cat == kCategoryDigital) {
    s = SignalSettingsNeighbours().ControlValue(4, 9);
    o = SignalSettingsNeighbours().ControlValue(4, 10);
  } else if (cat == kCategoryMemory) {
    // Memory m's time scale and position (memory 1's too: its line read 0 s a division).
    const int32_t m = GetIndexInCategory();
    if (m >= 0 && m <= 3) {
      // The controls are numbered from the memory's index: memory index 2 reads control 8 for the
      // scale and control 12 for the position.
      s = SignalSettingsNeighbours().ControlValue(25, 6 + m);
      o = SignalSettingsNeighbours().ControlValue(25, 10 + m);
    }
  } else if (cat == kCategoryFunction) {
    // A function's scale and position are those of its own time axis (a versus function's of
    // its X axis), as the function settings take them over.
    TimeAxisReadout(kContextWindow1, &s, &o);
  } else if (cat == kCategoryHistogram) {
    const double span = GetHorizontalSpan(kContextCurrent);
    s = GetKind(kContextCurrent) == 5 ? span / 10.0 : span;
    o = GetHorizontalStart(kContextCurrent);
  }
  if (scale) *scale = s;
  if (offset) *offset = o;
}

namespace {

sUnits PlainUnits(int32_t unit) { return sUnits{unit, kUnitConstant, 1, 0}; }

// The value and units of a Continuous control (unavailable and unknown units when there is none).
void ControlReadout(int32_t group, int32_t id, sUnits* units, double* value) {
  if (value) *value = SignalSettingsNeighbours().ControlValue(group, id);
  if (units) *units = SignalSettingsNeighbours().ControlUnits(group, id);
}

// Writes `text` at (row, column) cut or padded to `width` characters; false when the row is not
// there.
bool PutField(int32_t row, int32_t column, const std::string& text, size_t width) {
  std::string field = text.substr(0, width);
  // Padding to the full width overwrites the rest of a longer text written in the same field
  // before.
  if (field.size() < width) field += std::string(width - field.size(), ' ');
  return WaveformWindowNeighbours().WriteReadoutText(row, column, field.c_str());
}

// The finest readout resolution.
constexpr double kFinestReadout = 1e-15;

std::string NumberWithUnits(double value, const sUnits& units, const char* suffix,
                            double resolution = kFinestReadout) {
  char number[kNumberTextSize];
  char unitText[32];
  FormatEngineering(value, number, sizeof number, 3, resolution, 0);
  FormatUnits(units, unitText, sizeof unitText, true, true);
  return std::string(number) + unitText + suffix;
}

}  // namespace

// A nonzero first asks for the scale, zero for the offset. Either output may be null, and
// PostScaleReadout uses that to get the units alone.
void cScopeSignal::GetVerticalReadoutValues(int32_t first, sUnits* units, double* value) const {
  const int32_t cat = GetCategory();
  const int32_t n = GetIndexInCategory();
  const int32_t kind = GetKind(kContextCurrent);
  if (cat == kCategoryAnalog && GetId() < kAnalogChannelCount) {
    ControlReadout(9 + n, first ? 3 : 4, units, value);
  } else if (cat == kCategoryMemory) {
    const int32_t base = first ? 14 : 18;
    // Memory index 2 reads control 16 for the scale and 20 for the offset. An index outside 1 to 3
    // reads the base control, the one of index 0.
    ControlReadout(25, n >= 1 && n <= 3 ? base + n : base, units, value);
  } else if (cat == kCategoryFunction && n >= 0 && n < 8) {
    const sFunctionReadout& f = g_FunctionReadoutTable[n];
    if (value) *value = first ? f.verticalScale : f.verticalOffset;
    // A function's value comes from the readout table, but its units come from its control, so the
    // control is asked with no place for a value.
    if (units) ControlReadout(26 + n, first ? 6 : 7, units, nullptr);
  } else if (kind == 5 || kind == 6) {
    if (value) *value = kind == 5 ? GetSampleInterval(kContextCurrent) : 1.0;
    if (units) *units = PlainUnits(kind == 5 ? 6 : 3);
  } else {
    if (value) *value = 1e-6;
    if (units) *units = PlainUnits(6);
  }
}

// Follows the pattern of GetVerticalReadoutValues for the other axis. Digital signals share the
// analog branch here, while the vertical function has no branch for them.
void cScopeSignal::GetHorizontalReadoutValues(int32_t first, sUnits* units, double* value) const {
  const int32_t cat = GetCategory();
  const int32_t n = GetIndexInCategory();
  const int32_t kind = GetKind(kContextCurrent);
  if ((cat == kCategoryAnalog && GetId() < kAnalogChannelCount) || cat == kCategoryDigital) {
    ControlReadout(4, first ? 5 : 10, units, value);
  } else if (cat == kCategoryMemory) {
    const int32_t base = first ? 6 : 10;
    ControlReadout(25, n >= 1 && n <= 3 ? base + n : base, units, value);
  } else if (cat == kCategoryFunction && n >= 0 && n < 8) {
    const sFunctionReadout& f = g_FunctionReadoutTable[n];
    if (value) *value = first ? f.horizontalScale : f.horizontalPosition;
    if (units) ControlReadout(26 + n, first ? 8 : 9, units, nullptr);
  } else if (kind == 5 || kind == 6) {
    // The histogram's axes are the other way round.
    if (value) *value = kind == 5 ? 1.0 : GetSampleInterval(kContextCurrent);
    if (units) *units = PlainUnits(kind == 5 ? 3 : 6);
  } else {
    if (value) *value = 1e-6;
    if (units) *units = PlainUnits(6);
  }
}

// The waveform window is told of every readout, but text is written only for a row of 0 or more.
// Both axes share a row: name, vertical scale and offset start at columns 1, 19 and 35, horizontal
// scale and offset at 49 and 67. The widths leave one blank column between neighbours, so a width
// cannot grow without moving the fields after it.
void cScopeSignal::PostScaleReadout(int32_t vertical, int32_t row, double scale, double offset) const {
  WaveformWindowNeighbours().PostScaleReadout(*this, vertical, row, scale, offset);
  if (row < 0) return;
  const char* name = GetSourceName(GetId(), nullptr, false);
  sUnits units{};
  // The offset is resolved to a fixed fraction of a division, so it does not show digits far finer
  // than the scale. The absolute value allows for a negative scale, and the lower limit covers a
  // scale of 0.
  const double offsetResolution =
      std::max(kFinestReadout, std::fabs(scale) * kReadoutFinestOfADivision);
  if (vertical) {
    GetVerticalReadoutValues(1, &units, nullptr);
    if (!PutField(row, 1, name ? name : "", 17)) return;  // no such row
    PutField(row, 19, NumberWithUnits(scale, units, "/div"), 15);
    PutField(row, 35, NumberWithUnits(offset, units, "", offsetResolution), 13);
  } else {
    GetHorizontalReadoutValues(1, &units, nullptr);
    if (!PutField(row, 49, NumberWithUnits(scale, units, "/div"), 17)) return;
    PutField(row, 67, NumberWithUnits(offset, units, "", offsetResolution), 23);
  }
}

// Does the full pass over a signal after a change: prepares the windows and then, for each one,
// updates, posts readouts, measures, runs dependents, draws, places marks and clears the
// horizontal change bits. Returns 0 when the signal still waits for more records and 2 otherwise.
// For an analog channel, *minimum is lowered to its acquisition count if that is smaller.
int32_t cScopeSignal::Analyze(int32_t newData, int32_t second, int32_t* minimum) {
  const int32_t id = GetId();
  sSignalAnalysisRecord dummy;
  sSignalAnalysisRecord* rec = SignalAnalysisRecord(id);
  // A signal without an analysis record works on a local one, so the code below needs no null
  // tests; what is written to it is lost on return.
  if (rec == nullptr) rec = &dummy;
  // The dependents' evaluation: 0 when one of them waits for more records. A signal that no
  // window shows evaluates none, so none waits (an acquired channel that is not shown would
  // otherwise hold an on-demand acquisition until its time limit).
  constexpr int32_t kNoDependentWaits = 2;
  int32_t evaluation = kNoDependentWaits;

  if (GetValidFlag() == 0) {
    ClearDisplay();
    // Any value but 0 will do: an invalid signal must not look like one whose dependents wait for
    // records.
    evaluation = -1;
  } else {
    // Windows: versus, histogram and database records are shown in window 1 only.
    uint32_t mask = rec->windowMask & 3u;
    // A signal others read though no window shows it is analysed in window 1 and not drawn.
    const bool unshown =
        mask == 0u && (rec->windowMask & (kAnalysedUnshown | kAnalysedForReaders)) != 0u;
    if (unshown) mask = 1u;
    // A signal switched off leaves no trace behind: what it drew goes (planes that no record
    // redraws, the memories', would keep it).
    if (mask == 0u && display_) display_->Erase(1);
    const int32_t kind = GetKind(kContextCurrent);
    if (kind == 4 || kind == 5 || kind == 6) {
      mask &= 1u;
      // A change of scale in these kinds is reported to the waveform window before any window is
      // prepared.
      if (GetVerticalChangeBits(kContextCurrent) & 5u) WaveformWindowNeighbours().SignalChanged(id);
    }
    // A window that no longer shows the signal loses its reference-level mark (the ground
    // strip's marker of a signal switched off).
    for (int32_t w = 0; w < 2; ++w)
      if (!(mask >> w & 1u)) WaveformWindowNeighbours().ReferenceLevelMark(id, w, 0.0, 0);
    const int32_t shown = static_cast<int32_t>((mask & 1u) + (mask >> 1 & 1u));
    // With window 2 alone shown, window 1 gets no pass of its own, so its vertical change bits are
    // handed to window 2 and are acted on there.
    if (mask == 2u) SetVerticalChangeBitsOr(GetVerticalChangeBits(kContextWindow1), kContextWindow2);

    PrepareWindows(mask, 1);

    const int32_t previous = GetCurrentContext();
    bool sawData = false;
    for (int32_t w = 0; w < 2; ++w) {
      if (!(mask >> w & 1u)) continue;
      SetCurrentContext(w);
      cWindowSig* ws = windows_[w].get();
      if (ws) ws->Update();
      // The last index is one less than the number of points, so 2000000 points do not bring up
      // the notice and 2000001 do. The notice object lives until the end of this window's pass and
      // so covers the measuring and drawing below.
      const bool busy = GetAcquiredDataCount() != 0 && g_MeasSlotInUse != 0 && g_MeasRecordWide != 0 && ws &&
                        ws->ShownPointCount() > 0 && int64_t{GetLastIndex(kContextCurrent)} + 1 > kBusyRecordPoints;
      sBusyNotice notice(busy ? 1 : 0);
      if (display_) display_->RefreshLookUp();

      // Both words are read once, after the update and before the clearing at the end of the pass,
      // so all steps for this window act on the same set of changes.
      const uint32_t vbits = GetVerticalChangeBits(kContextCurrent);
      const uint32_t hbits = GetHorizontalChangeBits(w);
      if ((vbits & 0x205u) || (hbits & 1u)) {
        // Request bit 1 asks for the vertical readout, which is posted from window 1's pass only;
        // bit 0 asks for the horizontal one.
        if (w == 0 && (rec->scaleReadoutRequest & 2u)) {
          const double range = GetVerticalRange(kContextCurrent);
          // Kind 6 reports the bottom edge instead of the centre: range 800 and centre 400 give
          // 100 a division and offset 0. Kind 5 takes its vertical line from the horizontal span
          // and start, divided into 8.
          if (kind == 6) PostScaleReadout(1, rec->scaleReadoutRow, range / 8.0, GetVerticalCentre(kContextCurrent) - range / 2.0);
          else if (kind == 5)
            PostScaleReadout(1, rec->scaleReadoutRow, GetHorizontalSpan(kContextCurrent) / 8.0,
                             GetHorizontalSpan(kContextCurrent) / 2.0 + GetHorizontalStart(kContextCurrent));
          else PostScaleReadout(1, rec->scaleReadoutRow, range / 8.0, GetVerticalCentre(kContextCurrent));
        }
        if (rec->scaleReadoutRequest & 1u) {
          // When window 2 is shown, the horizontal readout is that of window 2 and is posted in
          // its pass. Otherwise window 1 posts the values of GetScaleReadout.
          if (mask & 2u) {
            if (w == 1) {
              double scale = 0.0, offset = 0.0;
              TimeAxisReadout(kContextWindow2, &scale, &offset);
              PostScaleReadout(0, rec->scaleReadoutRow, scale, offset);
            }
          } else if (w == 0) {
            double scale = 0.0, offset = 0.0;
            GetScaleReadout(&scale, &offset);
            PostScaleReadout(0, rec->scaleReadoutRow, scale, offset);
          }
        }
      }

      MeasurementNeighbours().MeasureSignal(id, newData);
      // A change of scale or geometry in the selected measurement source asks for its readouts
      // again. They are sent after MeasureSignal, so they follow the measurement of this pass.
      if (id == g_MeasSelectedSource && ((vbits & 5u) || (hbits & 1u))) rec->pendingReadouts |= 0x10FFu;
      if (rec->pendingReadouts != 0) {
        MeasurementNeighbours().DispatchReadouts(rec->pendingReadouts);
        rec->pendingReadouts = 0;
      }

      if (display_) display_->CreateStrategy();
      evaluation = MathNeighbours().RunDependents(id, newData, second, shown > 1);
      // A signal analysed only for its readers has been measured and its dependents have run, but
      // it is not drawn.
      if (display_ && !unshown) display_->Draw(0, 0);

      if (vbits & 5u) {
        // The mark needs display bit 0 or 1 of this window, and kind 5 gets none. The call is made
        // either way, so a mark that no longer applies is withdrawn.
        const bool drawn = (rec->displayWord[w] & 3u) != 0 && kind != 5;
        const double level = GetReferenceLevel(kContextCurrent);
        WaveformWindowNeighbours().ReferenceLevelMark(id, w, level, drawn);
        MeasurementNeighbours().UpdateMarkerReadouts(id, GetCategory() == kCategoryMemory);
        // Markers are followed while the signal is on display in this window; flag 0x200000 has
        // them followed without that.
        if (rec->markerFlags != 0 && ((rec->displayWord[w] & 3u) != 0 || (rec->markerFlags & 0x200000u))) {
          cMeasurementNeighbours& measurement = MeasurementNeighbours();
          for (uint32_t flag : {1u, 2u, 4u, 8u, 0x100000u})
            if (rec->markerFlags & flag) measurement.TrackMarkers(id, w, flag);
          for (int32_t k = 0; k < kMeasurementMarkers; ++k)
            if (rec->markerFlags & (16u << k)) measurement.TrackMarkers(id, w, 16u << k);
        }
      }

      if (GetCategory() == kCategoryAnalog && id < kAnalogChannelCount && (hbits & 0x21u)) sawData = true;
      SetHorizontalChangeBits(GetHorizontalChangeBits(w) & ~0xFFFu, w);
      // Window 1 has no pass of its own when only window 2 is shown, so its change bits are
      // cleared here; otherwise they would stay pending.
      if (mask == 2u) SetHorizontalChangeBits(GetHorizontalChangeBits(kContextWindow1) & ~0xFFFu, kContextWindow1);
      MeasurementNeighbours().CloseWindowMeasurement(id, w);
    }

    // Without new analog data the two lowest flags go. The next test keeps nothing but those two
    // unless a channel has vertical changes coming in. A memory or function meets both masks and
    // ends with 0.
    if (!sawData) rec->markerFlags &= 0x3FFFFCu;  // bits 2-21
    const bool channel = GetCategory() == kCategoryAnalog || GetCategory() == kCategoryDigital;
    if (!channel || !(GetVerticalChangeBits(kContextIncomingCurrent) & 0x21u)) rec->markerFlags &= 3u;
    SetCurrentContext(previous);
    // The window passes read the vertical bits, so they are cleared after the loop and not inside
    // it.
    SetVerticalChangeBits(GetVerticalChangeBits(kContextCurrent) & ~0xFFFu, kContextCurrent);
  }

  if (id >= 0 && id < kAnalogChannelCount && minimum != nullptr && GetAcquisitionCount() < *minimum)
    *minimum = GetAcquisitionCount();

  // Only a signal with flag 0x20 can report that it waits: when a dependent waits, when the
  // results panel flag is set, or when its average is unfinished. Even then the answer is 2 if
  // g_DigitizePassCounter is not 0.
  if (TestSignalFlags(0x20u, kContextCurrent) &&
      (evaluation == 0 || g_ResultsPanelFlag != 0 || AveragePending()))
    return g_DigitizePassCounter != 0 ? 2 : 0;
  return 2;
}

// With an averaging count of 16, an averaged record is pending at 15 acquisitions and finished at
// 16.
bool cScopeSignal::AveragePending() const {
  return TestSignalFlags(kRecordAveraged, kContextCurrent) &&
         GetAcquisitionCount() < GetAveragingCount(kContextCurrent);
}
