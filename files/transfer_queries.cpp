#include "files/transfer_queries.h"

#include "files/save_preparation.h"
#include "signals/scope_signal.h"
#include "signals/signal_mgr.h"

namespace {

constexpr uint32_t kFlagPeakDetect = 0x400;
constexpr uint32_t kFlagAveraged = 0x4000;
constexpr uint32_t kFlagOwnBandwidth = 0x100;
constexpr int32_t kRecordWordVersus = 1;
constexpr int32_t kSpectrumKind = 4;
constexpr int32_t kDigitalKinds[] = {2, 3};
constexpr int32_t kVerticalHistogramKind = 5, kHorizontalHistogramKind = 6, kColourGradeKind = 7;

// Waveform types, in the order of their reply keywords.
enum : int32_t {
  kTypeNormal = 0,
  kTypeAverage = 3,
  kTypeVerticalHistogram = 4,
  kTypeHorizontalHistogram = 5,
  kTypeVersus = 6,
  kTypeColourGrade = 7,
  kTypeDigital = 8,
  kTypePeakDetect = 9,
};

// Query ids.
enum : int32_t {
  kQueryType = 27,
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
      if (h.recordWord == kRecordWordVersus) return 3;
      if (h.signalFlags & kFlagPeakDetect) return 1;
      if (h.signalFlags & kFlagAveraged) return 2;
      return 0;
    case kQueryPoints: return x.pointCount + 1.0;
    case kQueryWaveformType:
      for (int32_t k : kDigitalKinds)
        if (h.kind == k) return kTypeDigital;
      if (h.recordWord == kRecordWordVersus) return kTypeVersus;
      if (h.kind == kVerticalHistogramKind) return kTypeVerticalHistogram;
      if (h.kind == kHorizontalHistogramKind) return kTypeHorizontalHistogram;
      if (h.kind == kColourGradeKind) return kTypeColourGrade;
      if (h.signalFlags & kFlagPeakDetect) return kTypePeakDetect;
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
