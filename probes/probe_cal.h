// A probe's calibration object: measures the probe's gain, its offset and offset gain, and its
// skew against the instrument's built-in calibrator through the probe hardware interface, guides
// the user with prompts ("%" in a prompt stands for the channel digit) and logs every measurement
// to the probe's calibration log, C:\scope\temp\<probe file name>.txt.
//
//   cProbeCal        every probe
//   cQ4821ProbeCal   the telecom adapter: no offset-gain measurement, its gain from the amplitude
//                    at its 100, 110 and 120 ohm terminations
//   cQ4822ProbeCal   its own connection prompt
//   cQ4897ProbeCal   its own prompts without an adapter
//
// Results: 0 done, 1 failed, 3 cancelled (a prompt's Cancel or the cancel box), other values a
// prompt's other buttons.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "probes/probe_blocks.h"
#include "probes/probe_hw_if.h"

class cProbeHwIF;

constexpr int32_t kCalObjectDone = 0, kCalObjectFailed = 1, kCalObjectCancelled = 3;

// What the calibrations need of the modules above them: the cancel box, and where the probe
// calibration messages belong. The defaults: no cancel box, never cancelled.
class cProbeCalNeighbours {
 public:
  virtual ~cProbeCalNeighbours() = default;
  virtual void HideCancelBox() {}
  // The cancel box at its default place (its cancel flag cleared).
  virtual void ShowCancelBox() {}
  virtual bool IsCancelRequested() { return false; }
  // The dialog that owns the probe calibration messages (the calibration sheet when open), 0.
  virtual int32_t MessageOwner() { return 0; }
  // ---- the calibration runs
  virtual void FrontPanel(bool /*on*/) {}
  // A remote device clear does nothing between these two.
  virtual void RegisterDeviceClear() {}
  virtual void UnregisterDeviceClear() {}
  // The sample-rate model's calibration mode.
  virtual void SetSampleRateCalMode(int32_t /*on*/) {}
  virtual void RefreshTextPanels() {}
  // The bottom bar selects its active tab again when it is open.
  virtual void ReselectBottomBarTab() {}
  // The acquisition status bit the calibration's acquisitions leave.
  virtual void ClearAcqStatusBit(uint32_t /*bit*/) {}
};
cProbeCalNeighbours& ProbeCalNeighbours();  // never null
void InstallProbeCalNeighbours(std::unique_ptr<cProbeCalNeighbours> impl);

// The calibration log: lines written with a newline; a text that begins with "\n" leaves an
// empty line before it. A log that cannot be written loses its lines, never the calibration.
class cProbeCalLogFile final : public cProbeCalLog {
 public:
  explicit cProbeCalLogFile(const std::string& path, bool append);
  void WriteLine(const char* text) override;

 private:
  std::string path_;
};

class cProbeCal {
 public:
  // The gain calibration's calibrator levels, in level steps.
  static constexpr int32_t kGainLevels = 8;
  static const float kGainLevelTable[kGainLevels];
  static constexpr size_t kPromptChars = 1023;

  cProbeCal(int32_t input, cProbeHwIF* hw) : input_(input), hw_(hw) {}
  virtual ~cProbeCal() = default;

  virtual int32_t CalibrateOffsetGain(const sProbeRange& range, float expectedGain,
                                      float nominalOffsetGain, float* offsetGain, float* offset);
  virtual int32_t CalibrateGain(const sProbeRange& range, float nominalGain, int32_t rangeMode,
                                float* gain);
  virtual int32_t CalibrateSkew(float* skew);
  virtual int32_t MeasureOffset(float nominalGain, float* offset, cProbeCalLog* log);
  virtual int32_t PromptConnect();
  virtual int32_t PromptConnectTerminated();
  // A result outside the limits: true when the user proceeds with it.
  virtual bool AcceptOutsideLimits(float value, float nominal) {
    return ConfirmOutOfLimits(nominal, value, input_) == 0;
  }

  // The log's path from the probe's file name; an existing log is emptied.
  void SetLogName(const char* fileName);
  const std::string& GetLogName() const { return logName_; }
  const std::string& GetLogPath() const { return logPath_; }
  int32_t ConfirmOutOfLimits(float nominal, float calculated, int32_t input);
  int32_t Prompt(const char* text, int32_t input, int32_t helpFlag, int32_t helpId,
                 const char* okText, const char* cancelText);
  int32_t GetInput() const { return input_; }
  cProbeHwIF* GetHwIF() const { return hw_; }

  // The level step of the gain calibration for a probe range against the calibrator's range.
  static float GainLevelStep(const sProbeRange& probe, const sProbeRange& calibrator);
  // The offset gain from the readings m and k at levels hi and lo.
  static float OffsetGainOf(float hi, float lo, float m, float k, float nominal);

 protected:
  bool Cancelled() { return ProbeCalNeighbours().IsCancelRequested(); }
  // A measurement over `count` acquisitions of "V avg": 0, or 1 when it failed.
  int32_t Measure(int32_t type, uint32_t count, float* value, cProbeCalLog* log);

 private:
  int32_t input_;
  cProbeHwIF* hw_;
  std::string logName_, logPath_;
};

class cQ4821ProbeCal final : public cProbeCal {
 public:
  using cProbeCal::cProbeCal;
  // The amplitude ratios of the 110 and 120 ohm terminations to the 50 ohm one.
  static constexpr float kRatio110 = 1.023247f, kRatio120 = 1.04352f;
  int32_t CalibrateOffsetGain(const sProbeRange& range, float expectedGain,
                              float nominalOffsetGain, float* offsetGain, float* offset) override;
  int32_t CalibrateGain(const sProbeRange& range, float nominalGain, int32_t rangeMode,
                        float* gain) override;

 private:
  int32_t PromptUntilProbeId(const char* text, int32_t id);
  int32_t PromptUntilImpedance(const char* text, int32_t code);
  int32_t MeasureAmplitude(float* amplitude);
  int32_t SetUpAmplitude();
  int32_t GainFromTerminations(float nominal, float a50, float* gain);
};

class cQ4822ProbeCal final : public cProbeCal {
 public:
  using cProbeCal::cProbeCal;
  int32_t PromptConnect() override;
};

class cQ4897ProbeCal final : public cProbeCal {
 public:
  using cProbeCal::cProbeCal;
  int32_t PromptConnect() override;
  int32_t PromptConnectTerminated() override;
};

// The calibration object of a probe type.
std::unique_ptr<cProbeCal> MakeProbeCal(int32_t type, int32_t input, cProbeHwIF* hw);
