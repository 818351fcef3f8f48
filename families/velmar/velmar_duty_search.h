// The calibrator's duty-cycle search: the duty-cycle DAC code whose pulse comes nearest to 50 %
// duty, found by halving steps from the default code once readings on both sides of 50 % were
// seen. The caller measures (the DAC written, the signal measured); the search decides the codes.
#pragma once
#include <cstdint>
#include <functional>

namespace Velmar {

// One reading at a code: status 0 with the duty in percent, or the measurement's failure status.
struct sDutyReading {
  int32_t status = 0;
  double duty = 0.0;
};

enum class eDutySearch { kFound, kFirstPointFailed, kNotBracketed };

struct sDutySearchResult {
  eDutySearch outcome = eDutySearch::kNotBracketed;
  int32_t code = 0;  // the best code when found
};

class cVelmarDutySearch {
 public:
  static constexpr int32_t kStartCode = 7624;
  static constexpr int32_t kFirstStep = 2048;
  // Failed readings in a row after which the search gives up.
  static constexpr int32_t kMaxFailuresInARow = 12;

  using Measure = std::function<sDutyReading(int32_t code)>;
  // Runs the search, logging each reading and the outcome to the calibration log.
  static sDutySearchResult Run(const Measure& measure);
};

}  // namespace Velmar
