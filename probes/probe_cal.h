// A probe's calibration object: the attenuation, offset-gain and skew calibrations of one input,
// run through the probe hardware interface. The calibration runs with their prompts and logs come
// with the probe calibration pages; until then the attenuation and offset-gain calibrations
// report failure and the skew calibration is the hardware interface's.
#pragma once
#include <cstdint>
#include <string>

#include "probes/probe_blocks.h"

class cProbeHwIF;

class cProbeCal {
 public:
  cProbeCal(int32_t input, cProbeHwIF* hw) : input_(input), hw_(hw) {}
  virtual ~cProbeCal() = default;

  // Results: 0 done, 3 cancelled, anything else failed.
  virtual int32_t CalibrateGain(const sProbeRange& range, float nominal, int32_t rangeMode,
                                float* gain);
  virtual int32_t CalibrateOffsetGain(const sProbeRange& range, float probeGain, float nominal,
                                      float* gain, float* offset);
  virtual int32_t CalibrateSkew(float* skew);
  // A result outside the limits: true when the user takes it anyway.
  virtual bool AcceptOutsideLimits(float /*value*/, float /*nominal*/) { return false; }

  // The probe's file name, which names its calibration log.
  void SetLogName(const char* fileName) { logName_ = fileName ? fileName : ""; }
  const std::string& GetLogName() const { return logName_; }
  int32_t GetInput() const { return input_; }
  cProbeHwIF* GetHwIF() const { return hw_; }

 private:
  int32_t input_;
  cProbeHwIF* hw_;
  std::string logName_;
};
