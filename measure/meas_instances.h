// Measurement instances: a measurement type live on one source and display context, with its
// owners, parameters, statistics and limit test. Creating an instance creates the instances of
// its prerequisite types first on the same source and context; each signal keeps its instances
// per context in evaluation order (ascending order key), so walking a list from the front runs
// every prerequisite before its users. Instances are shared: asking again for a type on a source
// returns the same instance with one more reference.
//
// The pools and lists are fixed at start-up (InitMeasInstances). A full pool or list shows user
// message 13 and creates nothing. Everything here runs on the thread that holds the analysis (the
// analyzer, or a caller that paused acquisition); nothing locks.
#pragma once
#include <cstdint>

#include "measure/meas_definitions.h"
#include "measure/meas_statistics.h"
#include "measure/statistic_kernels.h"

class cPoolList;

constexpr int32_t kMeasInstanceCapacity = 300;
constexpr int32_t kMeasParamsCapacity = 110;
constexpr int32_t kMeasListCapacity = 34;
constexpr int32_t kEdgeRequestCapacity = 32;
constexpr int32_t kMeasContexts = 2;
constexpr int32_t kMeasFullMessage = 13;
constexpr double kMeasNoTime = 1.7976931348623157e308;

// Owner kinds: bit 0 a measurement slot, bit 1 another owner.
constexpr int32_t kMeasOwnerNone = 0;
constexpr int32_t kMeasOwnedBySlot = 1;
constexpr int32_t kMeasOwnedByOther = 2;

struct sMeasParams {
  int32_t edgeNumber = 0;
  int32_t edgeDirection = 0;  // 1 either, 2 rising, 3 falling
  int32_t level = 3;          // "Middle"
  double time = kMeasNoTime;
  int32_t allEdges = 0;
  int32_t words[9] = {};
  int32_t status = kMeasWaitingForPartner;
  int32_t spare1[2] = {};
  void* dataDescriptor = nullptr;
  sMeasInstance* partner = nullptr;
  int32_t spare2[2] = {};
};

// The limits an owner sets: fail mode 0 inside, 1 outside, 2 never (default), 3 always.
struct sLimitSettings {
  double upper = 0.0;
  double lower = 0.0;
  int32_t failMode = 2;
};

// The caller's parameter block (the leading fields of sMeasParams).
// A caller's edge for an instance. An edge direction of kOwnEdgeDirection leaves the direction to
// the type (OwnEdgeDirection).
constexpr int32_t kOwnEdgeDirection = 0;
struct sMeasCallerParams {
  int32_t edgeNumber = 0;
  int32_t edgeDirection = 1;
  int32_t level = 3;
  double time = 0.0;
  int32_t allEdges = 0;
  int32_t words[9] = {};
};

struct sMeasInstance {
  int32_t type = 0;
  int32_t source = kMeasSourceNone;
  int32_t context = 0;
  uint32_t newData = 0;
  int32_t references = 0;
  uint32_t markerTracking = 0;
  int32_t markerLink = 0;
  int32_t markerIndex = 0;
  int32_t allEdgesMode = 0;
  int32_t oneShot = 0;
  int32_t functionUsers = 0;
  int32_t reSetup = 1;
  int32_t ownerKind = kMeasOwnerNone;
  uint32_t statisticsOutputs = 0;
  uint32_t limitOutputs = 0;
  int32_t slotKey = 0;
  int32_t secondKey = -1;
  void* ownerData = nullptr;
  sMeasStatisticsBlock statistics;  // its restart word is the statistics restart flag
  sMeasParams* params = nullptr;
  sMeasLimitBlock limit;
  // Non-zero while the instance's edges are registered with the edge search (an owner's
  // parameters): kEdgesRegistered, with kReferenceRegistered when it counts its edges from the
  // reference edge (and so holds a use of its source's reference record).
  static constexpr int32_t kEdgesRegistered = 1, kReferenceRegistered = 2;
  int32_t edgesRegistered = 0;
  // The status and value the last measuring pass left (computed, or taken from the census).
  int32_t lastStatus = kMeasWaitingForPartner;
  double lastValue = 0.0;
};

// A node of a signal's instance list.
struct sMeasListNode {
  uint32_t order = 0;
  uint32_t pad = 0;
  sMeasInstance* instance = nullptr;
};

struct sEdgeRequest {
  uint32_t index = 0;
  uint32_t code = 0;
  int32_t edgeNumber = 0;
  int32_t direction = 0;
  int32_t references = 0;
};

struct sEdgeTimeRequest {
  double time = 0;
  double time2 = 0;
  double span = 0;
  int32_t direction = 0;
};

// Makes the pools and lists (every earlier instance is forgotten) and creates the permanent
// instances of every signal.
void InitMeasInstances();
// The global instance list (every live instance), a signal's list for a context, and its edge
// requests. Null for a source outside 0..55 or a context other than 0 and 1.
const cPoolList& GlobalInstanceList();
const cPoolList* InstanceList(int32_t source, int32_t context);
const cPoolList* EdgeRequests(int32_t source, int32_t context);
const cPoolList* EdgeTimeRequests(int32_t source, int32_t context);
int32_t AllEdgesRequestCount(int32_t source, int32_t context);
// The source's reference record: the instances that count their edges from the reference edge
// (the use count), and where edge finding last found that edge. Outside the sources and contexts
// the count is 0 and the record is not kept.
struct sEdgeReference {
  int32_t uses = 0;
  double time = 0.0;
  int32_t slope = 0;
};
sEdgeReference EdgeReference(int32_t source, int32_t context);
void SetEdgeReference(int32_t source, int32_t context, double time, int32_t slope);
double EdgeSearchTime(int32_t source, int32_t context);

// Folds an edge number and direction into (index, code).
void FoldEdgeRequest(int32_t edgeNumber, int32_t direction, uint32_t* index, uint32_t* code);

// Get or create the instance of a type on a source (null: refused or no room).
sMeasInstance* AddMeasurementInstance(int32_t source, int32_t context, int32_t type,
                                      int32_t runSetup);
sMeasInstance* AddOwnedInstance(int32_t statisticsSelect, int32_t source, int32_t context,
                                int32_t type, const sMeasCallerParams* block, int32_t ownerKind,
                                int32_t limitPolicy, int32_t slotKey, int32_t secondKey,
                                void* ownerData, const sLimitSettings* limits);
// Creates what a user-visible measurement needs on one, two or four sources; returns the type
// whose parameters were registered (-1: refused).
int32_t AddMeasurement(const int32_t sources[4], int32_t context, int32_t type,
                       int32_t statisticsSelect, int32_t ownerKind, int32_t limitPolicy,
                       int32_t slotKey, int32_t secondKey, int32_t area, int32_t dcFlag,
                       int32_t tieMode, void* ownerData, const sMeasCallerParams* block1,
                       const sMeasCallerParams* block2, const sLimitSettings* limits);

void RemoveMeasurementInstance(int32_t source, int32_t context, int32_t type);
void DropInstanceReference(sMeasInstance* instance);
void RemoveMeasurementOwner(int32_t ownerKind, int32_t key, void* ownerData, int32_t keepSecond);
void DropOwnedInstance(sMeasInstance* instance);
void RemoveAllOfType(int32_t type);

sMeasInstance* FindMeasurementInstance(int32_t ownerKind, int32_t key, const void* ownerData);
// The instance that keeps measurement slot k's statistics and limit test (of a two-source pair,
// the second half), or null for a slot without instances.
sMeasInstance* FindSlotKeeper(int32_t slot);
sMeasInstance* FindInstanceOnSignal(int32_t source, int32_t context, int32_t type);
bool IsTypeOnSignal(int32_t source, int32_t context, int32_t type);
sMeasInstance* FindInstanceOfType(int32_t type);
bool FindInstanceInGlobalList(const sMeasInstance* instance);
bool HasTwinInstance(const sMeasInstance* instance);
// True when the instance is still in its signal's list (measuring may remove instances).
bool IsInstanceListed(const sMeasInstance* instance);

// Registers (add 1) or gives back (add 0) the edges an instance's parameters ask for.
void RegisterEdgesOf(sMeasInstance* instance, int32_t add);
void AddEdgeRequest(int32_t source, int32_t context, int32_t edgeNumber, int32_t direction,
                    double time, int32_t allEdges);
void RemoveEdgeRequest(int32_t source, int32_t context, int32_t edgeNumber, int32_t direction,
                       double time, int32_t allEdges);

// Owner-data setters: each finds the instance of the owner (nothing happens without one) and
// applies the change to a two-source partner too.
void SetStatisticsOutputs(int32_t ownerKind, int32_t key, const void* ownerData,
                          int32_t statisticsSelect, int32_t otherSelect);
void SetLimitOutputs(int32_t ownerKind, int32_t key, const void* ownerData, int32_t policy,
                     int32_t otherPolicy);
void SetLimitSettings(int32_t ownerKind, int32_t key, const void* ownerData,
                      const sLimitSettings& limits);
void RestartLimitTest(int32_t ownerKind, int32_t key, const void* ownerData);
// Raises or lowers (not below 0) the count of measurement-histogram functions fed by the
// instance; returns the count before.
int32_t AdjustFunctionUsers(int32_t add, int32_t ownerKind, int32_t key, const void* ownerData);
void SetOwnerData(int32_t ownerKind, int32_t key, const void* ownerData, int32_t newOwnerKind,
                  int32_t newKey, void* newOwnerData);
// Re-keys the slot instance of oldKey (and its partner) when slots move.
void RenameSlotKey(int32_t oldKey, int32_t newKey, int32_t newSecondKey);
void CopyInstance(sMeasInstance* destination, const sMeasInstance& source);
// Type 193 on the source's current context, else the first of the global list.
sMeasInstance* FindClockRecoveryInstance(int32_t source);
// With a non-zero *selector types 188, 184 and 191 in turn, else 178; context 0.
sMeasInstance* FindSerialDecodeInstance(int32_t source, int32_t* selector);
// Context 2 looks in context 0 and then 1; the instance found loses its owner.
void RemoveDecodeInstance(int32_t source, int32_t context, int32_t type);
// An instance of the source's current context has vertical units (unit rule 2).
bool HasVerticalUnitMeasurement(int32_t source);

void MarkForRestart(int32_t ownerKind, int32_t key, const void* ownerData);
void ResetMeasurementStatistics(int32_t clearMinMax);
// Every instance counts as having new data: the next analysis measures it again.
void MarkMeasurementsStale();
void RestartAllLimitTests();
bool NeedsFullRecord(int32_t source);
