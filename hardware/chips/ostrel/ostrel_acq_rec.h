// The records through which a chip's interface hands its acquisitions to the calibration steps:
// sample records of (time, code) entries, level tables of (input volts, mean code) per slice, and
// the ramp buffer of raw 12-bit patterns the pipeline steps fit their weights to.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

struct sOstrelSampleEntry {
  double time = 0.0;  // seconds
  int32_t code = 0;
  double weighted = 0.0;
};

struct sOstrelSampleRec {
  int32_t reserved[2] = {0, 0};
  int32_t count = 0;
  std::vector<sOstrelSampleEntry> entries;

  explicit sOstrelSampleRec(int32_t n) : count(n), entries(n > 0 ? n : 0) {}
};

struct sOstrelLevelPair {
  double volts = 0.0;
  double meanCode = 0.0;
};

class cOstrelAcqRec {
 public:
  // `levels` 1: one (volts, mean code) table of `slices` pairs per record; 0: sample mode with one
  // record of `points` entries per record and, with `perSlice`, `points / slices` entries per slice.
  cOstrelAcqRec(int32_t records, int32_t points, int32_t perSlice, int32_t levels, int32_t slices);
  virtual ~cOstrelAcqRec() = default;
  cOstrelAcqRec(const cOstrelAcqRec&) = delete;
  cOstrelAcqRec& operator=(const cOstrelAcqRec&) = delete;

  int32_t Records() const { return records_; }
  int32_t Points() const { return points_; }
  int32_t IsLevelMode() const { return levels_; }
  int32_t IsPerSlice() const { return perSlice_; }
  int32_t Slices() const { return slices_; }
  // Null outside the record's shape.
  sOstrelSampleRec* Samples(int32_t record);
  sOstrelSampleRec* SliceSamples(int32_t record, int32_t slice);
  sOstrelLevelPair* Pair(int32_t record, int32_t slice);

 private:
  int32_t records_;
  int32_t points_;
  int32_t levels_;
  int32_t slices_;
  int32_t perSlice_;
  std::vector<std::unique_ptr<sOstrelSampleRec>> samples_;
  std::vector<std::unique_ptr<sOstrelSampleRec>> sliceSamples_;  // [record * slices + slice]
  std::vector<sOstrelLevelPair> pairs_;                          // [record * slices + slice]
};

// The pipeline steps' ramp: the input levels, then per slice (160 reserved) and level the raw
// 12-bit patterns of its samples (bit k = raw decision bit k).
struct sOstrelRamp {
  static constexpr int32_t kLevels = 200;
  static constexpr int32_t kSamplesPerLevel = 80;
  static constexpr int32_t kSlices = 160;

  std::vector<double> levels = std::vector<double>(kLevels, 0.0);
  std::vector<int32_t> patterns =
      std::vector<int32_t>(static_cast<size_t>(kSlices) * kLevels * kSamplesPerLevel, 0);

  int32_t* Patterns(int32_t slice, int32_t level) {
    return &patterns[(static_cast<size_t>(slice) * kLevels + level) * kSamplesPerLevel];
  }
  const int32_t* Patterns(int32_t slice, int32_t level) const {
    return &patterns[(static_cast<size_t>(slice) * kLevels + level) * kSamplesPerLevel];
  }
};
