// Records what the measurement engine posts to the readout cells, and a small set of measurement
// type traits for the tests.
#pragma once
#include <map>
#include <memory>
#include <vector>

#include "measure/result_units.h"

struct sPostedReadout {
  int32_t id = 0;
  double value = 0.0;
  sUnits units{};
  int32_t format = 0, status = 0, digits = 0, isDifference = 0, notation = 0, type = 0;
};

struct sPostedLimitState {
  int32_t id = 0, result = 0, status = 0;
};

class cReadoutRecorder : public cMeasReadoutNeighbours {
 public:
  void SetReadoutValue(int32_t id, double value, const sUnits& units, int32_t format,
                       int32_t status, int32_t digits, int32_t isDifference, int32_t notation,
                       int32_t type) override {
    posted.push_back({id, value, units, format, status, digits, isDifference, notation, type});
    last[id] = posted.back();
  }
  void ShowLimitState(int32_t id, int32_t result, int32_t status) override {
    states.push_back({id, result, status});
  }
  bool Posted(int32_t id) const { return last.count(id) != 0; }

  std::vector<sPostedReadout> posted;
  std::map<int32_t, sPostedReadout> last;
  std::vector<sPostedLimitState> states;
};

// Installs a recorder for the test's lifetime and returns it.
inline cReadoutRecorder* InstallReadoutRecorder() {
  auto r = std::make_unique<cReadoutRecorder>();
  cReadoutRecorder* raw = r.get();
  InstallMeasReadoutNeighbours(std::move(r));
  return raw;
}

// Test traits: 31 frequency (rule 5), 34 "V p-p" (rule 2), 44 a two-source time (rule 1),
// 69 histogram scale (rule 7 per division), 153 a jitter type (rule 1, jitter units), 90 a
// difference in percent (rule 8), 16 and 17 the limit-test counts (rule 12), 60 a plain number
// shown to the micro-unit (rule 12, digits adjust -6).
inline sMeasTypeTraits TestTraits(int32_t type) {
  sMeasTypeTraits t;
  switch (type) {
    case 31: t.unitRule = 5; t.readoutFormat = 6; break;
    case 34: t.unitRule = 2; t.readoutFormat = 4; break;
    case 44: t.unitRule = 1; t.sourceMode = 1; break;
    case 69: t.unitRule = 7; t.flags = kMeasTypePerDivision; break;
    case 153: t.unitRule = 1; t.flags = kMeasTypeJitterUnits; break;
    case 90: t.unitRule = 8; t.flags = kMeasTypeDifference; break;
    case 5: case 16: case 17: t.unitRule = 12; break;
    case 60: t.unitRule = 12; t.digitsAdjust = -6; t.readoutFormat = 8; break;
    default: break;
  }
  return t;
}
