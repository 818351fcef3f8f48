/*
 * Measures windows of a signal's samples: extremes, sums, searches for a code and the sample at a
 * position. An iterator either points at data the caller supplies or fetches its window through
 * the signal's buffer manager; both leave a data pointer, a point count and a stride that the
 * walks share. The special codes (no value, low clip, high clip) and the record's clean state are
 * taken once at construction and decide which samples count. Extremes are cached per fetch, so a
 * new fetch must clear the cache first. Point searches build an iterator, run the installed step
 * functions on it and copy its outcome to the caller's result.
 */
#include "measure/meas_iterators.h"

#include <algorithm>
#include <cmath>

#include "core/signal_set.h"
#include "measure/meas_kernel_table.h"
#include "signals/buffer_mgr.h"
#include "signals/data_desc.h"
#include "signals/data_format.h"
#include "signals/scope_signal.h"
#include "signals/signal_buffer_mgr.h"
#include "signals/signal_mgr.h"

namespace {

constexpr int32_t kMeasIteratorsFineBuffer = 5;  // per-sample sub-sample offsets (stored waveforms)
constexpr double kMeasIteratorsFineScale = 65536.0;

// The number of codes the sample type can hold: 2 to the 16th for two-byte samples, otherwise 2 to
// the 32nd. The point search divides by it to get a position offset far smaller than one sample.
template <class T>
constexpr double FullScaleOf() {
  return sizeof(T) == 2 ? 65536.0 : 4294967296.0;
}

}  // namespace

// Without a signal or a format the default codes are returned, so callers need no null test of
// their own. The no-value, clip and highest valid codes sit in the format's reserved words.
sMeasCodes MeasCodesOf(const cScopeSignal* signal) {
  sMeasCodes c;
  const sDataFormat* f = signal ? signal->GetDataFormat(kContextCurrent) : nullptr;
  if (f == nullptr) return c;
  c.highClip = f->reserved[0];
  c.lowClip = f->reserved[1];
  c.noValue = f->reserved[2];
  c.highestValid = f->reserved[3];
  c.lowestValid = f->lowest;
  return c;
}

// A record is clean only when its census has been done and found no special codes. One that has
// not been counted yet is treated as not clean, so the walks keep checking each sample.
bool IsCleanRecord(const cScopeSignal* signal) {
  if (signal == nullptr) return false;
  const uint32_t flags = signal->GetSignalFlags(kContextCurrent);
  return (flags & kSignalCensusDone) != 0 && (flags & kSignalSpecialCodes) == 0;
}

// ---- cMeasIter ----

template <class T>
cMeasIter<T>::cMeasIter(cScopeSignal* signal, const sSignalDataDesc* desc, int32_t first,
                        int32_t count, int32_t fetchMode, int16_t parameter, int32_t multiplier,
                        int32_t idFetch)
    : fullScale_(FullScaleOf<T>()),
      signal_(signal),
      parameter_(parameter),
      first_(first),
      requested_(desc ? desc->count : count),
      fetchMode_(fetchMode),
      multiplier_(multiplier),
      codes_(MeasCodesOf(signal)),
      clean_(IsCleanRecord(signal)) {
  // The buffer manager must know its signal and length multiplier before the fetch at the end of
  // the constructor.
  if (signal_ != nullptr) {
    if (cSignalBufferMgr* mgr = signal_->GetBufferMgr()) {
      mgr->SetOwner(signal_);
      mgr->SetLengthMultiplier(multiplier_);
    }
  }
  // Supplied data is used in place: the iterator keeps the caller's descriptor and sample
  // pointers, so both must outlive it. A non-null supplied_ also turns every later fetch into a
  // reset of the cached scans, with the data left as it is.
  if (desc != nullptr) {
    desc_ = desc;
    data_ = supplied_ = static_cast<const T*>(desc->data);
    count_ = desc->count;
    const int32_t mapped = RecordIndexToDescIndex(desc->count);
    if (mapped > count_) count_ = mapped;
  } else {
    count_ = count;
  }
  // This comes last because the fetch tests supplied_ and uses the window set above.
  Fetch(fetchMode, idFetch);
}

// Works from a descriptor alone, held in the iterator's own descriptor object. Without a signal
// there is no record axis to map to, so the index conversions return their input unchanged.
template <class T>
cMeasIter<T>::cMeasIter(const sSignalDataDesc* desc)
    : fullScale_(FullScaleOf<T>()), parameter_(0), fetchMode_(0), multiplier_(1) {
  ownDesc_ = std::make_unique<sSignalDataDesc>();
  if (desc != nullptr) ownDesc_->Copy(*desc);
  desc_ = ownDesc_.get();
  data_ = supplied_ = static_cast<const T*>(ownDesc_->data);
  // In this format a second value follows each sample, so points lie two elements apart.
  stride_ = 1 + (ownDesc_->format == kFmtFirstAndChanged ? 1 : 0);
  count_ = requested_ = ownDesc_->count;
}

template <class T>
cMeasIter<T>::~cMeasIter() = default;

// Loads the window again in the given mode and replaces data, count and stride. Callers may switch
// modes on a live iterator, as the refetching extremes do, but pointers taken from the earlier
// fetch must not be used afterwards.
template <class T>
void cMeasIter<T>::Fetch(int32_t mode, int32_t idFetch) {
  fetchMode_ = mode;
  // The cached scans are recognised by data address and count alone. A new fetch may deliver other
  // samples at the same address with the same count, so the marks have to go before anything else.
  scanned_ = nullptr;
  pairsScanned_ = nullptr;
  if (supplied_ != nullptr || requested_ < 1 || signal_ == nullptr) return;
  cSignalBufferMgr* mgr = signal_->GetBufferMgr();
  if (mgr == nullptr) {
    count_ = 0;
    return;
  }
  const int32_t last = first_ + requested_ - 1;
  // The stride belongs to one fetch. It starts again at 1 because the branches below add to it;
  // without the reset a second fetch of pairs would step by 3.
  stride_ = 1;
  if (ownDesc_ == nullptr) {
    ownDesc_ = std::make_unique<sSignalDataDesc>();
    ownDesc_->Init();
  }
  desc_ = ownDesc_.get();
  mgr->SetOwner(signal_);
  const sSignalDataDesc* got = nullptr;
  const int32_t kind = signal_->GetKind(kContextCurrent);
  // Stored waveforms have their own fetch calls, and the mode only chooses between all points and
  // a reduced count. The fine offsets are shifted by the window start so that they share the
  // sample index.
  if (kind == 2 || kind == 3) {
    if (const uint8_t* fine = mgr->GetTypedBuffer(kMeasIteratorsFineBuffer))
      fine_ = reinterpret_cast<const uint16_t*>(fine) + first_;
    const int32_t code = mode == kMeasFetchEveryPoint ? kCountAllPoints : kCountReducedScaled;
    // The fetch by signal id serves the digital channels only (it packs their bits); any other
    // stored record asked for by id would come back as points without samples, so it is fetched
    // as a stored record.
    const int32_t id = signal_->GetId();
    const bool digital =
        id >= kFirstDigitalChannel && id < kFirstDigitalChannel + kDigitalChannelCount;
    if (idFetch && digital) {
      got = mgr->FetchOtherSignal(id, first_, last, code);
      // The extra elements of each point are skipped here: a stride of 3 for the digital fetch,
      // against 2 for the stored record below.
      if (got->format == kFmtWordAndChanged || got->format == kFmtFirstAndChanged) stride_ += 2;
    } else {
      got = mgr->FetchType4(first_, last, code, 1);
      if (got->format == kFmtFirstAndChanged) stride_ += 1;
    }
  } else if (mode == kMeasFetchReduced) {
    got = mgr->FetchType8(first_, last, kCountReducedScaled, 1);
  } else if (mode == kMeasFetchEveryPoint) {
    got = mgr->FetchType10(first_, last, kCountAllPoints, 1);
  } else if (mode == kMeasFetchPairs) {
    // This first fetch only tells whether the window gets reduced. If it does, the samples are
    // fetched again as minimum/maximum pairs with stride 2, and a pair fetch that comes back empty
    // is repeated over all points. If it does not, single samples are enough and the stride stays
    // 1.
    got = mgr->FetchType8(first_, last, kCountReducedScaled, 0);
    if (got->reduced != 0) {
      stride_ += 1;
      got = mgr->FetchType9(first_, last, kCountReducedScaled, 1);
      if (got->count < 1) got = mgr->FetchType9(first_, last, kCountAllPoints, 1);
    } else {
      got = mgr->FetchType8(first_, last, kCountReduced, 1);
    }
  }
  // A mode that none of the branches handles also ends here, as an empty window.
  if (got == nullptr) {
    count_ = 0;
    return;
  }
  ownDesc_->Copy(*got);
  data_ = static_cast<const T*>(ownDesc_->data);
  // A descriptor without data counts as empty, so a positive count from a fetch implies a data
  // pointer.
  count_ = data_ != nullptr ? ownDesc_->count : 0;
}

namespace {

// The walks as reductions without an early exit, so that the compiler can use vector
// instructions: a walk that "ends at the first clip code" returns that code whenever one is there
// at all, which is the same as noting whether one is there.
template <class T>
void Reduce(const T* p, int32_t n, int32_t step, T& lo, T& hi, T& hiValid, T noValue, T lowClip,
            T highClip, bool& lowHit, bool& highHit) {
  const T none = hiValid;
  T a = lo, b = hi, c = hiValid, l = 0, h = 0;
  for (int32_t i = 0; i < n; ++i) {
    // The index is widened before the multiplication so that a long record with a large stride
    // cannot overflow 32 bits.
    const T v = p[static_cast<int64_t>(i) * step];
    a = std::min(a, v);
    b = std::max(b, v);
    c = std::max(c, v < noValue ? v : none);
    l |= static_cast<T>(v == lowClip);
    h |= static_cast<T>(v == highClip);
  }
  lo = a;
  hi = b;
  hiValid = c;
  lowHit = l != 0;
  highHit = h != 0;
}

// The extremes of `elements` contiguous values from p in blocks of lanes, so that the compiler
// can use vector instructions. One side: every lane folds into sides[0]. Two sides (min/max
// pairs, p at a pair's start): the first values go through the even lanes into sides[0], the
// second ones through the odd lanes into sides[1], both in one pass.
template <class T>
struct sPairSide {
  // Used in both directions: on entry the starting values, on return those values folded with the
  // samples seen. A scan can therefore be continued by passing its result in again.
  T lo, hi, hiValid;
  bool lowHit, highHit;
};

// One lane per slot of a block of kLanes values.
template <class T>
struct sPairLanes {
  static constexpr int kLanes = 32;
  T a[kLanes], b[kLanes], c[kLanes], l[kLanes] = {}, h[kLanes] = {};
  T noValue, lowClip, highClip, none;
  // Folds one value into lane j. Codes from the no-value code upwards are replaced by none for the
  // valid maximum, while the plain maximum takes them too. Hits are kept as numbers of the sample
  // type, so all arrays of a lane have the same width.
  void Take(int j, T v) {
    a[j] = a[j] < v ? a[j] : v;
    b[j] = b[j] > v ? b[j] : v;
    const T w = v < noValue ? v : none;
    c[j] = c[j] > w ? c[j] : w;
    l[j] |= static_cast<T>(v == lowClip);
    h[j] |= static_cast<T>(v == highClip);
  }
};

template <class T>
void ReduceLanes(const T* __restrict p, int64_t elements, T noValue, T lowClip, T highClip,
                 int32_t sideCount, sPairSide<T>* sides) {
  // With two sides the lowest bit of the lane number picks the side, so even lanes are first
  // values and odd lanes second values. With one side the mask is 0 and every lane belongs to
  // sides[0].
  const int32_t sideMask = sideCount == 2 ? 1 : 0;
  sPairLanes<T> s;
  constexpr int kLanes = sPairLanes<T>::kLanes;
  s.noValue = noValue;
  s.lowClip = lowClip;
  s.highClip = highClip;
  s.none = sides[0].hiValid;
  for (int j = 0; j < kLanes; ++j) {
    s.a[j] = sides[j & sideMask].lo;
    s.b[j] = sides[j & sideMask].hi;
    s.c[j] = sides[j & sideMask].hiValid;
  }
  int64_t i = 0;
  // A block of a known number of lanes, written as plain selections: the form the compiler's
  // cheapest vectorizer takes (a walk of unknown length with std::min it leaves scalar at -O2).
  for (; i + kLanes <= elements; i += kLanes) {
    const T* __restrict q = p + i;
    for (int j = 0; j < kLanes; ++j) s.Take(j, q[j]);
  }
  // Here i is a multiple of 32, so the parity of j is still that of the element. With 35 elements,
  // one block takes 0 to 31 and the tail puts 32, 33 and 34 into lanes 0, 1 and 2.
  for (int j = 0; i + j < elements; ++j) s.Take(j, p[i + j]);  // the tail, by parity too
  // Lanes without a value still hold their side's starting values and change nothing in this fold.
  for (int j = 0; j < kLanes; ++j) {
    sPairSide<T>& r = sides[j & sideMask];
    r.lo = std::min(r.lo, s.a[j]);
    r.hi = std::max(r.hi, s.b[j]);
    r.hiValid = std::max(r.hiValid, s.c[j]);
    r.lowHit = r.lowHit || s.l[j] != 0;
    r.highHit = r.highHit || s.h[j] != 0;
  }
}

}  // namespace

// Computes everything Min and Max need in one pass and remembers it. The second side starts one
// element later when points have more than one element; with stride 1 both sides are the same
// data.
template <class T>
typename cMeasIter<T>::sScan cMeasIter<T>::ScanExtremes(bool second) const {
  const T* p = data_ + (second && stride_ > 1 ? 1 : 0);
  // The minimum and maximum walks of one fetch share their scan.
  if (scanned_ == p && scannedCount_ == count_) return scan_;
  const T noValue = static_cast<T>(codes_.noValue);
  const T lowClip = static_cast<T>(codes_.lowClip);
  const T highClip = static_cast<T>(codes_.highClip);
  const T none = static_cast<T>(codes_.lowestValid - 1);
  // The minimum starts at the no-value code, so valid codes below it win and special codes never
  // do. The maxima start one below the lowest valid code, a value that Max recognises as nothing
  // seen.
  sScan r{noValue, none, none, false, false};
  if (stride_ == 1) {
    sPairSide<T> all{noValue, none, none, false, false};
    ReduceLanes<T>(p, count_, noValue, lowClip, highClip, 1, &all);
    r = sScan{all.lo, all.hi, all.hiValid, all.lowHit, all.highHit};
  } else if (stride_ == 2 && count_ > 0) {
    // One pass serves both sides of the pairs; it stops short of the last pair's second value,
    // which only the second side's walk reads.
    if (pairsScanned_ != data_ || pairsCount_ != count_) {
      sPairSide<T> sides[2] = {{noValue, none, none, false, false},
                               {noValue, none, none, false, false}};
      // With 3 pairs the elements are 0 to 5 and this pass takes 0 to 4: the first side gets 0, 2
      // and 4, the second 1 and 3. Element 5 is added below when the second side is asked for.
      ReduceLanes<T>(data_, 2 * int64_t{count_} - 1, noValue, lowClip, highClip, 2, sides);
      for (int k = 0; k < 2; ++k)
        pairs_[k] = sScan{sides[k].lo, sides[k].hi, sides[k].hiValid, sides[k].lowHit,
                          sides[k].highHit};
      pairsScanned_ = data_;
      pairsCount_ = count_;
    }
    r = pairs_[p == data_ ? 0 : 1];
    if (p != data_) {
      // The second side takes the last pair's second value as well.
      sPairSide<T> last{r.lo, r.hi, r.hiValid, r.lowHit, r.highHit};
      ReduceLanes<T>(p + 2 * (int64_t{count_} - 1), 1, noValue, lowClip, highClip, 1, &last);
      r = sScan{last.lo, last.hi, last.hiValid, last.lowHit, last.highHit};
    }
  } else {
    // Other strides, such as 3 for digital channels with extra elements, take the plain walk.
    Reduce<T>(p, count_, stride_, r.lo, r.hi, r.hiValid, noValue, lowClip, highClip, r.lowHit,
                 r.highHit);
  }
  scan_ = r;
  scanned_ = p;
  scannedCount_ = count_;
  return r;
}

// Returns a code, not a scaled value: the no-value code for an empty window, and the low-clip code
// if one occurs in a record that is not clean. On a clean record a sample equal to the clip code
// is an ordinary sample.
template <class T>
T cMeasIter<T>::Min(bool second) const {
  if (count_ <= 0 || data_ == nullptr) return static_cast<T>(codes_.noValue);
  const sScan r = ScanExtremes(second);
  // A low-clip code ends the walk; special codes above the no-value code never win.
  return !clean_ && r.lowHit ? static_cast<T>(codes_.lowClip) : r.lo;
}

template <class T>
T cMeasIter<T>::Max(bool second) const {
  if (count_ <= 0 || data_ == nullptr) return static_cast<T>(codes_.noValue);
  const sScan r = ScanExtremes(second);
  // On a clean record every code counts; otherwise a high-clip code ends the walk and the other
  // special codes are skipped. Nothing valid seen: the no-value code.
  const T m = clean_ ? r.hi : r.highHit ? static_cast<T>(codes_.highClip) : r.hiValid;
  // The starting value survived, so no sample counted. It lies outside the valid range and must
  // not reach the caller as a maximum.
  return m == static_cast<T>(codes_.lowestValid - 1) ? static_cast<T>(codes_.noValue) : m;
}

template <class T>
bool cMeasIter<T>::RefetchDiffers() const {
  // Data that was not reduced comes back the same from both fetches.
  return desc_ == nullptr || supplied_ != nullptr || desc_->reduced != 0 || stride_ > 1;
}

// Takes the minimum of the present data, then looks for a lower one in the reduced fetch. After a
// refetch the iterator is left in pairs mode, whatever mode it had before.
template <class T>
T cMeasIter<T>::MinRefetched(bool second, bool refetch) {
  T r = Min(second);
  if (refetch && RefetchDiffers()) {
    Fetch(kMeasFetchReduced, 1);
    const T r2 = Min(second);
    if (r2 != static_cast<T>(codes_.noValue) && r2 <= r) r = r2;
    Fetch(kMeasFetchPairs, 1);
  }
  return r;
}

template <class T>
T cMeasIter<T>::MaxRefetched(bool second, bool refetch) {
  T r = Max(second);
  if (refetch && RefetchDiffers()) {
    Fetch(kMeasFetchReduced, 1);
    const T r2 = Max(second);
    // The no-value code lies above the valid codes, so without the first test an empty second
    // fetch would win over a real maximum.
    if (r2 != static_cast<T>(codes_.noValue) && r2 >= r) r = r2;
    Fetch(kMeasFetchPairs, 1);
  }
  return r;
}

// The minimum comes from the first value of each pair and the maximum from the second. Both use
// the same pass over the pairs.
template <class T>
void cMeasIter<T>::ExtremesRefetched(bool refetchMin, bool refetchMax, T* minimum, T* maximum) {
  *minimum = Min(false);
  *maximum = Max(true);
  WidenByRefetch(refetchMin, refetchMax, minimum, maximum);
}

// Widens extremes the caller already has. One reduced fetch serves both sides, where MinRefetched
// and MaxRefetched called in turn would fetch twice as often. The pairs are loaded again at the
// end for the walks that follow.
template <class T>
void cMeasIter<T>::WidenByRefetch(bool refetchMin, bool refetchMax, T* minimum, T* maximum) {
  T lo = *minimum, hi = *maximum;
  if ((refetchMin || refetchMax) && RefetchDiffers()) {
    const T noValue = static_cast<T>(codes_.noValue);
    Fetch(kMeasFetchReduced, 1);
    if (refetchMin) {
      const T r = Min(false);
      if (r != noValue && r <= lo) lo = r;
    }
    if (refetchMax) {
      const T r = Max(true);
      if (r != noValue && r >= hi) hi = r;
    }
    Fetch(kMeasFetchPairs, 1);
  }
  *minimum = lo;
  *maximum = hi;
}

// Converts through time: descriptor index to time, then to the nearest record index, held between
// 0 and the last index. With a record interval of 1 and origin 0, and a descriptor starting at 2
// with increment 4, index 3 gives 2 + 12 = 14. On equal axes i is returned as it is.
template <class T>
int32_t cMeasIter<T>::DescIndexToRecordIndex(int32_t i, int32_t offset) const {
  if (desc_ == nullptr || signal_ == nullptr) return i;
  const double interval = signal_->GetSampleInterval(kContextCurrent);
  const double origin = signal_->GetSampleOrigin(kContextCurrent);
  if ((desc_->xIncrement == interval && desc_->xFirst == origin) || interval == 0.0) return i;
  const double v = (desc_->xFirst + desc_->xIncrement * i - origin) / interval + offset;
  // Adding 0.5 before the cast rounds to nearest. The upper limit keeps the cast within 32 bits,
  // and a negative or undefined value gives 0.
  int32_t r = v > 0 ? static_cast<int32_t>(std::fmin(v + 0.5, 2147483647.0)) : 0;
  const int32_t last = signal_->GetLastIndex(kContextCurrent);
  if (r > last) r = last > 0 ? last : 0;
  return r;
}

// The reverse conversion: on the axes of the example above, record index 14 gives (14 - 2) / 4 =
// 3. The result is not limited to the descriptor's count; the constructor compares the two itself.
template <class T>
int32_t cMeasIter<T>::RecordIndexToDescIndex(int32_t i) const {
  if (desc_ == nullptr || signal_ == nullptr) return i;
  const double interval = signal_->GetSampleInterval(kContextCurrent);
  const double origin = signal_->GetSampleOrigin(kContextCurrent);
  if ((desc_->xIncrement == interval && desc_->xFirst == origin) || desc_->xIncrement == 0.0)
    return i;
  const double v = (i * interval + origin - desc_->xFirst) / desc_->xIncrement;
  return v > 0 ? static_cast<int32_t>(std::fmin(v + 0.5, 2147483647.0)) : 0;
}

// Reads data packed 16 bits to an element, lowest bit first: bit 35 is bit 3 of element 2. Only a
// negative index is tested, so the caller keeps i within the packed data.
template <class T>
int32_t cMeasIter<T>::BitAt(int32_t i) const {
  if (data_ == nullptr || i < 0) return 0;
  const auto word = static_cast<uint16_t>(data_[i / 16]);
  return (word >> (i % 16)) & 1;
}

// ---- cFindIter ----

template <class T>
bool cFindIter<T>::FindValue(T code) {
  const T* d = this->data_;
  if (d == nullptr || this->count_ <= 0) return false;
  // Every element is searched, including the second value of a pair. Dividing by the stride then
  // gives the point: with stride 2, element 7 belongs to point 3. The found index is set only when
  // the search succeeds.
  const int64_t n = static_cast<int64_t>(this->count_) * this->stride_;
  for (int64_t k = 0; k < n; ++k) {
    if (d[k] == code) {
      found_ = this->DescIndexToRecordIndex(static_cast<int32_t>(k / this->stride_), 0);
      return true;
    }
  }
  return false;
}

// ---- cFindPtIter ----

template <class T>
cFindPtIter<T>::cFindPtIter(cScopeSignal* signal, int32_t first, int32_t count, double target,
                            int32_t a, int32_t /*ignored*/, bool backwards, int32_t b,
                            bool everyPoint, const sSignalDataDesc* desc)
    : cMeasIter<T>(signal, desc, first, count,
                   everyPoint ? kMeasFetchReduced : kMeasFetchEveryPoint, -1, 1, 1),
      paramA(a),
      paramB(b) {
  lastFetched = (this->desc_ ? this->desc_->count : this->count_) - 1;
  noValue = static_cast<int16_t>(this->codes_.noValue);
  lowClip = static_cast<int16_t>(this->codes_.lowClip);
  highClip = static_cast<int16_t>(this->codes_.highClip);
  if (signal != nullptr) {
    if (cSignalBufferMgr* mgr = signal->GetBufferMgr()) {
      // The fine offsets cover the whole stored record. Fetched samples start at the window's
      // first index, so the pointer moves along with them; with a supplied descriptor it stays at
      // the start.
      if (const uint8_t* fine = mgr->GetTypedBuffer(kMeasIteratorsFineBuffer))
        finePositions = reinterpret_cast<const uint16_t*>(fine) + (desc ? 0 : first);
    }
  }
  // The target arrives as a record position. With a supplied descriptor it is converted to that
  // descriptor's axis, because the search then indexes the supplied samples.
  double position = target;
  if (desc != nullptr && signal != nullptr && desc->xIncrement != 0.0) {
    position = (target * signal->GetSampleInterval(kContextCurrent) +
                signal->GetSampleOrigin(kContextCurrent) - desc->xFirst) /
               desc->xIncrement;
  }
  // A tenth of a code step, about 0.0000015 of a sample for 16-bit data, keeps a position that
  // rounding left just below a whole index from being cut down to the sample before. The search
  // interval is one sample wide, ahead of the target or behind it.
  const double g = position + 0.1 / this->fullScale_;
  start = backwards ? g - 1.0 : g;
  end = backwards ? g : g + 1.0;
}

// Undoes the constructor's conversion for supplied data. Unlike the integer conversion it keeps
// the fraction and sets no limits. Positions in fetched data are record positions already.
template <class T>
double cFindPtIter<T>::ToRecordPosition(double p) const {
  const sSignalDataDesc* d = this->desc_;
  const cScopeSignal* s = this->signal_;
  if (this->supplied_ == nullptr || d == nullptr || s == nullptr) return p;
  const double interval = s->GetSampleInterval(kContextCurrent);
  if (interval == 0.0 || d->xIncrement == 0.0) return p;
  return (p * d->xIncrement + d->xFirst - s->GetSampleOrigin(kContextCurrent)) / interval;
}

// Reads the sample at the current position. False means only that it holds the no-value code, and
// ran is then left as it was. Otherwise stepState tells an outside position (2), a high clip (3)
// or a low clip (4), and an ordinary sample fills both ends of the bracket.
template <class T>
bool cFindPtIter<T>::ReadPoint() {
  bracketPos[0] = bracketPos[1] = 0.0;
  bracketSample[0] = bracketSample[1] = 0;
  // Supplied data is indexed from its own start; fetched data from the window's first index.
  const int32_t firstIndex = this->supplied_ != nullptr ? 0 : this->first_;
  // The position is cut to a whole index before the comparison, so 9.7 still belongs to a last
  // index of 9.
  const double lastIndex = static_cast<double>(firstIndex) + this->count_ - 1;
  // The negated test also sends a position that is not a number outside.
  if (!(position >= firstIndex) || std::trunc(position) > lastIndex || this->data_ == nullptr) {
    stepState = 2;
    ran = true;
    return true;
  }
  // With a window starting at 10, position 12.8 reads point 2 of the fetched data.
  const auto i = static_cast<int64_t>(position) - firstIndex;
  const T v = this->data_[i * this->stride_];
  if (v == static_cast<T>(this->codes_.noValue)) return false;
  if (v == static_cast<T>(this->codes_.lowClip)) {
    stepState = 4;
  } else if (v == static_cast<T>(this->codes_.highClip)) {
    stepState = 3;
  } else {
    bracketPos[0] = bracketPos[1] = ToRecordPosition(position);
    bracketSample[0] = bracketSample[1] = v;
  }
  ran = true;
  return true;
}

// ---- cQSummingIter ----

template <class T>
cQSummingIter<T>::~cQSummingIter() = default;

// Mode 0 adds every sample, mode 1 skips codes from the no-value code upwards, and mode 2 also
// notes which clips it skipped. Squares are chosen at compile time so that the loop does not test
// for them at each sample.
template <class T>
template <bool kSquares>
void cQSummingIter<T>::Walk(int32_t mode) {
  const T* p = this->data_;
  if (p == nullptr || this->count_ <= 0) return;
  const int32_t n = this->count_;
  const T noValue = static_cast<T>(this->codes_.noValue);
  const T highClip = static_cast<T>(this->codes_.highClip);
  const T lowClip = static_cast<T>(this->codes_.lowClip);
  double s = 0.0, q = 0.0;
  int32_t valid = 0;
  for (int32_t i = 0; i < n; ++i) {
    const T v = p[i];
    if (mode != 0 && v >= noValue) {
      // Tested from the top, since the high-clip code lies above the low-clip code. Bit 0 records
      // a high clip and bit 1 a low clip; the no-value code sets neither.
      if (mode == 2) clipFlags |= v >= highClip ? 1 : v >= lowClip ? 2 : 0;
      continue;
    }
    const double d = static_cast<double>(v);
    s += d;
    if constexpr (kSquares) q += d * d;
    ++valid;
  }
  // The totals are added to what the members already hold. Mode 0 does not touch the valid count,
  // so its caller sets it.
  sum += s;
  if constexpr (kSquares) *squares_ += q;
  if (mode != 0) validCount = valid;
}

template <class T>
void cQSummingIter<T>::WalkFor(int32_t mode) {
  if (squares_)
    Walk<true>(mode);
  else
    Walk<false>(mode);
}

template <class T>
void cQSummingIter<T>::SumAll() {
  WalkFor(0);
}

template <class T>
void cQSummingIter<T>::SumValid() {
  validCount = 0;
  WalkFor(1);
}

template <class T>
void cQSummingIter<T>::SumValidClips() {
  validCount = 0;
  WalkFor(2);
}

template <class T>
bool cQSummingIter<T>::CheckEmpty() {
  if (validCount != 0) return false;
  status = 23;
  return true;
}

// Clips are reported before emptiness: 20 for high only, 21 for low only and 22 for both.
template <class T>
bool cQSummingIter<T>::CheckedPassStatus() {
  if (clipFlags != 0) {
    status = clipFlags == 1 ? 20 : clipFlags == 2 ? 21 : 22;
    return false;
  }
  if (validCount == 0) {
    status = 23;
    return false;
  }
  return true;
}

// Chooses the cheapest walk the record allows and returns true, with status 0, only when there is
// a usable sum. Clips make it fail only if the caller asked for them to be reported; otherwise the
// clipped samples are just left out.
template <class T>
bool cQSummingIter<T>::Run(bool reportClips) {
  bool walked = true;
  if (this->clean_) {
    // The count has to be set here because the unchecked walk does not count. Without it
    // CheckEmpty would take a good record for an empty one.
    validCount = this->count_ > 0 && this->data_ != nullptr ? this->count_ : 0;
    SumAll();
  } else if (reportClips) {
    SumValidClips();
    walked = CheckedPassStatus();
  } else {
    SumValid();
  }
  // This runs even after a clip was reported, so a record with nothing but clipped samples ends
  // with status 23.
  const bool failed = CheckEmpty();
  ran_ = true;
  if (!walked || failed) return false;
  status = 0;
  return true;
}

// ---- point searches ----

namespace {

// Fills the place of a search step until one is installed. It reports status 17, so the searches
// can call their steps without testing for null.
int32_t NoSearchYet(cFindPtIter<short>& it) {
  it.resultStatus = 17;
  return 0;
}
sPointSearchSteps g_searchSteps{NoSearchYet, NoSearchYet, NoSearchYet};

// The outcome of a search: positions of supplied data become record positions.
void Report(const cFindPtIter<short>& it, const sSignalDataDesc* desc, sPointSearchResult* out) {
  out->status = it.resultStatus;
  out->start = it.start;
  out->end = it.end;
  const cScopeSignal* s = it.Signal();
  const double interval = s ? s->GetSampleInterval(kContextCurrent) : 0.0;
  // Fetched data is already in record positions. Positions in supplied data go through the
  // descriptor's time axis back to the record's, fraction included.
  if (desc != nullptr && interval != 0.0) {
    const double origin = s->GetSampleOrigin(kContextCurrent);
    out->start = (it.start * desc->xIncrement + desc->xFirst - origin) / interval;
    out->end = (it.end * desc->xIncrement + desc->xFirst - origin) / interval;
  }
  out->words[0] = it.inOut[0];
  out->words[1] = it.inOut[1];
}

cScopeSignal* MeasIteratorsSignalOf(int32_t id) {
  return g_pSignalMgr ? g_pSignalMgr->Signal(id) : nullptr;
}

}  // namespace

// A null entry puts the default step back, so single steps can be withdrawn again.
void InstallPointSearchSteps(const sPointSearchSteps& steps) {
  g_searchSteps.rangeA = steps.rangeA ? steps.rangeA : NoSearchYet;
  g_searchSteps.rangeB = steps.rangeB ? steps.rangeB : NoSearchYet;
  g_searchSteps.interpolate = steps.interpolate ? steps.interpolate : NoSearchYet;
}

// Runs the two range steps in order on one iterator, which carries the state from the first to the
// second. Their return values are not used; the outcome is the status left in the iterator. The
// result's words are input as well as output, so the caller sets them beforehand. A negative first
// index becomes 0, and a last index before the first gives an empty window.
int32_t PointSearchRange(int32_t id, double target, int32_t first, int32_t last, int32_t paramA,
                         int32_t ignored, int32_t backwards, int32_t paramB, int32_t everyPoint,
                         const sSignalDataDesc* desc, sPointSearchResult* result) {
  cScopeSignal* s = MeasIteratorsSignalOf(id);
  if (s == nullptr || result == nullptr) return 17;
  first = std::max(first, 0);
  const int32_t count = std::min(s->GetLastIndex(kContextCurrent) + 1, last - first + 1);
  cFindPtIter<short> it(s, first, std::max(count, 0), target, paramA, ignored, backwards != 0,
                        paramB, everyPoint != 0, desc);
  it.inOut[0] = result->words[0];
  it.inOut[1] = result->words[1];
  g_searchSteps.rangeA(it);
  g_searchSteps.rangeB(it);
  Report(it, desc, result);
  return result->status;
}

int32_t PointSearchThree(int32_t id, double position, int32_t paramA, int32_t ignored,
                         sPointSearchResult* result) {
  cScopeSignal* s = MeasIteratorsSignalOf(id);
  if (s == nullptr || result == nullptr) return 17;
  const int32_t lastIndex = s->GetLastIndex(kContextCurrent);
  // fmax also turns a position that is not a number into 0.
  int32_t first = static_cast<int32_t>(std::fmin(std::fmax(position - 1, 0.0), 2.0e9));
  if (first + 3 >= lastIndex) first = std::max(lastIndex - 4, 0);
  cFindPtIter<short> it(s, first, 3, position, paramA, ignored, false, 0, false, nullptr);
  it.inOut[0] = result->words[0];
  it.inOut[1] = result->words[1];
  const int32_t r = g_searchSteps.interpolate(it);
  Report(it, nullptr, result);
  return r;
}

// Looks up the three-point search for the record's sample format in the kernel table. A missing
// signal or format falls back to the 16-bit entry, and an empty slot returns 17 with the result
// untouched.
int32_t FindPointsDispatch(int32_t id, double position, int32_t paramA, int32_t ignored,
                           sPointSearchResult* result) {
  const cScopeSignal* s = MeasIteratorsSignalOf(id);
  const sDataFormat* f = s != nullptr ? s->GetDataFormat(kContextCurrent) : nullptr;
  const int32_t format = f != nullptr ? f->sizeClass : kSampleFormat16;
  if (auto fn = IterSlot<tPointSearchThreeFn>(FormatSlot(kSlotPointSearchThree, format)))
    return fn(id, position, paramA, ignored, result);
  return 17;
}

// The templates are defined here and not in the header, so other files can link only against the
// sample types listed below.
template class cMeasIter<short>;
template class cMeasIter<int>;
template class cFindIter<short>;
template class cFindIter<int>;
template class cFindPtIter<short>;
template class cFindPtIter<int>;
template class cQSummingIter<short>;
template class cQSummingIter<int>;
