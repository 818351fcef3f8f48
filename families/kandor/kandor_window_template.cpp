/*
 * Turns a window request into a sample rate, record lengths and delays, programs the acquisition
 * chips with them and stores the results per source. Configure packs the request and hands it to
 * Compute, which works through shared members in a fixed order: offsets and screen step, rate and
 * length, delays and chip settings, then each source's window. The later steps read what the
 * earlier ones left, including the time programmed into the chips. Kind 0 is analog and kind 1
 * digital, with chip slots from 4 up being digital. The cycle pointer selects the object that
 * handles what differs between sampling modes.
 */
#include "families/kandor/kandor_window_template.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>

#include "acquisition/hs/hs_chip.h"
#include "acquisition/hs/hs_neighbours.h"
#include "acquisition/trigger_search.h"
#include "families/kandor/kandor_acq_cycle.h"
#include "families/kandor/kandor_acq_hw_vars.h"
#include "families/kandor/kandor_acq_if.h"
#include "hardware/memctl/memctl_mode_table.h"
#include "signals/sample_rate_ladder.h"
#include "signals/signal_mgr.h"

namespace Kandor {

cKandorWindowTemplate* gKandorWindowTemplate = nullptr;

namespace {

constexpr double kTplRangeLimit = 3.4028234663852886e38;
constexpr int32_t kTplDefaultScreenPoints = 1000;
constexpr int32_t kTplFixedPointsPerScreen = 200;
constexpr int32_t kTplAutoDepth = 20000000, kTplAutoDepthRoll = 524288;
constexpr int32_t kTplMathDepth = 1048576, kTplMathDepthRoll = 131072;
constexpr int32_t kTplAveragingDepth = 65536;
constexpr double kTplTimerTick = 1.28e-7;
// Just under 2^32, so the tick count fits 32 bits; at 128 ns a tick the limit is about 549.8 s.
constexpr double kTplTimerMaxTicks = 4294967290.0;
// A segment code is the power of two of its size, so 15 means 32768, and the chip is given the
// code less 10, here 5.
constexpr int32_t kTplMinSegmentCode = 15, kTplSegmentCodeBase = 10;
constexpr double kTplRollPointsPerPixel = 2001;
constexpr double kTplDigitalRound = 0.51, kTplDigitalSlack = 1e-12;

}  // namespace

// ---- the live board

cHSChipSet* cKandorWindowBoard::Chips() { return &HSChipSet(); }
// The board's window is computed unpaired: the paired window (ping-pong controllers, doubled
// granularity) does not yet read back on this board, so the muxing configuration's pairing is not
// taken here.
bool cKandorWindowBoard::Paired() { return false; }
int64_t cKandorWindowBoard::MemorySize(int32_t kind) {
  return kind == 0 ? cKandorAcqHwVars::kAnalogDepth : cKandorAcqHwVars::kDigitalKindDepth;
}
int32_t cKandorWindowBoard::MaxDepth(int32_t kind, int32_t averaging) {
  return cKandorAcqHwVars().GetMaxMemoryDepth(kind == 0 ? 0 : 2, averaging ? 1 : 0, 0);
}
int32_t cKandorWindowBoard::EtMaxDepth() { return cKandorAcqHwVars().GetEtWindowDepth(); }
bool cKandorWindowBoard::AnyMathOn() { return HSNeighbours().AnyMathFunctionOn(); }
bool cKandorWindowBoard::JitterModeOn() { return HSNeighbours().SerialAnalysisControl() != 0; }
// Without a signal manager the window is 1 µs long and starts at -0.5 µs, which centres it on time
// zero.
double cKandorWindowBoard::ReferenceSpan(int32_t window) {
  return g_pSignalMgr ? g_pSignalMgr->GetTimeSpan(window) : 1e-6;
}
double cKandorWindowBoard::ReferencePosition(int32_t window) {
  return g_pSignalMgr ? g_pSignalMgr->GetTimeStart(window) : -5e-7;
}
bool cKandorWindowBoard::DataOnPartner(int32_t source) {
  return Chips() && Chips()->DataOnPartner(source);
}

// ---- the template

cKandorWindowTemplate::cKandorWindowTemplate(cSourceTimingTable* timing, cKandorWindowBoard* board)
    : cWindowTemplate(timing),
      ownBoard_(board ? nullptr : std::make_unique<cKandorWindowBoard>()),
      board_(board ? board : ownBoard_.get()),
      rt_(std::make_unique<cKandorRTAcqCycle>(this)),
      et_(std::make_unique<cKandorETAcqCycle>(this)) {
  // The kind table only borrows these rate objects; rates_ owns them and must live as long.
  for (int32_t k = 0; k < kKandorKinds; ++k) {
    rates_[k] = std::make_unique<cKandorAcqSmplRate>(k);
    kind[k].rate = rates_[k].get();
  }
  kind[0].decimationType = 1;
  kind[1].decimationType = 9;
  // Gives the record and cycle pointers valid targets before the first Compute.
  wr = &records_[0];
  cycle = rt_.get();
}

cKandorWindowTemplate::~cKandorWindowTemplate() = default;

cHSChip* cKandorWindowTemplate::ChipOfSource(int32_t source) const {
  cHSChipSet* chips = board_->Chips();
  return chips ? chips->ChipForSource(source) : nullptr;
}

cHSChip* cKandorWindowTemplate::ChipAt(int32_t slot) const {
  cHSChipSet* chips = board_->Chips();
  return chips ? chips->Chip(slot) : nullptr;
}

int32_t cKandorWindowTemplate::TypeGranularity(int32_t type) {
  // Callers divide and multiply by the result, so it is kept at 1 or more.
  return std::max(MemCtlGranularity(type), 1);
}

bool cKandorWindowTemplate::SlowChip(const cHSChip* chip) {
  return chip && (chip->Kind() == 2 || chip->Kind() == 3 || (chip->Kind() == 1 && chip->PortMode() == 0));
}

// Rounds up so the count is not shorter than the delay: a delay of 10 with a unit of 4 gives 3.
// Negative delays count as 0.
uint64_t cKandorWindowTemplate::CounterOf(double delay, double unit) {
  const double t = std::max(delay, 0.0);
  // Written as a negation so that a NaN unit takes this exit as well as zero and negative ones.
  if (!(unit > 0)) return kCounterAllOnes;
  const double n = std::ceil(t / unit);
  return n > static_cast<double>(kCounterAllOnes) ? kCounterAllOnes : static_cast<uint64_t>(n);
}

int64_t cKandorWindowTemplate::UsablePoints(int32_t k, int32_t a) const {
  // Both divisions drop remainders, and the reserve comes off the share that is left: 1000000
  // points at granularity 4 and divisor 2 give 125000 less the reserve. The result can be negative
  // when the share is small, so callers clamp it.
  return board_->MemorySize(k) / std::max(a, 1) / std::max(kind[k].divisor, 1) - kMemoryReserve;
}

bool cKandorWindowTemplate::Configure(int32_t& window, const sWindowRequest& request, int32_t* depth,
                                      float* rate, int32_t* maxDepth, int32_t) {
  // Null pointers become neutral inputs: depth 0, rate 0, which selects the top rate, and no limit
  // on the maximum. For window 1 Compute returns before changing the inputs, so the caller's
  // values are written back as they came.
  sKandorInputs i;
  i.window = window == 1 ? 1 : 0;
  i.samplingMode = request.samplingMode;
  i.deepStop = request.deepStop;
  i.roll = request.rollMode;
  i.sweep = request.triggerMode1;
  i.depthMode = request.depthMode;
  i.automatic = request.automatic;
  i.reference = request.reference;
  i.averaging = request.averagingMode != 0 ? 1 : 0;
  i.decimationMode = request.decimationMode;
  i.depth = depth ? *depth : 0;
  i.rate = rate ? *rate : 0.0f;
  i.maxDepth = maxDepth ? *maxDepth : INT32_MAX;
  Compute(i);
  if (depth) *depth = i.depth;
  if (rate) *rate = i.rate;
  if (maxDepth) *maxDepth = i.maxDepth;
  return false;
}

int32_t cKandorWindowTemplate::Compute(sKandorInputs& inputs) {
  const int32_t index = inputs.window == 1 ? 1 : 0;
  wr = &records_[index];
  if (inputs.samplingMode == 1) {
    cycle = rt_.get();
  } else if (board_->Paired()) {
    // A paired board handles sampling mode 1 only. The record pointer has already moved to the
    // requested window by now, but the cycle keeps its former value.
    return 0;
  } else {
    cycle = et_.get();
  }
  // Window 1 is not computed on its own; it only commits the timing.
  if (index == 1) {
    CommitAndReportTiming();
    return 0;
  }
  in = inputs;
  in.depth = std::max(in.depth, 0);
  SetSourceTimeOffsets();
  pointsOnScreen = GetEntryPointCount();
  // The screen step divides by the count less one, so counts of 0 and 1 are replaced by 1000.
  if (pointsOnScreen <= 1) pointsOnScreen = kTplDefaultScreenPoints;
  ComputeScreenStep();
  start = screenStart;
  span = screenSpan;
  end = start + span;

  cycle->SelectDecimationTypes();
  sKandorKindState& a = kind[0];
  // Automatic mode starts from the top rate, and ChooseSampleRate lowers it below if the record
  // needs a longer interval.
  a.rateIndex = in.automatic || !(in.rate > 0) ? a.rate->MaxIndex()
                                               : a.rate->FindRate(in.rate, kRateNearest);
  // Must be set before MemoryDepth, which may divide the screen span by it.
  a.interval = IntervalLadderAt(a.rateIndex);
  cycle->SetDivisors();
  // A depth of 0 (or one below the least record) is limited to it, never refused.
  a.length = std::max(MemoryDepth(), kMinRecordPoints);
  if (in.automatic) {
    // Needs the length found just above, because the interval is chosen to spread that many points
    // over the screen.
    ChooseSampleRate(0);
    cycle->ReportRate();
  }
  // Taken after the automatic choice, which can move the rate index.
  const bool top = a.rateIndex == a.rate->MaxIndex();
  if (top) a.decimationType = 1;
  // Ping-pong: both chips of a pair take turns, each with the whole memory.
  for (int32_t k = 0; k < kKandorKinds; ++k) {
    kind[k].pingPong = cycle->UsePingPong(k, kind[k].rateIndex);
    if (!kind[k].pingPong) continue;
    // A divisor of 1 makes UsablePoints count the whole memory, and one segment makes
    // ProgramSegmentSizes pick the largest size.
    kind[k].divisor = kind[k].segments = 1;
    for (int32_t slot = 0; slot < kWindowChips; ++slot)
      if (ChipAt(slot) && (slot >= 4 ? 1 : 0) == k) wr->segmentWord[slot] = 1;
  }
  a.granularity = TypeGranularity(a.decimationType) * (board_->Paired() && !top ? 2 : 1);
  cycle->LimitDepth();
  cycle->SetOutputInterval(0);
  cycle->AdjustSpan(0);
  cycle->SetReferenceParams(0);
  // Depth mode 0 keeps the requested length as limited; the other modes derive it from the span.
  if (in.depthMode != 0) ComputeRecordLength(0);
  in.depth = a.length;
  const int32_t margin = cycle->GetMarginPoints(0, cycle->UseHwAveraging(0));
  marginTime = margin * a.outInterval;
  cycle->FitWindow();
  // The delays use the end left by FitWindow, so this cannot move above it. SplitDelays and the
  // trigger timers then work from them.
  for (int32_t s = 0; s < kWindowSources; ++s)
    if (HasSource(s)) src[s].delay = src[s].timeOffset + end;
  startPlusOffset = minTimeOffset + start;
  if (HasDigital()) cycle->SetupDigital();

  cycle->StoreIntervals();
  ProgramDecimationTypes();
  ProgramDecimationIntervals();
  // Comes before the channel sets and dither seeds, which take the fine and coarse counts it works
  // out.
  SplitDelays();
  ProgramChannelSets();
  ProgramDitherSeeds();
  ProgramPreTriggerTimer();
  ProgramTriggerTimers();
  StoreMarginPoints();
  StoreReadoutLengths();
  cycle->MarkSignals();
  cycle->MarkKind();
  cycle->SetReducerEntries();

  wr->rollFlag = in.roll;
  // This is half a step before the end of the reference span, since the screen window is one step
  // longer than that span and starts half a step early.
  wr->rollLimit = screenSpan + screenStart - displayInterval;
  wr->windowMode = 0;
  if (in.roll)
    for (int32_t s = 0; s < kWindowSources; ++s)
      if (HasSource(s))
        wr->decimationFactor[s] = GetRollDecimationFactor(
            kind[KandorSourceKind(s)].decimationType,
            static_cast<int32_t>(wr->recordLength[s] / kTplRollPointsPerPixel));

  // The bounds start inverted, so the first source replaces both. With no sources they stay
  // inverted and the timing call below is skipped.
  rangeStart = kTplRangeLimit;
  rangeEnd = -kTplRangeLimit;
  kind[0].longest = kind[1].longest = 0;
  for (int32_t s = 0; s < kWindowSources; ++s) {
    if (!HasSource(s)) continue;
    const int32_t k = KandorSourceKind(s);
    const bool paired = board_->Paired() && k == 0 && top;
    // In a paired analog window at the top rate each chip takes every second sample, so its own
    // interval is twice the kind's.
    wr->hwInterval[s] = paired ? 2 * kind[0].interval : kind[k].interval;
    wr->paired[s] = paired ? 1 : 0;
    wr->coarsePeriod[s] = src[s].adcBase;
    // Sets recordStart and recordEnd for this source only; the lines below must use them before
    // the next pass overwrites them.
    ClampSourceWindow(s);
    rangeStart = std::min(rangeStart, recordStart + marginTime);
    rangeEnd = std::max(rangeEnd, recordEnd - marginTime);
    StoreSourceTimeOffset(s);
    cycle->SetRecordStart(s);
    wr->delay[s] = recordStart;
    wr->recordPoints[s] = PointCount(s);
    kind[k].longest = std::max(kind[k].longest, wr->recordPoints[s]);
  }
  // Waits for the loop to end because segment sizes depend on the longest record of each kind.
  ProgramSegmentSizes();
  if (rangeStart <= rangeEnd) SetWindowTiming(in.window, rangeEnd - rangeStart, rangeStart);
  start_ = start;
  end_ = end;
  in.maxDepth = cycle->GetMaxPoints(0, a.granularity);
  // Passes the limited values back, so the caller sees what was really set up.
  inputs.depth = in.depth;
  inputs.rate = in.rate;
  inputs.maxDepth = in.maxDepth;
  return 0;
}

void cKandorWindowTemplate::SetSourceTimeOffsets() {
  minTimeOffset = DBL_MAX;
  for (int32_t s = 0; s < kWindowSources; ++s) {
    if (!HasSource(s)) continue;
    const bool digital = KandorSourceKind(s) == 1;
    src[s].timeOffset = board_->Skew(s) + (digital ? kDigitalPathDelay : kAnalogPathDelay);
    src[s].adcBase = kAdcBasePeriod * (SlowChip(ChipOfSource(s)) ? 2 : 1);
  }
  if (board_->Paired())
    for (int32_t s = 0; s < 4; ++s)
      if (HasSource(s) && board_->MuxSetting(s) == 2) src[s ^ 1].timeOffset = src[s].timeOffset;
  for (int32_t s = 0; s < kWindowSources; ++s)
    if (HasSource(s)) minTimeOffset = std::min(minTimeOffset, src[s].timeOffset);
  // With no sources the minimum would stay at DBL_MAX and ruin the sums that use it.
  if (minTimeOffset == DBL_MAX) minTimeOffset = 0;
}

void cKandorWindowTemplate::ComputeScreenStep() {
  const double refSpan = board_->ReferenceSpan(in.window);
  // Points sit in the middle of their steps, so the window grows by half a step at each end. A
  // 1000 ns span from -500 ns with 1001 points has a step of 1 ns and becomes 1001 ns from -500.5
  // ns.
  displayInterval = refSpan / std::max(pointsOnScreen - 1, 1);
  screenStart = board_->ReferencePosition(in.window) - displayInterval / 2;
  screenSpan = refSpan + displayInterval;
}

int32_t cKandorWindowTemplate::MemoryDepth() {
  const bool top = kind[0].rateIndex == kind[0].rate->MaxIndex();
  const int32_t b = board_->Paired() && !top ? 2 : 1;
  // This limit caps the depth whichever mode chose it, including a depth requested by the caller.
  const int64_t limit = cycle->GetMaxPoints(0, b);
  int64_t d;
  if (in.depthMode == 0) {
    d = in.depth;
  } else if (!in.automatic) {
    // Enough points to cover the screen at the current interval, rounded up; the clamp keeps the
    // conversion within 32 bits.
    d = static_cast<int64_t>(
        std::clamp(std::ceil(screenSpan / kind[0].interval), 0.0, static_cast<double>(INT32_MAX)));
  } else if (IsFixedRecordMode()) {
    // With 1000 screen points this asks for 200000.
    d = static_cast<int64_t>(pointsOnScreen) * kTplFixedPointsPerScreen;
  } else {
    if (board_->AnyMathOn() || board_->JitterModeOn())
      d = in.roll ? kTplMathDepthRoll : kTplMathDepth;
    else
      d = in.roll ? kTplAutoDepthRoll : kTplAutoDepth;
    // Averaging lowers the automatic depth to 65536 at most, whichever branch set it.
    if (in.averaging) d = std::min<int64_t>(d, kTplAveragingDepth);
  }
  return static_cast<int32_t>(std::clamp<int64_t>(std::min(limit, d), 0, INT32_MAX));
}

// Returns the shortest interval that meets two demands: c makes the window fit the usable memory,
// d spreads the wanted points over the span. The larger wins, since a shorter interval would break
// one of them.
double cKandorWindowTemplate::RateInterval(int32_t k, int32_t a) {
  const double e = static_cast<double>(UsablePoints(k, a));
  const double f = cycle->GetMaxPoints(k, a);
  // A window that ends before time zero still needs memory up to zero: from -5 µs to -3 µs the
  // width is 5 µs, not 2, before the offset comes off.
  const double width = (end < 0 ? -start : end - start) - minTimeOffset;
  double c, d;
  if (k == 1) {
    // Digital points are spaced to cover the analog record, so kind 0 must have its interval and
    // length first.
    d = kind[0].interval * kind[0].length / std::max(std::min(f, double(kind[1].length)), 1.0);
    c = width / std::max(e - 1, 1.0);
  } else {
    const double h = cycle->GetMarginCount(0, 1, cycle->UseHwAveraging(0));
    c = width / std::max(e - h - 1, 1.0);
    double l = kind[0].length;
    // A length beyond the usable memory is divided by a whole number: 1000000 points with room for
    // 300000 are divided by 4, giving 250000.
    if (e - h < l && e - h > 0) l = std::ceil(l / std::ceil(l / (e - h)));
    d = screenSpan / std::max(std::min(f, l) - 1, 1.0);
  }
  return std::max(d, c);
}

void cKandorWindowTemplate::ChooseSampleRate(int32_t k) {
  sKandorKindState& s = kind[k];
  const int32_t topIndex = s.rate->MaxIndex();
  const bool pairedAnalog = board_->Paired() && k == 0;
  const int32_t b = !pairedAnalog || s.rateIndex == topIndex ? 1 : 2;
  // The first search uses the granularity of the present rate. If it lands on another rate, the
  // search is repeated with the granularity and divisor that belong there, as these change how
  // much memory is usable.
  int32_t index = s.rate->FindInterval(RateInterval(k, b), kRateAtOrAbove);
  if (index != s.rateIndex) {
    const int32_t g = TypeGranularity(s.decimationType) * (pairedAnalog && index != topIndex ? 2 : 1);
    if (cycle->UsePingPong(k, index)) s.divisor = s.segments = 1;
    index = s.rate->FindInterval(RateInterval(k, g), kRateAtOrAbove);
  }
  // The index and interval are updated together, as other methods read either one.
  s.rateIndex = index;
  s.interval = IntervalLadderAt(index);
}

void cKandorWindowTemplate::ComputeRecordLength(int32_t k) {
  const double a = kind[0].outInterval;
  const double b = a * (kind[0].length - 1);
  // The extra 1 is there because n points span n - 1 intervals. A zero digital interval gives a
  // single point.
  double c = (k == 1 ? (kind[1].outInterval > 0 ? b / kind[1].outInterval : 0) : span / a) + 1;
  c = std::min(c, static_cast<double>(kMaxRecordPoints));
  int64_t n;
  if (k == 1) {
    n = static_cast<int64_t>(std::trunc(c + kTplDigitalRound));
    // Adds a point if rounding left the digital record short of the analog one. For 1001 ns at 10
    // ns, 101.1 becomes 101 points, which span only 1000 ns, so 102 are used.
    if (kind[1].outInterval * (n - 1) + kTplDigitalSlack < b) ++n;
  } else {
    n = static_cast<int64_t>(std::floor(c));
  }
  n = std::min<int64_t>(n, cycle->GetMaxPoints(k, kind[k].granularity));
  if (k == 0 && !IsFixedRecordMode()) n = std::max<int64_t>(n, cycle->GetMinPoints(0));
  // The least record is applied last and so overrides the memory limit above.
  kind[k].length = static_cast<int32_t>(std::max<int64_t>(n, kMinRecordPoints));
}

void cKandorWindowTemplate::ProgramDecimationTypes() {
  for (int32_t slot = 0; slot < kWindowChips; ++slot) {
    cHSChip* chip = ChipAt(slot);
    if (!chip) continue;
    const int32_t type = kind[slot >= 4 ? 1 : 0].decimationType;
    chip->SetMode(type);
    if (type == 0 || type == 8 || type == 11)
      chip->SetDecimationInterval(static_cast<int32_t>(MemCtlModeRow(type).minRatio));
  }
}

void cKandorWindowTemplate::ProgramDecimationIntervals() {
  for (int32_t slot = 0; slot < kWindowChips; ++slot) {
    cHSChip* chip = ChipAt(slot);
    if (!chip) continue;
    const int32_t k = slot >= 4 ? 1 : 0;
    const sKandorKindState& s = kind[k];
    // The chip decimates the samples of its own clock (its base interval): the kind's interval
    // over it, halved for a paired analog kind below the top rate.
    const double base = GetChipBaseInterval(chip->Kind(), chip->PortMode());
    // Adding 0.5 rounds to the nearest ratio: an interval of 200 ps over a base of 50 ps gives 4,
    // or 2 after the paired halving. A base of 0 falls back to 1.
    int32_t n = base > 0 ? static_cast<int32_t>(s.interval / base + 0.5) : 1;
    if (k == 0 && board_->Paired() && s.rateIndex != s.rate->MaxIndex()) n /= 2;
    chip->SetDecimationInterval(std::max(n, 1));
  }
}

// Splits each delay into whole coarse steps and a remainder in converter periods. With 16 periods
// to a step, 37 periods become 2 coarse and 5 fine. Rounding down keeps the fine part positive for
// negative delays: -3 becomes -1 coarse and 13 fine.
void cKandorWindowTemplate::SplitDelays() {
  for (int32_t s = 0; s < kWindowSources; ++s) {
    if (!HasSource(s)) continue;
    cHSChip* chip = ChipOfSource(s);
    const double d = src[s].adcBase;
    const double e = d * (chip ? chip->CounterUnit() : 16);
    // A delay beyond what the counts hold is limited to the counts' range.
    const double g = std::clamp(std::floor(src[s].delay / e), -static_cast<double>(INT32_MAX),
                                static_cast<double>(INT32_MAX));
    src[s].coarseCount = static_cast<int32_t>(g);
    src[s].coarseTime = e * g;
    src[s].fineCount = static_cast<int32_t>(
        std::clamp(std::trunc((src[s].delay - e * g) / d), 0.0, static_cast<double>(INT32_MAX)));
    src[s].fineTime = d * src[s].fineCount;
  }
}

void cKandorWindowTemplate::ProgramTriggerTimers() {
  for (int32_t s = 0; s < kWindowSources; ++s) {
    cHSChip* chip = HasSource(s) ? ChipOfSource(s) : nullptr;
    if (!chip) continue;
    // The unit is the counter's step in seconds, and CounterOf turns a negative delay into 0.
    chip->WriteTriggerDelayCounter(
        CounterOf(src[s].delay, chip->CounterUnit() / chip->ClockFrequency()));
    chip->SetRollEnable(in.roll);
  }
}

void cKandorWindowTemplate::ProgramChannelSets() {
  for (int32_t s = 0; s < kWindowSources; ++s) {
    cHSChip* chip = HasSource(s) ? ChipOfSource(s) : nullptr;
    if (!chip) continue;
    // Kind 3 gets the same fine delay on both channels; other kinds get it only on the channel
    // that carries the source's data.
    if (chip->Kind() == 3) {
      chip->SetFineDelay(0, src[s].fineCount);
      chip->SetFineDelay(1, src[s].fineCount);
    } else {
      chip->SetFineDelay(board_->DataOnPartner(s) ? 1 : 0, src[s].fineCount);
    }
  }
}

void cKandorWindowTemplate::ProgramDitherSeeds() {
  // One random number serves all sources in a pass, so dithered sources share a seed.
  const uint32_t r = static_cast<uint32_t>(std::rand());
  for (int32_t s = 0; s < kWindowSources; ++s) {
    cHSChip* chip = HasSource(s) ? ChipOfSource(s) : nullptr;
    if (!chip) continue;
    const int32_t type = kind[KandorSourceKind(s)].decimationType;
    const bool dithered = MemCtlModeRow(type).ditherEnable != 0;
    const bool own = chip->Kind() == 2 || chip->Kind() == 3 ||
                     (chip->Kind() == 1 && chip->PortMode() == 0) || !board_->DataOnPartner(s);
    // Adding 1 keeps a dithered seed from being 0, the value given to sources without dither.
    const uint32_t seed = dithered && own ? r + 1 : 0;
    if (chip->Kind() == 3) {
      chip->LoadPrbs(0, seed, 0);
      chip->LoadPrbs(1, seed, 0);
    } else {
      chip->LoadPrbs(board_->DataOnPartner(s) ? 1 : 0, seed, -src[s].coarseCount);
    }
  }
}

void cKandorWindowTemplate::ProgramPreTriggerTimer() {
  // The timer covers the time before time zero, so a window that starts later, or a rolling one,
  // needs none.
  const double t = in.roll ? 0.0 : std::max(-startPlusOffset, 0.0);
  cHSChipSet* chips = board_->Chips();
  if (cHSChip* master = chips ? chips->Chip(chips->Master()) : nullptr) master->SetTimeout(t);
  const double ticks = std::min(std::ceil(t / kTplTimerTick), kTplTimerMaxTicks);
  // The stored time is the rounded-up one: 1 µs is 7.8125 ticks, stored as 8 ticks or 1.024 µs,
  // while the master chip gets the exact time.
  wr->recordTime = ticks * kTplTimerTick;
}

void cKandorWindowTemplate::StoreMarginPoints() {
  for (int32_t s = 0; s < kWindowSources; ++s) {
    if (!HasSource(s)) continue;
    // StoreReadoutLengths adds these margins, so it has to run afterwards.
    src[s].marginPoints = cycle->GetMarginPoints(KandorSourceKind(s), 0);
    if (Timing()) Timing()->SetFirstIndex(s, in.window, src[s].marginPoints);
  }
}

void cKandorWindowTemplate::StoreReadoutLengths() {
  if (g_pSignalMgr) g_pSignalMgr->SetLastIndex(0, in.window);
  for (int32_t s = 0; s < kWindowSources; ++s) {
    if (!HasSource(s)) continue;
    // The margin is read out at both ends: 1000 points with a margin of 20 make 1040, and the last
    // index is 1039.
    const int32_t n = kind[KandorSourceKind(s)].length + 2 * src[s].marginPoints;
    wr->recordLength[s] = n;
    if (Timing()) Timing()->SetLastIndex(s, in.window, n - 1);
  }
}

// Fits the window between tMin, the oldest time the memory can hold, and tEnd, the programmed end
// less the source's offset. The reference decides which part of the window is kept in place when
// it must move. Chips must already be programmed, as the end is read back from them.
void cKandorWindowTemplate::ClampSourceWindow(int32_t s) {
  const int32_t k = KandorSourceKind(s);
  cHSChip* chip = ChipOfSource(s);
  const double programmed = chip ? chip->GetProgrammedTime(board_->DataOnPartner(s) ? 1 : 0) : end;
  double tEnd = programmed - src[s].timeOffset;
  const double tMin =
      tEnd - kind[k].interval * static_cast<double>(UsablePoints(k, kind[k].granularity));
  double rs, re;
  if (in.reference == 0) {
    // Reference 0 holds the start where it can. With start -1, span 10, tMin -5 and tEnd 8, the
    // window slides back to run from -2 to 8.
    rs = std::min(std::max(start, tMin), tEnd - span);
    re = std::max(rs, tMin) + span;
  } else if (in.reference == 2) {
    // Reference 2 holds the end instead and measures the start back from it.
    re = std::max(std::min(end, tEnd), span + tMin);
    rs = std::min(re, tEnd) - span;
  } else {
    // Other references hold the middle, and the window slides only as far as the nearer limit
    // demands.
    const double mid = (start + end) / 2;
    rs = mid - span / 2;
    if (rs < tMin) rs = tMin;
    else if (rs > tEnd - span) rs = tEnd - span;
    re = std::max(rs, tMin) + span;
  }
  // If the span is longer than the memory can hold, sliding is not enough and the window is cut at
  // both limits.
  rs = std::max(rs, tMin);
  re = std::min(re, tEnd);
  if (k == 1) {
    tEnd -= marginTime;
    re -= marginTime;
    rs += marginTime;
  }
  triggerToEnd = tEnd;
  recordStart = rs;
  recordEnd = re;
}

int32_t cKandorWindowTemplate::PointCount(int32_t s) {
  const int32_t k = KandorSourceKind(s);
  const double dt = kind[k].interval;
  // Both end points count, so 1000 ns at 1 ns gives 1001 points, subject to the usable memory.
  const double x = dt > 0 ? std::ceil((recordEnd - recordStart) / dt + 1) : 0;
  const double m = static_cast<double>(UsablePoints(k, kind[k].granularity));
  return static_cast<int32_t>(std::clamp(std::min(m, x), 0.0, static_cast<double>(INT32_MAX)));
}

void cKandorWindowTemplate::StoreSourceTimeOffset(int32_t s) {
  const int32_t k = KandorSourceKind(s);
  cHSChip* chip = ChipOfSource(s);
  double t = src[s].timeOffset;
  const int32_t type = kind[k].decimationType;
  // For these types the offset moves back to the middle of the base samples that one point spans:
  // 8 samples numbered 0 to 7 have their middle at 3.5, half of 8 - 1.
  if (k == 0 && type != 0 && type != 1 && type != 8 && type != 9 && chip)
    t -= (kind[k].interval - GetChipBaseInterval(chip->Kind(), chip->PortMode())) / 2;
  if (chip && (chip->Kind() == 3 || (chip->Kind() == 1 && chip->PortMode() == 0))) {
    // Sources 1 and 3 are corrected by how far their fine time differs from that of the even
    // source beside them.
    if (s == 1) t -= src[1].fineTime - src[0].fineTime;
    if (s == 3) t -= src[3].fineTime - src[2].fineTime;
  }
  wr->timeOffset[s] = t;
}

void cKandorWindowTemplate::ProgramSegmentSizes() {
  for (int32_t slot = 0; slot < kWindowChips; ++slot) {
    cHSChip* chip = ChipAt(slot);
    if (!chip) continue;
    const int32_t k = slot >= 4 ? 1 : 0;
    const int32_t less = chip->PortMode() == 2 ? 1 : 0;
    const int32_t maxCode = std::max(kTplMinSegmentCode, chip->MemoryAddressBits());
    if (kind[k].segments != 1) {
      // The longest record times the granularity, plus the reserve, must fit one segment; the loop
      // finds the power of two that holds it. A need of 100000 gives 17 (131072), sent as 7 when
      // no address bit is taken off.
      int64_t b = kMemoryReserve + static_cast<int64_t>(kind[k].longest) * kind[k].granularity;
      if (k == 0 && board_->Paired()) b /= 2;
      int32_t i = 0;
      while (i < 62 && (int64_t{1} << i) < b) ++i;
      const int32_t code = std::min(std::max(i, kTplMinSegmentCode), maxCode) - less;
      chip->SetSegmentSize(code - kTplSegmentCodeBase);
      const int32_t count = std::max(chip->SegmentCount(), 1);
      // Writes to the segment after the one being read, wrapping at the end: with 4 segments and 3
      // being read, the next is 0.
      chip->SetWriteSegment(count > 1 ? (chip->ReadSegment() + 1) % count : 0);
    } else {
      // A single segment takes the largest size the chip's address bits allow.
      chip->SetSegmentSize(maxCode - less - kTplSegmentCodeBase);
      chip->SetWriteSegment(0);
    }
  }
}

}  // namespace Kandor
