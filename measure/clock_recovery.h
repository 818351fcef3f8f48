// "ClockRecDep": the bit clock a serial data signal does not carry, recovered from its edges (or
// from an explicit clock signal) as a list of times at the bit centres, kept as the instance's
// edges (measure/serial_results.h) for the measurements that depend on it. The method is the
// serial data settings': a first-order or second-order phase-locked loop, a constant frequency
// through the bit grid of the data TIE, the PCI Express recovery through the jitter library, or
// the edges of an explicit clock (subdivided by the clock multiplier, or followed by the loop).
// The instance's auxValue1 gets the data rate, auxValue2 the decision level (code units).
//
// Statuses: 0; 4 a data rate, loop bandwidth or damping that is 0, negative or not finite, a
// clock multiplier below 1, no parameter record; 5 fewer than two edges (message 148) or a
// failed PCI Express recovery; 18 samples that are not real time; 28 no fresh data (the previous
// result stays); 41 a record shorter than the loop needs to settle (message 133); 42 no lock
// (message 132). Every status but 28 leaves no times after a failure.
#pragma once
#include <cstdint>
#include <vector>

struct sMeasInstance;

// The message slot of the clock recovery's messages.
constexpr int32_t kClockRecoveryMessageSlot = 211;
constexpr int32_t kMessageNoLock = 132;
constexpr int32_t kMessageTooFewPoints = 133;
constexpr int32_t kMessageRightReference = 139;
constexpr int32_t kMessageNoEdges = 148;

// A serial measurement recomputes only on fresh data: new data for the instance, a function as
// its source.
bool SerialFreshData(const sMeasInstance* i, uint32_t newData);

// The loop that follows edge positions (samples, increasing) with a nominal rate (unit intervals
// a sample: f0 x dt) and appends the times of the bit centres after the settle position.
struct sLoopFilter {
  bool secondOrder = false;
  double omega = 0.0;  // first order: 2 pi x bandwidth
  double k1 = 0.0;     // second order
  double k2 = 0.0;
  double nominal = 0.0;  // hertz
  double settle = 0.0;   // samples after the first edge
  bool centring = false;
};
struct sLoopOutput {
  std::vector<double>* times = nullptr;
  double interval = 0.0;
  double origin = 0.0;
  int32_t lastSample = 0;
};
void RunClockLoop(const std::vector<double>& positions, const sLoopFilter& loop,
                  const sLoopOutput& out);

int32_t ComputeClockRecovery(sMeasInstance* i, int32_t* status, double* value,
                             uint32_t newData);  // 193
// The recovery with the given settings in place of the serial data settings (the PCI Express
// decode follows the data with another method); the times go to `times`. Returns the status.
struct sSerialDataSettings;
int32_t RecoverClockWith(sMeasInstance* i, uint32_t newData, const sSerialDataSettings& settings,
                         std::vector<double>* times);
