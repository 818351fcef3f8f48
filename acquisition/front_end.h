// The analog front end of one input (four inputs). The factory (acquisition/acq_factory.h) makes
// one per input at start-up: the family's front end for every real input, a null front end for an
// input the model does not have. The front end answers range questions (scale limits, offset and
// position limits, valid choices), snaps scales, binds the input's front-panel keys and knobs, and
// resets or applies the input's settings records.
//
// cFrontEnd answers for an input without family-specific behaviour (the answers of a null front
// end) wherever a family must supply the operation; cHSFrontEnd is the shared base of the two
// families of the HS layer, with its offset and position range tables.
#pragma once
#include <cstdint>

#include "core/signal_set.h"

struct sControl;

// The input's settings record as the front end reads and writes it.
struct sFrontEndSettings {
  int32_t value = 0;         // value word
  float offset = 0;          // o
  float refScale = 1.0f;     // r
  float scale = 1.0f;        // s, volts per division
  int32_t impedance = 1;     // 1 high impedance
  int32_t offsetMode = 1;    // 0, 2 or other
  int32_t position = 4;      // k
  int32_t choice[2] = {2, 2};
};

// The input's probe calibration record.
struct sProbeCalRecord {
  int32_t forceTable = 0;  // the front end's own offset table applies whatever the probe says
  int32_t calibrated = 0;
  float offset = 0;        // calibrated offset
};

// {minimum, maximum, resolution} and {low, high, resolution, step}.
struct sScaleLimits {
  double minimum = 0, maximum = 0, resolution = 0;
};
struct sOffsetLimits {
  double low = 0, high = 0, resolution = 0, step = 0;
};
// What a channel's level and offset limits start from: its smallest and largest scale (volts per
// division at the probe tip), the probe factor, and the full-scale range now set (8 x scale at
// the front-end input).
struct sLevelLimitsContext {
  // fullScale: 8 x the present scale at the input (0 where the input has no scale per division).
  double minScale = 0, maxScale = 0, factor = 1, fullScale = 0;
};
// The limits a front end without its own answers: trigger levels over one and a half screens of
// the largest scale either way (at the probe tip, or at the input with the probe factor divided
// out), resolved to the 1-2-5 value below a two-thousandth of sixteen divisions of the present
// scale with a knob step of two resolutions (without a present scale, in hundredths of the
// smallest scale); offsets over five divisions of the largest scale.
void DefaultTriggerLevelLimits(const sLevelLimitsContext& c, sOffsetLimits* out);
void DefaultInputTriggerLevelLimits(const sLevelLimitsContext& c, sOffsetLimits* out);
void DefaultInputOffsetLimits(const sLevelLimitsContext& c, sOffsetLimits* out);
// The channel skews' limits in seconds an acquisition interface without its own answers: 0.1 ms
// either way in picosecond steps.
void DefaultSkewLimits(sOffsetLimits* out);
// A range-table entry; entries are ordered by falling threshold.
struct sRangeEntry {
  float threshold, minimum, maximum, step;
};
// The constant input record of GetInputTable.
struct sFrontEndInputTable {
  int32_t input;
  int32_t words[3];
};

class cFrontEnd {
 public:
  // The kind word every front end carries.
  static constexpr int32_t kKind = 3;

  cFrontEnd(int32_t input, int32_t group, int32_t familyValue);
  virtual ~cFrontEnd() = default;

  // ---- the operations of the front-end table (families override what the base answers)
  // The vertical span (8 x scale, volts at the probe tip) in the sampling mode (1 real time, 0
  // equivalent time; `flag` is reserved), and the vertical settings put into the hardware.
  virtual void SetVerticalSpan(double /*span*/, int32_t /*samplingMode*/, int32_t /*flag*/) {}
  virtual void ApplyVertical() {}
  virtual int32_t HasOptionA() { return 0; }
  virtual int32_t HasOptionB() { return 0; }
  virtual int32_t HasOptionC() { return 0; }
  virtual void GetScaleLimits(sScaleLimits* /*out*/) {}
  virtual int32_t QueryFlag() { return 0; }
  virtual void GetOffsetLimits(double /*scale*/, sOffsetLimits* /*out*/) {}
  virtual void GetOffsetLimitsAtProbe(double /*scale*/, sOffsetLimits* /*out*/) {}
  virtual void GetChoiceSetA(sSignalSet* /*out*/) {}
  virtual void GetChoiceSetB(sSignalSet* /*out*/) {}
  virtual void GetChoiceSetC(sSignalSet* /*out*/) {}
  // The trigger-level limits at the probe tip and at the input, and the offset limits at the
  // input for the full-scale range of the context.
  virtual void GetTriggerLevelLimits(const sLevelLimitsContext& c, sOffsetLimits* out) {
    DefaultTriggerLevelLimits(c, out);
  }
  virtual void GetInputTriggerLevelLimits(const sLevelLimitsContext& c, sOffsetLimits* out) {
    DefaultInputTriggerLevelLimits(c, out);
  }
  virtual void GetInputOffsetLimits(const sLevelLimitsContext& c, sOffsetLimits* out) {
    DefaultInputOffsetLimits(c, out);
  }
  virtual void GetPositionLimitsAtProbe(sOffsetLimits* /*out*/) {}
  virtual void GetPositionLimits(sOffsetLimits* /*out*/) {}
  virtual void SnapScale(double /*x*/, double* /*out*/) {}
  // A set of size 4 holding {0}.
  virtual void GetChoiceSetD(sSignalSet* out);
  virtual void SelectPath(int32_t /*type*/, int32_t /*input*/) {}
  virtual void SetInputOption(int32_t /*input*/, int32_t /*value*/) {}
  virtual void ApplyHook(int32_t, int32_t, int32_t, int32_t /*type*/, int32_t) {}
  virtual double GetExtraValue() { return 0; }
  virtual double GetReferenceValue() { return 0; }
  virtual double GetInputImpedance() { return 0; }
  // The input code (coupling + 8 x impedance code, the channel settings' control 13) reaches the
  // input: its impedance goes into the working settings and the vertical settings are applied
  // again (the gain driver's input mode follows the impedance).
  virtual void ProgramInput(int32_t inputCode);
  // The bandwidth-limit setting (0 off, 1-3 the limits) reaches the input's limit filters; the
  // front end keeps it for GetBandwidth.
  virtual void ProgramBandwidthLimit(int32_t limit) { bandwidthLimit_ = limit; }
  // The bandwidth (Hz) of the bandwidth-limit setting, and the lower bandwidth (Hz) the coupling
  // leaves: the channel signal's bandwidth limits. An input the model does not have has none.
  virtual float GetBandwidth() { return 0; }
  virtual float GetMinimumBandwidth() { return 0; }
  virtual double GetOffsetStep() { return 0; }
  virtual int32_t QueryMode() { return 0; }
  virtual const sFrontEndInputTable* GetInputTable();
  // Binds the input's front-panel keys and knobs (after the input's control group exists).
  virtual void BindPanelKeys() {}
  // Working and shadow value words := the default's; the input's group is marked changed, with
  // the update pass when `flag` is set.
  virtual void ApplyDefaults(int32_t flag);
  // Both choice words := 2.
  virtual void ResetSelections();
  virtual void SpareHookA(int32_t) {}
  virtual void SpareHookB(int32_t, int32_t, int32_t) {}
  virtual void SpareHookC() {}
  virtual void SpareHookD(int32_t, int32_t, int32_t) {}
  virtual void SpareHookE() {}
  virtual void UpdateTriggerLevel() {}
  // The trigger input of the front end, as the trigger driver programs it: the coupling, the
  // hysteresis mode and the levels of a source (with its slope code; dual when the source uses
  // both levels). The family turns them into its DAC codes and relays.
  virtual void SetTrigCoupling(int32_t /*coupling*/, int32_t /*source*/) {}
  virtual void SetTrigHysteresis(int32_t /*source*/, int32_t /*mode*/) {}
  virtual void SetTrigLevels(int32_t /*source*/, float /*level1*/, int32_t /*slope*/,
                             float /*level2*/, int32_t /*dual*/) {}
  virtual void ApplyInput() {}
  // The family's range tables; the factory calls it right after making the front end.
  virtual void InitTables() {}

  // What the channel settings ask: 0 an acquiring input, 1 a trigger-only input, 2 no input.
  virtual int32_t GetInputKind() const { return 0; }
  // The null-terminated control list of the channel group (none of its own in the base).
  virtual const sControl* const* GetControlList() const;

  int32_t GetInput() const { return input_; }
  int32_t GetGroup() const { return group_; }
  int32_t GetFamilyValue() const { return familyValue_; }
  float GetGainFactor() const { return gain_; }
  void SetGainFactor(float x) { gain_ = x; }
  float GetAuxFactor() const { return aux_; }
  void SetAuxFactor(float x) { aux_ = x; }
  float GetProbeFactor() const { return probe_; }
  void SetProbeFactor(float x) { probe_ = x; }

  // The input's three settings records and its probe calibration record.
  sFrontEndSettings& Working() { return working_; }
  sFrontEndSettings& Shadow() { return shadow_; }
  sFrontEndSettings& Defaults() { return defaults_; }
  sProbeCalRecord& ProbeCal() { return probeCal_; }

 protected:
  int32_t input_;
  int32_t group_;
  int32_t familyValue_;
  sFrontEndSettings working_, shadow_, defaults_;
  sProbeCalRecord probeCal_;
  int32_t bandwidthLimit_ = 0;
  float aux_ = 8.0f;
  float gain_ = 1.0f;
  float probe_ = 0.0f;
};

// The front end of an input the model does not have: every query answers 0 or nothing,
// QueryMode 2.
class cNullFrontEnd final : public cFrontEnd {
 public:
  static constexpr int32_t kFamilyValue = 4;
  cNullFrontEnd(int32_t input, int32_t group) : cFrontEnd(input, group, kFamilyValue) {}
  int32_t QueryMode() override { return 2; }
  int32_t GetInputKind() const override { return 2; }
};

// The shared front end of the HS families: the offset and position range tables and the range
// arithmetic over them, with the probe's attenuation factor.
class cHSFrontEnd : public cFrontEnd {
 public:
  static constexpr int32_t kFamilyValue = 4;
  cHSFrontEnd(int32_t input, int32_t group) : cFrontEnd(input, group, kFamilyValue) {}

  int32_t HasOptionC() override { return 1; }
  void GetScaleLimits(sScaleLimits* out) override;
  void GetOffsetLimits(double scale, sOffsetLimits* out) override;
  void GetOffsetLimitsAtProbe(double scale, sOffsetLimits* out) override;
  void GetChoiceSetA(sSignalSet* out) override;
  void GetChoiceSetB(sSignalSet* out) override;
  void GetChoiceSetC(sSignalSet* out) override;
  void GetPositionLimitsAtProbe(sOffsetLimits* out) override;
  void GetPositionLimits(sOffsetLimits* out) override;
  void SnapScale(double x, double* out) override;
  double GetInputImpedance() override { return 50; }
  // No limit filters: the model's bandwidth whatever the limit setting; DC-coupled, no lower
  // bandwidth.
  float GetBandwidth() override;
  double GetOffsetStep() override;
  const sFrontEndInputTable* GetInputTable() override;
  void BindPanelKeys() override;
  void ResetSelections() override;

  void SetRangeTables(const sRangeEntry* offsetTable, int32_t offsetCount,
                      const sRangeEntry* positionTable, int32_t positionCount);
  // f = the probe's attenuation calibration factor x its gain, in single precision.
  float AttenuationFactor() const;

 private:
  const sRangeEntry* offsetTable_ = nullptr;
  int32_t offsetCount_ = 0;
  const sRangeEntry* positionTable_ = nullptr;
  int32_t positionCount_ = 0;
};

// The front end input n (0-3) uses now, or null outside the table or before CreateFrontEnds.
cFrontEnd* GetFrontEnd(int32_t n);
