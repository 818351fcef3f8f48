#include "sim/sim_acquisition.h"

#include <algorithm>
#include <cmath>

#include "platform/os/clock.h"
#include "sim/roll_ring.h"
#include "sim/sim_random.h"

namespace sim {

namespace {
constexpr uint64_t kSplitKey = 0xC10C4;
constexpr uint64_t kClockPhaseKey = 0xC10C5;
}  // namespace

int64_t cSimAcquisition::sSegment::IndexOf(uint64_t address) const {
  const uint64_t mask = Size() - 1;
  const uint64_t last = (triggerAddress + postSamples) & mask;  // the last address written
  const uint64_t back = (last - (address & mask)) & mask;
  return static_cast<int64_t>(postSamples) - static_cast<int64_t>(back);
}

sSampleAt cSimAcquisition::sSegment::At(uint64_t address) const {
  sSampleAt at;
  at.acquisition = acquisition;
  at.index = IndexOf(address);
  const double fromCrossingNs = static_cast<double>(at.index) * sampleNs - triggerFractionNs;
  at.seconds = fromCrossingNs * 1e-9;
  at.clockSeconds = (static_cast<long double>(crossingNs) + crossingFractionNs + fromCrossingNs) *
                    1e-9L;
  // Stored samples lie a whole number of converter samples apart.
  const int64_t step = std::max<int64_t>(std::llround(sampleNs / kConverterSampleNs), 1);
  if (converter) {
    at.dumpPosition = at.index - firstIndex;
    at.converterSample = at.dumpPosition * step;
  } else {
    at.converterSample = at.index * step;
  }
  return at;
}

cSimAcquisition::cSimAcquisition(std::shared_ptr<cSampleSource> source) {
  SetSource(std::move(source));
}

void cSimAcquisition::SetSource(std::shared_ptr<cSampleSource> source) {
  source_ = source ? std::move(source) : std::make_shared<cPatternSource>();
  ++sourceSerial_;
}

bool cSimAcquisition::AnyChipRunning() const {
  return std::any_of(chips_.begin(), chips_.end(),
                     [](const sChipLink& c) { return c.present && c.running; });
}

void cSimAcquisition::StopChips() {
  UpdateRolling(plat::clock::NowNs());
  for (sChipLink& c : chips_) c.running = false;
}

bool cSimAcquisition::RollRun() const { return chips_[kMasterChip].roll; }

void cSimAcquisition::UpdateRolling(uint64_t now) {
  if (phase_ != ePhase::kRunning || !RollRun()) return;
  for (size_t i = 0; i < chips_.size(); ++i) {
    const sChipLink& c = chips_[i];
    if (c.present && c.running && c.roll)
      segments_[i] = RollingSegment(c, acquisition_, runStartNs_, now - runStartNs_);
  }
}

uint64_t cSimAcquisition::PostTriggerNs() const {
  const sChipLink& m = chips_[kMasterChip];
  // Never more than one segment of samples after the trigger.
  const double sampleNs = m.SampleNs();
  const double segmentNs = std::ldexp(sampleNs, std::clamp(m.writeLog2, 10, 40));
  const double ns = std::min(static_cast<double>(m.postCount) * 16.0 * sampleNs, segmentNs);
  const uint64_t v =
      ns >= static_cast<double>(kMaxPostTriggerNs) ? kMaxPostTriggerNs : static_cast<uint64_t>(ns);
  return std::max(v, kMinPostTriggerNs);
}

void cSimAcquisition::StartRun(uint64_t now) {
  phase_ = ePhase::kRunning;
  rollArmed_ = false;
  runStartNs_ = now;
  triggerNs_ = 0;
  triggerFractionNs_ = 0;
  forceNs_ = (control_ & kForce) != 0 ? now : 0;
  ++acquisition_;
}

void cSimAcquisition::Complete(uint64_t now) {
  phase_ = ePhase::kComplete;
  ++completed_;
  if (triggerForced_) ++forced_;
  lastTriggerNs_ = triggerNs_;
  std::array<sConverterSettings, kChips> converters{};
  if (converters_)
    for (int32_t i = 0; i < kChips; ++i) converters[static_cast<size_t>(i)] = converters_(i);
  // At the converters' full rate the sample clock runs free of the run's start: it last ticked
  // a drawn fraction of a sample before it, so that every record sees the crossing at its own
  // phase of the clock, also for a signal whose period is a whole number of samples (equivalent
  // time, which samples at that rate, fills its bins from them). Slower records keep the samples
  // where the run's start puts them.
  // The Kandor board's controllers sample on a clock of their own: it too runs free of the run's
  // start, by a drawn fraction of the master's sample.
  const sConverterSettings& master = converters[kMasterChip];
  const bool fullRate = master.Acquires() && master.SampleNs() < 1.5 * kConverterSampleNs;
  const double draw = UniformOf(KeyOf(kClockPhaseKey, acquisition_));
  clockLeadNs_ = fullRate        ? draw * kConverterSampleNs
                 : kandorInterp_ ? draw * chips_[kMasterChip].SampleNs()
                                 : 0.0;
  const double sinceStart =
      static_cast<double>(triggerNs_ - runStartNs_) + triggerFractionNs_ + clockLeadNs_;
  // The master converter's stop falls on its sample clock.
  converterIntervalNs_ = 0;
  if (const sConverterSettings& m = master; m.Acquires()) {
    const double stop = sinceStart + sTriggerTiming::kConverterPathOffsetNs + m.StopNs();
    converterIntervalNs_ =
        std::ceil((stop + kConverterLeadNs) / m.SampleNs()) * m.SampleNs() - stop;
  }
  for (int32_t i = 0; i < kChips; ++i) {
    const sChipLink& c = chips_[static_cast<size_t>(i)];
    if (!c.present) continue;
    sSegment& s = segments_[static_cast<size_t>(i)];
    s.valid = true;
    s.rolling = false;
    s.acquisition = acquisition_;
    s.log2 = std::clamp(c.writeLog2, 10, 40);
    s.crossingNs = triggerNs_;
    s.crossingFractionNs = triggerFractionNs_;
    if (const sConverterSettings& a = converters[static_cast<size_t>(i)]; a.Acquires()) {
      PlaceDump(s, a);
      continue;
    }
    s.converter = false;
    s.firstIndex = INT64_MIN;
    s.sampleNs = c.SampleNs();
    const double samples = std::floor(sinceStart / s.sampleNs);
    s.triggerAddress = (static_cast<uint64_t>(samples) + c.FirstAddress()) & (s.Size() - 1);
    s.triggerFractionNs = sinceStart - samples * s.sampleNs;
    const double post = static_cast<double>(now - triggerNs_) / s.sampleNs;
    s.postSamples = std::min(static_cast<uint64_t>(post), s.Size() - 1);
  }
  PlaceTrigger();
  source_->RecordCompleted(acquisition_);
  StopChips();
}

void cSimAcquisition::PlaceDump(sSegment& s, const sConverterSettings& c) const {
  s.converter = true;
  s.sampleNs = c.SampleNs();
  const uint64_t dump = std::min(c.DumpSamples(), s.Size());
  // The dump fills the segment from its start: the last sample at an odd address.
  s.triggerAddress = (c.DumpSamples() + 1) & (s.Size() - 1);
  s.postSamples = 0;
  s.firstIndex = 1 - static_cast<int64_t>(dump);
  const double lastNs = sTriggerTiming::kConverterPathOffsetNs + c.StopNs() +
                        converterIntervalNs_ -
                        static_cast<double>(c.DumpEndBeforeStop()) * s.sampleNs;
  s.triggerFractionNs = -lastNs;
}

void cSimAcquisition::PlaceTrigger() {
  // A trigger sample too far before the crossing for the fine count to reach moves on to a later
  // sample (samples keep their times: the fraction takes up the move).
  auto reachable = [](sSegment& s) {
    const double early = sTriggerTiming::kEarliestNs + s.triggerFractionNs;
    if (early <= 0) return;
    const uint64_t n =
        std::min(static_cast<uint64_t>(std::ceil(early / s.sampleNs)), s.postSamples);
    s.triggerAddress = (s.triggerAddress + n) & (s.Size() - 1);
    s.postSamples -= n;
    s.triggerFractionNs -= static_cast<double>(n) * s.sampleNs;
  };
  sSegment& master = segments_[kMasterChip];
  if (!chips_[kMasterChip].present) return;
  // Which split of coarse phases and fine count the interpolator reads (sim/trigger_timing.h).
  const double split = UniformOf(KeyOf(kSplitKey, acquisition_));
  if (master.converter) {
    // Only the master's coarse register enters, as C.
    timing_ = sTriggerTiming::ForInterval(converterIntervalNs_, fineGainNs_, split);
    for (sSegment& s : segments_) s.coarse = timing_.masterCoarse;
    return;
  }
  // A chip's coarse register counts the converter samples it takes: on the Kandor board a
  // controller storing a channel pair takes each port's at twice the single-input period.
  auto step = [this](int32_t chip) {
    return kandorInterp_ ? kSampleNs * chips_[static_cast<size_t>(chip)].ports
                         : sTriggerTiming::kCoarsePeriodNs;
  };
  reachable(master);
  timing_ = sTriggerTiming::For(-master.triggerFractionNs, fineGainNs_, split, step(kMasterChip));
  master.coarse = timing_.masterCoarse;
  for (int32_t i = 0; i < kChips; ++i) {
    if (i == kMasterChip || !chips_[static_cast<size_t>(i)].present) continue;
    sSegment& s = segments_[static_cast<size_t>(i)];
    if (s.converter) continue;
    reachable(s);
    s.coarse = timing_.ChipCoarseFor(-s.triggerFractionNs, step(i));
  }
}

uint64_t cSimAcquisition::PreTriggerDelayNs() const {
  const sChipLink& m = chips_[kMasterChip];
  if (!m.present || m.timeout <= kTimeoutExtra) return 0;
  return uint64_t{m.timeout - kTimeoutExtra} * kTimeoutTickNs;
}

uint64_t cSimAcquisition::TriggerEnabledNs() const {
  return runStartNs_ + std::max(kPreTriggerNs, PreTriggerDelayNs());
}

uint64_t cSimAcquisition::PendingTriggerNs(double* fraction, bool* forced) const {
  const uint64_t enabled = TriggerEnabledNs();
  uint64_t at = UINT64_MAX;
  *fraction = 0;
  *forced = true;
  if (forceNs_ != 0) at = std::max(forceNs_, enabled);
  // In a raw run the end of the delay is the record's trigger.
  const bool rawRun = (control_ & kRawRun) != 0 || rawRunLine_;
  if (rawRun && PreTriggerDelayNs() > 0 && enabled < at) at = enabled;
  if (const auto d = source_->TriggerDelayNs(acquisition_, enabled);
      d && *d >= 0 && *d < static_cast<double>(at - enabled)) {
    const double whole = std::floor(*d);
    at = enabled + static_cast<uint64_t>(whole);
    *fraction = *d - whole;
    *forced = false;
  }
  return at;
}

void cSimAcquisition::Advance() {
  if (phase_ != ePhase::kRunning) return;
  const uint64_t now = plat::clock::NowNs();
  // A roll run takes no trigger and never completes: its rings are written on.
  if (RollRun()) {
    UpdateRolling(now);
    return;
  }
  if (triggerNs_ == 0) {
    double fraction = 0;
    bool forced = true;
    if (const uint64_t at = PendingTriggerNs(&fraction, &forced); at <= now) {
      triggerNs_ = at;
      triggerFractionNs_ = fraction;
      triggerForced_ = forced;
    }
  }
  if (triggerNs_ != 0 && now >= triggerNs_ + PostTriggerNs())
    Complete(triggerNs_ + PostTriggerNs());
}

std::optional<uint64_t> cSimAcquisition::NextStatusChangeNs() {
  Advance();
  const uint64_t now = plat::clock::NowNs();
  uint64_t next = busyUntilNs_ > now ? busyUntilNs_ : UINT64_MAX;
  if (phase_ == ePhase::kRunning) {
    if (const uint64_t enabled = TriggerEnabledNs(); enabled > now) next = std::min(next, enabled);
    if (RollRun()) {
      // Only the pre-trigger samples' end changes a roll run's status.
    } else if (triggerNs_ == 0) {
      double fraction = 0;
      bool forced = true;
      next = std::min(next, PendingTriggerNs(&fraction, &forced));
    } else {
      if (triggerNs_ + kBusyNs > now) next = std::min(next, triggerNs_ + kBusyNs);
      next = std::min(next, triggerNs_ + PostTriggerNs());
    }
  }
  if (next == UINT64_MAX) return std::nullopt;
  return next;
}

void cSimAcquisition::WriteControl(uint32_t value) {
  const uint32_t old = control_;
  control_ = value;
  const uint64_t now = plat::clock::NowNs();
  if ((value & kAbort) != 0 && (old & kAbort) == 0) {
    phase_ = ePhase::kIdle;
    StopChips();
  }
  // An arm while a roll run's rings are written leaves them rolling: the status reads armed until
  // a controller gets its run code again.
  const bool rolling = phase_ == ePhase::kRunning && RollRun();
  const bool arm = (value & kArm) != 0 && (old & kArm) == 0 && (value & kAbort) == 0;
  if (arm && rolling) rollArmed_ = true;
  if (arm && !rolling) {
    phase_ = ePhase::kArmed;
    if (AnyChipRunning()) StartRun(now);
  }
  if ((value & kForce) != 0 && (old & kForce) == 0 && phase_ == ePhase::kRunning && forceNs_ == 0)
    forceNs_ = now;
  Advance();
}

void cSimAcquisition::SetRawRunLine(bool on) {
  rawRunLine_ = on;
  Advance();
}

uint32_t cSimAcquisition::ReadStatus() {
  Advance();
  const uint64_t now = plat::clock::NowNs();
  uint32_t s = control_ & kReadBack;
  if (now < busyUntilNs_) s |= kBusy;
  switch (phase_) {
    case ePhase::kRunning:
      // A roll run's record counts as complete once its pre-trigger samples are in.
      if (RollRun()) {
        if (!rollArmed_) s |= now >= TriggerEnabledNs() ? kComplete | kPreTriggerIn : kRunning;
        break;
      }
      s |= kRunning;
      if (now >= TriggerEnabledNs()) s |= kPreTriggerIn;
      if (triggerNs_ != 0) {
        s |= kTriggered;
        if (now < triggerNs_ + kBusyNs) s |= kBusy;
      }
      break;
    case ePhase::kComplete: s |= kComplete | kTriggered; break;
    case ePhase::kIdle:
    case ePhase::kArmed:
      // Outside a run the ready chain ends at the chip whose latch is set.
      for (const sChipLink& c : chips_)
        if (c.present && c.readyLatch && c.running) s |= kRunning;
      break;
  }
  return s;
}

void cSimAcquisition::ChipControl(int32_t chip, uint8_t code) {
  if (chip < 0 || chip >= kChips) return;
  Advance();
  sChipLink& c = chips_[static_cast<size_t>(chip)];
  c.acqCtl = code;
  const uint64_t now = plat::clock::NowNs();
  switch (code) {
    case 1:
    case 5:
      // A run code that comes after the record completed (a chip started late, while the others'
      // record ran to its end) belongs to that record: the chip stays stopped, and the next
      // record begins with the arm and the run codes after it.
      if (phase_ == ePhase::kComplete) break;
      c.running = true;
      rollArmed_ = false;
      if (phase_ == ePhase::kArmed) StartRun(now);
      break;
    case 2:  // interpolator calibration: busy a moment
      busyUntilNs_ = now + kBusyNs;
      break;
    default:
      UpdateRolling(now);
      c.running = false;
      if (phase_ == ePhase::kRunning && !AnyChipRunning()) phase_ = ePhase::kIdle;
      break;
  }
}

void cSimAcquisition::SetReadyLatch(int32_t chip, bool on) {
  if (chip >= 0 && chip < kChips) chips_[static_cast<size_t>(chip)].readyLatch = on;
}

bool cSimAcquisition::ChipClockRunning(int32_t chip) {
  Advance();
  if (chip < 0 || chip >= kChips) return false;
  return phase_ == ePhase::kRunning && chips_[static_cast<size_t>(chip)].running;
}

const cSimAcquisition::sSegment& cSimAcquisition::Segment(int32_t chip) {
  static const sSegment kNone;
  Advance();
  return chip >= 0 && chip < kChips ? segments_[static_cast<size_t>(chip)] : kNone;
}

}  // namespace sim
