// The instrument actions probe calibration needs, behind one interface so that the calibration
// does not depend on the board family: set up a channel, drive the built-in calibrator, average a
// measurement over acquisitions and measure the probe's skew. One object exists, made by the
// family's bring-up and handed to the probe manager, which gives it to every probe's calibration.
//
//   cProbeHwIF        the actions; no skew calibration (answers 1)
//   cProbeSkewHwIF    the skew calibration of the families that have one: three passes of
//                     increasing time resolution, each applying the estimate so far as the
//                     input's skew so that the next measures only the remainder
#pragma once
#include <cstdint>

#include "probes/probe_blocks.h"

// Where calibrations write their log lines.
class cProbeCalLog {
 public:
  virtual ~cProbeCalLog() = default;
  // Writes the text and a newline.
  virtual void WriteLine(const char* text) = 0;
};

// Measurement kinds the probe code uses.
constexpr int32_t kMeasVAvg = 54, kMeasVMiddle = 61, kMeasTVolt = 41, kMeasVMin = 32,
                  kMeasVMax = 33, kMeasVAmplitude = 39;

struct sProbeMeasRequest {
  int32_t type = 0;
  int32_t source = 0;
  double level = 0.0;     // for "T Volt"
  int32_t timeoutMs = 0;  // 0: none
};

class cProbeHwIF {
 public:
  virtual ~cProbeHwIF() = default;
  virtual int32_t PrepareMeasurement(int32_t input);
  // The input's full-screen range and offset; `mode` names the screen place whose level the
  // offset is (0 top, 1 centre, 2 bottom). `commit`: the update pass runs.
  virtual void SetChannelRange(int32_t input, int32_t mode, float range, float offset,
                               int32_t commit);
  virtual void SetTimebase(float range, double position, int32_t reference);
  // The calibrator's output: 0 off, 1 on.
  virtual void CalibratorMode(int32_t /*mode*/) {}
  // The level actually set, once the calibrator's settle timer (5) has run out.
  virtual double SetCalibratorLevel(float volts);
  virtual sProbeRange GetCalibratorRange() { return {-2.4f, 2.4f, 0.01f}; }
  // Averages `count` one-shot measurements over as many acquisitions: 1 done, 0 failed.
  virtual int32_t MeasureAverage(int32_t type, int32_t input, uint32_t count, float* result,
                                 cProbeCalLog* log);
  // 0 done, nonzero failed; no skew calibration here.
  virtual int32_t CalibrateSkew(int32_t /*input*/, float* /*skew*/, cProbeCalLog* /*log*/) {
    return 1;
  }
  virtual void InitMeasRequest(sProbeMeasRequest* request, int32_t type, int32_t input);

 protected:
  // One acquisition (abortable, 30 s): 0 acquired.
  virtual int32_t RunAcquisition();
  // The one-shot measurement: 0 with the value and its status.
  virtual int32_t MeasureOnce(const sProbeMeasRequest& request, double* value, int32_t* status);
};

class cProbeSkewHwIF : public cProbeHwIF {
 public:
  int32_t CalibrateSkew(int32_t input, float* skew, cProbeCalLog* log) override;

  // The temperature coefficient of the skew (seconds per degree).
  static constexpr double kSkewTempCoefficient = 1.1e-11;
  // The passes: time ranges by step, the first pass's level and the averages.
  static constexpr double kStepRanges[4] = {1.5e-7, 2e-8, 1e-10, 6e-8};
  static constexpr float kFirstLevel = -0.265f;
  static constexpr int32_t kCoarseAverages = 16, kFineAverages = 128;
  static constexpr int32_t kTVoltTimeoutMs = 10000;
  // Tests: the averages of the coarse and the fine passes' records (0: their own). Under the
  // sanitizers the fine pass's 128 records of 131072 points outlast the pass's time-out.
  static void SetSkewCalAverages(int32_t coarse, int32_t fine);

  int32_t SetupSkewStep(int32_t input, int32_t step, float level, int32_t averages);
  int32_t MeasureEdgeTime(int32_t input, float level, double* time);
  int32_t MeasureMiddle(int32_t input, float* volts);

 protected:
  // The family's deskew routing of the calibrator signal.
  virtual void SetDeskewRouting(bool /*on*/) {}
  // The input's reference delay of the family calibration data (seconds).
  virtual double ReferenceDelay(int32_t /*input*/) { return 0.0; }
  // The log's header line (the families that write one).
  virtual void WriteSkewHeader(cProbeCalLog* /*log*/) {}
  // The board temperature and the calibration's nominal one: false for a family without the
  // temperature correction.
  virtual bool Temperatures(double* /*current*/, double* /*nominal*/) { return false; }
  // Re-applies the channels' skews (the input's skew value changed).
  virtual void ReapplySkews();
};
