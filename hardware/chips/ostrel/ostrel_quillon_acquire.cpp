/*
 * Takes raw records from an Ostrel converter, or from an interleaved pair, through the memory
 * controller chip behind each. Setup looks up the chips, programs the converter and calls Program
 * for the memory controller side and the buffers. It has to succeed before Acquire, which runs one
 * acquisition, reads it out, merges a pair and reduces the codes in the same buffer. Both kinds of
 * mean build on Acquire. The dump keeps this flow and overrides its virtual steps, while the
 * stream is a separate class with its own Setup and Acquire.
 */
#include "hardware/chips/ostrel/ostrel_quillon_acquire.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdlib>

#include "acquisition/muxing_config.h"
#include "core/number_format.h"
#include "hardware/chips/ostrel/ostrel_chip.h"
#include "hardware/chips/ostrel/ostrel_mgr.h"
#include "hardware/memctl/quillon_chip.h"
#include "hardware/memctl/quillon_hw_vars.h"
#include "hardware/memctl/quillon_mgr.h"
#include "hardware/memctl/quillon_util.h"

cOstrelQuillonAcquireStream* g_pOstrelAcquireStream = nullptr;
cOstrelQuillonAcquire* g_pOstrelAcquire = nullptr;
cOstrelQuillonAcquireAvg* g_pOstrelAcquireAvg = nullptr;
cOstrelQuillonAcquireAvgAdcSlices* g_pOstrelAcquireAvgAdcSlices = nullptr;
cOstrelQuillonDump* g_pOstrelDump = nullptr;

namespace {

// The partner of a converter: 0 with 1, 2 with 3.
constexpr int32_t kPairMode = 1;
// The memory controller's sub-sampling type, written through its type code 0.
constexpr int32_t kCompressorSubsample = 1;
// Read-out buffers of the raw records, and of the stream.
constexpr int32_t kChipBuffer = 0, kPartnerBuffer = 1, kStreamBuffer = -1;
// The memory controller's channel delay: four per count, less its fixed lead, in 6 bits; a dump's.
constexpr uint64_t kPortDelayLead = 24, kPortDelayMask = 0x3F;
constexpr uint32_t kDumpPortDelay = 32;
// The stop count: the converter's count in 16-count steps, 5 per block, and 2 more.
constexpr int32_t kCountShift = 4;
constexpr uint64_t kCountRound = 2, kCountsPerBlock = 5, kCountExtra = 2;
constexpr uint64_t kMaxCount = 0xFFFFFFFFFFull;  // 40 bits
constexpr int32_t kSignificantDigits = 4;
// A read-out starts two samples after the stop position's double less the points.
constexpr int64_t kStopLead = 2;

bool MemoryControllerUsable() {
  int32_t simulated = 0;
  return g_pQuillonMgr && g_pQuillonUtil->IsRealOrSimulatorUp(&simulated);
}

// The blocks that hold `samples` samples.
int64_t BlocksOf(int64_t samples) {
  // Rounds up: 80 samples take 1 block, 81 take 2.
  return (samples + cOstrelQuillonAcquire::kBlockSamples - 1) /
         cOstrelQuillonAcquire::kBlockSamples;
}

// The memory controller's plain raw capture, decimated by `interval` when that is 2 or more.
void SetCaptureInterval(cQuillonChip& chip, int32_t interval) {
  // An interval of 1, as in an undecimated stream, leaves the compressor and the reducer as they
  // are.
  if (interval < 2) return;
  chip.compressor.typeCode->Write(0);
  chip.compressor.SetType(kCompressorSubsample);
  chip.compressor.SetInterval(static_cast<uint32_t>(interval));
  chip.reducer.LoadFromConfig();
}

// The chip delivers its port `port`'s codes to the read-out.
void SelectReadoutPort(cQuillonChip& chip, int32_t port) {
  chip.reducer.channelSelect->Write(port ? 1 : 0);
  chip.gos.first->Write(port ? 1 : 0);
  chip.minMax.Strobe();
}

void ToPortMode0(cQuillonChip& chip) {
  if (chip.portMode != 0) chip.SetPortMode(0);
}

}  // namespace

// ---- the record of a converter

double cOstrelQuillonAcquire::SampleTime(const cOstrelChip& adc) {
  // A product of 1.23456e-10 s becomes 1.235e-10 s; the post-trigger delay and the timeout both
  // use this rounded value.
  return RoundToSignificant(adc.GetSamplePeriod() * adc.GetNdec(), kSignificantDigits);
}

void cOstrelQuillonAcquire::WriteStopCount(cQuillonChip& chip, uint64_t count) {
  // Clamped rather than wrapped. The counter takes the low 32 bits and the 8 above them
  // separately: 0x100000005 goes out as 5 and 1.
  if (count > kMaxCount) count = kMaxCount;
  chip.timerBlock.WriteCounter(0, static_cast<uint32_t>(count), static_cast<int32_t>(count >> 32));
}

// The limit comes to 16383 x 80 = 1310640 samples.
bool cOstrelQuillonAcquire::WindowHolds(int64_t samples) { return BlocksOf(samples) <= kMaxBlocks; }

void cOstrelQuillonAcquire::ProgramAdc(cOstrelChip& adc, int32_t points, int32_t startOffset,
                                       int32_t resetDecimation) {
  ProgramRecordWindow(adc, points, startOffset, resetDecimation);
}

void cOstrelQuillonAcquire::ProgramRecordWindow(cOstrelChip& adc, int32_t points,
                                                int32_t startOffset, int32_t resetDecimation) {
  // Has to come first: SampleTime below reads the decimation back from the converter, and a later
  // reset would leave a post-trigger delay computed for the old rate.
  if (resetDecimation) adc.SetDecimation(1, 0, 0);
  adc.SetField(eOstrelField::kNoAcq, 0);
  adc.SetField(eOstrelField::kNoDump, 0);
  adc.SetField(eOstrelField::kNoPingPong, 1);
  adc.SetField(eOstrelField::kStreamOnly, 0);
  adc.SetReadoutSamples(static_cast<uint32_t>(points));
  adc.SetReadoutStartFromSamples(static_cast<uint32_t>(std::max(startOffset, 0)));
  // Uses the read-out size the converter reports, not `points`, so it must follow
  // SetReadoutSamples.
  adc.SetPostTriggerDelay(adc.GetReadoutSamples() * SampleTime(adc));
  adc.WriteAcqCtl();
}

void cOstrelQuillonAcquire::SetTimeout() {
  cQuillonChip* master = g_pQuillonMgr->Live(g_pQuillonMgr->Master());
  if (!master || !adc_) return;
  // Floating point from the first term on, so a start below the block count gives a negative
  // number and no unsigned wrap. Start 19 with 10 blocks gives 10 x 80 = 800 samples and a timeout
  // of 801 sample times.
  const double s =
      (static_cast<double>(adc_->GetReadoutStart()) - adc_->GetReadoutNum() + 1) * kBlockSamples;
  master->timerBlock.SetTimeout((s + 1) * SampleTime(*adc_));
}

void cOstrelQuillonAcquire::SelectPort(cQuillonChip& chip, cOstrelChip& adc) {
  // The mask leaves only the count modulo 16: 10 gives 40 - 24 = 16, and 26 gives 80, masked to 16
  // again. A count below 6 wraps in unsigned arithmetic but keeps the right residue, so 0 gives
  // 40. Whole steps of 16 counts go into SetStopCount.
  const uint64_t count = adc.GetPostTriggerDelayCount();
  const uint32_t delay = static_cast<uint32_t>((count * 4 - kPortDelayLead) & kPortDelayMask);
  chip.compressor.delay[chip.compressor.SelectChannelSet(0)]->Write(delay);
  chip.compressor.delay[chip.compressor.SelectChannelSet(1)]->Write(delay);
}

// A post-trigger count of 30 with 10 blocks gives (30 + 2) >> 4 = 2, plus 50, plus 2, so 54.
void cOstrelQuillonAcquire::SetStopCount(cQuillonChip& chip, cOstrelChip& adc) {
  WriteStopCount(chip, ((adc.GetPostTriggerDelayCount() + kCountRound) >> kCountShift) +
                           adc.GetReadoutNum() * kCountsPerBlock + kCountExtra);
}

// The arguments are ignored: the read-out size that ProgramAdc has just set in the converter
// decides the depth.
void cOstrelQuillonAcquire::SetDepth(int32_t, int32_t) {
  if (adc_) points_ = static_cast<int32_t>(adc_->GetReadoutSamples());
}

int32_t cOstrelQuillonAcquire::Setup(const sOstrelAcqRequest& request) {
  // Cleared first, so that after a failed Setup Acquire finds no chip and answers 0 instead of
  // using those of the previous request.
  chip_ = partnerChip_ = nullptr;
  adc_ = partnerAdc_ = nullptr;
  interleaved_ = request.interleaved ? 1 : 0;
  int64_t points = request.points;
  // Computed in 64 bits so that the rounding up cannot overflow; 5 interleaved points become 3 per
  // converter.
  if (interleaved_) points = (points + 1) / 2;
  points_ = static_cast<int32_t>(std::max<int64_t>(points, kMinPoints));
  if (!MemoryControllerUsable() || !g_pOstrelMgr) return 0;
  // A window of more blocks than the converter's count holds cannot be taken.
  if (!WindowHolds(int64_t{points_} + std::abs(int64_t{request.startOffset}))) return 0;
  cQuillonHwVars& vars = QuillonHwVars();
  cOstrelChip* adc = g_pOstrelMgr->GetChip(request.channel);
  cQuillonChip* chip = g_pQuillonMgr->GetChipForSource(request.channel);
  if (!adc || !chip) return 0;
  port_ = vars.PartnerValue(request.channel);
  cOstrelChip* partnerAdc = nullptr;
  cQuillonChip* partnerChip = nullptr;
  if (interleaved_) {
    const int32_t partner = SwapChannelPair(request.channel, kPairMode);
    partnerAdc = g_pOstrelMgr->GetChip(partner);
    partnerChip = g_pQuillonMgr->GetChipForSource(partner);
    // A pair needs two different converters, each with its memory controller chip; no converter
    // has been programmed up to here.
    if (partner == request.channel || !partnerAdc || !partnerChip) return 0;
    partnerPort_ = vars.PartnerValue(partner);
  }
  adc_ = adc;
  chip_ = chip;
  partnerAdc_ = partnerAdc;
  partnerChip_ = partnerChip;
  ProgramAdc(*adc_, points_, request.startOffset, request.resetDecimation);
  if (partnerAdc_) ProgramAdc(*partnerAdc_, points_, request.startOffset, request.resetDecimation);
  // Goes after ProgramAdc, because the base version reads the depth back from adc_, and before
  // Program, which sizes the buffers by points_.
  SetDepth(points_, request.startOffset);
  if (Program()) return 1;
  chip_ = partnerChip_ = nullptr;
  return 0;
}

bool cOstrelQuillonAcquire::Program() {
  cQuillonUtil& util = *g_pQuillonUtil;
  for (cQuillonChip* c : {chip_, partnerChip_})
    if (c) ToPortMode0(*c);
  // The reset comes ahead of the capture, port, delay and stop settings so that it cannot undo
  // them.
  util.ResetChips(0);
  util.SetAllMaxSegmentSizes();
  decimation_ = kDumpDecimation;
  SetCaptureInterval(*chip_, decimation_);
  SelectReadoutPort(*chip_, port_);
  if (partnerChip_) {
    SetCaptureInterval(*partnerChip_, decimation_);
    SelectReadoutPort(*partnerChip_, partnerPort_);
  }
  SelectPort(*chip_, *adc_);
  if (partnerChip_) SelectPort(*partnerChip_, *partnerAdc_);
  SetTimeout();
  util.SetPostTriggerDelays(0.0);
  SetStopCount(*chip_, *adc_);
  // The chip's buffer takes the partner's half too: the merge works in place.
  const uint32_t total = static_cast<uint32_t>(points_) * (partnerChip_ ? 2u : 1u);
  if (!util.AllocReadoutBuffer(kChipBuffer, chip_->slot, total, &buffer_)) return false;
  if (!partnerChip_) return true;
  SetStopCount(*partnerChip_, *partnerAdc_);
  return util.AllocReadoutBuffer(kPartnerBuffer, partnerChip_->slot, static_cast<uint32_t>(points_),
                                 &partnerBuffer_);
}

int64_t cOstrelQuillonAcquire::RecordStart(const cQuillonChip& chip, int32_t port, int64_t points) {
  // A latched stop of 500 with 800 points gives 1000 - 800 + 2 = 202. A stop of 100 gives -598,
  // which ReadChip turns down before its cast to unsigned.
  const int64_t stop = chip.timerBlock.endAddress[port ? 1 : 0]->Read();
  return 2 * stop - points + kStopLead;
}

bool cOstrelQuillonAcquire::ReadChip(cQuillonChip& chip, int32_t port, int32_t count,
                                     sBufferDesc& buffer) {
  // Placed by the full points_, not by `count`: a shorter read keeps the same start and leaves out
  // codes at the end.
  const int64_t start = RecordStart(chip, port, points_);
  if (start < 0) return false;
  return g_pQuillonUtil->Readout(chip.slot, static_cast<uint32_t>(start),
                                 static_cast<uint32_t>(count), &buffer, 0, nullptr, 0);
}

int32_t cOstrelQuillonAcquire::Acquire(int16_t** samples, int32_t skip) {
  // Keeping skip below points_ means that at least one code is read, so AcquireMean never divides
  // by zero.
  if (!chip_ || skip < 0 || skip >= points_) return 0;
  cQuillonUtil& util = *g_pQuillonUtil;
  if (!util.RunAcquisition(0, 0, nullptr, 1)) return 0;
  auto* codes = reinterpret_cast<int16_t*>(buffer_.data);
  // Handed out before the read-out, so the caller must check the result before using the codes.
  if (samples) *samples = codes;
  const int32_t count = points_ - skip;
  if (!ReadChip(*chip_, port_, count, buffer_)) return 0;
  int32_t total = count;
  if (partnerChip_) {
    if (!ReadChip(*partnerChip_, partnerPort_, count, partnerBuffer_)) return 0;
    total = 2 * count;
    // The merge works on the values as read out; the reduction to high bytes then covers both
    // halves in one pass.
    cQuillonUtil::MergeHalves(codes, reinterpret_cast<const int16_t*>(partnerBuffer_.data), total,
                              QuillonHwVars().MergeOrder(chip_->slot));
  }
  cQuillonUtil::HighBytes(codes, total);
  return 1;
}

int32_t cOstrelQuillonAcquire::AcquireMean(float* mean, int32_t skip) {
  int16_t* codes = nullptr;
  if (!Acquire(&codes, skip) || !codes) return 0;
  // Capped at points_: with 800 points and a skip of 80, one converter averages 720 codes, a pair
  // the first 800 of its 1440 merged ones.
  const int32_t n = std::min(points_, (points_ - skip) * (partnerChip_ ? 2 : 1));
  double sum = 0;
  for (int32_t i = 0; i < n; ++i) sum += codes[i];
  if (mean) *mean = static_cast<float>(sum / n);
  return 1;
}

int32_t cOstrelQuillonAcquire::AcquireSliceMeans(float* means, int32_t skip) {
  int16_t* codes = nullptr;
  if (!means || !Acquire(&codes, skip) || !codes) return 0;
  OstrelSliceMeans(codes, std::min(points_, (points_ - skip) * (partnerChip_ ? 2 : 1)),
                   SliceCount(), means);
  return 1;
}

void OstrelSliceMeans(const int16_t* codes, int32_t count, int32_t slices, float* means) {
  constexpr int32_t kMaxSlices = 2 * cOstrelQuillonAcquire::kBlockSamples;
  // On bad arguments `means` stays untouched; the upper bound is the size of the sum array.
  if (!codes || !means || slices <= 0 || slices > kMaxSlices) return;
  std::array<int64_t, kMaxSlices> sum{};
  // Whole blocks, slice by slice, then the part of a block at the end.
  const int32_t whole = count / slices;
  for (int32_t b = 0; b < whole; ++b) {
    const int16_t* block = codes + static_cast<ptrdiff_t>(b) * slices;
    for (int32_t s = 0; s < slices; ++s) sum[static_cast<size_t>(s)] += block[s];
  }
  const int32_t rest = count - whole * slices;
  for (int32_t s = 0; s < rest; ++s)
    sum[static_cast<size_t>(s)] += codes[static_cast<ptrdiff_t>(whole) * slices + s];
  // With 200 codes over 80 slices there are 2 whole blocks and 40 codes left, so slices 0-39
  // divide by 3 and 40-79 by 2. With 50 codes, slices 50-79 get -1.
  for (int32_t s = 0; s < slices; ++s) {
    const int32_t n = whole + (s < rest ? 1 : 0);
    means[s] = n ? static_cast<float>(static_cast<double>(sum[static_cast<size_t>(s)]) / n) : -1.0f;
  }
}

// ---- the dump

void cOstrelQuillonDump::ProgramAdc(cOstrelChip& adc, int32_t points, int32_t startOffset,
                                    int32_t) {
  adc.SetField(eOstrelField::kNoAcq, 1);
  adc.SetField(eOstrelField::kNoDump, 0);
  adc.SetField(eOstrelField::kStreamOnly, 0);
  // 800 points from offset 30 need 830 samples, so 11 blocks, and the start block is 829 / 80 =
  // 10.
  const int64_t lead = std::abs(int64_t{startOffset}) % kBlockSamples;
  adc.SetReadoutNum(static_cast<uint32_t>(BlocksOf(points + lead)));
  const int64_t start = (int64_t{points} + startOffset - 1) / kBlockSamples;
  adc.SetReadoutStart(static_cast<uint32_t>(std::max<int64_t>(start, 0)));
  adc.WriteAcqCtl();
}

void cOstrelQuillonDump::SetTimeout() {
  if (cQuillonChip* master = g_pQuillonMgr->Live(g_pQuillonMgr->Master()))
    master->timerBlock.SetTimeout(0.0);
}

void cOstrelQuillonDump::SelectPort(cQuillonChip& chip, cOstrelChip&) {
  // A fixed delay replaces the one the base derives from the post-trigger count, which a dump does
  // not program.
  chip.compressor.delay[chip.compressor.SelectChannelSet(0)]->Write(kDumpPortDelay);
  chip.compressor.delay[chip.compressor.SelectChannelSet(1)]->Write(kDumpPortDelay);
}

void cOstrelQuillonDump::SetStopCount(cQuillonChip& chip, cOstrelChip& adc) {
  WriteStopCount(chip, adc.GetReadoutNum() * kCountsPerBlock + kCountExtra);
}

void cOstrelQuillonDump::SetDepth(int32_t points, int32_t startOffset) {
  // Adds the lead inside the first block to the depth: offset 30 turns 800 points into 830. The
  // second modulo is there for negative offsets, where % alone gives a negative result: -30 adds
  // 50.
  points_ = points + ((startOffset % kBlockSamples) + kBlockSamples) % kBlockSamples;
}

// ---- the stream

void cOstrelQuillonAcquireStream::SetupDecimation() {
  // Setup calls this once decimation_ is set and before it allocates toRead_ samples, so an
  // override has to set toRead_ as well.
  toRead_ = points_;
  if (chip_) SetCaptureInterval(*chip_, decimation_);
}

void cOstrelQuillonAcquireStream::SetTimeout() {
  g_pQuillonUtil->SetAcqTimeout(chip_, static_cast<uint32_t>(decimation_), 1,
                                static_cast<uint32_t>(start_), static_cast<uint32_t>(points_), 1);
}

int32_t cOstrelQuillonAcquireStream::Setup(const sOstrelStreamRequest& request) {
  chip_ = nullptr;
  adc_ = nullptr;
  points_ = std::max(request.points, cOstrelQuillonAcquire::kMinPoints);
  if (!MemoryControllerUsable() || !g_pOstrelMgr) return 0;
  cOstrelChip* adc = g_pOstrelMgr->GetChipForChannel(request.channel);
  cQuillonChip* chip = g_pQuillonMgr->GetChipForSource(request.channel);
  if (!adc || !chip || request.decimation < 1) return 0;
  adc_ = adc;
  // The converter stays in stream-only mode even when a later step fails; the ProgramAdc of the
  // next raw record or dump clears the bit.
  adc_->SetField(eOstrelField::kStreamOnly, 1);
  adc_->WriteAcqCtl();
  chip_ = chip;
  port_ = QuillonHwVars().PartnerValue(request.channel);
  ToPortMode0(*chip_);
  cQuillonUtil& util = *g_pQuillonUtil;
  util.ResetChips(0);
  decimation_ = request.decimation;
  SetupDecimation();
  SelectReadoutPort(*chip_, port_);
  util.SetAllMaxSegmentSizes();
  SetTimeout();
  util.SetPostTriggerDelays(request.delay);
  if (util.AllocReadoutBuffer(kStreamBuffer, chip_->slot, static_cast<uint32_t>(toRead_), &buffer_))
    return 1;
  chip_ = nullptr;
  return 0;
}

int32_t cOstrelQuillonAcquireStream::Acquire(int16_t** samples) {
  if (!chip_) return 0;
  cQuillonUtil& util = *g_pQuillonUtil;
  if (!util.RunAcquisition(0, 0, nullptr, 1)) return 0;
  auto* codes = reinterpret_cast<int16_t*>(buffer_.data);
  if (samples) *samples = codes;
  // Only port 0 of a kind 1 chip in port mode 0 is read from 32 samples further in.
  const bool ported = chip_->kind == 1 && chip_->portMode == 0 && port_ == 0;
  const int32_t start = start_ + (ported ? kPortedStart : 0);
  if (!util.Readout(chip_->slot, static_cast<uint32_t>(start), static_cast<uint32_t>(toRead_),
                    &buffer_, 0, nullptr, 0))
    return 0;
  cQuillonUtil::HighBytes(codes, toRead_);
  return 1;
}
