// The vertical offset of one Tolvi input: the Pellow chip's main offset DAC ("Offset10M") from the
// attenuator step's calibrated line, with the compensating DAC ("Offset10P") following it along
// its own line; and the level searches of the calibration steps (centring the signal, the offset
// that puts the converter at mid-scale).
#pragma once
#include <cstdint>

#include "families/tolvi/tolvi_cal_block.h"
#include "families/tolvi/tolvi_channel_hw.h"

namespace Tolvi {

class cTolviFtEndDriver;

class cTolviOffsetDriver {
 public:
  static constexpr int32_t kMidCode = 8192, kFirstStep = 4096;
  static constexpr double kMidLevel = 127.5;
  static constexpr int32_t kCentrePoints = 300000;
  static constexpr int32_t kLowestCode = 0, kHighestCode = 255;
  // The default lines: main code 8192 + c1 x volts by attenuator step; 10P volts -0.71 x main's.
  static constexpr double kDefaultSlope[kTolviAttenSteps] = {-8565, -4750, -2650, -1450,
                                                            -820,  -460,  -250,  -150};
  static constexpr double kDefault10PSlope = -0.71;
  // The input null: the two probe codes that give the main DAC's direction, the first steps of
  // the coarse (main code) and fine (compensating code) searches.
  static constexpr int32_t kNullProbeLow = 8128, kNullProbeHigh = 8256;
  static constexpr int32_t kCoarseStep = 64, kFineStep = 2048;

  cTolviOffsetDriver(int32_t channel, const sTolviChannelHw& hw, cTolviFtEndDriver* gain);
  virtual ~cTolviOffsetDriver() = default;

  virtual void SetOffset(double volts);
  void SetMainOffsetCode(int32_t code);
  void SetOffsetDefaults();
  // The 10P line's default.
  void Set10PDefault();
  // The min-max centring search; the checked variant fails (1) at once on a signal clipped at
  // both ends and reports the span and the code it ended at.
  int32_t CentreSignal();
  int32_t CentreSignalChecked(int32_t* span, int32_t* code);
  int32_t MeasureLevel(double* mean);
  // The volts of the main code whose mean level is closest to mid-scale; 1 when a measurement
  // failed.
  int32_t FindMidScaleOffset(double* volts);

  // The converter input's offset: 0, or 1 without its reading.
  int32_t MeasureAdcInputOffset(double* volts);
  // With the multimeter on the input's BNC: the main code that centres the converter's input
  // (coarse search), then the compensating code that brings the BNC to 0 V (fine search on the
  // multimeter); 0, or 1 when a search never crossed zero or the multimeter failed (logged).
  int32_t NullInput(int32_t* mainCode, int32_t* compensatingCode);

  int32_t GetMainCode() const { return mainCode_; }

 private:
  // One step of the centre search from a record's lowest and highest codes.
  static int32_t CentreStep(int32_t low, int32_t high, int32_t step);
  // The 13 steps of the search from mid-code: false when a record clipped at both ends stopped it.
  bool CentreSearch(bool stopWhenClipped, int32_t* low, int32_t* high, int32_t* code);
  int32_t CompensatingCode(int32_t mainCode) const;
  // The compensating code of the default line (-0.71 of the main DAC's volts).
  int32_t DefaultCompensatingCode(int32_t mainCode) const;
  void WriteCodes(int32_t mainCode, int32_t compensatingCode);

  int32_t channel_;
  sTolviChannelHw hw_;
  cTolviFtEndDriver* gain_;
  int32_t mainCode_ = kMidCode;
};

}  // namespace Tolvi
