#include "families/kandor/kandor_et_loops.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "acquisition/acq_start.h"
#include "acquisition/acq_status.h"
#include "acquisition/hs/hs_chip.h"
#include "acquisition/window_template.h"
#include "families/kandor/kandor_inner_loops.h"
#include "hardware/memctl/memctl_mode_table.h"
#include "signals/acq_record_words.h"
#include "signals/scope_signal.h"
#include "signals/signal_buffer_mgr.h"
#include "signals/signal_mgr.h"

namespace Kandor {

namespace {

constexpr int32_t kEtHighBuffer = 2, kEtLowBuffer = 3, kEtTagBuffer = 5;
constexpr int32_t kEtMaxSource = 5;
constexpr int32_t kEtBits = 16;
constexpr double kEtRareToggle = 0.1;
constexpr uint32_t kEtShortFormBits = 0x28;
constexpr int32_t kEtStepsForSumMode = 10;
constexpr int32_t kEtReadLimit = 1 << 22;

cSignalBufferMgr* Buffers(int32_t source) {
  cScopeSignal* s = g_pSignalMgr ? g_pSignalMgr->Signal(source) : nullptr;
  return s ? s->GetBufferMgr() : nullptr;
}

// Points of a typed buffer of 16-bit values.
int32_t Points(cSignalBufferMgr* b, int32_t type) {
  return b && b->GetTypedBuffer(type) ? b->GetTypedCapacity(type) / 2 : 0;
}

}  // namespace

// ---- placing: the family's calls of the shared steps

bool PlaceEtPass(double firstSampleTime, double origin, const sWindowRecord& w, int32_t source,
                 int32_t points, sETPlacement* at) {
  if (source < 0 || source >= kWindowSources) return false;
  if (!PlaceETAcquisition(firstSampleTime, origin, w.outputInterval[source], w.etStep[source],
                          w.etStepFraction[source], points, at))
    return false;
  at->readCount = std::min(at->readCount, kEtReadLimit);
  return at->readCount > 0;
}

namespace {

// The typed buffers of an equivalent-time record and the points all of them hold.
struct sEtBuffers {
  int16_t* high = nullptr;
  uint16_t* low = nullptr;
  uint16_t* tags = nullptr;
  int32_t points = 0;
};

sEtBuffers EtBuffers(int32_t source, bool averaging) {
  sEtBuffers r;
  cSignalBufferMgr* b = Buffers(source);
  if (!b) return r;
  r.high = reinterpret_cast<int16_t*>(b->GetTypedBuffer(kEtHighBuffer));
  r.tags = reinterpret_cast<uint16_t*>(b->GetTypedBuffer(kEtTagBuffer));
  r.points = std::min(Points(b, kEtHighBuffer), Points(b, kEtTagBuffer));
  if (averaging) {
    r.low = reinterpret_cast<uint16_t*>(b->GetTypedBuffer(kEtLowBuffer));
    r.points = std::min(r.points, Points(b, kEtLowBuffer));
  }
  return r;
}

}  // namespace

void DeglitchDigital(uint16_t* data, const uint16_t* tag, int32_t points, double step) {
  if (!data || !tag || points <= 0) return;
  const double whole = std::ceil(step);
  const int32_t u = whole <= 1 ? 1 : static_cast<int32_t>(std::ceil(std::log2(whole))) + 1;
  if (u <= 1) return;
  // Empty points take the last filled value (the first filled one before it).
  int32_t first = points - 1;
  for (int32_t i = 0; i < points; ++i)
    if (tag[i] & kEtFilled) {
      first = i;
      break;
    }
  uint16_t held = data[first];
  int32_t filled = 0;
  for (int32_t i = 0; i < points; ++i) {
    if (tag[i] & kEtFilled) {
      held = data[i];
      ++filled;
    } else {
      data[i] = held;
    }
  }
  if (filled == 0) return;
  // How often each bit toggles between filled points.
  int32_t toggles[kEtBits] = {};
  int32_t previous = -1;
  for (int32_t i = 0; i < points; ++i) {
    if (!(tag[i] & kEtFilled)) continue;
    if (previous >= 0)
      for (int32_t b = 0; b < kEtBits; ++b)
        if (((data[i] ^ data[previous]) >> b) & 1) ++toggles[b];
    previous = i;
  }
  struct sChange {
    int32_t at;
    uint16_t before;
  };
  std::vector<sChange> history;
  for (int32_t b = 0; b < kEtBits; ++b) {
    if (static_cast<double>(toggles[b]) / filled > kEtRareToggle) continue;
    const uint16_t mask = static_cast<uint16_t>(1u << b);
    history.assign(1, {-u, static_cast<uint16_t>(data[0] & mask)});
    for (int32_t l = 1; l < points; ++l) {
      const uint16_t now = data[l] & mask, before = data[l - 1] & mask;
      if (now == before) continue;
      const sChange last = history.back();
      if (history.size() > 1 && l - last.at < u) {
        // A pulse shorter than u points: its points take the level from before it.
        for (int32_t i = last.at; i < l; ++i)
          data[i] = static_cast<uint16_t>((data[i] & ~mask) | last.before);
        history.pop_back();
      } else {
        history.push_back({l, before});
      }
    }
  }
}

// ---- the loops

bool cKandorExplAcqLoop::RecordAllowed(const sAcqRecord* record) {
  if (!record) return false;
  for (int32_t id = kEtMaxSource + 1; id < 128; ++id)
    if (record->sources.Contains(id)) {
      std::fprintf(stderr, "Kandor: an equivalent-time record with source %d is refused\n", id);
      return false;
    }
  return true;
}

int32_t cKandorExplAcqLoop::GetSumMode(sAcqRecord* record) {
  return record && record->postProcess ? 1 : 0;
}

void cKandorExplAcqLoop::ReadTriggerTiming() {
  double coarse = 0, fine = 0;
  cKandorTiming::Read(&coarse, &fine);
  SetTriggerTimes(coarse, fine);
}

void cKandorExplAcqLoop::Prepare(sAcqRecord* record) {
  refused_ = !RecordAllowed(record);
  if (refused_) return;
  cHSAcqInnerLoop::Prepare(record);
  SetTrigKind(0);
  for (int32_t i = 0; i <= analogCount_; ++i) SetupSource(passList_[i]);
  passes_ = 0;
  firstPass_ = 1;
}

void cKandorExplAcqLoop::SetupSource(int32_t source) {
  // A record that starts again (no acquisition counted) starts empty.
  cScopeSignal* s = g_pSignalMgr ? g_pSignalMgr->Signal(source) : nullptr;
  if (!s || s->GetAcquisitionCount() != 0) return;
  const sEtBuffers r = EtBuffers(source, false);
  ClearETRecord(nullptr, nullptr, r.tags, r.points);
}

int32_t cKandorExplAcqLoop::Run(sAcqRecord* record) {
  Prepare(record);
  if (refused_ || !g_pAcqStatus) return kAcqStopped;
  for (;;) {
    const uint32_t s = g_pAcqStatus->ReadStatus();
    lastStatus_ = s;
    if (g_pAcqStatus->IsTriggerSeen()) StartAutoTrigStopwatch();
    if (g_pAcqStatus->IsAcqDoneImplicit(s)) {
      Acquire();
      continue;
    }
    if (g_pAcqStatus->IsAbortPending()) {
      if (const int32_t r = OnAbort()) return r;
      continue;
    }
    if (g_pAcqStatus->GetStopRequest()) {
      if (OnStop()) break;
      // Nothing acquired yet: the stop ends the run all the same, with nothing to report.
      return kAcqStopped;
    }
    if (!g_pAcqStatus->IsAcqEventPending(s)) continue;
    if (g_pAcqStatus->IsAcqDone(s)) Acquire();
  }
  return kAcqGoOn;
}

const int16_t* cKandorExplAcqLoop::ReadSamples(double origin, int32_t points, int32_t* count) {
  static std::vector<int16_t> buffer;
  *count = 0;
  const int32_t s = current_;
  if (!window_ || s < 0 || s >= kWindowSources) return nullptr;
  ReadTriggerAddress();
  cHSChip* chip = ChipOf(s);
  const sPlacement p = PlaceRecord(ComputeTriggerTime(), *window_, s, chip, memTriggerAddress_,
                                   window_->delay[s], true);
  if (!PlaceEtPass(p.first.time, origin, *window_, s, points, &at_)) return nullptr;
  const int32_t g = chip ? std::max(MemCtlGranularity(chip->GetMode()), 1) : 1;
  const int64_t b = p.first.startIndex + int64_t{g} * at_.skipped;
  buffer.resize(static_cast<size_t>(at_.readCount));
  if (!ReadRecordSamples(s, RecordStart(s, b), static_cast<uint32_t>(at_.readCount), true,
                         buffer.data()))
    return nullptr;
  *count = at_.readCount;
  return buffer.data();
}

int32_t cKandorExplAcqLoop::PlaceSamples(int32_t source, const int16_t* samples, int32_t count) {
  const sEtBuffers r = EtBuffers(source, false);
  if (!window_ || !r.high) return 0;
  return ScatterETNormal(at_, samples, count, r.high, r.tags,
                         std::min(window_->recordLength[source], r.points));
}

int32_t cKandorExplAcqLoop::Acquire() {
  ++passes_;
  ReadTriggerTiming();
  for (int32_t i = 0; i <= analogCount_ && window_; ++i) {
    const int32_t source = passList_[i];
    current_ = source;
    const int32_t points = window_->recordLength[source];
    int32_t count = 0;
    const int16_t* samples = ReadSamples(window_->delay[source], points, &count);
    if (samples) PlaceSamples(source, samples, count);
  }
  AdvanceKandorDither();
  SetTrigKindFromStatus(lastStatus_);
  if (firstPass_) {
    StopAutoTrigTimer();
    if (g_pAcqStatus) g_pAcqStatus->ClearForceTrigger();
    firstPass_ = 0;
  }
  FinishPass(false);
  return 1;
}

void cKandorExplAcqLoop::FinishSources(int32_t value) {
  for (int32_t i = 0; i <= analogCount_ && window_; ++i) {
    const int32_t source = passList_[i];
    // The record lies at the window's start, at the output interval.
    firstSampleTime_ = window_->delay[source];
    MarkSignalAcquired(source, value);
    AcqRecordWords(source).statusWord &= kEtShortFormBits;
    if (markSet_.Contains(source)) CountAcquisition(source);
  }
}

int32_t cKandorExplAcqLoop::OnAbort() {
  if (passes_ == 0) return kAcqStopped;
  FinishSources(sumMode_);
  return kAcqStopWhileWaiting;
}

int32_t cKandorExplAcqLoop::OnStop() {
  if (passes_ == 0) return 0;
  FinishSources(sumMode_);
  AbortAcquisition();
  return 1;
}

// ---- averaging

void cKandorExplAvgAcqLoop::SetupSource(int32_t source) {
  cScopeSignal* s = g_pSignalMgr ? g_pSignalMgr->Signal(source) : nullptr;
  if (!s || source < 0 || source > 3) return;
  int32_t sum = GetSumMode(record_);
  if (s->GetAcquisitionCount() == 0 && window_ && window_->etStep[source] <= kEtStepsForSumMode) sum = 1;
  sourceSum_[source] = sum;
  if (s->GetAcquisitionCount() != 0) return;
  const sEtBuffers r = EtBuffers(source, true);
  ClearETRecord(r.high, r.low, r.tags, r.points);
}

int32_t cKandorExplAvgAcqLoop::PlaceSamples(int32_t source, const int16_t* samples, int32_t count) {
  cScopeSignal* s = g_pSignalMgr ? g_pSignalMgr->Signal(source) : nullptr;
  const sEtBuffers r = EtBuffers(source, true);
  if (!r.high || !r.low || !s || !window_ || source < 0 || source > 3) return 0;
  return ScatterETAverage(at_, samples, count, r.high, r.low, r.tags,
                          std::min(window_->recordLength[source], r.points),
                          s->GetAveragingCount(kContextCurrent), sourceSum_[source] != 0);
}

void cKandorExplAvgAcqLoop::FinishSources(int32_t value) {
  cKandorExplAcqLoop::FinishSources(value);
  for (int32_t i = 0; i <= analogCount_ && window_; ++i) {
    const int32_t source = passList_[i];
    if (!sourceSum_[source & 3] || value != 0) continue;
    const sEtBuffers r = EtBuffers(source, true);
    if (!r.high || !r.low) continue;
    NormaliseETBins(r.high, r.low, r.tags, std::min(r.points, window_->recordLength[source]));
  }
}

void InstallKandorExplicitLoops() {
  static cKandorExplNormAcqLoop norm;
  static cKandorExplAvgAcqLoop avg;
  SetFamilyLoop(kLoopExplNorm, &norm);
  SetFamilyLoop(kLoopExplAvg, &avg);
}

}  // namespace Kandor
