// Result units, precision and readout posting. Every number the measurement engine shows (a
// measurement value, a statistic, a limit-test count, a cursor reading) goes through PostReadout:
// the units follow from the measurement type's unit rule and its sources' units, the digits from
// the sources' resolution, and the value goes either into a readout (through the slot layer's
// SetReadoutValue) or into a caller's result cell, or both.
//
// What the engine needs of a measurement type (unit rule, flags, source mode, readout format,
// digits adjust) comes from the definition table through the traits look-up it installs.
#pragma once
#include <cstdint>
#include <memory>

#include "core/units.h"

// Readout ids of measurement slot k (0..4): the value is k, the statistics k + these.
constexpr int32_t kReadoutMean = 5;
constexpr int32_t kReadoutMinimum = 10;
constexpr int32_t kReadoutMaximum = 15;
constexpr int32_t kReadoutRange = 20;
constexpr int32_t kReadoutDeviation = 25;
constexpr int32_t kReadoutCount = 30;
// The slot's limit test.
constexpr int32_t kReadoutLimitFailures = 190;
constexpr int32_t kReadoutLimitTotal = 195;
constexpr int32_t kReadoutLimitState = 200;
// The selected slot's extra readouts: value, then mean, minimum, maximum, range, deviation, count.
constexpr int32_t kReadoutSelectedBase = 160;
// The digital-marker readouts.
constexpr int32_t kReadoutDigitalMarkerA = 245;
constexpr int32_t kReadoutDigitalMarkerB = 254;

// PostReadout modes (bits).
constexpr int32_t kPostToReadout = 1;
constexpr int32_t kPostToCell = 2;

// Type flags the units read.
constexpr uint32_t kMeasTypeDifference = 0x80;
constexpr uint32_t kMeasTypePerDivision = 0x100;
constexpr uint32_t kMeasTypeJitterUnits = 0x4000;

// Unit codes beyond core/units.h.
constexpr int32_t kUnitDegree = 8;
constexpr int32_t kUnitBit = 25;
constexpr int32_t kUnitPerDivision = 32;

inline constexpr sUnits kSecondUnits{kUnitSecond, kUnitConstant, 1, 0};
inline constexpr sUnits kUnitIntervalUnits{kUnitUnitInterval, kUnitConstant, 1, 0};
inline constexpr sUnits kCountUnits{kUnitConstant, kUnitConstant, 1, 0};

// Types posted by the engine itself.
constexpr int32_t kMeasTypeStatCount = 5;       // "StatN"
constexpr int32_t kMeasTypeLimitFailures = 16;  // "LTestFail"
constexpr int32_t kMeasTypeLimitTotal = 17;     // "LTestTotal"

// A result cell: where a value goes for remote queries, the quick-measure key and one-shot
// evaluations.
struct sMeasResultCell {
  double value = 0.0;
  sUnits units = kUnknownUnits;
  int32_t status = 4;
  int32_t format = 0;
  int32_t digits = 0;
  int32_t ready = 0;  // set by the evaluation
  int32_t isDifference = 0;
};

// What units and digits need of a measurement type.
struct sMeasTypeTraits {
  int32_t unitRule = 0;
  uint32_t flags = 0;
  int32_t sourceMode = 0;  // 1..3: a two-source type
  int32_t readoutFormat = 0;
  int32_t digitsAdjust = 0;
};
// The traits of a type; the definition table installs its look-up. Until it does every type has
// the traits above (unknown units, the digits adjust alone).
using tMeasTypeTraitsLookup = sMeasTypeTraits (*)(int32_t type);
void InstallMeasTypeTraitsLookup(tMeasTypeTraitsLookup lookup);  // null: the stand-in
sMeasTypeTraits MeasTypeTraits(int32_t type);

// The readout cells of the measurement display (the slot layer). The defaults write nothing.
class cMeasReadoutNeighbours {
 public:
  virtual ~cMeasReadoutNeighbours() = default;
  // Formats the value with units and digits into the readout cell of the id.
  virtual void SetReadoutValue(int32_t /*id*/, double /*value*/, const sUnits& /*units*/,
                               int32_t /*format*/, int32_t /*status*/, int32_t /*digits*/,
                               int32_t /*isDifference*/, int32_t /*notation*/, int32_t /*type*/) {}
  // Writes the limit-test state text of a result code (0 pass, 1..4 failures).
  virtual void ShowLimitState(int32_t /*id*/, int32_t /*result*/, int32_t /*status*/) {}
};
cMeasReadoutNeighbours& MeasReadoutNeighbours();                                  // never null
void InstallMeasReadoutNeighbours(std::unique_ptr<cMeasReadoutNeighbours> impl);  // null: defaults

// The units of a result of `type` on signal1 (and signal2 for a two-source type), written into
// `scratch`, which is returned. *isDifference: 1 for a difference type; *notation: 2 for the dBm,
// percent, degree and unit-interval rules, else 0. jitterOverride: the jitter unit override of
// the instance (GetJitterUnitOverride), or null. Signals that do not exist have unknown units.
const sUnits* GetMeasurementUnits(int32_t signal1, int32_t signal2, int32_t type,
                                  const sUnits* jitterOverride, sUnits* scratch,
                                  int32_t* isDifference, int32_t* notation);
// For a type with jitter units: seconds when the instance's jitter unit word is 11, unit
// intervals when it is 31; null otherwise or without a parameter record (jitterUnitWord null).
const sUnits* GetJitterUnitOverride(int32_t type, const int32_t* jitterUnitWord);
// The decimal exponent of the last digit to show.
int32_t GetReadoutDigits(int32_t signal1, int32_t signal2, int32_t type, int32_t digitsAdjust,
                         double value);
// Posts a value: mode bit 0 to readout `readoutId`, bit 1 into `cell`. A status above 3 shows 0.
// units: null for the type's own units.
void PostReadout(int32_t signal1, int32_t signal2, int32_t type, int32_t status, int32_t mode,
                 int32_t readoutId, double value, sMeasResultCell* cell, const sUnits* units,
                 int32_t digitsAdjust);
