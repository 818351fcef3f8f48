// Measurement evaluation: after each acquisition the analyzer measures every instance of a
// signal's current context in list order (prerequisites first), and each result goes to the
// statistics, the limit test and the readouts. One-shot callers (remote queries, calibration,
// autoscale) evaluate one type once on temporary instances that are in no list.
#pragma once
#include <cstdint>
#include <string>

#include "measure/result_units.h"

struct sMeasInstance;
struct sMeasCallerParams;

// Statuses the evaluation treats specially.
constexpr int32_t kMeasStatusNotAllowed = 18;
constexpr int32_t kMeasStatusAbortList = 26;
constexpr int32_t kMeasStatusNoRecord = 28;
constexpr int32_t kMeasStatusLevelCompare = 34;
constexpr int32_t kMeasStatusIgnore = 38;
constexpr int32_t kListGoOn = 2;
constexpr int32_t kListStop = 5;

// Measures every instance of the signal's current context; returns the OR of the changed words.
// *listStatus: 2 or 5 when an instance reported it (5 stops the walk), else 0.
int32_t MeasureSignal(int32_t signalId, uint32_t newData, int32_t* listStatus);
int32_t MeasureInstance(int32_t signalId, uint32_t newData, int32_t releaseOneShots,
                        sMeasInstance* instance, int32_t* listStatus);
void RecordMeasurementResult(sMeasInstance* instance, uint32_t newData, int32_t releaseOneShots,
                             int32_t status, double value);

// Evaluates `type` once on one or two sources into `cell` (owner cells 0..10 of a result block:
// the value lands in cell 0). Chain types are refused and leave the cell as it was; a source that
// is not switched on gives status 18. The parameter blocks of the two sources (null: the
// definition's default edge, middle level, no time) choose the edges, which are registered with
// the edge search for the evaluation only.
void EvaluateMeasurement(int32_t source1, int32_t source2, int32_t context, int32_t type,
                         int32_t area, int32_t dcFlag, int32_t tieMode, sMeasResultCell* cell,
                         const sMeasCallerParams* block1 = nullptr,
                         const sMeasCallerParams* block2 = nullptr);
// Evaluates a zero-terminated list of types once on temporary instances.
int32_t MeasureTypesOnce(int32_t source, int32_t context, const int32_t types[]);
// Appends every prerequisite of the type, transitively and resolved for the source, each once
// and before its users, to the zero-terminated list (capacity entries including the end).
void CollectPrerequisites(int32_t type, int32_t source, int32_t area, int32_t dcFlag,
                          int32_t tieMode, int32_t types[], int32_t capacity);

void SetReSetupAll(int32_t signalId, int32_t context);
void ClearReSetupAll(int32_t signalId, int32_t context);
bool IsAnyChainMemberWaiting(const sMeasInstance* instance);

// The two levels "is <" compares, with their statuses, as the eye and mask analysis leaves them
// (a status of 4 or above: no level), and the three messages it sets up for the outcomes.
constexpr int32_t kLevelCompareNoLevelYet = 17;
constexpr int32_t kLevelCompareFirstMissing = 4;
struct sLevelCompareInputs {
  float a = 0.0f, b = 0.0f;
  int32_t aStatus = kLevelCompareNoLevelYet, bStatus = kLevelCompareNoLevelYet;
  std::string below, above, neutral;
};
inline sLevelCompareInputs g_LevelCompareInputs{};
// The compute routine of "is <": the difference a - b against the instance's limits (single
// precision): below the lower limit the result is the lower limit, above the upper one the upper
// limit, each with status 0; between them, or without both levels, the neutral status. The
// outcome and its message go to the level comparison's neighbours.
int32_t ComputeLevelCompare(sMeasInstance* instance, int32_t* status, double* value,
                            uint32_t newData);

// The hooks of the long edge search: never cancelled from here.
void EdgeSearchProgressBegin();
int32_t EdgeSearchProgress(float fractionDone, int32_t signalId);
void EdgeSearchProgressEnd();
