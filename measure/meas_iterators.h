// Measurement sample iterators. A kernel never indexes a signal's buffer itself: it builds one of
// these on its stack over an index range of a signal, lets it fetch the samples through the
// signal's buffer manager in the resolution it asks for (fetch mode 0 reduced, 1 every point,
// 2 min/max pairs where the data is reduced) and runs a walk over the raw codes: minimum, maximum,
// search for a code, sums. The iterator also maps positions in the fetched data back to record
// indexes, because a fetch may hand back the range reduced or re-timed.
//
// T is the sample type: short for 16-bit codes, int for 32-bit codes (histogram bins and other
// 32-bit data). The 8-bit format has no iterator.
//
// Codes: every code at or above the format's no-value code is special (high clip, low clip, no
// value). A record is clean when the code census has run on it (signal flag 0x10) and found no
// special code (flag 0x08 clear); the walks then skip every special-code test.
#pragma once
#include <cstdint>
#include <memory>

class cScopeSignal;
struct sSignalDataDesc;

// Signal state flags written by the code census and read here and by the kernels.
constexpr uint32_t kSignalHighClipCodes = 0x02;
constexpr uint32_t kSignalLowClipCodes = 0x04;
constexpr uint32_t kSignalSpecialCodes = 0x08;
constexpr uint32_t kSignalCensusDone = 0x10;
constexpr uint32_t kSignalRecordComplete = 0x20;

// Fetch modes.
constexpr int32_t kMeasFetchReduced = 0;
constexpr int32_t kMeasFetchEveryPoint = 1;
constexpr int32_t kMeasFetchPairs = 2;

// The codes of a signal's data format that the walks compare against.
struct sMeasCodes {
  int32_t highClip = 0x7E00;
  int32_t lowClip = 0x7C00;
  int32_t noValue = 0x7A00;
  int32_t highestValid = 0x7800;
  int32_t lowestValid = -32736;
};
// The codes of the signal's current data format (the 16-bit ones without a signal).
sMeasCodes MeasCodesOf(const cScopeSignal* signal);
// True when the census ran on the record and found no special code.
bool IsCleanRecord(const cScopeSignal* signal);

template <class T>
class cMeasIter {
 public:
  // desc: data the caller already holds (the iterator then never fetches), or null.
  cMeasIter(cScopeSignal* signal, const sSignalDataDesc* desc, int32_t first, int32_t count,
            int32_t fetchMode, int16_t parameter, int32_t multiplier, int32_t idFetch);
  // For data the caller holds, with no signal behind it; the descriptor is copied.
  explicit cMeasIter(const sSignalDataDesc* desc);
  virtual ~cMeasIter() = 0;
  cMeasIter(const cMeasIter&) = delete;
  cMeasIter& operator=(const cMeasIter&) = delete;

  // Fetches first..first + requested - 1 in the given mode (nothing with supplied data or an
  // empty request).
  void Fetch(int32_t mode, int32_t idFetch);

  // The smallest code of the walk (the second value of each point when `second` and the data is
  // in pairs). A low-clip code ends the walk and is returned; special codes never win; the
  // no-value code when nothing valid is seen.
  T Min(bool second) const;
  // The largest code; a high-clip code ends the walk and is returned; the no-value code when
  // nothing valid is seen.
  T Max(bool second) const;
  // Min/Max, and with `refetch` the same walk over the reduced data too, keeping the more extreme
  // valid code of the two (the two fetches may differ by a point at the range ends). The
  // iterator holds the pair data afterwards.
  T MinRefetched(bool second, bool refetch);
  T MaxRefetched(bool second, bool refetch);
  // MinRefetched(false, refetchMin) and then MaxRefetched(true, refetchMax) in one go: the data
  // held is fetched reduced once for both, and back once.
  void ExtremesRefetched(bool refetchMin, bool refetchMax, T* minimum, T* maximum);
  // Its second half: *minimum and *maximum, found on the data held, widened by the reduced data's.
  void WidenByRefetch(bool refetchMin, bool refetchMax, T* minimum, T* maximum);

  // Position i of the fetched data as a record index (plus offset), capped to the record.
  int32_t DescIndexToRecordIndex(int32_t i, int32_t offset) const;
  // Record index i as a position of the fetched data.
  int32_t RecordIndexToDescIndex(int32_t i) const;

  // Bit i of the data read as packed one-bit samples, sixteen to a value, lowest bit first.
  int32_t BitAt(int32_t i) const;

  const T* Data() const { return data_; }
  int32_t Stride() const { return stride_; }
  int32_t WalkCount() const { return count_; }
  int32_t First() const { return first_; }
  int32_t RequestedCount() const { return requested_; }
  int32_t FetchMode() const { return fetchMode_; }
  const sSignalDataDesc* Descriptor() const { return desc_; }
  const sMeasCodes& Codes() const { return codes_; }
  cScopeSignal* Signal() const { return signal_; }
  const uint16_t* FinePositions() const { return fine_; }

 protected:
  // One pass over the walk: the smallest and largest code, the largest code below the no-value
  // code, and whether a low-clip or high-clip code was seen.
  struct sScan {
    T lo, hi, hiValid;
    bool lowHit, highHit;
  };
  sScan ScanExtremes(bool second) const;
  // Whether a refetch of the reduced data can give other extremes than the data held.
  bool RefetchDiffers() const;

  double fullScale_;
  cScopeSignal* signal_ = nullptr;
  const T* data_ = nullptr;
  const uint16_t* fine_ = nullptr;
  int32_t stride_ = 1;
  int32_t count_ = 0;
  int16_t parameter_ = -1;
  const sSignalDataDesc* desc_ = nullptr;     // the caller's, or ownDesc_
  std::unique_ptr<sSignalDataDesc> ownDesc_;  // allocated here
  int32_t first_ = 0;
  int32_t requested_ = 0;
  const T* supplied_ = nullptr;
  int32_t fetchMode_ = 0;
  int32_t multiplier_ = 1;
  sMeasCodes codes_;
  bool clean_ = false;
  // The last scan and the data it covered (null: none since the last fetch).
  mutable sScan scan_{};
  mutable const T* scanned_ = nullptr;
  mutable int32_t scannedCount_ = 0;
  // Min/max pairs: both sides' scans of the data, found in one pass (null: none since the last
  // fetch). The second side's lacks the last pair's second value.
  mutable sScan pairs_[2]{};
  mutable const T* pairsScanned_ = nullptr;
  mutable int32_t pairsCount_ = 0;
};

// Walks min/max pairs of reduced data (fetch mode 2).
template <class T>
class cMinMaxQIter : public cMeasIter<T> {
 public:
  cMinMaxQIter(cScopeSignal* signal, int32_t first, int32_t count)
      : cMeasIter<T>(signal, nullptr, first, count, kMeasFetchPairs, -1, 1, 1) {}
  ~cMinMaxQIter() override = default;
};

// Searches the walk for a code.
template <class T>
class cFindIter : public cMeasIter<T> {
 public:
  cFindIter(cScopeSignal* signal, int32_t first, int32_t count, bool reduced)
      : cMeasIter<T>(signal, nullptr, first, count, reduced ? kMeasFetchPairs : kMeasFetchReduced,
                     -1, 1, 1),
        found_(first) {}
  ~cFindIter() override = default;
  // True at the first value equal to the code; FoundIndex() is then its record index.
  bool FindValue(T code);
  int32_t FoundIndex() const { return found_; }

 private:
  int32_t found_;
};

// The state of a point search (the search steps belong to the measurement algorithms).
template <class T>
class cFindPtIter : public cMeasIter<T> {
 public:
  // target: a record index; it becomes a position of the supplied data when a descriptor is
  // given. The start and end of the search window lie a tenth of a fine step past it.
  cFindPtIter(cScopeSignal* signal, int32_t first, int32_t count, double target, int32_t paramA,
              int32_t ignored, bool backwards, int32_t paramB, bool everyPoint,
              const sSignalDataDesc* desc);
  ~cFindPtIter() override = default;

  int32_t stepState = 0;
  int32_t lastFetched = 0;
  int32_t resultStatus = 0;
  double start = 0.0;
  double end = 0.0;
  int32_t inOut[2] = {0, 0};
  int16_t noValue = 0;
  int16_t lowClip = 0;
  int16_t highClip = 0;
  const uint16_t* finePositions = nullptr;
  int32_t paramA = 0;
  int32_t paramB = 0;

  // The read step: the sample at `position` (a record index; a position of the supplied data
  // when a descriptor was given). Both brackets are cleared, then: outside the window stepState
  // 2; a hole answers false and sets nothing else; a low clip stepState 4, a high clip 3;
  // otherwise both brackets take the record position and the sample. True in every case but
  // the hole, which also leaves the iterator not run.
  bool ReadPoint();
  // A position of the iterator's data as a record position.
  double ToRecordPosition(double p) const;

  double position = 0.0;
  double bracketPos[2] = {0.0, 0.0};
  T bracketSample[2] = {0, 0};
  bool ran = false;
};

// Sums over a range: the value sum, the clip codes met and the valid samples counted.
template <class T>
class cQSummingIter : public cMeasIter<T> {
 public:
  cQSummingIter(cScopeSignal* signal, int32_t first, int32_t count)
      : cMeasIter<T>(signal, nullptr, first, count, kMeasFetchReduced, -1, 1, 1) {}
  ~cQSummingIter() override = 0;

  // Every value of the walk (the caller sets the valid count).
  virtual void SumAll();
  // Values below the no-value code, counted.
  virtual void SumValid();
  // As SumValid, and the clip codes noted (1 high clip, 2 low clip).
  virtual void SumValidClips();
  // True (status 23) when nothing valid was counted; the histogram walks answer for themselves.
  virtual bool CheckEmpty();

  // The one run of every summing kernel, 16- and 32-bit, plain and histogram: every value of a
  // clean record, else the valid values (noting clips when `reportClips`, which then fails with
  // status 20 high clip, 21 low clip, 22 both, or 23 nothing valid); then CheckEmpty is asked.
  // True with status 0 when the walk succeeded and CheckEmpty did not fail.
  bool Run(bool reportClips);
  bool HasRun() const { return ran_; }

  double sum = 0.0;
  int32_t clipFlags = 0;
  int32_t validCount = 0;
  int32_t status = 23;

 protected:
  // Where the squares go as well (the squares iterator), or null.
  double* squares_ = nullptr;

 private:
  // The status rule of a walk that noted clips: false with status 20-22 when it met clip codes,
  // 23 when it counted nothing.
  bool CheckedPassStatus();
  bool ran_ = false;
  // mode 0 every value, 1 the valid ones, 2 the valid ones noting the clips.
  void WalkFor(int32_t mode);
  template <bool kSquares>
  void Walk(int32_t mode);
};

template <class T>
class cQSumIter : public cQSummingIter<T> {
 public:
  using cQSummingIter<T>::cQSummingIter;
  ~cQSumIter() override = default;
};

template <class T>
class cQSumSqIter : public cQSummingIter<T> {
 public:
  cQSumSqIter(cScopeSignal* signal, int32_t first, int32_t count)
      : cQSummingIter<T>(signal, first, count) {
    this->squares_ = &sumSquares;
  }
  ~cQSumSqIter() override = default;
  double sumSquares = 0.0;
};

// ---- point searches over 16-bit samples ----

// What a point search hands back: the status of the search, the start and end of the window it
// found (record positions) and the caller's two in/out words.
struct sPointSearchResult {
  int32_t status = 0;
  double start = 0.0;
  double end = 0.0;
  int32_t words[2] = {0, 0};
};

// The search steps belong to the measurement algorithms: two steps over a range and the
// interpolation step over three samples, each reading and updating the iterator. Until the
// algorithms install theirs, a search finds nothing (status 17, no result yet).
using tPointSearchStep = int32_t (*)(cFindPtIter<short>& it);
struct sPointSearchSteps {
  tPointSearchStep rangeA = nullptr;
  tPointSearchStep rangeB = nullptr;
  tPointSearchStep interpolate = nullptr;
};
void InstallPointSearchSteps(const sPointSearchSteps& steps);  // null entries: the stand-in

// Searches first..last of signal `id` around `target` (a record index) with the two range steps;
// `desc` (or null) is data the caller holds. `result` carries the caller's words in and the
// outcome out. Returns the result status.
int32_t PointSearchRange(int32_t id, double target, int32_t first, int32_t last, int32_t paramA,
                         int32_t ignored, int32_t backwards, int32_t paramB, int32_t everyPoint,
                         const sSignalDataDesc* desc, sPointSearchResult* result);
// The interpolation step over the three samples around `position`; returns its result.
int32_t PointSearchThree(int32_t id, double position, int32_t paramA, int32_t ignored,
                         sPointSearchResult* result);
// The interpolation step through the kernel table's routine for the source's sample format; an
// empty slot (no routine for the format) leaves the result as it was and answers 17.
int32_t FindPointsDispatch(int32_t id, double position, int32_t paramA, int32_t ignored,
                           sPointSearchResult* result);
using tPointSearchRangeFn = decltype(&PointSearchRange);
using tPointSearchThreeFn = decltype(&PointSearchThree);

extern template class cMeasIter<short>;
extern template class cMeasIter<int>;
extern template class cFindIter<short>;
extern template class cFindIter<int>;
extern template class cFindPtIter<short>;
extern template class cFindPtIter<int>;
extern template class cQSummingIter<short>;
extern template class cQSummingIter<int>;
