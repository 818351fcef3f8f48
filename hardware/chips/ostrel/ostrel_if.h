// What the Ostrel chips need of their board: one interface object per chip, made by the board
// family (Velmar, Tolvi) together with the chip and held by the Ostrel manager: the stimulus the
// calibration steps put at the chip's input (the calibrator through a straight-line equation), the
// input routing, the raw acquisitions the steps measure and the board's measurement of the chip's
// test lines. The defaults are a board without the measuring path: every reading is 0 V and every
// acquisition fails.
#pragma once
#include <cstdint>

class cOstrelAcqRec;
struct sOstrelRamp;

class cOstrelIF {
 public:
  // The stimulus equation after ResetStimulus: calibrator value = volts x scale + offset.
  static constexpr float kDefaultStimulusScale = 0.125f;
  // Input kinds of SelectInput.
  static constexpr int32_t kInputDc = 0;
  static constexpr int32_t kInputTiming = 1;
  static constexpr int32_t kInputSliceTest = 2;

  explicit cOstrelIF(int32_t chip) : chip_(chip) {}
  virtual ~cOstrelIF() = default;
  cOstrelIF(const cOstrelIF&) = delete;
  cOstrelIF& operator=(const cOstrelIF&) = delete;

  int32_t GetChipIndex() const { return chip_; }

  // The calibrator to volts x scale + offset; *applied (when given) the level really set, mapped
  // back through the equation.
  virtual void SetStimulus(double volts, double* applied) {
    if (applied) *applied = volts;
  }
  // The calibrator set directly; answers the value it really produces.
  virtual double SetCalibratorLevel(double value) { return value; }
  virtual void SetStimulusOffset(float offset) { offset_ = offset; }
  virtual void SetStimulusScale(float scale) { scale_ = scale; }
  virtual void ResetStimulus() {
    scale_ = kDefaultStimulusScale;
    offset_ = 0.0f;
  }
  // kInputDc the DC calibrator level, kInputTiming the timing signal, kInputSliceTest the front
  // end of the slice test; then waits for the input to settle.
  virtual void SelectInput(int32_t /*kind*/) {}
  // Level mode: for every record the level start + k x step, stored for every slice with every
  // slice's mean code. 0 done, non-zero on failure.
  virtual int32_t AcquireSliceSweep(cOstrelAcqRec& /*rec*/, double /*start*/, double /*step*/,
                                    int32_t /*interleaved*/) {
    return 1;
  }
  // Sample mode: for every record (a level each when there is more than one) `points` samples as
  // (time, code) entries, per slice too when the record keeps per-slice records.
  virtual int32_t AcquireSteps(cOstrelAcqRec& /*rec*/, int32_t /*points*/, double /*rate*/,
                               double /*start*/, double /*step*/, int32_t /*interleaved*/) {
    return 1;
  }
  // The pipeline ramp: 200 levels start + k x step with the chip in 12-bit mode.
  virtual int32_t AcquireSliceTable(sOstrelRamp& /*ramp*/, double /*start*/, double /*step*/,
                                    int32_t /*interleaved*/) {
    return 1;
  }
  // AcquireSliceSweep for a level-mode record, else AcquireSteps with the record's points.
  virtual int32_t Acquire(cOstrelAcqRec& rec, double start, double step, int32_t interleaved);
  // One raw record of the record's points, entry j at j x 25 ps (interleaved) or 50 ps.
  virtual int32_t AcquireRaw(cOstrelAcqRec& /*rec*/, int32_t /*interleaved*/) { return 1; }
  virtual void SelectChip() {}
  // Centres a 0 V input with the channel's offset DAC: 0 done, non-zero on failure.
  virtual int32_t FindCenter() { return 1; }
  // The calibration front end, then the front-end settings PrepareCenter saved.
  virtual void RestoreOffset() {}
  // Saves the front-end settings and routes the timing signal into the converter.
  virtual void PrepareCenter() {}
  // The calibration front end of the chip's channel, settled.
  virtual void SettleScale() {}
  // The board's measurement of one of the chip's test lines, in volts: selector 1 the
  // voltage-test output, 2 and 3 the two sides of the ADC input, anything else the default line.
  virtual double MeasureInput(int32_t /*selector*/) { return 0.0; }

  float GetStimulusScale() const { return scale_; }
  float GetStimulusOffset() const { return offset_; }

 protected:
  float scale_ = kDefaultStimulusScale;
  float offset_ = 0.0f;

 private:
  int32_t chip_;
};
