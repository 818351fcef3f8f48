/*
 * Takes short records of raw codes from one chip or a pair and reduces them to samples, means,
 * peaks or slice means. Prepare picks and resets the chips, lets the virtual SetupDepth choose the
 * compression and the transfer count, and sizes the read-out buffer. Each measurement then runs an
 * acquisition and reads the result back from the start Prepare's settings imply. A failed Prepare
 * leaves the chip pointers null, and the measurements refuse to run on that, so Prepare must
 * succeed first.
 */
#include "hardware/memctl/quillon_acquire_raw.h"

#include <algorithm>
#include <limits>

#include "core/instrument_info.h"
#include "hardware/memctl/quillon_board.h"
#include "hardware/memctl/quillon_chip.h"
#include "hardware/memctl/quillon_hw_vars.h"
#include "hardware/memctl/quillon_mgr.h"
#include "hardware/memctl/quillon_util.h"
#include "hardware/memctl/reducer_rules.h"

namespace {

// Chip kinds that deliver raw codes (kind 1 only with a port mode), and the digital chip.
constexpr int32_t kKindAnalog = 0, kKindPorted = 1, kKindPaired = 2;
// The compressor's sub-sampling type, written through its type code 0.
constexpr int32_t kCompressorSubsample = 1;
// Above this many points the decimated set-up compresses first: one compressor step per 8192.
constexpr uint32_t kCompressAbove = 16384;
constexpr int32_t kCompressShift = 13;
constexpr uint32_t kCompressedReduce = 4096;
// A kind-1 chip in port mode 0 without a partner starts its read-out 32 samples in.
constexpr uint32_t kPortedStart = 32;
// The two values the decimated and slice set-ups transfer.
constexpr uint32_t kSummaryValues = 2;
// The ADC slices: 16 compressor delays of a decimation by 16, with 15 samples of lead.
constexpr uint32_t kSliceDecimation = 16, kSliceLead = 15;
// A raw sample's code is its high byte.
constexpr double kCodeScale = 256.0;

// A kind-1 chip needs a port mode whether it works alone or in a pair. A lone chip may otherwise
// be of any kind that is not digital, while a pair accepts only the analog and paired kinds.
bool Usable(const cQuillonChip* chip, bool alone) {
  if (!chip || chip->IsDigital()) return false;
  if (chip->kind == kKindPorted) return chip->portMode != 0;
  if (alone) return true;
  return chip->kind == kKindAnalog || chip->kind == kKindPaired;
}

bool RealOrSimulated() {
  int32_t simulated = 0;
  return g_pQuillonUtil->IsRealOrSimulatorUp(&simulated);
}

}  // namespace

// Asks for a buffer of zero length; Prepare sizes it once the transfer count is known. The utility
// object must exist before this object is built.
cQuillonAcquireRaw::cQuillonAcquireRaw(int32_t mode) : mode_(mode) {
  g_pQuillonUtil->AllocReadoutBuffer(-1, 0, 0, &buffer_);
}

bool cQuillonAcquireRaw::Prepare(int32_t source, int32_t points, uint32_t depthFactor) {
  first_ = second_ = nullptr;
  transfer_ = 0;
  if (points < kMinPoints) points = kMinPoints;
  uint32_t n = static_cast<uint32_t>(points);
  // Each chip of a pair takes half, rounded up: 5 points become 3 per chip. Halving the minimum of
  // 2 gives 1, which the next step raises to 2 again.
  if (chipCount_ == 2) n = (n + 1) / 2;
  requested_ = n < static_cast<uint32_t>(kMinPoints) ? kMinPoints : n;
  if (!g_pQuillonMgr || !RealOrSimulated()) return false;
  cQuillonHwVars& vars = QuillonHwVars();
  cQuillonChip* first = g_pQuillonMgr->GetChipForSource(source);
  partner_[0] = vars.PartnerValue(source);
  cQuillonChip* second = nullptr;
  if (chipCount_ == 2) {
    second = g_pQuillonMgr->GetChipForSource(secondSource_);
    partner_[1] = vars.PartnerValue(secondSource_);
    if (!Usable(first, false) || !Usable(second, false)) return false;
  } else if (!Usable(first, true)) {
    return false;
  }
  // The chips are stored only after both have passed the checks, so a refusal happens before any
  // chip is reset.
  first_ = first;
  second_ = second;
  firstSource_ = source;
  cQuillonUtil& util = *g_pQuillonUtil;
  // The reset comes before the set-up, which writes compressor and reducer settings on top of it.
  util.ResetChips(0);
  depthFactor_ = depthFactor;
  // May change requested_ and sets transfer_ and inputSamples_, on which the steps below depend.
  SetupDepth();
  // Added afterwards because the set-up overwrites inputSamples_: 1000 points at interval 4 with
  // an offset of 5 need 4005.
  inputSamples_ += StartOf(*first_, partner_[0]);
  cQuillonBoardNeighbours& board = QuillonBoardNeighbours();
  // The converter call takes 32 bits, so a longer span is capped instead of wrapping to a short
  // one.
  const auto samples = static_cast<uint32_t>(
      std::min<uint64_t>(inputSamples_, std::numeric_limits<uint32_t>::max()));
  if (!board.PrepareConverterRecord(source, samples) ||
      (second_ && !board.PrepareConverterRecord(secondSource_, samples))) {
    first_ = second_ = nullptr;
    return false;
  }
  for (int32_t i = 0; i < chipCount_; ++i) {
    cQuillonChip* c = i == 0 ? first_ : second_;
    if (!c) continue;
    // The partner value matters only as zero or nonzero; reducer and gos must be given the same
    // choice.
    c->reducer.channelSelect->Write(partner_[i] ? 1 : 0);
    c->gos.first->Write(partner_[i] ? 1 : 0);
    c->minMax.Strobe();
  }
  util.SetAllMaxSegmentSizes();
  util.SetAcqTimeout(first_, depthFactor_, 1, startOffset_, requested_, 1);
  util.SetPostTriggerDelays(0);
  if (!util.AllocReadoutBuffer(-1, first_->slot, transfer_, &buffer_)) {
    first_ = second_ = nullptr;
    return false;
  }
  return true;
}

// The plain set-up stores each requested point and transfers them all. An interval below 2 leaves
// the compressor as the reset left it. Only the first chip is set up here.
void cQuillonAcquireRaw::SetupDepth() {
  transfer_ = requested_;
  compressorInterval_ = reducerInterval_ = 1;
  if (depthFactor_ >= 2 && first_) {
    first_->compressor.typeCode->Write(0);
    first_->compressor.SetType(kCompressorSubsample);
    first_->compressor.SetInterval(depthFactor_);
    compressorInterval_ = depthFactor_;
    first_->reducer.LoadFromConfig();
  }
  // One stored sample of each compressor interval.
  inputSamples_ = uint64_t{requested_} * compressorInterval_;
}

// Splits the record into two halves of c samples, each reduced to one value. 1001 points give c =
// 501 without compression. 20000 points give a compressor interval of 3 and c = 4096, so the
// record grows to 4096 x 2 x 3 = 24576, if the rounding calls keep those values.
void cQuillonAcquireRaw::SetupDecimatedDepth() {
  if (!first_) return;
  const uint32_t a = requested_;
  transfer_ = kSummaryValues;
  uint32_t b = 1, c = (a + 1) / 2;
  if (a > kCompressAbove) {
    first_->compressor.SetType(mode_);
    b = first_->compressor.RoundInterval(((a - 1) >> kCompressShift) + 1);
    first_->compressor.SetInterval(b);
    c = kCompressedReduce;
  }
  first_->reducer.LoadFromConfig();
  // With an interval of 1 there is nothing to reduce, so the reducer keeps its configured mode.
  if (c > 1) {
    first_->reducer.SetDecimationMode(mode_);
    c = NearestValidInterval(first_->reducer.Type(), mode_, c);
    first_->reducer.SetInterval(c);
  }
  compressorInterval_ = b;
  reducerInterval_ = c;
  // Recomputed from the rounded intervals, so RequestedPoints may differ from what the caller
  // asked for.
  requested_ = c * kSummaryValues * b;
  inputSamples_ = requested_;
}

uint32_t cQuillonAcquireRaw::StartOf(const cQuillonChip& chip, int32_t partner) const {
  const bool ported = chip.kind == kKindPorted && chip.portMode == 0 && partner == 0;
  return startOffset_ + (ported ? kPortedStart : 0);
}

uint32_t cQuillonAcquireRaw::FirstStart() const {
  const uint32_t start = StartOf(*first_, partner_[0]);
  // The decimating set-ups read a summary of the record through the reducer, from the chip's own
  // start.
  if (transfer_ != requested_) return start;
  return QuillonBoardNeighbours().ConverterRecordStart(firstSource_, *first_, partner_[0],
                                                       transfer_, start);
}

bool cQuillonAcquireRaw::Acquire(int16_t** samples, int32_t cancelable) {
  if (!first_ || !g_pQuillonUtil->RunAcquisition(0, cancelable, nullptr, 1)) return false;
  // The samples stay in buffer_, so the pointer serves only until the next read-out or Prepare;
  // callers copy what they keep.
  if (samples) *samples = reinterpret_cast<int16_t*>(buffer_.data);
  return g_pQuillonUtil->Readout(first_->slot, FirstStart(), transfer_, &buffer_, cancelable,
                                 nullptr, 0);
}

// Reads the words as unsigned, so codes above 127 do not turn negative. 0x8000 and 0x8100 sum to
// 65792, and dividing by 2 x 256 gives 128.5.
bool cQuillonAcquireRaw::ReadMean(cQuillonChip& chip, uint32_t start, double* mean,
                                  int32_t cancelable) {
  if (!g_pQuillonUtil->Readout(chip.slot, start, transfer_, &buffer_, cancelable, nullptr, 0))
    return false;
  const auto* s = reinterpret_cast<const uint16_t*>(buffer_.data);
  if (!s || transfer_ == 0) return false;
  double sum = 0;
  for (uint32_t i = 0; i < transfer_; ++i) sum += s[i];
  if (mean) *mean = sum / (transfer_ * kCodeScale);
  return true;
}

bool cQuillonAcquireRaw::MeasureMean(double* mean, int32_t cancelable) {
  if (!first_ || !g_pQuillonUtil->RunAcquisition(0, cancelable, nullptr, 1)) return false;
  return ReadMean(*first_, FirstStart(), mean, cancelable);
}

// The first chip's samples go straight into dst and the second's into the internal buffer, then
// both are merged in dst. When a later step fails, dst already holds the first half. Without a
// second chip the first copy is the whole result.
bool cQuillonAcquireRaw::AcquireInterleaved(int16_t* dst, uint32_t dstBytes, int32_t cancelable) {
  if (!first_ || !dst) return false;
  cQuillonUtil& util = *g_pQuillonUtil;
  if (!util.RunAcquisition(0, cancelable, nullptr, 1)) return false;
  if (!util.ReadoutCopy(first_->slot, StartOf(*first_, partner_[0]), transfer_, dst, dstBytes,
                        cancelable, nullptr))
    return false;
  if (!second_) return true;
  const uint32_t start = startOffset_ + second_->reducer.GetMinStart(partner_[1]);
  if (!util.Readout(second_->slot, start, transfer_, &buffer_, cancelable, nullptr, 0)) return false;
  // The merged record must fit the destination.
  if (static_cast<uint64_t>(mode_) * sizeof(int16_t) > dstBytes) return false;
  cQuillonUtil::MergeHalves(dst, reinterpret_cast<const int16_t*>(buffer_.data), mode_,
                            QuillonHwVars().MergeOrder(first_->slot));
  return true;
}

bool cQuillonAcquirePeak::MeasurePeak(int16_t* high, int16_t* low, int32_t cancelable) {
  int16_t* s = nullptr;
  if (!Acquire(&s, cancelable) || !s) return false;
  // The pair's order is the chip family's (the Velmar chips give the minimum first): the larger
  // of the two is the maximum.
  const auto* u = reinterpret_cast<const uint16_t*>(s);
  // The shift works on unsigned words, so 0xC180 gives 193 and not a negative number; with 0x2A00,
  // which gives 42, high is 193 and low is 42.
  const uint16_t a = u[0] >> 8, b = u[1] >> 8;
  if (high) *high = static_cast<int16_t>(a > b ? a : b);
  if (low) *low = static_cast<int16_t>(a > b ? b : a);
  return true;
}

// The offset, total and chip count are set first because the base Prepare reads the offset and
// chip count. The early refusals leave a previous preparation intact.
bool cQuillonAcquireAdcSlices::Prepare(int32_t index, int32_t points, int32_t pair) {
  if (index != 0 && index != 1) return false;
  const uint32_t s = slice_[index];
  if (s == kNoSlice) return false;
  startOffset_ = s / 2;
  mode_ = points;
  chipCount_ = pair ? 2 : 1;
  int32_t sources[2] = {index, index};
  const int32_t count = QuillonHwVars().RawSourcesOf(index, sources, pair);
  // When only one source is reported, the second chip is looked up through the same source as the
  // first.
  if (pair) secondSource_ = count > 1 ? sources[1] : sources[0];
  return cQuillonAcquireRaw::Prepare(sources[0], points, 1);
}

// Needs a Prepare with a pair and room for 32 floats. Each delay takes its own acquisition, so a
// failure midway leaves the entries of earlier delays written.
bool cQuillonAcquireAdcSlices::MeasureSlices(float* means, int32_t cancelable) {
  if (!first_ || !second_ || !means) return false;
  cQuillonUtil& util = *g_pQuillonUtil;
  // Takes the start offset back out, leaving only the chip's own lead; the offset enters through
  // the index k instead.
  const uint32_t d1 = StartOf(*first_, partner_[0]) - startOffset_;
  const uint32_t d2 = StartOf(*second_, partner_[1]) - startOffset_;
  for (int32_t i = 0; i < kDelays; ++i) {
    first_->compressor.delay[first_->compressor.SelectChannelSet(0)]->Write(static_cast<uint32_t>(i));
    second_->compressor.delay[second_->compressor.SelectChannelSet(0)]->Write(
        static_cast<uint32_t>(i));
    double m1 = 0, m2 = 0;
    if (!util.RunAcquisition(0, cancelable, nullptr, 1)) return false;
    if (!ReadMean(*first_, d1, &m1, cancelable) || !ReadMean(*second_, d2, &m2, cancelable))
      return false;
    // The mask wraps negative values into 0 to 31: with an offset of 3, delay 0 gives -6, which
    // becomes 26, and delay 3 gives 0. Since k is even, the 16 delays fill all 32 entries without
    // overlap.
    const int32_t k = ((i - static_cast<int32_t>(startOffset_)) * 2) & (kSliceMeans - 1);
    means[k + 1] = static_cast<float>(m1);
    means[k] = static_cast<float>(m2);
  }
  return true;
}

// Ignores depthFactor_ and uses the fixed decimation for both chips.
void cQuillonAcquireAvgAdcSlices::SetupDepth() {
  for (cQuillonChip* c : {first_, second_}) {
    if (!c) continue;
    c->compressor.typeCode->Write(0);
    c->compressor.SetType(kCompressorSubsample);
    c->compressor.SetInterval(kSliceDecimation);
    c->reducer.LoadFromConfig();
    c->reducer.SetDecimationMode(kModeHiRes);
  }
  transfer_ = kSummaryValues;
  if (!first_) return;
  // Each value covers c x 16 samples, so two values span 32 c. For 1000 points c is 32, if that
  // interval is valid. Both reducers get the interval found for the first chip's type, which keeps
  // their records equally long.
  const uint32_t c = NearestValidInterval(first_->reducer.Type(), kModeHiRes,
                                          (requested_ + kSliceMeans - 1) / kSliceMeans);
  for (cQuillonChip* chip : {first_, second_})
    if (chip) chip->reducer.SetInterval(c);
  compressorInterval_ = kSliceDecimation;
  reducerInterval_ = c;
  // The lead gives the largest delay, 15, its samples: c = 32 makes 1024 + 15 = 1039.
  requested_ = c * kSummaryValues * kSliceDecimation + kSliceLead;
  inputSamples_ = requested_;
}
