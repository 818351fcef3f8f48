// Measurement slots and their instances as the settings callbacks reach them: the instance of an
// active slot (its kind, source, parameter block and update flags) and the two parameter blocks of
// a slot's entry in the measurement slot table. The measurement engine installs its look-ups with
// InstallMeasurementSlotServices when it is built; until then no slot has an instance or a table
// entry.
#pragma once
#include <cstdint>
#include <memory>

// Measurement kinds the settings single out.
constexpr int32_t kMeasKindFftFreq = 64;
constexpr int32_t kMeasKindFftMag = 65;
constexpr int32_t kMeasKindFftDeltaFreq = 66;
constexpr int32_t kMeasKindFftDeltaMag = 67;
constexpr bool IsFftPeakMeasurement(int32_t kind) { return kind >= kMeasKindFftFreq && kind <= kMeasKindFftDeltaMag; }

// Owner kinds of FindMeasurementInstance.
constexpr int32_t kMeasOwnerSlot = 1;  // the five measurement slots
constexpr int32_t kMeasurementSlotCount = 5;

// The parameters of an FFT peak measurement, as an instance and the slot table hold them.
struct sMeasParamBlock {
  int32_t peak1 = 1;
  int32_t peak2 = 2;
  double peakLevel = -40.0;
};

struct sMeasurementInstance {
  int32_t kind = 0;
  int32_t source = -1;
  sMeasParamBlock* params = nullptr;
  int32_t updateFlags[2] = {0, 0};
};

class cMeasurementSlotServices {
 public:
  virtual ~cMeasurementSlotServices() = default;
  // The instance of an active slot (owner kind, slot, key), or null.
  virtual sMeasurementInstance* FindMeasurementInstance(int32_t /*ownerKind*/, int32_t /*slot*/,
                                                        int32_t /*key*/) {
    return nullptr;
  }
  // Parameter block `copy` (0 or 1) of the slot's entry in the measurement slot table, or null.
  virtual sMeasParamBlock* MeasurementSlotParams(int32_t /*slot*/, int32_t /*copy*/) {
    return nullptr;
  }
};
// Never null; installing null puts the defaults back.
cMeasurementSlotServices& MeasurementSlotServices();
void InstallMeasurementSlotServices(std::unique_ptr<cMeasurementSlotServices> impl);
