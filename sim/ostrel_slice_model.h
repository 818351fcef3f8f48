// The slices of one simulated Ostrel converter as its calibration sees them: each slice has its
// own gain and offset error (moved by its group's and its own gain DAC and by its offset DAC), its
// own pipeline stage weights (the raw 12-bit decisions of an input follow them; the chip turns
// them into a code through the coefficient table its driver loaded, or hands the raw pattern out
// in 12-bit mode), its own sampling-time error (moved by the major and minor verniers) and its
// share of the timing signal's 11th harmonic (moved by the difference of the two peaking DACs).
// The errors are drawn from the board's seed and the chip's number, so a board keeps them.
// Faults can be planted: a dead or a stuck raw bit of one slice, or a decimation phase that does
// not clip.
//
// The analog code reaches the pipeline where the nominal chip's code of it spans it exactly: a
// chip without errors at its default coefficients turns every analog code x into the code
// floor(x + 0.5) (0 to 255), the code the front end rounds to, so that its slice means are the
// front end's to the last fraction of a code. A slice's decisions come from a table of the
// pipeline's decision intervals made once with its weights; the output code sums the chip's
// coefficients of the decisions, so that a sample costs a look-up and four additions.
#pragma once
#include <cstdint>
#include <vector>

namespace sim {

struct sOstrelChipState {
  static constexpr int32_t kSlices = 80;
  static constexpr int32_t kGroups = 4;
  static constexpr int32_t kMajors = 20;
  int32_t groupGainDac[kGroups] = {24, 24, 24, 24};
  int32_t sliceGainDac[kSlices] = {};
  int32_t sliceOffsetDac[kSlices] = {};
  uint32_t coef[kSlices][4][8] = {};
  int32_t twelveBit = 0;
  int32_t major[kMajors] = {};
  int32_t minor[kSlices] = {};
  int32_t peak[2] = {0, 0};
};

struct sOstrelFaults {
  int32_t deadSlice = -1, deadBit = -1;    // that raw bit never set
  int32_t stuckSlice = -1, stuckBit = -1;  // that raw bit always set
  int32_t unclippedPhase = -1;             // that decimation phase never clips
};

class cOstrelSliceModel {
 public:
  static constexpr int32_t kSlices = sOstrelChipState::kSlices;
  static constexpr int32_t kRawBits = 12;
  // Codes per volt of the line the pipeline calibration maps every slice onto (255 codes over
  // 0.465 V); a slice's analog gain is this times its group and slice DAC stages.
  static constexpr double kCodesPerVolt = 548.3870967741935;
  static constexpr double kMidCode = 127.5;
  static constexpr double kSamplePeriod = 50e-12;
  static constexpr double kMajorStep = 66e-12 / 64.0;
  static constexpr double kMinorStep = 13e-12 / 64.0;
  static constexpr double kTimingFrequency = 456.35e6;
  // At the default gain DACs (1.18 times the calibrated line) the timing signal spans mid-scale
  // +-106 codes, clear of both ends with the slices' seeded gain and offset errors.
  static constexpr double kTimingAmplitude = 90.0;  // codes on the calibrated line
  static constexpr double kNoise = 0.3;               // codes rms

  // `errors` false: every slice ideal (nominal weights, no gain, offset or time error). The
  // weights and stage offsets are drawn here and stay as drawn.
  cOstrelSliceModel(uint64_t boardSeed, int32_t chip, bool errors = true);

  // The nominal chip's coefficient for pipeline group g (0-3) and the group's 3-bit code j: its
  // weights of the code's set bits (with the stage offset in group 2), in eighths of a code,
  // rounded as the driver rounds its default table.
  static uint32_t NominalCoefficient(int32_t g, int32_t j);
  // Where the analog code `code` reaches the pipeline, in codes (see the top).
  static double PipelineCode(double code);

  // The slice's analog value in codes for `volts` at the converter's input, without noise.
  double AnalogCode(int32_t slice, double volts) const;
  // The gain stages of a group and a slice gain DAC code.
  static double GroupStage(int32_t dac);
  static double SliceStage(int32_t dac);
  // The codes per volt of a slice without errors at the default gain DACs (group and slice 24)
  // and coefficients.
  static double DefaultCodesPerVolt();
  // The raw decisions of an analog value (in codes), the planted faults included.
  int32_t RawBits(int32_t slice, double code) const;
  // The chip's output of an analog value (in codes): the code, or the raw pattern in 12-bit mode.
  int32_t Convert(int32_t slice, double code) const { return OutputCode(slice, RawBits(slice, code)); }
  // The chip's output code of a raw pattern (the raw pattern itself in 12-bit mode).
  int32_t OutputCode(int32_t slice, int32_t raw) const;
  // Sample `index` of a DC input: noise drawn from (record key, index).
  int32_t DcSample(int32_t slice, double volts, uint64_t key, int64_t index) const;
  // Sample `index` of the timing signal (sample `index` is taken by slice index mod 80).
  int32_t TimingSample(int64_t index, uint64_t key) const;
  // The timing signal at the converter's input, in volts, as slice `slice` sees it at `seconds`
  // (its own sampling-time error not included).
  double TimingVolts(int32_t slice, double seconds) const;
  // When slice `slice` really samples, seconds after its nominal instant.
  double SliceTimeError(int32_t slice) const;
  // The 11th harmonic's amplitude relative to the fundamental in the slice's samples.
  double HarmonicRatio(int32_t slice) const;

  sOstrelChipState state;
  sOstrelFaults faults;
  // The seeded errors.
  double gainError[kSlices] = {};    // relative
  double offsetError[kSlices] = {};  // codes
  double weights[kSlices][kRawBits] = {};
  double stageOffset[kSlices] = {};  // eighths of a code
  double timeError[kSlices] = {};    // seconds
  double peakingCentre = 0.0;        // the DAC difference that balances the slices
  double timingFrequency = kTimingFrequency;

 private:
  // A slice's pipeline decisions over its residue r (eighths of a code): interval i holds r from
  // interval[i].start on, decided as interval[i].raw (kCellSteps intervals starting nowhere end
  // the list); cellFirst[c] is the interval that holds r = c / cellsPerEighth, and no cell holds
  // more than kCellSteps starts, so that a decision takes no branch.
  static constexpr int32_t kCellSteps = 3;
  struct sInterval {
    double start;
    uint32_t raw;
  };
  struct sDecisionTable {
    std::vector<sInterval> interval;
    std::vector<uint32_t> cellFirst;
    double cellsPerEighth = 1.0;
  };
  static sDecisionTable MakeDecisionTable(const double* weights);
  static int32_t Decide(const sDecisionTable& table, double residue);
  // The code of a sum of coefficients.
  static int32_t CodeOfSum(uint32_t sum);
  // Entry k (1-255): the analog code at which the nominal chip at its default coefficients steps
  // to code k; entries 0 and 256 lie one code beyond the ends.
  static const double* NominalSteps();
  std::vector<sDecisionTable> decisions_;
};

}  // namespace sim
