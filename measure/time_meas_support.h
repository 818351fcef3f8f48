// What the time measurements share: the crossing search of an instance's own source with its
// whole-record data, positions turned into times and raw levels into volts, and the marker pair.
#pragma once
#include <cstdint>

class cScopeSignal;
struct sMeasInstance;

constexpr int32_t kDatabaseSourceKind = 7;
constexpr int32_t kMeasMissingRecordMessage = 13;
// Periods and phases shorter than this many samples are resolution-limited (status 2).
constexpr double kShortestCycle = 9.0;
constexpr int32_t kResolutionLimited = 2;

// The marker block's own point, through which a routine hands its point (a crossing) to a
// dependent type (the period routines to frequency and the cycle measurements).
struct sMarkerPoint {
  double time = 0.0;
  float level = 0.0f;
  int32_t ready = 0;
};
inline sMarkerPoint g_MarkerBlockPoint{};

cScopeSignal* MeasSignal(int32_t id);
bool IsDigitalSource(const cScopeSignal* s);
// position x sample interval + origin of the current context.
double PositionTime(const cScopeSignal* s, double position);
// A raw level in volts: database rows are referred to the database's vertical centre; digital
// sources keep the raw level when keepDigital is set.
double RawLevel(const cScopeSignal* s, double raw, bool keepDigital);

// FindCrossing on the instance's source (type, descriptor and update flags of the instance).
// Edge numbers below 1 without a time key find no edge (status 5).
int32_t InstanceCrossing(const sMeasInstance* i, uint32_t newData, int32_t edgeNumber,
                         int32_t level, int32_t slope, double timeKey, bool fromReference,
                         bool refine, double* position, double* raw);

// The marker pair: two times and two levels, both valid (the default marker readouts).
void SetMarkerPair(double x1, double x2, double y1, double y2);
// The resolved slope of both-direction edge `number` (the record's first slope decides).
int32_t ResolvedSlope(uint32_t number, int32_t slope);
