// "Data TIE": the time interval error of every edge of a serial data signal against an ideal bit
// clock whose unit interval is estimated from the data (clock mode 0), given as a data rate
// (mode 1) or taken from the recovered clock of a clock source (mode 2, a two-source measurement
// of a data part and a clock part). With the PCI Express recovery method the data part reports the
// compliance statistics of the jitter library instead (status 40, the statistics as one batch).
//
// Statuses: 39 outside jitter mode; 4 no parameter record (message 13), a rate that is 0,
// negative or not finite, no clock-recovery instance, a failed fit or library call; 5 fewer than
// two edges; 10 an amplitude below MinVoltage; 41 a record shorter than ComplianceUI bits; 40
// values but none on screen, or the compliance statistics; -3 a part waiting for its partner;
// a crossing's status of 4 or more is passed on (37 skips the edge).
#pragma once
#include <cstdint>

struct sMeasInstance;

constexpr int32_t kClockModeEstimate = 0;
constexpr int32_t kClockModeRate = 1;
constexpr int32_t kClockModeRecovered = 2;

// The bit grid of the instance's data edges (samples): from the estimated unit interval and the
// bit-number fit (mode 0), or from the rate with the phase of a phase pass (mode 1). Sets the
// clock phase result. Returns the status.
struct sDataClockGrid {
  double unitInterval = 0.0;
  double phase = 0.0;
};
int32_t DataClockGrid(sMeasInstance* i, uint32_t newData, int32_t clockMode, double rate,
                      sDataClockGrid* grid);

int32_t ComputeDataTie(sMeasInstance* i, int32_t* status, double* value, uint32_t newData);  // 171
int32_t ComputeDataTieClockPart(sMeasInstance* i, int32_t* status, double* value,
                                uint32_t newData);  // 174
int32_t ComputeDataTieDataPart(sMeasInstance* i, int32_t* status, double* value,
                               uint32_t newData);  // 175
