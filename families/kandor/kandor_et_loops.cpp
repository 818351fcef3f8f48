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

constexpr double kEtRounding = 1.0 / 131072;  // 2^-17
constexpr double kEtUnit = 65536;
constexpr int32_t kEtHighBuffer = 2, kEtLowBuffer = 3, kEtTagBuffer = 5;
constexpr int32_t kEtMaxSource = 5;
constexpr int32_t kEtBits = 16;
constexpr double kEtRareToggle = 0.1;
constexpr uint32_t kEtShortFormBits = 0x28;
constexpr int32_t kEtStepsForSumMode = 10;
constexpr int32_t kEtReadLimit = 1 << 22;

int32_t Acc(int16_t hi, uint16_t lo) {
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(hi)) << 16 | lo);
}
void Store(int32_t v, int16_t* hi, uint16_t* lo) {
  *hi = static_cast<int16_t>(static_cast<uint32_t>(v) >> 16);
  *lo = static_cast<uint16_t>(static_cast<uint32_t>(v) & 0xFFFF);
}

cSignalBufferMgr* Buffers(int32_t source) {
  cScopeSignal* s = g_pSignalMgr ? g_pSignalMgr->Signal(source) : nullptr;
  return s ? s->GetBufferMgr() : nullptr;
}

// Points of a typed buffer of 16-bit values.
int32_t Points(cSignalBufferMgr* b, int32_t type) {
  return b && b->GetTypedBuffer(type) ? b->GetTypedCapacity(type) / 2 : 0;
}

}  // namespace

// ---- placing

sEtStart EtStartPosition(double position, double step, int32_t points) {
  sEtStart r;
  if (!(step > 0)) return r;
  position += kEtRounding;
  if (position < 0) {
    const double k = std::ceil(-position / step);
    position += k * step;
    r.skipped = static_cast<int64_t>(k);
  }
  r.position = static_cast<int32_t>(std::trunc(position));
  r.fraction = static_cast<uint16_t>(std::trunc((position - r.position) * kEtUnit));
  const double n = std::trunc((points - position) / step) + 2;
  r.count = static_cast<int32_t>(std::clamp(n, 0.0, static_cast<double>(kEtReadLimit)));
  return r;
}

void sEtCursor::Advance() {
  const uint32_t f = static_cast<uint32_t>(fraction) + stepFraction;
  fraction = static_cast<uint16_t>(f & 0xFFFF);
  position += stepWhole + static_cast<int32_t>(f >> 16);
}

int32_t PlaceEtSamples(const int16_t* samples, int32_t count, int16_t* out, uint16_t* tag,
                       int32_t last, int32_t capacity, sEtCursor c) {
  if (!samples || !out || !tag) return 0;
  const int32_t end = std::min(last, capacity - 1);
  int32_t written = 0;
  for (int32_t i = 0; i < count && c.position <= end; ++i) {
    if (c.position >= 0) {
      out[c.position] = samples[i];
      tag[c.position] = static_cast<uint16_t>(c.fraction | kEtFilled);
      ++written;
    }
    c.Advance();
  }
  return written;
}

int32_t PlaceEtAverage(const int16_t* samples, int32_t count, int16_t* hi, uint16_t* lo,
                       uint16_t* counts, int32_t last, int32_t capacity, sEtCursor c,
                       bool sumMode, int32_t averages) {
  if (!samples || !hi || !lo || !counts) return 0;
  const int32_t n = std::max(averages, 1);
  const int32_t end = std::min(last, capacity - 1);
  int32_t written = 0;
  for (int32_t i = 0; i < count && c.position <= end; ++i) {
    const int32_t p = c.position;
    c.Advance();
    if (p < 0) continue;
    const bool empty = hi[p] == kEtEmptyPoint;
    const int32_t have = empty ? 0 : counts[p];
    if (sumMode) {
      if (have >= n) {
        counts[p] = static_cast<uint16_t>(n);
        continue;
      }
      counts[p] = static_cast<uint16_t>(have + 1);
      Store((empty ? 0 : Acc(hi[p], lo[p])) + samples[i], &hi[p], &lo[p]);
    } else if (empty) {
      hi[p] = samples[i];
      lo[p] = 0;
      counts[p] = 1;
    } else {
      const int32_t k = have < n ? have + 1 : n;
      counts[p] = static_cast<uint16_t>(k);
      int32_t a = Acc(hi[p], lo[p]) >> 1;
      const int32_t d = static_cast<int32_t>(static_cast<uint32_t>(samples[i]) << 15) - a;
      a += d / k;
      Store(static_cast<int32_t>(static_cast<uint32_t>(a) << 1), &hi[p], &lo[p]);
    }
    ++written;
  }
  return written;
}

void FinishEtAverage(int16_t* hi, uint16_t* lo, const uint16_t* counts, int32_t points) {
  if (!hi || !lo || !counts) return;
  for (int32_t i = 0; i < points; ++i) {
    if (counts[i] == 0 || hi[i] == kEtEmptyPoint) continue;
    const double v = std::trunc(static_cast<double>(Acc(hi[i], lo[i])) / counts[i] * kEtUnit);
    Store(static_cast<int32_t>(std::clamp(v, static_cast<double>(INT32_MIN), static_cast<double>(INT32_MAX))),
          &hi[i], &lo[i]);
  }
}

void ClearEtAverage(int16_t* hi, uint16_t* lo, uint16_t* counts, int32_t points) {
  for (int32_t i = 0; i < points; ++i) {
    if (hi) hi[i] = kEtEmptyPoint;
    if (lo) lo[i] = 0;
    if (counts) counts[i] = 0;
  }
}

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
  cSignalBufferMgr* b = Buffers(source);
  if (!s || !b || s->GetAcquisitionCount() != 0) return;
  if (auto* tag = reinterpret_cast<uint16_t*>(b->GetTypedBuffer(kEtTagBuffer)))
    std::fill(tag, tag + Points(b, kEtTagBuffer), 0);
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
  const double out = window_->outputInterval[s];
  if (!(out > 0)) return nullptr;
  const double step = window_->etStep[s] + window_->etStepFraction[s] / kEtUnit;
  const sEtStart start = EtStartPosition((p.first.time - origin) / out, step, points);
  const int32_t g = chip ? std::max(MemCtlGranularity(chip->GetMode()), 1) : 1;
  const int64_t b = p.first.startIndex + g * start.skipped;
  cursor_.position = start.position;
  cursor_.fraction = start.fraction;
  cursor_.stepWhole = window_->etStep[s];
  cursor_.stepFraction = window_->etStepFraction[s];
  if (start.count <= 0) return nullptr;
  buffer.resize(static_cast<size_t>(start.count));
  if (!ReadRecordSamples(s, RecordStart(s, b), static_cast<uint32_t>(start.count), true, buffer.data()))
    return nullptr;
  *count = start.count;
  return buffer.data();
}

int32_t cKandorExplAcqLoop::PlaceSamples(int32_t source, const int16_t* samples, int32_t count) {
  cSignalBufferMgr* b = Buffers(source);
  if (!b || !window_) return 0;
  auto* out = reinterpret_cast<int16_t*>(b->GetTypedBuffer(kEtHighBuffer));
  auto* tag = reinterpret_cast<uint16_t*>(b->GetTypedBuffer(kEtTagBuffer));
  const int32_t capacity = std::min(Points(b, kEtHighBuffer), Points(b, kEtTagBuffer));
  return PlaceEtSamples(samples, count, out, tag, window_->recordLength[source] - 1, capacity, cursor_);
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
    if (samples && cursor_.position <= points - 1) PlaceSamples(source, samples, count);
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
  cSignalBufferMgr* b = Buffers(source);
  if (!s || !b || source < 0 || source > 3) return;
  int32_t sum = GetSumMode(record_);
  if (s->GetAcquisitionCount() == 0 && window_ && window_->etStep[source] <= kEtStepsForSumMode) sum = 1;
  sourceSum_[source] = sum;
  if (s->GetAcquisitionCount() != 0) return;
  const int32_t n = std::min({Points(b, kEtHighBuffer), Points(b, kEtLowBuffer), Points(b, kEtTagBuffer)});
  ClearEtAverage(reinterpret_cast<int16_t*>(b->GetTypedBuffer(kEtHighBuffer)),
                 reinterpret_cast<uint16_t*>(b->GetTypedBuffer(kEtLowBuffer)),
                 reinterpret_cast<uint16_t*>(b->GetTypedBuffer(kEtTagBuffer)), n);
}

int32_t cKandorExplAvgAcqLoop::PlaceSamples(int32_t source, const int16_t* samples, int32_t count) {
  cSignalBufferMgr* b = Buffers(source);
  cScopeSignal* s = g_pSignalMgr ? g_pSignalMgr->Signal(source) : nullptr;
  if (!b || !s || !window_ || source < 0 || source > 3) return 0;
  const int32_t capacity =
      std::min({Points(b, kEtHighBuffer), Points(b, kEtLowBuffer), Points(b, kEtTagBuffer)});
  return PlaceEtAverage(samples, count, reinterpret_cast<int16_t*>(b->GetTypedBuffer(kEtHighBuffer)),
                        reinterpret_cast<uint16_t*>(b->GetTypedBuffer(kEtLowBuffer)),
                        reinterpret_cast<uint16_t*>(b->GetTypedBuffer(kEtTagBuffer)),
                        window_->recordLength[source] - 1, capacity, cursor_, sourceSum_[source] != 0,
                        s->GetAveragingCount(kContextCurrent));
}

void cKandorExplAvgAcqLoop::FinishSources(int32_t value) {
  cKandorExplAcqLoop::FinishSources(value);
  for (int32_t i = 0; i <= analogCount_ && window_; ++i) {
    const int32_t source = passList_[i];
    if (!sourceSum_[source & 3] || value != 0) continue;
    cSignalBufferMgr* b = Buffers(source);
    if (!b) continue;
    const int32_t n = std::min({Points(b, kEtHighBuffer), Points(b, kEtLowBuffer),
                                Points(b, kEtTagBuffer), window_->recordLength[source]});
    FinishEtAverage(reinterpret_cast<int16_t*>(b->GetTypedBuffer(kEtHighBuffer)),
                    reinterpret_cast<uint16_t*>(b->GetTypedBuffer(kEtLowBuffer)),
                    reinterpret_cast<uint16_t*>(b->GetTypedBuffer(kEtTagBuffer)), n);
  }
}

void InstallKandorExplicitLoops() {
  static cKandorExplNormAcqLoop norm;
  static cKandorExplAvgAcqLoop avg;
  SetFamilyLoop(kLoopExplNorm, &norm);
  SetFamilyLoop(kLoopExplAvg, &avg);
}

}  // namespace Kandor
