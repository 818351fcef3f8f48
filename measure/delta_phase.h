// Delta time and phase between an edge of one source and an edge of another (or the same)
// source. The engine measures signal by signal, so each measurement is two part instances linked
// as partners: each part finds its own crossing when its source is measured (keeping the
// crossing time, its level and its part status in its parameter record), and the part that runs
// second forms the value. A part whose source is not a waveform memory is marked stale (-3) after
// use; a memory's crossing stays valid.
//
// In jitter mode phase pairs every edge of one source with the edge of the same number of the
// other: whichever part runs first parks its source's edge list in the first part's list, the
// part that runs next walks both (PairEdgesAcrossSources, which the setup and hold times share in
// modes 0 and 1).
//
// Statuses: -3 waiting for the partner (nothing recorded); 0; 1 a crossing with a qualifier; 2 a
// phase cycle under 9 samples; 4 no parameter record, coincident crossings, no parked list; 5 no
// such edge or no pair; 40 pairs but none on screen.
#pragma once
#include <cstdint>

struct sMeasInstance;
struct sSignalDataDesc;

// The walk's modes.
constexpr int32_t kPairSetup = 0;  // the first B edge at or after the A edge
constexpr int32_t kPairHold = 1;   // the last B edge before the A edge
constexpr int32_t kPairPhase = 2;  // the B edge of the same number

constexpr double kDegreesPerCycle = 360.0;

int32_t DeltaTimeFirst(sMeasInstance* i, int32_t* status, double* value, uint32_t newData);
int32_t DeltaTimeFirstDigital(sMeasInstance* i, int32_t* status, double* value, uint32_t newData);
int32_t DeltaTimeSecond(sMeasInstance* i, int32_t* status, double* value, uint32_t newData);
int32_t DeltaTimeSecondDigital(sMeasInstance* i, int32_t* status, double* value, uint32_t newData);
int32_t PhaseFirst(sMeasInstance* i, int32_t* status, double* value, uint32_t newData);
int32_t PhaseSecond(sMeasInstance* i, int32_t* status, double* value, uint32_t newData);
// The compute routines of the two phase parts: one cycle, or the jitter-mode park and walk.
int32_t ComputePhaseFirst(sMeasInstance* i, int32_t* status, double* value, uint32_t newData);
int32_t ComputePhaseSecond(sMeasInstance* i, int32_t* status, double* value, uint32_t newData);

// The two-source walk: list A holds the first source's edges, list B the second's (the live list
// and a parked one, by the caller's role); slopes 1 either, 2 rising, 3 falling.
int32_t PairEdgesAcrossSources(sMeasInstance* i, int32_t* status, double* value, uint32_t newData,
                               int32_t mode, int32_t firstSlope, int32_t secondSlope,
                               const sSignalDataDesc* desc);

// What the other two-source jitter parts (setup and hold time) share with phase: the partner of
// a part (null without one), parking the live edge list and middle threshold in the first part's
// own list (false when it has none), and marking the parts that are not waveform memories stale.
sMeasInstance* PairPartner(const sMeasInstance* i);
bool ParkLiveEdges(sMeasInstance* firstPart);
void MarkPairStale(sMeasInstance* i);
bool IsWaveformMemory(int32_t source);
