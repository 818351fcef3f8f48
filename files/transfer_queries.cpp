#include "files/transfer_queries.h"

#include "core/signal_set.h"
#include "files/save_preparation.h"
#include "files/waveform_transfer.h"
#include "measure/measure_engine_if.h"
#include "measure/meas_definitions.h"
#include "settings/channel_groups.h"
#include "settings/channel_vertical.h"
#include "settings/control.h"
#include "settings/control_values.h"
#include "signals/acq_record_words.h"
#include "signals/data_format.h"
#include "signals/scope_signal.h"
#include "signals/signal_mgr.h"

namespace {

// Flag 0x400 says the record was read through the acquisition memory (every acquired record);
// the record's processing mode (record word D) says peak detect.
constexpr uint32_t kFlagAcquiredThroughMemory = 0x400;
constexpr uint32_t kFlagAveraged = kRecordAveraged;
constexpr uint32_t kFlagOwnBandwidth = 0x100;
constexpr int32_t kRecordWordPeakDetect = 1;
constexpr int32_t kSpectrumKind = 4;  // a kind-4 source answers 0 to every query
constexpr int32_t kDigitalKinds[] = {2, 3};
constexpr int32_t kVerticalHistogramKind = 5, kHorizontalHistogramKind = 6, kColourGradeKind = 7;

// Acquisition-mode codes (control 27).
constexpr int32_t kAcqModeEquivalent = 0, kAcqModeRealTime = 1, kAcqModeAveraged = 2,
                  kAcqModePeakDetect = 3;

// Coupling codes (control 30): AC, DC, DC into 50 ohm, a low cut-off below 1 Hz.
constexpr int32_t kCouplingCodeAc = 0, kCouplingCodeDc = 1, kCouplingCodeDc50 = 2,
                  kCouplingCodeLowCut = 3;
// A record's own coupling: its low bandwidth limit v (0: DC) and its record word A (50: the input
// was terminated in 50 ohm).
constexpr float kFiftyOhmWord = 50.0f;
constexpr float kLowCutLimit = 1.0f;
// The channel settings' coupling codes: 1 DC, 2 and 3 AC, 4 and 5 the low-frequency rejects.
constexpr int32_t kChannelCouplingLastAc = 3;

// Waveform types, in the order of their reply keywords.
enum : int32_t {
  kTypeNormal = 0,
  kTypeAverage = 3,
  kTypeVerticalHistogram = 4,
  kTypeHorizontalHistogram = 5,
  kTypeColourGrade = 7,
  kTypeDigital = 8,
  kTypePeakDetect = 9,
};

// Query ids.
enum : int32_t {
  kQueryType = 27,
  kQueryCompletion = 29,
  kQueryCoupling = 30,
  kQueryCount = 31,
  kQueryPoints = 33,
  kQueryWaveformType = 34,
  kQueryBandwidthMax = 35,
  kQueryBandwidthMin = 36,
  kQueryXIncrement = 37,
  kQueryXOrigin = 38,
  kQueryXUnits = 40,
  kQueryYIncrement = 41,
  kQueryYOrigin = 42,
  kQueryYUnits = 44,
  kQuerySpan = 45,
  kQueryCentre = 46,
  kQueryRange = 47,
  kQueryVerticalCentre = 48,
};

double PlainUnit(const sUnits& u) {
  return u.secondPower == 0 && u.firstPower <= 1 ? u.firstUnit : 0;
}

// The coupling of an analog channel's input, from its settings (the record carries none).
int32_t ChannelCouplingCode(int32_t channel) {
  const int32_t group = ChannelGroup(channel);
  const int32_t coupling = GetControlInt(group, kChCoupling);
  if (coupling == kCouplingDc)
    return GetControlInt(group, kChImpedance) == kImpedance50Ohm ? kCouplingCodeDc50
                                                                 : kCouplingCodeDc;
  return coupling <= kChannelCouplingLastAc ? kCouplingCodeAc : kCouplingCodeLowCut;
}

// The coupling a stored record carries: its low limit and record word A.
int32_t RecordCouplingCode(const sWfmHeaderBlock& h) {
  if (h.bandwidthMin == 0.0f)
    return h.verticalSettingC == kFiftyOhmWord ? kCouplingCodeDc50 : kCouplingCodeDc;
  return h.bandwidthMin < kLowCutLimit ? kCouplingCodeLowCut : kCouplingCodeAc;
}

// A one-shot measurement of the source (0 when it gives no value).
double MeasuredOnce(int32_t definition, int32_t source) {
  double value = 0.0;
  int32_t status = 0;
  return MeasureOnce(definition, source, &value, &status) == 0 ? value : 0.0;
}

}  // namespace

double TransferQueryValue(int32_t id, int32_t source, int32_t view) {
  const cScopeSignal* s = g_pSignalMgr ? g_pSignalMgr->Signal(source) : nullptr;
  if (s == nullptr || s->GetKind(kContextCurrent) == kSpectrumKind) return 0.0;
  const int32_t part = view >= 0 && view <= 2 ? view : 0;
  sWfmHeaderBlock h{};
  {
    // The source is prepared as a binary save prepares it, and restored at once.
    cSavePreparation preparation(*s, part);
    s->BuildWfmHeader(h, part);
  }
  const sWfmHorizontalRecord& x = h.horizontal[part == 2 ? 1 : 0];
  const bool histogram = h.kind == 5 || h.kind == 6;
  switch (id) {
    case kQueryType:
      if (h.recordWord == kRecordWordPeakDetect) return kAcqModePeakDetect;
      if (h.signalFlags & kFlagAcquiredThroughMemory) return kAcqModeRealTime;
      if (h.signalFlags & kFlagAveraged) return kAcqModeAveraged;
      return kAcqModeEquivalent;
    case kQueryCompletion: return MeasuredOnce(kMeasTypeCompletion, source);
    case kQueryCoupling:
      return source >= 0 && source < kAnalogChannelCount ? ChannelCouplingCode(source)
                                                         : RecordCouplingCode(h);
    case kQueryCount: return MeasuredOnce(kMeasTypeEnsemble, source);
    case kQueryPoints: return x.pointCount + 1.0;
    case kQueryWaveformType:
      for (int32_t k : kDigitalKinds)
        if (h.kind == k) return kTypeDigital;
      if (h.kind == kVerticalHistogramKind) return kTypeVerticalHistogram;
      if (h.kind == kHorizontalHistogramKind) return kTypeHorizontalHistogram;
      if (h.kind == kColourGradeKind) return kTypeColourGrade;
      if (h.recordWord == kRecordWordPeakDetect) return kTypePeakDetect;
      if (h.signalFlags & kFlagAveraged) return kTypeAverage;
      return kTypeNormal;
    case kQueryBandwidthMax:
    case kQueryBandwidthMin: {
      const sFloatPair bw = (h.signalFlags & kFlagOwnBandwidth)
                                ? s->GetBandwidthLimits(kContextCurrent)
                                : s->GetRecordBandwidth();
      return id == kQueryBandwidthMax ? bw.maximum : bw.minimum;
    }
    case kQueryXIncrement: return x.interval;
    case kQueryXOrigin: return x.firstX;
    case kQueryXUnits: return PlainUnit(x.units);
    case kQueryYIncrement: return h.verticalIncrement;
    case kQueryYOrigin: return h.verticalOffset;
    case kQueryYUnits: return PlainUnit(h.verticalUnits);
    case kQuerySpan: return x.span;
    case kQueryCentre: return x.start + x.span / 2.0;
    case kQueryRange: return h.verticalRange;
    case kQueryVerticalCentre:
      return histogram ? h.verticalCentre - h.verticalRange / 2.0 : h.verticalCentre;
    default: return 0.0;
  }
}

double TransferQueryValue(int32_t id, int32_t source, int32_t view, int32_t format) {
  const double value = TransferQueryValue(id, source, view);
  if (format != kTransferByte || (id != kQueryYIncrement && id != kQueryYOrigin)) return value;
  // A 16-bit record's bytes; a record of other codes sends no bytes.
  const cScopeSignal* s = g_pSignalMgr ? g_pSignalMgr->Signal(source) : nullptr;
  if (s == nullptr || SampleBytes(s->GetDataFormat(kContextCurrent)) != 2) return value;
  double increment = TransferQueryValue(kQueryYIncrement, source, view);
  double origin = TransferQueryValue(kQueryYOrigin, source, view);
  ByteTransferScale(&increment, &origin);
  return id == kQueryYIncrement ? increment : origin;
}
