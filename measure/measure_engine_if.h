// What the settings model asks of the measurement engine outside the analysis pass: one
// measurement evaluated at once on a channel (with the values it leaves beside its result: the
// record's minimum and maximum and the clip status of each), a blocking one-shot measurement,
// bringing a measurement slot up to date, and the measurement list's two state words that an
// autoscale keeps and puts back.
//
// The engine installs its routines in `MeasureEngineIF()` when it is built. Until it does, every
// evaluation fails (status 4, no value) and the one-shot measurement reports failure, so that a
// search that relies on them finds nothing rather than a value nobody measured.
#pragma once
#include <cstdint>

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

struct sMeasureEngineIF {
  // Evaluates one definition on a source's current record; fills `result` and the side results.
  void (*evaluateMeasurement)(int32_t definition, int32_t source, const sMeasureEvalSettings* settings,
                              sMeasurementResult* result, sMeasurementSideResults* side);
  // A blocking one-shot measurement: 0 on success with the value and status.
  int32_t (*measureOnce)(int32_t kind, int32_t source, double* value, int32_t* status);
  // Re-evaluates the measurement of a slot (owner kind 1: the measurement list) and returns its
  // result status.
  int32_t (*updateMeasurementResult)(int32_t ownerKind, int32_t slot);
  // True when measurement slot 0-4 is in use.
  bool (*isSlotInUse)(int32_t slot);
  // The measurement list's two state words (the last active slot and its companion word).
  void (*getListWords)(int32_t words[2]);
  void (*setListWords)(const int32_t words[2]);
};

namespace measure_if_detail {
inline int32_t& ListWord(int32_t i) {
  static int32_t words[2] = {0, 0};
  return words[i & 1];
}
inline sMeasurementSideResults& Side() {
  static sMeasurementSideResults side;
  return side;
}
inline sMeasureEngineIF Defaults() {
  return sMeasureEngineIF{
      [](int32_t, int32_t, const sMeasureEvalSettings*, sMeasurementResult* r,
         sMeasurementSideResults* s) {
        if (r) *r = sMeasurementResult{};
        if (s) *s = sMeasurementSideResults{};
      },
      [](int32_t, int32_t, double* value, int32_t* status) {
        if (value) *value = 0;
        if (status) *status = kMeasStatusInvalid;
        return 1;
      },
      [](int32_t, int32_t) { return 0; },
      [](int32_t) { return false; },
      [](int32_t words[2]) {
        words[0] = ListWord(0);
        words[1] = ListWord(1);
      },
      [](const int32_t words[2]) {
        ListWord(0) = words[0];
        ListWord(1) = words[1];
      }};
}
}  // namespace measure_if_detail

inline sMeasureEngineIF& MeasureEngineIF() {
  static sMeasureEngineIF engine = measure_if_detail::Defaults();
  return engine;
}
inline void ResetMeasureEngineIF() {
  MeasureEngineIF() = measure_if_detail::Defaults();
  measure_if_detail::Side() = sMeasurementSideResults{};
  measure_if_detail::ListWord(0) = measure_if_detail::ListWord(1) = 0;
}

// The values the last evaluation left beside its result.
inline const sMeasurementSideResults& MeasurementSideResults() { return measure_if_detail::Side(); }

// Evaluates `definition` on `source` with the settings (null: the engine's defaults).
inline sMeasurementResult EvaluateMeasurement(int32_t definition, int32_t source,
                                              const sMeasureEvalSettings* settings = nullptr) {
  sMeasurementResult r;
  const sMeasureEvalSettings defaults;
  MeasureEngineIF().evaluateMeasurement(definition, source, settings ? settings : &defaults, &r,
                                        &measure_if_detail::Side());
  return r;
}
inline int32_t MeasureOnce(int32_t kind, int32_t source, double* value, int32_t* status) {
  return MeasureEngineIF().measureOnce(kind, source, value, status);
}
inline int32_t UpdateMeasurementResult(int32_t ownerKind, int32_t slot) {
  return MeasureEngineIF().updateMeasurementResult(ownerKind, slot);
}
inline bool IsMeasurementSlotInUse(int32_t slot) { return MeasureEngineIF().isSlotInUse(slot); }
inline void GetMeasureListWords(int32_t words[2]) { MeasureEngineIF().getListWords(words); }
inline void SetMeasureListWords(const int32_t words[2]) { MeasureEngineIF().setListWords(words); }
