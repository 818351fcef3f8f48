#include "signals/hw_data_strategy.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "signals/acq_record_words.h"
#include "signals/hw_data_chips.h"
#include "signals/hw_fetch.h"
#include "signals/hw_pairing.h"
#include "signals/scope_signal.h"
#include "core/contract.h"
#include <cmath>
#include "signals/signal_display.h"

sDecimationRow g_DecimationTable[kDecimationRows] = {};

namespace {
cContract<cHwDataNeighbours> g_hwDataNeighbours;
}  // namespace

cHwDataNeighbours& HwDataNeighbours() { return g_hwDataNeighbours.Get(); }
void InstallHwDataNeighbours(std::unique_ptr<cHwDataNeighbours> impl) {
  g_hwDataNeighbours.Install(std::move(impl));
}

namespace {

// The memory controller's reducer table: for each reduction mode 0-10, the decimation types that
// may use it and their row (mode code, one-channel code, two-channel code, pattern flag, minimum,
// step, maximum interval). Rows not listed are not allowed; modes 11-15 have no rows.
struct sReducerRowSpec {
  int32_t mode;
  std::initializer_list<int32_t> types;
  int32_t code, oneChannel, twoChannel, pattern, minimum, step, maximum;
};
constexpr int32_t kModeFactors[kReducerModes] = {1, 1, 1, 2, 2, 1, 4, 4, 1, 1, 2};

void FillDecimationTable() {
  const sReducerRowSpec rows[] = {
      {0, {0, 1, 2, 11}, 2, 0, 16, 0, 1, 1, 1},
      {0, {3, 4}, 2, 3, 19, 0, 1, 1, 1},
      {0, {5}, 2, 8, 24, 0, 1, 1, 1},
      {0, {6, 7}, 2, 1, 17, 0, 1, 1, 1},
      {1, {0, 1, 2}, 2, 0, 16, 0, 1, 1, 0x0FFFFFFF},
      {1, {6, 7}, 2, 0, 16, 0, 4, 4, 0x0FFFFFFC},
      {2, {0, 1, 2}, 2, 0, 16, 1, 2, 1, 0x0FFFFFFF},
      {2, {6, 7}, 8, 0, 16, 1, 4, 4, 0x0FFFFFFC},
      {3, {0, 1, 2, 3}, 58, 3, 19, 0, 4, 2, 0x0FFFFFFE},
      {3, {6}, 58, 3, 19, 0, 4, 4, 0x0FFFFFFC},
      {4, {0, 1, 2}, 59, 3, 19, 0, 4, 2, 0x0FFFFFFE},
      {4, {4}, 58, 3, 19, 0, 4, 2, 0x0FFFFFFE},
      {4, {7}, 58, 3, 19, 0, 4, 4, 0x0FFFFFFC},
      {5, {0, 1, 2}, 50, 8, 24, 0, 4, 2, 0x0FFFFFFE},
      {5, {5}, 48, 8, 24, 0, 4, 2, 0x0FFFFFFE},
      {6, {0, 1, 2}, 42, 1, 17, 1, 8, 2, 0x0FFFFFFE},
      {6, {6}, 40, 1, 17, 1, 8, 4, 0x0FFFFFFC},
      {7, {0, 1, 2}, 43, 1, 17, 1, 8, 2, 0x0FFFFFFE},
      {7, {7}, 40, 1, 17, 1, 8, 4, 0x0FFFFFFC},
      {8, {8, 9, 10}, 2, 3, 23, 0, 1, 1, 1},
      {9, {8, 9}, 2, 3, 23, 0, 1, 1, 0x0FFFFFFF},
      {9, {10}, 2, 3, 23, 0, 2, 2, 0x0FFFFFFE},
      {10, {8, 9}, 54, 3, 23, 0, 4, 2, 0x0FFFFFFE},
      {10, {10}, 52, 3, 23, 0, 4, 2, 0x0FFFFFFE},
  };
  for (int32_t mode = 0; mode < kReducerModes; ++mode) {
    for (int32_t type = 0; type < kDecimationTypes; ++type) {
      // Type 11 ("running" decimation) passes through every mode unchanged.
      g_DecimationTable[type + kDecimationTypes * mode] =
          type == 11 ? sDecimationRow{{1, 2, 0, 16, 0, 1, 1, 1, kModeFactors[mode]}}
                     : sDecimationRow{{0, 2, 0, 16, 0, 1, 1, 1, kModeFactors[mode]}};
    }
  }
  for (const sReducerRowSpec& r : rows) {
    for (int32_t type : r.types) {
      g_DecimationTable[type + kDecimationTypes * r.mode] = sDecimationRow{
          {1, r.code, r.oneChannel, r.twoChannel, r.pattern, r.minimum, r.step, r.maximum,
           kModeFactors[r.mode]}};
    }
  }
}

const bool g_decimationTableFilled = (FillDecimationTable(), true);

}  // namespace

const sDecimationRow& DecimationTableRow(int32_t sourceKind, int32_t reductionMode) {
  static const sDecimationRow kZero = {};
  const int64_t i = static_cast<int64_t>(sourceKind) + 12 * static_cast<int64_t>(reductionMode);
  if (sourceKind < 0 || sourceKind >= 12 || i < 0 || i >= kDecimationRows) return kZero;
  return g_DecimationTable[i];
}

void DecimationSequence::SetUp(int32_t step, int32_t, int32_t, int32_t, int32_t, int32_t) {
  step_ = std::max(step, 0);
  position_ = 0;
}

int32_t DecimationSequence::Advance(int32_t n) {
  if (step_ <= 1 || n <= 0) return position_;
  position_ = static_cast<int32_t>((static_cast<int64_t>(position_) + n) % step_);
  return position_;
}

void sAlternationMask::SetUp(int32_t parameter, int32_t steps) {
  pattern = static_cast<uint32_t>(parameter);
  const int32_t s = std::max(steps, 0);
  word = s / 32;
  bit = s % 32;
}

int32_t HwFormatCode(int32_t outputKind, int32_t convert) {
  switch (outputKind) {
    case kHwOutSamples:
    case kHwOutSequenced:
    case kHwOutAverage:
      return convert ? kFmtDisplayCodes : kFmtRawPerPoint;
    case kHwOutMinMax:
    case kHwOutEnvelope:
      return kFmtMinMaxPairs;
    case kHwOutPairs:
    case kHwOutPairs2:
      return kFmtWordAndChanged;
    case kHwOutWords:
      return kFmtRawSamples8;
    case kHwOutGlitch:
      return kFmtFirstAndChanged;
    default:
      return kFmtRawSamples;
  }
}

void cHwDataStrategy::Run(cScopeSignal* signal, int32_t first, int32_t last, int32_t count, int32_t mode,
                          const sBufferDesc& buffer, int32_t keep, sSignalDataDesc& out, int32_t selector,
                          int32_t requestedMode, int32_t scaled) {
  sHwFetchRequest r;
  r.signal = signal;
  r.first = first;
  r.last = last;
  r.count = count;
  r.mode = mode;
  r.buffer = buffer;
  r.out = &out;
  r.convert = 1;
  r.selector = selector;
  r.requestedMode = requestedMode;
  r.scaled = scaled;
  Bind(r);
  Fetch(keep);
}

namespace {
// The software filter's read covers points / interpolation + extra + this many raw samples.
constexpr int32_t kFilterReadLead = 3;
// A read of n raw samples gives interpolation x (n - taps - filter delay + 1) + 1 points; the
// request and the phase point before it need the extra samples to reach taps + filter delay
// less this many.
constexpr int32_t kFilterReadSlack = 2;
// Analog channels and ids 40 and up read the analog modes; the others the timing modes.
bool AnalogId(const cScopeSignal* s) {
  const int32_t id = s ? s->GetId() : 0;
  return id < 4 || id >= 40;
}
}  // namespace

#define VANTOR_HW_FETCH(name, selector, mode, scaled)                                                 \
  void cHwDataStrategy::name(cScopeSignal* signal, int32_t first, int32_t last, int32_t count, int32_t m,  \
                             const sBufferDesc& buffer, int32_t keep, sSignalDataDesc& out) {                 \
    Run(signal, first, last, count, m, buffer, keep, out, selector, mode, scaled);                          \
  }
VANTOR_HW_FETCH(FetchScaledLfd, kHwOutSamples, 2, 1)
VANTOR_HW_FETCH(FetchScaledPeak, kHwOutMinMax, 4, 1)
VANTOR_HW_FETCH(FetchScaledGlitch, kHwOutEnvelope, 10, 1)
VANTOR_HW_FETCH(FetchGlitch, kHwOutPairs, 10, 0)
VANTOR_HW_FETCH(FetchScaledTimingSd, kHwOutSamples, 9, 1)
VANTOR_HW_FETCH(FetchTimingSd, kHwOutAverage, 9, 0)
VANTOR_HW_FETCH(FetchKandorWords, kHwOutPairs2, 7, 0)
VANTOR_HW_FETCH(FetchScaledKandorWords, kHwOutSequenced, 7, 1)
VANTOR_HW_FETCH(FetchLfd, kHwOutWords, 2, 0)
VANTOR_HW_FETCH(FetchPeak, kHwOutWords, 4, 0)
#undef VANTOR_HW_FETCH

void cHwDataStrategy::FetchSamples(cScopeSignal* signal, int32_t first, int32_t last, int32_t count, int32_t mode,
                                   const sBufferDesc& buffer, int32_t keep, sSignalDataDesc& out) {
  Run(signal, first, last, count, mode, buffer, keep, out, kHwOutGlitch, AnalogId(signal) ? 1 : 9, 0);
}

void cHwDataStrategy::FetchFullRecord(cScopeSignal* signal, int32_t first, int32_t last, const sBufferDesc& buffer,
                                      int32_t, sSignalDataDesc& out) {
  Run(signal, first, last, last - first + 1, 1, buffer, 1, out, kHwOutSamples, AnalogId(signal) ? 0 : 8, 0);
}

void cHwDataStrategy::FetchPackedBits(cScopeSignal* source, int32_t first, int32_t last, int32_t count,
                                      int32_t mode, const sBufferDesc& buffer, sSignalDataDesc& out) {
  Run(source, first, last, count, mode, buffer, 1, out, kHwOutWords, 10, 0);
  if (out.count <= 0 || out.data == nullptr) return;
  // The fetched words become the channel's packed bits, in place.
  const int32_t effective = choice_.effectiveMode;
  const int32_t words = out.count * (effective == 10 ? 2 : 1);
  auto* data = static_cast<int16_t*>(out.data);
  std::vector<uint16_t> packed(static_cast<size_t>(words + 15) / 16 * 3 + 1);
  const int32_t bits =
      HwPackDigitalBits(data, words, effective, HwDigitalBit(source ? source->GetId() : 4), packed.data());
  std::memcpy(data, packed.data(), static_cast<size_t>(bits + 15) / 16 * 2);
  if (effective == 10) {
    out.count *= 3;
    out.xIncrement /= 3;
  }
  out.format = kHwPackedBitsCode;
}

int32_t cHwDataStrategy::BytesPerPoint(cScopeSignal*) { return 2 * std::max(state_.outputDivisor, 1); }

void cHwDataStrategy::Bind(const sHwFetchRequest& request) {
  state_.request = request;
  state_.capacity = std::max(request.buffer.size, 0) / 2;
  const cScopeSignal* s = request.signal;
  state_.interval = s ? s->GetSampleInterval(kContextCurrent) : 0.0;
  state_.origin = s ? s->GetSampleOrigin(kContextCurrent) : 0.0;
  state_.span = s ? s->GetHorizontalSpan(kContextCurrent) : 0.0;
  state_.lastIndex = s ? s->GetLastIndex(kContextCurrent) : -1;
  state_.windowState = 0;
  state_.counter = 0;
  state_.ratio = 1;
  state_.stride = 1;
  state_.sourceKind = 1;
  state_.input = nullptr;
  state_.output = nullptr;
}

void cHwDataStrategy::PrepareFetch() {
  state_.startIndex = std::max(state_.request.first, 0) + StartPhase();
  if (state_.ratio <= 0) state_.ratio = 1;
  if (state_.stride <= 0) state_.stride = 1;
}

void cHwDataStrategy::SetUpFetch() {
  const int32_t kind = state_.request.selector;
  state_.outputKind = kind;
  state_.reductionMode = kind == kHwOutEnvelope ? 4 : 0;
  const bool pairs = kind == kHwOutMinMax || kind == kHwOutEnvelope || kind == kHwOutPairs || kind == kHwOutPairs2 ||
                     kind == kHwOutGlitch;
  state_.outputDivisor = pairs ? 2 : 1;
  state_.alternationPeriod = state_.ratio;
}

int32_t cHwDataStrategy::GetOutputCount() const {
  const sHwFetchState& s = state_;
  const int64_t last = std::min<int64_t>(s.request.last, s.lastIndex);
  const int64_t samples = last - s.startIndex + 1;
  if (samples <= 0 || s.ratio <= 0) return 0;
  int64_t points = samples / s.ratio;
  if (s.request.count > 0) points = std::min<int64_t>(points, s.request.count);
  const int32_t k = std::max(s.outputDivisor, 1);
  int64_t n = points * k;
  n = std::min<int64_t>(n, s.capacity / k * k);
  return static_cast<int32_t>(std::max<int64_t>(n, 0));
}

void cHwDataStrategy::FillDescriptor(int32_t n) {
  sSignalDataDesc* out = state_.request.out;
  if (out == nullptr) return;
  const int32_t k = std::max(state_.outputDivisor, 1);
  int32_t count = std::max(n, 0) / k;
  if (state_.request.count > 0) count = std::min(count, state_.request.count);
  out->count = count;
  out->xIncrement = state_.interval * state_.ratio;
  out->xFirst = state_.startIndex * state_.interval + state_.origin;
  out->format = HwFormatCode(state_.outputKind, state_.request.convert);
  out->fromHardware = 1;
  out->reduced = state_.ratio > 3 ? 1 : 0;
  out->data = count > 0 ? state_.output : nullptr;
}

void cHwDataStrategy::ConvertCodes(int32_t count, const int16_t* in, int16_t* out) const {
  if (count <= 0 || in == nullptr || out == nullptr) return;
  const cScopeSignal* s = state_.request.signal;
  cSignalDisplay* display = s ? s->GetDisplay() : nullptr;
  const auto* table = display ? display->GetLookUp() : nullptr;
  if (table == nullptr) {
    if (in != out) std::memmove(out, in, static_cast<size_t>(count) * 2);
    return;
  }
  // One code at a time, so that converting in place reads each code before it is replaced.
  for (int32_t i = 0; i < count; ++i) out[i] = CodeToY(*table, in[i]);
}

void cHwDataStrategy::Fetch(int32_t keep) {
  PrepareFetch();
  SetUpFetch();
  state_.input = reinterpret_cast<const int16_t*>(state_.request.buffer.data);
  state_.output = reinterpret_cast<int16_t*>(state_.request.buffer.data);
  FetchFromChip(keep != 0);
}

namespace {
// Analog sources are paired with their neighbour (0 with 1, 2 with 3).
int32_t PartnerSource(int32_t sourceClass, int32_t pairingMode) {
  if (pairingMode < 1 || pairingMode > 4 || sourceClass > 3) return sourceClass;
  return sourceClass ^ 1;
}

// The shared scratch of paired read-outs (one fetch at a time).
std::vector<int16_t>& PairScratch() {
  static std::vector<int16_t> scratch(kHwPairScratchWords);
  return scratch;
}

// The record can be read as peaks at this hardware decimation: not a HiRes record, the reducer
// serves peaks for its type, and the decimation reaches the peak reduction's minimum.
bool PeakCapable(int32_t type, int32_t formatKind, int32_t h) {
  const sDecimationRow& row = DecimationTableRow(type, 4);
  if (formatKind == 2 || row.words[kDecValid] == 0) return false;
  return h >= std::max(row.words[kDecMinimum] / std::max(HwSamplesPerPoint(type), 1), 1);
}

// Advance of a read-out sequence: in roll mode moved on by the record's wraps, within the
// register's period.
uint32_t SequenceAdvance(int64_t b, bool roll, int32_t maxRoll, int32_t h, int32_t wraps,
                         uint32_t period) {
  int64_t f = b;
  if (roll) f += static_cast<int64_t>(maxRoll / std::max(h, 1)) * wraps;
  if (period != 0) f = ((f % period) + period) % period;
  return static_cast<uint32_t>(std::max<int64_t>(f, 0));
}

// The held record's read segment for the read-outs of one fetch: a window computed since the
// record was taken (a new timebase, record length or sweep) may have resized the chips' read
// segment for the next record, and the record's addresses wrap within the segment it was taken
// in, which the chips read only while they are sized for it. The size is put back afterwards.
class cRecordSegmentHold {
 public:
  cRecordSegmentHold(int64_t words, cHwDataChip* chip, cHwDataChip* partner) {
    if (words <= 0) return;
    for (cHwDataChip* c : {chip, partner}) {
      if (c == nullptr || c == held_[0].chip) continue;
      const int64_t now = c->ReadSegmentWords();
      if (now <= 0 || now == words) continue;
      sHeld& h = held_[held_[0].chip ? 1 : 0];
      h.chip = c;
      h.words = now;
      c->SetReadSegmentWords(words);
    }
  }
  ~cRecordSegmentHold() {
    for (const sHeld& h : held_)
      if (h.chip) h.chip->SetReadSegmentWords(h.words);
  }
  cRecordSegmentHold(const cRecordSegmentHold&) = delete;
  cRecordSegmentHold& operator=(const cRecordSegmentHold&) = delete;

 private:
  struct sHeld {
    cHwDataChip* chip = nullptr;
    int64_t words = 0;
  };
  sHeld held_[2];
};
}  // namespace

void cHwDataStrategy::FetchFromChip(bool read) {
  choice_ = sHwFetchChoice{};
  sHwFetchRequest& r = state_.request;
  sSignalDataDesc* out = r.out;
  const cScopeSignal* signal = r.signal;
  if (out == nullptr) return;
  const int32_t id = signal ? signal->GetId() : 0;
  const sAcqRecordWords& words = AcqRecordWords(id);
  cHwDataNeighbours& hw = HwDataNeighbours();
  const int32_t sourceClass = HwSourceClass(id);
  cHwDataChip* chip = hw.ChipForSource(HwChipSource(sourceClass, words.muxingMode));
  const int32_t type = words.decimationType;
  const int32_t lastIndex = state_.lastIndex;
  const bool analog = id < 4 || id >= 40;
  const bool roll = hw.IsRollMode();
  const int32_t formatKind = id >= 4 && id <= 39 ? 3 : words.formatKind;
  const bool paired = words.pairedFlag != 0 && analog;
  const int32_t subMode = paired ? words.pairingSubMode : 0;
  const int32_t partnerSource = PartnerSource(sourceClass, words.pairedFlag);
  const int32_t recordClass = HwRecordClass(subMode, type);
  // Reconstruction: a filtered record is reconstructed by the chip when it has a pipeline,
  // else by the software filter; the request's indices are the filtered record's.
  const sHwReconstruction recon = hw.Reconstruction(id);
  const bool filtered = recon.filtered;
  // A reconstructed record's indices count interpolated points, but the read-out walks the raw
  // samples: its times are those of the raw record.
  const bool rawGeometry = filtered && signal && signal->GetSampleInterval(kContextStored) > 0.0;
  if (rawGeometry) {
    state_.interval = signal->GetSampleInterval(kContextStored);
    state_.origin = signal->GetSampleOrigin(kContextStored);
  }
  const int32_t pipeline = chip ? chip->PipelineDelay() : 0;
  const bool hwRecon = filtered && pipeline > 0;
  const bool swFilter = filtered && !hwRecon;
  const int32_t interpolation = filtered ? std::max(recon.interpolation, 1) : 1;
  const int32_t halfTaps = recon.taps / 2;
  const int32_t filterDelay = filtered ? recon.delay + halfTaps - 1 : 0;
  // Where the filtered points lie: the first one at the raw sample this many after the read's
  // start. The software filter's correction shifts by half its length and its interpolator by
  // half its taps, as the analysis's reconstruction places its record; the chip's pipeline keeps
  // its own delay.
  const int32_t filterShift = swFilter ? recon.halfLength + halfTaps - 1 : filterDelay;
  const int32_t filterMargin = filtered ? (recon.delay + halfTaps) * 2 - 2 : 0;
  // The raw samples read beyond the request's share: the margin, or as many as the filter needs
  // to make every point asked for (and the phase point before them) when its delay is short.
  const int32_t extraPoints =
      swFilter ? std::max(filterMargin, recon.taps + filterDelay - kFilterReadSlack) : 0;
  const int32_t filterLead = filtered ? words.filterLead : 0;
  int32_t first = r.first, last = r.last;
  if (!filtered) {
    first += recon.indexOffset;
    last += recon.indexOffset;
  }

  sHwDecimationInputs di;
  di.requestedMode = r.requestedMode;
  di.modeArgument = r.mode;
  di.span = state_.span;
  di.interval = state_.interval > 0 ? state_.interval : 1;
  di.recordLength = lastIndex + 1;
  di.roll = roll;
  di.requestedCount = r.count;
  di.analog = analog;
  di.maxRollDecimation = words.rollDecimation;
  di.filtered = filtered;
  int32_t d = HwComputeDecimation(di);

  sHwModeInputs mi;
  mi.requestedMode = r.requestedMode;
  mi.d = d;
  mi.type = type;
  mi.formatKind = formatKind;
  mi.modeArgument = r.mode;
  mi.requestedCount = r.count;
  mi.capacity = state_.capacity;
  mi.filtered = filtered;
  mi.perChipPeak = HwPairingEntry(4, recordClass, paired, hwRecon).decimationPerChip;
  mi.perChipHiRes = HwPairingEntry(5, recordClass, paired, hwRecon).decimationPerChip;
  const int32_t chosen = HwChooseHardwareMode(mi);
  const int32_t effective = HwEffectiveMode(chosen, type);
  const int32_t category = HwPairingCategory(effective, d, type);
  const sHwPairing pairing = HwPairingEntry(category, recordClass, paired, hwRecon);
  int32_t h = 1;
  if (chosen == 0 || chosen == 8) {
    d = 1;
  } else {
    const int32_t k = std::max(pairing.decimationPerChip, 1);
    h = HwHardwareDecimation(type, chosen, d / k);
    d = k * h;
  }
  const int32_t wpp = HwWordsPerPoint(type, effective);
  choice_.decimation = d;
  choice_.chosenMode = chosen;
  choice_.effectiveMode = effective;
  choice_.hardwareDecimation = h;
  choice_.wordsPerPoint = wpp;
  choice_.pairingCategory = category;

  cHwDataChip* partner =
      pairing.chips > 1 && chip ? hw.ChipForSource(HwChipSource(partnerSource, words.muxingMode))
                                : nullptr;
  if (partner == chip) partner = nullptr;
  choice_.paired = partner ? 1 : 0;
  const cRecordSegmentHold segment(words.segmentWords, chip, partner);
  for (cHwDataChip* c : {chip, partner})
    if (c) c->SetReducer(chosen, h);

  // Scaling: in the chips' scalers unless the request is raw or the chip digital; a scale the
  // scaler cannot hold maps the words through the display's look-up table instead.
  bool softwareLut = false;
  bool hwScaled = false;
  if (read && chip) {
    const int32_t selector = hw.InputSelector(sourceClass);
    for (cHwDataChip* c : {chip, partner})
      if (c) c->SelectInputs(selector);
    auto bypass = [&](bool on) {
      for (cHwDataChip* c : {chip, partner})
        if (c) c->SetScalerBypass(on);
    };
    if (!r.scaled || chip->Kind() == 3) {
      bypass(true);
    } else if ((partner && filtered) || swFilter) {
      // The words change after the read-out: they are mapped in software.
      bypass(true);
      softwareLut = true;
    } else {
      double g = 1, o = 0, yA = -32768, yB = 32767;
      hw.DisplayScale(id, &g, &o, &yA, &yB);
      const double e = 32767 / (std::fabs(g) * 32767 + std::fabs(o));
      if (e < 1) {
        bypass(true);
        softwareLut = true;
      } else {
        bypass(false);
        const int32_t t = std::max(chip->SetScalerRange(HwScalerRange(e)), 1);
        if (partner) partner->SetScalerRange(HwScalerRange(e));
        const int32_t v = HwScalerGainWord(g, t);
        const double G = static_cast<double>(v) / t / 16384;
        const int32_t D = static_cast<int32_t>(std::lround(o * t));
        const double O = static_cast<double>(D) / t;
        for (cHwDataChip* c : {chip, partner})
          if (c)
            c->WriteScaler(v, D, SaturateToInt16((yA - O) / G, false),
                           SaturateToInt16((yB - O) / G, true), SaturateToInt16(yA, false),
                           SaturateToInt16(yB, true));
        choice_.gainWord = v;
        choice_.scalerTouched = 1;
        hwScaled = true;
      }
    }
  }

  const int32_t spp = std::max(1, HwSamplesPerPoint(type));
  const int32_t start =
      HwAlignStart(first, interpolation, d, filterLead, StartPhase(), last, r.mode, lastIndex);
  const int32_t portFactor = chip ? std::max(chip->PortFactor(), 1) : 1;
  // A record spread over two chips sample by sample: index 0 of the record is the main chip's
  // sample at the record start. The merged words run in time order, so when the main chip holds
  // the later sample of each pair (the odd chip) the merge starts one word before index 0; an
  // odd start begins one word into its pair.
  int32_t leadingSkip = 0, addressSkip = 0;
  if (pairing.unitsPerPoint >= 2 && category == 0) {
    if (start & 1) leadingSkip = wpp * portFactor;
    if (hw.IsOddChip(chip)) {
      addressSkip = wpp * portFactor;
      leadingSkip += addressSkip;
    }
  }
  sHwAddress a = HwStartAddress(words.startAddress, start, pairing.unitsPerPoint, spp, wpp,
                                effective, state_.interval, roll, d, portFactor);
  // The record lies in the chip's read segment, a ring: an address before its start or past its
  // end is the one it wraps to.
  a.address = HwWrapAddress(a.address, chip ? chip->ReadSegmentWords() : 0);
  choice_.start = start;
  choice_.address = a.address;

  // Read-out programming: the pattern source's seed and advance, the second seed.
  uint32_t patternSeed = 0, patternAdvance = 0;
  const sDecimationRow& ownRow = DecimationTableRow(type, chosen);
  if (read && chip) {
    const int64_t b = static_cast<int64_t>(start) / std::max(pairing.unitsPerPoint, 1) / h -
                      a.skipWords / portFactor / std::max(wpp, 1);
    if (ownRow.words[kDecPattern] == 0) {
      chip->ProgramReadout(type, chosen, 0, 0, 0);
      if (partner) partner->ProgramReadout(0, 0, 0, 0, 0);
    } else {
      patternSeed = words.prbsSeed;
      patternAdvance = SequenceAdvance(b, roll, words.rollDecimation, h, words.rollWrapA,
                                       chip->PrbsPeriod());
      for (cHwDataChip* c : {chip, partner})
        if (c)
          c->ProgramReadout(type, chosen, words.startAddress, patternSeed,
                            static_cast<int32_t>(patternAdvance));
    }
    if (chip->Kind() != 3) {
      const int32_t rowWords = std::max(ownRow.words[kDecModeFactor], 1);
      const uint32_t b2 = SequenceAdvance(b, roll, words.rollDecimation, h, words.rollWrapB,
                                          chip->SecondSeedPeriod());
      chip->LoadSecondSeed(words.secondSeed, b2 * rowWords);
      if (partner) partner->LoadSecondSeed(AcqRecordWords(partnerSource).secondSeed, b2 * rowWords);
    }
    if (formatKind == 2)
      for (cHwDataChip* c : {chip, partner})
        if (c) c->SetHiResShift(words.hiResShift / h);
  }
  choice_.patternSeed = patternSeed;
  choice_.patternAdvance = patternAdvance;

  // Words to read: the request, the capacity and what is left of the record.
  const int32_t skipAll = leadingSkip + a.skipWords;
  const int64_t points = static_cast<int64_t>(last) - first + 1;
  const int64_t readPoints = swFilter ? points / interpolation + extraPoints + kFilterReadLead : points;
  int64_t n = d > 1 && points == 2 && (r.mode == 2 || r.mode == 3)
                  ? (extraPoints + 2) * static_cast<int64_t>(wpp)
                  : static_cast<int64_t>(wpp) * readPoints / d * portFactor;
  if (n < 0) n = 0;
  // The skipped words are read too, and everything fits the buffer.
  n = std::min<int64_t>(n, std::max(state_.capacity - skipAll, 0));
  // What is left of the record after the start. The software filter reads raw samples from a
  // start counted in raw samples: the raw record's end bounds them (the reconstructed record's
  // own last index counts interpolated points, far fewer than the raw samples a window deep in a
  // long record starts after). Its read takes the filter's margin beyond the request, which at the
  // raw record's end reaches past it: the points asked for there are made all the same.
  const int64_t recordEnd =
      swFilter && rawGeometry
          ? static_cast<int64_t>(signal->GetLastIndex(kContextStored)) + extraPoints + kFilterReadLead
          : static_cast<int64_t>(lastIndex);
  const int64_t left = (recordEnd - start - pipeline + 1) * portFactor * wpp / d / wpp * wpp;
  n = std::min(n, std::max<int64_t>(left, 0));
  n = n / wpp * wpp;
  choice_.words = static_cast<int32_t>(n);

  int16_t* data = reinterpret_cast<int16_t*>(r.buffer.data);
  if (read && n > 0) {
    const int32_t total = static_cast<int32_t>(n) + skipAll;
    bool readOk = false;
    if (chip && chip->IsReadable() && data) {
      if (partner && partner->IsReadable()) {
        sHwMerge m;
        m.effectiveMode = effective;
        m.hwRecon = hwRecon;
        m.oddChip = hw.IsOddChip(chip);
        m.hwScaled = hwScaled;
        m.mergeFactor = pairing.mergeFactor;
        const int32_t ownOffset = pairing.partnerOffset && hw.IsOddChip(chip) ? d / 2 : 0;
        const int32_t partnerOffset = pairing.partnerOffset && hw.IsOddChip(partner) ? d / 2 : 0;
        readOk = ReadoutPaired(chip, partner, a.address, a.address + partnerOffset - ownOffset,
                               total, m, h, spp, portFactor, wpp, patternSeed, patternAdvance, data);
      } else {
        readOk = chip->Readout(a.address, total, data);
      }
    }
    if (!readOk) {
      // Nothing was read: describe no data rather than the buffer's stale contents.
      out->Zero();
      choice_.noData = 1;
      return;
    }
    data += skipAll;
  }
  // The filtered points: interpolation x (n - taps - filter delay + 1) + 1.
  int64_t c = n;
  if (swFilter)
    c = n > 0 ? std::max<int64_t>(
                    interpolation * (n - recon.taps - filterDelay + 1) + 1, 0)
              : 0;
  if (read && n > 0) {
    if (swFilter) {
      const int16_t* filteredWords =
          hw.Reconstruct(id, data, static_cast<int32_t>(n), interpolation);
      if (filteredWords) {
        data = const_cast<int16_t*>(filteredWords);
      } else {
        c = 0;  // no filter to run: nothing that could be described
      }
    }
    if (softwareLut && c > 0) ConvertCodes(static_cast<int32_t>(c), data, data);
  }
  int64_t count = c / wpp;
  if (filterMargin > 0) count = std::min(count, points);
  out->count = static_cast<int32_t>(std::max<int64_t>(count, 0));
  out->xIncrement = d * state_.interval / interpolation;
  const double centre = effective == 1 || effective == 9 || effective == 10 ? 0.0 : (d - 1) * 0.5;
  const int32_t phase = ((first % interpolation) + interpolation) % interpolation;
  out->xFirst = (start + filterShift + centre) * state_.interval + a.timeAdjust + state_.origin +
                phase * out->xIncrement;
  data += phase;
  out->format = HwDataTypeCode(effective, r.scaled != 0);
  out->reduced = PeakCapable(type, formatKind, h) ? 1 : 0;
  out->fromHardware = 1;
  out->data = out->count > 0 ? data : nullptr;

  // The raw extras: what a later reader needs to interpret the raw words.
  int32_t* x = out->derivation;
  if (r.scaled) {
    x[kRawExtrasValid] = 0;
    return;
  }
  const int32_t kind = chip ? chip->Kind() : 0;
  x[kRawRecordStart] = words.startAddress;
  x[kRawPrbsSeed] = static_cast<int32_t>(words.prbsSeed);
  x[kRawStartPlusSkip] = start + addressSkip;
  x[kRawEffectiveMode] = effective;
  x[kRawFormatKind] = formatKind;
  x[kRawWordsPerPoint] = wpp;
  x[kRawRecordLength] = lastIndex + 1;
  x[kRawFiltered] = filtered ? 1 : 0;
  x[kRawPaired] = paired ? 1 : 0;
  x[kRawPairingSubMode] = subMode;
  x[kRawPortFlag] = kind == 3 ? 1 : kind == 1 ? (chip->PortFlag() ? 0 : 1) : 0;
  x[kRawExtrasValid] = 1;
  x[kRawMaxRollDecimation] = words.rollDecimation;
}

bool cHwDataStrategy::ReadoutPaired(cHwDataChip* chip, cHwDataChip* partner, int32_t address,
                                    int32_t partnerAddress, int32_t n, const sHwMerge& m,
                                    int32_t h, int32_t spp, int32_t portFactor, int32_t wpp,
                                    uint32_t seed, uint32_t advance, int16_t* dst) {
  std::vector<int16_t>& scratch = PairScratch();
  const int32_t half = static_cast<int32_t>(scratch.size() / 2);
  // With an interleave every chip holds half of the words.
  const bool interleave = !m.hwRecon && m.mergeFactor == 2;
  int32_t remaining = interleave ? (n + 1) / 2 : n;
  int32_t outLeft = n;
  const bool byQuad = m.effectiveMode == 6 || m.effectiveMode == 7;
  std::vector<uint8_t> bits;
  uint32_t bitPos = advance;
  while (remaining > 0 && outLeft > 0) {
    const int32_t chunk = std::min(remaining, half);
    address = HwWrapAddress(address, chip->ReadSegmentWords());
    partnerAddress = HwWrapAddress(partnerAddress, partner->ReadSegmentWords());
    if (!chip->Readout(address, chunk, dst)) return false;
    if (!partner->Readout(partnerAddress, chunk, scratch.data())) return false;
    const uint8_t* b = nullptr;
    if (m.effectiveMode == 2 || byQuad) {
      const int32_t count = byQuad ? chunk / 4 + 1 : chunk;
      bits.resize(static_cast<size_t>(count));
      chip->PatternBits(seed, bitPos, count, bits.data());
      bitPos += static_cast<uint32_t>(byQuad ? chunk / 4 : chunk);
      b = bits.data();
    }
    const int32_t written = HwMergePaired(m, dst, scratch.data(), chunk, b, outLeft);
    dst += written;
    outLeft -= written;
    remaining -= chunk;
    int64_t step = static_cast<int64_t>(chunk) * h * spp / portFactor / std::max(wpp, 1);
    if (m.hwRecon) step /= 2;
    address += static_cast<int32_t>(step);
    partnerAddress += static_cast<int32_t>(step);
  }
  return true;
}
