// What the settings model asks of the measurement engine outside the analysis pass: one
// measurement evaluated at once on a channel (with the values it leaves beside its result: the
// record's minimum and maximum and the clip status of each), a blocking one-shot measurement,
// bringing a measurement slot up to date, and the measurement list's two state words that an
// autoscale keeps and puts back.
//
// The engine installs its implementation in `MeasureEngineIF()` when it is built. Until it does,
// every evaluation fails (status 4, no value) and the one-shot measurement reports failure, so
// that a search that relies on them finds nothing rather than a value nobody measured.
#pragma once
#include <cstdint>
#include <memory>

// Measurement definitions used by the settings model.
constexpr int32_t kMeasDefPeriod = 30;
constexpr int32_t kMeasDefVpp = 34;
constexpr int32_t kMeasDefTEdge = 42;
constexpr int32_t kMeasDefPlusWidth = 49;
constexpr int32_t kMeasDefMinusWidth = 50;
constexpr int32_t kMeasDefDutyCycle = 53;
constexpr int32_t kMeasDefPeriodPlus = 63;  // "Period++": an edge alone is reported too
constexpr int32_t kMeasDefPeriodWide = 116;

// One-shot measurement kinds.
constexpr int32_t kMeasKindVmin = 32;
constexpr int32_t kMeasKindVmax = 33;

// Result statuses: 0-3 valid, 4 and above invalid; "Period++" gives -1 or -2 when only an edge
// was found (its time in the value).
constexpr int32_t kMeasStatusInvalid = 4;
constexpr int32_t kMeasStatusEdgeOnlyA = -1;
constexpr int32_t kMeasStatusEdgeOnlyB = -2;
inline bool IsMeasurementValid(int32_t status) { return status >= 0 && status <= 3; }

// The settings record passed with an evaluation: the engine's default settings, of which the
// second field selects the edge of "T Edge" (2 the first, 3 the second).
struct sMeasureEvalSettings {
  int32_t mode = 0;
  int32_t edge = 2;
};

struct sMeasurementResult {
  double value = 0;
  int32_t status = kMeasStatusInvalid;
};

// Clip statuses of the side results: 0 not clipped; 1, 2, 3, 20 or 21 otherwise.
struct sMeasurementSideResults {
  double minimum = 0, minimum2 = 0;  // the record's minimum (two copies)
  double maximum = 0, maximum2 = 0;  // the record's maximum (two copies)
  double edgeTime = 0;               // the time of the last edge measured
  int32_t clipMin = 0, clipMax = 0;  // clip status of the minimum and of the maximum
};

// The measurement engine as the settings model and run control see it. The engine derives from it
// and installs itself in `MeasureEngineIF()` when it is built; the defaults below stand in until
// it does.
class cMeasureEngineIF {
 public:
  virtual ~cMeasureEngineIF() = default;
  // Evaluates one definition on a source's current record; fills `result` and the side results.
  // Default: no value (status 4) and cleared side results.
  virtual void EvaluateMeasurement(int32_t definition, int32_t source,
                                   const sMeasureEvalSettings* settings,
                                   sMeasurementResult* result, sMeasurementSideResults* side);
  // A blocking one-shot measurement: 0 on success with the value and status. Default: 1, a value
  // of 0 with status 4.
  virtual int32_t MeasureOnce(int32_t kind, int32_t source, double* value, int32_t* status);
  // Re-evaluates the measurement of a slot (owner kind 1: the measurement list) and returns its
  // result status.
  virtual int32_t UpdateMeasurementResult(int32_t /*ownerKind*/, int32_t /*slot*/) { return 0; }
  // True when measurement slot 0-4 is in use.
  virtual bool IsSlotInUse(int32_t /*slot*/) { return false; }
  // The measurement list's two state words (the last active slot and its companion word).
  // Default: two words kept here, 0 until set.
  virtual void GetListWords(int32_t words[2]);
  virtual void SetListWords(const int32_t words[2]);
};
cMeasureEngineIF& MeasureEngineIF();  // never null
// Null puts the defaults back. Every install starts from cleared side results and stand-in list
// words: nothing the engine before left behind is seen through the new one.
void InstallMeasureEngineIF(std::unique_ptr<cMeasureEngineIF> impl);

// The values the last evaluation left beside its result.
const sMeasurementSideResults& MeasurementSideResults();

// Evaluates `definition` on `source` with the settings (null: the engine's defaults).
sMeasurementResult EvaluateMeasurement(int32_t definition, int32_t source,
                                       const sMeasureEvalSettings* settings = nullptr);
inline int32_t MeasureOnce(int32_t kind, int32_t source, double* value, int32_t* status) {
  return MeasureEngineIF().MeasureOnce(kind, source, value, status);
}
inline int32_t UpdateMeasurementResult(int32_t ownerKind, int32_t slot) {
  return MeasureEngineIF().UpdateMeasurementResult(ownerKind, slot);
}
inline bool IsMeasurementSlotInUse(int32_t slot) { return MeasureEngineIF().IsSlotInUse(slot); }
inline void GetMeasureListWords(int32_t words[2]) { MeasureEngineIF().GetListWords(words); }
inline void SetMeasureListWords(const int32_t words[2]) { MeasureEngineIF().SetListWords(words); }
